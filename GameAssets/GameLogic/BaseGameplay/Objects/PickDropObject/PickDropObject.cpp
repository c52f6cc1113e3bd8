// The pick-and-drop object.
#include "GameAssets/GameLogic/BaseGameplay/Objects/PickDropObject/PickDropObject.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Lets the hero pick up or use a level object through a contextual action. While detecting, each
// update runs a reach test and registers or withdraws the action. When the action fires, the
// object sends the hero its handle, a value and the hand animation, and a pick-up start message
// then moves it to the animation state. The end of either animation leads to the done state, which
// sends the closing actions on the way. Reset brings back the starting stage, visibility and
// state, and runs at the end of Init, on respawn and on activation.
constexpr uint32_t kPickDropAnimType = 23, kPickDropTreeType = 24, kPickDropTableType = 21, kPickDropFxType = 259;
constexpr uint32_t kPickDropTreeCRC = 0xAC0AE35Eu, kPickDropObjectNode = 0x8A289DE7u;
constexpr uint32_t kPickDropGroupMask = 0x2000u;
constexpr uint32_t kPickDropPrimFlags = 3u, kPickDropObjCollision = 0x85u;
constexpr uint32_t kPickDropRayObjMask = 0x1u, kPickDropRayEnvMask = 0x2000001u;
constexpr uint32_t kPickDropRewardGranted = 2;
constexpr uint32_t kPickDropNone = 0xFFFFFFFFu;
constexpr float kPickDropHighlight[4] = {218.0f / 255.0f, 178.0f / 255.0f, 20.0f / 255.0f, 1.0f};

GameObjHandle PickDropOwnHandle() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

// A missing id or resource interface gives the invalid handle, which the rest of the code takes as
// "no animation".
ResourceHandle PickDropAnimation(uint32_t crc) {
    if (gpAPIResource == nullptr || crc == kPickDropNone) return kInvalidResourceHandle;
    return gpAPIResource->FindResourceFromCRC(kPickDropAnimType, crc);
}

const char* PickDropStateName(uint32_t s) {
    static const char* const kNames[] = {"0", "1", "2"};
    return s < 3 ? kNames[s] : "-";
}
}  // namespace

PickDropObject::PickDropObject(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mTree(0, kGameObjHandle_Self),
      mahStageFx{kInvalidGameObjHandle, kInvalidGameObjHandle},
      mhObjectAnim(kInvalidResourceHandle),
      mhHandAnim(kInvalidResourceHandle),
      muiStage(0),
      mbShown(false),
      mbRegistered(false) {
    // Only detection has an update; the animation state works through its enter and exit functions
    // and otherwise waits for messages.
    SetStateFn(kState_DetectHero, UpdateFn(&PickDropObject::UpdateDetectHero), nullptr, nullptr);
    SetStateFn(kState_PlayAnim, nullptr, StateFn(&PickDropObject::EnterPlayAnim), StateFn(&PickDropObject::ExitPlayAnim));
    SetStateFn(kState_Done, nullptr, StateFn(&PickDropObject::EnterDone), nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kPickDropGroupMask);
}

PickDropObject::~PickDropObject() {
    for (GameObjHandle& h : mahStageFx) FXUtil::StopEmitterEvent(&h);
    // The flag holds the result of the last reach test, so the action is withdrawn only if this
    // object still had it registered.
    if (mbRegistered) ContextualActionManager::UnregisterAction(kContextualType, true, PickDropOwnHandle());
}

void PickDropObject::Init() {
    BaseLogic::Init();
    const breakables::BlockView block(GetParamData());
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kPickDropGroupMask);
    if (gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gpAPIResource->FindResourceFromCRC(kPickDropTreeType, kPickDropTreeCRC));
    }
    mhObjectAnim = PickDropAnimation(block.U32(kOffObjectAnim, kPickDropNone));
    mhHandAnim = PickDropAnimation(block.U32(kOffHandAnim, kPickDropNone));
    // Physics: a fixed body that blocks the hero and takes no gravity.
    if (gpAPIPhysic != nullptr) {
        const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
        if (prims != 0) {
            for (uint32_t i = 0; i < prims; ++i) {
                gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, kPickDropPrimFlags);
                gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, kPickDropObjCollision);
                // Removing every bit clears the exclusion masks, so nothing set on a primitive
                // earlier can cancel the collision flags added above.
                gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, i, 0xFFFFFFFFu);
                gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, i, 0xFFFFFFFFu);
            }
            gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
            // The parameters are read, changed and written back so that everything except gravity
            // keeps its value.
            PSPhysicParams params;
            gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
            params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
            gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
        }
    }
    // Comes last because it may show the object and start stage effects, or kill the object
    // outright when its reward is already granted.
    Reset();
}

