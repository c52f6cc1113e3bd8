// The enemy base: construction, the state table, Init, PostInit and destruction.
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Takes an enemy from its data records to a working character and back out again. The constructor
// fills the plain arrays and registers the state rows, Init picks geometry and bones and creates
// weapons and timers, PostInit fills the knowledge bank, and the destructor takes the enemy off
// its lists and kills the timers. All of them hang on mbTemplate, which the constructor decides
// once from the object's name CRC. The records are found through muiExtraDataCRC and
// muiBodyDataCRC and read with a fallback for each word. 0xFFFFFFFF stands for no timer, geometry
// or optional word, and the engine interfaces are tested for null before use.
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kGeometryResourceType = 3;
// An element of the data records' CRC arrays: a 12-byte header (the first element's first word
// is the table's stride), then the CRC.
constexpr uint32_t kArrayCRCAt = 12;
constexpr uint32_t kArrayElementBytes = 16;
// The pad reading the enemy keeps: its logic input, count and context.
constexpr uint32_t kJoystickInput = 61, kJoystickInputCount = 85, kJoystickContext = 384;

// Brings a callback that takes a state id to the one type the table stores. T is deduced as the
// class that declares the member. Virtual dispatch survives the conversion: a row naming the
// virtual EnterCombat reaches a derived class's override, while one naming the non-virtual
// EnterCombatIdle runs the base's version even if a derived class declares the same name.
template <class T>
BaseObjectStateFn S(void (T::*fn)(uint32_t)) {
    // Converting a member of a derived class to a member of its base is not implicit in C++, so
    // the cast is needed. The result may only be called on an object that really is a T; the
    // constructor keeps this by registering the rows on the enemy itself.
    return static_cast<BaseObjectStateFn>(fn);
}
// The same for callbacks that take the frame time. With one helper per signature, a callback put
// in a column of the other kind does not compile.
template <class T>
BaseObjectUpdateFn U(void (T::*fn)(float)) {
    return static_cast<BaseObjectUpdateFn>(fn);
}

// Asks the engine for the name CRC of the object under construction; any value but 0xFFFFFFFF
// marks a template. Without the game object interface the answer is false, so the enemy is then
// built as a working one with all its states.
bool IsTemplateObject() {
    return gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) != 0xFFFFFFFFu;
}

}  // namespace

