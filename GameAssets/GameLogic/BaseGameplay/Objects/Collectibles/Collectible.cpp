// Collectible: the pick-up test, the actions and the respawn.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/Collectible.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDVelkarSense.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a pick-up as a state machine whose state changes all go through Go. Init takes the starting
// state from the parameter block, and trigger actions and respawn messages can request another one
// later. Only in the active state does an update measure the distance to the controlled hero, once
// a short delay has run out. A hit leads to the picked-up state, whose entry hides the object and
// sends the block's action list.
GL_LOGIC_FACTORY(Collectible)

Collectible::Collectible(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Inactive, nullptr, StateFn(&Collectible::EnterInactive), nullptr);
    // This state has no functions at all, so the object can be seen but the hero's distance is not
    // tested.
    SetStateFn(kState_OnlyVisible, nullptr, nullptr, nullptr);
    SetStateFn(kState_Active, UpdateFn(&Collectible::UpdateActive), StateFn(&Collectible::EnterActive), nullptr);
    SetStateFn(kState_PickedUp, nullptr, StateFn(&Collectible::EnterPickedUp), nullptr);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    trigger::AddGroups(kGroupMask);
}

Collectible::~Collectible() {
    // The flag is set only where Init registers the objective, so an object that never registered
    // does not unregister.
    if (mbObjective && gpAPIGameObj != nullptr) {
        HUDVelkarSense::UnregisterObjective(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr));
    }
}

uint32_t Collectible::InitialState(uint32_t word) {
    return word == 0 ? kState_Inactive : word == 1 ? kState_OnlyVisible : kState_Active;
}

void Collectible::Init() {
    BaseLogic::Init();
    const collectible::View block = collectible::View::Of(GetParamData());
    trigger::AddGroups(kGroupMask);
    if (gpAPI3dObj != nullptr) {
        BUVector3 centre(0.0f, 0.0f, 0.0f);
        float radius = 0.0f;
        gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &centre, &radius);
        // A radius that is NaN, infinite or not positive becomes 0, so the distance test never
        // gets such a value.
        mfRadius = std::isfinite(radius) && radius > 0.0f ? radius : 0.0f;
    }
    if (block.U32(kOffSenseObjective, 0) != 0 && gpAPIGameObj != nullptr) {
        mbObjective = true;
        HUDVelkarSense::RegisterObjective(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr), kObjective_Icon, 255,
                                          BXVector3(0.0f, 0.0f, 0.0f), false);
    }
    // A block too short to hold the word gives 2, which means active.
    Go(InitialState(block.U32(kOffInitialState, 2)));
}

void Collectible::Go(uint32_t state) {
    // HandleAction compares against this value, so a state that has been requested but not yet
    // entered already counts.
    muiWanted = state;
    SetNextState(state);
}

void Collectible::EnterInactive(uint32_t) { trigger::ActivateSelf(false); }

void Collectible::EnterActive(uint32_t) { mfDelay = kPickUpDelay; }

void Collectible::UpdateActive(float dt) {
    // The delay restarts on each entry. With 0.1 s and steps of 0.04 s it goes 0.06, 0.02, -0.02,
    // so the third update is the first to test the distance.
    mfDelay -= dt;
    if (mfDelay > 0.0f) return;
    const GameObjHandle hero = trigger::ControlledHero();
    if (hero == kInvalidGameObjHandle) return;
    if (GOUtil::CheckDistanceCloserThanValue(kGameObjHandle_Self, nullptr, hero, nullptr, mfRadius, false)) {
        Go(kState_PickedUp);
    }
}

void Collectible::EnterPickedUp(uint32_t) {
    VK_LOG("collect", "F%u %s picked", collectible::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    // Hiding comes before sending, so an action in the list that shows this object again is not
    // undone here.
    trigger::ActivateSelf(false);
    trigger::Block(GetParamData()).SendList(kOffActions);
}

void Collectible::MoveToSender(GameObjHandle sender) {
    if (sender == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return;
    uint32_t bone = kNoBone;
    // The sender writes its bone into the variable during the call; if it does not answer, kNoBone
    // stays. The position is read once, so the object does not follow the sender afterwards.
    gpAPILogic->SendMessage(sender, nullptr, kMsg_GetTargetBone, &bone);  // kMsg_QueryAttachBone
    const BUVector3 at = collectible::BonePos(sender, bone);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
}

int32_t Collectible::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 1;
    switch (a.uiAction) {
    case kAction_CollectibleShow:
        // Entering the visible or active state does not activate the object, so show and enable do
        // it here. Hide needs no such call because EnterInactive deactivates.
        trigger::ActivateSelf(true);
        Go(kState_OnlyVisible);
        break;
    case kAction_CollectibleEnable:
        trigger::ActivateSelf(true);
        // Already active: only the pick-up delay starts again.
        if (muiWanted == kState_Active) {
            mfDelay = kPickUpDelay;
        } else {
            Go(kState_Active);
        }
        break;
    case kAction_CollectibleHide:
        Go(kState_Inactive);
        break;
    case kAction_CollectibleMoveToSender:
        MoveToSender(data->hSender);
        break;
    default:
        break;
    }
    return 1;
}

int32_t Collectible::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LevelRespawned || message == kMsg_Activate) {
        const uint32_t state = InitialState(collectible::View::Of(GetParamData()).U32(kOffInitialState, 2));
        // A picked collectible lies deactivated: it shows again unless it starts hidden.
        if (state != kState_Inactive) trigger::ActivateSelf(true);
        Go(state);
    }
    return BaseLogic::HandleMessage(message, data);
}
