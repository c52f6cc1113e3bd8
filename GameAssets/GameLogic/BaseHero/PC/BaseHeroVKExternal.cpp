// The hero driven from outside: ExternalControl (72) under a controller's updates, the forced
// walk (ForceWalkIdle 6 and ForceWalkMove 7) and the off-limit push-back (14); and the autopilot
// that replaces the stick (kAction_AutopilotToPoint, the hero's GetAnalogInput).
// Log ("hero"): "F<frame> <name> autopilot target <object> at x y z", "... autopilot on",
// "... autopilot off", and one line for an exit state beyond the hero's states.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Bodies/PSBody.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Os/Log.h"

namespace {

// Puts the hero under something other than the player's stick and hands it back afterwards. A
// controller's record is stored first and applied once the external-control state is current, so
// an early record waits for that state's enter step; the exit step then clears the controller, its
// flags and the exit state. Modules take the layer at once or, when they need ground and the hero
// is off it, by way of the forced walk's idle state. The forced walk and the push-back set their
// body and look values on entry, and their updates request the next state. The autopilot supplies
// a simulated stick reading until its helper is no longer active.
constexpr uint32_t kMainLayer = 0xE754006A;
constexpr uint32_t kExtraAdditiveLayer = 0xBA6E22A2;
constexpr uint32_t kForceWalkLayer = 0x89BD20D0;
constexpr uint32_t kForceWalkLeanLayer = 0x6BBD316D;
// Shared by the forced walk's two states and by the stick tests in AllowMovement and
// AllowMovementAndCombat, so a change here also moves the point where the player's stick takes the
// hero back.
constexpr float kForceWalkThreshold = 0.1f;
constexpr float kPi = 3.14159265f;

// Selects the cue by its node id alone and leaves the selector's other fields at their defaults.
// Callers may use it without testing the animation API first.
void StopLayerCue(uint32_t node) {
    if (gpAPIAnimation == nullptr) return;
    AnimCueGetParams sel;
    sel.uiId = node;
    gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, sel);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ExternalControl (72)

uint32_t BaseHeroVK::ValidExitState(uint32_t exitState) const {
    // All ones passes through because it means that no exit state is set; ExitExternalControl
    // writes the same value back. Real states run from 0 to muiStateTableCount - 1: with a count
    // of 80, 79 is kept and 80 becomes Idle.
    if (exitState == 0xFFFFFFFFu || exitState < muiStateTableCount) return exitState;
    VK_LOG("hero", "F%u %s external control exit state %u unknown: Idle", camlog::Frame(), LogName(), exitState);
    return kHeroState_Idle;
}

bool BaseHeroVK::IsInteractingWithWebPPOrSwitch() {
    return GetCurrentState(0) == kHeroState_ExternalControl && (mucControlKind == 4 || mucControlKind == 5);
}

// Reads muiControlParam, mucControlKind and mhController, so these must be set before the state is
// entered. ExitExternalControl tests the same kind and flags to undo the work, so they must also
// stay unchanged while the state runs.
void BaseHeroVK::EnterExternalControl(uint32_t) {
    // 1.
    HandleForceWalk(false, false);
    // With both permissions off, the AllowMovementAndCombat call in UpdateExternalControl returns
    // at once until something sets mbAllowMovementAndCombat again. The exit step turns both back
    // on.
    mbMainAbilityAllowed = false;
    mbAllowMovementAndCombat = false;
    // 2.
    if (gpAPIGameObj != nullptr && mhController != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhController, nullptr, 1);
    // 3.
    const uint32_t flags = muiControlParam;
    if (gpAPIPhysic != nullptr) {
        // Bits 0x01 and 0x02 are opt-outs: a clear bit causes the action. With flags 0 the body
        // gets activation state 4 and loses its velocity; with 0x03 both are left as they were.
        if ((flags & 0x01) == 0) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
        if ((flags & 0x02) == 0) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        // Moves the flag bits to their places in the physics context: flags 0x05 give 0x04 | 0x01
        // = 0x05, and flags 0x11 give 0x04 | 0x02 = 0x06. The result replaces the whole context,
        // unlike ApplyControllerUpdate, which changes one bit.
        const uint32_t context = ((flags & 0x01) != 0 ? 0x04u : 0u) | ((flags & 0x04) != 0 ? 0x01u : 0u) |
                                 ((flags & 0x10) != 0 ? 0x02u : 0u);
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, context);
    }
    if (mucControlKind == 4) SetGravityY(0.0f);
    // 4.
    StopLayerCue(kAdditiveHurtNode);
    StopLayerCue(kExtraAdditiveLayer);
    // 5. An update that came before the state: applied once.
    if (mbControllerPending) {
        mbControllerPending = false;
        ApplyControllerUpdate();
    }
}

