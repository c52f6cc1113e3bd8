// The arena's hero on the hero class.
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Misc/DemoArena.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kDemoHeroObjType = 264;        // any object type
constexpr uint32_t kDemoHeroZoneType = 262;
constexpr uint32_t kSwingOutTimerId = 0x5717;     // the swing camera's way out
constexpr float kArenaStart[3] = {0.0f, 0.0f, -4.0f};

}  // namespace

DemoHeroVK::DemoHeroVK(void* paramData) : DemoHeroVK(paramData, kHeroState_Count, "DemoHeroVK") {}

// The state count goes both to the base class and to the state tables, so the two agree. The
// public default passes kHeroState_Count.
DemoHeroVK::DemoHeroVK(void* paramData, uint32_t stateCount, const char* logName)
    : BaseHeroVK(stateCount, paramData, logName) {
    AllocateStateTables(stateCount);
    muiInputChannel = kInputChannel;
    mfWebStrikeMinDownAngle = kStrikeMinDownAngle;
}

// Clears player slot 0 only while it still names this hero, so destroying an old hero does not
// remove one registered after it.
DemoHeroVK::~DemoHeroVK() {
    if (mhSelf != kInvalidGameObjHandle && PlayerData::GetPlayerGameObj(0) == mhSelf) {
        PlayerData::RegisterHero(kInvalidGameObjHandle, 0);
    }
}

// Takes player slot 0 only when it is empty; a hero already registered there keeps it, and then
// the aim bone is not written either. The group mask is added in both cases.
void DemoHeroVK::Init() {
    BaseHeroVK::Init();
    if (PlayerData::GetPlayerGameObj(0) == kInvalidGameObjHandle && mhSelf != kInvalidGameObjHandle) {
        PlayerData::RegisterHero(mhSelf, 0);
        // Its aim bone in the player record, where turrets and targeting read it (the hero's own
        // registration does not write it yet).
        uint32_t aim = PlayerData::kNoBone;
        // Asks its own handler directly; `aim` starts as kNoBone, so that value is stored if the
        // handler leaves it alone.
        HandleMessage(kMsg_GetTargetBone, &aim);
        PlayerData::SetHeroAimBone(0, aim);
    }
    // The level's "in play" message (kMsg_Respawned) reaches group 0x8000.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, GameManager::kRespawnedMask);
}

// Sets up the web shot in two halves: the cue and duration on the hero's module, then the bullet
// type, which the hero stores and the bullet manager is told about. All animation indices share
// one cue, or 0xFFFFFFFF when there is no resource API.
void DemoHeroVK::InitWebshotData() {
    BaseHeroVK::InitWebshotData();
    const uint32_t cue = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kWebShotCueType, BUCRCGenerate("HeroWebShotCue"))
                                                  : 0xFFFFFFFFu;
    for (uint32_t i = 0; i < VKWebshotModule::kAnimCount; ++i) mWebshotModule.SetAnim(i, cue);
    mWebshotModule.SetDuration(kWebShotDuration);
    const uint32_t type = BUCRCGenerate("DemoWebBullet");
    SetWebShotBulletType(type);
    const GameObjHandle manager = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("BulletManager"))
                                                          : kInvalidGameObjHandle;
    // Without a manager the hero still has its cue, duration and bullet type; only the request for
    // kWebBulletCount bullets is left out.
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint32_t request[2] = {type, kWebBulletCount};
    gpAPILogic->SendMessage(manager, nullptr, kMsg_RegisterBulletType, request);
}

// An empty slot is passed over, so calling this for a slot without a camera does nothing.
void DemoHeroVK::UnregisterSlotCamera(uint32_t slot) {
    const RegisterCamData& cam = GetCameraRecord(slot);
    if (cam.hCamera == kInvalidGameObjHandle) return;
    CameraManager::UnregisterCamera(PlayerData::GetCameraManager(muiUniverse), cam);
}

