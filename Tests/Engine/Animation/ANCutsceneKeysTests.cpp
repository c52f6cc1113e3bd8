// Cutscene key data: a key-frame slot played from a cutscene reads the cutscene's streamed blocks
// (not the animation's own keys), follows the cutscene's clock, holds while a chunk is missing,
// moves to the end pose on a skip; the first-frame bone query samples the first block.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AnimTestEnv.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/ANCutsceneMgr.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"

namespace {

constexpr uint32_t kKeysAnimLib = 6, kKeysHierLib = 5, kKeysCutLib = 27;

int KeysDeliver(GameObjHandle, uint32_t id, void* payload, uint32_t, bool) {
    if (id == kMsg_CutscenePrepared) static_cast<uint32_t*>(payload)[4] = 1;
    return 1;
}
GameObjHandle KeysOwner(GameObjHandle h) { return h == 0xFFFFFFFFu || h == 0x80000006u ? 0xFFFFFFFFu : h; }
GameObjHandle KeysObject(GameObjHandle h) { return h < 0x10000 ? h : 0xFFFFFFFFu; }
void KeysNoData(RZCutScene*, bool) {}
void KeysNoRefresh(RZCutScene*) {}

// The animation's own keys hold bone 1 at y = 0 for one second; the cutscene's blocks move it
// from y = 0 to y = n over n one-second chunks (the part, not the animation, sets the length).
tools::AnimClip OwnClip(uint32_t = 3) {
    tools::AnimClip c = animtest::SimpleClip(2, 1.0f);
    c.name = "WalkerCut";
    c.bones[1].pos = {{1, 0, 0}, {1, 0, 0}};
    return c;
}
tools::AnimClip CutClip(uint32_t n = 3) {
    tools::AnimClip c = OwnClip(n);
    c.duration = float(n);
    for (tools::AnimClipBone& b : c.bones) b.times = {0.0f, float(n)};
    c.bones[1].pos = {{1, 0, 0}, {1, float(n), 0}};
    return c;
}

tools::CutsceneLayout KeysLayout(uint32_t n = 3) {
    tools::CutsceneLayout s;
    s.duration = float(n);
    s.objects = {{"Walker", "WalkerCut", "", "", 0.0f, float(n)}};
    std::vector<float> starts;
    for (uint32_t c = 0; c < n; ++c) starts.push_back(float(c));
    const std::vector<std::vector<uint8_t>> blocks = tools::CutsceneKeyBlocks(CutClip(n), starts);
    for (uint32_t c = 0; c < n; ++c) {
        tools::CutsceneChunkLayout k;
        k.start = float(c);
        k.end = float(c + 1);
        k.blocks = {blocks[c]};
        s.chunks.push_back(k);
    }
    tools::AnimClip end = CutClip(n);
    end.bones[1].pos.back() = {1, 5, 0};  // a distinct end pose: y = 5
    s.endPoses = {tools::CutsceneEndPoseBlock(end)};
    return s;
}

// Skeleton, animation and cutscene in one environment; a manager playing the cutscene and a
// key-frame slot on a handler driven by its object.
struct KeysRig {
    test::TexResEnv e;
    RZHierarchy* skeleton = nullptr;
    RZHAnim* anim = nullptr;
    RZCutScene* res = nullptr;
    std::vector<uint8_t> streamed;
    ANAnimationHandler handler;
    std::vector<uint8_t> block;
    ANAnimBuffer* buffer = nullptr;
    ANCutsceneMgr* mgr = nullptr;
    CutsceneHandle h = kInvalidCutsceneHandle;
    bool load = true;  // the loader delivers requested chunks after each frame

