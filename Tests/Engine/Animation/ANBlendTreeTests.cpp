// Blend trees: blender rows and fades, scratch buffers, additive fades, tree building, cues
// (loops, holds, sync chains, end messages and replies), nested trees, transitions and the
// handler (bone matrices, spheres, move by animation, morphs).
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AnimTestEnv.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/AnimType/ANAnimationKFAdd.h"
#include "Engine/Animation/AnimType/ANAnimationTree.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/TreeStruct/ANTree.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHierarchy.h"

namespace {

// Builds small skeletons, clips, cues and trees in memory, loads them as resources and steps a
// real handler through them. Most tests go through TreeRig: load clips, then the cues naming them,
// then a tree; initialise the handler from the tree, play on a cue and call UpdateFrame. The
// resulting pose is read back as one bone's local height, chosen so blend weights and times can be
// worked out by hand. Others call the blender, fade and sphere code directly. The last group adds
// an animation manager and checks which calls act at once and which wait for the end of the update
// pass.
constexpr uint32_t kLibAnim = 6, kLibCue = 52, kLibTree = 53, kLibHier = 5;

// Keeps a copy of the payload, so a test can inspect a message after the hook that received it has
// returned.
struct Msg {
    uint32_t id;
    std::vector<uint8_t> data;
};

// A chain skeleton, clips, cues and trees loaded into one resource manager, a handler with a
// scratch work buffer of its own and a logic hook that records (and may answer) messages.
struct TreeRig {
    test::TexResEnv e;
    RZHierarchy* skel = nullptr;
    ANAnimationHandler h;
    MMWorkBuffer work;
    std::vector<Msg> msgs;
    uint32_t reply = 0xFFFFFFFFu;  // written into cue-end messages

    explicit TreeRig(uint32_t bones = 4, uint32_t workBytes = 256 * 1024) {
        tools::PakResource r;
        r.name = "Skel";
        r.body = tools::HierarchyBody(tools::SampleChain(bones));
        tools::PakWriter w;
        // The skeleton is written as a library in memory and loaded first, because the handler
        // needs it before a tree can produce a pose.
        tools::WriteLibrary(w, kLibHier, {r});
        EXPECT_TRUE(e.env.LoadChunkBytes(w.Data(), 3));
        skel = e.Find<RZHierarchy>(kRes_Hierarchy, "Skel");
        work.Init(workBytes);
        // The manager's load and unload requests wait for the whole test: a stop that gives the
        // last hold on an animation back would otherwise drop, on the request thread, key data
        // this manager cannot read again.
        e.env.Resources().GetRefResRequestThread().HoldSignals();
        // The handler borrows this buffer and takes its pose scratch space from it. Many tests
        // check that its top is back at 0 after an update, which shows that the scratch space was
        // returned.
        h.pWork = &work;
        h.SetSkeleton(skel);
        h.pMessageUser = this;
        // A lambda without captures converts to a plain function pointer, so the rig has to arrive
        // through the user pointer set just above.
        h.pfnMessage = [](void* u, uint32_t id, const void* data, uint32_t size) {
            TreeRig* rig = static_cast<TreeRig*>(u);
            // The reply goes into the sender's message before the bytes are copied, so the cue can
            // act on it when the hook returns and the recorded copy contains it too. The size
            // check comes before the cast, as other messages have other layouts.
            if (id == kAnimMsg_CueEnd && size == sizeof(AnimCueEnd_MsgData)) {
                static_cast<AnimCueEnd_MsgData*>(const_cast<void*>(data))->hReply = rig->reply;
            }
            const uint8_t* p = static_cast<const uint8_t*>(data);
            rig->msgs.push_back({id, std::vector<uint8_t>(p, p + size)});
        };
    }
    ~TreeRig() {
        // Stops the handler while its work buffer and resources still exist. The buffer is
        // declared after the handler, so leaving this to member destruction would destroy the
        // buffer first. Signals are released afterwards because the stops can still queue unload
        // requests.
        h.Terminate();
        e.env.Resources().GetRefResRequestThread().ReleaseSignals();
    }
    // Loads the clip's header, attaches its key data as a separate step, and then marks the
    // resource loaded and present by hand, since no streaming request runs to do it.
    RZHAnim* Clip(tools::AnimClip c) {
        EXPECT_TRUE(e.LoadOne(kLibAnim, c.name, 1, tools::AnimBody(c)));
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, c.name);
        EXPECT_TRUE(a && animtest::LoadStreamed(*a, tools::AnimStreamedChunk(c)));
        if (a) a->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return a;
    }
    // Makes a cue with one entry naming an animation. The tests load that clip beforehand, so
    // ResolveCRC can find it when it runs here.
    RZAnimationCue* Cue(const std::string& name, const std::string& anim) {
        EXPECT_TRUE(e.LoadOne(kLibCue, name, 1, tools::AnimCueBody({{anim, 1, 1.0f, 0}})));
        RZAnimationCue* c = e.Find<RZAnimationCue>(kRes_AnimationCue, name);
        if (c) c->ResolveCRC(3);
        if (c) c->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return c;
    }
    // Returns null when the loader refuses the definition, which the bad-shape test accepts as one
    // of two valid outcomes.
    RZAnimTree* Tree(const std::string& name, const tools::AnimTreeDef& def) {
        if (!e.LoadOne(kLibTree, name, 1, tools::AnimTreeBody(def))) return nullptr;
        RZAnimTree* t = e.Find<RZAnimTree>(kRes_AnimTree, name);
        if (t) t->ResolveCRC(3);
        if (t) t->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return t;
    }
    // Plays one resource on the cue with this index, in the handler's own tree or another one. The
    // handler is passed separately because it supplies the scratch space and the messages even
    // when the tree is not its own.
    int Play(ANTree& tree, uint32_t cue, RZResource* res, uint32_t flags = 0, float start = 0.0f, uint8_t trans = 0,
             float transTime = 0.0f) {
        AnimCuePlayParams p;
        p.hCueRes = res->GetHandle();
        p.uiFlags = flags;
        p.fStartTime = start;
        p.uiTransKind = trans;
        p.fTransTime = transTime;
        const int r = tree.AnimCueGet(cue)->Play(h, tree, &p, 1, true);
        // The handler is marked as animating just when the play was accepted; a refused play
        // leaves it as it was.
        if (r) h.SetAnimating();
        return r;
    }
    uint32_t Count(uint32_t id) const {
        uint32_t n = 0;
        for (const Msg& m : msgs) n += m.id == id;
        return n;
    }
};

// One blender (flags: 1 layered, 2 weighted row) over n cues with ids 10.., blender id 20.
tools::AnimTreeDef FlatTree(uint32_t n, uint32_t blenderFlags = 1, float weight = 1.0f) {
    // Leaf i gets id 10 + i and link i, and the one blender takes all n links starting at 0.
    // FlatTree(2) therefore has cues 10 and 11 under blender 20.
    tools::AnimTreeDef d;
    for (uint32_t i = 0; i < n; ++i) {
        d.leaves.push_back({10 + i, 0, i, "", 0});
        d.links.push_back({i, 1});
    }
    d.blenders.push_back({20, n, 0, blenderFlags, weight});
    return d;
}

tools::AnimClip Moving(const std::string& name, float duration, float y0, float y1) {
    tools::AnimClip c = animtest::SimpleClip(4, duration);
    c.name = name;
    // Each bone moves from y0 to y1 over the clip, so its height shows both which clip plays and
    // how far it is: 0 to 1 over 0.8 s is at 0.5 after 0.4 s.
    for (tools::AnimClipBone& b : c.bones) b.pos = {{0, y0, 0}, {0, y1, 0}};
    return c;
}

