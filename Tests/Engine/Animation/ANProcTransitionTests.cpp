// Pose-snapshot transitions (left-out bones, modes, refused records, the bone kind's
// re-expression of the snapshot on a new object placement) and automatic additive aiming.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "AnimTestEnv.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/AnimType/ANAnimationTree.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/Animation/Procedural/ANProceduralTransition.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANTree.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHierarchy.h"

namespace {

constexpr uint32_t kPtLibAnim = 6, kPtLibCue = 52, kPtLibTree = 53, kPtLibHier = 5;

// Sets up a four-bone chain, an animation handler on it and the handler's work buffer. The members
// are declared so that the resources and the work buffer still exist while the destructor body
// terminates the handler.
struct TransRig {
    test::TexResEnv e;
    RZHierarchy* skel = nullptr;
    ANAnimationHandler h;
    MMWorkBuffer work;

    TransRig() {
        tools::PakResource r;
        r.name = "Skel";
        r.body = tools::HierarchyBody(tools::SampleChain(4));
        tools::PakWriter w;
        tools::WriteLibrary(w, kPtLibHier, {r});
        // A constructor cannot use ASSERT, so a failed load is just recorded here. Tests therefore
        // check rig.skel before they go on.
        EXPECT_TRUE(e.env.LoadChunkBytes(w.Data(), 3));
        skel = e.Find<RZHierarchy>(kRes_Hierarchy, "Skel");
        work.Init(256 * 1024);
        // The hold lasts for the life of the rig; the destructor lifts it once the handler has
        // been terminated.
        e.env.Resources().GetRefResRequestThread().HoldSignals();
        h.pWork = &work;
        h.SetSkeleton(skel);
    }
    ~TransRig() {
        h.Terminate();
        e.env.Resources().GetRefResRequestThread().ReleaseSignals();
    }
    // Makes a one-second additive clip in which all bones rise from 0 to y. Returns null if the
    // resource is not found.
    RZHAnim* Additive(const std::string& name, float y) {
        tools::AnimClip c = animtest::SimpleClip(4, 1.0f);
        c.name = name;
        c.flags = 1;
        for (tools::AnimClipBone& b : c.bones) b.pos = {{0, 0, 0}, {0, y, 0}};
        EXPECT_TRUE(e.LoadOne(kPtLibAnim, c.name, 1, tools::AnimBody(c)));
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, c.name);
        EXPECT_TRUE(a && animtest::LoadStreamed(*a, tools::AnimStreamedChunk(c)));
        // The body and the streamed chunk are loaded separately, so the resource is marked as
        // loaded and present by hand, after both.
        if (a) a->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return a;
    }
    // Loads a two-second clip, then a cue that refers to it by name: clip "A" gets the cue "CueA".
    RZAnimationCue* ClipCue(const std::string& name, float y) {
        tools::AnimClip c = animtest::SimpleClip(4, 2.0f);
        c.name = name;
        // Both keys hold the same height, so BoneY shows at any time which clip is playing, or how
        // far a blend between two clips has come.
        for (tools::AnimClipBone& b : c.bones) b.pos = {{0, y, 0}, {0, y, 0}};
        EXPECT_TRUE(e.LoadOne(kPtLibAnim, c.name, 1, tools::AnimBody(c)));
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, c.name);
        EXPECT_TRUE(a && animtest::LoadStreamed(*a, tools::AnimStreamedChunk(c)));
        if (a) a->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        const std::string cn = "Cue" + name;
        EXPECT_TRUE(e.LoadOne(kPtLibCue, cn, 1, tools::AnimCueBody({{name, 1, 1.0f, 0}})));
        RZAnimationCue* cue = e.Find<RZAnimationCue>(kRes_AnimationCue, cn);
        if (cue) cue->ResolveCRC(3);
        if (cue) cue->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return cue;
    }
    // Builds the smallest tree the tests need, one leaf linked to one blender, and starts the
    // handler from it. This has to succeed before Play, which uses cue 0 of the handler.
    bool Tree() {
        tools::AnimTreeDef d;
        d.leaves.push_back({10, 0, 0, "", 0});
        d.links.push_back({0, 1});
        d.blenders.push_back({20, 1, 0, 1, 1.0f});
        if (!e.LoadOne(kPtLibTree, "T", 1, tools::AnimTreeBody(d))) return false;
        RZAnimTree* t = e.Find<RZAnimTree>(kRes_AnimTree, "T");
        if (!t) return false;
        t->ResolveCRC(3);
        t->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return h.InitializeFromTree(t);
    }
    int Play(AnimCueParams* p) {
        const int r = h.AnimCueGet(0)->Play(h, h, p, 1, true);
        // The handler is set animating only if the cue accepted the record, so a refused record
        // leaves its state alone.
        if (r) h.SetAnimating();
        return r;
    }
    int PlayClip(RZAnimationCue* c) {
        AnimCuePlayParams p;
        p.hCueRes = c->GetHandle();
        p.uiFlags = 1;
        return Play(&p);
    }
    // Translation sits in row 3 of the matrix, so [3][1] is the bone's local height.
    float BoneY(uint32_t bone) const { return h.GetBoneLocal()[bone].m[3][1]; }
};

