// The force field.
#include "GameAssets/GameLogic/BaseGameplay/Objects/ForceField/ForceField.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/EngineMessages.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs a barrier as a small state machine in which switching is a step of its own: a request
// enters Enabling or Disabling, and the end of a material animation, or the lack of one, moves it
// on to Enabled or Disabled. Two instant flags, set by the request, tell the enter callbacks
// whether to skip the animation and the action lists that belong to a real switch. The constructor
// has to read the material handles before it calls Reset, since the enter callbacks choose by
// them. A respawn goes through Reset again and follows the checkpoint flag.
constexpr uint32_t kFieldNone = 0xFFFFFFFFu;
constexpr uint32_t kFieldGroupMask = 0x8C000u;
constexpr uint32_t kFieldBodyFlag = 8u, kFieldPrimFlags = 3u, kFieldObjCollision = 0x285u;
constexpr uint32_t kFieldPlayNotified = 4u, kFieldPlayLoop = 1u;
constexpr uint32_t kFieldGeoMaterial = 12, kFieldGeoSwitchOn = 16, kFieldGeoOn = 20, kFieldGeoSwitchOff = 24;
}  // namespace

ForceField::ForceField(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhSelf(kInvalidGameObjHandle),
      mucFlags(0),
      miMaterial(-1),
      mhSwitchOn(kFieldNone),
      mhOn(kFieldNone),
      mhSwitchOff(kFieldNone),
      muiLogged(kFieldNone) {
    SetStateFn(kState_Disabled, nullptr, StateFn(&ForceField::EnterDisabled), nullptr);
    SetStateFn(kState_Visible, nullptr, StateFn(&ForceField::EnterVisible), StateFn(&ForceField::ExitVisible));
    // The last argument makes Visible the parent of Enabling, Enabled and Disabling, so its enter
    // and exit callbacks hold one wall-crawl registration across all three instead of renewing it
    // at each step.
    SetStateFn(kState_Enabling, nullptr, StateFn(&ForceField::EnterEnabling), nullptr, nullptr, nullptr, nullptr, kState_Visible);
    SetStateFn(kState_Enabled, nullptr, StateFn(&ForceField::EnterEnabled), nullptr, nullptr, nullptr, nullptr, kState_Visible);
    SetStateFn(kState_Disabling, nullptr, StateFn(&ForceField::EnterDisabling), nullptr, nullptr, nullptr, nullptr, kState_Visible);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kFieldGroupMask);
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    // The start setting is stored as if a checkpoint had been reached in that state, so the Reset
    // below and a respawn before the first checkpoint aim for the same result.
    if (breakables::BlockView(paramData).U32(kOffStartsOn, 0) != 0) mucFlags |= kFlag_OnAtCheckpoint;
    InitPhysics();
    InitModelParams();
    Reset();
}

bool ForceField::HasPhysic() const { return gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr); }

void ForceField::InitPhysics() {
    if (!HasPhysic() || gpAPIPhysic == nullptr) return;
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, kFieldBodyFlag);
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < prims; ++i) {
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, kFieldPrimFlags);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, kFieldObjCollision);
    }
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    PSUpdateFrequencyParams frequency;
    frequency.fDistance0 = 30.0f;
    frequency.fDistance1 = 10.0f;
    gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
}

// The material and its three switching animations from the geometry's block of the right type.
void ForceField::InitModelParams() {
    if (gpAPI3dObj == nullptr || gpAPIResource == nullptr) return;
    const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
    if (geometry == kInvalidResourceHandle) return;
    GLParamBlock* pb = gpAPIResource->GetParamBlock(geometry);
    if (pb == nullptr) return;
    const breakables::BlockView geo(pb->GetData(), pb->GetSize());
    // A block of another type is left unread: miMaterial stays -1 and the handles stay kFieldNone,
    // which the enter callbacks take as switching without animation.
    if (geo.U32(4, 0) != kGeometryBlockType) return;
    miMaterial = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, geo.U32(kFieldGeoMaterial, kFieldNone));
    if (miMaterial < 0) return;
    auto anim = [&](uint32_t offset) {
        const uint32_t crc = geo.U32(offset, kFieldNone);
        return crc == kFieldNone ? kFieldNone : gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(miMaterial), crc);
    };
    mhSwitchOn = anim(kFieldGeoSwitchOn);
    mhOn = anim(kFieldGeoOn);
    mhSwitchOff = anim(kFieldGeoSwitchOff);
}

void ForceField::InitAutoDeactivate() { GOUtil::AddDistanceDeactivation(); }

void ForceField::PostInit() { InitAutoDeactivate(); }

void ForceField::Send(uint32_t offset) { breakables::BlockView(GetParamData()).SendList(offset); }

// The enter callbacks see the parent Visible as the state left, so the last leaf is kept here.
void ForceField::LogState(uint32_t, uint32_t to) {
    // The first entry has no earlier leaf to name, because muiLogged starts outside the state
    // range, so it is noted without a log line. An animated switch-on later logs 0 -> 2 and then 2
    // -> 3.
    if (muiLogged < kStateCount) VK_LOG("hazard", "F%u %s state %u -> %u", camlog::Frame(), camlog::Name(mhSelf).szText, muiLogged, to);
    muiLogged = to;
}

// With an animated switch-on under way, a second plain request is dropped, while an instant one
// requests Enabling again, whose entry then moves straight to Enabled. Without a switching-on
// animation there is nothing to cut short, so both are dropped.
void ForceField::EnableForceField(bool instant) {
    const uint32_t state = GetNextState();
    if (state == kState_Enabled) return;
    // A running animated switch-on only gives way to an instant one.
    if (state == kState_Enabling && !(instant && (mucFlags & kFlag_InstantOn) == 0 && mhSwitchOn != kFieldNone)) return;
    mucFlags = instant ? uint8_t(mucFlags | kFlag_InstantOn) : uint8_t(mucFlags & ~kFlag_InstantOn);
    SetNextState(kState_Enabling);
    // EnterDisabled deactivated the object, so it has to be activated again for the barrier to
    // come back.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
}