// Translation is in row 3 of the matrix and y is column 1. The matrix is local, so the heights of
// parent bones are not added in.
float BoneY(const ANAnimationHandler& h, uint32_t bone) { return h.GetBoneLocal()[bone].m[3][1]; }

}  // namespace

// ---- blender ----

TEST(ANBlender, WeightedRowPairs) {
    struct Case {
        const char* name;
        uint32_t m;
        float w;
        uint32_t k;
        float u;
    };
    // The weight is spread over the m - 1 gaps between children: 0.6 * 4 = 2.4 picks child 2 and a
    // share of 0.4 for child 3. At weight 1 the product is 4, but the pair must be k and k + 1, so
    // it stays at child 3 with a share of 1.
    const Case cases[] = {
        {"5 children at 0.6", 5, 0.6f, 2, 0.4f}, {"5 at 1", 5, 1.0f, 3, 1.0f}, {"5 at 0", 5, 0.0f, 0, 0.0f},
        {"2 at 0.3", 2, 0.3f, 0, 0.3f},          {"3 at 0.75", 3, 0.75f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start values that no case expects, so an output left unwritten fails the test.
        uint32_t k = 99;
        float u = -1.0f;
        ANBlender::RowPair(c.m, c.w, k, u);
        EXPECT_EQ(k, c.k);
        EXPECT_NEAR(u, c.u, 1e-5f);
    }
}

TEST(ANBlender, FadesFollowTheSmoothstep) {
    ANAnimationHandler h;
    ANBlender b;
    b.SetBlendMode(2);
    b.fWeight = 1.0f;
    BlenderFadeParams f;
    f.fTarget = 0.0f;
    f.fTime = 0.5f;
    b.SetFade(h, &f);
    EXPECT_FLOAT_EQ(b.fFadeTime, 0.5f);
    // Half of the 0.5 s fade is over, and the smoothstep 3t² - 2t³ is 0.5 at t = 0.5. The second
    // step reaches the target and clears the fade time, so later steps have nothing left to fade.
    EXPECT_NEAR(b.StepFade(h, 0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR(b.StepFade(h, 0.25f), 0.0f, 1e-6f);
    EXPECT_EQ(b.fWeight, 0.0f);
    EXPECT_EQ(b.fTarget, 0.0f);
    EXPECT_EQ(b.fFadeTime, 0.0f);

    // Layered mode always fades from 1, whatever the stored weight.
    ANBlender l;
    l.fWeight = 0.2f;
    f.fTarget = 0.5f;
    f.fTime = 1.0f;
    l.SetFade(h, &f);
    EXPECT_EQ(l.fWeight, 1.0f);
    // Starting a fade moves a layered blender to the weighted mode, where its weight decides the
    // result.
    EXPECT_EQ(l.GetBlendMode(), 2u);
    // Time 0 stores the target at once.
    f.fTime = 0.0f;
    f.fTarget = 0.0f;
    l.SetFade(h, &f);
    EXPECT_EQ(l.fWeight, 0.0f);
    EXPECT_EQ(l.fFadeTime, 0.0f);
    // Per unit of change: 0 -> 1 over 2 per unit is 2 s; 0.25 -> 1 is 1.5 s.
    ANBlender p;
    p.SetBlendMode(2);
    p.fWeight = 0.25f;
    f.uiFlags = ANBlender::kMode_OptPerUnit;
    f.fTarget = 1.0f;
    f.fTime = 2.0f;
    p.SetFade(h, &f);
    // The change is 0.75, at 2 s for each unit: 1.5 s.
    EXPECT_FLOAT_EQ(p.fFadeTime, 1.5f);
}

TEST(ANBuffersInfo, LendsAtMostEightAndRunsOut) {
    TreeRig rig(4);
    ANBuffersInfo info;
    // The top before lending is the reference: Terminate must bring the buffer back to exactly
    // this mark.
    const uint32_t top = rig.work.GetTop();
    info.Init(rig.h);
    EXPECT_EQ(info.uiLent, 8u);
    std::vector<ANAnimBuffer*> got;
    for (uint32_t i = 0; i < 8; ++i) got.push_back(info.Take());
    for (ANAnimBuffer* b : got) EXPECT_NE(b, nullptr);
    EXPECT_EQ(info.Take(), nullptr);  // exhausted: a null buffer, handled by the caller
    info.Terminate(rig.h);
    EXPECT_EQ(rig.work.GetTop(), top);

    // Scratch memory for two buffers only.
    const ANBufferSizes s = ANBufferSizes::For(4, 0);
    MMWorkBuffer small;
    // Two whole buffers fit, and the 100 spare bytes are not enough for a third. The loan then
    // shrinks to 2 instead of failing.
    small.Init(s.uiTotalBytes * 2 + 100);
    rig.h.pWork = &small;
    ANBuffersInfo two;
    two.Init(rig.h);
    EXPECT_EQ(two.uiLent, 2u);
    two.Terminate(rig.h);
    EXPECT_EQ(small.GetTop(), 0u);
    // The rig's destructor still uses the handler, while the small buffer ends with this test, so
    // the pointer must go back before then.
    rig.h.pWork = &rig.work;
}

// ---- additive fades ----

TEST(ANAnimationKFAdd, FadeTimesStopAndFactor) {
    ANAnimationHandler h;
    const ANBufferSizes s = ANBufferSizes::For(1, 0);
    // The 16 extra bytes leave room to move the start up to a multiple of 16, which skips at most
    // 15 bytes. The buffer is built in place there, so the vector must outlive it.
    std::vector<uint8_t> block(s.uiTotalBytes + 16);
    uint8_t* at = block.data();
    while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
    ANAnimBuffer* buf = Buffer::InitFromData(s, at);

    ANAnimationKFAdd slot;
    AnimFade f;
    f.uiFlags = ANAnimationKFAdd::kFade_PerUnit;
    f.fTarget = 0.25f;
    f.fTime = 2.0f;
    slot.SetAddFade(&f);
    // The factor starts at 1, so the change is 0.75 and at 2 s for each unit the fade takes 1.5 s.
    EXPECT_FLOAT_EQ(slot.fFadeTime, 1.5f);
    // The factor follows the smoothstep from the fixed start: half way is half the change.
    EXPECT_EQ(slot.UdateFade(h, *buf, 0.75f), 0);
    // Half of 1.5 s gives a smoothstep of 0.5, so the factor is 1 - 0.5 * 0.75 = 0.625. The same
    // value is written to the pose buffer as its weight.
    EXPECT_NEAR(slot.mfFactor, 0.625f, 1e-5f);
    EXPECT_NEAR(buf->fWeight, 0.625f, 1e-5f);
    EXPECT_EQ(slot.UdateFade(h, *buf, 0.75f), 0);
    EXPECT_FLOAT_EQ(slot.mfFactor, 0.25f);

    // Target equal to the factor, or time 0: no fade, only target and flags change.
    f.uiFlags = 0;
    f.fTime = 0.0f;
    f.fTarget = 0.5f;
    slot.SetAddFade(&f);
    EXPECT_EQ(slot.fFadeTime, 0.0f);
    EXPECT_EQ(slot.fTarget, 0.5f);

    // To 0 with bit 1: stops on the update the fade ends; the duration is cut to the fade.
    f.uiFlags = ANAnimationKFAdd::kFade_StopAtZero;
    f.fTarget = 0.0f;
    f.fTime = 0.5f;
    slot.SetAddFade(&f);
    EXPECT_FLOAT_EQ(slot.GetDuration(), 0.0f);  // no resource: 0
    EXPECT_EQ(slot.UdateFade(h, *buf, 0.25f), 0);
    EXPECT_GT(slot.mfFactor, 0.0f);
    // The return value of 1 reports that the slot is finished. It comes on the update that
    // completes the 0.5 s fade, not on the one before.
    EXPECT_EQ(slot.UdateFade(h, *buf, 0.25f), 1);
    EXPECT_EQ(slot.mfFactor, 0.0f);
}

TEST(ANAnimationKFAdd, FadedOutSlotLeavesTheCue) {
    TreeRig rig;
    tools::AnimClip add = Moving("Add", 2.0f, 0.0f, 0.0f);
    // This flag makes the clip additive, so the cue creates the additive kind of slot, checked
    // before the cast below.
    add.flags = 1;
    rig.Clip(add);
    RZAnimationCue* cue = rig.Cue("CueAdd", "Add");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    ASSERT_EQ(rig.Play(rig.h, 0, cue, 1), 1);
    ANAnimCue* c = rig.h.AnimCueGet(0);
    ASSERT_NE(c->pSlot, nullptr);
    ASSERT_EQ(c->pSlot->muiKind, kAnimType_KFAdd);
    AnimFade f;
    f.uiFlags = ANAnimationKFAdd::kFade_StopAtZero;
    f.fTarget = 0.0f;
    f.fTime = 0.2f;
    static_cast<ANAnimationKFAdd*>(c->pSlot)->SetAddFade(&f);
    rig.h.UpdateFrame(0.1f);
    EXPECT_NE(c->pSlot, nullptr);
    // The 0.2 s fade ends on this second step. The clip lasts 2 s, so it is the fade and not the
    // clip's end that empties the cue.
    rig.h.UpdateFrame(0.1f);
    EXPECT_EQ(c->pSlot, nullptr);
    EXPECT_EQ(rig.work.GetTop(), 0u);
}

// ---- trees ----

TEST(ANTree, BuildsFromTheResource) {
    TreeRig rig;
    RZAnimTree* t = rig.Tree("T", FlatTree(3));
    ASSERT_NE(t, nullptr);
    ANTreeUtil tree;
    EXPECT_EQ(tree.AnimCueGet(0), nullptr);  // empty
    ASSERT_TRUE(tree.InitializeFromResource(rig.h, t));
    EXPECT_EQ(tree.GetCueCount(), 3u);
    EXPECT_EQ(tree.AnimCueGet(3), nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Cues are reached in two ways: AnimCueGet takes the index from 0, FindCue the id from the
        // resource. Index 0 here has id 10.
        EXPECT_EQ(tree.AnimCueGet(i)->uiId, 10 + i);
        EXPECT_EQ(tree.AnimCueGet(i)->GetIndex(), i);
        EXPECT_EQ(tree.AnimCueGet(i)->uiFlags & 0xF00u, 0xD00u);
        EXPECT_EQ(tree.FindCue(10 + i), tree.AnimCueGet(i));
    }
    EXPECT_EQ(tree.FindCue(9), nullptr);
    ANBlender* b = tree.GetRootBlender();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->uiId, 20u);
    EXPECT_EQ(b->uiChildCount, 3u);
    EXPECT_EQ(b->uiMode, 0x20FFFFu);
    EXPECT_EQ(tree.FindBlender(20), b);

    // Copy from an empty tree leaves the destination as it was.
    ANTreeUtil empty;
    tree.Copy(rig.h, empty);
    EXPECT_EQ(tree.GetCueCount(), 3u);
    tree.Terminate(rig.h);
    // Terminate takes the handler because stopping cues may need it, and it leaves the tree empty
    // and ready to be built again.
    EXPECT_EQ(tree.GetCueCount(), 0u);
}

TEST(ANTree, RefusesBadShapes) {
    struct Case {
        const char* name;
        tools::AnimTreeDef def;
    };
    tools::AnimTreeDef noBlender;
    tools::AnimTreeDef childAfter = FlatTree(1);
    childAfter.blenders.push_back({21, 1, 1, 1, 1.0f});
    // The tree is built from parents down, so a blender link must name a later blender. One that
    // names itself would never come to an end.
    childAfter.links.push_back({1, 2});  // blender 1 names itself
    childAfter.blenders[0].childCount = 1;
    const Case cases[] = {{"no blender", noBlender}, {"blender link not below its parent", childAfter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeRig rig;
        RZAnimTree* t = rig.Tree("Bad", c.def);
        // Both places may refuse a shape: the loader by giving no resource, or the builder by
        // returning false. Either is accepted.
        if (!t) continue;  // the loader refused it already
        ANTreeUtil tree;
        EXPECT_FALSE(tree.InitializeFromResource(rig.h, t));
        // A refused build must leave no partly filled tree behind.
        EXPECT_EQ(tree.GetCueCount(), 0u);
    }
}

TEST(ANTree, RebuildStopsTheOldCues) {
    TreeRig rig;
    rig.Clip(Moving("A", 1.0f, 0, 1));
    RZAnimationCue* cue = rig.Cue("CueA", "A");
    RZAnimTree* t = rig.Tree("T", FlatTree(2));
    ANTreeUtil tree;
    ASSERT_TRUE(tree.InitializeFromResource(rig.h, t));
    ASSERT_EQ(rig.Play(tree, 0, cue), 1);
    // A cue outside the tree following cue 0: released when the old cues stop.
    ANAnimCue follower;
    follower.LinkSync(tree.AnimCueGet(0));
    ASSERT_TRUE(tree.InitializeFromResource(rig.h, t));
    // The rebuild replaces the cue that the follower points to, so the link has to be cleared
    // first or it would point to a cue that is gone.
    EXPECT_EQ(follower.pSync, nullptr);
    EXPECT_EQ(follower.uiCueFlags & ANAnimCue::kCue_Synced, 0u);
    EXPECT_EQ(tree.AnimCueGet(0)->pSlot, nullptr);
    tree.Terminate(rig.h);
}

// ---- cues ----

TEST(ANAnimCue, OneStepLoopHolds) {
    TreeRig rig;
    tools::AnimClip one = Moving("One", 0.1f, 2, 2);
    // A loop period as long as the whole clip, with the clip just one 0.1 s step long, leaves
    // nothing to loop over. The play is turned into a hold, as the slot's flags show below.
    one.period = 0.1f;
    rig.Clip(one);
    RZAnimationCue* cue = rig.Cue("CueOne", "One");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    ASSERT_EQ(rig.Play(rig.h, 0, cue, ANAnimCue::kPlay_Loop), 1);
    ANAnimSlot* s = rig.h.AnimCueGet(0)->pSlot;
    EXPECT_EQ(s->muiFlags & ANAnimCue::kPlay_Loop, 0u);
    EXPECT_NE(s->muiFlags & ANAnimCue::kPlay_Hold, 0u);
    // Each step is longer than the clip. The slot must survive all three and keep the last pose.
    for (int i = 0; i < 3; ++i) rig.h.UpdateFrame(0.25f);
    EXPECT_EQ(rig.h.AnimCueGet(0)->pSlot, s);
    EXPECT_EQ(s->muiState, ANAnimSlot::kState_Holding);
    EXPECT_NEAR(BoneY(rig.h, 1), 2.0f, 1e-4f);
}

TEST(ANAnimCue, LongStepLoopsOnceWithCappedLeftOver) {
    TreeRig rig;
    rig.Clip(Moving("A", 1.0f, 0, 1));
    RZAnimationCue* cue = rig.Cue("CueA", "A");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    ASSERT_EQ(rig.Play(rig.h, 0, cue, ANAnimCue::kPlay_Loop, 0.5f), 1);
    // 0.5 + 2.7 = 3.2: three periods; the left-over 0.2 plays after the loop.
    rig.h.UpdateFrame(2.7f);
    ANAnimSlot* s = rig.h.AnimCueGet(0)->pSlot;
    ASSERT_NE(s, nullptr);
    // 3.2 s into a 1 s clip leaves 0.2. Since the clip rises from 0 to 1 in one second, the bone's
    // height equals the clip time.
    EXPECT_NEAR(s->mfTime, 0.2f, 1e-4f);
    EXPECT_NEAR(BoneY(rig.h, 1), 0.2f, 1e-3f);
    EXPECT_EQ(rig.work.GetTop(), 0u);
}

TEST(ANAnimCue, EndStopsHoldsAndNotifies) {
    TreeRig rig;
    rig.Clip(Moving("A", 0.5f, 0, 1));
    rig.Clip(Moving("B", 1.0f, 5, 6));
    RZAnimationCue* ca = rig.Cue("CueA", "A");
    RZAnimationCue* cb = rig.Cue("CueB", "B");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    ANAnimCue* c = rig.h.AnimCueGet(0);

    // Plain end: stopped.
    ASSERT_EQ(rig.Play(rig.h, 0, ca), 1);
    // 0.6 s passes the end of the 0.5 s clip, and with neither loop nor hold the slot leaves the
    // cue.
    rig.h.UpdateFrame(0.6f);
    EXPECT_EQ(c->pSlot, nullptr);
    // Hold.
    ASSERT_EQ(rig.Play(rig.h, 0, ca, ANAnimCue::kPlay_Hold), 1);
    rig.h.UpdateFrame(0.6f);
    ASSERT_NE(c->pSlot, nullptr);
    EXPECT_EQ(c->pSlot->muiState, ANAnimSlot::kState_Holding);

    // Notify end, the reply chains B in the same update (0.2 s into it).
    struct Case {
        const char* name;
        uint32_t version;
        uint32_t expectPlaying;
    };
    // The two message versions differ in what hPlaying carries: version 5 gives the handle of the
    // clip that ended, version 4 gives 0xFFFFFFFF. The chained play must work the same with both.
    const Case cases[] = {{"version 5", 5, rig.e.Find<RZResource>(kRes_HAnim, "A")->GetHandle()},
                          {"version 4", 4, 0xFFFFFFFFu}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ANAnimCue::msuiAnimCueMsgEndVersion = k.version;
        rig.msgs.clear();
        // The hook writes this handle into the end message, and the cue plays it as the next
        // resource.
        rig.reply = cb->GetHandle();
        ASSERT_EQ(rig.Play(rig.h, 0, ca, ANAnimCue::kPlay_NotifyEnd), 1);
        // Clip A ends after 0.5 s of this step, and the remaining 0.2 s is played into B, which
        // rises from 5 to 6 in one second and so stands at 5.2.
        rig.h.UpdateFrame(0.7f);
        ASSERT_EQ(rig.Count(kAnimMsg_CueEnd), 1u);
        // Copied out because the recorded payload is a plain byte vector with no promise of the
        // struct's type or alignment.
        AnimCueEnd_MsgData m;
        std::memcpy(&m, rig.msgs[0].data.data(), sizeof(m));
        EXPECT_EQ(m.uiTag, 0xD4E50006u);
        EXPECT_EQ(m.uiCueId, 10u);
        EXPECT_EQ(m.hResource, ca->GetHandle());
        EXPECT_EQ(m.hPlaying, k.expectPlaying);
        ASSERT_NE(c->pSlot, nullptr);
        EXPECT_EQ(c->GetResource(), cb);
        EXPECT_NEAR(c->pSlot->mfTime, 0.2f, 1e-4f);
        EXPECT_NEAR(BoneY(rig.h, 1), 5.2f, 1e-3f);
    }
    // The version is static, so it is set back for the tests that run after this one.
    ANAnimCue::msuiAnimCueMsgEndVersion = 0xFFFFFFFFu;
    rig.reply = 0xFFFFFFFFu;
}

TEST(ANAnimCue, StoppingASourceFreesItsFollowers) {
    ANAnimationHandler h;
    ANAnimCue src, f1, f2;
    f1.LinkSync(&src);
    f2.LinkSync(&src);
    // The source keeps a flag, and each follower a pointer to it. Stopping either side has to
    // update both.
    EXPECT_NE(src.uiCueFlags & ANAnimCue::kCue_HasFollowers, 0u);
    EXPECT_EQ(f1.pSync, &src);
    src.Stop(h, true);
    for (ANAnimCue* f : {&f1, &f2}) {
        EXPECT_EQ(f->pSync, nullptr);
        EXPECT_EQ(f->uiCueFlags & ANAnimCue::kCue_Synced, 0u);
    }
    EXPECT_EQ(src.uiCueFlags & ANAnimCue::kCue_HasFollowers, 0u);
    // A follower stopping alone unlinks itself; the source loses its flag with the last one.
    f1.LinkSync(&src);
    // The flag on the source goes away here because its one remaining follower left.
    f1.Stop(h, false);
    EXPECT_EQ(src.uiCueFlags & ANAnimCue::kCue_HasFollowers, 0u);
}

// ---- blending through the handler ----

TEST(ANAnimationHandler, WeightedRowBlendsTwoClips) {
    TreeRig rig;
    rig.Clip(Moving("A", 1.0f, 0, 0));
    rig.Clip(Moving("B", 1.0f, 4, 4));
    RZAnimationCue* ca = rig.Cue("CueA", "A");
    RZAnimationCue* cb = rig.Cue("CueB", "B");
    // Two children under one weighted row: weight 0.25 gives child 1 a quarter, so heights 0 and 4
    // blend to 1.
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(2, 2, 0.25f))));
    ASSERT_EQ(rig.Play(rig.h, 0, ca, 1), 1);
    ASSERT_EQ(rig.Play(rig.h, 1, cb, 1), 1);
    rig.h.UpdateFrame(0.1f);
    EXPECT_NEAR(BoneY(rig.h, 1), 1.0f, 1e-4f);
    // A fade to 1 over 0.5 s: half way at 0.25 s.
    BlenderFadeParams f;
    f.fTarget = 1.0f;
    f.fTime = 0.5f;
    rig.h.GetRootBlender()->SetFade(rig.h, &f);
    rig.h.UpdateFrame(0.25f);
    // Half way, the weight is 0.25 + 0.5 * 0.75 = 0.625, so the height is 2.5. The fade runs from
    // the current weight, not from 0 or 1.
    EXPECT_NEAR(BoneY(rig.h, 1), 0.25f * 4 + 0.5f * 0.75f * 4, 1e-3f);
    // This step goes past the 0.25 s that were left; the weight must stop at 1 and not overshoot.
    rig.h.UpdateFrame(0.3f);
    EXPECT_NEAR(BoneY(rig.h, 1), 4.0f, 1e-4f);
    EXPECT_EQ(rig.work.GetTop(), 0u);
}

