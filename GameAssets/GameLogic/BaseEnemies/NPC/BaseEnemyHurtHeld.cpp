// The enemy base: the hurt states that hold the enemy where it is, the stuck recovery that walks
// it back onto its nav mesh and the time freeze of the hero's time-paradox hit.
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Animation set ids: the first two are used while stuck, the last two in the time freeze, where
// kAnimParadoxAir is for an enemy off the ground.
constexpr uint32_t kAnimStuckIdle = 46, kAnimStuckWalk = 53, kAnimParadoxHeavy = 30, kAnimParadoxAir = 13;
constexpr uint32_t kParadoxHitType = 16, kEffectWeb = 3;
constexpr uint32_t kMetaClassCrasher = 12, kMetaClassMother = 4;
// The body data's word naming the freeze effect object (type 0x103).
constexpr uint32_t kOffBodyParadoxFX = 128, kFxObjectType = 0x103;

// Both the freeze's entry and its update ask this. The entry saves the health only when it is
// false and the update gives it back only when it is false, so the answer has to stay the same for
// the whole freeze.
bool HeavyForParadox(const BaseEnemy& e) {
    const uint32_t meta = e.mKnowledgeBank.GetEnemyMetaClass();
    return meta == kMetaClassCrasher || meta == kMetaClassMother;
}

// Selects the cue on the main node, so the pause at the end of the slow-down and the resume on
// exit reach the same cue.
AnimCueGetParams MainCue() {
    AnimCueGetParams sel;
    sel.uiId = BaseAI::kMainNodeCRC;
    return sel;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stuck recovery

void BaseEnemy::EnterCombatHurtStuck(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(mhOwnObject, nullptr, 7);
    // The update does its visibility and nav mesh queries only when this delay runs out. The
    // random length keeps enemies that got stuck together from all querying in the same frame.
    mfStateTimer = MathUtil::RandNbrf(0.1f, 0.3f);
    PlayAnimSet(kAnimStuckIdle, 1, 0.25f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

// Ends in one of three ways: a fall, TryFixStuck while out of view, or standing on the current nav
// mesh again. Otherwise each expired delay turns the enemy towards the nearest mesh and keeps it
// walking. With a delay of 0.2 and a dt of 0.016 the check runs on the 13th frame.
void BaseEnemy::UpdateCombatHurtStuck(float dt) {
    if (CheckFall()) return;
    mfStateTimer -= dt;
    if (!(mfStateTimer < 0.0f)) return;
    mfStateTimer = MathUtil::RandNbrf(0.1f, 0.3f);
    // Without a camera or the 3D object API the enemy counts as not visible and takes the
    // TryFixStuck path.
    const GameObjHandle cam = gpAPICamera != nullptr ? gpAPICamera->GetRenderCam(0) : kInvalidGameObjHandle;
    const bool visible = gpAPI3dObj != nullptr && cam != kInvalidGameObjHandle && gpAPI3dObj->IsVisibleInCam(mhOwnObject, nullptr, cam, nullptr);
    if (!visible) {
        // Out of view only the stuck detection's own fix ends it.
        if (TryFixStuck()) SetNextState(muiStuckResumeState, kMainLayer);
        return;
    }
    const BXVector3 pos = OwnPos();
    const NavMeshHandle own = mPathModule.mModule.mCurrentNavMesh;
    // An index of 0 or more means the point was found on the mesh. The velocity is cleared before
    // the state changes, so the resumed state does not inherit the walk's motion.
    if (PathfindingManager::FindNavMeshTriIdxFromPoint(own, pos, 0xFFFFFFFFu, 20.0f, 2.0f) >= 0) {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhOwnObject, nullptr, BXVector3(0.0f, 0.0f, 0.0f));
        SetNextState(muiStuckResumeState, kMainLayer);
        return;
    }
    NavMeshHandle mesh;
    BXVector3 centre = pos;
    // The ray runs from 2 above the enemy to 50 below it: at height 10 it goes from 12 down to
    // -40. With no hit the enemy stays as it is until the next delay runs out.
    const int32_t tri = PathfindingManager::FindNearestNavIndexFromRayOnAllNavMeshOptimized(
        pos + BXVector3(0.0f, 2.0f, 0.0f), pos - BXVector3(0.0f, 50.0f, 0.0f), &mesh, &centre);
    if (tri < 0) return;
    BXVector3 towards = centre - pos;
    // Without its height the direction stays at right angles to the up vector passed below. A
    // centre straight above or below leaves no length, and the test stops Normalize from dividing
    // by zero.
    towards.y = 0.0f;
    if (!(towards.SquaredLength() > 1e-6f)) return;
    towards.Normalize();
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(mhOwnObject, nullptr, &up, &towards, nullptr);
    const uint32_t walk = ResolveAnimSet(kAnimStuckWalk);
    const uint32_t playing = gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCueGetPlayingAnim(kGameObjHandle_Self, nullptr, MainCue())
                                                       : 0xFFFFFFFFu;
    // The walk starts only if it is not already playing, so repeated checks do not restart it. An
    // unresolved walk is tested by itself, because the playing id is also 0xFFFFFFFF without the
    // animation API and the two would look equal.
    if (walk == 0xFFFFFFFFu || playing != walk) PlayAnimSet(kAnimStuckWalk, 1, 0.25f, 0, 1, 1.0f, 0.0f, false, nullptr);
    mPathModule.SetCurrentNavMeshInfo(mesh.hEnvironment, mesh.uiIndex, uint32_t(tri));
    VK_LOG("enemy", "F%u %s stuck walks back to nav mesh", camlog::Frame(), LogName());
}

// ---------------------------------------------------------------------------------------------
// Time freeze

void BaseEnemy::EnterCombatHurtTimeParadox(uint32_t) {
    // Freezes the enemy where it is: no gravity, friction at 1 and an animation that the update
    // slows to a stop. ExitCombatHurtTimeParadox undoes the gravity, friction, effect and cue
    // changes, so a new one made here needs its counterpart there.
    AIKnowledgeBank& bank = mKnowledgeBank;
    const camparams::Reader body(DataRecord(muiBodyDataCRC));
    const uint32_t fxCRC = body.U32(kOffBodyParadoxFX, 0xFFFFFFFFu);
    if (fxCRC != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
        const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kFxObjectType, fxCRC);
        if (fx != kInvalidGameObjHandle) {
            FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, fx, 0xFFFFFFFFu, nullptr, nullptr, nullptr,
                                                        false, true, &mParadoxFX);
        }
    }
    if (bank.muiLastHitType == kParadoxHitType && gpAPILogic != nullptr) {
        // Sent and not posted, because the attacker's answer comes back through the pointer and
        // the log line below already reads it.
        gpAPILogic->SendMessage(bank.mhLastAttacker, nullptr, kMsg_GetTimeParadoxTimeLeft, &mfHitParadoxTime);
    }
    uint32_t entry = kAnimParadoxHeavy;
    if (!HeavyForParadox(*this)) {
        mbGivesTimeFlux = false;
        // The real health is put aside while the enemy stands at 1; the update restores it when
        // the freeze time runs out.
        muiSavedHealth = bank.muiHealth;
        bank.muiHealth = 1;
        entry = bank.mbOnGround != 0 ? uint32_t(9 + MathUtil::RandNbr(0, 5)) : kAnimParadoxAir;
    }
    PlayAnimSet(entry, 8, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    const float duration = GetAnimDuration(0);
    // Read after PlayAnimSet so that it is the new animation's length. A length of 0.8 gives a
    // time between 0.25 and 0.8; one of 0.2 lowers both bounds to 0.2.
    mfStateTimer = MathUtil::RandNbrf(duration < 0.25f ? duration : 0.25f, duration);
    DisableGravity();
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(mhOwnObject, nullptr, params);
        // Only the friction is saved. The other parameters are read first and written back
        // unchanged.
        mfSavedPhysicParam = params.fFriction;
        params.fFriction = 1.0f;
        gpAPIPhysic->SetPhysicParams(mhOwnObject, nullptr, params);
    }
    mHitHelper.mpfnBlockFilter = nullptr;
    mHitHelper.muiBlockTypeMask = 1;
    mHitHelper.musBlockSubtypeMask = 0;
    // Clears the hit that caused the freeze, or the first update would handle it as a new one.
    bank.mucLastHitOutcome = 0;
    VK_LOG("enemy", "F%u %s time freeze %.2f", camlog::Frame(), LogName(), double(mfHitParadoxTime));
}

