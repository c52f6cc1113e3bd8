// The key card.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Key.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Challenge/ChallengeWaypoint.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Carries a key from its holder to the hero and on to its door. A give action ties it to a
// carrier; a message that the carrier died makes UpdateActive send it flying to the hero; once
// carried, it is offered as a contextual action near the door, and accepting that sends it flying
// there. mhTarget stands for the carrier, the hero or the door in turn, so it has to be set, with
// its bone, before Travel or PickedUp is entered. Without settings the key removes itself and its
// handlers fall through to the base class.
constexpr uint32_t kKeyHudType = 257;

BXVector3 KeyVec(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

bool KeyAlive(GameObjHandle object) {
    return object != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(object, nullptr);
}

BXVector3 KeyPos(GameObjHandle object) {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && object != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &pos);
    }
    return KeyVec(pos);
}

// The world point of an object's bone (its position for bone 255).
BXVector3 KeyBonePos(GameObjHandle object, uint32_t bone) {
    if (bone == PositionHelper::kNoBone || gpAPI3dObj == nullptr) return KeyPos(object);
    BUVector3 pos = KeyPos(object);
    gpAPI3dObj->BoneGetWorldPos(object, nullptr, bone, nullptr, nullptr, nullptr, &pos);
    return KeyVec(pos);
}

}  // namespace

// A distance of 4 gives a delay of 0.25; one of 0.5 would give 2 and is held at the cap. Zero,
// negative and non-finite distances take the cap as well.
float Key::DropDelay(float d) {
    // 1/d as the carrier falls further away; right under the hero it would grow without bound,
    // so it stops at the value d = 0 and d = 1 give.
    if (!(d > 0.0f) || !std::isfinite(d)) return kMaxDropDelay;
    return std::min(1.0f / d, kMaxDropDelay);
}

Key::Key(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Inactive, nullptr, StateFn(&Key::EnterInactive), nullptr);
    SetStateFn(kState_Active, UpdateFn(&Key::UpdateActive), StateFn(&Key::EnterActive), nullptr);
    SetStateFn(kState_Travel, UpdateFn(&Key::UpdateTravel), StateFn(&Key::EnterTravel), nullptr);
    SetStateFn(kState_PickedUp, UpdateFn(&Key::UpdatePickedUp), StateFn(&Key::EnterPickedUp), nullptr);
    if (gpAPIGameObj == nullptr) return;
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

Key::~Key() {
    RemoveSense();
    if (mbOffered) ContextualActionManager::UnregisterAction(kContextualType, true, mhSelf);
}