void PickDropObject::LogState(uint32_t from, uint32_t to) {
    VK_LOG("pickdrop", "F%u %s state %s -> %s", camlog::Frame(), fxlogic::NameOf(PickDropOwnHandle()).sz, PickDropStateName(from),
           PickDropStateName(to));
}

bool PickDropObject::IsOwnAnim(uint32_t resource) const {
    // The first test matters: an object without one of its animations holds an invalid handle
    // there, and a message carrying an invalid handle would otherwise match it.
    return resource != kInvalidResourceHandle && (resource == mhObjectAnim || resource == mhHandAnim);
}

// Reads the reward id from a shared table, using this object's index. Each failed lookup returns
// kRewardPastEnd, which is also the fallback handed to the list read, so the caller has a single
// case to handle.
uint32_t PickDropObject::RewardId() const {
    const breakables::BlockView block(GetParamData());
    const uint32_t index = block.U32(kOffRewardIndex, 0);
    if (gpAPIResource == nullptr) return kRewardPastEnd;
    const ResourceHandle table = gpAPIResource->FindResourceFromCRC(kPickDropTableType, kRewardTableCRC);
    if (table == kInvalidResourceHandle) return kRewardPastEnd;
    const GLParamBlock* pb = gpAPIResource->GetParamBlock(table);
    if (pb == nullptr) return kRewardPastEnd;
    const breakables::BlockView list(pb->GetData(), pb->GetSize());
    return list.Word(12, index, kRewardPastEnd);
}

// The five steps of the reach test.
bool PickDropObject::HeroCanReach() const {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return false;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return false;
    BUVector3 forward, heroPos, pos;
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, &forward, &heroPos);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BUVector3 d(pos.x - heroPos.x, pos.y - heroPos.y, pos.z - heroPos.z);
    const float reach = breakables::BlockView(GetParamData()).F32(kOffReach, 0.0f);
    // Compares squares to avoid a root. With a reach of 2, an offset of (1, 1, 1) gives 3 against
    // 4 and passes, while (2, 1, 0) gives 5 and fails.
    if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach) return false;
    // A negative dot product means the object lies behind the hero. Exactly sideways gives 0 and
    // still passes.
    if (d.x * forward.x + d.y * forward.y + d.z * forward.z < 0.0f) return false;
    // Starts at 0 so that a hero who leaves the message unanswered counts as refusing.
    uint8_t can = 0;
    gpAPILogic->SendMessage(hero, nullptr, kMsg_CanInteract, &can);
    if (can == 0) return false;
    // Without these interfaces the line of sight can't be tested, and the earlier steps decide
    // alone.
    if (gpAPIPhysic == nullptr || gpAPI3dObj == nullptr) return true;
    const uint32_t bone =
        UniverseManager::smuiControlledUniverse >= 2 ? 255u : PlayerData::GetHeroCarryBone(PlayerData::kControlledHero);
    BUVector3 from;
    gpAPI3dObj->BoneGetWorldPos(hero, nullptr, bone, nullptr, nullptr, nullptr, &from);
    PSRayIntersectionIn in;
    in.vOrigin = from;
    // The delta is the whole way to the object and not a unit direction, so the ray ends at the
    // object's position and obstacles beyond it don't count.
    in.vDelta = BUVector3(pos.x - from.x, pos.y - from.y, pos.z - from.z);
    in.uiObjMask = kPickDropRayObjMask;
    in.uiEnvMask = kPickDropRayEnvMask;
    // The ray ends at this object's own position, so its own body has to be ignored or it could
    // block the test.
    in.hIgnored = PickDropOwnHandle();
    in.hRequester = PickDropOwnHandle();
    PSRayIntersectionOut out;
    // A result of 0 means nothing was hit, so the way from the hero's bone to the object is clear.
    return gpAPIPhysic->RayIntersect(in, out) == 0;
}