void BaseEnemy::UpdateCombatHurtTimeParadox(float dt) {
    AIKnowledgeBank& bank = mKnowledgeBank;
    const bool heavy = HeavyForParadox(*this);
    // A new hit during the freeze. The outcome is cleared on each path, so one hit is handled
    // once: a web starts the stunned module, another time-paradox hit renews the time left, and
    // any other hit pushes back a heavy enemy but is dropped for the rest.
    if (bank.mucLastHitOutcome != 0 && bank.mucLastHitOutcome != 2) {
        if (bank.muiLastHitWord1 == kEffectWeb) {
            SetNextModule(&mWebStunnedModule, kWebStunnedLayer);
            bank.mucLastHitOutcome = 0;
            return;
        }
        if (bank.muiLastHitType == kParadoxHitType) {
            if (gpAPILogic != nullptr) gpAPILogic->SendMessage(bank.mhLastAttacker, nullptr, kMsg_GetTimeParadoxTimeLeft, &mfHitParadoxTime);
        } else if (heavy) {
            bank.mucLastHitOutcome = 0;
            SetNextHurtState(kState_CombatHurtPushBack, kMainLayer);
            return;
        }
        bank.mucLastHitOutcome = 0;
    }
    if (mfHitParadoxTime > 0.0f) {
        mfHitParadoxTime -= dt;
        if (mfHitParadoxTime < 0.0f) {
            if (!heavy) bank.muiHealth = muiSavedHealth;
            SetNextState(kState_CombatIdle, kMainLayer);
            return;
        }
    }
    if (mfStateTimer > 0.0f) {
        mfStateTimer -= dt;
        // Within the last second the time left is also the speed: 0.5 left plays at half speed.
        // Below zero the cue is paused, once only, since the outer test then fails.
        if (mfStateTimer <= 1.0f && mfStateTimer >= 0.0f) SetAnimSpeed(0, mfStateTimer);
        if (mfStateTimer < 0.0f && gpAPIAnimation != nullptr) gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, MainCue(), true);
    }
}

void BaseEnemy::ExitCombatHurtTimeParadox(uint32_t) {
    // Takes down the web module that a hit during the freeze may have started on this layer.
    SetNextModule(nullptr, kWebStunnedLayer);
    mParadoxFX.StopAndForget();
    EnableGravity();
    if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, MainCue(), false);
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams params;
        // Reads the current parameters again, so only the friction returns to its old value and
        // other changes made meanwhile survive.
        gpAPIPhysic->GetPhysicParams(mhOwnObject, nullptr, params);
        params.fFriction = mfSavedPhysicParam;
        gpAPIPhysic->SetPhysicParams(mhOwnObject, nullptr, params);
    }
}
