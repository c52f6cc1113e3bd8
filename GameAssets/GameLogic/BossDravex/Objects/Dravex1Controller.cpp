// The first Dravex fight's tutorial controller.
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex1Controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DravexActions.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs the tutorial fight on two tracks: a stage number, muiPhase, shared with the boss, and a
// state machine for the tips and the first evade. Actions, timers and messages change either
// track; SetStage records a stage, HandlePhaseSwitch does its entry work and SendSetPhase tells
// the boss. A charge enters FirstEvade, where time slows, the prompt appears, the press leads to
// the finishing shot, and the end of the shot's cue brings EndPhase2 and stage 2. Init must come
// first, as it finds the boss, the fixed camera and the timers the rest relies on.
constexpr uint32_t kTutorialRewards[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 25, 26, 29, 31, 32, 33, 66};
// Kept apart from the tutorial rewards because they are freed at another moment: StartEvadePrompt
// releases these while the rest stay blocked.
constexpr uint32_t kEvadeRewards[] = {34, 35, 50, 51, 52};
constexpr uint32_t kStageThreeReward = 73;
constexpr uint8_t kRewardUnavailable = 0x02;
// Cameras are unregistered by priority, not by handle: the fixed, finisher and take-over cameras
// use 19, which keeps removing them apart from the boss focus camera on 15.
constexpr uint32_t kFocusPriority = 15, kScriptPriority = 19;
// Each id is also the index into maTimers, so it must stay below kTimerCount; Init creates the
// timers with these ids and HandleTimer switches on them.
constexpr uint32_t kTimerTip = 1, kTimerStage3 = 5, kTimerTips = 6;
constexpr uint32_t kForcedHUDLayer = 0xF0000006u;
constexpr uint32_t kRayMask = 0x2000001u;

// Changes just the one bit and keeps the others: flags 0x05 become 0x07 when blocked and 0x05
// again when freed. The table is static and shared, so a block stays until a later call clears it.
void SetRewardsAvailable(const uint32_t* ids, size_t count, bool available) {
    for (size_t i = 0; i < count; ++i) {
        if (ids[i] >= ChallengeManager::kRewardCount) continue;
        uint8_t& flags = ChallengeManager::smRewardDesc[ids[i]].ucFlags;
        flags = available ? uint8_t(flags & ~kRewardUnavailable) : uint8_t(flags | kRewardUnavailable);
    }
}

// The hit fraction of a ray (1 when nothing is hit), ignoring the hero.
float RayFraction(const BUVector3& from, const BUVector3& along, GameObjHandle hero) {
    PSRayIntersectionOut out;
    const uint32_t hit = PhysicUtil::Raycast(from, along, 0.5f, kRayMask, 0, hero, out);
    // A miss counts as a whole free ray and a hit is held to 0..1, so callers can multiply a
    // length by the result directly.
    return hit != 0 ? std::clamp(out.fFraction, 0.0f, 1.0f) : 1.0f;
}

}  // namespace

Dravex1Controller::Dravex1Controller(void* paramData) : BaseLogic(kStateCount, paramData) {
    for (uint32_t& t : maTimers) t = 0;
    // Idle has no functions: going there just ends the work of the state before it, running that
    // state's exit function if it has one.
    SetStateFn(kState_Idle, nullptr, nullptr, nullptr);
    // EvadeSlowMo is registered for its id; no transition enters it.
    SetStateFn(kState_EvadeSlowMo, nullptr, nullptr, nullptr);
    SetStateFn(kState_FightStart, UpdateFn(&Dravex1Controller::UpdateFightStart), StateFn(&Dravex1Controller::EnterFightStart),
               nullptr);
    SetStateFn(kState_FirstTips, UpdateFn(&Dravex1Controller::UpdateFirstTips), StateFn(&Dravex1Controller::EnterFirstTips),
               nullptr);
    // This state alone has an exit function, because it holds things that must be given back: the
    // prepared cue, the music status and the endless main ability.
    SetStateFn(kState_FirstEvade, UpdateFn(&Dravex1Controller::UpdateFirstEvade),
               StateFn(&Dravex1Controller::EnterFirstEvade), StateFn(&Dravex1Controller::ExitFirstEvade));
}

Dravex1Controller::~Dravex1Controller() {
    // 0xFFFFFFFF means none is held. Both registrations live in static managers and would
    // otherwise stay after this object.
    if (muiMusicStatus != 0xFFFFFFFFu) AudioManager::RemoveMusicStatus(muiMusicStatus);
    if (muiHUDAction != 0xFFFFFFFFu) HUDManager::RemoveForceHUDAction(kForcedHUDLayer, muiHUDAction);
    // The prepared cue and a running time scale would outlive the object otherwise.
    if (mhPreparedCue != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhPreparedCue, 3);
    if (mbTimeScaleOn) TimeScaleManager::StopTimeScale(mhSelf, 0.0f);
}

void Dravex1Controller::Init() {
    BaseLogic::Init();
    mhBoss = kInvalidGameObjHandle;
    if (gpAPIGameObj == nullptr) return;
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0xA000);
    for (uint32_t i = 0; i < kTimerCount; ++i) maTimers[i] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, i);
    mhBoss = FindByOffset(258, kOffBoss);
    mhFixedCamera = FindByOffset(257, kOffFixedCam);
}

// ---------------------------------------------------------------------------------------------
// Helpers

