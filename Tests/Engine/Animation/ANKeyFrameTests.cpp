// Key-stream decoding, sampling, slots and play validation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/Jobs/ANJobsKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace {

// Decodes a stream into `bones` key stores (identity map) and evaluates them at t.
struct Decoded {
    // ReadBlocks fills these stores through the raw pointers in out, so the vectors must keep
    // their size after the constructor. A copied Decoded would still have out pointing into the
    // source's vectors.
    std::vector<ANBoneKF> bones;
    std::vector<ANMorphKF> morphs;
    std::vector<uint8_t> map, morphMap;
    ANJobReadKF_OUT out;
    uint32_t result = 0;
    Decoded(const std::vector<uint8_t>& s, uint32_t n, float t, uint32_t morphCount = 0) {
        bones.resize(n);
        // Reset comes before the read, so a bone that gets no key from the stream is still in its
        // reset state when At samples it.
        for (ANBoneKF& b : bones) b.Reset();
        morphs.resize(morphCount);
        // Index i maps to i. The entries are bytes, so a count above 256 would wrap and map bone
        // 256 to 0 again.
        for (uint32_t i = 0; i < n; ++i) map.push_back(uint8_t(i));
        for (uint32_t i = 0; i < morphCount; ++i) morphMap.push_back(uint8_t(i));
        out.pBones = bones.data();
        out.uiBoneCount = n;
        out.pBoneMap = map.data();
        out.pMorphs = morphs.data();
        out.uiMorphCount = morphCount;
        out.pMorphMap = morphMap.data();
        // The byte count is the vector's own size. For the cut streams further down, this is what
        // tells the reader where the data stops.
        ANJobReadKF_IN in{t, 0.1f, uint32_t(s.size()), s.data(), 0};
        result = ANJobsKF::ReadBlocks(in, out);
    }
    CMTransforms At(uint32_t bone, float t) const {
        // The transforms start zeroed, so a bone the job leaves alone shows scale 0, which can't
        // be confused with the default scale of 1 that a keyed bone gets.
        CMTransforms x{};
        ANJobsKF::JobUpdateBufBone(t, bones[bone], x);
        return x;
    }
};

}  // namespace

