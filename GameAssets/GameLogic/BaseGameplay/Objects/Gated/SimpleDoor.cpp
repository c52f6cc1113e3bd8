// The simple door.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/SimpleDoor.h"

#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// An occluder of the array: its CRC at 12, its environment's at 20.
struct SdOccluder {
    // The door reads neither these 12 bytes nor uiSpare; they hold the two CRCs at their offsets
    // when SetOccluders copies a whole element.
    uint8_t header[12];
    uint32_t uiOccluder;
    uint32_t uiSpare;
    uint32_t uiEnvironment;
};

// Size of the stack array in SetCollisions and the limit handed to CrcList with it, so the two
// must stay the same number.
constexpr uint32_t kSdMaxPrims = 32;

}  // namespace

// The states have enter functions but no update, so nothing is polled: a door leaves a state
// through an action, a reset or MoveEnded.
SimpleDoor::SimpleDoor(void* paramData) : BaseLogic(kStateCount, paramData), mAnim(0, kGameObjHandle_Self) {
    SetStateFn(kState_Closing, nullptr, StateFn(&SimpleDoor::EnterClosing), nullptr);
    SetStateFn(kState_Closed, nullptr, StateFn(&SimpleDoor::EnterClosed), nullptr);
    SetStateFn(kState_Opening, nullptr, StateFn(&SimpleDoor::EnterOpening), nullptr);
    SetStateFn(kState_Opened, nullptr, StateFn(&SimpleDoor::EnterOpened), nullptr);
    // 0x8C000 is 0xC000 plus the bit 0x80000, so a respawn-aware door joins everything a plain one
    // does and one group more.
    const bool respawnAware = trigger::Block(paramData).Flag(kOffRespawnAware);
    trigger::AddGroups(respawnAware ? 0x8C000u : 0xC000u);
}

// Hands back the answer Init stored rather than asking the engine again during destruction.
SimpleDoor::~SimpleDoor() { gated::ReleasePhysics(mbWallCrawl); }

// Resolves every handle first and calls Reset last, because Reset requests the first state and
// that state's enter function plays what was found here.
void SimpleDoor::Init() {
    BaseLogic::Init();
    gated::PhysicsSetUp physics;
    gated::SetUpPhysics(physics);
    // Asked after SetUpPhysics, so the answer describes the object as the set-up left it.
    mbWallCrawl = gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
    const trigger::Block block(GetParamData());
    if (gpAPIAnimation != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gated::FindResource(gated::kTreeType, gated::kBlendTreeCRC));
    }
    // The block stores CRCs. A parameter that is absent reads as kNone, and PlayAnim ignores a
    // handle that is kInvalidResourceHandle, so each animation is optional.
    mhOpening = gated::FindResource(gated::kAnimType, block.U32(kOffOpeningAnim, gated::kNone));
    mhClosing = gated::FindResource(gated::kAnimType, block.U32(kOffClosingAnim, gated::kNone));
    mhClosed = gated::FindResource(gated::kAnimType, block.U32(kOffClosedAnim, gated::kNone));
    mhOpened = gated::FindResource(gated::kAnimType, block.U32(kOffOpenedAnim, gated::kNone));
    // Cleared up front so that a door without the material, or without the 3D interface, leaves
    // all four at the value PlayMatAnim skips.
    mhClosingMat = mhClosedMat = mhOpeningMat = mhOpenedMat = 0xFFFFFFFFu;
    miMaterial = gated::FindMaterial(kGameObjHandle_Self, block.U32(kOffMaterial, gated::kNone));
    if (miMaterial >= 0 && gpAPI3dObj != nullptr) {
        // A CRC of kNone is not looked up; it gives the same 0xFFFFFFFF that marks a missing
        // material animation.
        auto find = [&](uint32_t offset) -> MaterialAnimHandle {
            const uint32_t crc = block.U32(offset, gated::kNone);
            return crc == gated::kNone ? 0xFFFFFFFFu
                                       : gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr,
                                                                                   uint32_t(miMaterial), crc);
        };
        mhClosingMat = find(kOffClosingMatAnim);
        mhOpeningMat = find(kOffOpeningMatAnim);
        mhClosedMat = find(kOffClosedMatAnim);
        mhOpenedMat = find(kOffOpenedMatAnim);
    }
    mucInitial = block.Flag(kOffStartsClosed) ? kState_Closed : kState_Opened;
    // Only the checkpoint copy of the lock is set here. Reset below carries it over to
    // kFlag_Locked, the bit that the actions test.
    if (block.Flag(kOffStartsLocked)) {
        mucFlags |= kFlag_CheckpointLocked;
    } else {
        mucFlags &= uint8_t(~kFlag_CheckpointLocked);
    }
    const uint32_t bone = block.U32(kOffKeyBone, gated::kNone);
    // 255 means no bone, the same as the field's default, and is what kMsg_GetDoorKeyBone then
    // hands out.
    muiKeyBone = bone == gated::kNone || gpAPI3dObj == nullptr
                     ? 255u
                     : gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, bone);
    Reset();
}