    explicit KeysRig(const tools::CutsceneLayout& layout, uint32_t n = 3) : streamed(tools::CutsceneStreamed(layout)) {
        saved.Take();
        ANCutScene::spfnDeliver = KeysDeliver;
        ANCutScene::spfnResolveOwner = KeysOwner;
        ANCutScene::spfnResolveObject = KeysObject;
        ANCutScene::spfnDataRequest = KeysNoData;
        RZCutScene::spfnQueueRefresh = KeysNoRefresh;
        tools::PakResource hr;
        hr.name = "Skel";
        hr.body = tools::HierarchyBody(tools::SampleChain(2));
        tools::PakWriter w;
        tools::WriteLibrary(w, kKeysHierLib, {hr});
        EXPECT_TRUE(e.env.LoadChunkBytes(w.Data(), 3));
        skeleton = e.Find<RZHierarchy>(kRes_Hierarchy, "Skel");
        const tools::AnimClip own = OwnClip(n);
        EXPECT_TRUE(e.LoadOne(kKeysAnimLib, own.name, 1, tools::AnimBody(own)));
        anim = e.Find<RZHAnim>(kRes_HAnim, own.name);
        EXPECT_TRUE(anim && animtest::LoadStreamed(*anim, tools::AnimStreamedChunk(own)));
        if (anim) anim->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        EXPECT_TRUE(e.LoadOne(kKeysCutLib, "Intro", 1, tools::CutsceneBody(layout)));
        res = e.Find<RZCutScene>(kRes_CutScene, "Intro");
        EXPECT_NE(res, nullptr);
        if (!res) return;
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        LDChunk c, first;
        EXPECT_TRUE(c.Read(s) && c.ReadSub(first, s) && res->LoadDiscardableData(c, s, 0));
        res->SetFlags(RZResource::kFlag_DataPresent);
        res->GetObject(0)->hObject = 100;
        handler.pSkeleton = skeleton;
        const ANBufferSizes sz = ANBufferSizes::For(handler.GetBoneCount(), 0);
        block.assign(sz.uiTotalBytes + 16, 0);
        uint8_t* at = block.data();
        while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
        buffer = Buffer::InitFromData(sz, at);
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        if (td->mWorkBuffer.GetSize() == 0) EXPECT_TRUE(td->mWorkBuffer.Init(256 * 1024));
        mgr = new ANCutsceneMgr();
        gpCutsceneMgrPtr = mgr;
    }
    ~KeysRig() {
        slot.Stop(handler);
        handler.pCutsceneObject = nullptr;
        delete mgr;
        gpCutsceneMgrPtr = nullptr;
        if (res) res->UnloadDiscardableData();
        saved.Restore();
    }
    // Prepares and plays; the slot plays the object's animation from the cutscene.
    bool Start() {
        CutscenePlayParams p;
        p.hResource = res->GetHandle();
        p.hOwner = 7;
        h = mgr->Prepare(&p);
        for (int i = 0; i < 5 && Cut() && Cut()->GetStatus() != kCutsceneStatus_Playing; ++i) Frame(1e-6f);
        EXPECT_NE(Cut(), nullptr);
        if (!Cut()) return false;
        EXPECT_EQ(Cut()->GetStatus(), kCutsceneStatus_Playing);
        if (Cut()->GetStatus() != kCutsceneStatus_Playing) return false;
        ANCutSceneObject* o = Cut()->GetFirstObject();
        EXPECT_NE(o, nullptr);
        if (!o) return false;
        handler.pCutsceneObject = o;
        AnimPlayInfo info;
        anim->Get();
        info.pAnim = anim;
        info.pCutscene = o;
        info.uiPending = 0;
        slot.Play(handler, info);
        slot.muiState = ANAnimSlot::kState_Playing;
        return true;
    }
    // One frame in the engine's order: the cutscene pass, the animation update, the post pass,
    // then the loader.
    void Frame(float dt) {
        mgr->Update(dt);
        if (handler.pCutsceneObject) slot.Update(handler, 1.0f /* the tree's step: ignored */, *buffer);
        mgr->PostUpdate();
        if (!load) return;
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        res->RefreshFrom(s, 0);
    }
    ANCutScene* Cut() { return mgr->Find(h); }
    float BoneY() const { return buffer->Transforms()[1].vTranslation.y; }

    ANAnimationKF slot;
    struct Saved {
        decltype(ANCutScene::spfnDeliver) deliver{};
        decltype(ANCutScene::spfnResolveOwner) owner{};
        decltype(ANCutScene::spfnResolveObject) object{};
        decltype(ANCutScene::spfnDataRequest) data{};
        decltype(RZCutScene::spfnQueueRefresh) refresh{};
        void Take() {
            deliver = ANCutScene::spfnDeliver;
            owner = ANCutScene::spfnResolveOwner;
            object = ANCutScene::spfnResolveObject;
            data = ANCutScene::spfnDataRequest;
            refresh = RZCutScene::spfnQueueRefresh;
        }
        void Restore() {
            ANCutScene::spfnDeliver = deliver;
            ANCutScene::spfnResolveOwner = owner;
            ANCutScene::spfnResolveObject = object;
            ANCutScene::spfnDataRequest = data;
            RZCutScene::spfnQueueRefresh = refresh;
        }
    } saved;
};

}  // namespace

