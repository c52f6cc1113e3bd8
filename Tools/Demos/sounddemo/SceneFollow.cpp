// sounddemo --scene follow: cues that follow their objects, played through the queued play call
// on the frame clock (1/60 s a game frame), the listener at the origin facing +z:
//   a looping 440 Hz cue on a box thrown from the left across in front of the listener; the
//   world step alone moves it (it falls as it flies);
//   a looping 660 Hz cue on bone 4 of a 3D object's five-bone chain, which swings the bone from
//   right to left in front of the listener through the object's bone operations (the object
//   itself stays where it is placed).
// Each second the check prints each cue's position against its body's or bone's (within 1 cm),
// and the WAV's left/right balance of each tone while it is on one side and on the other.
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioCalls.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/PlayEventSamples.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr uint32_t kFollowPackage = 1;
constexpr ResourceHandle kBodyCue = 0x6F01, kBoneCue = 0x6F02;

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

RZHierarchy* LoadChain() {
    tools::PakResource entry;
    entry.name = "FollowChain";
    entry.body = tools::HierarchyBody(tools::SampleChain(5));
    tools::PakWriter w;
    tools::WriteLibrary(w, 5, {entry});
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream m;
    m.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(m) || !gpResourceMgrPtr->LoadChunkFor(chunk, m, kFollowPackage)) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_Hierarchy, tools::PakCrc(entry.name));
    if (r) r->Release();
    return static_cast<RZHierarchy*>(r);
}

double Balance(const std::vector<int16_t>& cap, double from, double to, double hz) {
    const size_t a = size_t(from * 48000), b = size_t(to * 48000);
    const double l = soundbank::StereoToneAmplitude(cap.data(), cap.size() / 2, a, b, 0, hz);
    const double r = soundbank::StereoToneAmplitude(cap.data(), cap.size() / 2, a, b, 1, hz);
    return l + r > 0 ? (r - l) / (r + l) : 0.0;  // -1 all left, +1 all right
}

}  // namespace