void SimpleDoor::PostInit() {
    BaseLogic::PostInit();
    gated::InitAutoDeactivate();
}

// A requested state wins over the current one, and a next value outside 0 to 3 counts as no
// request. A door in Closed with Opening requested gives 2; with no request it gives 1.
uint32_t SimpleDoor::PendingState() const {
    const uint32_t next = GetNextState();
    return next < kStateCount ? next : GetCurrentState();
}

// Puts the door back to its initial state and lock, which are those of the block until a
// checkpoint message replaces them. Init and the respawn message share it.
void SimpleDoor::Reset() {
    const trigger::Block block(GetParamData());
    // Either source is enough: the array in the block, or a single occluder index delivered by
    // kMsg_RegisterOccluder. Without the flag SetOccluders does nothing.
    const bool hasArray = block.Count<SdOccluder>(kOffOccluders) > 0;
    if (hasArray || muiOccluder != 0xFFFFFFFFu) {
        mucFlags |= kFlag_HasOccluders;
    } else {
        mucFlags &= uint8_t(~kFlag_HasOccluders);
    }
    // The target moves together with the state; an old target would make the next MoveEnded turn
    // the door round.
    mucTarget = mucInitial;
    if ((mucFlags & kFlag_CheckpointLocked) != 0) {
        mucFlags |= kFlag_Locked;
    } else {
        mucFlags &= uint8_t(~kFlag_Locked);
    }
    // This is a request: the poses, collisions and occluders follow in the enter function of the
    // state.
    SetNextState(mucInitial);
}

void SimpleDoor::LogState(uint32_t previous, uint32_t state) const {
    VK_LOG("doors", "F%u %s state %u -> %u", gated::Frame(), gated::SelfName().sz, previous, state);
}

// An invalid handle leaves the current animation running. The start time serves EnterOpened, which
// begins a clip at its end.
void SimpleDoor::PlayAnim(ResourceHandle anim, uint32_t flags, float start) {
    if (anim == kInvalidResourceHandle) return;
    mAnim.Play(gated::kAnimCue, anim, flags, 0, 0.0f, start, 1.0f, 1.0f, 3);
}

void SimpleDoor::PlayLoop(ResourceHandle anim) {
    // A pose shorter than about a frame is held rather than looped.
    const float frames = AnimUtil::GetFirstDuration(anim) * 30.0f - 0.01f;
    // A clip of 1/30 s gives 1 - 0.01 = 0.99 frames and is played with flag 8; one of 0.5 s gives
    // 14.99 and is played with flag 1. The 0.01 makes a clip of exactly one frame count as a pose.
    PlayAnim(anim, frames < 1.0f ? 8u : 1u);
}

// The index is signed with a negative value for no material, so it is tested before the cast would
// turn it into a huge one.
void SimpleDoor::PlayMatAnim(MaterialAnimHandle anim, uint32_t mode) {
    if (miMaterial < 0 || anim == 0xFFFFFFFFu || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(miMaterial), anim, mode, kGameObjHandle_Self, nullptr);
}

