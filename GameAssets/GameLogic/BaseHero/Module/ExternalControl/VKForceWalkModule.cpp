/*
 * Lets the hero stand or walk while a trigger holds him, switching between two states on the
 * strength of the stick. InitData turns the block into handles, animation resources and flags, and
 * PostInitData then prepares the camera copy and the held object's tree; both belong before Start,
 * since the later steps only use what they stored. Activate registers the camera and attaches the
 * held object, and Deactivate takes both back. The held object is optional, so code that touches
 * it checks its handle first.
 */
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKForceWalkModule.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"

namespace {

// Stands for both a missing name in the block and a resource that was not found, so one test
// covers the two cases.
constexpr uint32_t kFwNone = 0xFFFFFFFFu;
constexpr uint32_t kFwPlainType = 257, kFw3dObjType = 258;
constexpr uint32_t kFwAnimType = 5, kFwTreeType = 24;
// Nodes and trees come in pairs: a held object with an additive animation uses the additive tree
// and node, one without uses the plain ones. PostInitData, EnterIdle and EnterWalk must make the
// same choice.
constexpr uint32_t kFwNodeAdditive = 0x7B471C18u, kFwNodePlain = 0x8A289DE7u;
constexpr uint32_t kFwTreeAdditive = 0x5699C413u, kFwTreePlain = 0xAC0AE35Eu;
constexpr uint32_t kFwAdditiveBlender = 0x762B14EDu, kFwAdditiveNode = 0xBBE95104u;
constexpr uint32_t kFwContextualType = 4, kFwContextualInput = 80;
// Pi divided by 180: 90 degrees becomes about 1.5708 radians.
constexpr float kFwDegToRad = 0.017453292f;

uint32_t FwResource(uint32_t type, uint32_t crc) {
    // Zero counts as no name as well, so neither value reaches the lookup.
    if (gpAPIResource == nullptr || crc == kFwNone || crc == 0) return kFwNone;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

GameObjHandle FwCameraManager() {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    return universe < PlayerData::kHeroCount ? PlayerData::GetCameraManager(universe) : kInvalidGameObjHandle;
}

}  // namespace

VKForceWalkModule::VKForceWalkModule() : VKExternalControlModule(kStateCount), mHeldTree(0, kInvalidGameObjHandle) {
    SetStateFn(kState_Idle, UpdateFn(&VKForceWalkModule::UpdateIdle), StateFn(&VKForceWalkModule::EnterIdle),
               StateFn(&VKForceWalkModule::ExitIdle));
    SetStateFn(kState_Walk, UpdateFn(&VKForceWalkModule::UpdateWalk), StateFn(&VKForceWalkModule::EnterWalk),
               StateFn(&VKForceWalkModule::ExitWalk));
}

bool ParamDescBlocks::VKForceWalkArgs::Read(const void* block, VKForceWalkArgs& out) {
    // Reset first, so a failed read leaves defaults and not values from an earlier block.
    out = VKForceWalkArgs();
    // A walk faster than a run (20 m/s) or an angle beyond a full turn is refused.
    const ParamFields f(block, "VKForceWalkModule");
    if (!f.Present()) return false;
    out.uiHeldObject = f.U32(12, kFwNone);
    out.uiHeldIdleAnim = f.U32(16, kFwNone);
    out.uiHeldWalkAnim = f.U32(20, kFwNone);
    out.uiHeroIdleAnim = f.U32(24, kFwNone);
    out.uiHeroWalkAnim = f.U32(28, kFwNone);
    out.fWalkSpeed = f.F32In(32, 0.0f, 0.0f, 20.0f);
    // The four floats lie side by side, at 36, 40, 44 and 48.
    for (uint32_t i = 0; i < 4; ++i) out.afAnglesDeg[i] = f.F32In(36 + 4 * i, 0.0f, -360.0f, 360.0f);
    out.bStopAnimOnDeactivate = f.U32(52, 0);
    out.uiHeldAdditiveAnim = f.U32(56, kFwNone);
    out.bNeedLanding = f.U32(60, 0);
    return true;
}

void VKForceWalkModule::InitData(const void* paramData) {
    ParamDescBlocks::VKForceWalkArgs args;
    if (!ParamDescBlocks::VKForceWalkArgs::Read(paramData, args)) return;
    const uint32_t held = args.uiHeldObject;
    mhHeld = held != kFwNone && held != 0 && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kFw3dObjType, held)
                                                                     : kInvalidGameObjHandle;
    // Without the object its animations stay unset, so muiHeldAdditive remains none and the
    // additive calls do nothing.
    if (mhHeld != kInvalidGameObjHandle) {
        muiHeldIdle = FwResource(kFwAnimType, args.uiHeldIdleAnim);
        muiHeldWalk = FwResource(kFwAnimType, args.uiHeldWalkAnim);
        muiHeldAdditive = FwResource(kFwAnimType, args.uiHeldAdditiveAnim);
    }
    muiHeroIdle = FwResource(kFwAnimType, args.uiHeroIdleAnim);
    muiHeroWalk = FwResource(kFwAnimType, args.uiHeroWalkAnim);
    // The finite check keeps a bad number out of the velocity that UpdateWalk sets each frame.
    mfWalkSpeed = std::isfinite(args.fWalkSpeed) ? args.fWalkSpeed : 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        const float a = args.afAnglesDeg[i] * kFwDegToRad;
        mafAngles[i] = std::isfinite(a) ? a : 0.0f;
    }
    // Two separate words of the block are packed into one: with both set, muiFlags is 3.
    muiFlags = (args.bStopAnimOnDeactivate != 0 ? kFlag_StopAnimOnDeactivate : 0u) | (args.bNeedLanding != 0 ? kFlag_NeedLanding : 0u);
}

