// The laser grab module: the intro that aims and fires the beam, the connection and the hold.
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/DuskfellLaserGrabModule.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/GrabModule.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/OwnerAnim.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Platform/Os/Log.h"

// Runs the beam grab as two working states on top of BaseModule. RegisterEnemy has to supply the
// enemy before Activate, which takes the knowledge bank that Target() reads, copies the laser
// object and requests GrabIntro. When the intro animation ends, the beam is shown and the module
// posts itself a message; its handler, Connect, takes control of the target and requests Grabbed.
// The hold timer then ends the module and leaves the owner's next state in muiOwnerNextState.
// Deactivate releases the target and kills the laser copy, whichever state was running.
DuskfellLaserGrabModule::DuskfellLaserGrabModule() : BaseModule(kStateCount, 1) {
    SetStateFn(kState_GrabIntro, UpdateFn(&DuskfellLaserGrabModule::UpdateGrabIntro), StateFn(&DuskfellLaserGrabModule::EnterGrabIntro),
               StateFn(&DuskfellLaserGrabModule::ExitGrabIntro));
    SetStateFn(kState_Grabbed, UpdateFn(&DuskfellLaserGrabModule::UpdateGrabbed), StateFn(&DuskfellLaserGrabModule::EnterGrabbed),
               StateFn(&DuskfellLaserGrabModule::ExitGrabbed));
    // States 2 and 3 have no behaviour and are never entered.
}

DuskfellLaserGrabModule::~DuskfellLaserGrabModule() = default;

void DuskfellLaserGrabModule::RegisterEnemy(BaseEnemy* owner) {
    mpEnemy = owner;
    // The owner is registered with the base once; a later call changes mpEnemy alone.
    if (owner != nullptr && GetOwner() == nullptr) RegisterOwner(owner);
}

// Gives the invalid handle until Activate has set the bank, and also while the bank has no target,
// so callers test the handle instead of the pointers.
GameObjHandle DuskfellLaserGrabModule::Target() const {
    if (mpOwnerBank == nullptr || mpOwnerBank->mpTarget == nullptr) return kInvalidGameObjHandle;
    return mpOwnerBank->mpTarget->hTarget;
}

GameObjHandle DuskfellLaserGrabModule::OwnHandle() const { return mpEnemy != nullptr ? mpEnemy->mhOwnObject : kInvalidGameObjHandle; }

void DuskfellLaserGrabModule::LogState(uint32_t state) const {
    VK_LOG("enemy", "F%u %s laser grab %u", camlog::Frame(), mpEnemy != nullptr ? mpEnemy->LogName() : "?", state);
}

void DuskfellLaserGrabModule::End(uint32_t ownerState) {
    // The owner's state is stored before the module is marked as ended, so it is in place when the
    // end is noticed.
    muiOwnerNextState = ownerState;
    SetNextState(kState_Ended, 0);
}

DuskfellLaserGrabModule::BeamFrame DuskfellLaserGrabModule::BeamFrameFor(const BXVector3& hand, const BXVector3& aim) {
    BXVector3 at = aim - hand;
    // Hand and aim closer than about 1e-6 units give no usable direction, so the beam falls back
    // to +Z.
    if (at.SquaredLength() <= 1e-12f) at = BXVector3(0.0f, 0.0f, 1.0f);
    BXMatrix3 m;
    m.FromAtAndWantedUp(at, BXVector3(0.0f, 1.0f, 0.0f));
    return BeamFrame{m.row[1], m.row[2]};
}

void DuskfellLaserGrabModule::Activate() {
    mpOwnerBank = mpEnemy != nullptr ? &mpEnemy->mKnowledgeBank : nullptr;
    // State 7 is the default hand-over; UpdateGrabbed passes it on unless something has replaced
    // it by then.
    muiOwnerNextState = 7;
    const GameObjHandle own = OwnHandle();
    if (gpAPIGameObj != nullptr && own != kInvalidGameObjHandle) gpAPIGameObj->AddGroupMask(own, nullptr, kGroupGrabbing);
    mhLaserObject = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle laser = gpAPIGameObj->FindGameObjFromCRC(kLaserObjectType, kLaserCRC);
        // The found object serves as a template: this module works on its own copy, which
        // Deactivate can kill without touching the original.
        if (laser != kInvalidGameObjHandle) mhLaserObject = gpAPIGameObj->Copy(laser, nullptr, nullptr, 0);
    }
    SetNextState(kState_GrabIntro, 0);
}

