// The demo walker: game code that animates a skinned 3D object through gpAPIAnimation only.
#include "GameAssets/Showcase/DemoWalkerLogic.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/Procedural/ANProceduralInertia.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

GL_LOGIC_FACTORY(DemoWalkerLogic)

namespace {
constexpr uint32_t kParamSize = 20;
constexpr uint32_t kCueLocomotion = 10;  // the tree's cue ids
constexpr uint32_t kCueLayer = 11;
constexpr uint32_t kCueLook = 12;        // the tree's leaf for the head tracking
constexpr uint32_t kHeadBone = 5;
constexpr float kHeadTurnSpeed = 1.5f;   // rad/s
constexpr float kBodyTurn = 1.0f;        // rad
constexpr uint32_t kCueTail = 13;        // the tree's leaf for the tail
constexpr uint32_t kTailBones = 5;       // bones 12 to 16, from the hips

// The tail's inertia chain: the record points at these for as long as it plays.
const uint32_t kTailChain[kTailBones] = {12, 13, 14, 15, 16};
const uint32_t* const kTailChains[1] = {kTailChain};
const uint32_t kTailCounts[1] = {kTailBones};
const float kTailDamping[1] = {0.1f};
const float kTailStiffness[1] = {1.0f};
const float kTailRadius[1] = {0.04f};
const BUVector3 kTailGravity[1] = {BUVector3(0, 0, 0)};
constexpr uint32_t kTouchControl = 17;   // 1.0 while the lower screen is touched
constexpr float kFirstIdleStart = 1.0f;

AnimCueGetParams Cue(uint32_t id) {
    AnimCueGetParams p;
    p.hTree = 0;
    p.uiId = id;
    return p;
}
}  // namespace

DemoWalkerLogic::DemoWalkerLogic(void* paramData) : BaseObject(1, paramData, false) {
    if (paramData != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(paramData);
        uint32_t size;
        std::memcpy(&size, bytes, 4);
        if (size >= kParamSize) {
            std::memcpy(&muiTreeCRC, bytes + 4, 4);
            std::memcpy(&muiIdleCRC, bytes + 8, 4);
            std::memcpy(&muiWalkCRC, bytes + 12, 4);
            std::memcpy(&muiWaveCRC, bytes + 16, 4);
        }
    }
    SetStateFn(0, UpdateFn(&DemoWalkerLogic::Update), nullptr, nullptr);
    SetNextState(0);
}

uint32_t DemoWalkerLogic::Find(uint32_t type, uint32_t crc) const {
    return gpAPIResource ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}

int32_t DemoWalkerLogic::HandleMessage(uint32_t message, void* data) {
    if (message == kAnimMsg_CueEnd && data) {
        // The end of the locomotion clip: the reply chains the next one in the same update.
        AnimCueEnd_MsgData* m = static_cast<AnimCueEnd_MsgData*>(data);
        if (m->uiCueId != kCueLocomotion) return 1;
        const bool idle = muiWalksLeft == 0;
        if (idle) muiWalksLeft = kWalkLoops;
        else --muiWalksLeft;
        const bool walk = muiWalksLeft != 0;
        m->hReply = Find(kRes_AnimationCue, walk ? muiWalkCRC : muiIdleCRC);
        m->uiFlags |= ANAnimCue::kPlay_NotifyEnd;
        m->uiFlags &= ~uint32_t(ANAnimCue::kPlay_Loop);
        m->fTime = 0.0f;
        const uint32_t self = gpAPIGameObj ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0xFFFFFFFFu;
        VK_LOG("anim", "cue end obj=%08X clip=%s reply=%s", self, idle ? "DemoIdle" : "DemoWalk",
               walk ? "DemoWalk" : "DemoIdle");
        return 1;
    }
    if (message == kAnimMsg_Event) {
        // A footstep, during the animation pass: the request is recorded and replayed at its end
        // (the handler keeps the tree it has).
        if (gpAPIAnimation && mhTree != 0xFFFFFFFFu)
            gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, mhTree);
        Step(static_cast<const AnimEvent_MsgData*>(data));
        return 1;
    }
    if (message == kMsg_CueStart || message == kMsg_CueEnd) {
        // The step cues' notifications (the walker is their owner).
        const uint32_t frame = gpAPIEngine ? gpAPIEngine->GetFrameCount() : 0u;
        if (message == kMsg_CueStart) {
            VK_LOG("audio", "DemoWalkerLogic: message 124 at frame %u", frame);
        } else {
            CueEnd_MsgData end{};
            if (data) std::memcpy(&end, data, sizeof end);
            VK_LOG("audio", "DemoWalkerLogic: message 12 at frame %u, cue %u reason %u", frame, end.hAudio,
                   unsigned(end.uiReason));
        }
        return 1;
    }
    return 0;
}

