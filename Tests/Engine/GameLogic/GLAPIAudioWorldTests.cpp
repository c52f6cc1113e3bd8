// The audio table into the engine: cues played on objects through the table, the queue applied
// by the audio pass, heard in the mixer's output, following a body the world step moves and a
// bone of a 3D object; a package leaving the scene ends its objects' cues; the replace modes of
// an object's cues; a bone past the object's bones; the demo walker played through the animation
// table with a cue on its head.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/PlayEventSamples.h"

namespace {

constexpr ResourceHandle kLoopCue = 0x5A01;
constexpr float kDt = 1.0f / 60.0f;
RZAudioCue* gpLoopCue = nullptr;
std::vector<std::string> gAudioLines;

class LoopTone : public soundbank::MemorySample {
public:
    LoopTone() : MemorySample(0x7A7A, soundbank::Sine(440, 0.5f, 48000, 0.4f), 48000, 1, true) {}
};

class APIAudioWorld : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        GO3dObjTestWorld::SetUp();
        mixer().SetOutputChannels(2);
        mixer().SetCapture(true);
        mixer().ClearCapture();
        ADVoiceImp::SetOutputModeForTest(2);
        gpVoiceMgrPtr->SetDeletionClockForTest(&muiClock);
        ASSERT_TRUE(gpVoiceMgrPtr->Init());
        // A looping 440 Hz tone, 3D with Doppler.
        soundbank::Sound s;
        soundbank::Event e;
        e.samples = {"tone"};
        e.flags = 1u << 2;  // loops forever
        s.tracks = {{1, 0, 0, 0, {e}}};
        mpTone = std::make_unique<LoopTone>();
        mpSound.emplace(0x7B7B);
        mpCue.emplace(0x7C7C);
        ASSERT_TRUE(mSamples.Load(*mpSound, s, {{mpTone.get()}}));
        soundbank::Cue desc;
        desc.doppler = 1.0f;
        const std::vector<uint8_t> body = soundbank::CueBody(desc, 6);
        ASSERT_TRUE(mpCue->LoadBytes(body.data(), uint32_t(body.size()), 6));
        mpCue->SetSoundsForTest({&*mpSound}, {1.0f}, 0);
        mpCue->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
        gpLoopCue = &*mpCue;
        // Pinned as its package would: the cues' own data requests and releases only count.
        gpResourceMgrPtr->AcquireDiscardableData(&*mpCue, kResPriority_Normal, true);
        ADCue::spResolveCue = [](ResourceHandle h) { return h == kLoopCue ? gpLoopCue : nullptr; };
        // The listener follows an object at the origin.
        gpAPIAudio->SetListener(0, MakeObj(kGOType_GameObj, 0x8FF)->GetHandle(), nullptr);
        gAudioLines.clear();
        platform::LogSetEnabled("audio", true);
        platform::LogSetSink(&APIAudioWorld::AudioSink, this);  // (the world's own lines are not read here)
    }
    void TearDown() override {
        platform::LogSetSink(nullptr, nullptr);
        platform::LogSetEnabled("audio", false);
        gpAudioMgrPtr->Terminate();
        // The voices the cues let go of are deleted (their hold on the tone with them) before
        // the tone goes.
        for (int f = 0; f < 3; ++f) {
            ++muiClock;
            mixer().RenderFrames(5);
            gpVoiceMgrPtr->Update(kDt);
        }
        if (mpCue) {
            mpCue->SetSoundsForTest({}, {}, 0);
            gpResourceMgrPtr->ReleaseDiscardableData(&*mpCue, true);
            gpResourceMgrPtr->WaitForBackgroundWork();
        }
        mSamples.Release();
        mpCue.reset();
        mpSound.reset();
        mpTone.reset();
        GO3dObjTestWorld::TearDown();
        ADCue::spResolveCue = nullptr;
        gpLoopCue = nullptr;
        ADVoiceImp::SetOutputModeForTest(0);
        mixer().SetCapture(false);
        mixer().ClearCapture();
    }
    static void AudioSink(const char* channel, const char* line, void*) {
        if (std::string(channel) == "audio") gAudioLines.push_back(line);
    }
    static platform::SoundMixer& mixer() { return platform::SoundGetMixer(); }
    // One frame: the world step (when asked), the audio pass, 5 mixer frames.
    void Frame(bool physics = false) {
        if (physics) gpPhysicMgrPtr->Update(kDt);
        gpAudioMgrPtr->Update(kDt);
        mixer().RenderFrames(5);
        ++muiClock;
    }
    // Peak of both channels over [from, to) seconds of capture, in full scale.
    static float Peak(double from, double to) {
        const auto& cap = mixer().GetCapture();
        float peak = 0;
        for (size_t i = 2 * size_t(from * 48000); i < 2 * size_t(to * 48000) && i < cap.size(); ++i)
            peak = std::max(peak, float(std::abs(int(cap[i]))) / 32767.0f);
        return peak;
    }
    static double Seconds() { return double(mixer().GetCapture().size() / 2) / 48000.0; }
    static void ExpectNear(const BUVector3& a, const BUVector3& b, float eps) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }

    uint32_t muiClock = 0;
    // Made once the engine (its resource manager) stands; gone before it goes.
    std::unique_ptr<LoopTone> mpTone;
    std::optional<RZAudioSound> mpSound;
    std::optional<RZAudioCue> mpCue;
    soundbank::PlayEventSamples mSamples;
};

}  // namespace