void BaseHeroVK::UpdateExternalControl(float dt) {
    // The escape needs the controller's permission from its latest applied record and a hero that
    // isn't stunned. The double jump is tried only when the web swing did not start.
    if (mbControllerEscape && !mbStunned && (CheckWebSwing(dt, false) || CheckDoubleJump())) {
        muiHurtFlags |= kHurtFlag_AcceptAnyAttacker;
    }
    AllowMovementAndCombat(dt);
}

// Returns true when the player has started something. The order gives web grabs, combos and jumps
// priority over plain movement; the combo nodes are reset only once those have been ruled out.
bool BaseHeroVK::AllowMovementAndCombat(float dt) {
    if (!mbAllowMovementAndCombat) return false;
    if (CheckWebGrabAndCombo(dt) || CheckJump()) return true;
    ResetComboNodesData(true);
    // The stick has to pass the threshold for a change of move type, but a web swing is tested
    // even with the stick at rest. This branch also withdraws the permission, so the next call
    // returns false at the first line; the grab and jump branch above leaves it set.
    if ((GetAnalogInput(nullptr, nullptr, kInputMoveX, kInputMoveY) > kForceWalkThreshold && CheckMoveTypeChange(dt)) ||
        CheckWebSwing(dt, false)) {
        mbAllowMovementAndCombat = false;
        mCombatFlow.bReadyWindow = false;
        return true;
    }
    return false;
}

// The result has the opposite sense to AllowMovementAndCombat: true means that the cancel window
// is still open and no move has used it. False covers both a window that was already closed and
// one that this call has just closed.
bool BaseHeroVK::AllowMovement() {
    if (!mCombatFlow.bCancelWindow) return false;
    if (GetAnalogInput(nullptr, nullptr, kInputMoveX, kInputMoveY) > kForceWalkThreshold && CheckMoveTypeChange(0.0f)) {
        mCombatFlow.bCancelWindow = false;
    }
    return !mCombatFlow.bCancelWindow;
}

// ---------------------------------------------------------------------------------------------
// Controller updates

void BaseHeroVK::HandleControllerUpdate(const void* data) {
    // A record sent at once is the sender's whole record; a posted one is as long as its post.
    const uint32_t posted = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    const size_t size = posted == GLPostedMessage::kUnknownSize ? ControllerUpdateMsgData::kWireSize : posted;
    ControllerUpdateMsgData record;
    // Parsed into a local record, so a refused update leaves the stored one untouched.
    if (!ControllerUpdateMsgData::FromBytes(data, size, &record)) {
        VK_LOG("hero", "F%u %s controller update of %u bytes refused", camlog::Frame(), LogName(), uint32_t(size));
        return;
    }
    // There is one slot: if two records come before the state is entered, the later one replaces
    // the earlier and is the one applied on entry.
    mControllerRecord = record;
    if (GetCurrentState(0) != kHeroState_ExternalControl) {
        mbControllerPending = true;
        return;
    }
    ApplyControllerUpdate();
}

