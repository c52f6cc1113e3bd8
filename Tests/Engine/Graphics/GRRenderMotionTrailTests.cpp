// Motion trail drawing: strip indices with degenerate joins, the frames drawn from the head,
// buffers built once per engine frame and shared with copies, vertices of one-point trails.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Graphics/3ds/GRRenderMotionTrail.h"
#include "GRGraphicsTestEnv.h"

namespace {

// A one-point trail with `frames` live frames along x (the head at x = 0).
void RmtFill(GRMotionTrail& t, unsigned frames, unsigned points = 1) {
    // The point count is set before AllocRing. A failed ASSERT here leaves only this helper, not
    // the test that called it.
    t.mSettings.uiPointCount = points;
    ASSERT_TRUE(t.AllocRing(16, true));
    BUMatrix m[4];
    for (auto& b : m) b.SetIdentity();
    GRTrailDef d;
    d.fLife = 1.0f;
    d.uiCapacity = 16;
    for (unsigned i = 0; i < frames; ++i) {
        // Frames are added oldest first, so x counts down: with three frames they are put at 2, 1
        // and 0, and the last one added becomes the head.
        for (auto& b : m) b.SetRow(3, BUVector3(float(frames - 1 - i), 0, 0));
        t.AddFrame(d, false, m, 1.0f, 0.1f, false);
    }
}

}  // namespace

TEST(GRRenderMotionTrail, StripIndicesJoinSegmentsWithDegeneratePairs) {
    struct Case {
        const char* name;
        uint32_t frames, perFrame;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {"one point, two frames", 2, 2, {0, 2, 1, 3}},
        {"one point, three frames", 3, 2, {0, 2, 1, 3, 3, 2, 2, 4, 3, 5}},
        {"three points, two frames", 2, 3, {0, 3, 1, 4, 2, 5}},
        {"one frame: nothing", 1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> out(64, 0xFFFF);
        const uint32_t n = GRRenderMotionTrail::BuildIndices(out.data(), c.frames, c.perFrame);
        out.resize(n);
        EXPECT_EQ(out, c.expected);
        // The count is 2 * perFrame per segment plus two per join: 8 + 2 = 10 for three frames of
        // two. One frame is left out because the unsigned formula would wrap below zero.
        if (c.frames > 1) {
            EXPECT_EQ(n, 2 * c.perFrame * (c.frames - 1) + 2 * (c.frames - 1) - 2);
        }
    }
}

TEST(GRRenderMotionTrail, FramesStopAtPausedOrDeadFrames) {
    GRMotionTrail t;
    RmtFill(t, 5);
    GRMotionTrailFrame* head = t.mFrames.Head();
    EXPECT_EQ(GRRenderMotionTrail::CountFrames(head), 5u);
    head->pOlder->pOlder->uiFlags |= kMTFrame_Paused;  // the third from the head
    EXPECT_EQ(GRRenderMotionTrail::CountFrames(head), 2u);
    // A paused head still counts as one frame; the count just does not go past it.
    head->uiFlags |= kMTFrame_Paused;
    EXPECT_EQ(GRRenderMotionTrail::CountFrames(head), 1u);
    head->uiFlags &= ~uint32_t(kMTFrame_Paused);
    head->pOlder->uiFlags = 0;
    EXPECT_EQ(GRRenderMotionTrail::CountFrames(head), 1u);
}

TEST_F(GraphicsTest, TrailBuffersAreBuiltOncePerFrameAndSharedWithCopies) {
    // A fixed frame number stands in for the engine's, so the test decides when the buffers go
    // stale. It is static and is switched off again at the end.
    GRMotionTrailBC::sbUseTestFrame = true;
    GRMotionTrailBC::suiTestFrame = 7;
    GRMotionTrail source, copy;
    RmtFill(source, 3);
    copy.mSettings.uiFlags = GRMotionTrailBC::kFlag_Copy;
    copy.SetSource(&source);
    source.AddCopy();
    GRMTVtxBufParams p;
    p.pTrail = &source;
    p.pStart = source.mFrames.Head();
    p.fLife = 1.0f;
    p.fLiveCount = 3.0f;
    // The build counter is static and may not start at zero, so only its growth is compared.
    const uint32_t before = GRRenderMotionTrail::suiBuilds;
    const GRMotionTrail::Buffers* a = GRRenderMotionTrail::GetMotionTrailBuffers(&source, p);
    const GRMotionTrail::Buffers* b = GRRenderMotionTrail::GetMotionTrailBuffers(&copy, p);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GRRenderMotionTrail::suiBuilds, before + 1);
    EXPECT_EQ(a->uiFrameCount, 3u);
    EXPECT_EQ(a->uiIndexCount, 10u);
    // One point: two vertices per frame, side markers 2 and 0, the older frame as prevPos.
    const GRMotionTrailVtx3DS* v = a->pVertices;
    EXPECT_EQ(v[0].aucInfo[2], 2u);
    EXPECT_EQ(v[1].aucInfo[2], 0u);
    EXPECT_FLOAT_EQ(v[0].afCur[0], 0.0f);
    EXPECT_FLOAT_EQ(v[0].afPrev[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1].afCur[3], 1.0f);
    EXPECT_FLOAT_EQ(v[4].afPrev[0], 2.0f);  // the oldest frame is its own prevPos
    // On a new frame even a request through the copy rebuilds the buffers, and only once.
    GRMotionTrailBC::suiTestFrame = 8;
    GRRenderMotionTrail::GetMotionTrailBuffers(&copy, p);
    EXPECT_EQ(GRRenderMotionTrail::suiBuilds, before + 2);
    // Undoes SetSource and AddCopy while both trails still exist.
    copy.SetSource(nullptr);
    source.RemoveCopy();
    GRMotionTrailBC::sbUseTestFrame = false;
}