void DemoWalkerLogic::Step(const AnimEvent_MsgData* event) {
    if (!gpAPIAudio || !event) return;
    const char* name = event->uiEventId == BUCRCGenerate("StepL")   ? "StepL"
                       : event->uiEventId == BUCRCGenerate("StepR") ? "StepR"
                                                                     : "event";
    const uint32_t frame = gpAPIEngine ? gpAPIEngine->GetFrameCount() : 0u;
    const double time = double(frame) * double(mfFrameStep);  // the step's time on the game's clock
    // The prepared cue stays unplayed: it holds the step samples in memory for the walker's life.
    // While they are still loading the step stays silent (a cue played now would end at once,
    // its samples not loaded).
    if (mhStepPrepared != kInvalidAudioHandle && gpAPIAudio->GetHandleState(mhStepPrepared) == 1) {
        VK_LOG("audio", "DemoWalkerLogic: step %s at frame %u, time %.3f s: DemoStep still loading, silent", name, frame,
               time);
        return;
    }
    const ResourceHandle step = StepCue();
    const AudioHandle cue = step == kInvalidResourceHandle
                                ? kInvalidAudioHandle
                                : gpAPIAudio->PlayCue(kGameObjHandle_Self, nullptr, step, kPlayCue_3D, false, 0,
                                                      kGameObjHandle_Self, nullptr);
    VK_LOG("audio", "DemoWalkerLogic: step %s at frame %u, time %.3f s: DemoStep cue %u", name, frame, time, cue);
}

void DemoWalkerLogic::Look() {
    // The head turns toward the camera that draws the upper screen, within the skeleton's cones
    // (set 0), after the physics step on the final pose.
    const GameObjHandle camera = gpAPICamera ? gpAPICamera->GetRenderCam(0) : kInvalidGameObjHandle;
    if (camera == kInvalidGameObjHandle || !gpAPIGameObj) return;
    // The walker first stands half turned away from the camera (its body faces kBodyTurn to the
    // camera's left, level): the head then turns toward the camera, as far as its twist limit.
    BUVector3 self(0, 0, 0), eye(0, 0, 0);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &self);
    gpAPIGameObj->GetPos(camera, nullptr, nullptr, nullptr, nullptr, &eye);
    const BUVector3 toEye(eye.x - self.x, 0.0f, eye.z - self.z);
    if (toEye.Length() > 0.01f) {
        const float c = std::cos(kBodyTurn), s = std::sin(kBodyTurn);
        BUVector3 front(toEye.x * c + toEye.z * s, 0.0f, -toEye.x * s + toEye.z * c);
        front.Normalize();
        const BUVector3 up(0, 1, 0);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &self);
    }
    AnimCueProcBoneTrack track;
    track.uiFlags = ANProcedural::kFlag_PostPhysic;
    track.iConstraintSet = 0;
    track.uiBone = kHeadBone;
    track.mTarget.hObject = camera;
    track.mTarget.uiMode = ProceduralTarget::kMode_Position;
    track.mTarget.fReactionSpeed = kHeadTurnSpeed;
    const uint32_t tree = gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, Cue(kCueLook), &track);
    mbLooking = true;
    VK_LOG("anim", "DemoWalkerLogic: the head tracks camera %08X (tree handle %08X)", camera, tree);
    // The tail trails behind as the walker moves and settles when it stands (a spring system the
    // physics steps).
    AnimCueProcInertia tail;
    tail.uiChainCount = 1;
    tail.pBoneCounts = kTailCounts;
    tail.ppBones = kTailChains;
    tail.pSettingA = kTailDamping;
    tail.pSettingB = kTailStiffness;
    tail.pGravity = kTailGravity;
    tail.pRadius = kTailRadius;
    gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, Cue(kCueTail), &tail);
    VK_LOG("anim", "DemoWalkerLogic: the tail swings with inertia");
}