GameObjHandle Dravex1Controller::FindByOffset(uint32_t type, uint32_t offset) const {
    const camparams::Reader r(GetParamData(), "Dravex1Controller");
    // A block too short and a stored 0xFFFFFFFF come out alike as no object, so callers need one
    // check.
    const uint32_t crc = r.U32(offset, 0xFFFFFFFFu);
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

void Dravex1Controller::SendList(uint32_t offset) const { dravexactions::SendBlockActions(GetParamData(), offset, "DravexTutorial"); }

// The change is requested here, not carried out, so code after the call still runs in the old
// state; EndPhase2, for instance, goes on to release time and the hero.
void Dravex1Controller::GoTo(uint32_t state) {
    // Asked again before the change took place: no second line.
    if (GetNextState() == state && GetCurrentState() != state) return;
    VK_LOG("boss", "F%u DravexTutorial state %u -> %u", camlog::Frame(), uint32_t(GetCurrentState()), state);
    SetNextState(state);
}

// Records the stage and nothing more: the boss hears of it through SendSetPhase, and its entry
// work is done by HandlePhaseSwitch.
void Dravex1Controller::SetStage(uint32_t stage) {
    muiPhase = stage;
    VK_LOG("boss", "F%u DravexTutorial stage %u", camlog::Frame(), stage);
}

void Dravex1Controller::SendSetPhase() {
    if (gpAPILogic == nullptr || mhBoss == kInvalidGameObjHandle) return;
    VK_LOG("boss", "F%u DravexTutorial setphase %u", camlog::Frame(), muiPhase);
    uint32_t phase = muiPhase;
    gpAPILogic->SendMessage(mhBoss, nullptr, kMsg_DravexSetPhase, &phase);
}

GameObjHandle Dravex1Controller::CameraManager() const {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    return universe < 2 ? PlayerData::GetCameraManager(universe) : kInvalidGameObjHandle;
}

void Dravex1Controller::RegisterCam(GameObjHandle camera, uint32_t priority, uint32_t typeIn, float timeIn,
                                    uint32_t typeOut, float timeOut, uint32_t blendIn) const {
    const GameObjHandle manager = CameraManager();
    if (manager == kInvalidGameObjHandle || camera == kInvalidGameObjHandle) return;
    RegisterCamData data;
    data.uiPriority = priority;
    data.uiLayer = 0;
    data.hCamera = camera;
    data.uiTypeIn = typeIn;
    data.fTimeIn = timeIn;
    data.uiTypeOut = typeOut;
    data.fTimeOut = timeOut;
    data.uiBlendIn = blendIn;
    ::CameraManager::RegisterCamera(manager, data);
}

void Dravex1Controller::UnregisterCam(uint32_t priority) const {
    const GameObjHandle manager = CameraManager();
    if (manager != kInvalidGameObjHandle) ::CameraManager::UnregisterCamera(manager, priority, 0);
}

// Taking the hero over in SetupFirstCharge is sent at once; giving it back in EndPhase2 and
// ExitFirstEvade is posted, so it waits its turn in the queue. The payload is the same word either
// way.
void Dravex1Controller::SetHeroControl(bool scripted, bool post) const {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint32_t value = scripted ? 1u : 0u;
    // kMsg_HeroScriptedControl: the hero's scripted control (kMsg_HeroReaction carries it).
    if (post) {
        gpAPILogic->PostMessage(hero, nullptr, kMsg_HeroReaction, &value, 4, kPostQueue_Auto);
    } else {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_HeroReaction, &value);
    }
}

void Dravex1Controller::StopTimeScale(float blendOut) {
    TimeScaleManager::StopTimeScale(mhSelf, blendOut);
    mbTimeScaleOn = 0;
}

float Dravex1Controller::GetDist2ToDX() const {
    const float d = DistToBoss();
    return d * d;
}

float Dravex1Controller::DistToBoss() const {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // A missing object gives 0, which callers read as very near: the freeze scale clamps it up to
    // its minimum distance, and the limits of 3 m and 1.5 m count it as inside.
    if (gpAPIGameObj == nullptr || hero == kInvalidGameObjHandle || mhBoss == kInvalidGameObjHandle) return 0.0f;
    BUVector3 h(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &h);
    gpAPIGameObj->GetPos(mhBoss, nullptr, nullptr, nullptr, nullptr, &b);
    return (h - b).Length();
}

uint32_t Dravex1Controller::TipOffset(uint32_t tip) {
    // The position is the tip number: tip 3 gives 0x20 and tip 4 gives 0x28. Tip 7 is the one sent
    // to clear the others. An unknown number gives 0, which ShowNewPrompt takes as nothing to
    // send.
    static constexpr uint32_t kTips[kTipCount] = {0x24, 0x1C, 0x18, 0x20, 0x28, 0x2C, 0x14, 0x58};
    return tip < kTipCount ? kTips[tip] : 0;
}

// Sends the list for muiPrompt, so callers set that first. Nothing is compared with the tip last
// sent; repeated calls send the list again, and callers that run each frame have to guard against
// it.
void Dravex1Controller::ShowNewPrompt() {
    const uint32_t offset = TipOffset(muiPrompt);
    if (offset == 0) return;
    VK_LOG("boss", "F%u DravexTutorial tip %u", camlog::Frame(), muiPrompt);
    SendList(offset);
}

void Dravex1Controller::StartTimer(uint32_t timer) {
    if (gpAPIGameObj == nullptr || timer >= kTimerCount || maTimers[timer] == 0) return;
    // The default of one second serves kTimerTips; the tip timer takes 1.5 s and the stage 3 timer
    // the length from the parameter block.
    float interval = 1.0f;
    if (timer == kTimerTip) interval = 1.5f;
    if (timer == kTimerStage3) interval = camparams::Reader(GetParamData()).F32(kOffStage3Duration, 0.0f);
    gpAPIGameObj->TimerReset(maTimers[timer]);
    gpAPIGameObj->TimerSetInterval(maTimers[timer], interval);
    gpAPIGameObj->TimerStart(maTimers[timer]);
}

// Freeing the evade rewards also grants reward 34; blocking them again does not take that grant
// back.
void Dravex1Controller::UnblockEvade(bool on) {
    SetRewardsAvailable(kEvadeRewards, std::size(kEvadeRewards), on);
    if (on) ChallengeManager::SetRewarded(34, true);
}

// The evade set is in neither table, so it still needs UnblockEvade.
void Dravex1Controller::UnblockEverything() {
    SetRewardsAvailable(kTutorialRewards, std::size(kTutorialRewards), true);
    SetRewardsAvailable(&kStageThreeReward, 1, true);
}

