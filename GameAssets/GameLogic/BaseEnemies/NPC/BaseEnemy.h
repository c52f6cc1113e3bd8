// The logic base of every regular enemy: an AI character with the shared state tree of all
// enemies (combat with its orders and reactions, hurt, web reactions, grabs and throws, patrol,
// spawning, jumps, falls, teleport and death) on layer 2 of five layers. A template placed in the
// level (an object with a name CRC) holds no states and does nothing of its own in Init, PostInit
// and its destruction; the working enemies are its run-time copies (name CRC -1).
//
// This first cut builds the class frame: construction, the state table with its parents and
// callbacks, Init, PostInit and the destruction. The callbacks of states whose behaviour comes
// later are empty members under their own names, filled where that behaviour is built. Later
// operations, neutral until then: the web modules' behaviour (they are owned and take their
// layers), the aiming, the footstep effects and voice, the combat orders, hurt, web, grab,
// patrol, spawn, jump, fall and death behaviour.
//
// The class's operations that arrive with that behaviour, in their slot order after those
// declared here: SpawningDisableEnemiesCollision, CheckGoToCombatMove, UpdatePatrolTeleport,
// EnterWebStrikeImp, UpdateWebStrikeImp, ChooseNextHurtState, ApplyHitEffect, IsHitEffectBlocked,
// UpdatePatrolPoint, ShootProjectile, CheckDeathFromFall, CheckStopLosingHealthToGoStun, CanBeHit,
// HandlePathAdvanceSpecialAction, OnTryToStartMovingAnimEnd,
// PlayRandomIdleAnimation, UpdateRandomIdleAnimation, FindRandomInnerPointToMove,
// StepInFindRandomInnerPointToMove, GetSpawnVelkarEssenceMult, SetMotionTrailInfo,
// PlayTeleportOutMatAnim, PlayTeleportInMatAnim and ExecutePatrolAction. Until then the enemy
// acts as they would with nothing to do: no hit effect, no idle variation.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebImpaleModule.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebStunnedModule.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

// How a target is aimed at: the words of the target priority types, a bone (-1 the object's own
// position) and an offset in the bone's or object's local axes.
struct DoActionData;

// One queued patrol action: its kind (0 free) and the object it names.
struct PatrolAction {
    uint32_t uiKind = 0;
    GameObjHandle hObject = kInvalidGameObjHandle;
};

// What a patrol point tells the enemy that goes to it: its event (type, duration, animations
// with their flags, whether it has actions, the look along its facing, the object engaged), how
// the enemy goes there and the point's flags (bit 0: the aggressor cannot be detected there).
struct PatrolPointData {
    uint32_t eEventType = 0;
    float fEventDuration = 0.0f;
    uint32_t ahEventAnims[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t abEventAnimFlags[3] = {0, 0, 0};
    uint8_t bHasActions = 0;
    uint8_t bLookAtFacing = 0;
    GameObjHandle hEventObject = kInvalidGameObjHandle;
    uint32_t eMoveMode = 0;
    uint32_t uiFlags = 0;
};

// The spawn record a spawner sends an enemy (100 bytes on the wire): the target and its
// position, the spawn animation, the initial transform, the spawner and the object that ends the
// spawn animation, a value the enemy keeps, the patrol and attack zones, the first patrol point,
// the spawn effect, the generation and the flag bits (0 and 4 set by default).
struct SpawnData {
    static constexpr uint32_t kWireSize = 100;
    GameObjHandle hTarget = kInvalidGameObjHandle;
    BXVector3 vTargetPos{0.0f, 0.0f, 0.0f};
    uint32_t hSpawnAnim = 0xFFFFFFFFu;
    BXVector3 vInitialPos{0.0f, 0.0f, 0.0f};
    BXVector3 vInitialRight{0.0f, 0.0f, 0.0f};
    BXVector3 vInitialUp{0.0f, 0.0f, 0.0f};
    BXVector3 vInitialAt{0.0f, 0.0f, 0.0f};
    GameObjHandle hSpawner = kInvalidGameObjHandle;
    GameObjHandle hSpawnController = kInvalidGameObjHandle;
    uint32_t uiSpawnerValue = 0;
    GameObjHandle hPatrolZone = kInvalidGameObjHandle;
    GameObjHandle hAttackZone = kInvalidGameObjHandle;
    GameObjHandle hFirstPatrolPoint = kInvalidGameObjHandle;
    uint32_t eSpawnEffect = 0;
    uint8_t ucGeneration = 0;
    uint8_t ucFlags = 0x11;
    // False for a record shorter than the wire size; a non-finite vector reads as zero.
    static bool FromBytes(const void* data, uint32_t size, SpawnData* out);
    // The record as it travels (the two bytes after the flags zero).
    void ToBytes(uint8_t (&out)[kWireSize]) const;
};

struct TargettableElement {
    uint32_t auiPriorities[5] = {3, 3, 3, 3, 3};
    uint32_t uiBone = 255;
    BXVector3 vOffset{0.0f, 0.0f, 0.0f};
    // The world point aimed at on the object: its position (bone -1) or the bone's, moved by the
    // offset along the local axes when the offset is longer than 0.1; zero for a bone the object
    // does not have.
    BXVector3 GetTargetPosWithOffset(GameObjHandle handle) const;
};

// kMsg_TargettableSettings' payload as it travels: four aiming elements of 36 bytes each (five
// priority words, the bone, the offset), which the asked target fills in place.
struct TargettableSettingData {
    static constexpr uint32_t kElementCount = 4;
    static constexpr uint32_t kElementBytes = 36;
    static constexpr uint32_t kWireSize = kElementCount * kElementBytes;
    static constexpr uint32_t kOffBone = 20;  // of an element
};

namespace ParamDescBlocks {
// The enemy class's extra-data record, the words the enemy takes at set-up: the maximum health
// (eighth word), the wanted combat row (twelfth word, low byte; above 5 is 5, none) and four
// optional words for the knowledge bank (0 reads as -1).
struct BaseEnemyExtraDataArgs {
    static constexpr uint32_t kOffMaxHealth = 28;
    static constexpr uint32_t kOffWantedRow = 44;
    static constexpr uint32_t kOffOptional[4] = {120, 36, 108, 112};
    static constexpr uint32_t kNoWantedRow = 5;