void Key::Init() {
    BaseLogic::Init();
    trigger::AddGroups(trigger::kGroup_RespawnReset);
    const trigger::Block block(GetParamData());
    mpSettings = gated::DataSettings(block.U32(kOffSettings, gated::kNone), kSettingsCRC);
    // With mpSettings left null, PostInit and both handlers do no key work, so a call that still
    // arrives after the kill request finds nothing to do.
    if (mpSettings == nullptr) {
        VK_LOG("doors", "F%u %s no key settings: removed", gated::Frame(), gated::SelfName().sz);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    mhHudKey = gated::FindObject(kKeyHudType, kHudKeyObject);
    Reset();
}

void Key::PostInit() {
    BaseLogic::PostInit();
    if (mpSettings == nullptr) return;
    mhDoor = gated::FindObject(gated::kType3dObj, trigger::Block(GetParamData()).U32(kOffDoor, gated::kNone));
    if (mhDoor != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t bone = muiDoorBone;
        // The current bone goes in and the answer comes back in the same variable, so a door that
        // doesn't answer leaves the default in place.
        gpAPILogic->SendMessage(mhDoor, nullptr, kMsg_GetDoorKeyBone, &bone);
        muiDoorBone = bone;
    }
}

uint32_t Key::PendingState() const {
    const uint32_t next = GetNextState();
    return next < kStateCount ? next : GetCurrentState();
}

void Key::LogState(uint32_t, uint32_t state) {
    // The key's object is deactivated while Inactive, and its logic enters the next state
    // afresh: the state it left is the one noted here, not the engine's.
    VK_LOG("doors", "F%u %s state %u -> %u", gated::Frame(), gated::SelfName().sz, muiLoggedState, state);
    muiLoggedState = state;
}

void Key::Reset() {
    // The carrier is told while mhTarget still names it; RemoveSense below needs the handle too,
    // so both come before it is cleared. A key on its way to the door has no carrier to tell.
    if (KeyAlive(mhTarget) && mhTarget != mhDoor && gpAPILogic != nullptr) {
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_KeyDetached, &self);
    }
    RemoveSense();
    mhTarget = kInvalidGameObjHandle;
    mfStartDelay = 0.0f;
    if (HUDManager::GetElementData(kHudKeyElement) != nullptr) HUDManager::ShowHUDElement(kHudKeyElement, false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
    SetNextState(kState_Inactive);
}

void Key::RemoveSense() {
    // The flag makes a repeated call do nothing, and it is cleared even when the target is gone
    // and no message is posted. Reset and UpdateActive run this before they change mhTarget, which
    // names the object to unregister.
    if ((mucFlags & kFlag_SenseRegistered) == 0) return;
    mucFlags &= uint8_t(~kFlag_SenseRegistered);
    const GameObjHandle sense = PlayerData::GetSenseObject(PlayerData::kControlledHero);
    if (!KeyAlive(mhTarget) || mhTarget == PlayerData::GetObjControlled() || sense == kInvalidGameObjHandle ||
        gpAPILogic == nullptr) {
        return;
    }
    GameObjHandle carrier = mhTarget;
    gpAPILogic->PostMessage(sense, nullptr, kMsg_UnregisterVelkarSenseHandle, &carrier, sizeof carrier, kPostQueue_Auto);
}

// Places the key at the carrier's point in the world, then ties it to the carrier and, unless that
// is the hero, sets the offset as its local position. It returns 0 when no carrier is found; up to
// that point nothing of the key has changed, so it stays as it was.
int32_t Key::Give(GameObjHandle sender, const uint8_t* record) {
    uint32_t carrierCrc = gated::kNone, boneCrc = gated::kNone, offsetType = 0;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    std::memcpy(&carrierCrc, record + kGiveCarrier, 4);
    std::memcpy(offset, record + kGiveOffset, sizeof offset);
    std::memcpy(&boneCrc, record + kGiveBone, 4);
    std::memcpy(&offsetType, record + kGiveOffsetType, 4);
    for (float& f : offset) {
        if (!std::isfinite(f)) f = 0.0f;
    }
    GameObjHandle carrier = carrierCrc == gated::kNone ? sender : gated::FindObject(gated::kTypeAny, carrierCrc);
    if (carrier == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 0;
    // This bone serves the world placement alone; the branches below choose the bone that is
    // stored for the key.
    uint32_t bone = boneCrc == gated::kNone || gpAPI3dObj == nullptr
                        ? PositionHelper::kNoBone
                        : gpAPI3dObj->FindBoneIndexFromCRC(carrier, nullptr, boneCrc);
    const BXVector3 offsetVec(offset[0], offset[1], offset[2]);
    const PositionHelper at(carrier, bone, &offsetVec,
                            Enums::PositionOffsetType_e(offsetType <= 3 ? offsetType : 0), nullptr);
    const BUVector3 point = at.GetPos();
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &point);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    uint32_t next = kState_Active;
    // A carrier of this group may name another object to hold the key. Both questions start from a
    // default, the carrier itself and no bone, so an unanswered one keeps it.
    if (gpAPIGameObj->GetGroupId(carrier, nullptr) == kCarrierGroupRedirect && gpAPILogic != nullptr) {
        uint32_t redirect = carrier;
        gpAPILogic->SendMessage(carrier, nullptr, kMsg_GetRedirectObject, &redirect);
        if (redirect != kInvalidGameObjHandle) carrier = redirect;
        uint32_t attach = PositionHelper::kNoBone;
        gpAPILogic->SendMessage(carrier, nullptr, kMsg_GetTargetBone, &attach);
        bone = attach;
        if (gpAPI3dObj != nullptr) gpAPI3dObj->AddChild(carrier, nullptr, mhSelf, nullptr, bone);
    } else if (carrier == hero) {
        // Nothing is attached yet in the hero's case: EnterPickedUp does the parenting with the
        // bone stored here.
        bone = PlayerData::GetHeroCarryBone(PlayerData::kControlledHero);
        next = kState_PickedUp;
    } else {
        bone = PositionHelper::kNoBone;
        gpAPIGameObj->AddChild(carrier, nullptr, mhSelf, nullptr);
    }
    if (next == kState_Active) {
        // A child keeps its placement as its local one: the offset from the carrier's point.
        const BUVector3 local = offsetVec;
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &local);
    }
    mhTarget = carrier;
    muiTargetBone = bone;
    if (gpAPILogic != nullptr) {
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(carrier, nullptr, kMsg_KeyAttached, &self);
    }
    // The hero and carriers of the enemy group aren't registered with the sense object; for others
    // the flag remembers that RemoveSense has to undo it.
    if (carrier != hero && gpAPIGameObj->GetGroupId(carrier, nullptr) != kCarrierGroupEnemy) {
        const GameObjHandle sense = PlayerData::GetSenseObject(PlayerData::kControlledHero);
        if (sense != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            // Bytes 25 and 26 of the record set, kind 6.
            RegisterVelkarSenseData registration;
            registration.hObject = carrier;
            registration.ucUseOwnRange = 1;
            registration.ucHUDObjective = 1;
            registration.uiType = 6;
            gpAPILogic->PostMessage(sense, nullptr, kMsg_RegisterVelkarSenseObject, &registration, sizeof registration,
                                    kPostQueue_Auto);
        }
        mucFlags |= kFlag_SenseRegistered;
    }
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    SetNextState(next);
    return 1;
}