void VKForceWalkModule::PostInitData(GameObjHandle trigger) {
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(kFwPlainType, kCameraCRC);
    // The module registers its own copy and leaves the source camera alone. A further call would
    // make another copy and overwrite this handle, so call it once.
    if (source != kInvalidGameObjHandle) mhCamera = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (trigger != kInvalidGameObjHandle) gpAPIGameObj->Activate(trigger, nullptr, 0);
    if (mhHeld == kInvalidGameObjHandle) return;
    gpAPIGameObj->Activate(mhHeld, nullptr, 0);
    const bool additive = muiHeldAdditive != kFwNone;
    // The helper was built with an invalid handle; it has to be bound here before Play or the
    // queries below use it.
    mHeldTree = AnimTreeHelper(0, mhHeld);
    if (gpAPIAnimation == nullptr) return;
    const uint32_t tree = FwResource(kFwTreeType, additive ? kFwTreeAdditive : kFwTreePlain);
    if (tree != kFwNone) gpAPIAnimation->TreeInitializeFromResourceID(mhHeld, nullptr, tree);
    if (additive) {
        // The query comes from the helper already aimed at the held object, and only the id is
        // replaced to pick the blender.
        BlenderGetParams sel = mHeldTree.GetBlenderQuery();
        sel.uiId = kFwAdditiveBlender;
        gpAPIAnimation->BlenderSetBlendMode(mhHeld, nullptr, sel, 0x800000);
    }
}

void VKForceWalkModule::Activate() {
    VKExternalControlModule::Activate();
    const GameObjHandle manager = FwCameraManager();
    if (manager != kInvalidGameObjHandle && mhCamera != kInvalidGameObjHandle) {
        RegisterCamData reg;
        // Deactivate unregisters by this same priority, so the two calls must keep using one
        // constant.
        reg.Set(mhCamera, kCameraPriority, 0, 0, 0.0f, 0, 0.0f, 0, 0);
        CameraManager::RegisterCamera(manager, reg);
    }
    SetNextState(kState_Idle, 0);
    // Camera and first state are set before this return, so the walk also works with nothing to
    // carry.
    if (mhHeld == kInvalidGameObjHandle || gpAPIGameObj == nullptr || mhControlled == kInvalidGameObjHandle) return;
    gpAPIGameObj->AddChild(mhControlled, nullptr, mhHeld, nullptr);
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPosAt(mhHeld, nullptr, &up, &front, &origin);
    // Comes last, so the object turns active only when it is already attached to the hero and
    // placed.
    gpAPIGameObj->Activate(mhHeld, nullptr, 1);
}