// The pose and bone records keep cue, duration and mode in differently named fields and have
// different sizes, 72 and 108 bytes. The size is checked on play, so each helper sets the one that
// fits its tag.
AnimPoseTransitionParams PoseRecord(RZAnimationCue* to, float time, uint8_t mode) {
    AnimPoseTransitionParams r;
    r.uiTag = kTag_AnimPoseTransition;
    r.uiSize = 72;
    r.uiFlags = 1;
    r.hCueRes2 = to->GetHandle();
    r.fTime = time;
    r.ucMode = mode;
    return r;
}

AnimBoneTransitionParams BoneRecord(RZAnimationCue* to, float time, uint8_t mode) {
    AnimBoneTransitionParams r;
    r.uiTag = kTag_AnimBoneTransition;
    r.uiSize = 108;
    r.uiFlags = 1;
    r.hCueRes = to->GetHandle();
    r.fTransTime = time;
    r.uiTransKind = mode;
    // Four rows of three floats: the rotation rows first, then the position.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i) r.afWorld[i] = identity[i];
    return r;
}

}  // namespace

// The old clip holds the bones at height 0 and the new one at 4, so a blended bone lies in
// between, while a left-out bone jumps to 4.
TEST(ANProceduralTransition, LeftOutBoneFollowsTheNewAnimationAtOnce) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t expect;
    };
    for (const Case& c : {Case{"mode 2", 2, 2}, Case{"mode 3 plays as 4", 3, 4}, Case{"mode 4", 4, 4}}) {
        SCOPED_TRACE(c.name);
        TransRig rig;
        ASSERT_TRUE(rig.skel);
        RZAnimationCue* a = rig.ClipCue("A", 0.0f);
        RZAnimationCue* b = rig.ClipCue("B", 4.0f);
        ASSERT_TRUE(rig.Tree());
        ASSERT_EQ(rig.PlayClip(a), 1);
        rig.h.UpdateFrame(0.1f);
        EXPECT_NEAR(rig.BoneY(2), 0.0f, 1e-4f);
        const uint32_t excluded[] = {1, 99};  // 99: beyond the skeleton, skipped
        AnimPoseTransitionParams r = PoseRecord(b, 1.0f, c.mode);
        // The record holds a pointer to the list, so the array has to live until Play has
        // returned.
        r.puiExcluded = excluded;
        r.uiExcludedCount = 2;
        ASSERT_EQ(rig.Play(&r), 1);
        ANAnimCue* cue = rig.h.AnimCueGet(0);
        ASSERT_TRUE(cue->pSlot);
        // The kind is asserted first because the static_cast below is valid only for a transition
        // slot.
        ASSERT_EQ(cue->pSlot->muiKind, kAnimType_Transition);
        EXPECT_EQ(static_cast<ANAnimationTrans*>(cue->pSlot)->uiTransKind, c.expect);
        // 0.3 s into a transition of 1 s. The bounds on bone 2 ask just for a value on the way
        // from 0 to 4, so the same check serves all modes.
        rig.h.UpdateFrame(0.3f);
        EXPECT_NEAR(rig.BoneY(1), 4.0f, 1e-3f);  // left out: the new animation's
        EXPECT_GT(rig.BoneY(2), 0.01f);          // the others blend from the snapshot
        EXPECT_LT(rig.BoneY(2), 3.99f);
        // Ten steps of 0.2 s add 2 s, well past the end of the transition.
        for (int i = 0; i < 10; ++i) rig.h.UpdateFrame(0.2f);
        EXPECT_NEAR(rig.BoneY(2), 4.0f, 1e-3f);
    }
}