TEST(ANAnimationHandler, AdditiveLayerAddsWithItsFactor) {
    TreeRig rig;
    rig.Clip(Moving("Base", 1.0f, 1, 1));
    tools::AnimClip add = Moving("Add", 1.0f, 2, 2);
    add.flags = 1;
    rig.Clip(add);
    RZAnimationCue* cb = rig.Cue("CueBase", "Base");
    RZAnimationCue* ca = rig.Cue("CueAdd", "Add");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(2))));
    ASSERT_EQ(rig.Play(rig.h, 0, cb, 1), 1);
    ASSERT_EQ(rig.Play(rig.h, 1, ca, 1), 1);
    // The factor is set on the slot after the play, as each play creates the slot that holds it.
    rig.h.AnimCueGet(1)->pSlot->mfFactor = 0.5f;
    rig.h.UpdateFrame(0.1f);
    EXPECT_NEAR(BoneY(rig.h, 1), 2.0f, 1e-3f);  // 1 + 0.5 * 2
}

// ---- nested trees ----

TEST(ANAnimationTree, Durations) {
    struct Case {
        const char* name;
        uint32_t leafFlags;
        bool withCue;
        float expect;
    };
    // A tree lasts as long as its leaves decide. A lone looping leaf makes it endless, but a leaf
    // marked as main gives its clip's length of 0.8 s even when it loops. With no default cue
    // there is no clip to measure.
    const Case cases[] = {
        {"single looping leaf", RZAnimTree::kLeaf_Loop, true, kANForever},
        {"looping main leaf", RZAnimTree::kLeaf_Loop | RZAnimTree::kLeaf_Main, true, 0.8f},
        {"plain leaf", 0, true, 0.8f},
        {"no default cue", 0, false, kANForever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeRig rig;
        rig.Clip(Moving("A", 0.8f, 0, 1));
        rig.Cue("CueA", "A");
        tools::AnimTreeDef inner = FlatTree(1);
        inner.leaves[0].cue = c.withCue ? "CueA" : "";
        inner.leaves[0].flags = c.leafFlags;
        RZAnimTree* it = rig.Tree("Inner", inner);
        ASSERT_NE(it, nullptr);
        ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("Outer", FlatTree(1))));
        // The nested tree plays through a cue resource naming it.
        ASSERT_TRUE(rig.e.LoadOne(kLibCue, "CueInner", 1, tools::AnimCueBody({{"Inner", 2, 1.0f, 0}})));
        RZAnimationCue* ci = rig.e.Find<RZAnimationCue>(kRes_AnimationCue, "CueInner");
        ci->ResolveCRC(3);
        ci->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        ASSERT_EQ(rig.Play(rig.h, 0, ci), 1);
        ANAnimSlot* s = rig.h.AnimCueGet(0)->pSlot;
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->muiKind, kAnimType_Tree);
        EXPECT_FLOAT_EQ(s->GetDuration(), c.expect);
        // Without a cue the nested tree has no clip to pose the bones, so the height checks do not
        // apply.
        if (!c.withCue) continue;
        rig.h.UpdateFrame(0.4f);
        EXPECT_NEAR(BoneY(rig.h, 1), 0.5f, 1e-3f);
        // Replaying the same tree only jumps its time.
        ANAnimSlot* before = s;
        ASSERT_EQ(rig.Play(rig.h, 0, ci), 1);
        // The slot is the same object: a replay keeps the nested tree and does not build a second
        // one.
        EXPECT_EQ(rig.h.AnimCueGet(0)->pSlot, before);
    }
}