// Runs the whole reach test again on each update, so the action disappears as soon as the hero
// turns away, leaves or loses sight of the object.
void PickDropObject::UpdateDetectHero(float) {
    const bool reach = HeroCanReach();
    if (reach) {
        ContextualActionManager::RegisterAction(kContextualType);
    } else {
        ContextualActionManager::UnregisterAction(kContextualType, false);
    }
    mbRegistered = reach;
}

void PickDropObject::EnterPlayAnim(uint32_t previous) {
    LogState(previous, kState_PlayAnim);
    breakables::BlockView(GetParamData()).SendList(kOffStartActions);
    // With an object animation the state lasts until its end is reported. With only a hand
    // animation nothing plays here and the hero's message ends the state. With neither, no end
    // message could match, so the state finishes at once.
    if (mhObjectAnim != kInvalidResourceHandle) {
        mTree.Play(kPickDropObjectNode, mhObjectAnim, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    } else if (mhHandAnim == kInvalidResourceHandle) {
        SetNextState(kState_Done);
    }
}

void PickDropObject::ExitPlayAnim(uint32_t next) {
    // Closing actions belong to a completed pick-up only; leaving for any other state, as a reset
    // or deactivation requests, must not send them.
    if (next != kState_Done) return;
    breakables::BlockView(GetParamData()).SendList(kOffDoneActions);
    ContextualActionManager::ActionDone(kContextualType);
    // The action has been reported as done, so the destructor must not withdraw it as well.
    mbRegistered = false;
}

void PickDropObject::EnterDone(uint32_t previous) { LogState(previous, kState_Done); }

void PickDropObject::Show() {
    const GameObjHandle self = PickDropOwnHandle();
    OpacityManager::ChangeObjectOpacity(self, 1.0f, 0.0f, true, false);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 15);
    // Must be set before the refresh, which starts no effects while the object counts as hidden.
    mbShown = true;
    RefreshStageFx();
}

void PickDropObject::Hide() {
    const GameObjHandle self = PickDropOwnHandle();
    OpacityManager::ChangeObjectOpacity(self, 0.0f, 0.0f, true, false);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
    mbShown = false;
    for (GameObjHandle& h : mahStageFx) FXUtil::StopEmitterEvent(&h);
}

// Stops both effects before anything else, so it can be called repeatedly without leaving emitters
// of an earlier stage running.
void PickDropObject::RefreshStageFx() {
    for (GameObjHandle& h : mahStageFx) FXUtil::StopEmitterEvent(&h);
    if (!mbShown || gpAPIGameObj == nullptr) return;
    const breakables::BlockView block(GetParamData());
    const uint32_t at = block.Element(kOffStages, muiStage, kStageBytes, nullptr);
    // An offset of 0 stands for no stage entry; the old effects are already stopped and none
    // replace them.
    if (at == 0) return;
    uint32_t bone = 255;
    if (gpAPI3dObj != nullptr) {
        const uint32_t crc = block.U32(kOffStageBone, kPickDropNone);
        if (crc != kPickDropNone) bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
    }
    const uint32_t emitters[2] = {block.U32(at + kStageEmitter, kPickDropNone), block.U32(at + kStageEmitter2, kPickDropNone)};
    for (uint32_t i = 0; i < 2; ++i) {
        // The two emitters are independent: a stage may name either, both or neither.
        if (emitters[i] == kPickDropNone) continue;
        const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kPickDropFxType, emitters[i]);
        if (fx == kInvalidGameObjHandle) continue;
        mahStageFx[i] = FXUtil::StartFxEventParentAtBone(kGameObjHandle_Self, nullptr, fx, bone, nullptr, nullptr,
                                                         nullptr, false, false);
    }
}