// The rows are built once, on the first call, and live until the program ends, so callers may keep
// the pointer. A null count is allowed for callers that only want the rows.
const BaseEnemy::StateRow* BaseEnemy::StateTable(uint32_t* count) {
    // The second column is the parent, so shared behaviour sits in the parent's callbacks: 57 lies
    // under 10, then 6, 4 and 1. Parent 0 is the root state, which is why "no parent" needs kNone.
    // A parent may stand below its child (14 names 15, 31 names 32), so the row order promises
    // nothing about parents. Some callbacks serve several states: 8 and 11 share the CombatMove
    // functions, and 69 and 71 share update and exit, so a change there reaches both.
    static const StateRow kRows[] = {
        {4, 1, S(&BaseEnemy::EnterCombat), nullptr, S(&BaseEnemy::ExitCombat), U(&BaseEnemy::PreUpdateCombat), nullptr},
        {5, 4, S(&BaseEnemy::EnterAwaitingOrder), nullptr, S(&BaseEnemy::ExitAwaitingOrder), nullptr, U(&BaseEnemy::PostUpdateAwaitingOrder)},
        {6, 4, S(&BaseEnemy::EnterExecutingOrder), U(&BaseEnemy::PostUpdateExecutingOrder), S(&BaseEnemy::ExitExecutingOrder), nullptr, U(&BaseEnemy::PostUpdateExecutingOrder)},
        {7, 5, S(&BaseEnemy::EnterCombatIdle), U(&BaseEnemy::UpdateCombatIdle), S(&BaseEnemy::ExitCombatIdle), nullptr, nullptr},
        {8, 5, S(&BaseEnemy::EnterCombatMove), U(&BaseEnemy::UpdateCombatMove), S(&BaseEnemy::ExitCombatMove), nullptr, nullptr},
        {9, 5, S(&BaseEnemy::EnterCombatPursuit), U(&BaseEnemy::UpdateCombatPursuit), S(&BaseEnemy::ExitCombatPursuit), nullptr, nullptr},
        {10, 6, S(&BaseEnemy::EnterCombatAttack), nullptr, S(&BaseEnemy::ExitCombatAttack), nullptr, nullptr},
        {11, 6, S(&BaseEnemy::EnterCombatMove), U(&BaseEnemy::UpdateCombatMove), S(&BaseEnemy::ExitCombatMove), nullptr, nullptr},
        {12, 6, S(&BaseEnemy::EnterCombatPursuit), U(&BaseEnemy::UpdateCombatPursuit), S(&BaseEnemy::ExitCombatPursuit), nullptr, nullptr},
        {13, 6, S(&BaseEnemy::EnterCombatOrderIdle), U(&BaseEnemy::UpdateCombatOrderIdle), S(&BaseEnemy::ExitCombatOrderIdle), nullptr, nullptr},
        {14, 15, S(&BaseEnemy::EnterCombatIdle), U(&BaseEnemy::UpdateCombatForcedIdle), S(&BaseEnemy::ExitCombatIdle), nullptr, nullptr},
        {15, 4, S(&BaseEnemy::EnterCombatHurt), nullptr, S(&BaseEnemy::ExitCombatHurt), nullptr, nullptr},
        {16, 15, S(&BaseEnemy::EnterCombatHurtTransition), nullptr, nullptr, nullptr, nullptr},
        {17, 15, S(&BaseEnemy::EnterCombatHurtPushBack), U(&BaseEnemy::UpdateCombatHurtPushBack), S(&BaseEnemy::ExitCombatHurtPushBack), nullptr, nullptr},
        {18, 15, S(&BaseEnemy::EnterCombatHurtKnockBack), U(&BaseEnemy::UpdateCombatHurtKnockBack), S(&BaseEnemy::ExitCombatHurtKnockBack), nullptr, nullptr},
        {19, 15, S(&BaseEnemy::EnterCombatHurtAerialKnockBack), U(&BaseEnemy::UpdateCombatHurtAerialKnockBack), S(&BaseEnemy::ExitCombatHurtAerialKnockBack), nullptr, nullptr},
        {20, 15, S(&BaseEnemy::EnterCombatHurtAirLaunch), U(&BaseEnemy::UpdateCombatHurtAirLaunch), S(&BaseEnemy::ExitCombatHurtAirLaunch), nullptr, nullptr},
        {21, 15, S(&BaseEnemy::EnterCombatHurtAerial), U(&BaseEnemy::UpdateCombatHurtAerial), S(&BaseEnemy::ExitCombatHurtAerial), nullptr, nullptr},
        {22, 15, S(&BaseEnemy::EnterCombatHurtAerialFall), U(&BaseEnemy::UpdateCombatHurtAerialFall), S(&BaseEnemy::ExitCombatHurtAerialFall), nullptr, nullptr},
        {23, 4, S(&BaseEnemy::EnterCombatHurtStuck), U(&BaseEnemy::UpdateCombatHurtStuck), nullptr, nullptr, nullptr},
        {24, 15, S(&BaseEnemy::EnterCombatHurtSmall), U(&BaseEnemy::UpdateCombatHurtSmall), S(&BaseEnemy::ExitCombatHurtSmall), nullptr, nullptr},
        {25, 15, S(&BaseEnemy::EnterCombatHurtTimeParadox), U(&BaseEnemy::UpdateCombatHurtTimeParadox), S(&BaseEnemy::ExitCombatHurtTimeParadox), nullptr, nullptr},
        {26, 4, S(&BaseEnemy::EnterCombatHurtUnderHitEffect), nullptr, S(&BaseEnemy::ExitCombatHurtUnderHitEffect), nullptr, nullptr},
        {27, 4, S(&BaseEnemy::EnterCombatAware), U(&BaseEnemy::UpdateCombatAware), S(&BaseEnemy::ExitCombatAware), nullptr, nullptr},
        {28, 0, S(&BaseEnemy::EnterSpawning), U(&BaseEnemy::UpdateSpawning), S(&BaseEnemy::ExitSpawning), nullptr, nullptr},
        {29, 0, S(&BaseEnemy::EnterSpawningSearch), U(&BaseEnemy::UpdateSpawningSearch), S(&BaseEnemy::ExitSpawningSearch), nullptr, nullptr},
        {30, 1, S(&BaseEnemy::EnterSpawnMoveToInitialPos), U(&BaseEnemy::UpdateSpawnMoveToInitialPos), S(&BaseEnemy::ExitSpawnMoveToInitialPos), nullptr, nullptr},
        {31, 32, S(&BaseEnemy::EnterOutOfZoneMoveBackToInitialPos), U(&BaseEnemy::UpdateOutOfZoneMoveBackToInitialPos), S(&BaseEnemy::ExitOutOfZoneMoveBackToInitialPos), nullptr, nullptr},
        {32, 1, S(&BaseEnemy::EnterPatrol), nullptr, S(&BaseEnemy::ExitPatrol), U(&BaseEnemy::PreUpdatePatrol), U(&BaseEnemy::PostUpdatePatrol)},
        {33, 32, S(&BaseEnemy::EnterPatrolIdle), U(&BaseEnemy::UpdatePatrolIdle), S(&BaseEnemy::ExitPatrolIdle), nullptr, nullptr},
        {34, 32, S(&BaseEnemy::EnterPatrolMove), U(&BaseEnemy::UpdatePatrolMove), S(&BaseEnemy::ExitPatrolMove), nullptr, nullptr},
        {35, 32, S(&BaseEnemy::EnterPatrolEvent), U(&BaseEnemy::UpdatePatrolEvent), S(&BaseEnemy::ExitPatrolEvent), nullptr, nullptr},
        {36, 32, S(&BaseEnemy::EnterPatrolInteraction), U(&BaseEnemy::UpdatePatrolInteraction), S(&BaseEnemy::ExitPatrolInteraction), nullptr, nullptr},
        {37, 32, S(&BaseEnemy::EnterPatrolMoveToInitialPos), U(&BaseEnemy::UpdatePatrolMoveToInitialPos), S(&BaseEnemy::ExitPatrolMoveToInitialPos), nullptr, nullptr},
        {38, 1, S(&BaseEnemy::EnterAggressiveIn), U(&BaseEnemy::UpdateAggressiveIn), nullptr, nullptr, nullptr},
        {39, 0, S(&BaseEnemy::EnterDeathIn), U(&BaseEnemy::UpdateDeathIn), nullptr, nullptr, nullptr},
        {40, 0, S(&BaseEnemy::EnterRagdollDeath), U(&BaseEnemy::UpdateRagdollDeath), S(&BaseEnemy::ExitRagdollDeath), nullptr, nullptr},
        {41, 0, S(&BaseEnemy::EnterDead), U(&BaseEnemy::UpdateDead), S(&BaseEnemy::ExitDead), nullptr, nullptr},
        {42, 15, S(&BaseEnemy::EnterWebBlinded), U(&BaseEnemy::UpdateWebBlinded), S(&BaseEnemy::ExitWebBlinded), nullptr, nullptr},
        {43, 15, S(&BaseEnemy::EnterWebImpale), U(&BaseEnemy::UpdateWebImpale), S(&BaseEnemy::ExitWebImpale), nullptr, nullptr},
        {44, 15, S(&BaseEnemy::EnterImpactGround), U(&BaseEnemy::UpdateImpactGround), S(&BaseEnemy::ExitImpactGround), nullptr, nullptr},
        {45, 15, S(&BaseEnemy::EnterBlock), U(&BaseEnemy::UpdateBlock), S(&BaseEnemy::ExitBlock), nullptr, nullptr},
        {46, 15, S(&BaseEnemy::EnterOnGround), U(&BaseEnemy::UpdateOnGround), S(&BaseEnemy::ExitOnGround), nullptr, nullptr},
        {47, 15, S(&BaseEnemy::EnterStandUp), U(&BaseEnemy::UpdateStandUp), S(&BaseEnemy::ExitStandUp), nullptr, nullptr},
        {48, 6, S(&BaseEnemy::EnterJumpIn), U(&BaseEnemy::UpdateJumpIn), nullptr, nullptr, nullptr},
        {49, 6, S(&BaseEnemy::EnterJump), U(&BaseEnemy::UpdateJump), S(&BaseEnemy::ExitJump), nullptr, nullptr},
        {50, 6, S(&BaseEnemy::EnterJumpLoop), U(&BaseEnemy::UpdateJumpLoop), nullptr, nullptr, nullptr},
        {51, 6, S(&BaseEnemy::EnterJumpOut), U(&BaseEnemy::UpdateJumpOut), S(&BaseEnemy::ExitJumpOut), nullptr, nullptr},
        {52, 6, S(&BaseEnemy::EnterJumpDownIn), U(&BaseEnemy::UpdateJumpDownIn), nullptr, nullptr, nullptr},
        {53, 6, S(&BaseEnemy::EnterJumpDown), U(&BaseEnemy::UpdateJumpDown), S(&BaseEnemy::ExitJumpDown), nullptr, nullptr},
        {54, 15, S(&BaseEnemy::EnterFall), U(&BaseEnemy::UpdateFall), S(&BaseEnemy::ExitFall), nullptr, nullptr},
        {55, 15, S(&BaseEnemy::EnterLand), U(&BaseEnemy::UpdateLand), S(&BaseEnemy::ExitLand), nullptr, nullptr},
        {56, 6, S(&BaseEnemy::EnterMeleeTaunt), U(&BaseEnemy::UpdateMeleeTaunt), S(&BaseEnemy::ExitMeleeTaunt), nullptr, nullptr},
        {57, 10, S(&BaseEnemy::EnterMoveBackFromAttack), U(&BaseEnemy::UpdateMoveBackFromAttack), nullptr, nullptr, nullptr},
        {58, 15, S(&BaseEnemy::EnterCombatHurtAttackCountered), U(&BaseEnemy::UpdateCombatHurtAttackCountered), S(&BaseEnemy::ExitCombatHurtAttackCountered), nullptr, nullptr},
        {59, 15, S(&BaseEnemy::EnterGrabbedLift), U(&BaseEnemy::UpdateGrabbedLift), S(&BaseEnemy::ExitGrabbedLift), nullptr, nullptr},
        {60, 15, S(&BaseEnemy::EnterGrabbed), U(&BaseEnemy::UpdateGrabbed), S(&BaseEnemy::ExitGrabbed), nullptr, nullptr},
        {61, 15, S(&BaseEnemy::EnterGrabbedThrowIn), U(&BaseEnemy::UpdateGrabbedThrowIn), S(&BaseEnemy::ExitGrabbedThrowIn), nullptr, nullptr},
        {62, 15, S(&BaseEnemy::EnterGrabbedThrow), U(&BaseEnemy::UpdateGrabbedThrow), S(&BaseEnemy::ExitGrabbedThrow), nullptr, nullptr},
        {63, 15, S(&BaseEnemy::EnterGrabbedCancel), U(&BaseEnemy::UpdateGrabbedCancel), S(&BaseEnemy::ExitGrabbedCancel), nullptr, nullptr},
        {64, 15, S(&BaseEnemy::EnterThrownLand), U(&BaseEnemy::UpdateThrownLand), S(&BaseEnemy::ExitThrownLand), nullptr, nullptr},
        {65, kNone, S(&BaseEnemy::EnterWebGrabbed), U(&BaseEnemy::UpdateWebGrabbed), S(&BaseEnemy::ExitWebGrabbed), nullptr, nullptr},
        {66, kNone, S(&BaseEnemy::EnterWebGrabPunch), U(&BaseEnemy::UpdateWebGrabPunch), S(&BaseEnemy::ExitWebGrabPunch), nullptr, nullptr},
        {67, kNone, S(&BaseEnemy::EnterPunchedLand), U(&BaseEnemy::UpdatePunchedLand), S(&BaseEnemy::ExitPunchedLand), nullptr, nullptr},
        {68, 15, S(&BaseEnemy::EnterWebGrabWebAttack), U(&BaseEnemy::UpdateWebGrabWebAttack), S(&BaseEnemy::ExitWebGrabWebAttack), nullptr, nullptr},
        {69, kNone, S(&BaseEnemy::EnterWebStrike), U(&BaseEnemy::UpdateWebStrike), S(&BaseEnemy::ExitWebStrike), nullptr, nullptr},
        {70, kNone, S(&BaseEnemy::EnterWebStrikeCounter), U(&BaseEnemy::UpdateWebStrikeCounter), S(&BaseEnemy::ExitWebStrikeCounter), nullptr, nullptr},
        {71, kNone, S(&BaseEnemy::EnterAerialWebStrike), U(&BaseEnemy::UpdateWebStrike), S(&BaseEnemy::ExitWebStrike), nullptr, nullptr},
        {72, 15, S(&BaseEnemy::EnterAerialCloseGrabIn), U(&BaseEnemy::UpdateAerialCloseGrabIn), S(&BaseEnemy::ExitAerialCloseGrabIn), nullptr, nullptr},
        {73, 15, S(&BaseEnemy::EnterAerialHurtKnockDown), U(&BaseEnemy::UpdateAerialHurtKnockDown), S(&BaseEnemy::ExitAerialHurtKnockDown), nullptr, nullptr},
        {74, 15, S(&BaseEnemy::EnterAerialWebPullIn), U(&BaseEnemy::UpdateAerialWebPullIn), S(&BaseEnemy::ExitAerialWebPullIn), nullptr, nullptr},
        {75, 15, S(&BaseEnemy::EnterAerialWebPull), U(&BaseEnemy::UpdateAerialWebPull), S(&BaseEnemy::ExitAerialWebPull), nullptr, nullptr},
        {76, kNone, S(&BaseEnemy::EnterWebSlamOuch), U(&BaseEnemy::UpdateWebSlamOuch), S(&BaseEnemy::ExitWebSlamOuch), nullptr, nullptr},
        {77, 15, S(&BaseEnemy::EnterWebStrikeSlam), U(&BaseEnemy::UpdateWebStrikeSlam), S(&BaseEnemy::ExitWebStrikeSlam), nullptr, nullptr},
        {79, 1, S(&BaseEnemy::EnterForceTauntAndCheer), U(&BaseEnemy::UpdateForceTauntAndCheer), nullptr, nullptr, nullptr},
        {80, 26, S(&BaseEnemy::EnterCombatStunned), U(&BaseEnemy::UpdateCombatStunned), S(&BaseEnemy::ExitCombatStunned), nullptr, nullptr},
        {81, 26, S(&BaseEnemy::EnterCombatMezzed), U(&BaseEnemy::UpdateCombatMezzed), S(&BaseEnemy::ExitCombatMezzed), nullptr, nullptr},
        {82, 15, S(&BaseEnemy::EnterRagdollHit), U(&BaseEnemy::UpdateRagdollHit), S(&BaseEnemy::ExitRagdollHit), nullptr, nullptr},
        {83, 15, S(&BaseEnemy::EnterRagdollRecovery), U(&BaseEnemy::UpdateRagdollRecovery), S(&BaseEnemy::ExitRagdollRecovery), nullptr, nullptr},
        {84, kNone, S(&BaseEnemy::EnterDieInVortex), nullptr, nullptr, nullptr, nullptr},
        {85, 6, S(&BaseEnemy::EnterTeleport), U(&BaseEnemy::UpdateTeleport), S(&BaseEnemy::ExitTeleport), nullptr, nullptr},
    };
    // Taken from the array itself, so an added row is counted at once for both the constructor's
    // loop and HeldStateCount. Today it is 74 rows for 4-77 and 7 for 79-85, 81 together.
    if (count != nullptr) *count = uint32_t(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

const char* BaseEnemy::StateName(uint32_t state) {
    // Indexed by state id, so position matters: the empty string holds place 78 and keeps
    // "ForceTauntAndCheer" at 79. A surplus name would not compile, but a forgotten one would
    // shift those after it and leave a null pointer at the end.
    static const char* const kNames[kEnemyStateCount] = {
        "root", "Active", "InCutscene", "ExternalControl", "Combat", "AwaitingOrder", "ExecutingOrder", "CombatIdle",
        "CombatMove", "CombatPursuit", "CombatAttack", "OrderedCombatMove", "OrderedCombatPursuit", "CombatOrderIdle",
        "CombatForcedIdle", "CombatHurt", "CombatHurtTransition", "CombatHurtPushBack", "CombatHurtKnockBack",
        "CombatHurtAerialKnockBack", "CombatHurtAirLaunch", "CombatHurtAerial", "CombatHurtAerialFall",
        "CombatHurtStuck", "CombatHurtSmall", "CombatHurtTimeParadox", "CombatHurtUnderHitEffect", "CombatAware",
        "Spawning", "SpawningSearch", "SpawnMoveToInitialPos", "OutOfZoneMoveBackToInitialPos", "Patrol", "PatrolIdle",
        "PatrolMove", "PatrolEvent", "PatrolInteraction", "PatrolMoveToInitialPos", "AggressiveIn", "DeathIn",
        "RagdollDeath", "Dead", "WebBlinded", "WebImpale", "ImpactGround", "Block", "OnGround", "StandUp", "JumpIn",
        "Jump", "JumpLoop", "JumpOut", "JumpDownIn", "JumpDown", "Fall", "Land", "MeleeTaunt", "MoveBackFromAttack",
        "CombatHurtAttackCountered", "GrabbedLift", "Grabbed", "GrabbedThrowIn", "GrabbedThrow", "GrabbedCancel",
        "ThrownLand", "WebGrabbed", "WebGrabPunch", "PunchedLand", "WebGrabWebAttack", "WebStrike", "WebStrikeCounter",
        "AerialWebStrike", "AerialCloseGrabIn", "AerialHurtKnockDown", "AerialWebPullIn", "AerialWebPull",
        "WebSlamOuch", "WebStrikeSlam", "", "ForceTauntAndCheer", "CombatStunned", "CombatMezzed", "RagdollHit",
        "RagdollRecovery", "DieInVortex", "Teleport",
    };
    // The unsigned test also covers the "none" values: 0xFFFF and 0xFFFFFFFF both give "", so the
    // result can go straight into a log line.
    return state < kEnemyStateCount ? kNames[state] : "";
}

// Runs before Init, so nothing here may depend on weapons, timers or bones. The fourth argument to
// BaseAI asks for the enemy's five layers.
BaseEnemy::BaseEnemy(const BaseEnemyParams* params, uint32_t stateCount, void* paramBlock)
    : BaseAI(params, stateCount, paramBlock, kLayerCount), mpEnemyParams(params) {
    mpEnemyParamBlock = paramBlock;
    // These four arrays have no initialiser in the class, so they are filled before the template
    // check; otherwise a template would leave them undefined. The order states are 32-bit words,
    // but their "none" is the 16-bit 0xFFFF, not 0xFFFFFFFF.
    for (uint32_t& s : CombatOrderStates) s = kNoState16;
    for (GameObjHandle& h : mhWeapons) h = kInvalidGameObjHandle;
    for (uint32_t& b : maBones) b = kNoBone;
    std::memset(maucFlags, 0, sizeof maucFlags);
    // A template placed in the level: no states, nothing of its own.
    if (IsTemplateObject()) {
        // Set before the early return because the later lifecycle methods and HeldStateCount go by
        // this flag and do not ask the engine again.
        mbTemplate = true;
        VK_LOG("enemy", "F%u template %s holds no states", camlog::Frame(), LogName());
        return;
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kEnemyGroupMask);
        // Keeps the transform at construction, three axes and the position, as the enemy's initial
        // place. Without the interface these members keep what they held before.
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &mvInitialAxes[0], &mvInitialAxes[1], &mvInitialAxes[2], &mvInitialPos);
    }
    // This is separate from the state the enemy starts in: Init requests PatrolIdle and leaves
    // muiInitialState at CombatIdle.
    muiInitialState = kState_CombatIdle;
    musWord0 = musWord1 = 0xFFFF;
    uint32_t rows = 0;
    const StateRow* table = StateTable(&rows);
    // Covers only the enemy's own ids from 4 up; the lower ones are registered by the AI
    // character, whose constructor has already run.
    for (uint32_t i = 0; i < rows; ++i) {
        const StateRow& r = table[i];
        // The argument order differs from the row's: SetStateFn takes update before enter, while
        // StateRow lists enter first. The null after exit is a slot that no table column feeds.
        // The 16-bit kNone is exchanged for kBaseObjectNoState; passed on as it is, 65535 would be
        // read as a parent's id.
        SetStateFn(r.usId, r.pUpdate, r.pEnter, r.pExit, nullptr, r.pPreUpdate, r.pPostUpdate,
                   r.usParent == kNone ? kBaseObjectNoState : r.usParent);
    }
}