// The steps run in a fixed order: stops and pauses first, then the new cue, then velocity,
// activation and the hit. A record that asks for both a stop and a play therefore clears the old
// cues before the new one begins.
void BaseHeroVK::ApplyControllerUpdate() {
    using R = ControllerUpdateMsgData;
    // Held by reference because the handle of the cue played below is written back into the stored
    // record.
    R& r = mControllerRecord;
    const uint32_t f = r.uiFlags;
    mbControllerEscape = (f & R::kFlag_Escape) != 0;
    AnimCueGetParams main, hurt;
    main.uiId = kMainLayer;
    hurt.uiId = kAdditiveHurtNode;
    if ((f & R::kFlag_StopCues) != 0) {
        StopLayerCue(kMainLayer);
        StopLayerCue(kAdditiveHurtNode);
        if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, false);
    }
    if ((f & R::kFlag_PauseCues) != 0 && gpAPIAnimation != nullptr) {
        gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, main, true);
        gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, hurt, true);
    }
    if ((f & R::kFlag_StopCue) != 0 && gpAPIAnimation != nullptr) gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, r.mStopCue);
    // NoAnim suppresses the whole branch, so the physics context and the move-by-animation values
    // stay as they were too.
    if ((f & R::kFlag_Play) != 0 && (f & R::kFlag_NoAnim) == 0) {
        // The record's node, the main layer when it names none.
        AnimCueGetParams node = r.mPlayNode;
        if (node.uiId == 0xFFFFFFFFu) node.uiId = kMainLayer;
        if (gpAPIAnimation != nullptr) r.uiPlayHandle = gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, node, &r.mPlay);
        if (gpAPIPhysic != nullptr) {
            // The context is read first so that its other bits survive: 0x04 becomes 0x05 with
            // MoveByAnim, and 0x05 becomes 0x04 without it.
            uint32_t context = gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr);
            if ((f & R::kFlag_MoveByAnim) != 0) {
                gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
                // The offsets and module flags are taken over only here. A play without MoveByAnim
                // clears the context bit but leaves the values of the last such play in place.
                mvMoveByAnimTranslation = BXVector3(r.afTranslationOffset[0], r.afTranslationOffset[1], r.afTranslationOffset[2]);
                mvMoveByAnimOrientation = BXVector3(r.afOrientationOffset[0], r.afOrientationOffset[1], r.afOrientationOffset[2]);
                muiMoveByAnimModuleFlags = (f & R::kFlag_ModuleFlags69) != 0 ? 69u : 0u;
                context |= 0x1u;
            } else {
                context &= ~0x1u;
            }
            gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, context);
        }
    }
    if ((f & R::kFlag_StopVelocity) != 0 && gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    if ((f & R::kFlag_Activation) != 0 && gpAPIPhysic != nullptr) {
        // Comes after the play branch, so an activation named in the record overrides the state 4
        // that MoveByAnim sets there. A ucActivation of 0 gives state 4 and any other value gives
        // 0.
        gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(r.ucActivation == 0 ? 4 : 0));
    }
    if ((f & R::kFlag_Hit) != 0 && gpAPILogic != nullptr) {
        HitData hit;
        hit.uiType = 2;
        hit.fForce = r.fHitForce;
        // The controller stands as both attacker and source, and the hit goes to the hero as a
        // posted message in wire form instead of being handled inside this update.
        hit.hAttacker = hit.hSource = mhController;
        uint8_t bytes[HitData::kWireSize];
        hit.ToBytes(bytes);
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_HitData, bytes, sizeof bytes, kPostQueue_Auto);
    }
}