float Dravex1Controller::CalcFreezeFrameScale(float distance) {
    const float d = std::clamp(distance, kFreezeFrameMinDist, kFreezeFrameMaxDist);
    // The slope is 0.05 * 0.4 = 0.02 for each unit beyond the minimum distance: 10 units beyond
    // it, if still within the maximum, give 0.2. At the minimum the product is 0 and the floor
    // decides, so time slows further as the boss closes in.
    const float scale = (d - kFreezeFrameMinDist) * 0.05f * 0.4f;
    return scale <= kFreezeFrameMinSpeed ? kFreezeFrameMinSpeed : scale;
}

// ---------------------------------------------------------------------------------------------
// The fight's stages

void Dravex1Controller::SpawnDravex() {
    if (gpAPIGameObj != nullptr && mhBoss != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhBoss, nullptr, 1);
    // In stage 5 the object is activated without kMsg_Activate or a phase;
    // kMsg_CutsceneObjectStart takes this path to bring the boss in.
    if (muiPhase != 5 && gpAPILogic != nullptr && mhBoss != kInvalidGameObjHandle) {
        GameObjHandle self = mhSelf;
        gpAPILogic->PostMessage(mhBoss, nullptr, kMsg_Activate, &self, 4, kPostQueue_Auto);
        SendSetPhase();
    }
    mbBossSpawned = 1;
}

// Does a stage's entry work each time it is called, with no check for a repeat. Stage 2 set by
// EndPhase2 or the third grab does not come through here at that moment, but when
// kMsg_BossPhaseChanged arrives. Stage 5 and unknown numbers do nothing.
void Dravex1Controller::HandlePhaseSwitch() {
    switch (muiPhase) {
        case 0: {
            // Reset leaves muiPhase at 5, so the stage is no longer 0 from here on.
            Reset();
            // The hero's line at the fight's start: the first cue of the voice list.
            uint32_t cue = 0xFFFFFFFFu;
            const camparams::Reader r(GetParamData());
            // The low 16 bits are an offset counted from this word itself: 0x20 means the cue lies
            // 0x20 bytes after it. Zero means no list, and the sum is made in 64 bits before the
            // four bytes are read.
            const uint32_t rel = r.U32(kOffVoiceList, 0) & 0xFFFFu;
            if (rel != 0 && uint64_t(kOffVoiceList) + rel + 4 <= r.Size()) cue = r.U32(kOffVoiceList + rel, 0xFFFFFFFFu);
            const ResourceHandle res = gpAPIResource != nullptr && cue != 0xFFFFFFFFu ? gpAPIResource->FindResourceFromCRC(12, cue) : 0xFFFFFFFFu;
            if (res != 0xFFFFFFFFu) {
                VOManager::AddVO(res, 6, PlayerData::GetObjControlled(), PlayerData::kNoBone, kInvalidGameObjHandle, 1.0f,
                                 true, 3);
            }
            break;
        }
        case 1:
            SendList(kOffStage1Actions);
            break;
        case 2:
            GoTo(kState_Idle);
            ActivateCamFocus(true);
            break;
        case 3: {
            ActivateCamFocus(true);
            EnableWebSkills(false);
            SendSetPhase();
            UnblockEvade(false);
            // Its expiry makes HandleTimer release the boss from standing still, which bounds the
            // stage's length.
            StartTimer(kTimerStage3);
            const camparams::Reader r(GetParamData());
            // Relative to its own word, like the voice list; the address inside the parameter
            // block is handed over, not a copy.
            const uint32_t rel = r.U32(kOffStage3Hero, 0) & 0xFFFFu;
            const GameObjHandle hero = PlayerData::GetObjControlled();
            if (rel != 0 && uint64_t(kOffStage3Hero) + rel + 4 <= r.Size() && hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                // kMsg_HeroApplyParams: the hero takes the stage's tuning block (kMsg_StartStunnedMode carries it).
                gpAPILogic->SendMessage(hero, nullptr, kMsg_StartStunnedMode, const_cast<uint8_t*>(Block()) + kOffStage3Hero + rel);
            }
            PlayStage3CameraAnim();
            // Blocked until UnblockEverything runs on kMsg_DravexPhaseCueA.
            SetRewardsAvailable(&kStageThreeReward, 1, false);
            break;
        }
        case 4:
            ActivateCamFocus(false);
            break;
        default:
            break;
    }
}