// ---- transitions ----

TEST(ANAnimationTrans, ShortenedToEndWithTheNewClip) {
    struct Case {
        const char* name;
        float start;  // of the new clip (duration 1, not looping)
        float expect;
    };
    // With 0.5 s of the clip left the full 0.3 s fits. With 0.2 s left the transition is cut to
    // 0.1998 s, just inside the clip's end, so it finishes while the new clip still has a pose.
    const Case cases[] = {{"0.5 s left", 0.5f, 0.3f}, {"0.2 s left", 0.8f, 0.1998f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeRig rig;
        rig.Clip(Moving("B", 1.0f, 4, 4));
        RZAnimationCue* cb = rig.Cue("CueB", "B");
        ANAnimationTrans trans(rig.h);
        // The new clip is played on the transition's own tree first, since PrepareTree measures
        // how much of it remains.
        ASSERT_EQ(rig.Play(*trans.pTree, 0, cb, 0, c.start), 1);
        AnimPlayInfo request;
        request.uiPending = 0;
        request.uiTransKind = 1;
        request.fTransTime = 0.3f;
        trans.PrepareTree(rig.h, request);
        EXPECT_NEAR(trans.GetDuration(), c.expect, 1e-5f);
        EXPECT_EQ(trans.uiTransKind, 1u);
        // The blender fades from all old (1) to all new (0).
        EXPECT_EQ(trans.pTree->GetRootBlender()->fWeight, 1.0f);
        EXPECT_EQ(trans.pTree->GetRootBlender()->fTarget, 0.0f);
        // Stopped by hand while the handler is still alive, because the transition holds a playing
        // cue of its own.
        trans.Stop(rig.h);
    }
}

TEST(ANAnimationTrans, CrossFadesAndHandsTheClipBack) {
    TreeRig rig;
    rig.Clip(Moving("A", 2.0f, 0, 0));
    rig.Clip(Moving("B", 2.0f, 4, 4));
    RZAnimationCue* ca = rig.Cue("CueA", "A");
    RZAnimationCue* cb = rig.Cue("CueB", "B");
    // Each step below plays clips of its own.
    rig.Clip(Moving("C", 2.0f, 0, 0));
    rig.Clip(Moving("D", 2.0f, 4, 4));
    rig.Clip(Moving("E", 2.0f, 0, 0));
    RZAnimationCue* cc = rig.Cue("CueC", "C");
    RZAnimationCue* cd = rig.Cue("CueD", "D");
    RZAnimationCue* ce = rig.Cue("CueE", "E");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    ASSERT_EQ(rig.Play(rig.h, 0, ca, 1), 1);
    rig.h.UpdateFrame(0.1f);
    ASSERT_EQ(rig.Play(rig.h, 0, cb, 1, 0.0f, 1, 0.4f), 1);
    // 0.2 s of the 0.4 s transition is half way, so heights 0 and 4 mix evenly to 2.
    rig.h.UpdateFrame(0.2f);
    EXPECT_NEAR(BoneY(rig.h, 1), 2.0f, 1e-3f);  // half way: smoothstep 0.5
    rig.h.UpdateFrame(0.3f);
    ANAnimCue* c = rig.h.AnimCueGet(0);
    ASSERT_NE(c->pSlot, nullptr);
    // Once the transition is over the cue holds an ordinary clip slot again: the new clip was
    // moved out of the transition's tree and goes on from its current time.
    EXPECT_EQ(c->pSlot->muiKind, kAnimType_KF);
    EXPECT_EQ(c->GetResource(), cb);
    rig.h.UpdateFrame(0.1f);
    EXPECT_NEAR(BoneY(rig.h, 1), 4.0f, 1e-4f);
    EXPECT_EQ(rig.work.GetTop(), 0u);

    // Time 0: the new clip at once.
    ASSERT_EQ(rig.Play(rig.h, 0, cc, 1, 0.0f, 1, 0.0f), 1);
    // No old pose may be left: A transition of length 0 shows C's height 0 on the very next update
    // instead of a mix with B's 4.
    rig.h.UpdateFrame(0.05f);
    EXPECT_NEAR(BoneY(rig.h, 1), 0.0f, 1e-4f);

    // A transition during a transition freezes the blend so far as the old side.
    ASSERT_EQ(rig.Play(rig.h, 0, cd, 1, 0.0f, 1, 1.0f), 1);
    rig.h.UpdateFrame(0.5f);
    const float mid = BoneY(rig.h, 1);
    // Wide limits are enough here; the exact height matters just as the starting point of the next
    // transition.
    EXPECT_GT(mid, 0.5f);
    EXPECT_LT(mid, 3.5f);
    ASSERT_EQ(rig.Play(rig.h, 0, ce, 1, 0.0f, 1, 1.0f), 1);
    // After so short a step the new clip has almost no weight, so the height must still be close
    // to mid. A jump to 0 or 4 would mean the mixed pose was not kept as the old side.
    rig.h.UpdateFrame(0.0001f);
    EXPECT_NEAR(BoneY(rig.h, 1), mid, 0.01f);
}

// ---- handler ----

TEST(ANAnimationHandler, TransformsToRowVectorMatrix) {
    CMTransforms t;
    // The sine and the cosine of 45 degrees, half of the 90 degree turn, are equal, so one value
    // serves for both z and w.
    const float s = std::sqrt(0.5f);
    t.qRotation = BUQuaternion(0, 0, s, s);  // 90 degrees about z
    t.vScale = BUVector3(2, 3, 4);
    t.vTranslation = BUVector3(1, 2, 3);
    BUMatrix m;
    ANAnimationHandler::TransformsToMatrix(t, m);
    // Scale comes before rotation: the x axis grows to 2 and turns to +y, giving row (0, 2, 0),
    // and the y axis grows to 3 and turns to -x, giving (-3, 0, 0). The translation in the last
    // row is neither scaled nor turned.
    const float expect[4][4] = {{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], expect[i][j], 1e-5f) << i << "," << j;
    }
}