void Key::EnterInactive(uint32_t previous) {
    LogState(previous, kState_Inactive);
    SetOffered(false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    ActivateVFX(false);
}

void Key::EnterActive(uint32_t previous) {
    LogState(previous, kState_Active);
    ActivateVFX(true);
    // Drops a mark left by an earlier carrier, so a new one does not lose the key at its first
    // update.
    mucFlags &= uint8_t(~kFlag_Dropped);
}

// Turns the death of an enemy carrier into a flight to the hero. The carrier object must still
// exist and be in the enemy group; otherwise the key stays attached and the test is repeated at
// the next update.
void Key::UpdateActive(float) {
    if (gpAPIGameObj == nullptr || (mucFlags & kFlag_Dropped) == 0 || !KeyAlive(mhTarget) ||
        gpAPIGameObj->GetGroupId(mhTarget, nullptr) != kCarrierGroupEnemy) {
        return;
    }
    const GameObjHandle hero = PlayerData::GetObjControlled();
    BXVector3 gap = KeyPos(hero) - KeyPos(kGameObjHandle_Self);
    // Height is left out, so a carrier straight above the hero counts as distance 0 and gives the
    // longest delay.
    gap.y = 0.0f;
    mfStartDelay = DropDelay(gap.Length());
    // The old carrier has to be unregistered before mhTarget becomes the hero, and leaving the
    // parent makes the positions set during Travel world positions.
    RemoveSense();
    gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
    mhTarget = hero;
    muiTargetBone = PlayerData::GetHeroCarryBone(PlayerData::kControlledHero);
    mfReleaseTimer = -1.0f;
    SetNextState(kState_Travel);
}

void Key::EnterTravel(uint32_t previous) {
    LogState(previous, kState_Travel);
    if (gpAPIGameObj != nullptr && mhTarget != kInvalidGameObjHandle) {
        BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->GetPos(mhTarget, nullptr, nullptr, &up, &at, nullptr);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, nullptr);
    }
    ActivateVFX(true);
    mfStep = 0.0f;
    const bool toHero = mhTarget == PlayerData::GetObjControlled();
    // The step starts at 0 for a flight and grows with time. At 60 updates a second a flight to
    // the hero gains about 0.0033 per update, so after one second it moves 0.2 per update, and it
    // reaches its limit of 1 after 5 s; towards the door the limit of 2 comes after 4 s.
    mfMaxStep = toHero ? 1.0f : 2.0f;
    mfAccel = toHero ? 0.2f : 0.5f;
}

