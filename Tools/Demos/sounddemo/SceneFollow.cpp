// sounddemo --scene follow: cues that follow their objects, played through the queued play call
// on the frame clock (1/60 s a game frame), the listener at the origin facing +z:
//   a looping 440 Hz cue on a ball thrown from the left in front of the listener: it falls on
//   the floor (a flat collision map) and rolls on across to the right; the world step alone
//   moves it;
//   a looping 660 Hz cue on the head of the demo walker (the skeleton and the walk of the ROM's
//   Anim.pak) walking from the left across in front of the listener: the walk moves the head
//   and its root motion moves the walker; nothing else places it.
// Each second the check prints each cue's position against its body's or bone's (within 1 cm),
// and the WAV's left/right balance of each tone while it is on one side and on the other.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioCalls.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"
#include "Tools/Lib/WalkerScene/WalkerScene.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/PlayEventSamples.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr uint32_t kFollowPackage = 1;
constexpr uint32_t kWalkerPackage = 2;
constexpr ResourceHandle kBodyCue = 0x6F01, kBoneCue = 0x6F02;
constexpr uint32_t kHead = 5;       // the walker's head bone
constexpr uint32_t kWalkCueId = 10;  // the walk's leaf in the walker's tree

class FollowTone : public soundbank::MemorySample {
public:
    explicit FollowTone(float hz) : MemorySample(soundbank::Crc("followtone"), soundbank::Sine(hz, 0.5f, 48000, 0.3f), 48000, 1, true) {}
};

// A looping cue resource of one tone, 3D with Doppler.
struct LoopingCue {
    LoopingCue(uint32_t crc, FollowTone& tone) : sound(crc), cue(crc + 1) {
        soundbank::Sound s;
        soundbank::Event e;
        e.flags = 1u << 2;  // loops forever
        e.samples = {"followtone"};
        s.tracks = {{1, 0, 0, 0, {e}}};
        soundbank::Cue desc;
        desc.doppler = 1.0f;
        const std::vector<uint8_t> body = soundbank::CueBody(desc, 6);
        ok = events.Load(sound, s, {{&tone}}) && cue.LoadBytes(body.data(), uint32_t(body.size()), 6);
        cue.SetSoundsForTest({&sound}, {1.0f}, 0);
        cue.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    }
    ~LoopingCue() {
        cue.SetSoundsForTest({}, {}, 0);
        events.Release();
    }
    RZAudioSound sound;
    RZAudioCue cue;
    soundbank::PlayEventSamples events;
    bool ok = false;
};
LoopingCue* gpBodyCue = nullptr;
LoopingCue* gpBoneCue = nullptr;

AudioHandle QueuePlay(GOGameObj* owner, ResourceHandle cue, bool bone, uint32_t boneIndex) {
    auto* r = new APIAudioParameters;
    r->uiType = kAudioCall_PlayCue;
    r->hHandle = gpAudioMgrPtr->NewAudioHandle();
    r->args.play = ADPlayCueParameters{};
    r->args.play.hOwner = owner->GetHandle();
    r->args.play.hCue = cue;
    r->args.play.uiMode = kPlayCue_3D;
    r->args.play.uiBoneFlag = bone ? 1 : 0;
    r->args.play.uiBone = boneIndex;
    gpAudioMgrPtr->SubmitAPICall(r);
    return r->hHandle;
}

// The demo walker's skeleton, walk clip, cue and tree from the ROM's Anim.pak installed as
// `package`; false with a line on stderr when any is missing.
struct Walker {
    RZHierarchy* skeleton = nullptr;
    RZAnimationCue* walk = nullptr;
    RZAnimTree* tree = nullptr;
};

bool LoadWalker(const std::string& rom, unsigned package, std::vector<uint8_t>& pak, Walker& out) {
    const std::string path = rom + "/Data/Anim.pak";
    if (rom.empty() || !tools::ReadWholeFile(path, pak) || pak.empty() || pak.size() > 0x7FFFFFFFu) {
        std::fprintf(stderr, "sounddemo: the follow scene needs the demo ROM's Anim.pak (--rom DIR): cannot read '%s'\n",
                     path.c_str());
        return false;
    }
    if (!gpPackageMgrPtr->InstallPackageFromMemory(package, pak.data(), pak.size(), PKPackageMgrBC::kInstall_Active)) {
        std::fprintf(stderr, "sounddemo: %s did not install\n", path.c_str());
        return false;
    }
    out.skeleton = tools::FindLoadedResource<RZHierarchy>(kRes_Hierarchy, "DemoWalkerSkeleton");
    RZHAnim* clip = tools::FindLoadedResource<RZHAnim>(kRes_HAnim, "DemoWalk");
    out.walk = tools::FindLoadedResource<RZAnimationCue>(kRes_AnimationCue, "CueWalk");
    out.tree = tools::FindLoadedResource<RZAnimTree>(kRes_AnimTree, "DemoWalkerTree");
    if (out.walk) out.walk->ResolveCRC(package);
    if (out.tree) out.tree->ResolveCRC(package);
    if (!out.skeleton || !clip || (clip->GetKeyBytes() == 0 && !tools::LoadPackageData(*clip, pak)) || !out.walk ||
        !out.tree) {
        std::fprintf(stderr, "sounddemo: %s lacks the walker's skeleton, walk, cue or tree\n", path.c_str());
        return false;
    }
    return true;
}