TEST(ANAnimationHandler, SphereMergeRules) {
    struct Case {
        const char* name;
        BUVector3 c;
        float r;
        BUVector3 expectC;
        float expectR;
    };
    // In the third case the spheres cover -1 to 1 and 2 to 4 on x. The smallest one around both
    // covers -1 to 4, so its centre is 1.5 and its radius 2.5.
    const Case cases[] = {
        {"same centre keeps the larger", {0, 0, 0}, 2.0f, {0, 0, 0}, 2.0f},
        {"inside changes nothing", {0.5f, 0, 0}, 0.25f, {0, 0, 0}, 1.0f},
        {"outside: smallest around both", {3, 0, 0}, 1.0f, {1.5f, 0, 0}, 2.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BUSphere s(BUVector3(0, 0, 0), 1.0f);
        // Passed as true because s already holds the unit sphere that each case merges into.
        bool started = true;
        ANAnimationHandler::BSphereMerge(k.c, k.r, s, started);
        EXPECT_NEAR(s.center.x, k.expectC.x, 1e-5f);
        EXPECT_NEAR(s.radius, k.expectR, 1e-5f);
    }
    CMHierarchyNode zero{};
    // A bone with radius 0 has no volume to enclose. If it counted, its place 100 units away would
    // stretch the sphere to about half that distance.
    zero.mSphere = BUSphere(BUVector3(0, 0, 0), 0.0f);
    BUMatrix far{};
    far.m[3][0] = 100.0f;
    BUSphere s(BUVector3(0, 0, 0), 1.0f);
    bool started = true;
    ANAnimationHandler::BSphereComputeBone(zero, far, s, started);
    EXPECT_EQ(s.radius, 1.0f);
    EXPECT_EQ(s.center.x, 0.0f);
}

TEST(ANAnimationHandler, PrimGroupSphereLeavesFarBonesOut) {
    TreeRig rig(3);
    rig.h.UpdateBSphereFromPrimGroup();
    // Measured before a clip has played, as proof that the limit of 30 holds for the resting
    // chain.
    const float near = rig.h.mSphere.radius;
    EXPECT_GT(near, 0.0f);
    EXPECT_LT(near, 30.0f);
    // Move the last bone 100 units away through its pose: it no longer counts.
    rig.Clip(Moving("Far", 1.0f, 0, 0));
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    tools::AnimClip far = animtest::SimpleClip(3);
    far.name = "FarBone";
    // Just the last bone is moved; the clip has 3 bones to match this rig's shorter chain.
    // Enclosing it would take a radius of about 50, far over the limit below.
    far.bones[2].pos = {{100, 0, 0}, {100, 0, 0}};
    rig.Clip(far);
    RZAnimationCue* cf = rig.Cue("CueFar", "FarBone");
    ASSERT_EQ(rig.Play(rig.h, 0, cf, 1), 1);
    rig.h.UpdateFrame(0.1f);
    rig.h.UpdateBSphereFromPrimGroup();
    EXPECT_LT(rig.h.mSphere.radius, 30.0f);
    EXPECT_NE(rig.h.uiHandlerFlags & ANAnimationHandler::kFlag_SphereValid, 0u);
}

TEST(ANAnimationHandler, MoveByAnimation) {
    ANAnimationHandler h;
    // Identity from the start: composing a rotation keeps it.
    EXPECT_EQ(h.qMoveRotation, BUQuaternion(0, 0, 0, 1));
    const float s = std::sqrt(0.5f);
    // A quarter turn about y. Composed with the identity it must come out unchanged; from an
    // all-zero quaternion the product would stay zero.
    h.MoveByAnimAddDisplacement(BUVector3(0, 0, 0), BUQuaternion(0, s, 0, s));
    EXPECT_NEAR(h.qMoveRotation.y, s, 1e-6f);
    EXPECT_NE(h.uiHandlerFlags & ANAnimationHandler::kFlag_MoveThisFrame, 0u);
    // Time scale 0.5: a displacement of 1 counts 2.
    h.MoveByAnimReset(0.5f);
    h.MoveByAnimAddDisplacement(BUVector3(1, 0, 0), BUQuaternion(0, 0, 0, 1));
    // The displacement is divided by the time scale: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(h.vMoveDisplacement.x, 2.0f);
    // A body with an enabled module keeps growing until physics takes the values.
    h.MoveByAnimReset(1.0f, true, false, true);
    h.MoveByAnimAddDisplacement(BUVector3(1, 0, 0), BUQuaternion(0, 0, 0, 1));
    // This reset kept the earlier 2, so adding 1 gives 3.
    EXPECT_FLOAT_EQ(h.vMoveDisplacement.x, 3.0f);
    // Sets by hand the mark that the values were taken. The next reset then clears the sum, so the
    // same movement is not applied twice.
    h.uiHandlerFlags |= ANAnimationHandler::kFlag_MoveTaken;
    h.MoveByAnimReset(1.0f, true, false, true);
    EXPECT_FLOAT_EQ(h.vMoveDisplacement.x, 0.0f);
}

TEST(ANAnimationHandler, UnsetMorphsBecomeZero) {
    TreeRig rig;
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    // A handler whose pose buffer carries one unset and one set morph weight.
    ANAnimBuffer* b = rig.h.GetBuffer(rig.h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->uiMorphCount, 0u);  // the chain has no geometry: checked through a buffer of its own
    const ANBufferSizes s = ANBufferSizes::For(1, 2);
    std::vector<uint8_t> block(s.uiTotalBytes + 16);
    uint8_t* at = block.data();
    while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
    ANAnimBuffer* m = Buffer::InitFromData(s, at);
    // The marker says that no animation wrote this weight. It must not reach the output as a
    // number, so it is replaced with 0, while the set weight is copied unchanged.
    m->Morphs()[0] = kANMorphUnset;
    m->Morphs()[1] = 0.75f;
    // Starting at -1 shows that both outputs were written, as neither 0 nor 0.75 could be left
    // over.
    float out[2] = {-1, -1};
    ANAnimationHandler::CopyMorphs(*m, out, 2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.75f);
}

TEST(ANAnimationHandler, CutsceneTreeReplacesTheOwnTree) {
    TreeRig rig;
    RZHAnim* a = rig.Clip(Moving("Cut", 1.0f, 3, 3));
    rig.Clip(Moving("Own", 1.0f, 1, 1));
    RZAnimationCue* own = rig.Cue("CueOwn", "Own");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    // The handler's own cue is already playing when the cutscene starts, so the test can check
    // that it is still there afterwards.
    ASSERT_EQ(rig.Play(rig.h, 0, own, 1), 1);
    AnimCuePlayParams p;
    p.hCueRes = a->GetHandle();  // a cutscene names its animation directly
    p.uiFlags = 1;
    rig.h.CutSceneStart(nullptr, p);
    ASSERT_NE(rig.h.pCutsceneTree, nullptr);
    // The cutscene tree takes over as the active tree, while the handler's own tree stays in place
    // behind it with its cues.
    EXPECT_EQ(rig.h.GetActiveTree(), rig.h.pCutsceneTree);
    rig.h.UpdateFrame(0.1f);
    EXPECT_NEAR(BoneY(rig.h, 1), 3.0f, 1e-4f);
    ANOperationFastAccess access;
    EXPECT_EQ(rig.h.CutSceneGetMainAnimCue(access), 0);  // no cutscene object
    rig.h.CutSceneStop();
    EXPECT_EQ(rig.h.pCutsceneTree, nullptr);
    rig.h.UpdateFrame(0.1f);
    // The own tree drives the pose again without a new play: the height goes from the cutscene's 3
    // back to 1.
    EXPECT_NEAR(BoneY(rig.h, 1), 1.0f, 1e-4f);
    EXPECT_EQ(rig.h.AnimCueGet(0)->GetPlayingCue(), own->GetHandle());
    EXPECT_EQ(rig.work.GetTop(), 0u);
}

// ---- the animation manager on a real handler ----

namespace {
// The manager in storage of its own, published for the cues' slot stops; the previous one back
// at the end.
struct MgrScope {
    alignas(16) unsigned char buf[sizeof(ANAnimationMgr)];
    ANAnimationMgr* saved = gpAnimationMgrPtr;
    // Built by placement new in the aligned buffer, so the destructor has to be called by hand and
    // delete must not be used. The saved pointer is declared earlier and so is read before the
    // manager exists.
    ANAnimationMgr* mgr = new (buf) ANAnimationMgr();
    MgrScope() { gpAnimationMgrPtr = mgr; }
    ~MgrScope() {
        mgr->~ANAnimationMgr();
        gpAnimationMgrPtr = saved;
    }
};

// Names a cue by tree handle and id. The tests pass handle 0 for the object's own tree and a
// nested tree's handle to reach inside it.
AnimCueGetParams CueSel(uint32_t tree, uint32_t id) {
    AnimCueGetParams p;
    p.hTree = tree;
    p.uiId = id;
    return p;
}

// Loads a one-leaf tree that plays CueA and a cue that names this tree. The caller must have
// loaded CueA already. The leaf loops, so the nested tree does not end by itself while a test
// works with its handle.
RZAnimationCue* NestedCue(TreeRig& rig) {
    tools::AnimTreeDef inner = FlatTree(1);
    inner.leaves[0].cue = "CueA";
    inner.leaves[0].flags = RZAnimTree::kLeaf_Loop;
    EXPECT_NE(rig.Tree("Inner", inner), nullptr);
    EXPECT_TRUE(rig.e.LoadOne(kLibCue, "CueInner", 1, tools::AnimCueBody({{"Inner", 2, 1.0f, 0}})));
    RZAnimationCue* ci = rig.e.Find<RZAnimationCue>(kRes_AnimationCue, "CueInner");
    if (ci) ci->ResolveCRC(3);
    if (ci) ci->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    return ci;
}
}  // namespace

TEST(ANAnimationMgrOnHandler, TreesCarryLiveHandlesUntilTerminated) {
    TreeRig rig;
    rig.Clip(Moving("A", 0.8f, 0, 1));
    rig.Cue("CueA", "A");
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("Outer", FlatTree(2))));
    const AnimTreeHandle root = rig.h.mHandle;
    ASSERT_NE(root, 0xFFFFFFFFu);
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(root), &rig.h);
    RZAnimationCue* ci = NestedCue(rig);
    ASSERT_NE(ci, nullptr);
    ASSERT_EQ(rig.Play(rig.h, 0, ci), 1);
    const AnimTreeHandle nested = rig.h.AnimCueGet(0)->TreeGetHandle();
    ANTree* nestedTree = ANAnimationMgr::TreeGetFromHandle(nested);
    ASSERT_NE(nestedTree, nullptr);
    EXPECT_EQ(nestedTree->GetType(), ANTree::kType_Anim);
    // The nested tree's cues are reached through its handle.
    ANOperationFastAccess a;
    // Both trees have a cue with id 10, so the handle alone decides which one is found. The access
    // record reports the tree that was used.
    EXPECT_EQ(rig.h.ValidateAnimCue(CueSel(nested, 10), a, true), nestedTree->AnimCueGet(0));
    EXPECT_EQ(a.hTree, nested);
    // Stopping the cue ends the nested tree's registration; the handle goes stale.
    rig.h.AnimCueGet(0)->Stop(rig.h, true);
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(nested), nullptr);
    // A stale handle finds nothing, even though the outer tree still has a cue with the same id.
    EXPECT_EQ(rig.h.ValidateAnimCue(CueSel(nested, 10), a, false), nullptr);
    rig.h.Terminate();
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(root), nullptr);
    EXPECT_EQ(rig.h.mHandle, 0xFFFFFFFFu);
}

