// Pose buffers and pose blending.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"

namespace {

// Owns the memory of one pose buffer, with b pointing into bytes. A copy would leave b in the
// source's memory, so the tests build each block in place.
struct PoseBlock {
    std::vector<uint8_t> bytes;
    ANAnimBuffer* b = nullptr;
    PoseBlock(uint32_t bones, uint32_t morphs) {
        const ANBufferSizes s = ANBufferSizes::For(bones, morphs);
        // The 16 spare bytes leave room to move the start up to a 16-byte boundary, which takes at
        // most 15 bytes.
        bytes.assign(s.uiTotalBytes + 16, 0);
        uint8_t* at = bytes.data();
        while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
        b = Buffer::InitFromData(s, at);
    }
    void Set(uint32_t bone, BUVector3 t, BUQuaternion q, BUVector3 s = BUVector3(1, 1, 1)) {
        b->Transforms()[bone] = {t, q, s};
        b->Marks()[bone] |= 1;
        // The written range counts only once HasData is set, so the first call takes the bone as
        // both ends and the flag is raised last. Set(1) followed by Set(0) gives the range 0 to 1.
        if (!b->HasData() || bone < b->uiFirstWritten) b->uiFirstWritten = bone;
        if (!b->HasData() || bone > b->uiLastWritten) b->uiLastWritten = bone;
        b->uiFlags |= ANAnimBuffer::kFlag_HasData;
    }
};

// The quaternion holds the half angle, so the tests get the angle back as 2 * acos(w).
BUQuaternion AboutY(float angle) { return BUQuaternion(0, std::sin(angle / 2), 0, std::cos(angle / 2)); }

}  // namespace

TEST(ANAnimBuffer, SizesAndLayout) {
    struct Case {
        uint32_t bones, morphs, total;
    };
    // The total is 56 bytes plus 41 per bone and 4 per morph: 56 + 410 + 8 = 474 for 10 bones and
    // 2 morphs.
    for (const Case& c : {Case{10, 2, 474}, Case{0, 0, 56}, Case{60, 0, 56 + 41 * 60}}) {
        SCOPED_TRACE(c.bones);
        const ANBufferSizes s = ANBufferSizes::For(c.bones, c.morphs);
        EXPECT_EQ(s.uiTotalBytes, c.total);
        PoseBlock p(c.bones, c.morphs);
        EXPECT_EQ(p.b->uiTransformsAt % 4, 0u);
        EXPECT_LE(p.b->uiMorphsAt + 4 * c.morphs, c.total);
        EXPECT_FALSE(p.b->HasData());
        EXPECT_FLOAT_EQ(p.b->fWeight, 1.0f);
        for (uint32_t m = 0; m < c.morphs; ++m) EXPECT_EQ(p.b->Morphs()[m], kANMorphUnset);
    }
}

TEST(ANUtils, ProjectOnPlane) {
    BUVector3 in, normal;
    // The vector is split in two: (1, 0, 3) lies in the plane and (0, 2, 0) along its normal.
    ANUtils::ProjectOnPlane(BUVector3(1, 2, 3), BUVector3(0, 1, 0), in, normal);
    EXPECT_FLOAT_EQ(in.x, 1);
    EXPECT_FLOAT_EQ(in.y, 0);
    EXPECT_FLOAT_EQ(in.z, 3);
    EXPECT_FLOAT_EQ(normal.y, 2);
}