// The offset picks a block parameter holding the cue's CRC. Unlike the animations, the cue is
// looked up at each call and not kept.
void SimpleDoor::PlayCue(uint32_t offset) {
    const ResourceHandle cue = gated::FindResource(gated::kCueType, trigger::Block(GetParamData()).U32(offset, gated::kNone));
    if (cue == kInvalidResourceHandle || gpAPIAudio == nullptr) return;
    gpAPIAudio->PlayCue(kGameObjHandle_Self, nullptr, cue, 2, false, 255, kInvalidGameObjHandle, nullptr);
}

void SimpleDoor::SendList(uint32_t offset) const {
    const trigger::Block block(GetParamData());
    if (block.Has(offset)) block.SendList(offset);
}

// Making the door passable has a second step: the primitives named in the block are treated apart
// once the whole object has been switched.
void SimpleDoor::SetCollisions(bool on) {
    if (gpAPIGameObj == nullptr || gpAPIPhysic == nullptr || !gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) return;
    gated::SetSolid(kGameObjHandle_Self, on);
    // EnterOpening passes false as well, but only a door whose current state is Opened goes on to
    // the named primitives.
    if (on || GetCurrentState() != kState_Opened) return;
    uint32_t crcs[kSdMaxPrims];
    const uint32_t named =
        fxlogic::CrcList(camparams::Reader(GetParamData()), GetParamData(), kOffSolidPrims, kSdMaxPrims, crcs);
    // Runs after SetSolid, so the flag bit added here is not overwritten by the change to the
    // whole object. Names of kNone and names without a primitive are passed over one by one.
    for (uint32_t i = 0; i < named; ++i) {
        if (crcs[i] == gated::kNone) continue;
        const int32_t index = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crcs[i]);
        if (index >= 0) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(index), 1u);
    }
}

// A call that asks for what is already so returns at once. EnterOpening and EnterOpened both pass
// false, and the second finds the flag cleared, so a register is matched by one unregister.
void SimpleDoor::SetOccluders(bool on) {
    if ((mucFlags & kFlag_HasOccluders) == 0 || ((mucFlags & kFlag_OccludersOn) != 0) == on || gpAPIEnvironment == nullptr) {
        return;
    }
    auto apply = [on](uint32_t env, uint32_t occluder) {
        if (on) {
            gpAPIEnvironment->OccluderRegister(env, occluder);
        } else {
            gpAPIEnvironment->OccluderUnregister(env, occluder);
        }
    };
    // The occluder set by messages is already an index in a known environment and needs no lookup,
    // but its two halves arrive separately and both must be there.
    if (mhOccluderEnv != 0xFFFFFFFFu && muiOccluder != 0xFFFFFFFFu) apply(mhOccluderEnv, muiOccluder);
    const trigger::Block block(GetParamData());
    if (const GLArgBlockArray<SdOccluder>* occluders = block.Array<SdOccluder>(kOffOccluders)) {
        for (uint32_t i = 0; i < occluders->GetCount(); ++i) {
            SdOccluder element;
            // Copied out by bytes, so the element data needs no particular alignment.
            std::memcpy(&element, occluders->GetElementData(i), sizeof element);
            if (element.uiOccluder == gated::kNone) continue;
            // The environment is looked up for each element, as one door may name occluders in
            // several. An entry that is not found is skipped and the others still apply.
            const uint32_t env = gpAPIEnvironment->FindEnvironmentFromCRC(element.uiEnvironment);
            if (env == 0xFFFFFFFFu) continue;
            const int32_t index = gpAPIEnvironment->FindOccluderIndexFromCRC(env, element.uiOccluder);
            if (index >= 0) apply(env, uint32_t(index));
        }
    }
    if (on) {
        mucFlags |= kFlag_OccludersOn;
    } else {
        mucFlags &= uint8_t(~kFlag_OccludersOn);
    }
}