// The table's 81 rows plus the states the AI character adds. It is computed from the table, not
// from what was registered, so it stays right only while the constructor registers every row.
uint32_t BaseEnemy::HeldStateCount() const {
    if (mbTemplate) return 0;
    uint32_t rows = 0;
    StateTable(&rows);
    return rows + kState_Count;
}

BaseEnemy::~BaseEnemy() {
    // A template never got past the same check in Init, so it has no registration, weapon or timer
    // to give back.
    if (mbTemplate) return;
    // The enemy may die on patrol or in combat, so it is taken out of both lists without asking
    // which one holds it.
    EnemyGroupManager::UnregisterEnemy(mhOwnObject, EnemyGroupManager::kList_Passive);
    EnemyGroupManager::UnregisterEnemy(mhOwnObject, EnemyGroupManager::kList_Combat);
    // The counterpart of the last step of Init.
    RegisterWithSense(false);
    // False keeps KillWeapon from creating the weapons again after killing them, which would leave
    // new ones behind with no owner.
    KillWeapon(false);
    if (gpAPIGameObj == nullptr) return;
    // Walks the members by address so that each can be reset after its kill. A timer that Init
    // never created still holds 0xFFFFFFFF and is passed over, which covers an enemy destroyed
    // before Init.
    for (uint32_t* timer : {&muiTimer1, &muiTimer2, &muiLongTimer, &muiShortTimer}) {
        if (*timer != 0xFFFFFFFFu) gpAPIGameObj->TimerKill(*timer);
        *timer = 0xFFFFFFFFu;
    }
}