    uint32_t uiMaxHealth = 0;
    bool bHasMaxHealth = false;  // false when the record is too short for it
    uint8_t ucWantedRow = kNoWantedRow;
    uint32_t auiOptional[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    // Reads a record through the bounds-checked reader; false without one. A field beyond a
    // short record keeps its default.
    static bool Read(const void* record, BaseEnemyExtraDataArgs& out);
};
}  // namespace ParamDescBlocks

// The enemy class's fixed record (it begins with the AI character's): the eye bone (fifth
// word), the targeting bone (thirteenth) and the body mass (fourteenth).
struct BaseEnemyParams : BaseAIParams {
    uint32_t auiWords1To3[3] = {0, 0, 0};
    uint32_t uiEyeBoneCRC = 0;
    uint32_t auiWords5To11[7] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t uiTargetBoneCRC = 0;
    float fMass = 1.0f;
};

class BaseEnemy : public BaseAI {
public:
    enum EnemyStates : uint32_t {
        kState_Combat = 4,
        kState_AwaitingOrder = 5,
        kState_ExecutingOrder = 6,
        kState_CombatIdle = 7,
        kState_CombatMove = 8,
        kState_CombatPursuit = 9,
        kState_CombatAttack = 10,
        kState_OrderedCombatMove = 11,
        kState_OrderedCombatPursuit = 12,
        kState_CombatOrderIdle = 13,
        kState_CombatForcedIdle = 14,
        kState_CombatHurt = 15,
        kState_CombatHurtTransition = 16,
        kState_CombatHurtPushBack = 17,
        kState_CombatHurtKnockBack = 18,
        kState_CombatHurtAerialKnockBack = 19,
        kState_CombatHurtAirLaunch = 20,
        kState_CombatHurtAerial = 21,
        kState_CombatHurtAerialFall = 22,
        kState_CombatHurtStuck = 23,
        kState_CombatHurtSmall = 24,
        kState_CombatHurtTimeParadox = 25,
        kState_CombatHurtUnderHitEffect = 26,
        kState_CombatAware = 27,
        kState_Spawning = 28,
        kState_SpawningSearch = 29,
        kState_SpawnMoveToInitialPos = 30,
        kState_OutOfZoneMoveBackToInitialPos = 31,
        kState_Patrol = 32,
        kState_PatrolIdle = 33,
        kState_PatrolMove = 34,
        kState_PatrolEvent = 35,
        kState_PatrolInteraction = 36,
        kState_PatrolMoveToInitialPos = 37,
        kState_AggressiveIn = 38,
        kState_DeathIn = 39,
        kState_RagdollDeath = 40,
        kState_Dead = 41,
        kState_WebBlinded = 42,
        kState_WebImpale = 43,
        kState_ImpactGround = 44,
        kState_Block = 45,
        kState_OnGround = 46,
        kState_StandUp = 47,
        kState_JumpIn = 48,
        kState_Jump = 49,
        kState_JumpLoop = 50,
        kState_JumpOut = 51,
        kState_JumpDownIn = 52,
        kState_JumpDown = 53,
        kState_Fall = 54,
        kState_Land = 55,
        kState_MeleeTaunt = 56,
        kState_MoveBackFromAttack = 57,
        kState_CombatHurtAttackCountered = 58,
        kState_GrabbedLift = 59,
        kState_Grabbed = 60,
        kState_GrabbedThrowIn = 61,
        kState_GrabbedThrow = 62,
        kState_GrabbedCancel = 63,
        kState_ThrownLand = 64,
        kState_WebGrabbed = 65,
        kState_WebGrabPunch = 66,
        kState_PunchedLand = 67,
        kState_WebGrabWebAttack = 68,
        kState_WebStrike = 69,
        kState_WebStrikeCounter = 70,
        kState_AerialWebStrike = 71,
        kState_AerialCloseGrabIn = 72,
        kState_AerialHurtKnockDown = 73,
        kState_AerialWebPullIn = 74,
        kState_AerialWebPull = 75,
        kState_WebSlamOuch = 76,
        kState_WebStrikeSlam = 77,
        kState_Unused78 = 78,
        kState_ForceTauntAndCheer = 79,
        kState_CombatStunned = 80,
        kState_CombatMezzed = 81,
        kState_RagdollHit = 82,
        kState_RagdollRecovery = 83,
        kState_DieInVortex = 84,
        kState_Teleport = 85,
        kEnemyStateCount = 86
    };
    static constexpr uint32_t kLayerCount = 5;
    static constexpr uint32_t kEnemyGroupMask = 0x80000;
    static constexpr uint32_t kNoState16 = 0xFFFF;
    static constexpr uint32_t kMaxBones = 15;
    static constexpr uint32_t kWeaponCount = 5;
    static constexpr uint32_t kCombatOrderTypes = 14;
    static constexpr uint32_t kFlagBytes = 12;
    // The module layers of the web impale and of the web dress.
    static constexpr uint32_t kWebImpaleLayer = 1, kWebStunnedLayer = 4;
    // Engine timers.
    static constexpr uint32_t kTimer_1 = 1;
    static constexpr uint32_t kTimer_2 = 2;
    static constexpr uint32_t kTimer_Long = 4;
    static constexpr uint32_t kTimer_Short = 5;
    static constexpr float kLongTimerSeconds = 60.0f;
    static constexpr float kShortTimerSeconds = 5.0f;
    // The path module's cost factors of the jump types (1-4) and of a closed group (6), and the
    // look-ahead set on every state entry.
    static constexpr float kJumpMoveCost = 1.25f;
    static constexpr float kClosedMoveCost = 5.0f;
    static constexpr float kPathLookAhead = 0.5f;
    // The extra-data record: maximum health (eighth word), the wanted combat row (twelfth word,
    // low byte; above 5 is 5, none), the four optional words and the geometry array.
    static constexpr uint32_t kOffExtraMaxHealth = ParamDescBlocks::BaseEnemyExtraDataArgs::kOffMaxHealth;
    static constexpr uint32_t kOffExtraWantedRow = ParamDescBlocks::BaseEnemyExtraDataArgs::kOffWantedRow;
    static constexpr uint32_t kOffExtraGeometry = 128;
    // The extra data's actions sent when the corpse has gone.
    static constexpr uint32_t kOffExtraCorpseActions = 84;
    static constexpr uint32_t kNoWantedRow = ParamDescBlocks::BaseEnemyExtraDataArgs::kNoWantedRow;
    // The body-data record's bone array.
    static constexpr uint32_t kOffBodyBones = 76;
    // The body-data record's plain array of a gun's shot sounds (sound resource CRCs).
    static constexpr uint32_t kOffBodyShotSounds = 72;
    // Element `pick` of the shot sound array of a body-data record (-1 when the record, the array
    // or the element is missing or does not fit); the array's count in *count (0 without one).
    static uint32_t ShotSoundCRC(const void* body, uint32_t pick, uint32_t* count);
    // The body-data record's impact sound (a sound resource CRC).
    static constexpr uint32_t kOffBodyImpactSound = 120;
    // The body-data record's daze effect: a 16-bit offset counted from the field to its effect
    // block (0: none).
    static constexpr uint32_t kOffBodyMezzFX = 132;

    // One row of the state table: id, parent, and the enter, update, exit, pre-update and
    // post-update callbacks.
    struct StateRow {
        uint16_t usId;
        uint16_t usParent;
        BaseObjectStateFn pEnter;
        BaseObjectUpdateFn pUpdate;
        BaseObjectStateFn pExit;
        BaseObjectUpdateFn pPreUpdate;
        BaseObjectUpdateFn pPostUpdate;
    };
    // The enemy states 4-85 (78 left out); the AI character registers 0-3.
    static const StateRow* StateTable(uint32_t* count);
    // The name of a state of the table ("" for 78 and beyond 85).
    static const char* StateName(uint32_t state);
    // The states an enemy holds: none for a template, else 0-85 without 78.
    uint32_t HeldStateCount() const;
    // Whether a dead enemy (RagdollDeath, Dead) takes a request for the state: Dead and
    // DieInVortex always, the patrol and initial states once it is brought back (health above 0).
    bool AcceptedWhileDead(uint32_t state) const;
    // h: the target's height above the ground under the enemy (0 at least); true (too high) at
    // 2.5 or more.
    bool CheckTargetTooHigh();

    BaseEnemy(const BaseEnemyParams* params, uint32_t stateCount, void* paramBlock);
    ~BaseEnemy() override;

    void Init() override;
    void PostInit() override;

    // Nothing in the base; each enemy class fills its own parts (its combat order states).
    virtual void InitClassSpecific() {}