void Dravex1Controller::PlayStage3CameraAnim() {
    const uint32_t controlled = UniverseManager::smuiControlledUniverse;
    const GameObjHandle holder = controlled < 2 ? PlayerData::GetCameraHolderID(controlled) : kInvalidGameObjHandle;
    if (holder == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIResource == nullptr) return;
    const camparams::Reader r(GetParamData());
    const uint32_t crc = r.U32(kOffStage3CamCue, 0xFFFFFFFFu);
    const float duration = r.F32(kOffStage3Duration, 0.0f);
    const ResourceHandle cue = crc != 0xFFFFFFFFu ? gpAPIResource->FindResourceFromCRC(23, crc) : 0xFFFFFFFFu;
    if (cue == 0xFFFFFFFFu) return;
    // The cue plays over one and a half times the stage's duration.
    float first = 0.0f;
    if (gpAPIAnimation != nullptr && gpAPIAnimation->AnimCueResourceGetAnimsCount(cue) != 0) {
        // Up to eight animations are fetched, but the first one's length alone sets the speed.
        ResourceHandle anims[8];
        if (gpAPIAnimation->AnimCueResourceGetAnims(cue, 8, anims) != 0) first = gpAPIAnimation->AnimationGetDuration(anims[0]);
    }
    // A 6 s animation and a stage of 8 s give 6 / 12 = 0.5, half speed. The checks keep a zero,
    // negative or non-finite duration out of the division and fall back to normal speed.
    const float speed = duration > 0.0f && std::isfinite(duration) ? first / (duration * 1.5f) : 1.0f;
    // kMsg_CameraPlayAnimCue: a cue play record with its embedded node selection.
    uint32_t play[17] = {};
    play[0] = 0xD4E50005u, play[1] = 48, play[2] = 8, play[3] = cue;
    const float one = 1.0f, blend = 0.1f;
    // Copied bit for bit: assigning the float to a uint32_t word would turn 1.0 into the integer
    // 1.
    std::memcpy(&play[6], &speed, 4);
    std::memcpy(&play[7], &one, 4);
    play[8] = 2;
    std::memcpy(&play[9], &blend, 4);
    play[10] = 3, play[11] = 5;
    play[12] = 0xD4E50003u, play[13] = 16, play[14] = play[15] = play[16] = 0xFFFFFFFFu;
    gpAPILogic->SendMessage(holder, nullptr, kMsg_HolderPlayCameraAnim, play);
    // kMsg_CameraAnimCueSet to the holder of this object's universe.
    const uint32_t own = GetUniverse() < 2 ? GetUniverse() : controlled;
    const GameObjHandle ownHolder = own < 2 ? PlayerData::GetCameraHolderID(own) : kInvalidGameObjHandle;
    uint32_t set[6] = {0x6510FD96u, 0xD4E50001u, 20, 0, 0, 0};
    if (ownHolder != kInvalidGameObjHandle) gpAPILogic->SendMessage(ownHolder, nullptr, kMsg_HolderSetCameraAnimParam, set);
}

void Dravex1Controller::Reset() {
    // Runs before SetStage(5): the boss is sent the stage that was asked for, 0 when
    // HandlePhaseSwitch calls, while this object moves on to 5.
    ActivateDX();
    StartTimer(kTimerTip);
    EnableWebSkills(true);
    mbNearTipDone = mbFarTipDone = mbChargeEnded = mbEvadePromptShown = 0;
    muiPrompt = 7;
    SetStage(5);
    // Set though no shot has run, so that kMsg_DravexGrabRamDone cannot end the stage before
    // EnterFirstEvade clears it.
    mbFinisherStarted = 1;
    muiGrabCount = 0;
    ActivateCamFocus(true);
    GoTo(kState_FightStart);
    PlayerData::smbBossFightOver = 0;
}

void Dravex1Controller::ActivateDX() {
    if (gpAPILogic != nullptr && mhBoss != kInvalidGameObjHandle) {
        GameObjHandle self = mhSelf;
        gpAPILogic->PostMessage(mhBoss, nullptr, kMsg_Activate, &self, 4, kPostQueue_Auto);
        uint32_t taunt = 17;
        gpAPILogic->PostMessage(mhBoss, nullptr, kMsg_DravexForceDecision, &taunt, 4, kPostQueue_Auto);
    }
    SendSetPhase();
    // Blocked from the start of the fight; StartEvadePrompt frees the evade set and
    // kMsg_DravexPhaseCueA the rest.
    SetRewardsAvailable(kTutorialRewards, std::size(kTutorialRewards), false);
    UnblockEvade(false);
}

void Dravex1Controller::EnableWebSkills(bool on) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (on) {
        // kMsg_HeroEnableWebSkills: the hero's web skills back on (kMsg_RemoveBossMoveset).
        gpAPILogic->SendMessage(hero, nullptr, kMsg_RemoveBossMoveset, nullptr);
        return;
    }
    // kMsg_HeroDisableWebSkills: off, with the level's settings (kMsg_AddBossMoveset carries the block).
    const camparams::Reader r(GetParamData());
    // Points into the parameter block itself; a block too short for the first word sends null.
    void* settings = r.Size() >= kOffWebSettings + 4 ? const_cast<uint8_t*>(Block()) + kOffWebSettings : nullptr;
    gpAPILogic->SendMessage(hero, nullptr, kMsg_AddBossMoveset, settings);
}

void Dravex1Controller::ActivateCamFocus(bool on) {
    if (!on) {
        UnregisterCam(kFocusPriority);
        return;
    }
    const GameObjHandle camera = FindByOffset(257, kOffBossCam);
    RegisterCam(camera, kFocusPriority, 0, 0.0f, 1, 0.0f, 0);
    if (camera != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // kMsg_CameraFollowTarget: the camera follows the boss (kMsg_SetFocusTarget {object, bone}).
        uint32_t follow[2] = {mhBoss, 0};
        gpAPILogic->SendMessage(camera, nullptr, kMsg_SetFocusTarget, follow);
    }
}

void Dravex1Controller::UpdateFixedCamPos() {
    if (gpAPIGameObj == nullptr || mhFixedCamera == kInvalidGameObjHandle || mhBoss == kInvalidGameObjHandle) return;
    BUVector3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhBoss, nullptr, &x, &y, &z, &p);
    const camparams::Reader r(GetParamData());
    // The offsets follow the boss's own axes: with the boss at (10, 0, 0), unturned, offsets (0,
    // 2, 5) give (10, 2, 5). The camera then looks along the boss's -z, back towards it, and takes
    // the world's up, so a leaning boss does not change the up vector.
    const BUVector3 at = p + x * r.F32(kOffFixedCamOffsets, 0.0f) + y * r.F32(kOffFixedCamOffsets + 4, 0.0f) +
                         z * r.F32(kOffFixedCamOffsets + 8, 0.0f);
    const BUVector3 up(0.0f, 1.0f, 0.0f), front = -z;
    gpAPIGameObj->SetPos(mhFixedCamera, nullptr, &up, &front, &at);
}

// ---------------------------------------------------------------------------------------------
// Messages, actions, timers