// Switches a slot's camera on or off and returns 1, or 0 when the request is refused. Most slots
// are unregistered at once on "off". The swing slot stays registered for kSwingOutTime so the
// camera can finish its way out, and the kMsg_Timer case in HandleMessageImp then unregisters it.
int32_t DemoHeroVK::HandleCamSlot(const void* data) {
    // {u32 slot, u32 on}: shorter payloads are refused.
    if (data == nullptr) return 0;
    uint32_t words[2];
    std::memcpy(words, data, sizeof words);
    const uint32_t slot = words[0];
    // The range check comes before the record is read, so a slot number past the end is refused in
    // the same way as an empty slot.
    const GameObjHandle camera = slot < kCameraSlotCount ? GetCameraRecord(slot).hCamera : kInvalidGameObjHandle;
    if (camera == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        VK_LOG("camera", "F%u %s refuses camera slot %u", camlog::Frame(), camlog::Name(mhSelf).szText, slot);
        return 0;
    }
    if (words[1] != 0) {
        // A way out may still be running from an earlier "off". Its timer must be stopped here, or
        // it would later unregister the camera that is being switched on now.
        if (slot == kSwingSlot && muiSwingOutTimer != 0 && gpAPIGameObj != nullptr) {
            gpAPIGameObj->TimerKill(muiSwingOutTimer);
            muiSwingOutTimer = 0;
        }
        CameraManager::RegisterCamera(PlayerData::GetCameraManager(muiUniverse), GetCameraRecord(slot));
        if (slot == kSwingSlot) {
            int32_t side = 1;
            gpAPILogic->SendMessage(camera, nullptr, kMsg_WebSwingCamSide, &side);
        }
        return 1;
    }
    if (slot == kSwingSlot) {
        int32_t side = 0;
        gpAPILogic->SendMessage(camera, nullptr, kMsg_WebSwingCamSide, &side);
        if (gpAPIGameObj != nullptr) {
            // A second "off" restarts the wait, so at most one swing timer is pending and
            // muiSwingOutTimer names it.
            if (muiSwingOutTimer != 0) gpAPIGameObj->TimerKill(muiSwingOutTimer);
            muiSwingOutTimer = gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kSwingOutTimerId, kSwingOutTime, false);
        }
        // With no timer running, no message would come to end the way out, so the camera is
        // unregistered right away.
        if (muiSwingOutTimer == 0) UnregisterSlotCamera(slot);
        return 1;
    }
    UnregisterSlotCamera(slot);
    return 1;
}

// Writes its answer into the caller's `data`: a point for kMsg_GetAerialAttackPoint, an object
// handle for any other message. False means nothing was written. True says only that a handle was
// written, not that a target was in range.
bool DemoHeroVK::AnswerDemoQuestion(uint32_t message, void* data) {
    if (data == nullptr || gpAPIGameObj == nullptr) return false;
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    if (message == kMsg_GetAerialAttackPoint) {
        // The offsets follow the hero's own axes, so the point turns and tilts with it.
        const BXVector3 point = pos + at * kAerialAhead + up * kAerialUp;
        std::memcpy(data, &point, sizeof point);
        return true;
    }
    // kMsg_GetCombatTarget: the named dummy first, then the nearest one.
    GameObjHandle target = kInvalidGameObjHandle;
    const GameObjHandle dummy = gpAPIGameObj->FindGameObjFromCRC(kDemoHeroObjType, BUCRCGenerate("DemoDummy"));
    if (dummy != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(dummy, nullptr)) {
        BXVector3 b;
        gpAPIGameObj->GetPos(dummy, nullptr, nullptr, nullptr, nullptr, &b);
        // Compares squares to save the root. A dummy out of range, killed or not found leaves
        // `target` invalid, which hands the choice to DemoDummy::Nearest.
        if ((b - pos).SquaredLength() <= kCombatRange * kCombatRange) target = dummy;
    }
    if (target == kInvalidGameObjHandle) target = DemoDummy::Nearest(pos.x, pos.y, pos.z);
    std::memcpy(data, &target, sizeof target);
    return true;
}