void Key::UpdateTravel(float dt) {
    if (mfStartDelay > 0.0f) {
        mfStartDelay -= dt;
        return;
    }
    // A negative timer means no contextual action is waiting to be finished. The key already moves
    // while it runs; if it arrives at the door first, EnterInactive withdraws the offer instead.
    if (mfReleaseTimer >= 0.0f) {
        mfReleaseTimer -= dt;
        if (mfReleaseTimer <= 0.0f) {
            mfReleaseTimer = -1.0f;
            ContextualActionManager::ActionDone(kContextualType, mhSelf);
            mbOffered = false;
        }
    }
    mfStep = std::min(mfStep + dt * mfAccel, mfMaxStep);
    const BXVector3 from = KeyPos(kGameObjHandle_Self);
    const BXVector3 to = KeyBonePos(mhTarget, muiTargetBone);
    const BXVector3 gap = to - from;
    const float remaining = gap.Length();
    // A distance per update, not scaled by the frame time.
    const bool arrived = !(mfStep < remaining);
    // A step of 0.3 with 1.2 left covers 0.3 / 1.2, a quarter of the gap. Once the step is no
    // smaller than what is left the key lands on the target itself, which also keeps a remaining
    // distance of 0 out of the division.
    const BUVector3 point = arrived ? to : from + gap * (mfStep / remaining);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &point);
    if (!arrived) return;
    if (mhTarget == PlayerData::GetObjControlled()) {
        SetNextState(kState_PickedUp);
        return;
    }
    if (mhTarget != mhDoor || mhDoor == kInvalidGameObjHandle) return;
    VK_LOG("doors", "F%u %s inserted %s", gated::Frame(), gated::SelfName().sz, fxlogic::NameOf(mhDoor).sz);
    if (gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhDoor, nullptr, kMsg_DoorInsertKey, nullptr);
        if (mhHudKey != kInvalidGameObjHandle) gpAPILogic->SendMessage(mhHudKey, nullptr, kMsg_KeyUsed, nullptr);
    }
    trigger::Block(mpSettings).SendList(kSetInsertedActions);
    mhTarget = kInvalidGameObjHandle;
    SetNextState(kState_Inactive);
}

void Key::EnterPickedUp(uint32_t previous) {
    LogState(previous, kState_PickedUp);
    ActivateVFX(false);
    if (gpAPIGameObj != nullptr && mhTarget != kInvalidGameObjHandle) {
        // Zero in the carrier's frame once it is the parent.
        const BUVector3 zero(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &zero);
        if (muiTargetBone == PositionHelper::kNoBone || gpAPI3dObj == nullptr) {
            gpAPIGameObj->AddChild(mhTarget, nullptr, mhSelf, nullptr);
        } else {
            gpAPI3dObj->AddChild(mhTarget, nullptr, mhSelf, nullptr, muiTargetBone);
        }
    }
    // The door learns here which key is carried, whether it was given directly to the hero or flew
    // there.
    if (mhDoor != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(mhDoor, nullptr, kMsg_DoorRegisterKey, &self);
    }
    trigger::Block(mpSettings).SendList(kSetPickUpActions);
    if (mhHudKey != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhHudKey, nullptr, kMsg_KeyCollected, nullptr);
    }
}

// UpdatePickedUp calls this at each run, so it acts on changes alone. A refused registration or
// withdrawal leaves mbOffered as it was, and the next call tries again.
void Key::SetOffered(bool on) {
    if (on && !mbOffered) {
        mbOffered = ContextualActionManager::RegisterAction(kContextualType, mhSelf);
    } else if (!on && mbOffered) {
        if (ContextualActionManager::UnregisterAction(kContextualType, false, mhSelf)) mbOffered = false;
    }
}