int32_t Dravex1Controller::HandleTimer(uint32_t id) {
    switch (id) {
        case kTimerTip:
            muiPrompt = 0;
            ShowNewPrompt();
            return 2;
        case kTimerStage3:
            if (gpAPILogic != nullptr && mhBoss != kInvalidGameObjHandle) {
                uint8_t release = 1;
                gpAPILogic->SendMessage(mhBoss, nullptr, kMsg_DravexReleaseStandStill, &release);
            }
            return 2;
        // In FightStart this timer opens the tips; in FirstTips it ends the one-second pause after
        // an answered tip.
        case kTimerTips:
            if (GetCurrentState() == kState_FightStart) {
                GoTo(kState_FirstTips);
                // Tip 7 clears tip 0; EnterFirstTips then picks by distance.
                muiPrompt = 7;
                ShowNewPrompt();
            }
            // The timer has fired in any state: a tip answered in FirstTips would otherwise
            // keep the other tip from ever showing.
            mbTipTimerPending = 0;
            return 2;
        default:
            return 0;
    }
}

int32_t Dravex1Controller::HandleMessage(uint32_t message, void* data) {
    // A payload shorter than its record is refused (the size is unknown outside a delivery).
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    const auto fits = [data, size](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    switch (message) {
        case kMsg_Timer: {
            if (!fits(sizeof(Timer_MsgData))) return 0;
            Timer_MsgData timer;
            std::memcpy(&timer, data, sizeof timer);
            return HandleTimer(timer.uiId);
        }
        case kMsg_DravexCtrlSpawnBoss:
            SpawnDravex();
            HandlePhaseSwitch();
            return 1;
        case kMsg_BossPhaseChanged:
            if (fits(4)) {
                uint32_t phase = 0;
                std::memcpy(&phase, data, 4);
                // The boss's phase replaces the stage whatever it was, and the entry work runs at
                // once. A payload too short is still answered with 1 but changes nothing.
                SetStage(phase);
                HandlePhaseSwitch();
            }
            return 1;
        case kMsg_DravexCtrlDeactivateBoss:
            if (gpAPILogic != nullptr && mhBoss != kInvalidGameObjHandle) gpAPILogic->SendMessage(mhBoss, nullptr, kMsg_Deactivate, nullptr);
            mbBossSpawned = 0;
            return 1;
        case kMsg_LevelRespawned:
            // Held once however often the level respawns; kMsg_DravexPhaseCueA or the destructor
            // gives it back.
            if (muiHUDAction == 0xFFFFFFFFu) muiHUDAction = HUDManager::AddForceHUDAction(kForcedHUDLayer, kHUDForce_Hide, 21);
            muiPrompt = 7;
            ShowNewPrompt();
            GoTo(kState_Idle);
            return 1;
        case kMsg_Respawned:  // kMsg_RespawnFinished
            SendList(kOffRespawnActions);
            return 1;
        case kMsg_DravexChargeTutorial:
            GoTo(kState_FirstEvade);
            return 1;
        case kMsg_DravexChargeApproach:
            // Each report recalculates the scale from the present distance; after the press time
            // has been released and must not be slowed again.
            if (!mbEvadePressed) ApplyFreezeFrameScale();
            return 1;
        case kMsg_DravexPhaseCueB:
            StartEvadePrompt();
            return 1;
        case kMsg_Dravex1Teleport:
            TeleportVK();
            return 1;
        case kMsg_ForwardAnimEvent:
            HandleRedirectionMessage(data);
            return 1;
        case kMsg_DravexGrabRamDone:
            // The take-over camera is still up from the shot's end: it is removed and the ability
            // stopped through a posted message.
            if (mbFinisherCamOn) {
                mbFinisherCamOn = 0;
                UnregisterCam(kScriptPriority);
                if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_Dravex1StopAbility, nullptr, 0, kPostQueue_Auto);
            }
            // The grab ended without a finishing shot, so the stage is closed here; after a shot,
            // HandleRedirectionMessage does it when the cue ends.
            if (!mbFinisherStarted && muiPhase == 1) EndPhase2();
            return 1;
        case kMsg_Dravex1StopAbility:
            if (gpAPILogic != nullptr && SpecialAbilityManager::smhMe != kInvalidGameObjHandle) {
                uint32_t zero = 0;
                gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_StopSpecialAbility, &zero);
            }
            return 1;
        case kMsg_DravexGrabStarted:
            muiGrabCount += 1;
            // Grabs one and two are just counted. The third starts the count again and, in stage
            // 1, moves on to stage 2, so three grabs end that stage without an evade.
            if (muiGrabCount >= 3) {
                muiGrabCount = 0;
                if (muiPhase == 1) {
                    SetStage(2);
                    SendSetPhase();
                }
            }
            StopTimeScale(0.0f);
            // From FirstEvade this runs ExitFirstEvade, which gives back what that state held.
            GoTo(kState_Idle);
            return 1;
        case kMsg_DravexChargeGrab:
            GoTo(kState_Idle);
            return 1;
        case kMsg_Dravex1TipCharge:
            muiPrompt = 7;
            ShowNewPrompt();
            SendList(kOffDamageLimitActions);
            return 1;
        case kMsg_DravexChargeEnd:
            muiPrompt = 7;
            ShowNewPrompt();
            return 1;
        case kMsg_DravexChargeEndKind0:
            mbChargeEnded = 1;
            return 1;
        case kMsg_DravexGrabSmashCue:
            PlayerData::smbBossFightOver = 1;
            return 1;
        case kMsg_DravexGrabIntroDone:
            PlayerData::smbBossFightOver = 1;
            SendList(kOffGrabIntroActions);
            return 1;
        case kMsg_DravexGrabSmashDone:
            SendList(kOffGrabSmashActions);
            return 1;
        case kMsg_DravexUnnamedA3D29F4B:
            SendList(kOffA3D2Actions);
            UnblockEvade(true);
            return 1;
        case kMsg_DravexPhaseCueA:
            UnblockEverything();
            if (muiHUDAction != 0xFFFFFFFFu) {
                HUDManager::RemoveForceHUDAction(kForcedHUDLayer, muiHUDAction);
                muiHUDAction = 0xFFFFFFFFu;
            }
            SendList(kOffEndActions);
            return 1;
        case kMsg_GetBossHandle:
            if (fits(4)) std::memcpy(data, &mhBoss, 4);
            return 1;
        case kMsg_CutsceneObjectStart: {
            if (muiPhase == 5) SpawnDravex();
            if (!fits(4)) return 0;
            // The caller's word is overwritten with the boss's handle before the same message goes
            // on to the boss, so both see it.
            std::memcpy(data, &mhBoss, 4);
            if (gpAPILogic != nullptr && mhBoss != kInvalidGameObjHandle) gpAPILogic->SendMessage(mhBoss, nullptr, message, data);
            return 1;
        }
        // Taken without effect, which also keeps them from BaseLogic; the second is the one
        // UpdateFirstEvade posts to this object after the press.
        case kMsg_DravexUnnamedEEA00DFF:
        case kMsg_DravexUnnamedA9BAD96B:
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

int32_t Dravex1Controller::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const camparams::Reader r(data->pAction);
    // The action id is the word at byte 4 of the record and its argument the word at byte 12;
    // missing words read as 0.
    const uint32_t action = r.U32(4, 0), argument = r.U32(12, 0);
    switch (action) {
        case kAction_DravexHold:
            if (gpAPILogic != nullptr && mhBoss != kInvalidGameObjHandle) {
                uint8_t hold = argument != 0 ? 1 : 0;
                gpAPILogic->SendMessage(mhBoss, nullptr, kMsg_DravexHold, &hold);
            }
            return 1;
        case kAction_Dravex1StartStage:
            SetStage(argument);
            if (mbBossSpawned) {
                HandlePhaseSwitch();
            } else if (gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_DravexCtrlSpawnBoss, nullptr, 0, kPostQueue_Auto);
            }
            // Set before the posted spawn is delivered: a second start in between runs its stage
            // directly and posts no second spawn.
            mbBossSpawned = 1;
            return 1;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// FightStart (2): tip 0 after 1.5 s; once the hero walks 3 m or 10 s pass, the tips 1 s later.

void Dravex1Controller::EnterFightStart(uint32_t) {
    mfFightStartTime = 10.0f;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (gpAPIGameObj != nullptr && hero != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &mvFightStartPos);
    }
    mbTipTimerPending = 0;
}