// The door turns solid as the move begins, while its occluders wait for EnterClosed, since the
// opening is not yet covered.
void SimpleDoor::EnterClosing(uint32_t previous) {
    LogState(previous, kState_Closing);
    PlayCue(kOffClosingCue);
    PlayAnim(mhClosing, 0x18);
    SendList(kOffClosingActions);
    PlayMatAnim(mhClosingMat, 4);
    SetCollisions(true);
    SetOccluders(false);
    // Without a closing animation nothing would end the move: it ends at once.
    if (mhClosing == kInvalidResourceHandle) MoveEnded(false);
}

void SimpleDoor::EnterClosed(uint32_t previous) {
    LogState(previous, kState_Closed);
    // Without a closed pose the reset of the bone hierarchy takes its place, so the door does not
    // stay in the last frame of some other clip.
    if (mhClosed != kInvalidResourceHandle) {
        PlayLoop(mhClosed);
    } else if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    }
    PlayMatAnim(mhClosedMat, 1);
    SetCollisions(true);
    // The one place that switches the occluders on; the other three states switch them off.
    SetOccluders(true);
}

// Mirrors EnterClosing, but the door becomes passable and its occluders go before it has moved, so
// nothing behind it stays hidden as the gap appears.
void SimpleDoor::EnterOpening(uint32_t previous) {
    LogState(previous, kState_Opening);
    PlayCue(kOffOpeningCue);
    PlayAnim(mhOpening, 0x18);
    SendList(kOffOpeningActions);
    PlayMatAnim(mhOpeningMat, 4);
    SetCollisions(false);
    SetOccluders(false);
    // With no clip there is no kMsg_AnimCueEnd to wait for, so the move is ended from inside the
    // enter function.
    if (mhOpening == kInvalidResourceHandle) MoveEnded(true);
}

void SimpleDoor::EnterOpened(uint32_t previous) {
    LogState(previous, kState_Opened);
    if (mhOpened != kInvalidResourceHandle) {
        PlayLoop(mhOpened);
    } else {
        // The opening clip started at its own duration shows its last frame: one of 2 s starts at
        // 2.0, and flag 8 is the one PlayLoop uses for a held pose.
        PlayAnim(mhOpening, 8, AnimUtil::GetFirstDuration(mhOpening));
    }
    PlayMatAnim(mhOpenedMat, 1);
    SetCollisions(false);
    SetOccluders(false);
}

void SimpleDoor::AnimationEnded(ResourceHandle anim) {
    // Cleared for any animation that ends, ahead of the early returns below, so an override lasts
    // until the next end message.
    mucFlags &= uint8_t(~kFlag_AnimOverride);
    // While a respawn is under way a respawn-aware door drops the end, so it neither changes state
    // nor sends actions; kMsg_RespawnReset puts it in place.
    if (trigger::Block(GetParamData()).Flag(kOffRespawnAware) &&
        GameStateManager::GetBusyFlagCount(kBusyFlag_Respawn) != 0) {
        return;
    }
    if (anim == kInvalidResourceHandle) return;
    // Only the moving states' ends count: the held end pose of Opened replays the opening
    // animation, whose end must not send its actions again.
    const uint32_t state = GetCurrentState();
    // Both moves may use the same clip, so the handle alone does not tell them apart. The state
    // was read once above, so at most one of these two lines acts.
    if (anim == mhOpening && state == kState_Opening) MoveEnded(true);
    if (anim == mhClosing && state == kState_Closing) MoveEnded(false);
}

// The target decides what follows. If a door in Opening gets DoorCloseIfOpened, only the target
// changes to Closed; when the clip ends the door goes to Closing instead of Opened, and the opened
// actions are still sent.
void SimpleDoor::MoveEnded(bool opening) {
    if (opening) {
        SetNextState(mucTarget == kState_Opened ? kState_Opened : kState_Closing);
        // Sent after the next state is set, so an action in the list that comes back to this door
        // sees the new state through PendingState.
        SendList(kOffOpenedActions);
    } else {
        SetNextState(mucTarget == kState_Closed ? kState_Closed : kState_Opening);
        SendList(kOffClosedActions);
    }
}

