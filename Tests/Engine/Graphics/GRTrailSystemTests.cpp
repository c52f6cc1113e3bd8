// The trail system: ring invariants over long runs, sampling counts, interpolated frames,
// super-samples, copies' boxes and collinear placement.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Graphics/GRTrailSystem.h"

namespace {

// Sizes the ring for one lifetime of samples plus one, each sample bringing its interp extra
// frames. A life of 0.5 at 30 samples per unit with interp 3 gives floor(15) = 15 samples, so 4 *
// 16 = 64 frames. The result is held between 2 and 1024; a life of 0.01 at frequency 1 computes to
// 1 and becomes 2.
GRTrailDef TsDef(float life, float freq, uint32_t interp, float period = 0.0f) {
    GRTrailDef d;
    d.fLife = life;
    d.fFreq = freq;
    d.uiInterp = interp;
    float samples = std::floor(life * freq);
    uint32_t cap = (interp + 1) * (uint32_t(samples) + 1);
    d.uiCapacity = cap > 1024 ? 1024 : (cap < 2 ? 2 : cap);
    d.fPeriod = period;
    return d;
}

// A trail whose points sit on the origin of their bone (point i lifted by i); the bone
// carries the position.
struct TsTrail {
    // The ring result is checked with EXPECT because gtest's ASSERT macros return from the
    // function and cannot be used in a constructor. A failed allocation is therefore reported, but
    // the test body still runs.
    explicit TsTrail(const GRTrailDef& def, unsigned points = 1) : d(def) {
        t.mSettings.uiFlags = 1;
        t.mSettings.uiPointCount = points;
        for (unsigned i = 0; i < points; ++i) t.mSettings.avOffsets[i] = BUVector3(0.0f, float(i), 0.0f);
        EXPECT_TRUE(t.AllocRing(d.uiCapacity, true));
    }
    // All bones get the same translation in row 3 and the world matrix stays identity, so the
    // trail sees the given position whichever bone it follows.
    GRMotionTrailUpdateParams Params(const BUVector3& at, float step) {
        GRMotionTrailUpdateParams p;
        p.fStep = step;
        p.mWorld.SetIdentity();
        for (auto& b : p.aBones) {
            b.SetIdentity();
            b.SetRow(3, at);
        }
        return p;
    }
    void Step(const BUVector3& at, float step) {
        GRMotionTrailUpdateParams p = Params(at, step);
        t.Update(p, d);
    }
    GRTrailSystem t;
    GRTrailDef d;
};

// Frames written between two head indices, counted around the ring. Adding the capacity first
// keeps the unsigned subtraction from wrapping: from 1020 to 5 in a ring of 1024 is 9. A full lap
// reads as 0, so a caller must write fewer frames than the capacity.
uint32_t TsAdvance(uint32_t before, uint32_t after, uint32_t capacity) { return (after + capacity - before) % capacity; }

}  // namespace