double Balance(const std::vector<int16_t>& cap, double from, double to, double hz) {
    const size_t a = size_t(from * 48000), b = size_t(to * 48000);
    const double l = soundbank::StereoToneAmplitude(cap.data(), cap.size() / 2, a, b, 0, hz);
    const double r = soundbank::StereoToneAmplitude(cap.data(), cap.size() / 2, a, b, 1, hz);
    return l + r > 0 ? (r - l) / (r + l) : 0.0;  // -1 all left, +1 all right
}

}  // namespace

int SceneFollow(const std::string& rom) {
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    const float dt = 1.0f / 60.0f;
    if (!gpPackageMgrPtr->InstallPackageFromMemory(kFollowPackage, nullptr, 0, PKPackageMgrBC::kInstall_Active)) {
        std::fprintf(stderr, "sounddemo: the follow scene's package did not install\n");
        return 1;
    }
    FollowTone low(440), high(660);
    LoopingCue bodyCue(soundbank::Crc("FollowBody"), low), boneCue(soundbank::Crc("FollowBone"), high);
    std::vector<uint8_t> pak;
    Walker walker;
    if (!LoadWalker(rom, kWalkerPackage, pak, walker)) return 1;
    if (!bodyCue.ok || !boneCue.ok) {
        std::fprintf(stderr, "sounddemo: the follow scene's resources were refused\n");
        return 1;
    }
    gpBodyCue = &bodyCue;
    gpBoneCue = &boneCue;
    ADCue::spResolveCue = [](ResourceHandle h) -> RZAudioCue* {
        return h == kBodyCue ? &gpBodyCue->cue : h == kBoneCue ? &gpBoneCue->cue : nullptr;
    };
    BUMatrix ear;
    ear.SetIdentity();
    gpAudioMgrPtr->SetListenerMatrixForTest(0, ear);
    // The floor: a flat collision map at height 0, 40 m a side.
    tools::ColMapData floorData;
    std::unique_ptr<PSCollisionMap> floor;
    {
        tools::PakWriter w;
        if (tools::MakeColMapFixture("flat", floorData)) tools::WriteColMapChunk(w, floorData);
        std::vector<uint8_t> bytes = w.Data();
        BUMemStream m;
        m.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        floor = std::make_unique<PSCollisionMap>(0x100u);
        // The world as the engine starts it: its tree of collision maps takes nodes from the pool.
        BUDbvtNodePool::StaticInit();
        gpPhysicMgrPtr->Init();
        if (bytes.empty() || !chunk.Read(m) || !floor->Load(chunk, m)) {
            std::fprintf(stderr, "sounddemo: the follow scene's floor did not load\n");
            return 1;
        }
        floor->SetRegistered(true);
        gpPhysicMgrPtr->Register(floor.get());
    }
    // The ball: thrown from 6 m to the left, 3 m ahead; it lands short of the listener and rolls
    // on across to the right; physics only.
    GOGameObj::StaticInit();
    PSRigidBodyGO::StaticInit();
    auto* box = new GOGameObj(soundbank::Crc("FollowBall"), kGOType_GameObj);
    BUMatrix at;
    at.SetIdentity();
    at.SetRow(3, BUVector3(-6.0f, 1.6f, 3.0f));
    box->SetPos(at, false, true, false);
    auto* body = new PSRigidBodyGO;
    box->SetPhysic(body);
    body->GetColModel().AddSphere(0.2f, BUVector3(0, 0, 0), 1.0f);
    body->AddFlags(PSRigidBody::kPhys_Rotation);  // it turns (rolls) as well as moves
    static PSPhysicParams params;
    body->SetPhysicParams(&params);
    body->ResetTransform();
    body->InitMassFromPrimitives();
    body->SetLinearVelocity(BUVector3(7.0f, 2.5f, 0.0f));
    // Listed and switched on as a level's object: its body joins the physics world.
    box->SetPackageIndex(kFollowPackage);
    box->GetHandle();
    gpGameObjMgrPtr->Register(box);
    box->SetActiveFlags(true, true);
    body->OverrideActivationState(kPSActivationState_Active);
    // The walker: 2.4 m to the left, 1.5 m ahead, facing right (its z axis along x), walking
    // at twice the clip's pace (2.4 m/s); its head carries the cue.
    GO3dObj::StaticInit();
    auto* walkerObj = new GO3dObj(soundbank::Crc("FollowWalker"));
    walkerObj->SetPackageIndex(kFollowPackage);
    at.SetRow(0, BUVector3(0.0f, 0.0f, -1.0f));
    at.SetRow(1, BUVector3(0.0f, 1.0f, 0.0f));
    at.SetRow(2, BUVector3(1.0f, 0.0f, 0.0f));
    at.SetRow(3, BUVector3(-2.4f, 0.0f, 1.5f));
    walkerObj->SetPos(at, true, true, false);
    walkerObj->GetHandle();
    gpGameObjMgrPtr->Register(walkerObj);
    ANAnimationHandler handler;
    handler.SetSkeleton(walker.skeleton);
    if (!walkerObj->AllocateGeometryHierarchy(nullptr, walker.skeleton) || !handler.InitializeFromTree(walker.tree)) {
        std::fprintf(stderr, "sounddemo: the walker has no bones or no tree\n");
        return 1;
    }
    walkerObj->SetAnimHandler(&handler);
    walkerObj->SetAnimated(true);
    ANAnimCue* walkCue = handler.FindCue(kWalkCueId);
    AnimCuePlayParams play;
    play.hCueRes = walker.walk->GetHandle();
    play.uiFlags = ANAnimCue::kPlay_Loop;
    play.fSpeed = 2.0f;
    if (!walkCue || !walkCue->Play(handler, *walkCue->pTree, &play, 1, true)) {
        std::fprintf(stderr, "sounddemo: the walk does not play\n");
        return 1;
    }
    handler.SetAnimating();
    const AudioHandle hBody = QueuePlay(box, kBodyCue, false, 0);
    const AudioHandle hBone = QueuePlay(walkerObj, kBoneCue, true, kHead);
    bool ok = true;
    const int frames = 120;
    for (int f = 0; f <= frames; ++f) {
        // The walk: the pose, then the object moved by the walk's root motion (object space).
        walkerObj->UpdateAnims(dt);
        BUMatrix placed = walkerObj->GetWorldMatrix();
        BUVector3 step;
        placed.TransformVector(step, handler.vMoveDisplacement);
        placed.SetRow(3, placed.GetRow(3) + step);
        walkerObj->SetPos(placed, false, true, false);
        gpPhysicMgrPtr->Update(dt);
        gpAudioMgrPtr->Update(dt);
        mixer.RenderFrames(5);
        if (f % 30 != 0) continue;
        const ADCue* cb = gpAudioMgrPtr->GetCueGlobal(hBody);
        const ADCue* cn = gpAudioMgrPtr->GetCueGlobal(hBone);
        BUMatrix bone;
        if (!cb || !cn || !walkerObj->GetBoneWorldMat(kHead, bone)) {
            std::printf("t=%.1f s: a cue or the bone is missing\n", double(f) * dt);
            ok = false;
            continue;
        }
        const BUVector3 bp = box->GetWorldPosition(), np = bone.GetRow(3);
        const float eb = (cb->GetPosition() - bp).Length(), en = (cn->GetPosition() - np).Length();
        ok = ok && eb < 0.01f && en < 0.01f;
        std::printf("t=%.1f s: body cue (%.2f, %.2f, %.2f), ball (%.2f, %.2f, %.2f), %.4f m apart, velocity %.2f %.2f; "
                    "head cue (%.2f, %.2f, %.2f), head (%.2f, %.2f, %.2f), %.4f m apart\n",
                    double(f) * dt, cb->GetPosition().x, cb->GetPosition().y, cb->GetPosition().z, bp.x, bp.y, bp.z, eb,
                    cb->GetVelocity().x, cb->GetVelocity().y, cn->GetPosition().x, cn->GetPosition().y,
                    cn->GetPosition().z, np.x, np.y, np.z, en);
    }
    for (int i = 0; i < 6; ++i) mixer.RenderFrames(5), gpVoiceMgrPtr->Update(dt);
    const std::vector<int16_t>& cap = mixer.GetCapture();
    const double b0 = Balance(cap, 0.2, 0.6, 440), b1 = Balance(cap, 1.4, 1.8, 440);
    // The head's tone over shorter spans: the walk's pace shifts it by Doppler a few hertz.
    const double n0 = Balance(cap, 0.2, 0.4, 660), n1 = Balance(cap, 1.6, 1.8, 660);
    std::printf("ball tone 440 Hz balance (right - left) / (right + left): %.2f at 0.2-0.6 s, %.2f at 1.5-1.9 s\n", b0, b1);
    std::printf("head tone 660 Hz balance: %.2f at 0.2-0.4 s, %.2f at 1.6-1.8 s\n", n0, n1);
    ok = ok && b0 < -0.2 && b1 > 0.2 && n0 < -0.2 && n1 > 0.2;
    const BUVector3 end = box->GetWorldPosition();
    std::printf("the ball ends at (%.2f, %.2f, %.2f), on the floor, turning at %.1f rad/s\n", end.x, end.y, end.z,
                body->GetAngularVelocity().Length());
    ok = ok && end.y > 0.1f && end.y < 0.3f && end.x > 2.0f;
    std::printf("summary: %s\n", ok ? "each cue follows its body or bone across the listener"
                                    : "the cues do not follow their objects");
    walkerObj->SetAnimHandler(nullptr);
    handler.Terminate();
    gpAudioMgrPtr->Terminate();  // the cues go before their resources
    gpPhysicMgrPtr->Unregister(floor.get());
    ADCue::spResolveCue = nullptr;
    return ok ? 0 : 1;  // the objects go with the object manager
}