namespace ParamDescBlocks {

// Fills out as far as the record reaches. The caller may use ucWantedRow even when the result is
// false; the other fields are then left as they came in.
bool BaseEnemyExtraDataArgs::Read(const void* record, BaseEnemyExtraDataArgs& out) {
    const camparams::Reader r(record);
    // Only the low byte counts: a word of 0x0102 gives row 2, and 0x0009 gives 9, which the next
    // line turns into 5. This stands before the validity check so that an absent record also sets
    // the row to 5.
    const uint32_t row = r.U32(kOffWantedRow, kNoWantedRow) & 0xFFu;
    out.ucWantedRow = uint8_t(row > kNoWantedRow ? kNoWantedRow : row);
    if (!r.Valid()) return false;
    // The word ends at byte 32, so a record of 28 bytes has no maximum health. The flag is needed
    // because the fallback 0 below could not be told from a stored 0.
    out.bHasMaxHealth = r.Size() >= kOffMaxHealth + 4;
    out.uiMaxHealth = r.U32(kOffMaxHealth, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        // A stored 0 and a word past the record's end both read as 0, and both become 0xFFFFFFFF.
        // The offsets are not in rising order; index i here is also index i in the knowledge bank.
        const uint32_t w = r.U32(kOffOptional[i], 0);
        out.auiOptional[i] = w != 0 ? w : 0xFFFFFFFFu;
    }
    return true;
}

}  // namespace ParamDescBlocks