void DuskfellLaserGrabModule::Deactivate() {
    // Unlike the grab from behind, the target is not asked whether it is a decoy before its
    // primitive's flag is cleared.
    if (gpAPIPhysic != nullptr && mpEnemy != nullptr) {
        const GameObjHandle own = OwnHandle();
        const int32_t i = mpEnemy->mpEnemyParams != nullptr
                              ? gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mpEnemy->mpEnemyParams->uiBodyPrimCRC)
                              : -1;
        // A primitive that was not found (-1) falls back to index 0, because the call takes an
        // unsigned index.
        if (own != kInvalidGameObjHandle) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(own, nullptr, i < 0 ? 0 : uint32_t(i), kNoCollideHold);
        const GameObjHandle target = Target();
        if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            uint32_t prim = 0;
            // The target reports which of its primitives to use; prim stays 0 if it writes
            // nothing.
            gpAPILogic->SendMessage(target, nullptr, kMsg_GetMainPrimitive, &prim);
            gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(target, nullptr, prim, kNoCollideHold);
        }
    }
    if (gpAPIGameObj != nullptr && OwnHandle() != kInvalidGameObjHandle) gpAPIGameObj->RemoveGroupMask(OwnHandle(), nullptr, kGroupGrabbing);
    StopGrabbingExternalControl();
    // The copy belongs to this module. Clearing the handle afterwards keeps a second Deactivate
    // from killing it again.
    if (mhLaserObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(mhLaserObject, nullptr);
    mhLaserObject = kInvalidGameObjHandle;
}

// Shares the static helper of GrabModule, which also fills mhTargetAnims with the animations the
// target reports. Connect plays entry 0 of them.
void DuskfellLaserGrabModule::StartGrabbingExternalControl() { GrabModule::StartExternalControl(Target(), OwnHandle(), mhTargetAnims); }

void DuskfellLaserGrabModule::StopGrabbingExternalControl() { GrabModule::StopExternalControl(Target(), OwnHandle()); }

int32_t DuskfellLaserGrabModule::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LaserConnected) {
        Connect();
        return 1;
    }
    return BaseModule::HandleMessage(message, data);
}

// Takes control of the target if nobody holds it, and gives up if another controller does. The
// controller is queried twice: first to see whether the target is free, then to see whether it
// accepted.
void DuskfellLaserGrabModule::Connect() {
    const GameObjHandle target = Target();
    const GameObjHandle own = OwnHandle();
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint32_t controller = kInvalidGameObjHandle;
    gpAPILogic->SendMessage(target, nullptr, kMsg_GetExternalController, &controller);
    if (controller == kInvalidGameObjHandle) {
        StartGrabbingExternalControl();
    } else if (controller != own) {
        // Someone else already controls the target, so the owner goes back to combat idle and the
        // other controller is left alone.
        End(BaseEnemy::kState_CombatIdle);
        return;
    }
    controller = kInvalidGameObjHandle;
    gpAPILogic->SendMessage(target, nullptr, kMsg_GetExternalController, &controller);
    // The hold starts only once the target names this enemy as its controller; having asked for
    // control is not enough.
    if (controller == own) SetNextState(kState_Grabbed, 0);
    mucLaserFlags |= kFlag_Connected;
    ControllerUpdateMsgData u;
    u.uiFlags = ControllerUpdateMsgData::kFlag_Play;
    u.mPlayNode = mTargetCueParams[0];
    u.mPlay.hCueRes = mhTargetAnims[0];
    u.mPlay.uiFlags = 8;
    u.mPlay.uiTransKind = 2;
    u.mPlay.fTransTime = 0.1f;
    gpAPILogic->SendMessage(target, nullptr, kMsg_ControllerUpdate, &u);
}

// GrabIntro: aim and fire the beam.

void DuskfellLaserGrabModule::EnterGrabIntro(uint32_t) {
    LogState(kState_GrabIntro);
    owneranim::Play(mpEnemy, kAnimIntro, 24);
    mucLaserFlags &= uint8_t(~kFlag_Connected);
    mbBeamFired = false;
}