// Handles the demo's own messages and passes the rest to BaseHeroVK. Within the switch, `break`
// means "let the base class handle it", while `return` ends the message here.
int32_t DemoHeroVK::HandleMessageImp(uint32_t message, void* data) {
    switch (message) {
        case kMsg_DemoHeroCamSlot:
            return HandleCamSlot(data);
        case kMsg_GetAerialAttackPoint: {
            // The aerial moves answer their own goal; the other states (the launcher, the
            // camera yard's aerial zone) the stand-in point.
            const uint32_t state = GetCurrentState(0);
            if (state == kHeroState_AerialAttack || state == kHeroState_EagleKick) break;
            return AnswerDemoQuestion(message, data) ? 1 : 0;
        }
        case kMsg_GetCombatTarget:
            return AnswerDemoQuestion(message, data) ? 1 : 0;
        case kMsg_Timer: {
            Timer_MsgData timer{};
            if (data != nullptr) std::memcpy(&timer, data, sizeof timer);
            // Timers with another id, or without data, belong to the base class.
            if (data == nullptr || timer.uiId != kSwingOutTimerId) break;
            // The single-shot timer has run out, so its handle is cleared; otherwise the next "on"
            // or "off" would try to kill a timer that is already spent.
            muiSwingOutTimer = 0;
            UnregisterSlotCamera(kSwingSlot);
            return 1;
        }
        case kMsg_ZoneEntered: {
            // The fountain: the screen goes black, the hero goes back to the start behind it.
            ZoneManager::NotifyListenerData notify{};
            if (data == nullptr || gpAPIGameObj == nullptr) break;
            std::memcpy(&notify, data, sizeof notify);
            // Entering any other zone is left to the base class.
            if (notify.hZone != gpAPIGameObj->FindGameObjFromCRC(kDemoHeroZoneType, BUCRCGenerate("Fountain"))) break;
            // Entering the zone again before the screen is covered does not ask for a second
            // transition. The flag is cleared when the hero is moved, and from then on the
            // fountain works again.
            if (!mbTransitionAsked) {
                HUDTransitionScreenData request;
                request.fFadeIn = kTransitionIn;
                request.fHold = kTransitionHold;
                request.fFadeOut = kTransitionOut;
                request.hRequester = kGameObjHandle_Self;
                HUDManager::ShowTransitionScreen(true, &request);
                mbTransitionAsked = true;
            }
            return 1;
        }
        case kMsg_TransitionCovered:
            // The move waits for this message so that the jump happens behind the black screen. A
            // cover this hero did not ask for leaves it where it is.
            if (mbTransitionAsked && gpAPIGameObj != nullptr) {
                mbTransitionAsked = false;
                const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(kArenaStart[0], kArenaStart[1], kArenaStart[2]);
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
            }
            return 1;
        case GameMessages::kMsg_Respawned: {
            // In play: the level control placed the hero. Posted, as the first state (Inactive)
            // is set by the hero's first update, which may come later.
            const uint32_t state = GetCurrentState(0);
            // Only a hero that is still inactive, or has no state yet (0xFFFF), is activated; one
            // already in another state keeps it. The base class gets the message either way.
            if ((state == kHeroState_Inactive || state == 0xFFFFu) && gpAPILogic != nullptr) {
                uint8_t on = 1;
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Activate, &on, sizeof on, kPostQueue_Auto);
            }
            return BaseHeroVK::HandleMessageImp(message, data);
        }
        case kMsg_DemoWebshotAim: {
            // {projectile, bone}: where a web shot from that bone would fly (logged by the aim).
            if (data == nullptr) return 0;
            uint32_t words[2] = {0xFFFFFFFFu, 0};
            std::memcpy(words, data, sizeof words);
            bool found = false;
            const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                               : kInvalidGameObjHandle;
            GetWebshotTarget(found, self, words[1], GameObjHandle(words[0]));
            // 1 means a target was found and 2 that none was, which keeps 0 for a message without
            // data.
            return found ? 1 : 2;
        }
        case kMsg_DemoIKLimb:
            return CheckIKLimb(data);
        case kMsg_DemoWebStrike:
            return DemoWebStrike(data);
        // The 12-byte record holds the state at byte 0, the perched, stunned and control bytes at
        // 4, 5 and 6, and the ground distance as a float at 8; byte 7 is not read. A NaN distance
        // releases the held one, and state 0xFFFFFFFF changes the other values without asking for
        // a state.
        case kMsg_DemoHeroVKSetState: {
            if (data == nullptr) return 0;
            uint8_t record[12] = {};
            std::memcpy(record, data, sizeof record);
            uint32_t state = 0;
            float ground = 0.0f;
            std::memcpy(&state, record, 4);
            std::memcpy(&ground, record + 8, 4);
            mbPerched = record[4] != 0;
            mbStunned = record[5] != 0;
            mucControlKind = record[6];
            if (std::isnan(ground)) {
                ReleaseGroundDistance();
            } else {
                HoldGroundDistance(ground);
            }
            // Requested last, so the flags and the ground distance are already in place when the
            // state is asked for.
            if (state != 0xFFFFFFFFu) RequestState(state);
            return 1;
        }
        default:
            break;
    }
    return BaseHeroVK::HandleMessageImp(message, data);
}

// Starts a web strike at the object in the first word, passing on the second word as a flag, and
// returns 1 when TriggerWebStrike accepts it. The target is stored in mhCombatTarget before the
// call, and stays there even if the strike is refused.
int32_t DemoHeroVK::DemoWebStrike(const void* data) {
    if (data == nullptr || gpAPIGameObj == nullptr) return 0;
    uint32_t words[2] = {kInvalidGameObjHandle, 0};
    std::memcpy(words, data, sizeof words);
    // Static, so that the pointer in `move` remains valid after this method returns; all calls
    // share the one record and write the same values into it.
    static CombatMoveArgs sStrike;
    sStrike.fMinDistance = 3.0f;
    sStrike.fMaxDistance = 10.0f;
    sStrike.fOptimalRange = 12.0f;
    ComboData move;
    move.pMove = &sStrike;
    mhCombatTarget = GameObjHandle(words[0]);
    BUVector3 a, b;
    gpAPIGameObj->GetPos(mhSelf, nullptr, nullptr, nullptr, nullptr, &a);
    gpAPIGameObj->GetPos(mhCombatTarget, nullptr, nullptr, nullptr, nullptr, &b);
    // The full distance in space, height included: from (0, 0, 0) to (2, 3, 6) it is the root of 4
    // + 9 + 36, which is 7.
    const float distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    return TriggerWebStrike(move, distance, 0, words[1] != 0) ? 1 : 0;
}

GL_LOGIC_FACTORY(DemoHeroVK)