TEST(ANAnimationMgrOnHandler, CallsActOnTheObjectsTreeAndRecordedOnesReplay) {
    TreeRig rig;
    RZHAnim* clipA = rig.Clip(Moving("A", 0.8f, 0, 1));
    RZHAnim* clipB = rig.Clip(Moving("B", 0.8f, 2, 3));
    ASSERT_TRUE(clipA && clipB);
    RZAnimationCue* cueA = rig.Cue("CueA", "A");
    RZAnimationCue* cueB = rig.Cue("CueB", "B");
    ASSERT_TRUE(cueA && cueB);
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(2))));
    MgrScope scope;
    ANAnimationMgr& mgr = *scope.mgr;
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    ASSERT_TRUE(td);
    // Initialised just when empty: the data belongs to the thread, so an earlier test may already
    // have given it a buffer.
    if (td->mWorkBuffer.GetSize() == 0) ASSERT_TRUE(td->mWorkBuffer.Init(256 * 1024));
    GO3dObj obj(1);
    // The object gets a pointer to the rig's handler, which stays the rig's. It is taken away
    // again before the object ends.
    obj.SetAnimHandler(&rig.h);
    EXPECT_EQ(gANMgrTreeOps.HandlerOf(obj), &rig.h);

    // Outside the pass: at once.
    AnimCuePlayParams play;
    play.hCueRes = cueA->GetHandle();
    play.uiFlags = AnimCuePlayParams::kFlag_Loop;
    EXPECT_EQ(mgr.AnimCuePlay(&obj, CueSel(0, 10), &play), 0xFFFFFFFFu) << "a clip is no tree";
    ANAnimCue* c0 = rig.h.AnimCueGet(0);
    ANAnimCue* c1 = rig.h.AnimCueGet(1);
    ASSERT_NE(c0->pSlot, nullptr);
    EXPECT_EQ(gANMgrTreeOps.CueGetStatus(*c0), 0u);
    EXPECT_EQ(gANMgrTreeOps.CueGetPlayingAnimRes(*c0), clipA->GetHandle());
    EXPECT_EQ(gANMgrTreeOps.TreeCueCount(rig.h), 2u);
    mgr.AnimCueSetSpeed(&obj, CueSel(0, 10), 2.0f);
    EXPECT_FLOAT_EQ(c0->pSlot->mfSpeed, 2.0f);
    mgr.AnimCuePause(&obj, CueSel(0, 10), true);
    // The status goes from 0 while playing to 4 while paused, and the slot stays in the cue.
    EXPECT_EQ(gANMgrTreeOps.CueGetStatus(*c0), 4u);
    mgr.AnimCuePause(&obj, CueSel(0, 10), false);

    // Inside the pass on a listed object: recorded, applied at the end in request order.
    obj.AddFlags(kGOFlag_InGOMgrList);
    mgr.AnimUpdateStart(1.0f / 30.0f);
    play.hCueRes = cueB->GetHandle();
    // The return value cannot tell a recorded play from one done at once: both give 0xFFFFFFFF
    // here. The slot checks before and after the end of the pass show the difference.
    EXPECT_EQ(mgr.AnimCuePlay(&obj, CueSel(0, 11), &play), 0xFFFFFFFFu);
    mgr.AnimCueStop(&obj, CueSel(0, 10));
    EXPECT_EQ(c1->pSlot, nullptr) << "not yet";
    EXPECT_NE(c0->pSlot, nullptr) << "not yet";
    mgr.AnimUpdateEnd();
    ASSERT_NE(c1->pSlot, nullptr);
    EXPECT_EQ(gANMgrTreeOps.CueGetPlayingAnimRes(*c1), clipB->GetHandle());
    EXPECT_EQ(c0->pSlot, nullptr);

    // A cue stopping its slot during the pass: the slot leaves the cue at once and is stopped at
    // the end (a nested tree keeps its handle until then).
    RZAnimationCue* ci = NestedCue(rig);
    ASSERT_NE(ci, nullptr);
    ASSERT_EQ(rig.Play(rig.h, 0, ci), 1);
    const AnimTreeHandle nested = c0->TreeGetHandle();
    ASSERT_NE(ANAnimationMgr::TreeGetFromHandle(nested), nullptr);
    mgr.AnimUpdateStart(1.0f / 30.0f);
    c0->Stop(rig.h, true);
    EXPECT_EQ(c0->pSlot, nullptr);
    EXPECT_NE(ANAnimationMgr::TreeGetFromHandle(nested), nullptr) << "stop deferred";
    mgr.AnimUpdateEnd();
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(nested), nullptr);

    // All-stop on the handler's tree.
    mgr.AnimCueAllStop(&obj, CueSel(0, 0xFFFFFFFFu));
    EXPECT_EQ(c1->pSlot, nullptr);
    obj.SetAnimHandler(nullptr);
}