TEST(ANProceduralTransition, RefusedRecordsKeepThePlayingAnimation) {
    TransRig rig;
    ASSERT_TRUE(rig.skel);
    RZAnimationCue* a = rig.ClipCue("A", 1.0f);
    RZAnimationCue* b = rig.ClipCue("B", 4.0f);
    ASSERT_TRUE(rig.Tree());
    // A bone transition on a cue that plays nothing does nothing.
    AnimBoneTransitionParams first = BoneRecord(b, 0.5f, 4);
    EXPECT_EQ(rig.Play(&first), 0);
    ASSERT_EQ(rig.PlayClip(a), 1);
    rig.h.UpdateFrame(0.1f);
    // The slot's address is kept because the checks need the very same slot to go on, not a new
    // one playing the same clip.
    ANAnimSlot* playing = rig.h.AnimCueGet(0)->pSlot;
    struct Case {
        const char* name;
        bool pose;
        float time;
        uint32_t size;
    };
    // Each row spoils one thing, the time or the size, while the rest of the record stays valid.
    // That ties the refusal to that one value.
    const Case cases[] = {{"pose, time 0", true, 0.0f, 72},   {"pose, wrong size", true, 0.5f, 80},
                          {"bone, time 0", false, 0.0f, 108}, {"bone, negative time", false, -1.0f, 108},
                          {"bone, wrong size", false, 0.5f, 112}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pose) {
            AnimPoseTransitionParams r = PoseRecord(b, c.time, 4);
            r.uiSize = c.size;
            EXPECT_EQ(rig.Play(&r), 0);
        } else {
            AnimBoneTransitionParams r = BoneRecord(b, c.time, 4);
            r.uiSize = c.size;
            EXPECT_EQ(rig.Play(&r), 0);
        }
        EXPECT_EQ(rig.h.AnimCueGet(0)->pSlot, playing);
    }
    // A pose transition to something that is not an animation cue.
    AnimPoseTransitionParams r = PoseRecord(b, 0.5f, 4);
    // The handle is valid but belongs to the skeleton, so the refusal has to come from the
    // resource type.
    r.hCueRes2 = rig.skel->GetHandle();
    EXPECT_EQ(rig.Play(&r), 0);
    rig.h.UpdateFrame(0.1f);
    // Still the first clip's height after six refused records; the new clip would bring 4.
    EXPECT_NEAR(rig.BoneY(2), 1.0f, 1e-4f);
}