TEST(ANCutsceneKeys, SlotReadsTheCutscenesBlocks) {
    KeysRig rig(KeysLayout());
    ASSERT_TRUE(rig.Start());
    ASSERT_NE(rig.slot.GetCursor().pCutscene, nullptr);
    // The bone follows the cutscene's keys (y = t), not the animation's own (y = 0), crossing
    // chunk edges; the slot's time is the cutscene's, whatever the tree's step.
    struct Row {
        int frames;
        float y;
    };
    const Row rows[] = {{5, 0.5f}, {7, 1.2f}, {10, 2.2f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        for (int f = 0; f < r.frames; ++f) rig.Frame(0.1f);
        EXPECT_NEAR(rig.Cut()->GetTime(), r.y, 1e-3f);
        EXPECT_NEAR(rig.slot.mfTime, r.y, 1e-3f);
        EXPECT_NEAR(rig.BoneY(), r.y, 1e-3f);
    }
    EXPECT_GE(rig.slot.GetCursor().uiIndex, 2u) << "the cursor moved on to the third chunk's block";
}

TEST(ANCutsceneKeys, MissingChunkHoldsThePose) {
    KeysRig rig(KeysLayout(6), 6);
    ASSERT_TRUE(rig.Start());
    rig.load = false;  // chunks 0-2 are in; chunk 3 never arrives
    for (int f = 0; f < 40; ++f) rig.Frame(0.1f);
    // The clock stops at chunk 2's end; the pose holds there rather than running on.
    EXPECT_NEAR(rig.Cut()->GetTime(), 3.0f, 1e-3f);
    EXPECT_NEAR(rig.slot.mfTime, 3.0f, 1e-3f);
    EXPECT_NEAR(rig.BoneY(), 3.0f, 1e-3f);
    rig.load = true;
    rig.Frame(1e-6f);  // the chunk arrives
    for (int f = 0; f < 3; ++f) rig.Frame(0.1f);  // the clock goes on and the keys are read
    EXPECT_GT(rig.Cut()->GetTime(), 3.05f);
    EXPECT_NEAR(rig.slot.mfTime, rig.Cut()->GetTime(), 1e-3f);
    EXPECT_NEAR(rig.BoneY(), rig.Cut()->GetTime(), 1e-3f);
}

TEST(ANCutsceneKeys, PauseHoldsSkipReadsTheEndPose) {
    KeysRig rig(KeysLayout());
    ASSERT_TRUE(rig.Start());
    for (int f = 0; f < 5; ++f) rig.Frame(0.1f);
    rig.mgr->Pause(rig.h, true, 1);
    for (int f = 0; f < 5; ++f) rig.Frame(0.1f);
    EXPECT_NEAR(rig.slot.mfTime, 0.5f, 1e-3f) << "paused: the slot's clock stands";
    EXPECT_NEAR(rig.BoneY(), 0.5f, 1e-3f);
    rig.mgr->Pause(rig.h, false, 1);
    // The skip: the cutscene jumps to its end, the cursor to the end pose (y = 5 here, unlike
    // the last streamed key's y = 3).
    CutsceneSkipParams sp;
    sp.hCutscene = rig.h;
    ANCutScene* cut = rig.Cut();
    ASSERT_NE(cut, nullptr);
    cut->SetSkip(&sp);
    ASSERT_EQ(cut->GetStatus(), kCutsceneStatus_Skipped);
    rig.mgr->Update(0.1f);
    rig.slot.Update(rig.handler, 0.1f, *rig.buffer);
    EXPECT_EQ(rig.slot.GetCursor().uiIndex, rig.res->GetAnimatedChunkCount());
    EXPECT_NEAR(rig.BoneY(), 5.0f, 1e-3f);
}

TEST(ANCutsceneKeys, FirstFrameBlockAndWriterBlocks) {
    KeysRig rig(KeysLayout());
    // The first chunk's block read alone at time 0 gives the pose at 0; a later chunk's block
    // starts at its own edge with the interpolated value.
    uint32_t size = 0;
    const uint8_t* b0 = rig.res->GetAnimData(0, 0, &size);
    ASSERT_NE(b0, nullptr);
    EXPECT_EQ(ANAnimationKF::FillBufferFromBlock(rig.handler, *rig.buffer, rig.anim, b0, size), 1);
    EXPECT_NEAR(rig.BoneY(), 0.0f, 1e-4f);
    EXPECT_EQ(ANAnimationKF::FillBufferFromBlock(rig.handler, *rig.buffer, rig.anim, nullptr, 0), 0);
    const std::vector<std::vector<uint8_t>> blocks = tools::CutsceneKeyBlocks(CutClip(), {0.0f, 1.0f, 2.0f});
    ASSERT_EQ(blocks.size(), 3u);
    for (const std::vector<uint8_t>& b : blocks) EXPECT_GT(b.size(), 8u);
    // A damaged block holds the pose with one line, no crash.
    std::vector<uint8_t> bad = blocks[0];
    for (size_t i = 4; i < bad.size(); ++i) bad[i] = 0xFF;
    ANAnimationKF::FillBufferFromBlock(rig.handler, *rig.buffer, rig.anim, bad.data(), uint32_t(bad.size()));
}

// An object without an animation handler (a camera) is placed each frame by the first bone track
// of its own blocks: here it rises (y = t) and moves on (z = 2t) while it turns a quarter about
// y over 3 s, across chunk edges; a skip places it by its end pose (y = 5).
TEST(ANCutsceneKeys, ObjectWithoutHandlerFollowsItsFirstTrack) {
    constexpr float kQuarter = 1.5707963f;
    tools::AnimClip cam = tools::DemoIntroCameraClip(3.0f, {0.0f, 3.0f});
    cam.name = "WalkerCut";
    cam.bones[0].pos = {{0, 0, 0}, {0, 3, 6}};
    cam.bones[0].rot = {{0, 0, 0, 1}, {0, std::sin(0.5f * kQuarter), 0, std::cos(0.5f * kQuarter)}};
    tools::CutsceneLayout s = KeysLayout();
    const std::vector<std::vector<uint8_t>> blocks = tools::CutsceneKeyBlocks(cam, {0.0f, 1.0f, 2.0f});
    for (uint32_t c = 0; c < 3; ++c) s.chunks[c].blocks = {blocks[c]};
    tools::AnimClip end = cam;
    end.bones[0].pos.back() = {0, 5, 6};
    s.endPoses = {tools::CutsceneEndPoseBlock(end)};
    KeysRig rig(s);
    ASSERT_TRUE(rig.Start());
    ANCutSceneObject* o = rig.Cut()->GetFirstObject();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsPlacedByKeys());
    const float times[] = {0.5f, 1.2f, 2.2f};
    float at = 0.0f;
    for (float t : times) {
        SCOPED_TRACE(t);
        while (at < t - 1e-4f) {
            rig.Frame(0.1f);
            at += 0.1f;
        }
        const BUMatrix& m = o->GetKeyPlacement();
        const float a = kQuarter * t / 3.0f;
        EXPECT_NEAR(m.m[3][1], t, 1e-3f);
        EXPECT_NEAR(m.m[3][2], 2.0f * t, 1e-3f);
        // The rotation keys the writer puts at chunk edges are blends of the clip's keys (not on
        // the arc): within 0.01.
        EXPECT_NEAR(m.m[2][0], std::sin(a), 1e-2f) << "forward turns towards +x";
        EXPECT_NEAR(m.m[2][2], std::cos(a), 1e-2f);
    }
    CutsceneSkipParams sp;
    sp.hCutscene = rig.h;
    rig.Cut()->SetSkip(&sp);
    ASSERT_EQ(rig.Cut()->GetStatus(), kCutsceneStatus_Skipped);
    rig.mgr->Update(0.1f);
    rig.mgr->PostUpdate();
    EXPECT_NEAR(o->GetKeyPlacement().m[3][1], 5.0f, 1e-3f);
}