void VKForceWalkModule::Deactivate() {
    // The base only posts the release, so the hero can still be reached through Hero() below to
    // stop his animation.
    VKExternalControlModule::Deactivate();
    const GameObjHandle manager = FwCameraManager();
    if (manager != kInvalidGameObjHandle) CameraManager::UnregisterCamera(manager, kCameraPriority, 0);
    BaseHeroVK* hero = Hero();
    if ((muiFlags & kFlag_StopAnimOnDeactivate) != 0 && hero != nullptr) hero->StopModuleStateAnim();
    if (mhHeld == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    // Detached and inactive is how PostInitData left the object, so the module can be started
    // again.
    gpAPIGameObj->LeaveParent(mhHeld, nullptr);
    gpAPIGameObj->Activate(mhHeld, nullptr, 0);
}

void VKForceWalkModule::StartHoldedObjectAdditiveAnim() {
    if (mhHeld == kInvalidGameObjHandle || muiHeldAdditive == kFwNone) return;
    // Plays on a node of its own, apart from the one used for idle and walk, so those keep their
    // cue.
    mHeldTree.Play(kFwAdditiveNode, muiHeldAdditive, 1, 2, 0.1f, 0.0f, 1.0f, 1.0f, 3);
}

void VKForceWalkModule::StopHoldedObjectAdditiveAnim() {
    if (mhHeld == kInvalidGameObjHandle || gpAPIAnimation == nullptr) return;
    AnimCueGetParams sel = mHeldTree.GetCueQuery();
    sel.uiId = kFwAdditiveNode;
    gpAPIAnimation->AnimCueStop(mhHeld, nullptr, sel);
}

void VKForceWalkModule::TryContextualAction() {
    BaseHeroVK* hero = Hero();
    // The input is read only when the top action has the right type; both states call this on each
    // update.
    if (hero == nullptr || ContextualActionManager::GetHighestPriorityAction() != kFwContextualType) return;
    if (hero->IsModuleInputDown(kFwContextualInput)) ContextualActionManager::TryDoAction();
}

// ---------------------------------------------------------------------------------------------
// Idle (0)

void VKForceWalkModule::EnterIdle(uint32_t) {
    BaseHeroVK* hero = Hero();
    if (hero == nullptr) return;
    PlayStateAnim(muiHeroIdle);
    if (mhHeld != kInvalidGameObjHandle && muiHeldIdle != kFwNone) {
        mHeldTree.Play(muiHeldAdditive != kFwNone ? kFwNodeAdditive : kFwNodePlain, muiHeldIdle, 1, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
    }
    // Friction is 1 while standing and goes back to 0 in ExitIdle, before the walk sets its
    // velocity.
    hero->SetBodyFriction(1.0f);
}

void VKForceWalkModule::UpdateIdle(float dt) {
    BaseHeroVK* hero = Hero();
    if (hero == nullptr) return;
    TryContextualAction();
    hero->UpdateOrientationFromInput(dt, false, true);
    // Strictly above the threshold: a stick of exactly 0.1 stays.
    if (hero->IsRunningStartActive() || hero->GetModuleStick() > kStickThreshold) SetNextState(kState_Walk, 0);
}

void VKForceWalkModule::ExitIdle(uint32_t) {
    BaseHeroVK* hero = Hero();
    if (hero == nullptr) return;
    hero->SetBodyFriction(0.0f);
    hero->UnregisterCameraToUnregisterWhenActing();
}

// ---------------------------------------------------------------------------------------------
// Walk (1)

void VKForceWalkModule::EnterWalk(uint32_t) {
    BaseHeroVK* hero = Hero();
    if (hero == nullptr) return;
    hero->InitForceWalkTurnSpeeds();
    // Blends over 0.15 s instead of the default 0.1; the held object below uses the same time, so
    // the two change together.
    PlayStateAnim(muiHeroWalk, 1, 1, 0.15f);
    if (mhHeld != kInvalidGameObjHandle && muiHeldWalk != kFwNone) {
        mHeldTree.Play(muiHeldAdditive != kFwNone ? kFwNodeAdditive : kFwNodePlain, muiHeldWalk, 1, 1, 0.15f, 0.0f, 1.0f, 1.0f, 3);
    }
}

void VKForceWalkModule::UpdateWalk(float dt) {
    BaseHeroVK* hero = Hero();
    if (hero == nullptr) return;
    TryContextualAction();
    hero->UpdateFootSound(dt);
    hero->UpdateGroundDetection();
    // During a running start the stick does not turn the hero.
    if (!hero->IsRunningStartActive()) hero->UpdateOrientationFromInput(dt, false, true);
    hero->UpdateGroundVelocityFromInput(mfWalkSpeed, mfWalkSpeed);
    // Updated before the test below, so a running start that ends in this frame can lead to Idle
    // in the same frame.
    hero->UpdateRunningStartStatus(dt);
    // Strictly below the threshold: a stick of exactly 0.1 keeps walking.
    if (!hero->IsRunningStartActive() && hero->GetModuleStick() < kStickThreshold) SetNextState(kState_Idle, 0);
}

void VKForceWalkModule::ExitWalk(uint32_t) {
    // UpdateWalk asks for Idle only once the running start is over, so this call matters when Walk
    // is left in another way.
    if (BaseHeroVK* hero = Hero()) hero->EndRunningStart();
}