// Drives each ring for 3000 updates with uneven steps and checks its invariants after every one.
// The cases include rings as small as 2 and 4 frames, where wrapping and reuse of slots happen
// constantly.
TEST(GRTrailSystem, RingInvariantsHoldOverLongRuns) {
    struct Case {
        const char* name;
        float life, freq;
        uint32_t interp;
        unsigned points;
        bool pauses;
    };
    const Case cases[] = {
        {"N 3, one point", 0.5f, 30, 3, 1, false},
        {"N 0, two points", 0.3f, 20, 0, 2, false},
        {"capacity computing to 1 clamped to 2", 0.01f, 1, 0, 1, false},
        {"ring no larger than one sample's frames", 0.05f, 10, 3, 3, false},
        {"with pauses", 0.5f, 30, 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsTrail tr(TsDef(c.life, c.freq, c.interp), c.points);
        ASSERT_GE(tr.t.mFrames.GetCapacity(), 2u);
        // A fixed seed makes the steps repeat on every run. The multiply overflows by design,
        // which is well defined for unsigned values.
        uint32_t seed = 12345;
        for (int i = 0; i < 3000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The remainder is 0 to 99, so steps run from 0.005 to 0.104, both shorter and longer
            // than a sampling period of 1/30.
            const float step = 0.005f + float((seed >> 16) % 100) * 0.001f;
            const float a = float(i) * 0.05f;
            // The flag flips at update 0 and at each 200th update after it, so paused and running
            // stretches alternate.
            if (c.pauses && i % 200 == 0) tr.t.mbPaused = !tr.t.mbPaused;
            tr.Step(BUVector3(std::cos(a) * 3.0f, 0.5f, std::sin(a) * 3.0f), step);
            ASSERT_TRUE(tr.t.mFrames.Validate()) << "update " << i;
            ASSERT_LE(tr.t.mFrames.GetLiveCount(), tr.t.mFrames.GetCapacity());
            // The clock may carry over less than one sampling period; the small margin allows for
            // float rounding.
            ASSERT_LT(tr.t.mfSampleClock, 1.0f / c.freq + 1e-6f);
            ASSERT_LE(tr.t.muiSuperSampleCount, GRTrailSystem::kMaxSuperSamples);
            // With two or more live frames, each contributes its full set of vertices. Fewer than
            // two draw nothing, and the pausing case is left out of this equality.
            if (!c.pauses && tr.t.mFrames.GetLiveCount() >= 2) {
                ASSERT_EQ(tr.t.muiVertexCount, tr.t.mFrames.GetLiveCount() * tr.t.VerticesPerFrame()) << "update " << i;
            }
            ASSERT_TRUE(std::isfinite(tr.t.mfLength));
        }
    }
}

// An update takes at most one sample, however many periods its step covers. At frequency 10 a step
// of 0.35 spans three periods of 0.1, yet writes one frame and leaves the remaining 0.05 on the
// clock.
TEST(GRTrailSystem, SamplingCountsPerFrameRate) {
    struct Case {
        const char* name;
        float freq, step;
        uint32_t interp;
        int updates;
        uint32_t frames;
        float clock;
    };
    const Case cases[] = {
        {"F 10, step 0.35: one frame, clock keeps 0.05", 10, 0.35f, 0, 1, 1, 0.05f},
        {"F 30 at 30 fps: one per update", 30, 1.0f / 30, 0, 10, 10, 0.0f},
        {"F 15 at 30 fps: every other update", 15, 1.0f / 30, 0, 10, 5, 0.0f},
        {"F 60 at 30 fps: still one per update", 60, 1.0f / 30, 0, 10, 10, 0.0f},
        {"N 3: first sample alone, then four per sample", 30, 1.0f / 30, 3, 3, 1 + 4 + 4, 0.0f},
        {"below the period: nothing", 10, 0.05f, 0, 1, 0, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRTrailDef d = TsDef(1.0f, c.freq, c.interp);
        // A large fixed capacity keeps the head from lapping the ring, so the advance measured
        // below equals the number of frames written.
        d.uiCapacity = 1024;
        TsTrail tr(d);
        const uint32_t head = tr.t.mFrames.GetHeadIndex();
        for (int i = 0; i < c.updates; ++i) tr.Step(BUVector3(float(i), 0, 0), c.step);
        EXPECT_EQ(TsAdvance(head, tr.t.mFrames.GetHeadIndex(), 1024), c.frames);
        EXPECT_NEAR(tr.t.mfSampleClock, c.clock, 1e-5f);
    }
}

// Calls AddFrame directly, so the elapsed time of 0.2 between the two samples is exact. The second
// sample writes three interpolated frames and then itself, each a quarter further in life and
// position: 0.2 / 4 = 0.05 and 4 / 4 = 1.
TEST(GRTrailSystem, InterpolatedFramesTakeRisingLivesAndOnlyTheHeadIsASample) {
    GRTrailDef d = TsDef(0.5f, 5, 3);
    TsTrail tr(d);
    BUMatrix m;
    m.SetIdentity();
    tr.t.AddFrame(d, false, &m, d.fLife, 0.2f, false);
    // This pointer is used again after the next AddFrame. The ring holds 4 * (2 + 1) = 12 frames
    // and only five are written, so the slot is not reused.
    GRMotionTrailFrame* first = tr.t.mFrames.Head();
    ASSERT_EQ(tr.t.mFrames.GetLiveCount(), 1u);
    EXPECT_EQ(first->uiFlags, uint32_t(kMTFrame_Live));
    m.SetRow(3, BUVector3(4.0f, 0.0f, 0.0f));
    tr.t.AddFrame(d, false, &m, d.fLife, 0.2f, false);
    EXPECT_EQ(tr.t.mFrames.GetLiveCount(), 5u);
    const float expected[4] = {0.05f, 0.1f, 0.15f, 0.2f};
    GRMotionTrailFrame* f = first->pNewer;
    for (int k = 0; k < 4; ++k, f = f->pNewer) {
        SCOPED_TRACE(k);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->fLife - first->fLife, expected[k], 1e-6f);
        EXPECT_EQ((f->uiFlags & kMTFrame_Interpolated) != 0, k < 3);
        EXPECT_NEAR(tr.t.GetPos(f)->x, float(k + 1), 1e-5f);  // on the straight line
    }
    // Five live frames at two vertices each for a trail of one point.
    EXPECT_EQ(tr.t.muiVertexCount, 10u);
}

TEST(GRTrailSystem, ASingleLiveFrameDrawsNothing) {
    TsTrail tr(TsDef(0.5f, 10, 0));
    tr.Step(BUVector3(1, 0, 0), 0.1f);
    EXPECT_EQ(tr.t.mFrames.GetLiveCount(), 1u);
    EXPECT_EQ(tr.t.muiVertexCount, 0u);
    tr.Step(BUVector3(2, 0, 0), 0.1f);
    EXPECT_EQ(tr.t.mFrames.GetLiveCount(), 2u);
    EXPECT_EQ(tr.t.muiVertexCount, 4u);
    EXPECT_NEAR(tr.t.mfLength, 1.0f, 1e-5f);
}

// Pausing stops new frames while existing ones keep losing life. The head stays at x = 2 although
// the bone has moved to 9, and its life falls from 0.5 to 0.4.
TEST(GRTrailSystem, PausedTrailAgesAwayAndStopsFollowing) {
    TsTrail tr(TsDef(0.5f, 10, 0));
    for (int i = 0; i < 3; ++i) tr.Step(BUVector3(float(i), 0, 0), 0.1f);
    tr.t.mbPaused = true;
    tr.Step(BUVector3(9, 9, 9), 0.1f);
    EXPECT_TRUE(tr.t.mFrames.Head()->uiFlags & kMTFrame_Paused);
    EXPECT_NEAR(tr.t.mFrames.Head()->fLife, 0.4f, 1e-6f);  // the head ages too
    EXPECT_NEAR(tr.t.GetPos(tr.t.mFrames.Head())->x, 2.0f, 1e-6f);
    // With the update above, the paused time adds up to 0.7, longer than the 0.5 the newest frame
    // started with.
    for (int i = 0; i < 6; ++i) tr.Step(BUVector3(9, 9, 9), 0.1f);
    EXPECT_LE(tr.t.mFrames.GetLiveCount(), 1u);
    EXPECT_EQ(tr.t.muiVertexCount, 0u);  // nothing left to draw
    EXPECT_TRUE(tr.t.mFrames.Validate());
}

TEST(GRTrailSystem, SuperSamplesWaitForAFrameAndOnlyTwentyAreRecorded) {
    GRTrailDef d = TsDef(1.0f, 10, 0);
    // The computed capacity would be 11, too few for the 22 frames added here.
    d.uiCapacity = 64;
    TsTrail tr(d);
    BUMatrix m;
    m.SetIdentity();
    tr.t.AddFrame(d, false, &m, d.fLife, 0.01f, true);
    EXPECT_EQ(tr.t.mFrames.GetLiveCount(), 0u);  // dropped: no regular frame yet
    tr.t.AddFrame(d, false, &m, d.fLife, 0.1f, false);
    // All 21 super-samples enter the ring beside the one regular frame, giving 22 live frames, but
    // the recorded count stops at 20.
    for (int i = 0; i < 21; ++i) tr.t.AddFrame(d, false, &m, d.fLife, 0.001f, true);
    EXPECT_EQ(tr.t.mFrames.GetLiveCount(), 22u);
    EXPECT_EQ(tr.t.muiSuperSampleCount, 20u);
    EXPECT_TRUE(tr.t.mFrames.Head()->uiFlags & kMTFrame_SuperSample);
}

// With row vectors this matrix maps x to z + 10 and z to -x, so the centre (1, 2, 3) moves to (13,
// 2, -1). Half extents must use the absolute values of the matrix elements; otherwise the -1 would
// turn the z extent negative.
TEST(GRTrailSystem, CopyBoxTurnedAQuarterSwapsExtents) {
    GRTrailSystem t;
    t.mRelative.SetIdentity();
    t.mRelative.m[0][0] = 0.0f, t.mRelative.m[0][2] = -1.0f;
    t.mRelative.m[2][0] = 1.0f, t.mRelative.m[2][2] = 0.0f;
    t.mRelative.SetRow(3, BUVector3(10, 0, 0));
    GRMotionTrailBox src;
    src.vCenter = BUVector3(1, 2, 3);
    src.vHalf = BUVector3(1, 2, 5);
    GRMotionTrailBox out;
    t.UpdateClippingBBoxAndMotionTrailLength(out, BUVector3(0, 0, 0), 7.5f, &src);
    EXPECT_FLOAT_EQ(out.vHalf.x, 5.0f);
    EXPECT_FLOAT_EQ(out.vHalf.y, 2.0f);
    EXPECT_FLOAT_EQ(out.vHalf.z, 1.0f);
    EXPECT_FLOAT_EQ(out.vCenter.x, 13.0f);
    EXPECT_FLOAT_EQ(out.vCenter.z, -1.0f);
    EXPECT_FLOAT_EQ(t.mfLength, 7.5f);
}

TEST(GRTrailSystem, CollinearSamplesKeepInterpolatedFramesOnTheLine) {
    // Evenly spaced samples along x: the cubic re-shaping keeps every frame on the line.
    GRTrailDef d = TsDef(2.0f, 10, 3);
    TsTrail tr(d);
    // The first sample writes one frame and the other eleven write four each, 45 in all. They fit
    // the ring of 84, and the 1.2 of elapsed time is below the life of 2, so none expires.
    for (int i = 0; i < 12; ++i) tr.Step(BUVector3(float(i), 2.0f, -1.0f), 0.1f);
    int seen = 0;
    for (GRMotionTrailFrame* f = tr.t.mFrames.Head(); f; f = f->pOlder) {
        // The walk follows links through the ring, which can include slots that hold no live frame
        // and so no position worth checking.
        if (!(f->uiFlags & kMTFrame_Live)) continue;
        const BUVector3* p = tr.t.GetPos(f);
        EXPECT_NEAR(p->y, 2.0f, 1e-5f);
        EXPECT_NEAR(p->z, -1.0f, 1e-5f);
        ++seen;
    }
    EXPECT_GT(seen, 30);
    // The curve runs between the second and third points, so a quarter of the way from 1 to 2 is
    // 1.25.
    const BUVector3 q =
        GRTrailCubicPoint(BUVector3(0, 0, 0), BUVector3(1, 0, 0), BUVector3(2, 0, 0), BUVector3(3, 0, 0), 0.25f);
    EXPECT_NEAR(q.x, 1.25f, 1e-5f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
}