// Each row goes into a stream of one block with one bone record, is decoded again and sampled at
// time 0. The tolerance follows the encoding: 1e-6 for floats, 4e-4 for 16 bits and 2e-3 for 8
// bits.
TEST(ANJobsKF, EveryEncodingDecodes) {
    struct Case {
        const char* name;
        tools::AnimKeyRecord r;
        BUVector3 t, s;
        float tol;
    };
    // All three components are filled whatever the flags say, so a value that the flags do not
    // select must not turn up in the decoded pose.
    auto rec = [](uint8_t code, uint16_t word) {
        tools::AnimKeyRecord r;
        r.code = code;
        r.word = word;
        r.tNow = {0.125f, -0.2f, 0.05f};
        r.sNow = {1.5f, 0.5f, 1.25f};
        r.rNow = {0, 0.70710677f, 0, 0.70710677f};
        return r;
    };
    // A row uses either code 0 with a flag word, or a nonzero code with word 0. Components left
    // out of the key decode to translation 0 and scale 1. The unit scale row also expects 1,
    // although the record holds 1.5, 0.5, 1.25.
    const Case cases[] = {
        {"full floats", rec(0, tools::kAnimT_Now | tools::kAnimS_Now | tools::kAnimR_Now), {0.125f, -0.2f, 0.05f}, {1.5f, 0.5f, 1.25f}, 1e-6f},
        {"full 16-bit", rec(0, tools::kAnimT_Now | tools::kAnimT_S16 | tools::kAnimS_Now | tools::kAnimS_S16), {0.125f, -0.2f, 0.05f}, {1.5f, 0.5f, 1.25f}, 4e-4f},
        {"full 8-bit translation", rec(0, tools::kAnimT_Now | tools::kAnimT_S8), {0.125f, -0.2f, 0.05f}, {1, 1, 1}, 2e-3f},
        {"unit scale", rec(0, tools::kAnimS_Now | tools::kAnimS_Unit | tools::kAnimT_Now), {0.125f, -0.2f, 0.05f}, {1, 1, 1}, 1e-6f},
        {"single translation", rec(tools::AnimCodeFromWord(tools::kAnimT_Now), 0), {0.125f, -0.2f, 0.05f}, {1, 1, 1}, 1e-6f},
        {"single 8-bit translation", rec(tools::AnimCodeFromWord(tools::kAnimT_Now | tools::kAnimT_S8), 0), {0.125f, -0.2f, 0.05f}, {1, 1, 1}, 2e-3f},
        {"single 16-bit scale", rec(tools::AnimCodeFromWord(tools::kAnimS_Now | tools::kAnimS_S16), 0), {0, 0, 0}, {1.5f, 0.5f, 1.25f}, 4e-4f},
        {"single rotation", rec(tools::AnimCodeFromWord(tools::kAnimR_Now), 0), {0, 0, 0}, {1, 1, 1}, 1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::KeyStreamWriter w;
        w.BeginBlock(0.0f);
        tools::AnimKeyRecord r = c.r;
        // The key goes to bone 1 of two, which leaves bone 0 as the unkeyed one for the check at
        // the end of the loop.
        r.bone = 1;
        w.Bone(r);
        w.EndBlock();
        w.End();
        Decoded d(w.Bytes(), 2, 0.0f);
        EXPECT_EQ(d.result, uint32_t(kReadKF_End));
        const CMTransforms x = d.At(1, 0.0f);
        EXPECT_NEAR(x.vTranslation.x, c.t.x, c.tol);
        EXPECT_NEAR(x.vTranslation.y, c.t.y, c.tol);
        EXPECT_NEAR(x.vScale.x, c.s.x, c.tol);
        EXPECT_NEAR(x.vScale.y, c.s.y, c.tol);
        // The short form keeps its flags in the code and has word 0, so they are converted back
        // first. Testing r.word directly would skip the rotation check for the "single rotation"
        // row.
        const uint16_t word = r.code ? tools::AnimWordFromCode(r.code) : r.word;
        if (word & tools::kAnimR_Now) EXPECT_NEAR(x.qRotation.y, 0.70710677f, 1e-4f);
        EXPECT_EQ(d.At(0, 0.0f).vScale.x, 0.0f);  // bone 0 never keyed: not written
    }
}

// The stream holds a block at 0 with one bone key and one morph key, an empty block at 0.5, the
// end marker, and one more block behind it.
TEST(ANJobsKF, BlockTimingEndMarkerMorphsAndDamage) {
    tools::KeyStreamWriter w;
    w.BeginBlock(0.0f, 0, 1);
    tools::AnimKeyRecord r;
    r.bone = 0;
    // The key carries a start value, a next value and a rate. Together they take y from 0 to 2
    // over one second, so a sample at 0.25 gives 0.5.
    r.word = tools::kAnimT_Now | tools::kAnimT_Next | tools::kAnimT_K;
    r.tNext = {0, 2, 0};
    r.tK = 10;
    w.Bone(r);
    w.Morph(0, 10, 100, 200);
    w.EndBlock();
    w.BeginBlock(0.5f);
    w.EndBlock();
    w.End();
    w.BeginBlock(0.6f);  // after the end marker: never read
    w.EndBlock();
    const std::vector<uint8_t> s = w.Bytes();
    struct Case {
        float t;
        uint32_t blocks, result;
        float y, morph;
    };
    // The expected values follow y = 2 * min(t, 1) and morph = min(t, 1). At 0.25 the second block
    // is not due, so the reader waits. At 0.5 it is due exactly on its stamp and the end marker
    // follows. At 2.0 the count is still 2, although the block at 0.6 would be due.
    for (const Case& c : {Case{0.25f, 1, kReadKF_Waiting, 0.5f, 0.25f}, Case{0.5f, 2, kReadKF_End, 1.0f, 0.5f},
                          Case{2.0f, 2, kReadKF_End, 2.0f, 1.0f}}) {
        SCOPED_TRACE(c.t);
        Decoded d(s, 1, c.t, 1);
        EXPECT_EQ(d.out.uiBlocksRead, c.blocks);
        EXPECT_EQ(d.result, c.result);
        EXPECT_NEAR(d.At(0, c.t).vTranslation.y, c.y, 1e-5f);
        // The pose buffer is built in this memory, so block has to outlive b. The sizes given to
        // InitFromData must be those the memory was allotted for.
        std::vector<uint8_t> block(ANBufferSizes::For(1, 1).uiTotalBytes + 16);
        ANAnimBuffer* b = Buffer::InitFromData(ANBufferSizes::For(1, 1), block.data());
        // JobUpdateBuf takes the same struct that ReadBlocks filled, so destination and time are
        // added after the read and before the job runs.
        d.out.pDest = b;
        d.out.fTime = c.t;
        ANJobsKF::JobUpdateBuf(d.out);
        EXPECT_NEAR(b->Morphs()[0], c.morph, 1e-5f);
        EXPECT_TRUE(b->IsWritten(0));
    }
    // Every truncation of the stream is read without passing its end.
    for (size_t n = 1; n + 16 < s.size(); ++n) {
        std::vector<uint8_t> cut(s.begin(), s.begin() + long(n));
        // Time 10 is later than both block stamps, so a cut stream cannot stop early just because
        // a block is not due yet.
        Decoded d(cut, 1, 10.0f, 1);
        EXPECT_LE(d.out.uiOffset, n);
    }
}

// Each row sends one play record through ValidateValues. Out-of-range values are corrected in the
// AnimPlayInfo and the call still returns 1; a refusal returns 0.
TEST(ANValidation, PlayValues) {
    struct Case {
        const char* name;
        float speed, start;
        uint32_t flags;
        float duration;
        uint8_t kind;
        float transTime;
        AnimPlaySlotView slot;
        float expSpeed, expStart;
        uint8_t expKind;
        float expTrans;
    };
    AnimPlaySlotView none;
    // The two slots differ in their last value alone: 1.0 has reached the value before it, 0.5 has
    // not. That decides whether kind 1 is kept or turned into 2.
    AnimPlaySlotView ended{true, false, false, true, 1.0f, 1.0f};
    AnimPlaySlotView running{true, false, false, true, 1.0f, 0.5f};
    // With flag 0x8000 a start of 0.5 means 0.5 * 4 = 2 s; without it, 0.5 s. A start of 6 is cut
    // to the duration of 4, a speed of -2 becomes 0 and NaN becomes 1. A transition longer than
    // the animation shrinks to 99% of it: 0.5 * 0.99 = 0.495.
    const Case cases[] = {
        {"speed -2", -2, 0, 0, 4, 0, 0, none, 0, 0, 0, 0},
        {"speed NaN", NAN, 0, 0, 4, 0, 0, none, 1, 0, 0, 0},
        {"start 0.5 as a fraction of 4 s", 1, 0.5f, 0x8000, 4, 0, 0, none, 1, 2, 0, 0},
        {"start 0.5", 1, 0.5f, 0, 4, 0, 0, none, 1, 0.5f, 0, 0},
        {"start 6 of 4 s", 1, 6, 0, 4, 0, 0, none, 1, 4, 0, 0},
        {"1 s transition into 0.5 s", 1, 0, 0, 0.5f, 1, 1.0f, running, 1, 0, 1, 0.495f},
        {"kind 1 after the end becomes 2", 1, 0, 0, 4, 1, 0.2f, ended, 1, 0, 2, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimCuePlayParams p;
        p.fSpeed = c.speed;
        p.fStartTime = c.start;
        p.uiFlags = c.flags;
        p.uiTransKind = c.kind;
        p.fTransTime = c.transTime;
        AnimPlayRequest q;
        q.pRecord = &p;
        q.fDuration = c.duration;
        q.mSlot = c.slot;
        AnimPlayInfo info;
        EXPECT_EQ(info.ValidateValues(q), 1);
        EXPECT_FLOAT_EQ(info.fSpeed, c.expSpeed);
        EXPECT_FLOAT_EQ(info.fStartTime, c.expStart);
        EXPECT_EQ(info.uiTransKind, c.expKind);
        EXPECT_NEAR(info.fTransTime, c.expTrans, 1e-6f);
    }
    // Lenient 0 refuses additive over plain without transition.
    AnimCuePlayParams p;
    AnimPlayRequest q;
    q.pRecord = &p;
    q.fDuration = 1;
    q.bAdditive = true;
    q.mSlot = running;
    AnimPlayInfo lenient, strict;
    // Both objects get the same request, so the different results come from uiLenient alone.
    strict.uiLenient = 0;
    EXPECT_EQ(lenient.ValidateValues(q), 1);
    EXPECT_EQ(strict.ValidateValues(q), 0);
    // Tree durations.
    const float d[2] = {2, 5};
    const bool add[2] = {false, false};
    struct TreeCase {
        uint32_t f0, f1;
        float duration;
    };
    // With durations 2 and 5, flag 8 on the first entry picks its 2, no flags give the longest, 5,
    // and flag 1 gives the very long duration that a static animation also has.
    for (const TreeCase& t : {TreeCase{8, 0, 2}, TreeCase{0, 0, 5}, TreeCase{1, 0, 3153600000.0f}}) {
        const uint32_t flags[2] = {t.f0, t.f1};
        float duration = 0;
        // Starting from true proves that TreeDuration writes the result itself.
        bool additive = true;
        AnimPlayInfo::TreeDuration(d, add, flags, 2, duration, additive);
        EXPECT_FLOAT_EQ(duration, t.duration);
        EXPECT_FALSE(additive);
    }
    // Records are copied by the size of their type.
    AnimCuePlayParams src;
    src.uiSize = 8;
    uint8_t dst[256];
    EXPECT_TRUE(ANCopyRecord(dst, sizeof(dst), src));
    // No type belongs to this tag, so the copy is refused even though the stated 16 bytes would
    // fit into dst.
    AnimCueParams unknown{0xD4E5FFFFu, 16};
    EXPECT_FALSE(ANCopyRecord(dst, sizeof(dst), unknown));
}

// SetTime may move the time directly or leave a pending jump, so the rows check the sum of both.
// The slot is shared, which is why both fields are set again for each row.
TEST(ANAnimSlot, SetTimeAndSpeed) {
    ANAnimStatic slot;  // a 3.1536e9 s duration
    struct Case {
        const char* name;
        float time, expect;
    };
    for (const Case& c : {Case{"negative", -3, 0}, Case{"NaN stays", NAN, 2}, Case{"forward", 7, 7}}) {
        SCOPED_TRACE(c.name);
        slot.mfTime = 2;
        slot.mfPendingJump = 0;
        slot.SetTime(c.time);
        EXPECT_FLOAT_EQ(slot.mfTime + slot.mfPendingJump, c.expect);
    }
    slot.mfSpeed = 0;
    slot.muiState = ANAnimSlot::kState_Playing;
    float inv = 0;
    // At speed 0 a playing slot advances by 0 for a 0.1 s frame. inv starts at 0, so the 1 checked
    // next must come from the call.
    EXPECT_EQ(slot.GetDeltaT(0.1f, false, inv), 0.0f);
    EXPECT_EQ(inv, 1.0f);
    // A transition ignores jumps.
    struct Trans : ANAnimSlot {
        // The two overrides let this local type be instantiated. The kind passed to the base is
        // what the check is about.
        Trans() : ANAnimSlot(kAnimType_Transition) {}
        void Stop(ANAnimationHandler&) override {}
        float GetDuration() const override { return 1; }
    } t;
    // 0.5 lies within the duration of 1, so the missing jump is not the effect of a clamp.
    t.SetTime(0.5f);
    EXPECT_EQ(t.mfPendingJump, 0.0f);
}

TEST(ANAnimationKF, AngularVelocitySeriesBranch) {
    // The cosine of the half angle 0.00025 differs from 1 by about 3e-8, close to the resolution
    // of a float. An angle taken from w alone would be badly off, while the y part still carries
    // it.
    const float a = 0.0005f;
    const BUQuaternion q(0, std::sin(a / 2), 0, std::cos(a / 2));
    const BUVector3 v = ANAnimationKF::MoveByAnimGetAngularVelocity(q, 1.0f);
    EXPECT_NEAR(v.y, 0.0005f, 2e-5f);
    // Half angle 0.5 means a turn of 1 radian, so over one second the result is 1 radian per
    // second.
    const BUQuaternion big(0, std::sin(0.5f), 0, std::cos(0.5f));
    EXPECT_NEAR(ANAnimationKF::MoveByAnimGetAngularVelocity(big, 1.0f).y, 1.0f, 1e-4f);
}