// Returns the object to its starting condition from any state, including deactivated, which is why
// it activates the object first.
void PickDropObject::Reset() {
    const breakables::BlockView block(GetParamData());
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    // Loaded again because kAction_PickDropSetAnim may have replaced the hand animation since
    // Init.
    mhHandAnim = PickDropAnimation(block.U32(kOffHandAnim, kPickDropNone));
    muiStage = 0;
    if (block.U32(kOffShownAtReset, 0) != 0) Show();
    else Hide();
    // 0xFFFF requests no state, so the object stays idle until an action or message starts it.
    SetNextState(block.U32(kOffDetectAtReset, 0) != 0 ? kState_DetectHero : 0xFFFF);
    if (block.U32(kOffRemoveWithReward, 0) != 0) {
        const uint32_t id = RewardId();
        // The range check must come first, since the id indexes the reward array and may be
        // kRewardPastEnd.
        if (id < ChallengeManager::kChallengeRewardCount && ChallengeManager::smChallengeRewardDesc[id].uiState == kPickDropRewardGranted &&
            gpAPIGameObj != nullptr) {
            gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        }
    }
}

int32_t PickDropObject::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    switch (action) {
        case kAction_Deactivate:
            // Hiding first stops the stage effects while the object is still active.
            Hide();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            SetNextState(0xFFFF);
            return 1;
        case kAction_PickDropNextStage:
            // The stage advances even while hidden; the refresh then starts nothing, and the next
            // Show picks up the new stage.
            ++muiStage;
            RefreshStageFx();
            return 1;
        case kAction_PickDropRestart:
            // Only an inactive object is reset. An active one keeps its stage, visibility and hand
            // animation and just goes back to detecting.
            if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) Reset();
            breakables::BlockView(GetParamData()).SendList(kOffRestartActions);
            // Set after the possible reset, so it overrides the state chosen there and detection
            // starts whatever kOffDetectAtReset says.
            SetNextState(kState_DetectHero);
            return 1;
        case kAction_PickDropHide: Hide(); return 1;
        case kAction_PickDropShow: Show(); return 1;
        case kAction_PickDropSetAnim: {
            const breakables::BlockView args(data->pAction);
            // Lasts until the next reset, which loads the animation from the object's own
            // parameters again.
            mhHandAnim = PickDropAnimation(args.U32(12, kPickDropNone));
            return 1;
        }
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t PickDropObject::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_DoContextualAction: {
            const GameObjHandle hero = PlayerData::GetObjControlled();
            if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                // The message is three words: this object's handle, a float and the hand
                // animation. The float is copied in as raw bits because assigning it would convert
                // it to an integer. The state doesn't change here but on kMsg_PickUpStart.
                uint32_t words[3] = {PickDropOwnHandle(), 0, mhHandAnim};
                const float value = breakables::BlockView(GetParamData()).F32(kOffHandValue, 0.0f);
                std::memcpy(&words[1], &value, 4);
                gpAPILogic->SendMessage(hero, nullptr, kMsg_PickUpObject, words);
            }
            return 1;
        }
        case kMsg_PickUpStart:
            // A repeated start message must not enter the state again, or the start actions would
            // be sent twice.
            if (GetCurrentState() != kState_PlayAnim) SetNextState(kState_PlayAnim);
            break;
        case kMsg_AnimCueEnd:
            // The animation handle sits at byte 12 and takes 4 bytes, so a message shorter than 16
            // can't hold it.
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 16) {
                uint32_t cue = 0;
                std::memcpy(&cue, static_cast<const uint8_t*>(data) + 12, 4);
                if (IsOwnAnim(cue)) SetNextState(kState_Done);
            }
            break;
        case kMsg_PickUpDone:
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 4) {
                uint32_t anim = 0;
                std::memcpy(&anim, data, 4);
                // Animations that aren't this object's are ignored, so the end of an unrelated one
                // can't finish the pick-up.
                if (IsOwnAnim(anim)) SetNextState(kState_Done);
            }
            break;
        case kMsg_LevelRespawned:
        case kMsg_Activate:
            Reset();
            break;
        case kMsg_QueryHighlightColour:
            // Answers by writing four floats into the sender's buffer, which must have room for 16
            // bytes.
            if (data != nullptr) std::memcpy(data, kPickDropHighlight, sizeof kPickDropHighlight);
            break;
        default: break;
    }
    // Messages that leave the switch by a break reach the base class too; only the contextual
    // action is fully consumed here.
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(PickDropObject)