void Dravex1Controller::UpdateFightStart(float dt) {
    mfFightStartTime -= dt;
    // Starting from the old position, a missing hero counts as not having moved, and the ten
    // seconds alone decide.
    BUVector3 at = mvFightStartPos;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (gpAPIGameObj != nullptr && hero != kInvalidGameObjHandle) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &at);
    // A walk of 3.1 m gives 9.61, above 9, and passes. mbTipTimerPending lets this happen once;
    // otherwise kTimerTips would be restarted every frame and not run out.
    if (((at - mvFightStartPos).LengthSq() > 9.0f || mfFightStartTime < 0.0f) && !mbTipTimerPending) {
        // Stopped so that tip 0 does not come up after the hero has already moved.
        if (gpAPIGameObj != nullptr && maTimers[kTimerTip] != 0) gpAPIGameObj->TimerStop(maTimers[kTimerTip]);
        mbTipTimerPending = 1;
        StartTimer(kTimerTips);
    }
}

// ---------------------------------------------------------------------------------------------
// FirstTips (3): the far tip beyond 4.5 m, the near tip within 3 m, until both buttons came.

void Dravex1Controller::EnterFirstTips(uint32_t) {
    const float d2 = GetDist2ToDX();
    // Between 3 m and 4.5 m neither test holds and muiPrompt stays at 7, as HandleTimer set it: 4
    // m gives 16.
    if (d2 > 20.25f) muiPrompt = 4;
    if (d2 < 9.0f) muiPrompt = 3;
    ShowNewPrompt();
}

void Dravex1Controller::UpdateFirstTips(float) {
    const float d2 = GetDist2ToDX();
    // A tip is shown when its distance is reached, it is not the present one, it has not been
    // answered and no pause is running; without the check on muiPrompt the list would be sent
    // every frame.
    if (d2 > 20.25f && muiPrompt != 4 && !mbFarTipDone && !mbTipTimerPending) {
        muiPrompt = 4;
        ShowNewPrompt();
    } else if (d2 < 9.0f && muiPrompt != 3 && !mbNearTipDone && !mbTipTimerPending) {
        muiPrompt = 3;
        ShowNewPrompt();
    }
    // The button counts only while its own tip is the current one, so an early press answers
    // nothing.
    if (muiPrompt == 4 && InputManager::GetInputDown(1, kInputFarTip)) {
        mbFarTipDone = mbTipTimerPending = 1;
        StartTimer(kTimerTips);
    }
    if (muiPrompt == 3 && InputManager::GetInputDown(1, kInputNearTip)) {
        mbNearTipDone = mbTipTimerPending = 1;
        StartTimer(kTimerTips);
    }
    if (mbFarTipDone && mbNearTipDone) GoTo(kState_Idle);
}

// ---------------------------------------------------------------------------------------------
// FirstEvade (4): the first charge, the evade prompt and the finishing shot.

void Dravex1Controller::EnterFirstEvade(uint32_t) {
    const camparams::Reader r(GetParamData());
    const uint32_t sound = r.U32(kOffFinisherSound, 0xFFFFFFFFu);
    const ResourceHandle cue = gpAPIResource != nullptr && sound != 0xFFFFFFFFu ? gpAPIResource->FindResourceFromCRC(12, sound) : 0xFFFFFFFFu;
    // Prepared ahead so that StartFinishingShot can start it at once. The handle check keeps a
    // second entry from losing a cue still held.
    if (gpAPIAudio != nullptr && cue != 0xFFFFFFFFu && mhPreparedCue == kInvalidAudioHandle) {
        mhPreparedCue = gpAPIAudio->PrepareCue(kGameObjHandle_Self, nullptr, cue, 2, false, 0, kInvalidGameObjHandle, nullptr);
    }
    SetupFirstCharge();
    mbEvadePromptShown = 0;
    // Clearing mbFinisherStarted arms both the finishing shot and the early end on
    // kMsg_DravexGrabRamDone.
    mbEvadePressed = mbFinisherStarted = mbFinisherCamOn = 0;
}