// Every way out before the last two lines leaves muiGeometry at 0xFFFFFFFF, so that value reliably
// means the model's own geometry.
void BaseEnemy::PickGeometry() {
    // A random entry of the geometry array; an empty array keeps the model's own geometry.
    const camparams::Reader extra(DataRecord(muiExtraDataCRC));
    uint32_t count = 0;
    // Called for the count alone; the element's position is ignored, and count stays 0 if the call
    // does not write it.
    extra.ArrayElement(kOffExtraGeometry, 0, 4, &count);
    if (count == 0 || gpAPIResource == nullptr || gpAPI3dObj == nullptr) return;
    const int32_t pick = MathUtil::RandNbr(0, int32_t(count));
    // The result is an offset into the record, with 0 for an element that cannot be read. For an
    // element at 200 the CRC is the word at 212.
    const uint32_t at = extra.ArrayElement(kOffExtraGeometry, uint32_t(pick), kArrayElementBytes, nullptr);
    if (at == 0) return;
    const uint32_t geometry = gpAPIResource->FindResourceFromCRC(kGeometryResourceType, extra.U32(at + kArrayCRCAt, 0xFFFFFFFFu));
    if (geometry == 0xFFFFFFFFu) return;
    muiGeometry = geometry;
    gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, geometry);
}