bool Key::SightClear() {
    const uint32_t frame = gated::Frame();
    // The ray's result is reused for fewer than kSightFrames frames. The unsigned difference stays
    // right when the frame counter wraps round, and 0 in muiSightFrame means no ray yet, which is
    // why a frame number of 0 is stored as 1.
    if (muiSightFrame != 0 && frame - muiSightFrame < kSightFrames) return (mucFlags & kFlag_SightClear) != 0;
    muiSightFrame = frame == 0 ? 1 : frame;
    bool clear = true;
    if (gpAPIPhysic != nullptr) {
        const BXVector3 from = KeyPos(kGameObjHandle_Self);
        const BXVector3 to = KeyPos(mhDoor) + BXVector3(0.0f, 1.0f, 0.0f);
        PSRayIntersectionIn in;
        in.vOrigin = from;
        in.vDelta = to - from;
        in.uiObjMask = 0x40u;
        in.uiEnvMask = 0x02000001u;
        in.hIgnored = mhSelf;
        in.hRequester = mhSelf;
        PSRayIntersectionOut out;
        clear = gpAPIPhysic->RayIntersect(in, out) == 0;
    }
    if (clear) {
        mucFlags |= kFlag_SightClear;
    } else {
        mucFlags &= uint8_t(~kFlag_SightClear);
    }
    return clear;
}

void Key::UpdatePickedUp(float) {
    if (mhDoor == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        SetOffered(false);
        return;
    }
    // The cheap distance test comes first, so messages and the ray are spent on keys near their
    // door. Squares are compared, which saves a root.
    if ((KeyPos(mhDoor) - KeyPos(kGameObjHandle_Self)).SquaredLength() >= kOfferDistance * kOfferDistance) {
        SetOffered(false);
        return;
    }
    // The starting values decide for an object that does not answer: a silent door counts as
    // refusing the key, a silent hero as able to act.
    uint8_t usable = 0;
    gpAPILogic->SendMessage(mhDoor, nullptr, kMsg_DoorCanUseKey, &usable);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (usable != 0 && hero != kInvalidGameObjHandle) {
        uint8_t can = 1;
        gpAPILogic->SendMessage(hero, nullptr, kMsg_CanInteract, &can);
        usable = can;
    }
    const bool clear = SightClear();
    SetOffered(usable != 0 && clear);
}

void Key::ActivateVFX(bool on) {
    if (on) {
        // Active and Travel both ask for the effect, and the stored handle keeps the second
        // request from starting another.
        if (mhFx != kInvalidGameObjHandle || mpSettings == nullptr) return;
        const GameObjHandle fx = gated::FindObject(gated::kTypeFx, trigger::Block(mpSettings).U32(kSetFx, gated::kNone));
        if (fx == kInvalidGameObjHandle) return;
        mhFx = FXUtil::StartFxEventParentAtBone(mhSelf, nullptr, fx, 0, nullptr, nullptr, nullptr, false, false);
        return;
    }
    if (KeyAlive(mhFx) && gpAPILogic != nullptr) gpAPILogic->PostMessage(mhFx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    mhFx = kInvalidGameObjHandle;
}

int32_t Key::HandleAction(DoActionData* data) {
    trigger::Action action;
    if (mpSettings == nullptr || !trigger::ReadAction(data, action)) return BaseLogic::HandleAction(data);
    switch (action.uiAction) {
        case kAction_KeyGive:
            // A key already with a carrier, or about to be, isn't handed on; one that is flying or
            // carried by the hero can be.
            if (PendingState() == kState_Active) return 0;
            // The count covers the words after the first 12 bytes, and it is checked here because
            // Give reads the record without looking at its size.
            if (!action.HasWords((kGiveRecordSize - 12) / 4)) {
                VK_LOG("doors", "F%u %s give record of %u bytes refused", gated::Frame(), gated::SelfName().sz,
                       action.uiSize);
                return 0;
            }
            return Give(data->hSender, action.pRecord);
        case kAction_KeyDisable:
            SetNextState(kState_Inactive);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleAction(data);
}

int32_t Key::HandleMessage(uint32_t message, void* data) {
    if (mpSettings != nullptr) {
        switch (message) {
            case kMsg_RespawnReset:
                Reset();
                break;
            case kMsg_DoContextualAction:
                // Frees the key from the hero first, so that the flight sets world positions.
                // Target, bone and timers then have to be in place before Travel, whose entry
                // reads mhTarget.
                if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
                mhTarget = mhDoor;
                muiTargetBone = muiDoorBone;
                mfStartDelay = 0.0f;
                mfReleaseTimer = kReleaseTime;
                SetNextState(kState_Travel);
                break;
            case kMsg_CarrierDied:
                if (data == nullptr) return 0;
                mucFlags |= kFlag_Dropped;
                break;
            default:
                break;
        }
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Key)
