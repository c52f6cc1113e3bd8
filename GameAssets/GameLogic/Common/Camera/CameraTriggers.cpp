// The camera trigger handler and the camera moment.
#include "GameAssets/GameLogic/Common/Camera/CameraTriggers.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Both classes here act on the camera manager of the controlled universe, found anew through
// MomentManager for each use. The handler relays three actions and hands the manager's answer back
// to its caller. The moment is a state machine whose work sits in the enter functions: Idle
// listens for a zone, a zone entry or message picks Active or Inactive, Active registers the
// camera and counts time, and Inactive takes the camera out again. The camera handle in
// mRegistration links the last two, since a valid handle means a registration still has to be
// undone.
constexpr uint32_t kMomentNone = 0xFFFFFFFFu;
// The type MomentFind gets for the moment's camera; trigger and exclusion zones are looked up with
// the other one.
constexpr uint32_t kMomentPlainType = 257;
constexpr uint32_t kMomentZoneType = 262;

// The camera manager of the controlled universe: universes 0 and 1 have one, any other none.
GameObjHandle MomentManager() {
    // The range check comes before the lookup, so GetCameraManager is called with 0 or 1 only.
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    if (u > 1) return kInvalidGameObjHandle;
    return PlayerData::GetCameraManager(u);
}

// A CRC of all ones marks an unset reference and skips the search. That case and a missing object
// API both give the invalid handle, so callers have one value to test.
GameObjHandle MomentFind(uint32_t type, uint32_t crc) {
    if (crc == kMomentNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CameraTriggerHandler::CameraTriggerHandler(void* paramData) : BaseLogic(0, paramData) {}
CameraTriggerHandler::~CameraTriggerHandler() = default;

int32_t CameraTriggerHandler::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return BaseLogic::HandleAction(data);
    uint32_t action = 0;
    // The action's id is the 32-bit word at byte 4 of its data; copying it out makes no demand on
    // the data's alignment.
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    if (action != kAction_CameraForwardToCurrent && action != kAction_CameraClearMinDistance &&
        action != kAction_CameraSetMinDistance) {
        return BaseLogic::HandleAction(data);
    }
    const GameObjHandle manager = MomentManager();
    // With no manager to ask, the action counts as handled with result 0 and does not fall through
    // to the base class.
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    // The relay is a local whose iResult is read right after the call, so the message has to be
    // sent and cannot be posted.
    CameraRelayActionData relay{data, 0};
    gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraRelayAction, &relay);
    return relay.iResult;
}

GL_LOGIC_FACTORY(CameraTriggerHandler)

// ---------------------------------------------------------------------------------------------

bool SimpleCamMoment::smbHeroIsSmoothPaused = false;

// The 3 given to BaseLogic matches the three values of State_e. The own handle is resolved once
// here, because the zone listener calls and the log use it in place of the Self constant.
SimpleCamMoment::SimpleCamMoment(void* paramData)
    : BaseLogic(3, paramData),
      mhTriggerZone(kInvalidGameObjHandle),
      mhRegisteredZone(kInvalidGameObjHandle),
      mahExclusion{kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle},
      muiExclusionCount(0),
      mhSelfObj(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle),
      mfDuration(0.0f),
      mfElapsed(0.0f) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

SimpleCamMoment::~SimpleCamMoment() = default;

void SimpleCamMoment::Log(const char* what) const {
    VK_LOG("camera", "F%u %s moment %s", camlog::Frame(), camlog::Name(mhSelfObj).szText, what);
}