    // The weapons: entries 1 melee, 2 ranged, 3 shield, 4 the melee weapon's companion; the kind
    // in hand is the entry. CreateWeapon copies the class's templates that have no weapon yet;
    // ToggleWeapon shows or hides the weapon in hand chosen by the templates; ChangeWeapon takes
    // the next after a drop; KillWeapon kills every weapon held (and creates them again).
    enum WeaponKind_e : uint32_t { kWeaponKind_None = 0, kWeaponKind_Melee = 1, kWeaponKind_Ranged = 2, kWeaponKind_Shield = 3, kWeaponKind_Companion = 4 };
    void CreateWeapon();
    void ToggleWeapon(bool show);
    // The template word of a weapon entry (-1 none), a copy of it attached at its bone (-1 when
    // there is no template or no copy), and the notices a new weapon gets.
    uint32_t WeaponTemplate(uint32_t entry) const;
    GameObjHandle CopyWeapon(uint32_t entry, bool activate);
    void ArmWeapon(GameObjHandle weapon, uint8_t unread, uint8_t freeze, bool hitSource, uint32_t shotSound = 0xFFFFFFFFu);
    // A gun's shot sound: a sound resource drawn at random from the body data's array (-1 none).
    uint32_t PickShotSound() const;
    // The weapon whose bone the hit effects start from (-1 none) and that bone.
    GameObjHandle mhWeaponFXObject = kInvalidGameObjHandle;
    uint32_t muiWeaponFXBone = 255;
    void ChangeWeapon();
    void KillWeapon(bool recreate);
    // A weapon let go of and thrown up and back; DropCurrentWeapon drops the one in hand (with
    // its companion, and a shield bearer's gun with the shield), once until the next change.
    void DropWeapon(GameObjHandle weapon);
    void DropCurrentWeapon();
    // The hit collision of the weapon in hand (and of a melee weapon's companion) on or off; an
    // own attack collision switched on comes with the attack grunt.
    static constexpr uint32_t kGrunt_Attack = 34;
    void ActivateWeaponCol(bool on);
    // The shooting animation event: a quarter-second request to the ranged weapon (entry 2) at
    // the current target, accuracy 0 (a sure miss), 0.2 s apart.
    static constexpr uint32_t kAnimEvent_Shoot = 0x9D11FE4Eu;
    static constexpr uint32_t kAnimEvent_WeaponColOn = 0x38F943AFu, kAnimEvent_WeaponColOff = 0xBEA23B86u;
    void ShootOnAnimEvent();
    void ActivateAttackCol(bool on, uint32_t primitiveCRC) override;
    // The upper body turned toward the target by the engine's procedural aiming: started once
    // (its four aim animations, entries 158, 159, 157 and 160, fetched once per enemy) and then
    // kept on; the aim target offset follows the knowledge bank's target point. SetAimingAngle
    // gives a gun its 65 degree and a shield bearer its 70 degree side reach.
    using AnimAutoAddDef = AnimCueProcAutoAdd::Anim;  // the first of the record's four aim entries
    static constexpr uint32_t kAimBoneCRC = 0x7FE3EA34u;
    static constexpr uint32_t kAimAnimEntries[4] = {158, 159, 157, 160};
    void StartAiming(GameObjHandle target, uint32_t, float);
    void StopAiming(bool) {}
    void UpdateAiming();
    virtual void SetAimingAngle(AnimAutoAddDef* definition, BUVector3* vector);
    void SetAimingTargetOffset(const BXVector3& offset);
    // The laser sight of a gun: a copy of the laser template whose start bone sits on the gun's
    // muzzle and whose end bone on what a ray along the target direction hits (cast every 0.2 s,
    // 50 m; a miss draws 100 m for the frame of the cast and 50 m after).
    static constexpr uint32_t kLaserTemplateCRC = 0x31BE57FAu, kLaserStartBoneCRC = 0x011D233Cu,
                              kLaserEndBoneCRC = 0xE3EC1491u, kMuzzleBoneCRC = 0xBDA7A862u;
    static constexpr float kLaserRayPeriod = 0.2f, kLaserRayLength = 50.0f, kLaserMissLength = 100.0f;
    virtual void ActivateLaser(bool on);
    // The laser copied for a gun that has none yet, with the bones the beam is drawn between.
    void CreateLaser();
    void UpdateLaser(float dt);
    // The same along a direction of its own, cast `rayLength` metres.
    void UpdateLaserAlong(float dt, const BXVector3& dir, float rayLength);
    // The laser end point of this frame (the end bone's place).
    BXVector3 LaserEnd() const { return mvLaserEnd; }
    // Its moves, spawn, patrol point, body effects and forwarded contacts (false: none of them;
    // *result as for the grabs).
    bool HandleMoveAndBodyMessage(uint32_t message, void* data, uint32_t size, int32_t* result);
    // The move asked for by kMsg_TryToStartMoving while it is still the next state: a pursuit in
    // place when a move is needed, else combat idle after a short cooldown.
    void OnTryToStartMoving();
    // Goes to a patrol point: its data asked of it, the aggressor's detection by its flag, then a
    // path to it (already moving) or PatrolMove, unless dying or aggressive.
    void GoToPatrolPoint(GameObjHandle point);
    // Starts the effect whose block the body data's field points to (a 16-bit offset from the
    // field); false without one.
    bool StartBodyFX(uint32_t field, FXResultSlot* slot);
    // The spawn record as spawners send it: the target's position (kept for the query) and the
    // spawner; the spawn itself comes with the spawn states.
    virtual void Spawn(const SpawnData& data);
    // The operations of moves, contacts and forwarded events, neutral until their behaviour:
    // false (not taken) for the contacts and events.
    virtual bool TryToStartMoving(bool* moveNeeded);
    virtual void TryIdleWaiting();
    // Contacts with other objects: thrown and web-whirled enemies (HandleThrowPhysicPrimCol),
    // slammed ones on a floor or ceiling. False: the message goes on to BaseAI.
    virtual bool HandlePhysicPrimCol(const void* contact);
    virtual void HandlePhysicPrimColWithEnv(const void*) {}
    // After the physics step: a web-whirled enemy knocked off its course (its velocity changed
    // by more than 2.25) lands, once the whirl has run 0.25 s.
    virtual void HandlePSRedirectorPostUpdate(const void* msg);
    // Per contact: a damper's or (whirled, spawning) another enemy's contact ignored; a deadly
    // surface (0x10000000) kills, except meta class 13; a thrown enemy lands on a floor.
    void HandlePSRedirectorUpdate(const void* msg) override;
    virtual void HandlePathfinding();
    virtual void HandleRedirectionMessage(const RedirectionMessageData&) {}
    virtual bool HandlePostAnimEvent(const void*) { return false; }
    // The attack collisions off: the hit helper reset, the two attack primitives' flags 0x11 off.
    virtual void DeactivateAttackCol();
    // The voice and effects of the enemy, neutral until its voice and effects are built.
    virtual void InitFXFootStep() {}
    virtual void StartReplaceVOAnim() {}
    virtual void StopReplaceVOAnim() {}
    virtual void ActivateVFX(bool) {}

    // Lifecycle. While dead (RagdollDeath, Dead) only Dead, DieInVortex, the patrol state and the
    // initial state are accepted.
    void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFFu) override;
    void PreEnter(uint32_t left) override;
    void EnterActive(uint32_t from) override;
    void ExitActive(uint32_t to) override;
    void PreUpdateActive(float dt) override;
    void EnterInCutscene(uint32_t) override {}
    void EnterInCutsceneImp() override;
    void UpdateInCutscene(float dt) override;
    void HandleTargettableSettings(const void* data) override;
    void SetAggressor(GameObjHandle handle) override;
    bool CanStickOnFloor() const override;
    void ResetPhysic() override;
    void Activate(bool on);
    // Before a cutscene begins: the weapons out of group-mask bit 8, the enemy fully opaque at
    // once; after it ends: the bit back.
    void HandleBeforeBeginCutscene();
    void HandleEndCutscene();
    virtual bool CanPause() const;
    void Pause();
    void UnPause();
    void SetAgressive(bool on);
    void EnableAutoDeactivation(bool on);
    virtual bool IsDying() const;
    virtual bool IsStateAffectedByzone() const;
    // Whether the target stands in the enemy's attack zone: entered through the inner zone, left
    // through the outer one (latched); always with both zones unset.
    virtual bool IsTargetInAttackZone() const;
    // Whether the target stands in the outer attack zone (false without a target or zone).
    bool IsTargetInOutterAttackZone() const;
    virtual uint32_t RetrieveCharacterStateFlag() const { return mKnowledgeBank.muiCharacterFlags; }
    virtual bool CanCheer() const { return false; }
    virtual bool CanTaunt() const { return false; }
    void SetTargetingPriority(uint32_t priority);
    void DisableFriction();
    void InitButtonMashingHelpers();
    // The enemy registered with (or removed from) the sense ability of its universe: the
    // universe's hero, which holds it (the logic's universe, the controlled one for 2).
    void RegisterWithSense(bool on);
    GameObjHandle SenseAbility() const;
    // Sends the enemy's sense record (its object, the five flag bytes and the kind) to the sense
    // ability of its universe.
    void SendSenseRecord(uint32_t message, uint32_t kind, const uint8_t (&flags)[5]);
    static constexpr uint32_t kSenseKind_Enemy = 2;
    static constexpr uint32_t kSenseKind_CarriedKey = 6;
    // A bit set over the state ids 0-87.
    struct StateSet {
        uint8_t aucBits[11] = {};
        StateSet(std::initializer_list<uint32_t> states);
        bool Test(uint32_t state) const;
    };
    // The states the enemy cannot be paused in, and those in which it is pulled onto the floor.
    static const StateSet skCannotPauseState;
    static const StateSet skStickOnFloor;
    static bool CannotPauseIn(uint32_t state);
    static bool StickOnFloorIn(uint32_t state);
    static constexpr uint32_t kFirstClassState = 87;