// PlayCue on an object whose body falls under the world step: the queued call becomes a cue in
// the audio pass, the tone is heard, and every frame the cue is where the object is, with the
// body's velocity.
TEST_F(APIAudioWorld, ACueOnABodyFollowsTheWorldStep) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x900, BUVector3(3, 20, 0), false);
    PSRigidBodyGO* body = WithBox(o);
    o->SetActiveFlags(true, true);  // registers the body with physics
    body->OverrideActivationState(kPSActivationState_Active);
    const AudioHandle h = gpAPIAudio->PlayCue(o->GetHandle(), nullptr, kLoopCue, kPlayCue_3D, false, 0, 0, nullptr);
    ASSERT_NE(h, kInvalidAudioHandle);
    EXPECT_EQ(gpAudioMgrPtr->GetCueGlobal(h), nullptr) << "queued until the audio pass";
    Frame();
    ADCue* c = gpAudioMgrPtr->GetCueGlobal(h);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetOwner(), o);
    const float startY = o->GetWorldPosition().y;
    for (int f = 0; f < 30; ++f) {
        SCOPED_TRACE(f);
        Frame(true);
        ExpectNear(c->GetPosition(), o->GetWorldPosition(), 0.01f);
    }
    EXPECT_LT(o->GetWorldPosition().y, startY - 0.5f) << "the world step moved the object";
    ExpectNear(c->GetVelocity(), body->GetLinearVelocity(), 1e-4f);
    EXPECT_LT(c->GetVelocity().y, -1.0f);
    EXPECT_GT(Peak(0.1, Seconds()), 0.01f) << "the cue sounds in the mixer's output";
    EXPECT_LT(Peak(0.0, Seconds()), 0.99f) << "and does not clip";
}