ResourceHandle DemoWalkerLogic::StepCue() const {
    return gpAPIResource ? gpAPIResource->FindResourceFromCRC(kRes_AudioCue, BUCRCGenerate("DemoStep")) : kInvalidResourceHandle;
}

void DemoWalkerLogic::Update(float dt) {
    mfFrameStep = dt;
    // The step cue is prepared once, on the frame after the one the sound package is found on
    // (the level's own sound logic starts its cues first): its samples are then requested well
    // before the first steps.
    if (!mbStepPrepareAsked && gpAPIAudio) {
        const ResourceHandle step = StepCue();
        if (step != kInvalidResourceHandle && !mbStepCueFound) {
            mbStepCueFound = true;
        } else if (step != kInvalidResourceHandle) {
            mbStepPrepareAsked = true;
            mhStepPrepared = gpAPIAudio->PrepareCue(kGameObjHandle_Self, nullptr, step, kPlayCue_3D, false, 0, kGameObjHandle_Self, nullptr);
            VK_LOG("audio", "DemoWalkerLogic: DemoStep prepared, cue %u", mhStepPrepared);
        }
    }
    if (!gpAPIAnimation) return;
    if (!mbStarted) {
        mhTree = Find(kRes_AnimTree, muiTreeCRC);
        const uint32_t idle = Find(kRes_AnimationCue, muiIdleCRC);
        if (mhTree == 0xFFFFFFFFu || idle == 0xFFFFFFFFu) return;  // the animation package is not in yet
        // The cues are loaded on request (their clips' key data came with the package).
        bool loaded = true;
        for (uint32_t crc : {muiIdleCRC, muiWalkCRC, muiWaveCRC}) {
            const uint32_t cue = Find(kRes_AnimationCue, crc);
            if (cue == 0xFFFFFFFFu || gpAPIResource->IsDiscardableDataLoaded(cue)) continue;
            gpAPIResource->LoadDiscardableData(cue);
            loaded = loaded && gpAPIResource->IsDiscardableDataLoaded(cue);
        }
        if (!loaded) return;
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, mhTree);
        if (gpAPIAnimation->BlendTreeGetCRC(kGameObjHandle_Self, nullptr) == 0xFFFFFFFFu) {
            if (!mbRefused) VK_LOG("anim", "DemoWalkerLogic: the object takes no tree (no skeleton)");
            mbRefused = true;
            return;
        }
        AnimCuePlayParams play;
        play.hCueRes = idle;
        play.uiFlags = ANAnimCue::kPlay_NotifyEnd;
        play.fStartTime = kFirstIdleStart;  // the first idle is shortened: the walks start sooner
        gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, Cue(kCueLocomotion), &play);
        VK_LOG("anim", "DemoWalkerLogic: tree given, DemoIdle plays");
        mbStarted = true;
        return;
    }
    if (!mbLooking) Look();
    // A touch of the lower screen layers the wave (once per touch).
    const bool touched = gpAPIInput && gpAPIInput->GetHWInputGamePad(0, kTouchControl, 0xFFFFFFFFu) > 0.5f;
    if (touched && !mbTouched) {
        AnimCuePlayParams wave;
        wave.hCueRes = Find(kRes_AnimationCue, muiWaveCRC);
        gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, Cue(kCueLayer), &wave);
        VK_LOG("anim", "DemoWalkerLogic: touch, DemoWave layered");
    }
    mbTouched = touched;
}