void Dravex1Controller::SetupFirstCharge() {
    // The hero scripted, the fixed camera on the boss, the tips hidden.
    SetHeroControl(true, false);
    // The camera is placed before it is registered, so it does not start from an old position.
    UpdateFixedCamPos();
    RegisterCam(mhFixedCamera, kScriptPriority, 2, 0.5f, 2, 0.5f, 0);
    muiPrompt = 7;
    ShowNewPrompt();
}

void Dravex1Controller::UpdateFirstEvade(float) {
    // Follows the charging boss until StartEvadePrompt takes this camera down.
    if (!mbEvadePromptShown) UpdateFixedCamPos();
    if (mbEvadePromptShown && !mbEvadePressed && InputManager::GetInputDown(1, kInputEvade)) {
        StopTimeScale(0.1f);
        if (gpAPILogic != nullptr && SpecialAbilityManager::smhMe != kInvalidGameObjHandle) {
            // kMsg_WebShotRequested: the web shot (kMsg_StartSpecialAbility) with 0.
            uint32_t zero = 0;
            gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_StartSpecialAbility, &zero);
        }
        mbEvadePressed = 1;
        muiPrompt = 7;
        ShowNewPrompt();
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostDelayedMessage(mhSelf, nullptr, kMsg_DravexUnnamedA9BAD96B, nullptr, 0, 2, kMsgTimeDelay_None,
                                           0.0f, 0xFFFFFFFFu);
        }
    }
    // The press alone does not start the shot; the boss also has to be within 1.5 m, which is
    // tested on every update from then on.
    if (mbEvadePressed && !mbFinisherStarted && DistToBoss() < 1.5f) StartFinishingShot();
}

void Dravex1Controller::ExitFirstEvade(uint32_t) {
    if (muiMusicStatus != 0xFFFFFFFFu) {
        AudioManager::RemoveMusicStatus(muiMusicStatus);
        muiMusicStatus = 0xFFFFFFFFu;
    }
    if (mhPreparedCue != kInvalidAudioHandle) {
        if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhPreparedCue, 3);
        mhPreparedCue = kInvalidAudioHandle;
    }
    // Turned on by StartEvadePrompt; being static, it would stay on after this state.
    SpecialAbilityManager::smbEnableInfiniteMainAbility = 0;
    // Without a press the hero is still scripted and time may still be slowed, so both are
    // released here; after a press EndPhase2 does that.
    if (!mbEvadePressed) {
        SetHeroControl(false, true);
        StopTimeScale(0.1f);
    }
}

void Dravex1Controller::StartEvadePrompt() {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_Dravex1Teleport, nullptr, 0, kPostQueue_Auto);
    UnblockEvade(true);
    muiPrompt = 6;
    ShowNewPrompt();
    UnregisterCam(kScriptPriority);
    SpecialAbilityManager::smbEnableInfiniteMainAbility = 1;
    // Ends the slow motion for now; a later kMsg_DravexChargeApproach can slow time again until
    // the press.
    StopTimeScale(0.5f);
    mbEvadePromptShown = 1;
}

void Dravex1Controller::ApplyFreezeFrameScale() {
    const float d = DistToBoss();
    const float scale = CalcFreezeFrameScale(d);
    VK_LOG("boss", "F%u DravexTutorial freeze scale %.4f dist %.3f", camlog::Frame(), double(scale), double(d));
    // Started under mhSelf, which StopTimeScale uses to end it; mbTimeScaleOn tells the destructor
    // that one is running.
    TimeScaleManager::StartTimeScale(scale, mhSelf, Enums::TimeScalePriority_e(2), 40, 0.1f, 3.0e37f, 0.1f, mhSelf, 1.0f);
    mbTimeScaleOn = 1;
}

void Dravex1Controller::StartFinishingShot() {
    VK_LOG("boss", "F%u DravexTutorial finishing shot", camlog::Frame());
    // 1. Music and sound.
    mbFinisherStarted = 1;
    if (muiMusicStatus == 0xFFFFFFFFu) {
        AudioManagerMusicStatusData status;
        status.uiKind = AudioManagerMusicStatusData::kPause;
        status.fFadeIn = status.fFadeOut = 0.1f;
        status.bUseOwnFadeIn = 1;
        muiMusicStatus = AudioManager::AddMusicStatus(status, 7);
    }
    if (mhPreparedCue != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->PlayPreparedHandle(mhPreparedCue);
    // 2. Time stands (the manager keeps its floor of 1e-4).
    TimeScaleManager::StartTimeScale(0.0f, mhSelf, Enums::TimeScalePriority_e(2), 0, 0.1f, 3.0e37f, 0.1f, mhSelf, 1.0f);
    mbTimeScaleOn = 1;
    // 3. The shot's object at the hero, facing away from the camera, on its own clock.
    const GameObjHandle shot = FindByOffset(258, kOffFinisherObj);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    const GameObjHandle holder = universe < 2 ? PlayerData::GetCameraHolderID(universe) : kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr && shot != kInvalidGameObjHandle) {
        gpAPIGameObj->Activate(shot, nullptr, 1);
        BUVector3 heroPos(0.0f, 0.0f, 0.0f), camPos(0.0f, 0.0f, 0.0f), camUp(0.0f, 1.0f, 0.0f);
        if (hero != kInvalidGameObjHandle) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &heroPos);
        if (holder != kInvalidGameObjHandle) gpAPIGameObj->GetPos(holder, nullptr, nullptr, &camUp, nullptr, &camPos);
        // From camera to hero: a camera at (0, 1, -4) and a hero at (0, 1, 0) give (0, 0, 4), then
        // (0, 0, 1).
        BUVector3 front = heroPos - camPos;
        const float length = front.Length();
        // A camera right on the hero gives no direction and would divide by zero, so +z is used.
        front = length < 1e-6f ? BUVector3(0.0f, 0.0f, 1.0f) : front / length;
        gpAPIGameObj->SetPos(shot, nullptr, &camUp, &front, &heroPos);
        // Time has just been scaled to a stop, and the shot's cue would stand still with it.
        TimeScaleUtil::SetUnaffectedByEngineTimeScale(shot, true);
        // 4. Its cue.
        const camparams::Reader r(GetParamData());
        const uint32_t cueCRC = r.U32(kOffFinisherCue, 0xFFFFFFFFu);
        if (gpAPIAnimation != nullptr && gpAPIResource != nullptr && cueCRC != 0xFFFFFFFFu) {
            AnimCueGetParams sel;
            sel.uiId = kFinisherCueNode;
            AnimCuePlayParams play;
            play.hCueRes = gpAPIResource->FindResourceFromCRC(23, cueCRC);
            play.uiFlags = 5;
            play.fSpeed = 1.0f;
            if (play.hCueRes != 0xFFFFFFFFu) gpAPIAnimation->AnimCuePlay(shot, nullptr, sel, &play);
        }
    }
    // 5. Its camera.
    RegisterCam(FindByOffset(257, kOffFinisherCam), kScriptPriority, 2, 0.5f, 2, 0.5f, 1);
}