// A cue on a bone of a 3D object (bone flag and index of PlayCue) stands at the bone's world
// position as the bone moves; a bone past the object's bones plays at its origin, with one
// `audio` line.
TEST_F(APIAudioWorld, ACueOnABoneFollowsTheBone) {
    RZHierarchy* chain = Hierarchy("Chain5", tools::SampleChain(5));
    ASSERT_NE(chain, nullptr);
    auto* o = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x901, BUVector3(2, 0, 1)));
    ASSERT_TRUE(o->AllocateGeometryHierarchy(nullptr, chain));
    const AudioHandle onBone = gpAPIAudio->PlayCue(o->GetHandle(), nullptr, kLoopCue, kPlayCue_3D, true, 3, 0, nullptr);
    const AudioHandle pastBones = gpAPIAudio->PlayCue(o->GetHandle(), nullptr, kLoopCue, kPlayCue_3D, true, 40, 0, nullptr);
    Frame();
    ADCue* c = gpAudioMgrPtr->GetCueGlobal(onBone);
    ADCue* origin = gpAudioMgrPtr->GetCueGlobal(pastBones);
    ASSERT_TRUE(c && origin);
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        const BUVector3 at(0.0f, 0.25f * float(step), 0.5f * float(step));
        o->BoneSetLocalPos(3, nullptr, nullptr, &at);
        Frame();
        BUMatrix bone;
        ASSERT_TRUE(o->GetBoneWorldMat(3, bone));
        ExpectNear(c->GetPosition(), bone.GetRow(3), 1e-4f);
        ExpectNear(origin->GetPosition(), o->GetWorldPosition(), 1e-6f);
    }
    EXPECT_TRUE(c->GetFlags() & ADCue::kFlag_Bone);
    EXPECT_FALSE(origin->GetFlags() & ADCue::kFlag_Bone);
    size_t lines = 0;
    for (const std::string& l : gAudioLines) lines += l.find("bone 40 is not a bone") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

// A package leaving the scene finishes the cues of its objects: a looping cue ends within the
// audio frame and the output is silent after it.
TEST_F(APIAudioWorld, ALoopingCueEndsWithItsPackage) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x902, BUVector3(1, 0, 0));
    const AudioHandle h = gpAPIAudio->PlayCue(o->GetHandle(), nullptr, kLoopCue, kPlayCue_2D, false, 0, 0, nullptr);
    for (int f = 0; f < 30; ++f) Frame();
    ASSERT_NE(gpAudioMgrPtr->GetCueGlobal(h), nullptr);
    const double before = Seconds();
    EXPECT_GT(Peak(before - 0.2, before), 0.05f);
    gpGameObjMgrPtr->UnregisterAllPackageObjs(mpScene);
    EXPECT_EQ(o->CueListHead(), nullptr);
    Frame();
    EXPECT_EQ(gpAudioMgrPtr->GetCueGlobal(h), nullptr) << "deleted in the frame it ended";
    for (int f = 0; f < 10; ++f) Frame();
    EXPECT_EQ(Peak(before + 0.02, Seconds()), 0.0f) << "silence after the end";
    size_t lines = 0;
    for (const std::string& l : gAudioLines) lines += l.find("ends with its object") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

// The replace modes (cue resource flags bits 3-4) choose which cue of an object gives way.
TEST_F(APIAudioWorld, ReplaceModesChooseTheCueThatGivesWay) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x903, BUVector3(1, 0, 0));
    AudioHandle hs[3];
    for (AudioHandle& h : hs) h = gpAPIAudio->PlayCue(o->GetHandle(), nullptr, kLoopCue, kPlayCue_2D, false, 0, 0, nullptr);
    Frame();
    ADCue* a = gpAudioMgrPtr->GetCueGlobal(hs[0]);
    ADCue* b = gpAudioMgrPtr->GetCueGlobal(hs[1]);
    ADCue* n = gpAudioMgrPtr->GetCueGlobal(hs[2]);  // the newest: the head of the object's list
    ASSERT_TRUE(a && b && n);
    ASSERT_EQ(o->CueListHead(), n);
    a->SetAPIVolume(0.3f);
    b->SetAPIVolume(0.6f);
    a->muiSoundPriority = 40;
    b->muiSoundPriority = 20;
    n->muiSoundPriority = 30;
    const uint32_t keep = mpCue->GetFlags();
    struct Case {
        const char* name;
        uint32_t mode;
        ADCue* expected;
    } cases[] = {
        {"mode 0: the first other playing cue", 0, b},
        {"mode 1: the lowest level", 1, a},
        {"mode 2: the lowest priority value", 2, b},
        {"mode 3: none but the new cue", 3, n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mpCue->SetSoundsForTest({&*mpSound}, {1.0f}, (keep & ~0x18u) | (c.mode << 3));
        EXPECT_EQ(o->SelectReplaceCue(n), c.expected);
    }
    n->muiSoundPriority = 10;
    mpCue->SetSoundsForTest({&*mpSound}, {1.0f}, (keep & ~0x18u) | (2u << 3));
    EXPECT_EQ(o->SelectReplaceCue(n), n) << "mode 2: the new cue ranks lowest";
}