TEST(ANProceduralTransitionBone, SnapshotOnTheObjectsPlacement) {
    TransRig rig;
    ASSERT_TRUE(rig.skel);
    RZAnimationCue* a = rig.ClipCue("A", 1.0f);
    RZAnimationCue* b = rig.ClipCue("B", 4.0f);
    ASSERT_TRUE(rig.Tree());
    ASSERT_EQ(rig.PlayClip(a), 1);
    rig.h.UpdateFrame(0.1f);
    BUMatrix before[4];
    // The pose is copied now, as the reference for the snapshot comparison and for placing the
    // child bone under the override.
    for (uint32_t i = 0; i < 4; ++i) before[i] = rig.h.GetBoneLocal()[i];

    // No overrides, M = the object's matrix: the snapshot is the current pose exactly.
    ANAnimCue* cue = rig.h.AnimCueGet(0);
    {
        // InitTransition is called directly here, not through the cue's Play, so the test has to
        // stop both procedurals and free both infos itself at the end of the block.
        AnimBoneTransitionParams r = BoneRecord(b, 0.5f, 2);
        AnimPlayInfo info;
        ANProceduralTransitionBone s;
        ASSERT_TRUE(s.InitTransition(rig.h, cue, r, info));
        EXPECT_EQ(r.uiTransKind, 2u);  // the caller's record stays as it was
        EXPECT_EQ(info.uiTransKind, 2u);
        EXPECT_FLOAT_EQ(info.fTransTime, 0.5f);
        EXPECT_TRUE(s.mbMovePending);
        ANAnimBuffer* own = s.mpOwnBuffer;
        ASSERT_TRUE(own);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(own->IsWritten(i));
            BUMatrix m;
            // The snapshot stores translation, rotation and scale, so it is turned back into a
            // matrix before it is compared with the saved pose.
            ANUtils::TransformsToMatrix(own->Transforms()[i], m);
            EXPECT_TRUE(m.IsIdentical(before[i], 1e-4f));
        }
        // An override fixes the bone's world place; its child keeps its local place under it.
        BUMatrix overrideWorld, childWorld;
        overrideWorld.SetIdentity();
        overrideWorld.SetRow(3, BUVector3(3, 5, 7));
        // The first argument receives the result: bone 2's old local matrix under the new world
        // matrix of bone 1, its parent in the chain.
        before[2].Multiply(childWorld, overrideWorld);
        // Bone index 1, then the same world matrix as overrideWorld in rows of three: no rotation,
        // position (3, 5, 7).
        ANBoneOverride o{1, {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 5, 7}};
        AnimBoneTransitionParams r2 = BoneRecord(b, 0.5f, 4);
        r2.uiOverrideCount = 1;
        r2.pOverrides = &o;
        AnimPlayInfo info2;
        ANProceduralTransitionBone s2;
        ASSERT_TRUE(s2.InitTransition(rig.h, cue, r2, info2));
        BUMatrix w1, w2;
        // World matrices are built up from the snapshot's local poses, so this also proves that
        // the world-space override was converted to bone 1's parent space when stored.
        ANUtils::ComputeWorldMatrix(rig.h, s2.mpOwnBuffer, 1, &w1);
        ANUtils::ComputeWorldMatrix(rig.h, s2.mpOwnBuffer, 2, &w2);
        EXPECT_NEAR((w1.GetPosition() - BUVector3(3, 5, 7)).Length(), 0.0f, 1e-4f);
        EXPECT_NEAR((w2.GetPosition() - childWorld.GetPosition()).Length(), 0.0f, 1e-4f);
        // The first update replaces the pose with the snapshot and clears the move.
        ANAnimBuffer* dst = Buffer::GetBufferFromMemory(rig.h, false);
        ANProcUpdate u;
        u.pDest = dst;
        u.fWeight = 1.0f;
        EXPECT_EQ(s2.UpdateAnim(rig.h, u), 1);
        EXPECT_FALSE(s2.mbMovePending);
        EXPECT_TRUE(dst->IsWritten(3));
        Buffer::ReleaseBuffer(rig.h, dst);
        s.Stop(rig.h);
        s2.Stop(rig.h);
        info.Free();
        info2.Free();
    }
    // Through the cue: blends from the current pose exactly, then reaches the new animation.
    AnimBoneTransitionParams r = BoneRecord(b, 0.5f, 4);
    ASSERT_EQ(rig.Play(&r), 1);
    // The step is tiny against the 0.5 s transition, so bone 2 must still be at the old height of
    // 1. A start from anything but the current pose would show here.
    rig.h.UpdateFrame(0.0001f);
    EXPECT_NEAR(rig.BoneY(2), 1.0f, 0.01f);
    // Five steps of 0.2 s make 1 s, twice the transition time.
    for (int i = 0; i < 5; ++i) rig.h.UpdateFrame(0.2f);
    EXPECT_NEAR(rig.BoneY(2), 4.0f, 1e-3f);
}

namespace {
// Fills the four animation slots and aims at a fixed world point. A null entry gets the handle
// 0xFFFFFFFF, which leaves that slot empty.
AnimCueProcAutoAdd AimAt(RZHAnim* const* anims, const BUVector3& point) {
    AnimCueProcAutoAdd r;
    for (int i = 0; i < 4; ++i) r.aAnims[i].hAnim = anims[i] ? anims[i]->GetHandle() : 0xFFFFFFFFu;
    r.mTarget.uiMode = ProceduralTarget::kMode_World;
    r.mTarget.vOffset = point;
    return r;
}
}  // namespace