// Stretches the beam between two bones of the laser copy: the start bone goes to the hand and the
// end bone to the aim point. UpdateGrabIntro calls it on each update, so the beam follows both as
// they move.
void DuskfellLaserGrabModule::PlaceBeam() {
    if (mpEnemy == nullptr || mpOwnerBank == nullptr || gpAPI3dObj == nullptr) return;
    static uint32_t suiHandProjectileBoneIndex = 0xFFFFFFFFu;
    // The index is kept in a static shared by the instances of this class; while it is still
    // 0xFFFFFFFF the lookup is repeated.
    if (suiHandProjectileBoneIndex == 0xFFFFFFFFu) suiHandProjectileBoneIndex = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kHandBoneCRC);
    BUVector3 h(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, suiHandProjectileBoneIndex, nullptr, nullptr, nullptr, &h);
    const BXVector3 hand(h.x, h.y, h.z);
    const BXVector3& aim = mpOwnerBank->mvTargetAimPos;
    // Recorded before the laser test, so the end point is known even when there is no laser copy.
    mvBeamEnd = aim;
    if (mhLaserObject == kInvalidGameObjHandle) return;
    static uint32_t suiStartBoneIdx = 0xFFFFFFFFu, suiEndBoneIdx = 0xFFFFFFFFu;
    if (suiStartBoneIdx == 0xFFFFFFFFu) suiStartBoneIdx = gpAPI3dObj->FindBoneIndexFromCRC(mhLaserObject, nullptr, kStartBoneCRC);
    if (suiEndBoneIdx == 0xFFFFFFFFu) suiEndBoneIdx = gpAPI3dObj->FindBoneIndexFromCRC(mhLaserObject, nullptr, kEndBoneCRC);
    const BeamFrame f = BeamFrameFor(hand, aim);
    const BUVector3 up(f.vUp.x, f.vUp.y, f.vUp.z), fwd(f.vForward.x, f.vForward.y, f.vForward.z), back(-fwd.x, -fwd.y, -fwd.z);
    const BUVector3 end(aim.x, aim.y, aim.z);
    gpAPI3dObj->BoneSetWorldPos(mhLaserObject, nullptr, suiStartBoneIdx, &up, &fwd, &h);
    // The end bone gets the reversed forward, so the two ends of the beam face each other.
    gpAPI3dObj->BoneSetWorldPos(mhLaserObject, nullptr, suiEndBoneIdx, &up, &back, &end);
}

void DuskfellLaserGrabModule::UpdateGrabIntro(float) {
    if (mpEnemy == nullptr || mpOwnerBank == nullptr) return;
    // The owner keeps turning to the target's position for the whole intro, before and after the
    // shot.
    mpEnemy->UpdateInstantLookAtPoint(mpOwnerBank->mvTargetPos);
    // mbBeamFired makes this block run once per intro; EnterGrabIntro resets it.
    if (!mbBeamFired && owneranim::Ended(mpEnemy, kAnimIntro)) {
        mbBeamFired = true;
        owneranim::Play(mpEnemy, kAnimBeam, 1);
        if (gpAPIGameObj != nullptr && mhLaserObject != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhLaserObject, nullptr, 1);
        // The connection is posted instead of calling Connect here, so it arrives through
        // HandleMessage, which is the one place that calls Connect.
        if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_LaserConnected, nullptr, kPostQueue_Auto);
        if (mhLaserObject != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
            const uint32_t start = gpAPI3dObj->FindBoneIndexFromCRC(mhLaserObject, nullptr, kStartBoneCRC);
            const uint32_t end = gpAPI3dObj->FindBoneIndexFromCRC(mhLaserObject, nullptr, kEndBoneCRC);
            // The effects hang on the beam's bones and so move with it. Their instance handles are
            // kept for KillBeamFX.
            mhBeamStartFXInstance = FXUtil::StartFxEventParentAtBone(mhLaserObject, nullptr, mhBeamStartFX, start, nullptr, nullptr, nullptr, false, false);
            mhBeamEndFXInstance = FXUtil::StartFxEventParentAtBone(mhLaserObject, nullptr, mhBeamEndFX, end, nullptr, nullptr, nullptr, false, false);
        }
    }
    PlaceBeam();
}

void DuskfellLaserGrabModule::KillBeamFX() {
    for (GameObjHandle* fx : {&mhBeamStartFXInstance, &mhBeamEndFXInstance}) {
        // An effect may already be gone by itself, so it is killed only if it still lives. The
        // handle is cleared either way, which makes a repeated call do nothing.
        if (*fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(*fx, nullptr)) {
            gpAPIGameObj->KillWithChildren(*fx, nullptr);
        }
        *fx = kInvalidGameObjHandle;
    }
}

void DuskfellLaserGrabModule::ExitGrabIntro(uint32_t) {
    // The laser is only switched off here; the copy lives on until Deactivate.
    if (gpAPIGameObj != nullptr && mhLaserObject != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhLaserObject, nullptr, 0);
    KillBeamFX();
}

// Grabbed: the hero held for one second of the module's own updates.

void DuskfellLaserGrabModule::EnterGrabbed(uint32_t) {
    LogState(kState_Grabbed);
    mfHoldTimer = kHoldSeconds;
}

void DuskfellLaserGrabModule::UpdateGrabbed(float dt) {
    // With updates of 0.25 s the timer runs 0.75, 0.5, 0.25, 0, and the fourth update ends the
    // hold.
    mfHoldTimer -= dt;
    if (mfHoldTimer <= 0.0f) End(muiOwnerNextState);
}

// Releases the target however the hold was left. Deactivate asks again, but a release is not sent
// once the target names another controller.
void DuskfellLaserGrabModule::ExitGrabbed(uint32_t) { StopGrabbingExternalControl(); }