int SceneFollow() {
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    const float dt = 1.0f / 60.0f;
    if (!gpPackageMgrPtr->InstallPackageFromMemory(kFollowPackage, nullptr, 0, PKPackageMgrBC::kInstall_Active)) {
        std::fprintf(stderr, "sounddemo: the follow scene's package did not install\n");
        return 1;
    }
    FollowTone low(440), high(660);
    LoopingCue bodyCue(soundbank::Crc("FollowBody"), low), boneCue(soundbank::Crc("FollowBone"), high);
    RZHierarchy* chain = LoadChain();
    if (!bodyCue.ok || !boneCue.ok || !chain) {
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
    // The box: thrown up from 6 m to the left, 3 m ahead, across to 6 m to the right; physics only.
    GOGameObj::StaticInit();
    PSRigidBodyGO::StaticInit();
    auto* box = new GOGameObj(soundbank::Crc("FollowBox"), kGOType_GameObj);
    BUMatrix at;
    at.SetIdentity();
    at.SetRow(3, BUVector3(-6.0f, 3.0f, 3.0f));
    box->SetPos(at, false, true, false);
    auto* body = new PSRigidBodyGO;
    box->SetPhysic(body);
    body->GetColModel().AddBox(BUVector3(0.2f, 0.2f, 0.2f), BUVector3(0, 0, 0), 1.0f);
    static PSPhysicParams params;
    body->SetPhysicParams(&params);
    body->InitMassFromPrimitives();
    body->ResetTransform();
    body->SetLinearVelocity(BUVector3(6.0f, 9.0f, 0.0f));
    // Listed and switched on as a level's object: its body joins the physics world.
    box->SetPackageIndex(kFollowPackage);
    box->GetHandle();
    gpGameObjMgrPtr->Register(box);
    box->SetActiveFlags(true, true);
    body->OverrideActivationState(kPSActivationState_Active);
    // The chain: its root 2 m ahead; bone 4 swung from the right to the left.
    GO3dObj::StaticInit();
    auto* arm = new GO3dObj(soundbank::Crc("FollowChainObj"));
    arm->SetPackageIndex(kFollowPackage);
    at.SetRow(3, BUVector3(0.0f, 0.0f, 2.0f));
    arm->SetPos(at, false, true, false);
    arm->GetHandle();
    gpGameObjMgrPtr->Register(arm);
    if (!arm->AllocateGeometryHierarchy(nullptr, chain)) {
        std::fprintf(stderr, "sounddemo: the chain has no bones\n");
        return 1;
    }
    const AudioHandle hBody = QueuePlay(box, kBodyCue, false, 0);
    const AudioHandle hBone = QueuePlay(arm, kBoneCue, true, 4);
    bool ok = true;
    const int frames = 120;
    for (int f = 0; f <= frames; ++f) {
        // The bone's swing: 5 m to the right to 6 m to the left over the two seconds.
        const BUVector3 swing(5.0f - 11.0f * float(f) / float(frames), 0.0f, 0.0f);
        arm->BoneSetLocalPos(4, nullptr, nullptr, &swing);
        gpPhysicMgrPtr->Update(dt);
        gpAudioMgrPtr->Update(dt);
        mixer.RenderFrames(5);
        if (f % 30 != 0) continue;
        const ADCue* cb = gpAudioMgrPtr->GetCueGlobal(hBody);
        const ADCue* cn = gpAudioMgrPtr->GetCueGlobal(hBone);
        BUMatrix bone;
        if (!cb || !cn || !arm->GetBoneWorldMat(4, bone)) {
            std::printf("t=%.1f s: a cue or the bone is missing\n", double(f) * dt);
            ok = false;
            continue;
        }
        const BUVector3 bp = box->GetWorldPosition(), np = bone.GetRow(3);
        const float eb = (cb->GetPosition() - bp).Length(), en = (cn->GetPosition() - np).Length();
        ok = ok && eb < 0.01f && en < 0.01f;
        std::printf("t=%.1f s: body cue (%.2f, %.2f, %.2f), body (%.2f, %.2f, %.2f), %.4f m apart, velocity %.2f %.2f; "
                    "bone cue (%.2f, %.2f, %.2f), bone (%.2f, %.2f, %.2f), %.4f m apart\n",
                    double(f) * dt, cb->GetPosition().x, cb->GetPosition().y, cb->GetPosition().z, bp.x, bp.y, bp.z, eb,
                    cb->GetVelocity().x, cb->GetVelocity().y, cn->GetPosition().x, cn->GetPosition().y,
                    cn->GetPosition().z, np.x, np.y, np.z, en);
    }
    for (int i = 0; i < 6; ++i) mixer.RenderFrames(5), gpVoiceMgrPtr->Update(dt);
    const std::vector<int16_t>& cap = mixer.GetCapture();
    const double b0 = Balance(cap, 0.2, 0.6, 440), b1 = Balance(cap, 1.4, 1.8, 440);
    const double n0 = Balance(cap, 0.2, 0.6, 660), n1 = Balance(cap, 1.5, 1.9, 660);
    std::printf("body tone 440 Hz balance (right - left) / (right + left): %.2f at 0.2-0.6 s, %.2f at 1.5-1.9 s\n", b0, b1);
    std::printf("bone tone 660 Hz balance: %.2f at 0.2-0.6 s, %.2f at 1.5-1.9 s\n", n0, n1);
    ok = ok && b0 < -0.2 && b1 > 0.2 && n0 > 0.2 && n1 < -0.2;
    std::printf("summary: %s\n", ok ? "each cue follows its body or bone across the listener"
                                    : "the cues do not follow their objects");
    gpAudioMgrPtr->Terminate();  // the cues go before their resources
    ADCue::spResolveCue = nullptr;
    return ok ? 0 : 1;  // the objects go with the object manager
}