// Each row turns a target position into a choice of clips. The weight is the angle divided by 90
// degrees, so 45 degrees give 0.5 and 90 degrees give 1.
TEST(ANProceduralAutoAdd, AnglesPickAnimationsAndWeights) {
    TransRig rig;
    ASSERT_TRUE(rig.skel);
    RZHAnim* anims[4] = {rig.Additive("LeanPos", 1), rig.Additive("LeanNeg", 2), rig.Additive("LookUp", 3),
                         rig.Additive("LookDown", 4)};
    // A cue of its own is enough here, since the procedurals are created and updated directly and
    // no tree is set up.
    ANAnimCue cue;
    const float r2 = std::sqrt(0.5f);
    struct Case {
        const char* name;
        BUVector3 target;
        uint32_t flags;
        int written;
        int side;
        float sideWeight;
        int vertical;
        float verticalWeight;
    };
    // The indices follow the order of anims: 0 for positive x, 1 for negative x, 2 for up, 3 for
    // down, and -1 when no clip is chosen. Ahead is z, or x when flag 1 is set, so (4, 0, 0) picks
    // nothing there.
    const Case cases[] = {
        {"straight ahead", BUVector3(0, 0, 5), 0, 0, -1, 0, -1, 0},
        {"45 degrees to the negative side", BUVector3(-r2, 0, r2), 0, 1, 1, 0.5f, -1, 0},
        {"90 degrees to the positive side", BUVector3(3, 0, 0), 0, 1, 0, 1.0f, -1, 0},
        {"45 degrees up", BUVector3(0, r2, r2), 0, 1, -1, 0, 2, 0.5f},
        {"front x: along x is ahead", BUVector3(4, 0, 0), 1, 0, -1, 0, -1, 0},
        {"side and down", BUVector3(-0.5f, -0.5f, r2), 0, 1, 1, 0.0f, 3, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimCueProcAutoAdd r = AimAt(anims, c.target);
        r.uiAimFlags = c.flags;
        ANProcedural* s = ANProcedural::Create(rig.h, cue, &r, 1);
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->muiFlags & ANProcedural::kFlag_PostPhysic);
        ANProceduralAutoAdd* aa = static_cast<ANProceduralAutoAdd*>(s);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(aa->maAnims[i].pAnim);
        ANAnimBuffer* dst = Buffer::GetBufferFromMemory(rig.h, false);
        ANProcUpdate u;
        u.fDt = 1.0f / 30.0f;
        u.fWeight = 1.0f;
        u.pDest = dst;
        EXPECT_EQ(s->UpdateAnim(rig.h, u), c.written);
        EXPECT_EQ(aa->miLastSide, c.side);
        EXPECT_EQ(aa->miLastVertical, c.vertical);
        // A weight of 0 in a row means the weight is not compared. The "side and down" row uses
        // this and checks just the two chosen clips.
        if (c.side >= 0 && c.sideWeight > 0) EXPECT_NEAR(aa->maAnims[c.side].fWeight, c.sideWeight, 1e-4f);
        if (c.vertical >= 0 && c.verticalWeight > 0)
            EXPECT_NEAR(aa->maAnims[c.vertical].fWeight, c.verticalWeight, 1e-4f);
        if (c.written) {
            EXPECT_TRUE(dst->IsAdditive());
            // Frozen (dt 0): the same choice at the same weights.
            const float before = c.side >= 0 ? aa->maAnims[c.side].fWeight : aa->maAnims[c.vertical].fWeight;
            u.fDt = 0.0f;
            // The overall weight is halved as well, yet the clip weights must stay the same: it is
            // not multiplied into the stored values.
            u.fWeight = 0.5f;
            EXPECT_EQ(s->UpdateAnim(rig.h, u), 1);
            EXPECT_EQ(aa->miLastSide, c.side);
            EXPECT_FLOAT_EQ(c.side >= 0 ? aa->maAnims[c.side].fWeight : aa->maAnims[c.vertical].fWeight, before);
        }
        Buffer::ReleaseBuffer(rig.h, dst);
        // The caller owns what Create returns, so it is stopped with the handler first and then
        // deleted.
        s->Stop(rig.h);
        delete s;
    }
}