    // Messages, trigger actions and timers.
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    // Timers 1-10 (2 or 3); the others to the AI character (0 and 3 are its own).
    int32_t HandleTimer(uint32_t id) override;
    // Queues a patrol action in the first free of the five entries; false (dropped) when full.
    bool QueuePatrolAction(uint32_t kind, GameObjHandle object);
    // The grabs, throws and web reactions (requests of the hero, mostly): false when the message
    // is none of them; else *result holds 1 (taken) or -1 (taken here, then the AI character's).
    bool HandleGrabAndWebMessage(uint32_t message, void* data, uint32_t size, int32_t* result);
    static constexpr int32_t kMessageToBase = -1;
    // The impact sound's variable for a strength: 100 x (strength x 0.004 below 250, else 1).
    static float ImpactSoundLevel(float strength);
    // A hurt state: entered, or restarted through CombatHurtTransition when it is the current one;
    // from inside a hurt the parent's entry counts the hurt first (its limit may take over).
    virtual void SetNextHurtState(uint32_t state, uint32_t layer);
    // The combat operations the messages reach, neutral until the combat behaviour: a freeze
    // in combat idle (seconds; off), the next best target, whether a web strike first needs a
    // ray, whether the enemy can be grabbed, a projectile's hit, a grunt.
    virtual void SetForcedToCombatIdle(float time, bool freeze);
    // The combat target: the combat manager's primary target while a manager is in the level.
    virtual void FindNewBestTarget();
    virtual bool CheckRaycastNeededBeforeWebStrike() const { return false; }
    // Not dying; a Blocker (or an enemy cancelling a grab) with its guard intact only from
    // behind; never meta class 13.
    virtual bool CanBeGrabbed() const;
    virtual void HandleRangeAttackHit(GameObjHandle victim);
    // A grunt of the class's table (extra data, array at 12): voice list A, B or silence drawn by
    // their weights (`force` takes A), then the grunt sound; a type beyond the table plays nothing.
    virtual void TryPlayGrunt(uint32_t type, bool force);
    // One row of the grunt table: the voices of lists A and B, the grunt sound, the weights.
    struct GruntRow {
        uint32_t uiVoiceA = 0xFFFFFFFFu, uiSound = 0xFFFFFFFFu, uiVoiceB = 0xFFFFFFFFu;
        uint32_t auiWeights[3] = {0, 0, 0};  // list A, list B, silence
    };
    // The row of `type` from an extra-data record; false beyond the table or without one.
    static bool ReadGruntRow(const void* record, uint32_t type, GruntRow& out);
    // 0 list A, 1 list B, 2 silence for the draw r in [0, A + B + C].
    static uint32_t GruntChoice(uint32_t r, const GruntRow& row, bool force);
    // The combat, spawn, corpse and key requests (false: none of them; *result as for the grabs).
    bool HandleCombatAndLifeMessage(uint32_t message, void* data, uint32_t size, int32_t* result);
    static constexpr uint32_t kCombatFlag_Attacking = 1u << 25;
    // How far the knock-back carries the enemy (0 without its animation).
    float KnockbackDistance() const;
    static constexpr uint32_t kAnimKnockBackGround = 30, kAnimKnockBackAir = 21, kKnockbackAnims = 8;
    static constexpr float kForcedIdleForever = 3.0e37f;
    static constexpr float kCorpseFadeSeconds = 1.5f;
    // Whether the object is a template (a name CRC): no states, no work of its own.
    bool IsTemplate() const { return mbTemplate; }

