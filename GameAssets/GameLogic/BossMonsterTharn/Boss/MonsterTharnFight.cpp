// The tendril boss's fight shared by both stages: pursuit (Start, Idle, Walk, Rotate, the far
// checks, range taunts), the floor attack, the angry reaction when every tendril is down, death,
// the hits of the boss and of its tendrils, animation events, grunts, paths and messages.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/MultiTentacleManager.h"
#include "GameAssets/GameLogic/BossMonsterTharn/Boss/MonsterTharn.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Platform/Os/Log.h"

namespace {

// Message numbers without a named kMsg_ constant of their own; HandleMessage switches on these
// four, and HandleRedirectionMessage compares a tendril's forwarded message with kMsgCollision.
constexpr uint32_t kMsgTimer = 5, kMsgAnimEvent = 6, kMsgCollision = 7, kMsgDamperUpdate = 105;
// The grunt table (kinds: Enums::MonsterTharnGruntType_e in the data's terms): the entries at 12 (GLArgBlockArray), the voice bone at 16; entry fields.
constexpr uint32_t kGruntEntries = 12, kGruntLineA = 12, kGruntSound = 16, kGruntLineB = 20, kGruntWeightA = 24,
                   kGruntWeightB = 28, kGruntWeightNone = 32, kGruntBytes = 36;
// Distance past which UpdateLongDistance asks for the floor attack. It is fixed here, whereas the
// walk's other range checks take fFarDist and fNearDist from the parameter block.
constexpr float kFar = 30.0f;

// Drops the height and scales the rest to unit length, so (3, 5, 4) gives (0.6, 0, 0.8). A vector
// with almost no horizontal part gives zero instead of dividing by a tiny length, so callers must
// be ready for a zero direction.
BXVector3 Flat(const BXVector3& v) {
    BXVector3 f(v.x, 0.0f, v.z);
    const float l = f.Length();
    return l > 1e-6f ? f * (1.0f / l) : BXVector3(0.0f, 0.0f, 0.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pursuit

void MonsterTharn::EnterCombat(uint32_t) {
    mKnowledgeBank.SetCombatWantedRow(5);
    mKnowledgeBank.SetInCombat(true);
    // The invalid handle means no combat target is named here. The 19 on the next line is the same
    // number HandleMessage answers to kMsg_GetEnemyClass, so the two should be changed together.
    CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, kInvalidGameObjHandle);  // kMsg_CombatAddUnslottedEnemy
    EnemyGroupManager::RegisterCombatEnemy(mhOwnObject, 19);  // kMsg_EnemyGroupRegister
}
void MonsterTharn::UpdateCombat(float) {}
void MonsterTharn::ExitCombat(uint32_t) {
    // Undoes both registrations of EnterCombat. An exit that skipped either would leave the boss
    // counted as a combat enemy after it has left the fight.
    mKnowledgeBank.SetInCombat(false);
    EnemyGroupManager::UnregisterCombatEnemy(mhOwnObject);  // kMsg_EnemyGroupUnregister
}

void MonsterTharn::EnterStart(uint32_t) {
    SendActionList(MonsterTharnArgs::kOffStartIdle);
    Play(0, 1, 0.0f);
}
void MonsterTharn::UpdateStart(float) {
    // The boss waits in Start until mbStartSignal is raised. The signal is cleared as it is used,
    // so a later stay in Start waits for a new one.
    if (!mbStartSignal) return;
    mbStartSignal = 0;
    SetPursuitState();
}
void MonsterTharn::ExitStart(uint32_t) {}

void MonsterTharn::EnterIdle(uint32_t) {
    SendActionList(MonsterTharnArgs::kOffStartIdle);
    Play(0, 1);
    mfStateTimer = 0.0f;
}
void MonsterTharn::UpdateIdle(float dt) {
    mfStateTimer += dt;
    UpdateLookAt(dt, 1.0f);
    // The first idle is a short pause: 1 second with four tendrils, otherwise just until the timer
    // is above zero. Once mbFirstIdle is cleared, Idle hands over to SetPursuitState on every
    // update, so it lasts only while the pursuit keeps choosing it.
    if (mbFirstIdle) {
        const float wait = muiTendrilCount < 4 ? 0.0f : 1.0f;
        if (!(mfStateTimer > wait)) return;
        mbFirstIdle = 0;
    }
    SetPursuitState();
}
void MonsterTharn::ExitIdle(uint32_t) {}

void MonsterTharn::EnterWalk(uint32_t previous) {
    SendActionList(MonsterTharnArgs::kOffWalkEnter);
    // Row 16 leads into the walk loop and makes sense only from a standing state, so after Idle,
    // Teleport or StunHurt it plays first with 17 queued behind it. From any other state, such as
    // Rotate, the loop starts directly.
    if (previous == kState_Idle || previous == kState_Teleport || previous == kState_StunHurt) {
        Play(16, 24);
        Queue(17, 24, 0.0f);
    } else {
        Play(17, 24);
    }
    // The path point starts at the hero as well, so it holds a usable place until
    // UpdateAdvanceInPath supplies a real one.
    mvPathGoal = mvPathPoint = TargetPos();
    GetPath(mvPathGoal, AIPathRequest());
    // With equal normal and far speeds there is no angry walk at all, whatever the distance.
    mbAngryWalk = (Dist() >= mArgs.fFarDist && mfWalkFar != mfWalkNormal) ? 1 : 0;
    TryPlayGrunt(mbAngryWalk ? 2 : 3);
}

void MonsterTharn::UpdateWalk(float dt) {
    // 1.
    if (FlatDist() > mArgs.fFarDist) mbAngryWalk = mfWalkFar != mfWalkNormal ? 1 : 0;
    // The gap between the two distances stops the gait from flickering. With the defaults 14 and
    // 8, a hero at 15 turns the angry walk on, at 10 it stays as it was, and at 7 it goes off.
    if (FlatDist() < mArgs.fNearDist) mbAngryWalk = 0;
    mfWalkCurrent = mbAngryWalk ? mfWalkFar : mfWalkNormal;
    // 2.
    if (RowCompleted(17) || RowCompleted(18)) {
        // The row is swapped only when the current loop has completed, so the steps are not cut
        // off. mfWalkCurrent has already changed above, which means speed and row can differ for
        // the rest of one loop.
        Play(mbAngryWalk ? 18 : 17, 24, 0.0f);
        TryPlayGrunt(mbAngryWalk ? 2 : 3);
    }
    // 3, 4.
    if (UpdatePreGrab(dt)) return;
    if (UpdateLongDistance(dt)) return;
    // A false return does not prove that Walk was kept: UpdateLongDistance can request the floor
    // attack and still return false. The state is therefore tested again before any steering.
    if (GetCurrentState(kMainLayer) != kState_Walk) return;
    // While the path request is still queued there is no route to follow, and asking again each
    // frame would only replace the waiting request.
    if (mPathModule.mModule.mucState == PathfindingModule::kState_Queued) return;
    // 5.
    const uint32_t result = UpdateAdvanceInPath(dt, true, &mvPathPoint);
    // Results 0, 4 and 5 ask for a new path to where the hero stands now; 2 and 3 end this update
    // without steering; any other result goes on to the checks below.
    switch (result) {
        case 0: case 4: case 5:
            mvPathGoal = TargetPos();
            GetPath(mvPathGoal, AIPathRequest());
            return;
        case 2: case 3:
            return;
        default:
            break;
    }
    // The limit is a squared length, so the path is renewed once the hero is about 2.24 units from
    // the goal: 2 units gives 4 and keeps it, 3 gives 9 and renews it. Measuring from the stored
    // goal, not from the last frame, lets a slow drift add up.
    if ((TargetPos() - mvPathGoal).SquaredLength() > 5.0f) {
        mvPathGoal = TargetPos();
        GetPath(mvPathGoal, AIPathRequest());
        return;
    }
    const BXVector3 dir = Flat(mvPathPoint - OwnPos());
    // Standing on the path point leaves no direction. Without this return the zero vector would
    // give a dot of 0, which NeedsTurn takes as a reason to turn.
    if (dir.SquaredLength() < 1e-6f) return;
    // Must be stored before Rotate is requested: GetRotationAnimIndex picks the turn row from
    // mvTurnDir, not from the hero's position at that time.
    mvTurnDir = dir;
    if (NeedsTurn(OwnForward().Dot(mvTurnDir))) SetNextState(kState_Rotate, kMainLayer);
}
void MonsterTharn::ExitWalk(uint32_t) {}

int32_t MonsterTharn::GetRotationAnimIndex() const { return RotationRow(OwnForward().Dot(mvTurnDir), OwnRight().Dot(mvTurnDir)); }

void MonsterTharn::EnterRotate(uint32_t) {
    SendActionList(MonsterTharnArgs::kOffRotate);
    const int32_t row = GetRotationAnimIndex();
    VK_LOG("boss", "F%u %s rotate d %.4f s %.4f row %d", camlog::Frame(), LogName(), double(OwnForward().Dot(mvTurnDir)),
           double(OwnRight().Dot(mvTurnDir)), row);
    // UpdateWalk asks for a turn only while |d| is below 0.75, and RotationRow refuses only above
    // 0.75, so a walk normally gets a row. The guard covers a facing that changed in between or
    // another way into Rotate; without it -1 would be cast to a huge row index.
    if (row < 0) {
        SetPursuitState();
        return;
    }
    Play(uint32_t(row), 24);
}
void MonsterTharn::UpdateRotate(float) {
    // One of two ways out of the turn: any turn row that completes ends it, not just the one
    // EnterRotate chose.
    for (uint32_t row : uiRotationAnims) {
        if (RowCompleted(row)) {
            SetPursuitState();
            return;
        }
    }
    const BXVector3 front = Flat(OwnForward()), to = Flat(mvPathPoint - OwnPos());
    // The other way out, before the row ends. The path point is compared afresh, and the absolute
    // value also accepts a point straight behind, in line with NeedsTurn. A point directly
    // underfoot gives a zero direction and so no alignment.
    if (std::fabs(front.Dot(to)) > sfWanted) SetPursuitState();
}
void MonsterTharn::ExitRotate(uint32_t) {}

// Returns true only when it has requested the teleport. A floor attack requested in the first step
// does not end the method, and the caller has to notice that by itself.
bool MonsterTharn::UpdateLongDistance(float dt) {
    // 1.
    if ((mucAttrs & AttrFloorAttack) != 0 && Dist() > kFar) SetNextState(kState_FloorAttack, kMainLayer);
    // 2.
    if (!(Dist() > mArgs.fFarDist)) return false;
    // Being back within fFarDist leaves the timer as it is, so separate spells at a distance add
    // up here until the timer is reset.
    mfFarTimer += dt;
    if (mfFarTimer < mArgs.fFarTime) return false;
    const float remaining = mPathModule.mModule.GetLength() - mPathModule.mModule.mfTravelled;
    // Past the far time, the remaining path is compared with the shortest seen so far. While it
    // shrinks, the boss is gaining and the best value follows it: best 20, remaining 18, best
    // becomes 18. If the hero then runs and the path grows to 25, the boss has fallen behind, and
    // it teleports if the phase allows. Without AttrTeleport just the timer starts over.
    if (remaining > mfBestPath) {
        mfFarTimer = 0.0f;
        if ((mucAttrs & AttrTeleport) != 0) {
            SetNextState(kState_Teleport, kMainLayer);
            return true;
        }
    } else if (mPathModule.mModule.mucState == PathfindingModule::kState_Ready) {
        // Only a ready path gives a length worth keeping. As mfBestPath starts at kNoPath, the
        // first ready path becomes the best.
        mfBestPath = remaining;
    }
    return false;
}

void MonsterTharn::EnterLongRangeIdle(uint32_t) {}
// This state is a mere pass-through: its first update goes on to the floor attack.
void MonsterTharn::UpdateLongRangeIdle(float) { SetNextState(kState_FloorAttack, kMainLayer); }
void MonsterTharn::ExitLongRangeIdle(uint32_t) {}

// RangeTaunt and RangeTauntIdle alternate: row 50 plays to its end, the idle lasts just over 2
// seconds, then the taunt returns. Only the idle half checks the hero's place, so a taunt under
// way always finishes first.
void MonsterTharn::EnterRangeTaunt(uint32_t) { Play(50, 24); }
void MonsterTharn::UpdateRangeTaunt(float) {
    if (RowCompleted(50)) SetNextState(kState_RangeTauntIdle, kMainLayer);
}
void MonsterTharn::ExitRangeTaunt(uint32_t) {}

void MonsterTharn::EnterRangeTauntIdle(uint32_t) {
    mfStateTimer = 0.0f;
    Play(0, 24);
}
void MonsterTharn::UpdateRangeTauntIdle(float dt) {
    mfStateTimer += dt;
    NavMeshHandle mesh;
    const GameObjHandle hero = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    BXVector3 at = TargetPos();
    const int32_t tri = PathfindingManager::FindNearestNavIndexFromPointOnAllNavMeshOptimized(at, &mesh, 2.0f, false);
    (void)hero;
    // The taunts go on while the hero is over a nav-mesh triangle of type 7; any other ground, or
    // none found, returns to the pursuit. The negative test must come first, since the index is
    // cast to unsigned for the type query.
    if (tri < 0 || !PathfindingManager::IsNavMeshTriOfType(mesh, uint32_t(tri), 7)) {
        SetPursuitState();
        return;
    }
    if (mfStateTimer > 2.0f) SetNextState(kState_RangeTaunt, kMainLayer);
}
void MonsterTharn::ExitRangeTauntIdle(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// Floor attack

void MonsterTharn::EnterFloorAttack(uint32_t) {
    SendActionList(MonsterTharnArgs::kOffFloorEnter);
    Play(45, 24);
    TryPlayGrunt(11);
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        // The position is set before the effect starts, so that the vortex begins at this
        // tendril's floor spot.
        maVortices[t].InitFXPosition(mavFloorVortex[t]);
        maVortices[t].StartVortexFX(kVortexFX_0);
    }
    // muiFloorHits serves as both counter and switch. With AttrNearestPoint it starts at 0 and
    // counts struck targets; kNoIndex turns off counting and the repeated strikes alike.
    muiFloorHits = (mucAttrs & AttrNearestPoint) != 0 ? 0u : kNoIndex;
    mbFloorRepeat = 0;
    mfStateTimer = 0.0f;
}
void MonsterTharn::UpdateFloorAttack(float dt) {
    if (RowCompleted(45)) {
        Play(46, 1);
        mfStateTimer = 0.0f;
        // Must be set before DoFloorAttack, which reads it to choose the number it sends: a
        // counting attack sends 1 from its first strike on, a plain one sends 4.
        if (muiFloorHits != kNoIndex) mbFloorRepeat = 1;
        DoFloorAttack(TargetPos());
        PostSelf(kMsg_BossVortexPuff);
    } else if (mbFloorRepeat) {
        mfStateTimer += dt;
        // A counting attack strikes again about every 2 seconds, each time at the hero's current
        // position, so the player can lure the strikes onto the floor targets.
        if (mfStateTimer > 2.0f) {
            mfStateTimer = 0.0f;
            DoFloorAttack(TargetPos());
        }
    }
    // Completing row 47 is the normal end of this state; 45 and 46 do not end it. The other way
    // out is the second counted hit in DoFloorAttack.
    if (RowCompleted(47)) {
        PostSelf(kMsg_BossVortexPuffEnd);
        SetPursuitState();
    }
}
void MonsterTharn::ExitFloorAttack(uint32_t) {
    SendActionList(MonsterTharnArgs::kOffFloorExit);
    mbFloorRepeat = 0;
}

void MonsterTharn::DoFloorAttack(const BXVector3& target) {
    // 1.
    const BXVector3 centre = MultiTentacleManager::GetFloorCentralPos(target, mbAimMidway != 0);
    // The midway aim holds for one strike only and is used up even if that strike finds no target.
    mbAimMidway = 0;
    // 2.
    BXVector3 targets[2];
    bool set[2];
    // Target positions are read anew at each strike. An empty slot gets a zero position, and its
    // false flag keeps FloorTargetAt from matching a strike near the world origin.
    for (uint32_t i = 0; i < 2; ++i) {
        set[i] = mahFloorTargets[i] != kInvalidGameObjHandle;
        targets[i] = set[i] ? ObjectPos(mahFloorTargets[i]) : BXVector3(0.0f, 0.0f, 0.0f);
    }
    const int32_t hit = FloorTargetAt(targets, set, centre);
    if (hit >= 0) {
        uint8_t payload[MultiTentacleAttackData::kSize] = {};
        const BXVector3 front = ObjectFront(mahFloorTargets[hit]);
        // Layout of the record: position at 0, front axis at 12, a number at 24. The number is the
        // hit count before this strike, so the first target sends 0 and the second 1; an attack
        // that does not count sends kNoIndex.
        std::memcpy(payload, &targets[hit], 12);
        std::memcpy(payload + 12, &front, 12);
        std::memcpy(payload + 24, &muiFloorHits, 4);
        SendNowOrPost(mhTentacleManager, kMsg_MultiTentacleLoopEmerge, payload, sizeof payload);  // kMsg_TentacleAttackAtTarget
        // The test keeps kNoIndex from wrapping round to 0, which would switch counting on.
        if (muiFloorHits != kNoIndex) ++muiFloorHits;
        // A struck target gives up its slot, so the next strike at the same place cannot count it
        // twice.
        mahFloorTargets[hit] = kInvalidGameObjHandle;
        VK_LOG("boss", "F%u %s floor attack at %.2f %.2f target %d hits %d", camlog::Frame(), LogName(), double(centre.x),
               double(centre.z), hit, int32_t(muiFloorHits));
        // Floor hits at -1 never count toward the electrocution.
        if (muiFloorHits != kNoIndex && muiFloorHits > 1) {
            // Reached at the second counted hit: the count goes 0, 1, 2, and 2 is the first value
            // above 1.
            SendActionList(MonsterTharnArgs::kOffFloorHitsDone);
            SetNextState(kState_ElectrocutedWait, kMainLayer);
        }
        return;
    }
    // 3.
    uint8_t payload[MultiTentacleAttackData::kSize] = {};
    // Same layout as above with other contents: the strike's centre, the hero's position, then 4
    // for a single attack or 1 for a repeating one.
    const uint32_t count = mbFloorRepeat ? 1u : 4u;
    std::memcpy(payload, &centre, 12);
    std::memcpy(payload + 12, &target, 12);
    std::memcpy(payload + 24, &count, 4);
    SendNowOrPost(mhTentacleManager, kMsg_MultiTentacleFloorAttack, payload, sizeof payload);  // kMsg_TentacleFloorAttack
    VK_LOG("boss", "F%u %s floor attack at %.2f %.2f target none hits %d", camlog::Frame(), LogName(), double(centre.x),
           double(centre.z), int32_t(muiFloorHits));
}

// ---------------------------------------------------------------------------------------------
// Every tendril down, death

void MonsterTharn::EnterWebShottedAngry(uint32_t) {
    mahFloorTargets[0] = mahFloorTargets[1] = kInvalidGameObjHandle;
    muiElectroPoint = 0;
    // The attribute reverses both choices made here: which point is picked, and which points get
    // their actions.
    const bool nearest = (mucAttrs & AttrNearestPoint) != 0;
    const BXVector3 own = OwnPos();
    float best = 0.0f;
    bool found = false;
    for (uint32_t i = 0; i < mArgs.uiPointCount; ++i) {
        const GameObjHandle h = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(258, mArgs.auiPointCRC[i])
                                                        : kInvalidGameObjHandle;
        if (h == kInvalidGameObjHandle) continue;
        const float d = (ObjectPos(h) - own).SquaredLength();
        // Picks the nearest point with the attribute and the farthest without it. At distances 5,
        // 9 and 7 that is index 0 or index 1. Squared lengths order the same way as lengths, a tie
        // keeps the earlier point, and if no point resolves the index stays 0.
        if (!found || (nearest ? d < best : d > best)) best = d, muiElectroPoint = i, found = true;
    }
    VK_LOG("boss", "F%u %s electro point %u", camlog::Frame(), LogName(), muiElectroPoint);
    SendActionList(MonsterTharnArgs::kOffWebShottedAngry);
    for (uint32_t i = 0; i < mArgs.uiPointCount; ++i) {
        const bool chosen = i == muiElectroPoint;
        // Without the attribute only the chosen point sends its actions; with it every point
        // except the chosen one does. For three points with 1 chosen, that is just 1 in the first
        // case, and 0 and 2 in the second.
        if (chosen != nearest) SendElementActions(mArgs.auiPointElem[i], MonsterTharnArgs::kPointChosen);
    }
    ResetTendrils();
    Play(48, 24);
    TryPlayGrunt(18);
    mHitHelper.mpCurrentDef = nullptr;
    mHitHelper.mhOwner = mhOwnObject;
}
void MonsterTharn::UpdateWebShottedAngry(float) {
    if (!RowCompleted(48)) return;
    SetNextState(kState_Teleport, kMainLayer);
    // The phase advances only after row 48, so everything in EnterWebShottedAngry still used the
    // old phase's attributes. The increment has to come before ProcessAttributes, which rebuilds
    // them from the current phase's record.
    ++muiPhase;
    ProcessAttributes();
}
// Forgets the objects the tendrils struck in this state; otherwise WasHit would go on refusing
// them in later attacks.
void MonsterTharn::ExitWebShottedAngry(uint32_t) { mHitHelper.ClearList(); }

void MonsterTharn::EnterDead(uint32_t) {
    for (uint32_t t = 0; t < muiTendrilCount; ++t) maVortices[t].StopVortexFX(false);
    PlayerData::smPlayerSpecificData[0].ucNotifyComboMeter = 1;
    HUDManager::ShowHUDElement(kBossBarElement, false);
    SendActionList(MonsterTharnArgs::kOffDead);
}
// Nothing here asks for another state, so the boss stays dead until something outside the update
// moves it on.
void MonsterTharn::UpdateDead(float) {}
void MonsterTharn::ExitDead(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// Hits

void MonsterTharn::LogHit(const HitData& hit, uint32_t applied) {
    VK_LOG("boss", "F%u %s hit type %u dmg %u hp %u/%u", camlog::Frame(), LogName(), hit.uiType, applied,
           mKnowledgeBank.muiHealth, mKnowledgeBank.muiMaxHealth);
}

void MonsterTharn::HandleHit(const HitData& hit, HitDataResult& result) {
    // 1, 2.
    result.uiWord = hit.uiTagValue;
    // Code 2 is the answer for a hit that the ignore filter refuses; it is replaced by 1 once the
    // hit has passed.
    result.ucCode = 2;
    BXVector3 at(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
    // An origin of exactly zero counts as no origin given, and the aim bone's position stands in
    // for it. That position is reported back and also decides the side of the electrocution
    // reaction below.
    if (at.SquaredLength() == 0.0f && gpAPI3dObj != nullptr) {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiAimBone, nullptr, nullptr, nullptr, &p);
        at = BXVector3(p.x, p.y, p.z);
    }
    std::memcpy(result.afPosition, &at, 12);
    std::memcpy(result.afDirection, hit.afDirection, 12);
    // 3. The ignore filter (slow motion always passes).
    if (hit.uiType != 16 && hit.uiType < 32 && hit.uiEffect < 16 && (mHitHelper.muiIgnoreTypeMask & (1u << hit.uiType)) != 0 &&
        (mHitHelper.musIgnoreSubtypeMask & (1u << hit.uiEffect)) != 0) {
        // A hit is refused only if both its type and its effect are masked; type 16, types from 32
        // and effects from 16 pass, the last two because they would not fit the masks. A refused
        // hit causes no glow, no stun count and no grunt.
        LogHit(hit, 0);
        return;
    }
    // 4.
    result.ucCode = 1;
    TriggerGlow();
    const uint32_t state = GetCurrentState(kMainLayer);
    // 5.
    if (hit.uiType == 16) {
        // Slow motion halves the boss's time scale and remembers the hit's source as its timer
        // object. During a grab the hit is accepted and logged but changes nothing, so the grab
        // keeps its pace.
        if (state != kState_Grab) {
            mhSlowMoTimer = hit.hSource;
            SetTimeScale(0.5f);
        }
        LogHit(hit, 0);
        return;
    }
    // 6, 7.
    if (state == kState_Electrocuted) {
        // Electrocution is the only state in which a hit takes health here. Negative damage counts
        // as 0, and AppliedDamage limits the rest to what is left: 50 damage at 30 health takes
        // 30, so the unsigned health cannot wrap.
        const uint32_t damage = hit.iDamage > 0 ? uint32_t(hit.iDamage) : 0u;
        const uint32_t applied = AppliedDamage(mKnowledgeBank.muiHealth, damage);
        mKnowledgeBank.muiHealth -= applied;
        result.uiAttachment = applied;
        HealthBar();
        LogHit(hit, applied);
        // Death is handled before the first-hit actions, so a first hit that also kills does not
        // send them.
        if (mKnowledgeBank.muiHealth == 0) {
            SetNextState(kState_Dead, kMainLayer);
            return;
        }
        if (!mbFirstElectroHit) {
            mbFirstElectroHit = 1;
            SendActionList(MonsterTharnArgs::kOffFirstElectroHit);
        }
        const BXVector3 v = OwnPos() - at;
        // The vector runs from the hit to the boss, so a hit on its right gives a negative dot and
        // row 38, one on its left row 39. With the boss at x 0 and its right along +X, a hit at x
        // 2 gives -2 and row 38. Row 33 then follows.
        Play(OwnRight().Dot(v) <= 0.0f ? 38 : 39, 24);
        Queue(33, 1, 0.2f);
    } else {
        // 8.
        LogHit(hit, 0);
        SendActionList(MonsterTharnArgs::kOffHitOutside);
        if (state == kState_SwipeStunned) {
            // Calling the base by name skips this class's own PlayAnimSet. A boss already in
            // SwipeStunned shows the reaction but adds nothing to the stun count.
            BaseAI::PlayAnimSet(44, 0, 0.0f, 3, 2, 1.0f, 0.0f, false, nullptr);
            return;
        }
        ++muiStunHits;
        VK_LOG("boss", "F%u %s stun %u%s", camlog::Frame(), LogName(), muiStunHits, muiStunHits > 5 ? " swipe" : "");
        // The first five hits only flinch the boss or send it to its hurt state. The sixth resets
        // the count and starts SwipeStunned, so the boss cannot be held in stun for ever.
        if (muiStunHits <= 5) {
            Play(37, 24);
            if (state != muiHurtState) {
                // Only types 2 to 8 and 13 start the hurt state; others just play row 37. Either
                // way the return skips the grunt, which among the hits that still count as stuns
                // is left to those landing in the hurt state and to the sixth.
                if ((hit.uiType >= 2 && hit.uiType <= 8) || hit.uiType == 13) SetNextState(muiHurtState, kMainLayer);
                return;
            }
        } else {
            muiStunHits = 0;
            SetNextState(kState_SwipeStunned, kMainLayer);
        }
    }
    // 9.
    TryPlayGrunt(float(mKnowledgeBank.muiHealth) > 0.33f * float(mKnowledgeBank.muiMaxHealth) ? 15 : 16);
}

void MonsterTharn::HandleTendrilsHit(uint32_t tendril, const HitData& hit) {
    // 1.
    if (hit.uiType != 13) return;
    const uint32_t state = GetCurrentState(kMainLayer), next = GetNextState(kMainLayer);
    // Once the angry state is due, or a floor attack is due or running, the hit is dropped, so it
    // cannot take another count from a tendril or start the angry reaction twice.
    if (next == kState_WebShottedAngry || next == kState_FloorAttack || state == kState_FloorAttack) return;
    // 2.
    bool found = false;
    if (tendril < muiTendrilCount && mabTargetable[tendril] != 0) {
        found = true;
        // The last hit sends both lists, first the hit actions and then the drop actions. A
        // tendril with 2 hits logs "hit left 1" after the first and "hit down" after the second,
        // when it also stops being a target.
        if (mauiHitsLeft[tendril] > 0) {
            --mauiHitsLeft[tendril];
            SendElementActions(mArgs.auiTendrilElem[tendril], MonsterTharnArgs::kTendrilHit);
            PlayAnimSetTendrils(tendril, state == kState_DoorHold ? 27 : 8, 16, 0.2f, kMainSlot);
        }
        if (mauiHitsLeft[tendril] > 0) {
            VK_LOG("boss", "F%u %s tendril %u hit left %u", camlog::Frame(), LogName(), tendril, mauiHitsLeft[tendril]);
        } else {
            mabTargetable[tendril] = 0;
            SendElementActions(mArgs.auiTendrilElem[tendril], MonsterTharnArgs::kTendrilDrop);
            maTendrilTargeting[tendril].UnregisterTarget(4);
            VK_LOG("boss", "F%u %s tendril %u hit down", camlog::Frame(), LogName(), tendril);
        }
    }
    // 3.
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        // Any tendril with hits left ends the method, so the code below runs only when all are
        // down. The grunt needs a hit that was accepted, not one on a tendril that cannot be
        // targeted.
        if (mauiHitsLeft[t] > 0) {
            if (found) TryPlayGrunt(13);
            return;
        }
    }
    // 4.
    if (next == kState_WebShottedAngry || state == kState_WebShottedAngry || state == kState_FloorAttack) return;
    // While the boss holds the door, losing the last tendril ends the door scene instead of
    // leading to the angry state and the next phase.
    if (state == kState_DoorHold) {
        DoDoorSuccess();
        return;
    }
    const PositionHelper at(mhOwnObject, muiAimBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
    // With every tendril out of the targeting, the boss's own aim bone is registered as the target
    // in their place.
    mTargeting.RegisterTarget(at, 4, 3);
    SetNextState(kState_WebShottedAngry, kMainLayer);
}

void MonsterTharn::HandleTendrilsAnimEnd(uint32_t tendril, AnimCueEnd_MsgData* cueEnd) {
    if (cueEnd == nullptr || tendril >= muiTendrilCount) return;
    // An animation that was never set holds kNoIndex; testing for that first keeps an unset row
    // from matching an ended cue whose resource is also kNoIndex.
    const auto rowOf = [&](uint32_t row) { return maTendrilAnims[row][tendril] != kNoIndex && cueEnd->hResource == maTendrilAnims[row][tendril]; };
    if (rowOf(5)) {
        cueEnd->hReply = maTendrilAnims[6][tendril];
        cueEnd->uiFlags = 1;
        cueEnd->fTransTime = 0.5f;
    } else if (rowOf(7)) {
        // After row 7 the tendril goes back to the row and flags last recorded in muiLastRow and
        // muiLastFlags. The bounds test is needed because muiLastRow starts at kNoIndex, which
        // would index far outside the table.
        cueEnd->hReply = muiLastRow < kAnimRows ? maTendrilAnims[muiLastRow][tendril] : kNoIndex;
        cueEnd->uiFlags = muiLastFlags;
        cueEnd->fTransTime = 0.5f;
        cueEnd->uiTransKind = 2;
        if (gpAPIAnimation != nullptr) {
            AnimCueGetParams cue;
            cue.uiId = kMainSlot;
            cue.hTree = 0;  // the object's own tree (the default handle names none)
            // Starting at the body's present time in the main slot brings the tendril back in step
            // with the body instead of at the row's beginning.
            cueEnd->fTime = gpAPIAnimation->AnimCueGetTime(kGameObjHandle_Self, nullptr, cue);
        }
    } else if ((rowOf(8) || (rowOf(27) && (tendril == 1 || tendril == 2))) && mauiHitsLeft[tendril] == 0) {
        // When its hit reaction ends, a tendril without hits left goes to row 9 in the rest slot.
        // Row 8 leads there for every tendril, the door-hold reaction in row 27 only for tendrils
        // 1 and 2.
        PlayAnimSetTendrils(tendril, 9, 8, 0.0f, kRestSlot);
    }
}

void MonsterTharn::HandleRedirectionMessage(const ForwardAnimEventData& forward) {
    // A record forwarded by an object that is none of the tendrils is not a tendril's.
    const int32_t tendril = TendrilIndexOf(forward.hFrom);
    if (tendril < 0) return;
    if (forward.uiMessage == kMsg_HitData && forward.pData != nullptr) {
        HandleTendrilsHit(uint32_t(tendril), HitData::FromBytes(forward.pData, HitData::kWireSize));
    } else if (forward.uiMessage == 0 && forward.pData != nullptr) {
        // The record is handed on by pointer and not copied, because the handler writes the next
        // animation, flags and times into it as its reply.
        HandleTendrilsAnimEnd(uint32_t(tendril), static_cast<AnimCueEnd_MsgData*>(forward.pData));
    } else if (forward.uiMessage == kMsgCollision && forward.pData != nullptr &&
               GetCurrentState(kMainLayer) == kState_WebShottedAngry) {
        PhysicPrimCollision_MsgData col;
        std::memcpy(&col, forward.pData, sizeof col);
        // Tendril contacts count only in the angry state. The boss itself is excluded, and each
        // object is struck once until the hit list is cleared.
        if (col.hOther != mhOwnObject && !mHitHelper.WasHit(col.hOther)) mHitHelper.OnCollisionHit(&col);
    }
}

bool MonsterTharn::HandlePhysicPrimCol(const void* data) {
    if (data == nullptr || gpAPIGameObj == nullptr) return false;
    PhysicPrimCollision_MsgData col;
    std::memcpy(&col, data, sizeof col);
    // Contacts of the body primitive are not attacks. Each false return here makes HandleMessage
    // pass the collision on to BaseAI, so a rejected contact still gets the base's handling.
    if (muiBodyPrim != kNoIndex && col.uiOwnPrimitiveId == muiBodyPrim) return false;
    if (mHitHelper.WasHit(col.hOther)) return false;
    if ((gpAPIGameObj->GetGroupMask(col.hOther, nullptr) & kHittableGroup) == 0) return false;
    mHitHelper.OnCollisionHit(&col);
    mbSwipeTouched = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Animation events and timers

bool MonsterTharn::HandleAnimEventMsg(const void* data) {
    if (data == nullptr) return false;
    AnimEvent_MsgData ev;
    std::memcpy(&ev, data, sizeof ev);
    switch (ev.uiEventId) {
        case kAnimEvent_GrabWindow:
            mbGrabWindow = 1;
            return true;
        case kAnimEvent_Attack:
            // An event carrying kNoIndex triggers no hit but is still reported as handled, so
            // BaseAI does not see it.
            if (ev.uiData != kNoIndex) {
                mHitHelper.mhOwner = mhOwnObject;
                // The swipe installs its own hit definition just before the hit is triggered; in
                // other states the definition already in place is used.
                if (GetCurrentState(kMainLayer) == kState_Swipe) mHitHelper.mpCurrentDef = &maHitDefs[3];
                mHitHelper.TriggerAutomatedHit();
            }
            return true;
        case kAnimEvent_ClearRing:
            // Clearing the list and throwing are not done inside the animation event: the event is
            // posted back to the boss and finished in HandlePostAnimEvent.
            PostSelf(kMsg_PostAnimEvent, &ev, sizeof ev);
            return true;
        case kAnimEvent_Throw:
            // Without a held hero there is nobody to throw, and the event is left to BaseAI.
            if (!mbHeroHeld) return false;
            PostSelf(kMsg_PostAnimEvent, &ev, sizeof ev);
            return true;
        case kAnimEvent_Trails:
            if (maTrails[0] != kNoIndex) return true;
            if (gpAPIGameObj != nullptr) {
                const uint32_t pause = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_TrailPause);
                const uint32_t end = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_TrailEnd);
                (void)pause, (void)end;
            }
            return true;
        default:
            return false;
    }
}

bool MonsterTharn::HandlePostAnimEvent(const void* data) {
    if (data == nullptr) return false;
    AnimEvent_MsgData ev;
    std::memcpy(&ev, data, sizeof ev);
    if (ev.uiEventId == kAnimEvent_ClearRing) {
        // An emptied hit list lets the next sweep strike the same objects again; the swipe states
        // then get their hit definition back.
        mHitHelper.ClearList();
        if (GetCurrentState(kMainLayer) == kState_Swipe || GetCurrentState(kMainLayer) == kState_SwipeStunned) {
            mHitHelper.mpCurrentDef = &maHitDefs[3];
        }
        return true;
    }
    if (ev.uiEventId == kAnimEvent_Throw) {
        ThrowRelease();
        return true;
    }
    return false;
}

int32_t MonsterTharn::HandleTimer(uint32_t id) {
    if (id == kTimer_TrailPause || id == kTimer_TrailEnd) {
        if (id == kTimer_TrailEnd) {
            for (uint32_t& t : maTrails) t = kNoIndex;
        }
        return 3;
    }
    return BaseAI::HandleTimer(id);
}

// ---------------------------------------------------------------------------------------------
// Grunts

namespace {

void PlayGrunt(const void* table, uint32_t kind, GameObjHandle speaker, GameObjHandle source, uint32_t bone,
               uint32_t priorityClass, const char* who) {
    if (table == nullptr) return;
    const camparams::Reader r(table, "MonsterTharn");
    const uint32_t at = r.ArrayElement(kGruntEntries, kind, kGruntBytes, nullptr);
    // An offset of 0 stands for no such entry, so a kind the table lacks is silently skipped.
    if (at == 0) return;
    const uint32_t a = r.U32(at + kGruntWeightA, 0), b = r.U32(at + kGruntWeightB, 0), none = r.U32(at + kGruntWeightNone, 0);
    // Added up in 64 bits so that large weights cannot overflow. If all weights are 0 the roll is
    // 0, which is below neither limit, and no line is chosen.
    const uint64_t total = uint64_t(a) + b + none;
    const uint64_t roll = total != 0 && gpAPIUtil != nullptr ? uint64_t(gpAPIUtil->Rand()) % total : 0;
    // Weights 2, 3 and 5 make a total of 10: rolls 0 and 1 give line A, 2 to 4 line B, 5 to 9 no
    // line.
    const uint32_t line = roll < a ? 0u : (roll < uint64_t(a) + b ? 1u : 2u);
    VK_LOG("boss", "F%u %s grunt %u %s", camlog::Frame(), who, kind, line == 0 ? "A" : line == 1 ? "B" : "none");
    if (gpAPIResource == nullptr) return;
    if (line != 2) {
        const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, r.U32(at + (line == 0 ? kGruntLineA : kGruntLineB), 0xFFFFFFFFu));
        if (cue != 0xFFFFFFFFu) VOManager::AddVO(cue, 6, speaker, bone, kInvalidGameObjHandle, 1.0f, false, priorityClass);
    }
    // The sound does not depend on the roll: it is started even when no voice line was chosen.
    const uint32_t sound = gpAPIResource->FindResourceFromCRC(12, r.U32(at + kGruntSound, 0xFFFFFFFFu));
    if (sound != 0xFFFFFFFFu) FXUtil::StartSoundEvent(source, nullptr, sound, 2, 0xFFFFFFFFu, false, 255, false, BUVector3(0.0f, 0.0f, 0.0f));
}

}  // namespace

void MonsterTharn::TryPlayGrunt(uint32_t kind) {
    PlayGrunt(mpGruntTable, kind, mhOwnObject, kGameObjHandle_Self, muiVOBone, 2, LogName());
}

void MonsterTharn::TryPlayGruntHero(uint32_t kind) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return;
    const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(hero, nullptr, kHeadBoneCRC) : kNoBone;
    // The hero's lines come from the same table but are spoken from his own head bone with class
    // 3, where the boss uses 2.
    PlayGrunt(mpGruntTable, kind, hero, hero, bone, 3, "hero");
}