void SimpleCamMoment::Init() {
    BaseLogic::Init();
    // The state functions have to be in place before SetNextState below picks the first state.
    SetStateFn(kState_Inactive, nullptr, StateFn(&SimpleCamMoment::EnterInactive), nullptr);
    SetStateFn(kState_Idle, nullptr, StateFn(&SimpleCamMoment::EnterIdle), nullptr);
    SetStateFn(kState_Active, UpdateFn(&SimpleCamMoment::UpdateActive), StateFn(&SimpleCamMoment::EnterActive), nullptr);
    const camparams::Reader params(GetParamData());
    // The exclusion zones: at most five of the list are kept.
    muiExclusionCount = 0;
    // The list reference packs an offset in the low half, counted from this word's own position at
    // 20, and an entry count in the high half. A word of 0x00030010 means three entries, at 36, 40
    // and 44.
    const uint32_t word = params.U32(20, 0);
    const uint32_t rel = word & 0xFFFFu, count = word >> 16;
    for (uint32_t i = 0; i < count && muiExclusionCount < kMaxExclusionZones; ++i) {
        const uint32_t at = 20 + rel + 4 * i;
        // Offset 0 means no list. An entry must end inside the block, and the 64-bit sum cannot
        // wrap past that test.
        if (rel == 0 || uint64_t(at) + 4 > params.Size()) break;
        // A zone that is not found still takes one of the five slots, as an invalid handle that
        // TriggerCamMoment skips.
        mahExclusion[muiExclusionCount++] = MomentFind(kMomentZoneType, params.U32(at, kMomentNone));
    }
    mfDuration = movecam::Finite(params.F32(16, 0.0f));
    const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
    SetNextState(active ? kState_Idle : kState_Inactive);
}

// Whatever the switch does, the message also goes on to the base class, whose result is returned.
int32_t SimpleCamMoment::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_CamMomentGetDuration:
            if (data != nullptr) std::memcpy(data, &mfDuration, sizeof mfDuration);
            break;
        case kMsg_CamMomentSetDuration:
            if (data != nullptr) {
                float f = 0.0f;
                std::memcpy(&f, data, sizeof f);
                mfDuration = movecam::Finite(f);
            }
            break;
        // These messages start the moment without its zone, but TriggerCamMoment still demands the
        // Idle state.
        case kMsg_LinkedAnimationPlayed:
        case kMsg_Activate:
        case kMsg_Start:
        case kMsg_TriggerCamMoment:
            TriggerCamMoment();
            break;
        case kMsg_ZoneEntered: {  // kMsg_ZoneEvent
            // The zone watcher's notification names no zone: the moment listens to one only.
            if (mhRegisteredZone == kInvalidGameObjHandle) break;
            // A payload must carry the registered zone in its second word; without a payload the
            // event is taken as meant for this moment.
            if (data != nullptr) {
                uint32_t words[2];
                std::memcpy(words, data, sizeof words);
                if (words[1] != mhRegisteredZone) break;
            }
            // The zone fires once. Clearing the handles lets EnterIdle register again after a
            // reset, since it does nothing while a registered zone is held.
            ZoneManager::RemoveZoneListener(mhRegisteredZone, mhSelfObj, nullptr);
            mhTriggerZone = kInvalidGameObjHandle;
            mhRegisteredZone = kInvalidGameObjHandle;
            TriggerCamMoment();
            break;
        }
        case kMsg_RespawnReset: {  // kMsg_GameReset
            const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
            SetNextState(active ? kState_Idle : kState_Inactive);
            break;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Works from Idle only, so a running or spent moment ignores further triggers. A missing camera or
// a hero inside an exclusion zone also spends the moment, which then stays Inactive until a reset.
void SimpleCamMoment::TriggerCamMoment() {
    if (GetCurrentState() != kState_Idle) return;
    const camparams::Reader params(GetParamData());
    const GameObjHandle camera = MomentFind(kMomentPlainType, params.U32(12, kMomentNone));
    const GameObjHandle hero = PlayerData::GetObjControlled();
    bool excluded = false;
    for (uint32_t i = 0; i < muiExclusionCount && !excluded; ++i) {
        excluded = mahExclusion[i] != kInvalidGameObjHandle && gpAPIZone != nullptr && hero != kInvalidGameObjHandle &&
                   gpAPIZone->IsObjInZone(mahExclusion[i], nullptr, hero, nullptr);
    }
    SetNextState(camera != kInvalidGameObjHandle && !excluded ? kState_Active : kState_Inactive);
    if (excluded) Log("excluded");
}

void SimpleCamMoment::EnterActive(uint32_t) {
    mfElapsed = 0.0f;
    const camparams::Reader params(GetParamData());
    // Starting from a fresh record keeps values of an earlier run out of this one.
    mRegistration = RegisterCamData();
    mRegistration.Set(MomentFind(kMomentPlainType, params.U32(12, kMomentNone)), params.U32(28, Enums::kCameraPriority_None),
                      params.U32(32, Enums::kCameraLayer_None), 0, 0.0f, 0, 0.0f, 0, 0);
    Log("on");
    // Preset to 1, so a camera that leaves the flag alone is registered. A refusal skips the
    // registration only; the timer and the hero reaction go ahead.
    uint8_t allowed = 1;
    if (gpAPILogic != nullptr && mRegistration.hCamera != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mRegistration.hCamera, nullptr, kMsg_CameraCanRegister, &allowed);
    }
    if (allowed != 0) CameraManager::SendOrPost(MomentManager(), kMsg_RegisterCamera, &mRegistration, sizeof mRegistration);
    EnableHeroReaction(true);
}