    // State callbacks, empty until their behaviour is built.
    // Combat states and orders (BaseEnemyCombat.cpp).
    virtual void EnterCombat(uint32_t from);
    virtual void ExitCombat(uint32_t to);
    virtual void PreUpdateCombat(float dt);
    virtual void EnterAwaitingOrder(uint32_t from);
    virtual void ExitAwaitingOrder(uint32_t to);
    void PostUpdateAwaitingOrder(float dt);
    void EnterExecutingOrder(uint32_t from);
    void ExitExecutingOrder(uint32_t to);
    void PostUpdateExecutingOrder(float) {}
    void EnterCombatIdle(uint32_t from);
    void ExitCombatIdle(uint32_t) {}
    void UpdateCombatIdle(float dt);
    void EnterCombatMove(uint32_t from);
    void ExitCombatMove(uint32_t to);
    void UpdateCombatMove(float dt);
    void EnterCombatPursuit(uint32_t from);
    void ExitCombatPursuit(uint32_t to);
    void UpdateCombatPursuit(float dt);
    void EnterCombatAttack(uint32_t from);
    void ExitCombatAttack(uint32_t to);
    void EnterCombatOrderIdle(uint32_t from);
    void ExitCombatOrderIdle(uint32_t) {}
    void UpdateCombatOrderIdle(float dt);
    void UpdateCombatForcedIdle(float dt);
    // Takes the next order of the ring into the current order and enters its state; an order
    // whose state is none (0xFFFF) is dropped and the enemy keeps its state.
    void HandleCurrentCombatOrder();
    // Chooses a repositioning state toward the combat slot; true when one was chosen or is
    // already current.
    virtual bool CheckGoToCombatMove();
    // Turns the facing toward the hero by ratio x 2 pi once it is more than 1 radian off.
    void AdjustLookAtToHero(float ratio);
    void EnterCombatHurt(uint32_t);
    void ExitCombatHurt(uint32_t);
    void EnterCombatHurtTransition(uint32_t);
    void EnterCombatHurtPushBack(uint32_t);
    void ExitCombatHurtPushBack(uint32_t);
    void UpdateCombatHurtPushBack(float);
    void EnterCombatHurtKnockBack(uint32_t);
    void ExitCombatHurtKnockBack(uint32_t);
    void UpdateCombatHurtKnockBack(float);
    void EnterCombatHurtAerialKnockBack(uint32_t);
    void ExitCombatHurtAerialKnockBack(uint32_t);
    void UpdateCombatHurtAerialKnockBack(float);
    void EnterCombatHurtAirLaunch(uint32_t);
    void ExitCombatHurtAirLaunch(uint32_t);
    void UpdateCombatHurtAirLaunch(float);
    void EnterCombatHurtAerial(uint32_t);
    void ExitCombatHurtAerial(uint32_t);
    void UpdateCombatHurtAerial(float);
    void EnterCombatHurtAerialFall(uint32_t);
    void ExitCombatHurtAerialFall(uint32_t);
    void UpdateCombatHurtAerialFall(float);
    void EnterCombatHurtStuck(uint32_t);
    void UpdateCombatHurtStuck(float);
    void EnterCombatHurtSmall(uint32_t);
    void ExitCombatHurtSmall(uint32_t);
    void UpdateCombatHurtSmall(float);
    void EnterCombatHurtTimeParadox(uint32_t);
    void ExitCombatHurtTimeParadox(uint32_t);
    void UpdateCombatHurtTimeParadox(float);
    void EnterCombatHurtUnderHitEffect(uint32_t);
    void ExitCombatHurtUnderHitEffect(uint32_t);
    void EnterCombatAware(uint32_t from);
    void ExitCombatAware(uint32_t to);
    void UpdateCombatAware(float dt);
    // Spawning: the spawn animation (its duration, a spawn controller's answer) with gravity
    // and hits off, then SpawningSearch after a spawn effect, then the initial state.
    void EnterSpawning(uint32_t from);
    void ExitSpawning(uint32_t to);
    void UpdateSpawning(float dt);
    void EnterSpawningSearch(uint32_t from);
    void ExitSpawningSearch(uint32_t) {}
    void UpdateSpawningSearch(float dt);
    void EnterSpawnMoveToInitialPos(uint32_t from);
    void ExitSpawnMoveToInitialPos(uint32_t to);
    void UpdateSpawnMoveToInitialPos(float dt);
    virtual bool SpawningDisableEnemiesCollision() const { return false; }
    static constexpr uint32_t kAnimSpawningSearch = 110;
    static constexpr uint32_t kSpawnFlag_AnimDrivesMove = 0x02, kSpawnFlag_UseInitialTransform = 0x04,
                              kSpawnFlag_KeepTarget = 0x08, kSpawnFlag_Bit4 = 0x10;
    static constexpr uint32_t kSpawnEffect_FadeIn = 1, kSpawnEffect_Hidden = 2;
    uint32_t mhSpawnAnim = 0xFFFFFFFFu;
    GameObjHandle mhSpawnController = kInvalidGameObjHandle;
    GameObjHandle mhFirstPatrolPoint = kInvalidGameObjHandle;
    uint32_t muiSpawnFrameCount = 0;
    uint32_t muiSpawnerValue = 0;
    void* mpEnemyParamBlock = nullptr;  // the level data's block (its spawn and teleport actions)
    bool mbSpawnAnimDrivesMove = false, mbSpawnEffectMark = false, mbFadeInMark = false, mbSpawnFlag4 = false;
    // Locomotion (BaseEnemyLocomotion.cpp): the walk back to the initial position.
    void EnterOutOfZoneMoveBackToInitialPos(uint32_t from);
    void ExitOutOfZoneMoveBackToInitialPos(uint32_t) {}
    void UpdateOutOfZoneMoveBackToInitialPos(float dt);
    // Requests a path to the objective of the knowledge bank for the current state.
    void GetPathToObjective();
    // Reacts to a special node of the path (jumps, teleport; their states idle until built).
    virtual void HandlePathAdvanceSpecialAction();
    // Each frame of a walk along a path toward the point steered to: nothing, the walk animation's
    // move bone carries the enemy (a stand-in without one carries itself).
    virtual void CarryAlongPath(float, const BXVector3&) {}
    // Turns the start animation toward the target and drives the additive turn weight.
    void TryToStartMovingUpdateLookAt(float dt);
    // Idles (combat idle's animation) or wanders while waiting at the initial position.
    virtual void PlayRandomIdleAnimation();
    virtual void UpdateRandomIdleAnimation(float dt);
    // A random point 11 triangles away inside the patrol zone; false (zones cleared, combat
    // idle) when the walk fails.
    virtual bool FindRandomInnerPointToMove(BXVector3* out);
    // Turns the enemy upright over time, keeping its facing.
    void FixOrientation(float dt);
    // The start-move direction entry of the animation list for a signed angle (radians) from
    // the facing to the goal.
    static uint32_t MoveDirAnimEntry(float angle);
    // The 3 m side push of a straight move from p to p + v round a predicted target point
    // (false: the target is not in the way within `reach`).
    static bool SidestepTarget(const BXVector3& p, const BXVector3& v, const BXVector3& target, float reach, BXVector3* push);
    // On patrol the enemy is one of the group manager's passive enemies (which the game's pause
    // reaches); it leaves that list with the patrol.
    virtual void EnterPatrol(uint32_t from);
    virtual void ExitPatrol(uint32_t to);
    void PreUpdatePatrol(float dt);
    virtual void PostUpdatePatrol(float dt);
    void EnterPatrolIdle(uint32_t from);
    void ExitPatrolIdle(uint32_t) {}
    void UpdatePatrolIdle(float dt);
    void EnterPatrolMove(uint32_t from);
    void ExitPatrolMove(uint32_t to);
    void UpdatePatrolMove(float dt);
    virtual void UpdatePatrolWalk(float dt);
    virtual void UpdatePatrolTeleport(float dt);
    void EnterPatrolEvent(uint32_t from);
    void ExitPatrolEvent(uint32_t) {}
    void UpdatePatrolEvent(float dt);
    // The patrol: the next point asked of the current one (its data, the detection flag), the
    // reached point's actions, event or next walk, and the five-slot action queue.
    virtual void UpdatePatrolPoint();
    void HandlePatrolPointReached();
    virtual void ExecutePatrolAction(const PatrolAction& action);
    void ExecuteFirstPatrolAction();
    void RequestPatrolPath(const BXVector3& goal);
    // Move mode 1's first step: a turn toward the point walked to (entry 4 right, 5 left, 6
    // straight), the move-by-animation turning |angle| / pi of the clip's turn and carrying the
    // clip's displacement toward the point.
    void StartPatrolTurn();
    // Ends a turning start: the move-by-animation back to the clip's own motion (scales 1, no
    // offset). Also on leaving the walk, so that no later turn keeps the patrol turn's scaling.
    void EndPatrolTurn();
    static constexpr uint32_t kPatrolKind_GoToPoint = 4, kPatrolKind_CombatIdle = 5;
    static constexpr uint32_t kPatrolEvent_Wait = 1, kPatrolEvent_Anims = 2, kPatrolEvent_Engage = 3;
    static constexpr uint32_t kPatrolMove_Teleport = 0, kPatrolMove_TurnStart = 1;
    static constexpr float kPatrolEventUntilAnimsEnd = 1.0e-6f, kPatrolPointReach = 0.25f;
    static constexpr uint32_t kAnimPatrolWalk = 3, kAnimPatrolWalkStart = 1, kAnimTeleportOut = 105, kAnimTeleportIn = 106;
    static constexpr uint32_t kAnimPatrolTurnRight = 4, kAnimPatrolTurnLeft = 5, kAnimPatrolTurnStraight = 6;
    uint32_t mhPatrolAnim = 0xFFFFFFFFu;
    uint32_t muiPatrolAnimIdx = 0;
    bool mbPatrolWalkStarted = false, mbPatrolMoveActive = false, mbWalkTurnMark = false, mbSpawnedBySpawner = false;
    float mfPatrolAnimTimer = 0.0f;
    // An interaction on the patrol, entered on request: the enemy turns (flat) toward its
    // partner, plays the interaction's animation and goes back to the state it came from, then
    // starts its long timer (the next interaction's wait).
    void EnterPatrolInteraction(uint32_t from);
    void ExitPatrolInteraction(uint32_t to);
    void UpdatePatrolInteraction(float dt);
    GameObjHandle mhInteractionPartner = kInvalidGameObjHandle;
    uint32_t muiInteractionReturnState = kState_PatrolIdle;
    BXVector3 mvInteractionLookAt{0.0f, 0.0f, 0.0f};
    // The patrol's walk back to the initial position, entered on request: idle at once when
    // there (within 0.01) or when no path leads there, else along the path (its special nodes
    // taken as in a patrol walk).
    void EnterPatrolMoveToInitialPos(uint32_t from);
    void ExitPatrolMoveToInitialPos(uint32_t to);
    void UpdatePatrolMoveToInitialPos(float dt);
    bool WaitingForPatrolPath();
    void EnterAggressiveIn(uint32_t from);
    void UpdateAggressiveIn(float dt);
    void EnterDeathIn(uint32_t);
    void UpdateDeathIn(float);
    void EnterRagdollDeath(uint32_t) {}
    void ExitRagdollDeath(uint32_t) {}
    void UpdateRagdollDeath(float) {}
    void EnterDead(uint32_t);
    void ExitDead(uint32_t) {}
    void UpdateDead(float);
    void EnterWebBlinded(uint32_t) {}
    void ExitWebBlinded(uint32_t) {}
    void UpdateWebBlinded(float) {}
    void EnterWebImpale(uint32_t from);
    void ExitWebImpale(uint32_t to);
    void UpdateWebImpale(float dt);
    void EnterImpactGround(uint32_t);
    void ExitImpactGround(uint32_t) {}
    void UpdateImpactGround(float);
    void EnterBlock(uint32_t);
    void ExitBlock(uint32_t) {}
    void UpdateBlock(float);
    void EnterOnGround(uint32_t);
    void ExitOnGround(uint32_t) {}
    void UpdateOnGround(float);
    void EnterStandUp(uint32_t);
    void ExitStandUp(uint32_t);
    void UpdateStandUp(float);
    // The jump up a path's special node: the take-off turned toward the landing point, the arc
    // posted as the enemy's own position (the high partner's share by the height), the drop
    // onto the floor (or a 0.5 s stall in the air) and the landing, back to the state that met
    // the node. The partner clip has no node of its own here: its length only sets the arc's.
    virtual void EnterJumpIn(uint32_t from);
    virtual void UpdateJumpIn(float dt);
    void EnterJump(uint32_t from);
    void ExitJump(uint32_t to);
    void UpdateJump(float dt);
    void EnterJumpLoop(uint32_t from);
    void UpdateJumpLoop(float dt);
    void EnterJumpOut(uint32_t from);
    void ExitJumpOut(uint32_t to);
    void UpdateJumpOut(float dt);
    // The high jump partner's weight for a rise of h (the landing point already raised by 1.0):
    // 1 from 5.0 up, h / 5 below, never below 0.
    static float JumpPartnerWeight(float h);
    // The length of the first clip of an entry's cue; 0 without one.
    float AnimSetClipDuration(uint32_t set) const;
    float mfJumpDuration = 0.0f;
    BXVector3 mvJumpStart{0.0f, 0.0f, 0.0f};
    BXVector3 mvJumpDestination{0.0f, 0.0f, 0.0f};
    virtual void EnterJumpDownIn(uint32_t from);
    virtual void UpdateJumpDownIn(float dt);
    void EnterJumpDown(uint32_t from);
    void ExitJumpDown(uint32_t to);
    void UpdateJumpDown(float dt);
    bool mbJumpLanded = false;
    void EnterFall(uint32_t from);
    void ExitFall(uint32_t) {}
    void UpdateFall(float dt);
    void EnterLand(uint32_t from);
    void ExitLand(uint32_t) {}
    void UpdateLand(float dt);
    void EnterMeleeTaunt(uint32_t from);
    void ExitMeleeTaunt(uint32_t) {}
    void UpdateMeleeTaunt(float dt);
    void EnterMoveBackFromAttack(uint32_t from);
    void UpdateMoveBackFromAttack(float dt);
    void EnterCombatHurtAttackCountered(uint32_t);
    void ExitCombatHurtAttackCountered(uint32_t) {}
    void UpdateCombatHurtAttackCountered(float);
    // Grabbed, thrown and landing (BaseEnemyGrabbed.cpp).
    void EnterGrabbedLift(uint32_t from);
    void ExitGrabbedLift(uint32_t to);
    void UpdateGrabbedLift(float dt);
    void EnterGrabbed(uint32_t from);
    void ExitGrabbed(uint32_t to);
    void UpdateGrabbed(float dt);
    void EnterGrabbedThrowIn(uint32_t from);
    void ExitGrabbedThrowIn(uint32_t to);
    void UpdateGrabbedThrowIn(float dt);
    void EnterGrabbedThrow(uint32_t from);
    void ExitGrabbedThrow(uint32_t to);
    void UpdateGrabbedThrow(float dt);
    void EnterGrabbedCancel(uint32_t from);
    void ExitGrabbedCancel(uint32_t) {}
    void UpdateGrabbedCancel(float dt);
    void EnterThrownLand(uint32_t from);
    void ExitThrownLand(uint32_t to);
    void UpdateThrownLand(float dt);
    // The list has the entry and its animation ended since it was played.
    bool EntryCompleted(uint32_t entry) const;
    // The homing step of a thrown enemy toward mhThrowTarget (20 per second).
    void UpdateThrownOnTarget();
    // A thrown enemy's contact with another object: an enemy struck is hit (type 5, no
    // damage); the thrower lands.
    void HandleThrowPhysicPrimCol(const void* contact);
    // The aim point of an object (its answer to kMsg_TargettableSettings, first element).
    static BXVector3 ThrowAimPoint(GameObjHandle object);
    // The launch velocity of a throw along `direction` from `from`: the arc through the point
    // 5 ahead at speed 15 (its unit direction, zero when none), else the straight velocity.
    static BXVector3 ThrowLaunchDirection(const BXVector3& from, const BXVector3& direction);
    // A landing's starting slide speed: |v| clamped to [1, 30], 0 for a landing at rest.
    static float LandSlideSpeed(float speed);
    bool mbBeingThrown = false;
    bool mbGuardBroken = false;
    float mfLandSpeed = 0.0f;
    float mfLandDeceleration = 0.0f;
    void EnterWebGrabbed(uint32_t) {}
    void ExitWebGrabbed(uint32_t) {}
    void UpdateWebGrabbed(float) {}
    void EnterWebGrabPunch(uint32_t) {}
    void ExitWebGrabPunch(uint32_t) {}
    void UpdateWebGrabPunch(float) {}
    void EnterPunchedLand(uint32_t) {}
    void ExitPunchedLand(uint32_t) {}
    void UpdatePunchedLand(float) {}
    void EnterWebGrabWebAttack(uint32_t) { mfWebAttackTime = 0.0f; }
    void ExitWebGrabWebAttack(uint32_t) {}
    void UpdateWebGrabWebAttack(float dt) { mfWebAttackTime += dt; }
    float mfWebAttackTime = 0.0f;  // seconds in the web whirl
    bool mbDiedByEnvironment = false;
    void EnterWebStrike(uint32_t) {}
    void ExitWebStrike(uint32_t) {}
    void UpdateWebStrike(float) {}
    // The counter blow to a web strike (BaseEnemyWebPull.cpp). Without entry 62 ever playing the
    // state still ends: its animation's duration and 1 s after it began.
    void EnterWebStrikeCounter(uint32_t from);
    void ExitWebStrikeCounter(uint32_t to);
    void UpdateWebStrikeCounter(float dt);
    bool mbCounterWaitForTarget = false;
    float mfCounterTimeout = 0.0f;
    void EnterAerialWebStrike(uint32_t) {}
    void EnterAerialCloseGrabIn(uint32_t) {}
    void ExitAerialCloseGrabIn(uint32_t) {}
    void UpdateAerialCloseGrabIn(float) {}
    void EnterAerialHurtKnockDown(uint32_t);
    void ExitAerialHurtKnockDown(uint32_t);
    void UpdateAerialHurtKnockDown(float);
    // The aerial web pull toward mvAerialPullPos (BaseEnemyWebPull.cpp).
    void EnterAerialWebPullIn(uint32_t from);
    void ExitAerialWebPullIn(uint32_t to);
    void UpdateAerialWebPullIn(float dt);
    void EnterAerialWebPull(uint32_t from);
    void ExitAerialWebPull(uint32_t to);
    void UpdateAerialWebPull(float dt);
    // One step of the pull: the point followed covers the fraction time / duration of the way
    // left; a pull without duration (0 or not a number) reaches its end point at once.
    void UpdateAerialWebPullPostPhysic(float dt);
    static BXVector3 AerialPullPoint(const BXVector3& from, const BXVector3& to, float time, float duration);
    float mfPullTime = 0.0f;
    float mfPullDuration = 0.0f;
    void EnterWebSlamOuch(uint32_t) {}
    void ExitWebSlamOuch(uint32_t) {}
    void UpdateWebSlamOuch(float) {}
    void EnterWebStrikeSlam(uint32_t) {}
    void ExitWebStrikeSlam(uint32_t) {}
    void UpdateWebStrikeSlam(float) {}
    void EnterForceTauntAndCheer(uint32_t from);
    void UpdateForceTauntAndCheer(float dt);
    void EnterCombatStunned(uint32_t);
    void ExitCombatStunned(uint32_t);
    void UpdateCombatStunned(float);
    void EnterCombatMezzed(uint32_t);
    void ExitCombatMezzed(uint32_t);
    void UpdateCombatMezzed(float);
    // The ragdoll's hit: the body is the physics' alone, the state does nothing of its own.
    void EnterRagdollHit(uint32_t) {}
    void ExitRagdollHit(uint32_t) {}
    void UpdateRagdollHit(float) {}
    void EnterRagdollRecovery(uint32_t);
    void ExitRagdollRecovery(uint32_t) {}
    void UpdateRagdollRecovery(float);
    void EnterDieInVortex(uint32_t);
    void EnterTeleport(uint32_t) {}
    void ExitTeleport(uint32_t) {}
    void UpdateTeleport(float) {}