// Turns bone CRCs into the model's bone indices once, so that later code can work with maBones and
// muiBoneCount.
void BaseEnemy::ReadBones() {
    // At most 15 bones of the body data's array.
    const camparams::Reader body(DataRecord(muiBodyDataCRC));
    uint32_t count = 0;
    body.ArrayElement(kOffBodyBones, 0, 4, &count);
    muiBoneCount = 0;
    // The second limit protects maBones: an array of 20 entries gives 15 bones and the rest are
    // dropped.
    for (uint32_t i = 0; i < count && i < kMaxBones; ++i) {
        const uint32_t at = body.ArrayElement(kOffBodyBones, i, kArrayElementBytes, nullptr);
        // Stops instead of skipping, so the entries counted are always an unbroken run from 0. If
        // the third of four elements cannot be read, muiBoneCount stays 2.
        if (at == 0) break;
        const uint32_t crc = body.U32(at + kArrayCRCAt, 0);
        // A bone is counted whatever the lookup returns, so position i keeps matching entry i of
        // the data. Without the 3D interface the count is still right, but each entry is kNoBone.
        maBones[i] = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc) : kNoBone;
        muiBoneCount = i + 1;
    }
}

// The order matters in several places: weapons are created before one is shown, the physics is
// reset before it is saved, and the state request comes near the end, when timers, bones and
// modules are in place.
void BaseEnemy::Init() {
    if (mbTemplate) return;
    PickGeometry();
    BaseAI::Init();
    CreateWeapon();
    // The hook for derived classes. It runs after the AI character's Init and the weapons, but
    // before the timers and the first state request, so an override must not count on those.
    InitClassSpecific();
    ResetPhysic();
    ReadBones();
    if (gpAPILogic != nullptr) {
        mWebImpaleModule.RegisterOwner(this);
        mWebStunnedModule.RegisterOwner(this);
    }
    InitFXFootStep();
    if (gpAPIGameObj != nullptr) {
        // Timers 1 and 2 are only created here, with no interval and no reset; the long and short
        // ones get 60 and 5 seconds and are both reset. The ids passed differ from those of the AI
        // character's own timers, 0 and 3.
        muiTimer1 = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_1);
        muiTimer2 = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_2);
        muiLongTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Long);
        gpAPIGameObj->TimerSetInterval(muiLongTimer, kLongTimerSeconds);
        muiShortTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Short);
        gpAPIGameObj->TimerSetInterval(muiShortTimer, kShortTimerSeconds);
        gpAPIGameObj->TimerReset(muiShortTimer);
        gpAPIGameObj->TimerReset(muiLongTimer);
    }
    mJoystick.Init(kJoystickInput, kJoystickInputCount, kJoystickContext);
    if (gpAPIPhysic != nullptr) {
        // Copies the parameters as ResetPhysic left them, since later states change them and
        // restore from this copy. mbPhysicSaved tells that the copy holds real values.
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, mSavedPhysicParams);
        mbPhysicSaved = true;
    }
    // Jumps and drops cost a little more than plain ground, a closed group a lot more.
    if (mpPathfinding != nullptr) {
        for (const uint32_t type : {kPathMove_Jump, kPathMove_JumpDownOnly, kPathMove_JumpUpOnly, kPathMove_JumpUpDown}) {
            mpPathfinding->SetMovementTypeCost(type, kJumpMoveCost);
        }
        mpPathfinding->SetMovementTypeCost(kPathMove_Closed, kClosedMoveCost);
    }
    mbAutoDeactivationFollowsAggression = true;
    mbRepositionEnabled = true;
    SetAgressive(false);
    mbWebGrabHeld = true;
    StopReplaceVOAnim();
    // A weapon shows only if its object is active now; without the interface the argument is false
    // and it is hidden.
    ToggleWeapon(gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr));
    EnableMoveByAnimYVel(false);
    muiPatrolState = kState_PatrolIdle;
    // Asks for the leaf state 33, whose parents in the table are 32 and then 1.
    SetNextState(kState_PatrolIdle, kMainLayer);
    // Comes last, so the enemy is announced to the sense ability only once it is set up.
    RegisterWithSense(true);
}