void BaseHeroVK::ExitExternalControl(uint32_t next) {
    // A controller taking the hero over re-enters the state: the new controller's record stays
    // (the old one was told it was taken over).
    if (next == kHeroState_ExternalControl) return;
    // 1.
    if (mucControlKind == 4) SetGravityY(-GetGravityTuning());
    // 2.
    mbControllerEscape = false;
    mbMainAbilityAllowed = true;
    mbAllowMovementAndCombat = true;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
    // 3. Only a living controller hears of the end.
    if (IsAlive(mhController) && gpAPILogic != nullptr) {
        // The message carries the address of this local copy, which tells the controller which
        // hero was released. It goes out while mhController and the control flags are still set,
        // since the last step clears them.
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(mhController, nullptr, kMsg_ExternalControlEnded, &self);
    }
    // 4. The look along the object's forward axis; snapped unless a cut-scene follows.
    BUVector3 right, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    // Without the game object API the initial values stand, and the hero looks along +z with +y
    // up.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, &pos);
    if (next != kHeroState_InCutscene) {
        mLookHelper.SetLookAt(BXVector3(at), BXVector3(up));
        mLookHelper.TeleportLook(kGameObjHandle_Self, false);
        ++muiLookSnaps;
    }
    // 5.
    if (next != kHeroState_Death && next != kHeroState_InCutscene && gpAPIPhysic != nullptr) {
        // Death and the cut-scene are left out, so they receive the body with the activation and
        // velocity it had under the controller. For other states the hero starts at rest.
        gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        ++muiBodyResets;
    }
    // 6.
    mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    ResetComboNodesData(false);
    // 8.
    if ((muiControlParam & 0x02) == 0) KillWebRopes();
    // 9.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, kMass);
    // 10.
    mucControlKind = 6;
    mhController = kInvalidGameObjHandle;
    muiControlParam = 0;
    muiExitState = 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------------------------
// External-control modules

int32_t BaseHeroVK::HandleExternalControlModuleMessage(uint32_t message, void* data) {
    // The message data holds the bytes of a module pointer, not a module, so it is copied out
    // before use. Null data or a null pointer returns 0; the paths below return 1, even where a
    // stop finds nothing to do.
    VKExternalControlModule* module = nullptr;
    if (data == nullptr) return 0;
    std::memcpy(&module, data, sizeof module);
    if (module == nullptr) return 0;
    if (message == kMsg_ReleaseExternalControlModule) {
        module->UnregisterOwner();
        // A module that is still queued as the next one keeps its place here, because the coming
        // change of layer refers to it.
        if (mpExternalControlModule == module && GetNextModule(0) != module) mpExternalControlModule = nullptr;
        return 1;
    }
    if (message == kMsg_StopExternalControl) {
        if (module == mpPendingExternalControlModule) {
            // Stopped before it took the layer: it never will.
            mpPendingExternalControlModule = nullptr;
            module->UnregisterOwner();
            return 1;
        }
        // The layer comes back through Idle (the module holding it refuses ordinary requests).
        if (module == mpExternalControlModule && GetPendingState() == kHeroState_None) {
            mpExternalControlModule = nullptr;
            RequestState(kHeroState_Idle);
        }
        return 1;
    }
    // kMsg_StartExternalControl
    if (module != mpExternalControlModule && module != mpPendingExternalControlModule) module->RegisterOwner(this);
    const uint32_t state = GetCurrentState(0);
    // Before the hero has a first state there is no layer to change, so the module is only
    // remembered.
    if (state == kHeroState_None) {
        mpExternalControlModule = module;
        return 1;
    }
    // A module that needs the ground waits for the forced walk's idle on it (EnterForceWalkIdle).
    if (module->NeedToLandBeforeStart() && (GetPlayerStateFlags(state) & kPlayerStateFlag_OnGround) == 0) {
        mpPendingExternalControlModule = module;
        HandleForceWalk(true, true);
        return 1;
    }
    mpPendingExternalControlModule = nullptr;
    mpExternalControlModule = module;
    SetNextModule(module, 0);
    return 1;
}

// Null means that no module takes part in physics just now: there is none, it is not active, or it
// lacks the callback flag. Callers have to test the result each time, since an active module can
// end between calls.
VKExternalControlModule* BaseHeroVK::PhysicsModule() const {
    VKExternalControlModule* m = mpExternalControlModule;
    if (m == nullptr || !m->IsActive() || (m->GetModuleFlags() & VKExternalControlModule::kFlag_PhysicsCallbacks) == 0) {
        return nullptr;
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// The forced walk

void BaseHeroVK::InitForceWalkTurnSpeeds() {
    // Angles written as parts of pi: the speeds are 90 and 1080 degrees, the zone 22.5 and 180
    // degrees.
    mLookHelper.SetLookMaxSpeed(0.5f * kPi, 6.0f * kPi);
    mLookHelper.SetLookZone(kPi / 8.0f, kPi);
}

void BaseHeroVK::EnterForceWalkIdle(uint32_t previous) {
    // A module waiting for the hero on the ground takes the layer now.
    if (mpPendingExternalControlModule != nullptr && mpPendingExternalControlModule->NeedToLandBeforeStart()) {
        // Takes back the forced walk's settings before the hand-over. With the ground idle state
        // at Idle again, HandleForceWalkEvent stops reacting. The early return also skips the walk
        // animation and friction meant for a hero who stays here.
        muiGroundIdleState = kHeroState_Idle;
        mbWalkOnly = false;
        mbMainAbilityAllowed = true;
        mpExternalControlModule = mpPendingExternalControlModule;
        mpPendingExternalControlModule = nullptr;
        SetNextModule(mpExternalControlModule, 0);
        return;
    }
    InitRunIK();
    // After a cut-scene the pose is set with no blend time; from other states it blends over 0.1.
    const uint8_t transition = previous == kHeroState_InCutscene ? 0 : 1;
    const float blend = previous == kHeroState_InCutscene ? 0.0f : 0.1f;
    // Coming from ForceWalkMove the main animation needs no restart, because that state plays its
    // walk on the secondary tree and leaves the main one alone.
    if (previous != kHeroState_ForceWalkMove) PlayMainAnim(8, 1, transition, blend);
    const uint32_t walkIdle = GetAnim(24);
    if (walkIdle != kNoAnim) maSecondaryAnimTrees[0].Play(kForceWalkLayer, walkIdle, 1, transition, blend, 0.0f, 1.0f, 1.0f, 3);
    // Friction holds the standing body in place; ExitForceWalkIdle sets it back to 0 so that it
    // doesn't slow the walk.
    SetBodyFriction(1.0f);
}

void BaseHeroVK::ExitForceWalkIdle(uint32_t) { SetBodyFriction(0.0f); }

void BaseHeroVK::EnterForceWalkMove(uint32_t) {
    InitForceWalkTurnSpeeds();
    // Uses the same layer as the idle animation, so the walk replaces it. If the data has no walk
    // animation, the idle one stays on the layer.
    const uint32_t walk = GetAnim(25);
    if (walk != kNoAnim) maSecondaryAnimTrees[0].Play(kForceWalkLayer, walk, 1, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
}

void BaseHeroVK::UpdateForceWalkIdle(float dt) {
    UpdateOrientationFromInput(dt, false, true);
    UpdateForceWalkLeftRightBlend(dt);
    // Ground detection has to run before CheckFall, which decides on its result. A fall returns
    // before the stick is read, so it wins over starting to walk.
    UpdateGroundDetection();
    if (CheckFall(true)) return;
    // Strictly above the threshold: a stick of exactly 0.1 stays.
    if (GetAnalogInput(nullptr, nullptr, kInputMoveX, kInputMoveY) > kForceWalkThreshold) RequestState(kHeroState_ForceWalkMove);
}

void BaseHeroVK::UpdateForceWalkMove(float dt) {
    UpdateFootSound(dt);
    UpdateGroundDetection();
    UpdateOrientationFromInput(dt, false, true);
    UpdateForceWalkLeftRightBlend(dt);
    if (CheckFall(true)) return;
    // Strictly below, to match the strict test in the idle state: a stick held at exactly 0.1
    // keeps whichever state is current, so the two cannot alternate on it.
    if (GetAnalogInput(nullptr, nullptr, kInputMoveX, kInputMoveY) < kForceWalkThreshold) RequestState(kHeroState_ForceWalkIdle);
}

void BaseHeroVK::UpdateForceWalkLeftRightBlend(float dt) {
    // The event animation shares the lean layer, so the lean stays off it while one is recorded.
    if (muiForceWalkEventAnim != kNoAnim) return;
    const float lean = GetOrientationAnimBlendFactor(dt);
    // A factor that is not finite is dropped, and the last good lean and its animation stay.
    if (!std::isfinite(lean)) return;
    mfForceWalkLean = lean;
    // Only the sign picks the animation: 0.2 takes entry 27, while -0.2 and exactly 0 take 28.
    const uint32_t anim = GetAnim(lean > 0.0f ? 27 : 28);
    // Played only when the choice changes; otherwise the animation would restart on every update.
    if (anim != kNoAnim && anim != muiForceWalkLeanAnim) {
        maSecondaryAnimTrees[0].Play(kForceWalkLeanLayer, anim, 1, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
        muiForceWalkLeanAnim = anim;
    }
}

uint32_t BaseHeroVK::ForceWalkEventEntry(const BXVector3& d, const BXVector3& up, const BXVector3& right) {
    const float u = d * up, s = d * right;
    if (u <= 0.3f || std::fabs(s) >= 0.3f) return s > 0.0f ? 29 : 31;
    return 30;
}

void BaseHeroVK::HandleForceWalkEvent(const BUVector3& target) {
    if (muiGroundIdleState != kHeroState_ForceWalkIdle || gpAPIGameObj == nullptr) return;
    BUVector3 right, up, at, pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, &pos);
    const uint32_t entry = ForceWalkEventEntry(BXVector3(target) - BXVector3(pos), BXVector3(up), BXVector3(right));
    const uint32_t anim = GetAnim(entry);
    // Stored even when the entry has no animation. The lean update then sees kNoAnim and carries
    // on as before.
    muiForceWalkEventAnim = anim;
    if (anim != kNoAnim) maSecondaryAnimTrees[0].Play(kForceWalkLeanLayer, anim, 16, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
}

void BaseHeroVK::SetBodyFriction(float friction) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams params;
    // The current parameters are read first so that writing them back changes the friction alone.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.fFriction = friction;
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

// ---------------------------------------------------------------------------------------------
// OffLimitPushBack (14)

BXVector3 BaseHeroVK::OffLimitPushBackVelocity(const BXVector3& direction, uint8_t kind) {
    const uint32_t k = kind > 1 ? 1 : kind;
    BXVector3 v = direction * skfOffLimitPushBackAtOffset[k];
    // The upward speed replaces the direction's own y instead of adding to it. With an offset of
    // 5, for example, direction (1, 0.5, 0) gives x = 5, while y is the table's value and not 2.5.
    v.y = skfOffLimitPushBackUpOffset[k];
    return v;
}

void BaseHeroVK::EnterOffLimitPushBack(uint32_t) {
    InitMove();
    SetGravityY(-20.0f);
    const uint32_t kind = mucPushBackKind > 1 ? 1 : mucPushBackKind;
    // Kind 0 faces against the push and is thrown backwards; kind 1 faces the way it is pushed. A
    // direction close to zero keeps the present look, since it gives nothing to face.
    const BXVector3 look = kind == 1 ? mvPushBackDir : -mvPushBackDir;
    if (look.SquaredLength() > 1e-6f) mLookHelper.SetLookAt(look, BXVector3(0.0f, 1.0f, 0.0f));
    PlayMainAnim(skfOffLimitPushBackAnim[kind], 24, 1, 0.1f);
    // An animation missing from the data ends after a while all the same (as its end would).
    mfPushBackAnimLeft = GetAnim(skfOffLimitPushBackAnim[kind]) == kNoAnim ? kMissingHurtAnimTime : -1.0f;
    SetSafeLinearVelocity(OffLimitPushBackVelocity(mvPushBackDir, uint8_t(kind)));
    mucLandingKind = 2;
    // Sets bit 0x20 and clears 0x40 while keeping the rest: 0x41 becomes 0x21.
    muiPushBackFlags = (muiPushBackFlags | 0x20) & ~0x40u;
}

void BaseHeroVK::UpdateOffLimitPushBack(float dt) {
    mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    // A negative value means that no countdown runs, which is the normal case where the animation
    // exists.
    if (mfPushBackAnimLeft < 0.0f) return;
    mfPushBackAnimLeft -= dt;
    if (mfPushBackAnimLeft <= 0.0f) {
        // Back to the not-counting value, so Fall is requested once even if the state lasts for
        // another update.
        mfPushBackAnimLeft = -1.0f;
        RequestState(kHeroState_Fall);
    }
}

void BaseHeroVK::ExitOffLimitPushBack(uint32_t) {
    mvExitVelocity = GetSafeLinearVelocity();
    mbPushBack = false;
}

// ---------------------------------------------------------------------------------------------
// The autopilot

uint8_t BaseHeroVK::AutopilotNavigationMode(uint32_t flagWord, uint32_t state) {
    // The first match wins, so the order is a priority: flags 0x60 give crawl although 0x40 is set
    // too, and a set flag outranks the Fall state.
    if ((flagWord & 0x20) != 0) return AutopilotHelper::kNav_Crawl;
    if ((flagWord & 0x4000) != 0) return AutopilotHelper::kNav_Mode2;
    if ((flagWord & 0x40) != 0) return AutopilotHelper::kNav_Mode5;
    if (state == kHeroState_Fall) return AutopilotHelper::kNav_Fall;
    return AutopilotHelper::kNav_Ground;
}

float BaseHeroVK::GetAutopilotStick(float* x, float* y) {
    // The axes are refreshed before each reading, because the simulated stick is expressed
    // relative to the camera and that may have turned.
    mAutopilot.SetCameraAxes(mInputFrame.row[0], mInputFrame.row[1], mInputFrame.row[2]);
    const uint32_t state = GetCurrentState(0);
    const float m = mAutopilot.GetSimulatedAnalogInput(x, y, AutopilotNavigationMode(muiStateFlags, state));
    // The reading may have finished the trip. The autopilot is then switched off here, and the
    // value already computed is still returned for this call.
    if (!mAutopilot.IsActive()) StopAutopilot();
    return m;
}

void BaseHeroVK::StartAutopilot(GameObjHandle target, uint32_t nameCRC) {
    if (gpAPIGameObj == nullptr || target == kInvalidGameObjHandle) return;
    BUVector3 pos;
    gpAPIGameObj->GetPos(target, nullptr, nullptr, nullptr, nullptr, &pos);
    VK_LOG("hero", "F%u %s autopilot target 0x%08X at %.2f %.2f %.2f", camlog::Frame(), LogName(), nameCRC,
           double(pos.x), double(pos.y), double(pos.z));
    mAutopilot.SetNavigatedObject(kGameObjHandle_Self, mhSelf);
    // A refused target leaves mbAutopilot as it was, so the log can show a target line with no
    // "on" line after it.
    if (!mAutopilot.SetTargetPosition(BXVector3(pos))) return;
    mbAutopilot = true;
    VK_LOG("hero", "F%u %s autopilot on", camlog::Frame(), LogName());
}

void BaseHeroVK::StopAutopilot() {
    // Repeated stops do nothing, so both GetAutopilotStick and the stop action may call this
    // freely and one trip logs one "off".
    if (!mbAutopilot) return;
    mbAutopilot = false;
    mAutopilot.Stop();
    VK_LOG("hero", "F%u %s autopilot off", camlog::Frame(), LogName());
}

// False means that the record is not one of the three actions here and another handler may try it.
// True means that it was recognised, even if a missing target or name left nothing to do.
bool BaseHeroVK::HandleDrivenAction(const DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return false;
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    uint32_t size = 0, action = 0, name = 0xFFFFFFFFu;
    // The record's size word (0 in data that leaves it unset: the trigger has checked the
    // record's extent); a record too short for its parameter has none.
    std::memcpy(&size, record, 4);
    if (size != 0 && size < 8) return false;
    std::memcpy(&action, record + 4, 4);
    if (action != kAction_AutopilotToPoint && action != kAction_StopAutopilot && action != kAction_ForceWalkTo) return false;
    // The name takes bytes 12 to 15, so a stated size of 12 has none and 16 is the least that
    // does. Without it the name stays all ones, which for the forced walk selects the sender.
    const bool hasName = size == 0 || size >= 16;
    if (hasName) std::memcpy(&name, record + 12, 4);
    if (action == kAction_StopAutopilot) {
        StopAutopilot();
        return true;
    }
    if (action == kAction_AutopilotToPoint) {
        if (!hasName) return true;  // no target: nothing to do
        StartAutopilot(gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(264, name) : kInvalidGameObjHandle, name);
        return true;
    }
    // kAction_ForceWalkTo: the named object, or the sender for -1.
    GameObjHandle object = data->hSender;
    if (name != 0xFFFFFFFFu) object = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(264, name) : kInvalidGameObjHandle;
    // A name that finds no object ends here; it does not fall back to the sender.
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return true;
    BUVector3 pos;
    gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &pos);
    HandleForceWalkEvent(pos);
    return true;
}