// Waits for the finisher cue to end: the forwarded event is unpacked, other events and cues are
// dropped, and the camera is taken over before EndPhase2 closes the stage. The payload is copied
// out once it has passed the size check.
void Dravex1Controller::HandleRedirectionMessage(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(ForwardAnimEventData))) return;
    ForwardAnimEventData forward;
    std::memcpy(&forward, data, sizeof forward);
    if (forward.uiMessage != 0 || forward.pData == nullptr) return;
    AnimCueEnd_MsgData end;
    std::memcpy(&end, forward.pData, sizeof end);
    const camparams::Reader r(GetParamData());
    const uint32_t cueCRC = r.U32(kOffFinisherCue, 0xFFFFFFFFu);
    const ResourceHandle cue = gpAPIResource != nullptr && cueCRC != 0xFFFFFFFFu ? gpAPIResource->FindResourceFromCRC(23, cueCRC) : 0xFFFFFFFFu;
    // The test for a missing cue is needed as well: an end record with hResource 0xFFFFFFFF would
    // otherwise match a cue that was not found.
    if ((end.uiFlags & 1u) != 0 || cue == 0xFFFFFFFFu || end.hResource != cue) return;
    // The take-over camera starts where the camera is now.
    const GameObjHandle takeOver = FindByOffset(257, kOffTakeOverCam);
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    const GameObjHandle holder = universe < 2 ? PlayerData::GetCameraHolderID(universe) : kInvalidGameObjHandle;
    RegisterCam(takeOver, kScriptPriority, 0, 0.0f, 0, 0.0f, 1);
    if (gpAPIGameObj != nullptr && takeOver != kInvalidGameObjHandle && holder != kInvalidGameObjHandle) {
        BUVector3 y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(holder, nullptr, nullptr, &y, &z, &p);
        gpAPIGameObj->SetPos(takeOver, nullptr, &y, &z, &p);
    }
    // Tells kMsg_DravexGrabRamDone that a script camera is left to remove.
    mbFinisherCamOn = 1;
    EndPhase2();
}

// Closes the evade sequence by either road, the cue's end or a grab without a shot. The stage
// moves on from 1 alone, so a fight already in a later stage is not set back to 2.
void Dravex1Controller::EndPhase2() {
    GoTo(kState_Idle);
    StopTimeScale(0.2f);
    SetHeroControl(false, true);
    if (muiPhase == 1) {
        SetStage(2);
        SendSetPhase();
    }
}

void Dravex1Controller::TeleportVK() {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr || hero == kInvalidGameObjHandle || mhBoss == kInvalidGameObjHandle) return;
    BUVector3 p(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f), u(0.0f, 1.0f, 0.0f), f(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &p);
    gpAPIGameObj->GetPos(mhBoss, nullptr, nullptr, &u, &f, &b);
    // Rays start 1 m above the positions, so that ground at foot height is not what they hit.
    const BUVector3 lift(0.0f, 1.0f, 0.0f);
    const float d2 = (p - b).LengthSq();
    // Below 15 m the hero is put 15 m in front of the boss, beyond 30 m at 30 m; between them the
    // position stays. At 8 m the square is 64, below 225, so 15 m is used, and a wall hit at
    // fraction 0.6 shortens it to 9 m.
    if (d2 < 225.0f || d2 > 900.0f) {
        const float length = d2 < 225.0f ? 15.0f : 30.0f;
        p = b + f * (length * RayFraction(b + lift, f * length, hero));
    }
    // Pulled back from a wall within 5 m in front.
    const float t = RayFraction(p + lift, f * 5.0f, hero);
    // A hit at t = 0.4 is a wall 2 m ahead; the hero goes back 5 * 0.6 = 3 m and ends 5 m from it.
    if (t < 1.0f) p -= f * (5.0f * (1.0f - t));
    VK_LOG("boss", "F%u DravexTutorial teleport hero %.2f %.2f %.2f", camlog::Frame(), double(p.x), double(p.y), double(p.z));
    // kMsg_HeroTeleport {position, rotation (-0), up, front}.
    BUVector3 teleport[4] = {p, BUVector3(-0.0f, -0.0f, -0.0f), u, -f};
    // The record's last entry is -f, so the hero faces against the boss's forward direction, which
    // is towards the boss when the hero was placed in front of it.
    for (int i = 0; i < 2; ++i) gpAPILogic->SendMessage(hero, nullptr, kMsg_Teleport, teleport);
}

GL_LOGIC_FACTORY(Dravex1Controller)