    // ---- Hits taken (BaseEnemyHits.cpp) ----
    // Hit effects (the hit's second word) and outcomes of the answer.
    static constexpr uint32_t kHitEffect_None = 1, kHitEffect_GuardBreak = 2, kHitEffect_Web = 3, kHitEffect_Stun = 4,
                              kHitEffect_Mesmerise = 10;
    static constexpr uint8_t kOutcome_Damaged = 1, kOutcome_Ignored = 2, kOutcome_Blocked = 3, kOutcome_Absorbed = 4;
    static constexpr uint32_t kHitFlag_NoReward = 0x400, kHitFlag_NoHealthLoss = 0x800, kHitFlag_Pulled = 0x2000000;
    static constexpr uint32_t kHeroGroupId = 13;
    static constexpr uint32_t kMaxHitZones = 4;
    // The extra data's hit entries: the bounds of the hit's random number, the damage factor per
    // difficulty (an array of floats), the classes the enemy is hostile to (an array of words),
    // the default stun time and the time flux a death gives.
    static constexpr uint32_t kOffExtraHitRandomMin = 48, kOffExtraHitRandomMax = 52, kOffExtraDamageFactors = 56,
                              kOffExtraHostileClasses = 60, kOffExtraStunTime = 64, kOffExtraTimeFlux = 68;
    void HandleHit(const HitData& hit, HitDataResult& result) override;
    virtual bool CanBeHit(const HitData& hit) const;
    virtual bool IsHitEffectBlocked(const HitData& hit) const;
    // Records the hit's effect for later (a web hit may turn the hit into an impale, type 14).
    virtual void ApplyHitEffect(HitData& hit);
    virtual bool CheckStopLosingHealthToGoStun(uint32_t, const HitData&) { return false; }
    void CheckDeathRelatedChallenges() override;
    // Plays the pending effect (stun, mesmerise, web blinding), or the death of a grounded enemy
    // at health 0.
    void HandleCurrentHitEffect();
    // The killing hit: the group left, rewards, the hero's notices, the carried object told.
    void HandleEnemyLastHitsBeforeDeath(HitData& hit, bool* killedNormally);
    // The difficulty's damage factor: the extra data's entry for multi-value state 0 (1.0 for an
    // index past the list, logged once) times the damage (a negative damage counts as 0).
    uint32_t ScaledHitDamage(int32_t damage) const;
    // The first of the nearest zones to the point (-1 without zones).
    static int32_t NearestHitZone(const BXVector3* zones, uint32_t count, const BXVector3& point);
    // The block filters (true: blocked) and the attack filters (true: the victim is damaged).
    static bool CheckBlock_AttackerInFront(HitData& hit, const GameObjHandle& owner);
    static bool CheckBlock_GuardBreaker(HitData& hit, const GameObjHandle& owner);
    static bool CheckDamage_HeroOnly(HitHelper_CallBackData* info, HitData& hit);
    static bool CheckDamage_NoEnemyDamage(HitHelper_CallBackData* info, HitData& hit);
    static bool CheckDamage_DoConeDamage(HitHelper_CallBackData* info, HitData& hit);