// A play recorded on a cue of a nested tree that goes away before the replay (its slot's stop is
// deferred to the end of the pass, which runs before the replay) finds nothing to play: the
// replay validates the play again.
TEST(ANAnimationMgrOnHandler, RecordedPlayOnATreeGoneBeforeTheReplayPlaysNothing) {
    TreeRig rig;
    rig.Clip(Moving("A", 0.8f, 0, 1));
    RZAnimationCue* cueA = rig.Cue("CueA", "A");
    ASSERT_TRUE(cueA);
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(2))));
    MgrScope scope;
    ANAnimationMgr& mgr = *scope.mgr;
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    ASSERT_TRUE(td);
    if (td->mWorkBuffer.GetSize() == 0) ASSERT_TRUE(td->mWorkBuffer.Init(256 * 1024));
    GO3dObj obj(1);
    obj.SetAnimHandler(&rig.h);
    obj.AddFlags(kGOFlag_InGOMgrList);
    RZAnimationCue* ci = NestedCue(rig);
    ASSERT_NE(ci, nullptr);
    ANAnimCue* c0 = rig.h.AnimCueGet(0);
    AnimCuePlayParams play;
    play.hCueRes = cueA->GetHandle();
    // The first round proves that such a recorded play does work when the tree survives, so the
    // empty result of the second can be put down to the stop.
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "nested tree stopped in the pass" : "nested tree kept");
        ASSERT_EQ(rig.Play(rig.h, 0, ci), 1);
        const AnimTreeHandle nested = c0->TreeGetHandle();
        ANTree* nestedTree = ANAnimationMgr::TreeGetFromHandle(nested);
        ASSERT_NE(nestedTree, nullptr);
        ANAnimCue* inner = nestedTree->AnimCueGet(0);
        // The leaf started its default cue along with the tree. Clearing it first means that a
        // slot found after the pass can come just from the recorded play.
        inner->Stop(rig.h, true);
        ASSERT_EQ(inner->pSlot, nullptr);
        mgr.AnimUpdateStart(1.0f / 30.0f);
        EXPECT_EQ(mgr.AnimCuePlay(&obj, CueSel(nested, 10), &play), 0xFFFFFFFFu);
        // The cue loses its slot here, but the nested tree lives until the end of the pass, so the
        // recorded play still had a valid handle when it was made.
        if (stopFirst) c0->Stop(rig.h, true);
        mgr.AnimUpdateEnd();
        if (stopFirst) {
            EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(nested), nullptr);
            EXPECT_EQ(c0->pSlot, nullptr);
        } else {
            // The pointer to the inner cue is used just in this branch; in the other one the
            // nested tree that owned it is gone.
            EXPECT_NE(inner->pSlot, nullptr) << "replayed on the nested tree's cue";
            c0->Stop(rig.h, true);
        }
    }
    obj.SetAnimHandler(nullptr);
}