// Works in two halves around BaseAI::PostInit: the wanted row goes in before it, the health and
// optional words after it, so that the record's values are the ones that remain.
void BaseEnemy::PostInit() {
    if (mbTemplate) return;
    InitButtonMashingHelpers();
    EnemyUtil::EnableUpdateFrequency();
    EnableAutoDeactivation(true);
    ParamDescBlocks::BaseEnemyExtraDataArgs extra;
    const bool hasExtra = ParamDescBlocks::BaseEnemyExtraDataArgs::Read(DataRecord(muiExtraDataCRC), extra);
    // Not tied to hasExtra, because Read gives 5 (no row) when there is no record.
    mKnowledgeBank.SetCombatWantedRow(extra.ucWantedRow);
    BaseAI::PostInit();
    if (hasExtra) {
        // A record too short for the field leaves the maximum that the knowledge bank already has.
        // A 40-byte record, for example, supplies the maximum health and the optional word at 36,
        // while the other three words become 0xFFFFFFFF.
        if (extra.bHasMaxHealth) mKnowledgeBank.muiMaxHealth = extra.uiMaxHealth;
        for (uint32_t i = 0; i < 4; ++i) mKnowledgeBank.mauiExtraWords[i] = extra.auiOptional[i];
    }
    mbNoExtraWords = true;
    // Tests the knowledge bank and not the record, so the flag is also right when no record was
    // read. One word other than 0xFFFFFFFF is enough to clear it.
    for (const uint32_t w : mKnowledgeBank.mauiExtraWords) mbNoExtraWords = mbNoExtraWords && w == 0xFFFFFFFFu;
    // Must follow the line that takes the record's maximum; earlier, the enemy would start with
    // the health of the old maximum.
    mKnowledgeBank.muiHealth = mKnowledgeBank.muiMaxHealth;
}