    // ---- Hurt (BaseEnemyHurt.cpp) ----
    virtual void ChooseNextHurtState(const HitData& hit);
    // The flinch or the additive flinch of a grounded hit that changes no state (death at 0).
    void GroundHurtReaction();
    void HurtEffectOnly();
    // Flies a pulled enemy to the hero in 0.35 s; the velocity d x (L / 0.35 - 1).
    static BXVector3 PulledVelocity(const BXVector3& toHero);
    void StartPulledFlight();
    void HurtEndByOrder();
    void FlinchAndCount(uint32_t previous);
    // The body's saved physics parameters given back; move by animation scaled by the last hit's
    // force (the vertical scale 1 when negative).
    void RestorePhysicDefaults();
    void MoveByHitForce(float vertical);
    static constexpr float kPulledSeconds = 0.35f;
    static constexpr uint32_t kAnimFlinchA = 9, kAnimFlinchB = 10, kAnimPushBack = 30, kAnimGroundFlinch = 33,
                              kAnimDeath = 14, kAnimDeathFall = 15, kAnimDeathLand = 16, kAnimDeathFly = 17;
    static constexpr uint32_t kHurtFlag_InHurt = 0x400000, kCombatFlag_PushBackLimit = 0x200000;

    // ---- Death and rewards (BaseEnemyDeath.cpp) ----
    virtual bool CheckDeathFromFall(float dt);
    // One measure of the fall: the body's vertical speed and the own position.
    bool FallStep(float vy, const BXVector3& pos);
    virtual float GetSpawnVelkarEssenceMult() const { return 1.0f; }
    void SpawnVelkarEssence();
    void RewardActionFigure();
    // The figure index of an enemy class (-1: none).
    static int32_t ActionFigureIndex(uint32_t enemyClass);
    static constexpr uint32_t kEssenceTableCRC = 0xA9C6562Eu, kFigureTableCRC = 0x74B233CEu, kNoUnlock = 174;
    static constexpr float kEssenceHeight = 8.0f;