// The demo walker (Anim.pak as the demo writes it) walks across in front of the listener as the
// animation table plays its walk; a cue on its head, played through the audio table with the
// bone flag, stands on the head every frame and moves in the mix from the left to the right.
TEST_F(APIAudioWorld, ACueOnTheWalkersHeadFollowsTheWalkTheAnimationTablePlays) {
    constexpr uint32_t kHead = 5, kWalkLeaf = 10;
    // The resource threads run as in the game (the walk's slot asks for its clip's data), until
    // the test's end whatever it asserts.
    struct Threads {
        ~Threads() {
            gpResourceMgrPtr->WaitForBackgroundWork();
            gpResourceMgrPtr->StopThreads();
        }
    } threads;
    ASSERT_TRUE(gpResourceMgrPtr->StartThreads());
    // The walker's skeleton and walk as the demo writer makes them, a cue playing the walk and a
    // tree of that one leaf (a looping blender child as in the walker's own tree).
    tools::AnimClip walkClip;
    for (const tools::AnimClip& c : tools::DemoAnimClips())
        if (c.name == "DemoWalk") walkClip = c;
    ASSERT_EQ(walkClip.name, "DemoWalk");
    auto* skeleton = Hierarchy("DemoWalkerSkeleton", tools::DemoWalkerSkeleton());
    auto* clip = Load<RZHAnim>(6, kRes_HAnim, "DemoWalk", tools::AnimBody(walkClip));
    auto* walk = Load<RZAnimationCue>(52, kRes_AnimationCue, "CueWalk", tools::AnimCueBody({{"DemoWalk", 1, 1.0f, 0}}));
    tools::AnimTreeDef def;
    def.leaves = {{kWalkLeaf, 0, 0, "CueWalk", 8 | 1}};
    def.blenders = {{20, 1, 0, 1, 1.0f}};
    def.links = {{0, 1}};
    auto* tree = Load<RZAnimTree>(53, kRes_AnimTree, "WalkerWalkTree", tools::AnimTreeBody(def));
    ASSERT_TRUE(skeleton && clip && walk && tree);
    {
        const std::vector<uint8_t> keys = tools::AnimStreamedChunk(walkClip);
        testsupport::ChunkBytes bytes(keys);
        LDChunk first;
        ASSERT_TRUE(bytes.Chunk().ReadSub(first, bytes.Stream()));
        ASSERT_TRUE(clip->LoadDiscardableData(bytes.Chunk(), bytes.Stream(), 0));
    }
    // Marked loaded, as the package's loader leaves them.
    for (RZResource* r : std::initializer_list<RZResource*>{skeleton, clip, walk, tree})
        r->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    walk->ResolveCRC(kScenePackage);
    tree->ResolveCRC(kScenePackage);

    // Facing right (its z axis along x), 2.4 m to the left and 1.5 m ahead of the listener.
    auto* walker = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x904, BUVector3(-2.4f, 0.0f, 1.5f)));
    BUMatrix at;
    at.SetIdentity();
    at.SetRow(0, BUVector3(0.0f, 0.0f, -1.0f));
    at.SetRow(2, BUVector3(1.0f, 0.0f, 0.0f));
    at.SetRow(3, BUVector3(-2.4f, 0.0f, 1.5f));
    walker->SetPos(at, true, true, false);
    ASSERT_TRUE(walker->AllocateGeometryHierarchy(nullptr, skeleton));
    ANAnimationHandler handler;
    handler.SetSkeleton(skeleton);
    ASSERT_TRUE(handler.InitializeFromTree(tree));
    walker->SetAnimHandler(&handler);
    walker->SetAnimated(true);

    AnimCueGetParams sel;
    sel.hTree = 0;  // the handler's own tree
    sel.uiId = kWalkLeaf;
    AnimCuePlayParams play;
    play.hCueRes = walk->GetHandle();
    play.uiFlags = AnimCuePlayParams::kFlag_Loop;
    play.fSpeed = 2.0f;
    gpAPIAnimation->AnimCuePlay(walker->GetHandle(), nullptr, sel, &play);
    EXPECT_EQ(gpAPIAnimation->AnimCueGetPlayingAnim(walker->GetHandle(), nullptr, sel), clip->GetHandle());
    const AudioHandle h = gpAPIAudio->PlayCue(walker->GetHandle(), nullptr, kLoopCue, kPlayCue_3D, true, kHead, 0, nullptr);
    Frame();
    ADCue* c = gpAudioMgrPtr->GetCueGlobal(h);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->GetFlags() & ADCue::kFlag_Bone);

    const double start = Seconds();
    BUMatrix first;
    ASSERT_TRUE(walker->GetBoneWorldMat(kHead, first));
    float bob = 0.0f;
    for (int f = 0; f < 120; ++f) {
        SCOPED_TRACE(f);
        // The pose, then the walker moved by the walk's root motion (in its own space).
        walker->UpdateAnims(kDt);
        BUMatrix placed = walker->GetWorldMatrix();
        BUVector3 step;
        placed.TransformVector(step, handler.vMoveDisplacement);
        placed.SetRow(3, placed.GetRow(3) + step);
        walker->SetPos(placed, false, true, false);
        Frame();
        BUMatrix head;
        ASSERT_TRUE(walker->GetBoneWorldMat(kHead, head));
        ExpectNear(c->GetPosition(), head.GetRow(3), 0.01f);
        bob = std::max(bob, std::fabs(head.m[3][1] - first.m[3][1]));
    }
    BUMatrix last;
    ASSERT_TRUE(walker->GetBoneWorldMat(kHead, last));
    EXPECT_GT(last.m[3][0] - first.m[3][0], 4.0f) << "the walk carried the head across";
    EXPECT_GT(bob, 0.005f) << "the walk's own pose moved the head";
    // Louder on the left while the walker is on the left, on the right once it has crossed.
    auto side = [](double from, double to) {
        const auto& cap = mixer().GetCapture();
        double l = 0.0, r = 0.0;
        for (size_t i = 2 * size_t(from * 48000); i + 1 < 2 * size_t(to * 48000) && i + 1 < cap.size(); i += 2)
            l += std::fabs(double(cap[i])), r += std::fabs(double(cap[i + 1]));
        return l + r > 0.0 ? (r - l) / (r + l) : 0.0;
    };
    EXPECT_LT(side(start + 0.1, start + 0.5), -0.2);
    EXPECT_GT(side(start + 1.5, start + 1.9), 0.2);
    EXPECT_LT(Peak(0.0, Seconds()), 0.99f);
    walker->SetAnimHandler(nullptr);
    handler.Terminate();
}

// A listener object's placement reaches the audio manager in every audio pass: listener 0
// stands where its object is, facing as it faces, and follows it when it moves.
TEST_F(APIAudioWorld, TheListenerFollowsItsObject) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x902, BUVector3(4, 1, -2));
    ASSERT_EQ(gpAPIAudio->SetListener(0, o->GetHandle(), nullptr), 1u);
    Frame();
    ExpectNear(gpAudioMgrPtr->GetListener(0).GetPosition(), BUVector3(4, 1, -2), 1e-4f);
    const BUVector3 up(0, 1, 0), at(1, 0, 0), pos(-3, 2, 30);
    gpAPIGameObj->SetPos(o->GetHandle(), nullptr, &up, &at, &pos);
    Frame();
    ExpectNear(gpAudioMgrPtr->GetListener(0).GetPosition(), pos, 1e-4f);
    ExpectNear(gpAudioMgrPtr->GetListener(0).mMatrix.GetRow(2), at, 1e-4f);
}