// A sound cue on a bone of a 3D object whose handler plays a clip through the animation
// manager: the bone's transform changes over the frames and each audio pass puts the cue on it.
TEST(ANAnimationMgrOnHandler, ACueOnABoneFollowsThePlayedAnimation) {
    TreeRig rig;
    rig.Clip(Moving("A", 1.0f, 0, 1));
    RZAnimationCue* cueA = rig.Cue("CueA", "A");
    ASSERT_TRUE(cueA);
    ASSERT_TRUE(rig.h.InitializeFromTree(rig.Tree("T", FlatTree(1))));
    MgrScope scope;
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    ASSERT_TRUE(td);
    if (td->mWorkBuffer.GetSize() == 0) ASSERT_TRUE(td->mWorkBuffer.Init(256 * 1024));
    GO3dObj::StaticInit();
    GO3dObj obj(1);
    // The object gets the rig's skeleton but no geometry, which is enough for it to have bone
    // matrices.
    ASSERT_TRUE(obj.AllocateGeometryHierarchy(nullptr, rig.skel));
    obj.SetAnimated(true);
    obj.SetAnimHandler(&rig.h);
    AnimCuePlayParams play;
    play.hCueRes = cueA->GetHandle();
    play.uiFlags = AnimCuePlayParams::kFlag_Loop;
    // Called outside an update pass, so the slot is there at once and the next check can rely on
    // it.
    scope.mgr->AnimCuePlay(&obj, CueSel(0, 10), &play);
    ASSERT_NE(rig.h.AnimCueGet(0)->pSlot, nullptr);

    alignas(16) static unsigned char audioBuf[sizeof(ADAudioMgr)];
    ADAudioMgr* savedAudio = gpAudioMgrPtr;
    // The audio manager is built in static aligned storage, and the previous pointer is kept. At
    // the end it is terminated, destroyed by hand and replaced by the saved one, in that order.
    gpAudioMgrPtr = new (audioBuf) ADAudioMgr();
    auto* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
    c->SetBoneIndex(3);
    // The cue follows a bone just with its bone index and these flags together; it is also linked
    // to its owner and put in the global list, which the placing pass works from.
    c->AddFlags(ADCue::kFlag_Bone | ADCue::kFlag_3D);
    c->SetState(kCueState_Playing);
    obj.CueListHead() = c;
    c->SetOwner(&obj);
    gpAudioMgrPtr->AddToGlobalList(c);
    float firstY = 0.0f;
    for (int f = 0; f < 15; ++f) {
        SCOPED_TRACE(f);
        obj.UpdateAnims(1.0f / 30.0f);
        // Runs after the animation update, so the cue takes this frame's bone position. In the
        // opposite order it would trail one frame behind and miss the tolerance below.
        gpAudioMgrPtr->PlaceOwnedCues();
        BUMatrix bone;
        ASSERT_TRUE(obj.GetBoneWorldMat(3, bone));
        if (f == 0) firstY = bone.m[3][1];
        EXPECT_NEAR((c->GetPosition() - bone.GetRow(3)).Length(), 0.0f, 1e-5f);
    }
    BUMatrix last;
    ASSERT_TRUE(obj.GetBoneWorldMat(3, last));
    // From the first to the fifteenth frame 14/30 s pass, which raises a bone by about 0.47
    // through its own keys alone. This rules out a cue that matches merely because nothing moved.
    EXPECT_GT(last.m[3][1] - firstY, 0.3f) << "the played clip moved the bone";
    gpAudioMgrPtr->RemoveFromGlobalList(c->GetHandle());
    delete c;
    gpAudioMgrPtr->Terminate();
    gpAudioMgrPtr->~ADAudioMgr();
    gpAudioMgrPtr = savedAudio;
    obj.SetAnimHandler(nullptr);
}