    const BaseEnemyParams* mpEnemyParams;
    uint32_t CombatOrderStates[kCombatOrderTypes];
    uint32_t muiInitialState = kState_CombatIdle;
    uint32_t muiWeaponKind = 0;
    GameObjHandle mhWeapons[kWeaponCount];
    uint32_t muiLongTimer = 0xFFFFFFFFu;
    uint32_t muiPatrolState = kState_PatrolIdle;
    uint32_t muiTimer1 = 0xFFFFFFFFu;
    uint32_t muiTimer2 = 0xFFFFFFFFu;
    JoystickHelper mJoystick;  // the pad as the enemy reads it while it holds the hero
    ButtonMashingHelper mButtonMashing;
    PSPhysicParams mSavedPhysicParams;
    uint32_t muiShortTimer = 0xFFFFFFFFu;
    HitData mStoredHit;
    AoeDataIn mStoredAoe;
    uint32_t muiBoneCount = 0;
    uint32_t maBones[kMaxBones];
    uint8_t maucFlags[kFlagBytes];
    uint16_t musWord0 = 0xFFFF;
    uint16_t musWord1 = 0xFFFF;
    uint32_t muiGeometry = 0xFFFFFFFFu;  // the geometry taken from the extra data (-1: the model's own)
    bool mbAggressive = false;
    bool mbAutoDeactivationFollowsAggression = false;
    bool mbAggressorTimerOn = false;
    bool mbCutscenePrepared = false;
    bool mbNoExtraWords = false;
    bool mbAutoDeactivation = false;
    bool mbPhysicSaved = false;  // mSavedPhysicParams holds the body's own
    bool mbInteractionReady = false;
    bool mbAutoDeactivationAllowed = false;
    bool mbHighAboveGround = false;
    bool mbPendingHit = false;
    bool mbRepositionEnabled = false;
    float mfHeightAboveGround = 0.0f;
    GameObjHandle mhThrowTarget = kInvalidGameObjHandle;
    GameObjHandle mhKiller = kInvalidGameObjHandle;
    PatrolAction maPatrolActions[5];
    bool mbPatrolActionRan = false;  // the patrol's pre-update ran a queued action this frame
    uint32_t muiCorpseSequence = 0;
    // Grabs and throws: the object holding the enemy and its bone, the grab record's second
    // handle, the object a thrown enemy flies at and the one named by the throw's start.
    GameObjHandle mhGrabber = kInvalidGameObjHandle;
    uint32_t muiGrabBone = kNoBone;
    GameObjHandle mhGrabPartner = kInvalidGameObjHandle;
    GameObjHandle mhThrowInObject = kInvalidGameObjHandle;
    // The web pull: a direction (the first three floats), the mode and three words.
    struct WebPullRecord {
        float afDirection[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        uint8_t ucMode = 0;
        uint32_t auiWords[3] = {0, 0, 0};
        static constexpr uint32_t kWireSize = 32;
    };
    WebPullRecord mWebPullRecord;
    // The web reactions' modules: the impale on layer 1, the web dress on layer 4.
    WebImpaleModule mWebImpaleModule;
    WebStunnedModule mWebStunnedModule;
    bool mbWeaponDropped = false;
    GameObjHandle mhLaser = kInvalidGameObjHandle;
    uint32_t muiLaserStartBone = 255;
    uint32_t muiLaserEndBone = 255;
    uint32_t muiMuzzleBone = 255;
    bool mbLaserActive = false;
    float mfLaserRayTimer = 0.0f;
    float mfLaserLength = 0.0f;
    BXVector3 mvLaserEnd{0.0f, 0.0f, 0.0f};
    bool mbAiming = false;
    bool mbAimAnimsLoaded = false;
    AnimCueProcAutoAdd mAimProcAutoAdd;
    // Spawn, patrol point, body effect, voice and moves.
    BXVector3 mvSpawnTargetPos{0.0f, 0.0f, 0.0f};
    FXResultSlot mBodyFX;  // the body effect's emitter, as its start replies
    // The attached visual effects (started by ActivateVFX when a class has them; -1 none),
    // deactivated when the enemy becomes a corpse.
    GameObjHandle mhVFX[5] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle,
                              kInvalidGameObjHandle};
    uint32_t mhReplaceVOAnim = 0xFFFFFFFFu;
    GameObjHandle mhPatrolPoint = kInvalidGameObjHandle;
    PatrolPointData mPatrolPointData;
    uint32_t muiTryMoveState = 0xFFFFFFFFu;  // the move state recorded when a move was entered
    float mfMoveCooldown = 0.0f;
    bool mbMoveByPath = false;
    uint32_t mhTeleportTimer = 0xFFFFFFFFu;
    BXVector3 mvWebFacing{0.0f, 0.0f, 1.0f};     // the facing of the web states
    BXVector3 mvAerialPullPos{0.0f, 0.0f, 0.0f};
    static constexpr uint32_t kWebSlamRecordSize = 29;
    uint8_t mWebSlamRecord[kWebSlamRecordSize] = {};
    BXVector3 mvWebGrabPos{0.0f, 0.0f, 0.0f};
    BXVector3 mvWebAttackVelocity{0.0f, 0.0f, 0.0f};
    bool mbHeldByGrabber = false;
    bool mbGrabHold = false;
    bool mbWebStrikeEvaded = false;
    bool mbWebGrabContact = false;
    bool mbWebGrabHeld = false;
    bool mbWebStrikeSlamContact = false;
    bool mbWebStrikeSlamEnded = false;
    bool mbAerialPullHold = false;
    bool mbCanBeCountered = false;
    // Combat: its flag word, the forced idle asked for and its time.
    uint32_t muiCombatFlags = 0;
    bool mbForcedIdleRequested = false;
    float mfForcedIdleTime = 0.0f;
    // The spawner that made the enemy, the key it carries, the corpse's waiting and fading.
    GameObjHandle mhSpawner = kInvalidGameObjHandle;
    GameObjHandle mhCarriedKey = kInvalidGameObjHandle;
    bool mbCorpseWaiting = false;
    bool mbCorpseFading = false;
    float mfCorpseTime = 0.0f;
    static uint32_t skuiCorpseCountIdx;
    float mfAggressorSeconds = 0.0f;  // the interval the aggressor timer was last given

    // Hits, hurt and death.
    float mfHitRandom = 0.0f;
    float mfWebHitTimer = 0.0f;
    uint32_t muiBodyBone = kNoBone;  // hits without a position land here (none: 1 m above the feet)
    uint32_t muiHitZoneCount = 0;
    uint32_t maHitZoneBones[kMaxHitZones] = {kNoBone, kNoBone, kNoBone, kNoBone};
    uint32_t muiWebHitCount = 0;
    uint32_t muiWebHitsToImpale = 0xFFFFFFFFu;
    uint32_t muiWebHitsToBlind = 0xFFFFFFFFu;
    uint32_t muiPendingHitEffect = kHitEffect_None;
    uint32_t muiPendingHitEffectParam = 0;
    float mfStunTime = 0.0f;
    float mfStateTimer = 0.0f;
    uint32_t muiResumeState = kState_CombatIdle;
    uint8_t mucHurtCount = 0, mucHurtLimit = 0xFF, mucBlockCount = 0, mucBlockLimit = 0, mucPushBackCount = 0,
            mucPushBackLimit = 0xFF;
    uint16_t musHurtLimitState = 0xFFFF, musBlockLimitState = 0xFFFF;
    uint32_t muiCorpseIndex = 0;
    uint32_t muiLastFlinch = 0xFFFFFFFFu;
    BXVector3 mvFallStart{0.0f, 0.0f, 0.0f};
    BXVector3 mvSavedVelocity{0.0f, 0.0f, 0.0f};  // the velocity of an animation-driven flight
    bool mbBlockOnHit = false, mbDeathReported = false, mbLastEnemyReported = false, mbNoKillNotice = false,
         mbNoSelfDeathNotice = false, mbDeathNoticePosted = false, mbDeathChallengesChecked = false, mbWasPulled = false,
         mbImmuneToType13 = false, mbAggressorLock = false, mbInEnemyGroup = false, mbUnderHitEffect = false,
         mbSecondPhase = false, mbPulledFlight = false;
    bool mbEssenceSpawned = false, mbFigureRewarded = false, mbGivesTimeFlux = false, mbFallTracked = false,
         mbFallRebased = false, mbFallCredited = false, mbDeathFalling = false;
    bool mbDamageFactorLogged = false;
    // Set by a class whose own states begin at 86 (the base's table leaves 86 unused).
    bool mbHoldsState86 = false;
    // The stuck recovery and the time freeze: the state entered when the enemy is back on its
    // nav mesh; the freeze time its attacker writes, the health and friction kept meanwhile and
    // the freeze effect.
    uint32_t muiStuckResumeState = kState_CombatIdle;
    float mfHitParadoxTime = 0.0f;
    uint32_t muiSavedHealth = 0;
    float mfSavedPhysicParam = 0.0f;
    FXResultSlot mParadoxFX;
    FXResultSlot mMezzFX;  // the daze's effect, from the body data's effect at kOffBodyMezzFX
    // Whether a fall started (the falls come with the locomotion: none yet). TryFixStuck puts
    // the enemy on the nearest point of its nav mesh within 10 m when that point is out of the
    // player camera's view; true when it did.
    bool CheckFall() { return false; }
    bool TryFixStuck();

    // Combat and locomotion: the attack zones (inner enters, outer leaves; -1 none) and their
    // latched answer, the patrol zone, the goal of the current path, the look offset of the step
    // back, the hit effect's timer, the pursuit's start turn, the waiting at the initial position.
    GameObjHandle mhAttackZoneInner = kInvalidGameObjHandle;
    GameObjHandle mhAttackZoneOuter = kInvalidGameObjHandle;
    GameObjHandle mhPatrolZone = kInvalidGameObjHandle;
    mutable bool mbTargetInAttackZone = false;
    bool mbMoveStarting = false;  // the pursuit's first advance still to come
    bool mbWaitingAtInitialPos = false;
    bool mbStimulusPending = false;
    BXVector3 mvPathGoal{0.0f, 0.0f, 0.0f};
    BXVector3 mvMoveBackLookOffset{0.0f, 0.0f, 0.0f};
    BXVector3 mvWanderTarget{0.0f, 0.0f, 0.0f};
    float mfHitEffectTimer = kForcedIdleForever;
    uint32_t muiStuckReturnState = kState_CombatIdle;
    uint32_t muiSpecialMoveReturnState = kState_CombatIdle;
    BXVector3 mvSpecialMoveDestination{0.0f, 0.0f, 0.0f};  // the end point of a special path move
    // Movement constants of the combat moves (metres per second, animation speed factors).
    static constexpr float sfMinSpeed = 2.54f, sfMaxSpeed = 8.0f, sfMaxAnimMult = 2.0f;
    static constexpr float sfMinSpeedHeavy = 2.54f, sfMaxSpeedHeavy = 6.0f, sfMaxAnimMultHeavy = 1.2f;

private:
    bool mbTemplate = false;
    void PickGeometry();
    void ReadBones();
};