void ForceField::Reset() {
    // A field that was on at the checkpoint returns through the instant path, which sends the
    // kOffOn list but not the one for a completed switch.
    if ((mucFlags & kFlag_OnAtCheckpoint) != 0) {
        EnableForceField(true);
        return;
    }
    const uint32_t state = GetNextState();
    if (state == kState_Disabled) return;
    // An animated switch-off still running is not enough for a reset: it is requested again with
    // the instant flag, while one already instant is left to finish.
    if (state == kState_Disabling && (mucFlags & kFlag_InstantOff) != 0) return;
    mucFlags |= kFlag_InstantOff;
    SetNextState(kState_Disabling);
}

void ForceField::EnterDisabled(uint32_t previous) {
    LogState(previous, kState_Disabled);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // An instant switch-off sends just the list at 36. One by action sends 28 and 36, and with an
    // animation 24 goes out first, at its start.
    if ((mucFlags & kFlag_InstantOff) == 0) Send(kOffSwitchedOff);
    Send(kOffOff);
}

void ForceField::EnterVisible(uint32_t) {
    if (HasPhysic() && gpAPIPhysic != nullptr) gpAPIPhysic->WallCrawlRegisterObj(kGameObjHandle_Self, nullptr, kWallCrawlWord0, kWallCrawlWord1);
}

void ForceField::ExitVisible(uint32_t) {
    if (HasPhysic() && gpAPIPhysic != nullptr) gpAPIPhysic->WallCrawlUnregisterObj(kGameObjHandle_Self, nullptr);
}

void ForceField::EnterEnabling(uint32_t previous) {
    LogState(previous, kState_Enabling);
    // Without a usable animation no end message would arrive, so the state moves on by itself and
    // the start list is skipped. The field then sends the lists at 20 and 32, or 32 alone when the
    // switch is instant.
    if ((mucFlags & kFlag_InstantOn) != 0 || mhSwitchOn == kFieldNone || miMaterial < 0) {
        SetNextState(kState_Enabled);
        return;
    }
    // The end of this animation is reported to mhSelf, and that message is what leads to Enabled.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(miMaterial), mhSwitchOn, kFieldPlayNotified, mhSelf, nullptr);
    Send(kOffSwitchOnStart);
}

void ForceField::EnterEnabled(uint32_t previous) {
    LogState(previous, kState_Enabled);
    if (mhOn != kFieldNone && miMaterial >= 0 && gpAPI3dObj != nullptr) {
        gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(miMaterial), mhOn, kFieldPlayLoop, kInvalidGameObjHandle, nullptr);
    }
    if ((mucFlags & kFlag_InstantOn) == 0) Send(kOffSwitchedOn);
    Send(kOffOn);
}

void ForceField::EnterDisabling(uint32_t previous) {
    LogState(previous, kState_Disabling);
    if ((mucFlags & kFlag_InstantOff) != 0 || mhSwitchOff == kFieldNone || miMaterial < 0) {
        SetNextState(kState_Disabled);
        return;
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(miMaterial), mhSwitchOff, kFieldPlayNotified, mhSelf, nullptr);
    Send(kOffSwitchOffStart);
}

int32_t ForceField::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_ForceFieldDisable: {
            const uint32_t state = GetNextState();
            if (state == kState_Disabled || state == kState_Disabling) return 1;
            // Cleared so that a flag left by an earlier reset does not skip the animation and its
            // lists.
            mucFlags &= uint8_t(~kFlag_InstantOff);
            SetNextState(kState_Disabling);
            return 1;
        }
        case kAction_ForceFieldEnable: EnableForceField(false); return 1;
        default: return 0;
    }
}

int32_t ForceField::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_MaterialAnimEnded: {
            if (data == nullptr || gpAPILogic == nullptr || gpAPILogic->GetMessageSize() < 12) return 0;
            MaterialAnimEnd_MsgData end;
            std::memset(&end, 0, sizeof end);
            std::memcpy(&end, data, 12);
            if (end.hObject != mhSelf || miMaterial < 0 || end.uiMaterial != uint32_t(miMaterial)) return 0;
            // The state is checked as well as the handle, so the end of a switch-on that was
            // overtaken by a disable does not turn the field back on.
            if (end.hAnim == mhSwitchOn && GetCurrentState() == kState_Enabling) {
                SetNextState(kState_Enabled);
                return 1;
            }
            if (end.hAnim == mhSwitchOff && GetCurrentState() == kState_Disabling) {
                SetNextState(kState_Disabled);
                return 1;
            }
            return 0;
        }
        case kMsg_SphereOnWallParams:
            if (data != nullptr) {
                const uint32_t words[2] = {kWallCrawlWord0, kWallCrawlWord1};
                std::memcpy(data, words, sizeof words);
            }
            return 1;
        case kMsg_RespawnReset: Reset(); return 1;
        case kMsg_CheckpointReachedBroadcast: {
            const uint32_t state = GetCurrentState();
            // Enabling counts as on and Disabling as off: a checkpoint reached halfway through a
            // switch-on restores a field that is fully on.
            if (state == kState_Enabling || state == kState_Enabled) mucFlags |= kFlag_OnAtCheckpoint;
            else mucFlags &= uint8_t(~kFlag_OnAtCheckpoint);
            return 1;
        }
        case kMsg_Respawned: InitAutoDeactivate(); return 1;
        default: return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(ForceField)