// An open or close action on a locked door returns 1 as handled without touching the target, so it
// is dropped and not remembered for the unlock.
int32_t SimpleDoor::HandleAction(DoActionData* data) {
    trigger::Action action;
    if (!trigger::ReadAction(data, action)) return BaseLogic::HandleAction(data);
    const bool locked = (mucFlags & kFlag_Locked) != 0;
    // The pending state is used so that two actions arriving before a transition build on each
    // other.
    const uint32_t pending = PendingState();
    switch (action.uiAction) {
        case kAction_DoorOpen:
            if (locked) return 1;
            mucTarget = kState_Opened;
            // Asks for Opening whatever the door is doing, whereas DoorOpenIfClosed starts a move
            // only from Closed.
            SetNextState(kState_Opening);
            return 1;
        case kAction_DoorOpenIfClosed:
            if (locked) return 1;
            mucTarget = kState_Opened;
            // A door that is still closing keeps moving; its new target makes MoveEnded send it to
            // Opening afterwards.
            if (pending == kState_Closed) SetNextState(kState_Opening);
            return 1;
        case kAction_DoorOpenNow:
            if (locked) return 1;
            mucTarget = kState_Opened;
            // A closed door still plays its opening, but any other jumps straight to Opened,
            // cutting short a move in progress. The forced transition makes this happen within the
            // action.
            SetNextState(pending == kState_Closed ? kState_Opening : kState_Opened);
            if (gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
            return 1;
        case kAction_DoorClose:
            if (locked) return 1;
            mucTarget = kState_Closed;
            SetNextState(kState_Closing);
            return 1;
        case kAction_DoorCloseIfOpened:
            if (locked) return 1;
            mucTarget = kState_Closed;
            // As with opening, a door caught in Opening finishes that move first and then turns
            // back.
            if (pending == kState_Opened) SetNextState(kState_Closing);
            return 1;
        case kAction_DoorLock:
            // Locking does not stop a move or change the target: a door that is opening when
            // locked still ends up open.
            mucFlags |= kFlag_Locked;
            return 1;
        case kAction_DoorUnlock:
            mucFlags &= uint8_t(~kFlag_Locked);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleAction(data);
}

int32_t SimpleDoor::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_AnimCueEnd:
            // Null data becomes the invalid handle, which clears the override flag but ends no
            // move.
            AnimationEnded(data != nullptr ? static_cast<const AnimCueEnd_MsgData*>(data)->hResource : kInvalidResourceHandle);
            return 1;
        case kMsg_SetOccluderEnvironment:
            if (data == nullptr) return 0;
            // Only stored: it takes effect the next time SetOccluders switches, together with the
            // index from kMsg_RegisterOccluder.
            std::memcpy(&mhOccluderEnv, data, 4);
            return 1;
        case kMsg_RegisterOccluder:
            if (data == nullptr) return 0;
            std::memcpy(&muiOccluder, data, 4);
            return 1;
        case kMsg_RespawnReset:
            if (trigger::Block(GetParamData()).Flag(kOffRespawnAware)) Reset();
            return 1;
        case kMsg_CheckpointReachedBroadcast:
            // The lock and the target of this moment become what Reset returns to.
            if ((mucFlags & kFlag_Locked) != 0) {
                mucFlags |= kFlag_CheckpointLocked;
            } else {
                mucFlags &= uint8_t(~kFlag_CheckpointLocked);
            }
            // The target is only ever Closed or Opened, so a door caught in Opening is saved as
            // Opened and a reset does not start in the middle of a move.
            mucInitial = mucTarget;
            return 1;
        case kMsg_DoorAnimOverride:
            mucFlags |= kFlag_AnimOverride;
            return 1;
        case kMsg_GetDoorKeyBone:
            if (data == nullptr) return 0;
            std::memcpy(data, &muiKeyBone, 4);
            return 1;
        case kMsg_IsDoorClosed: {
            if (data == nullptr) return 0;
            // Only a door at rest counts as closed; during Closing the answer is still 0.
            const uint8_t closed = GetCurrentState() == kState_Closed ? 1 : 0;
            std::memcpy(data, &closed, 1);
            return 1;
        }
        case kMsg_Respawned:
            gated::InitAutoDeactivate();
            return BaseLogic::HandleMessage(message, data);
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(SimpleDoor)