TEST(ANProceduralAutoAdd, RecordsAndAnimations) {
    TransRig rig;
    ASSERT_TRUE(rig.skel);
    RZHAnim* lean = rig.Additive("LeanNeg", 2);
    RZAnimationCue* notAnim = rig.ClipCue("Plain", 1);  // a cue, not an animation
    ANAnimCue cue;
    RZHAnim* anims[4] = {nullptr, lean, nullptr, nullptr};
    // A 136-byte record: origin mode 0, the flags from its last word.
    AnimCueProcAutoAdd r = AimAt(anims, BUVector3(0, 0, 1));
    r.uiOriginMode = 3;
    r.uiSize = 136;
    // In a record of 136 bytes the last word, bytes 132 to 135, holds the flags. Clearing the 8
    // bytes from 132 and setting the first to 1 makes that word 1 on a little-endian machine.
    std::memset(reinterpret_cast<uint8_t*>(&r) + 132, 0, 8);
    reinterpret_cast<uint8_t*>(&r)[132] = 1;
    // One handle of the wrong type must not refuse the whole record; Create still succeeds and
    // just that slot stays empty.
    r.aAnims[2].hAnim = notAnim->GetHandle();
    ANProcedural* s = ANProcedural::Create(rig.h, cue, &r, 1);
    ASSERT_TRUE(s);
    ANProceduralAutoAdd* aa = static_cast<ANProceduralAutoAdd*>(s);
    EXPECT_EQ(aa->mRecord.uiOriginMode, 0u);
    EXPECT_EQ(aa->mRecord.uiAimFlags, 1u);
    // The stored copy is brought to the full 140-byte layout, so later code does not have to tell
    // the two sizes apart.
    EXPECT_EQ(aa->mRecord.uiSize, 140u);
    EXPECT_TRUE(aa->maAnims[1].pAnim);
    EXPECT_FALSE(aa->maAnims[2].pAnim);  // wrong type: left empty
    // A new target through UpdateTarget; the rest stays.
    AnimCueProcAutoAdd t;
    t.mTarget.uiMode = ProceduralTarget::kMode_World;
    t.mTarget.vOffset = BUVector3(0, 0, -3);
    // The target is taken from t, but its aim flags are not: the stored flags are still 1
    // afterwards.
    EXPECT_EQ(s->UpdateTarget(rig.h, &t, 1), 1);
    EXPECT_EQ(aa->mRecord.mTarget.vOffset.z, -3.0f);
    EXPECT_EQ(aa->mRecord.uiAimFlags, 1u);
    s->Stop(rig.h);
    delete s;
    // The accepted sizes used in this test are 136 and 140. One size of zero, one too short and
    // one too long must give null, so there is nothing to stop or delete.
    for (uint32_t size : {0u, 100u, 144u}) {
        SCOPED_TRACE(size);
        AnimCueProcAutoAdd bad = AimAt(anims, BUVector3(0, 0, 1));
        bad.uiSize = size;
        EXPECT_EQ(ANProcedural::Create(rig.h, cue, &bad, 1), nullptr);
    }
    // The inertia kind: animations from its record, no target until UpdateTarget gives one.
    AnimCueProcAutoAddInertia in;
    in.ahAnims[0] = lean->GetHandle();
    // The same clip may fill both slots, so the index in miLastSide, not the clip, tells which
    // side was picked.
    in.ahAnims[1] = lean->GetHandle();
    in.uiInertiaFlags = 5;
    ANProcedural* si = ANProcedural::Create(rig.h, cue, &in, 1);
    ASSERT_TRUE(si);
    ANProceduralAutoAddInertia* ai = static_cast<ANProceduralAutoAddInertia*>(si);
    EXPECT_EQ(si->muiKind, uint8_t(kProcType_AutoAddInertia));
    EXPECT_EQ(ai->muiInertiaFlags, 5u);
    EXPECT_TRUE(ai->maAnims[0].pAnim && ai->maAnims[1].pAnim);
    EXPECT_FLOAT_EQ(ai->mfSpeedFactor, 1.0f);
    ANAnimBuffer* dst = Buffer::GetBufferFromMemory(rig.h, false);
    ANProcUpdate u;
    u.fDt = 0.1f;
    u.fWeight = 1.0f;
    u.pDest = dst;
    // Without a target the update writes nothing and returns 0. The same call returns 1 once
    // UpdateTarget has supplied one.
    EXPECT_EQ(si->UpdateAnim(rig.h, u), 0);
    // The target comes in a plain auto-add record, which the inertia kind accepts as well. Its
    // point lies on negative x, so slot 1 is chosen.
    AnimCueProcAutoAdd target;
    target.mTarget.uiMode = ProceduralTarget::kMode_World;
    target.mTarget.vOffset = BUVector3(-1, 0, 0);
    EXPECT_EQ(si->UpdateTarget(rig.h, &target, 1), 1);
    EXPECT_EQ(si->UpdateAnim(rig.h, u), 1);
    EXPECT_EQ(ai->miLastSide, 1);
    Buffer::ReleaseBuffer(rig.h, dst);
    si->Stop(rig.h);
    delete si;
}