// ---------------------------------------------------------------------------------------------
// Paths

void MonsterTharn::GetPath(const BXVector3& goal, const AIPathRequest& settings) {
    // Works on a copy and then overwrites the fields below, so whatever a caller sets in them has
    // no effect; all other fields reach BaseAI as given.
    AIPathRequest request = settings;
    request.fProbeAbove = 20.0f;
    request.fProbeBelow = 20.0f;
    request.bUseLocks = 0;
    request.eGroupId = 0;
    request.fStartPlaceRadius = 2.0f;
    request.fGoalPlaceRadius = 2.0f;
    request.fStartPlaceHeight = 1.0f;
    request.fGoalPlaceHeight = 1.0f;
    // The value the base sets to 15 is 1 here.
    request.fLockCostFactor2 = 1.0f;
    request.ePriority = 2;
    BaseAI::GetPath(goal, request);
}

// ---------------------------------------------------------------------------------------------
// Messages

int32_t MonsterTharn::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // Checks the buffer before it is read or written. If the message size is unknown, only a null
    // pointer can be refused.
    auto fits = [data, size](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    auto answerU32 = [&](uint32_t value) {
        // If the buffer is too small the value is not written, yet the message still counts as
        // handled.
        if (fits(4)) std::memcpy(data, &value, 4);
        return int32_t(1);
    };
    switch (message) {
        case kMsgTimer:
            if (!fits(sizeof(Timer_MsgData))) return 0;
            return HandleTimer(static_cast<const Timer_MsgData*>(data)->uiId);
        case kMsgAnimEvent:
            // Here and for collisions and post events, a handler that returns false or a record
            // that is too short lets BaseAI take the message.
            if (fits(sizeof(AnimEvent_MsgData)) && HandleAnimEventMsg(data)) return 1;
            return BaseAI::HandleMessage(message, data);
        case kMsgCollision:
            if (fits(sizeof(PhysicPrimCollision_MsgData)) && HandlePhysicPrimCol(data)) return 1;
            return BaseAI::HandleMessage(message, data);
        case kMsgDamperUpdate: {
            const uint32_t state = GetCurrentState(kMainLayer);
            if ((state == kState_GasChoke || state == 2) && fits(24)) {
                uint8_t* p = static_cast<uint8_t*>(data);
                const float one = 1.0f;
                p[12] = 1, p[20] = 1;
                std::memcpy(p + 16, &one, 4);
                return 1;
            }
            return BaseAI::HandleMessage(message, data);
        }
        case kMsg_TharnTeleportNow:
            DoTeleport();
            return 1;
        case kMsg_QueryEyeBone:  // kMsg_AIGetTargetBone
            return answerU32(muiHeadBone);
        case kMsg_BossPromptHide:
            ContextualActionManager::UnregisterAction(4, false);
            return 1;
        case kMsg_RespawnReset:
        case kMsg_Reset:
            ResetAi();
            Activate(false);
            return 1;
        case kMsg_TharnGrabOrient:
            GrabSetBoneOrientation();
            return 1;
        case kMsg_GetTargetBone:  // kMsg_AIGetBankBone
            return answerU32(muiAimBone);
        case kMsg_GetVOSpeakerClass:  // kMsg_GetVOPriorityClass
            return answerU32(2);
        case kMsg_BossPromptDone:
            ContextualActionManager::ActionDone(4);
            return 1;
        case kMsg_Activate: {
            // A message without a payload, or of unknown size, means activate; only a first byte
            // of 0 switches the boss off.
            uint8_t on = 1;
            if (data != nullptr && size != 0 && size != GLPostedMessage::kUnknownSize) std::memcpy(&on, data, 1);
            Activate(on != 0);
            return 1;
        }
        case kMsg_GetEnemyClass:
            return answerU32(19);
        case kMsg_TharnGrabPlace:
            GrabSetBonePosition();
            return 1;
        case kMsg_BossVortexPuff:
        case kMsg_BossVortexPuffEnd:
            for (uint32_t t = 0; t < muiTendrilCount; ++t) {
                maVortices[t].StartVortexWithPuffFX(message == kMsg_BossVortexPuff ? kVortexFX_1 : kVortexFX_2);
            }
            return 1;
        case kMsg_PostAnimEvent:
            if (fits(sizeof(AnimEvent_MsgData)) && HandlePostAnimEvent(data)) return 1;
            return BaseAI::HandleMessage(message, data);
        case kMsg_BossPromptShow:
            ContextualActionManager::RegisterAction(4);
            return 1;
        case kMsg_ForwardAnimEvent:
            if (fits(sizeof(ForwardAnimEventData))) {
                ForwardAnimEventData forward;
                std::memcpy(&forward, data, sizeof forward);
                HandleRedirectionMessage(forward);
            }
            // BaseAI gets the forwarded record even when a tendril handler has already used it.
            return BaseAI::HandleMessage(message, data);
        case kMsg_GetPlayerStateFlags:  // kMsg_GetComboStateFlags
            return answerU32(2);
        case kMsg_GrabPostureReset:  // kMsg_BossGrabSeize: the seize
            Seize(true);
            return 1;
        case kMsg_GetWebAttachPoint:
            if (fits(8)) {
                const GameObjHandle self = mhOwnObject;
                // The answer is 8 bytes: the boss's handle first, then the index of its aim bone.
                std::memcpy(data, &self, 4);
                std::memcpy(static_cast<uint8_t*>(data) + 4, &muiAimBone, 4);
            }
            return 1;
        case kMsg_TharnControlHero:
            Seize(false);
            return 1;
        case kMsg_QueryCanBeWebStruck:  // kMsg_QueryWebStrikeBlocked: no
            if (fits(1)) *static_cast<uint8_t*>(data) = 0;
            return 1;
        case kMsg_Deactivate:
            Activate(false);
            return 1;
        default:
            return BaseAI::HandleMessage(message, data);
    }
}