TEST(ANJobsBlend, BlendTable) {
    struct Case {
        const char* name;
        float w;
        BUQuaternion qa, qb;
        float expectX, expectAngleY;  // translation x, rotation angle about y
    };
    const float q90 = 1.5707964f;
    const BUQuaternion a = AboutY(0), b = AboutY(q90);
    // Negating all four parts gives the same rotation. Interpolating towards it without a sign
    // check would go the long way round.
    const BUQuaternion bNeg(-b.x, -b.y, -b.z, -b.w);
    // Translation x runs from 0 to 2, so a true blend gives 2w. At w = 0.0005 that would be 0.001,
    // well outside the 1e-5 tolerance, so expecting 0 proves a plain copy of A.
    const Case cases[] = {
        {"w 0.0005 copies A", 0.0005f, a, b, 0.0f, 0.0f},
        {"w 0.9995 copies B", 0.9995f, a, b, 2.0f, q90},
        {"w 0.5 halfway", 0.5f, a, b, 1.0f, q90 / 2},
        {"opposite sign takes the short arc", 0.5f, a, bNeg, 1.0f, q90 / 2},
        {"identical rotations unchanged", 0.5f, b, b, 1.0f, q90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoseBlock pa(2, 2), pb(2, 2), d(2, 2);
        pa.Set(0, BUVector3(0, 0, 0), c.qa);
        pb.Set(0, BUVector3(2, 0, 0), c.qb);
        pa.b->Morphs()[0] = 0.2f;
        // Each morph is set on one side only, so at w 0.5 the result must be the full 0.2 and 0.4,
        // not half of them.
        pb.b->Morphs()[0] = kANMorphUnset;
        pb.b->Morphs()[1] = 0.4f;
        ANJobBlendBuffers job{ANJobBlendBuffers::kOp_Blend, c.w, pa.b, pb.b, d.b};
        ANJobsBlend::JobBlend(job);
        EXPECT_TRUE(job.uiOps & ANJobBlendBuffers::kDone);
        const CMTransforms& t = d.b->Transforms()[0];
        EXPECT_NEAR(t.vTranslation.x, c.expectX, 1e-5f);
        // q and -q are the same rotation, so the sign of w is dropped. The cap at 1 keeps acos
        // within its domain when rounding goes over.
        const float w = std::fabs(t.qRotation.w);
        EXPECT_NEAR(2 * std::acos(std::fmin(w, 1.0f)), c.expectAngleY, 1e-3f);
        EXPECT_TRUE(d.b->IsWritten(0));
        // Bone 1 is written in neither source, so it must stay unwritten in the result.
        EXPECT_FALSE(d.b->IsWritten(1));
        // Unset morph weights are never blended.
        if (c.w > 0.001f && c.w < 0.999f) {
            EXPECT_FLOAT_EQ(d.b->Morphs()[0], 0.2f);
            EXPECT_FLOAT_EQ(d.b->Morphs()[1], 0.4f);
        }
    }
}

TEST(ANJobsBlend, AddGetTRSAndAdd) {
    CMTransforms in{BUVector3(2, 0, 0), AboutY(1.5707964f), BUVector3(3, 1, 1)}, out;
    // Half weight scales the offset from the neutral pose: 90 degrees become 45, scale 3 becomes 1
    // + (3 - 1) * 0.5 = 2, and translation 2 becomes 1.
    ANJobsBlend::AddGetTRS(out, in, 0.5f);
    EXPECT_NEAR(2 * std::acos(out.qRotation.w), 0.7853982f, 1e-5f);
    EXPECT_NEAR(out.qRotation.y, std::sin(0.3926991f), 1e-5f);
    EXPECT_FLOAT_EQ(out.vScale.x, 2.0f);
    EXPECT_FLOAT_EQ(out.vScale.y, 1.0f);
    EXPECT_FLOAT_EQ(out.vTranslation.x, 1.0f);
    // Add: an additive weight of 0 copies the base; otherwise base x additive.
    for (float weight : {0.0f, 1.0f}) {
        SCOPED_TRACE(weight);
        PoseBlock base(1, 0), add(1, 0), d(1, 0);
        base.Set(0, BUVector3(1, 0, 0), AboutY(0));
        add.Set(0, BUVector3(0, 1, 0), AboutY(1.0f));
        // The weight is read from the additive buffer, so it is set there. The result is a full
        // pose again and must not carry the additive flag over.
        add.b->uiFlags |= ANAnimBuffer::kFlag_Additive;
        add.b->fWeight = weight;
        ANJobsBlend::Add(*d.b, *base.b, *add.b);
        EXPECT_FLOAT_EQ(d.b->Transforms()[0].vTranslation.y, weight);
        EXPECT_FALSE(d.b->IsAdditive());
    }
    // ReplaceBoth prefers B.
    PoseBlock pa(2, 0), pb(2, 0), d(2, 0);
    pa.Set(0, BUVector3(1, 0, 0), AboutY(0));
    pa.Set(1, BUVector3(1, 0, 0), AboutY(0));
    // Bone 0 exists in A alone and keeps 1; bone 1 exists in both and takes 5 from B.
    pb.Set(1, BUVector3(5, 0, 0), AboutY(0));
    ANJobsBlend::ReplaceBoth(*d.b, *pa.b, *pb.b);
    EXPECT_FLOAT_EQ(d.b->Transforms()[0].vTranslation.x, 1.0f);
    EXPECT_FLOAT_EQ(d.b->Transforms()[1].vTranslation.x, 5.0f);
}