// The duration is compared anew each frame, so a set-duration message also changes a moment
// already running. With a duration of 0 the first update ends it.
void SimpleCamMoment::UpdateActive(float dt) {
    mfElapsed += dt;
    if (mfElapsed < mfDuration) return;
    EnableHeroReaction(false);
    SetNextState(kState_Inactive);
}

// Also entered from Init or after a refused trigger, when no camera was registered and there is
// nothing to undo.
void SimpleCamMoment::EnterInactive(uint32_t) {
    if (mRegistration.hCamera == kInvalidGameObjHandle) return;
    const GameObjHandle manager = MomentManager();
    RegisterCamData record;
    record.hCamera = mRegistration.hCamera;
    // The unregistration is posted and the reset sent: the manager resets with the moment's
    // camera still in place, then blends back from it (a reset after the switch would cut the
    // blend short).
    if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(manager, nullptr, kMsg_UnregisterCamera, &record, sizeof record, kPostQueue_Auto);
        gpAPILogic->SendMessage(manager, nullptr, kMsg_Reset, nullptr);
    }
    // Forgetting the camera keeps a later entry into this state from unregistering it a second
    // time.
    mRegistration.hCamera = kInvalidGameObjHandle;
    Log("off");
}

// The zone at 24 is optional; without it only messages start the moment. A zone still held from
// before is kept, so a reset while waiting does not add a second listener.
void SimpleCamMoment::EnterIdle(uint32_t) {
    const uint32_t zone = camparams::Reader(GetParamData()).U32(24, kMomentNone);
    if (zone == kMomentNone || mhRegisteredZone != kInvalidGameObjHandle) return;
    mhTriggerZone = MomentFind(kMomentZoneType, zone);
    if (mhTriggerZone == kInvalidGameObjHandle) return;
    // The handle returned here, not the trigger zone's own, is the one listened to and compared in
    // HandleMessage.
    mhRegisteredZone = ZoneManager::RegisterZone(mhTriggerZone, PlayerData::GetObjControlled(), nullptr, true);
    ZoneManager::AddZoneListener(mhRegisteredZone, mhSelfObj, nullptr, kZoneListenInterval);
}

// Kind 1 makes the hero walk and updates the flag shared by all moments, kind 2 sends the reaction
// message, and other kinds do nothing. Each call with true needs a later one with false.
void SimpleCamMoment::EnableHeroReaction(bool on) {
    const uint32_t kind = camparams::Reader(GetParamData()).U32(36, 0);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if ((kind != 1 && kind != 2) || hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint8_t flag = on ? 1 : 0;
    if (kind == 1) {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_ForceWalk, &flag);
        smbHeroIsSmoothPaused = on;
    } else {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_HeroReaction, &flag);
    }
}

GL_LOGIC_FACTORY(SimpleCamMoment)
