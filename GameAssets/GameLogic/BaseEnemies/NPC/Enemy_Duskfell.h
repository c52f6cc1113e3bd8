// The Duskfell enemy class. Meta class 13 (enemy classes 20 and 39) is the acrobat with a boss
// health bar: she flips away from the hero's attacks and counter-kicks, leaps in homing dives,
// fans out volleys of eleven darts, dash-kicks and combos; class 39 turns berserk once at low
// health, class 20 teleports away instead of dying. Meta class 14 (class 21) is her grabbing
// sister, who grabs the hero from behind or pulls it in with a laser. Both keep to a leash zone
// and teleport back to their spawn point when they leave it.
// Writes channel enemy: "F<frame> <name> evade to x z", "flip loops <n> scale <k> dist <L0>
// loop <L>", "homing v <speed>", "volley <i> aim x y z", "berserk", "body fx refused <byte>"
// (a body effect group whose offsets or bones do not fit). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/DuskfellLaserGrabModule.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/GrabModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

class Enemy_Duskfell : public BaseEnemy {
public:
    static constexpr uint32_t kStateCount = 104;
    enum DuskfellStates : uint32_t {
        kState_Duskfell_EvadeAttack = 86,
        kState_Duskfell_DoubleHitCombo = 87,
        kState_Duskfell_Grab = 88,
        kState_Duskfell_PrepareLeapAttack_A = 89,
        kState_Duskfell_LeapAttackA = 90,
        kState_Duskfell_FrontBackFlip = 91,
        kState_Duskfell_Berserk = 92,
        kState_Duskfell_LeapAttackMissile = 93,
        kState_Duskfell_DashKick = 94,
        kState_Duskfell_DashForward = 95,
        kState_Duskfell_CallTeamAttack = 96,
        kState_Duskfell_LaserGrab = 97,
        kState_Duskfell_TeamAttackKickVelkie = 98,
        kState_Duskfell_FrontFlipKick = 99,
        kState_Duskfell_SexyWalk = 100,
        kState_Duskfell_TeleportBackToSpawn = 101,
        kState_Duskfell_TeleportHurt = 102,
        kState_Duskfell_FrontFlipKicker = 103,
    };
    static constexpr uint32_t kMetaDuskfell = 13, kMetaGrabber = 14;
    static constexpr uint32_t kClassTeleporting = 20, kClassBerserking = 39;
    static constexpr uint32_t kProjectileCRC = 0xDDEAA8DEu, kProjectilePool = 33;
    static constexpr uint32_t kHandBoneCRC = 0x1A244204u;
    static constexpr uint32_t kBossNameCRC = 0x1A96CD69u;
    static constexpr uint32_t kBossBarElement = 7;
    static constexpr uint32_t kVolleyCount = 11;
    static constexpr uint32_t kFumeBones = 10, kGlowBones = 20;
    static constexpr uint32_t kBerserkCharFlag = 0x4000000u;
    static constexpr uint32_t kMaterialA = 0xF1EEEB2Du, kMaterialB = 0xAFBCED25u, kBerserkMaterialA = 0xD75CFC50u,
                              kBerserkMaterialB = 0x29420FF3u;
    // mucDuskfellFlags
    static constexpr uint8_t kFlag_Alone = 0x01, kFlag_Untouchable = 0x02, kFlag_Slowed = 0x04;
    // Bits of the AI base's mucFlags the class states use.
    static constexpr uint8_t kAIFlag_Fire = 0x01, kAIFlag_Hover = 0x02;
    // The extra-data record: action arrays and the berserk tuning.
    static constexpr uint32_t kOffExtraTeleportOut = 68, kOffExtraAppear = 72, kOffExtraTeleportHurt = 196,
                              kOffExtraBerserkRatio = 180, kOffExtraBerserkDamage = 184, kOffExtraBerserkRestore = 192,
                              kOffExtraAttacks = 56;
    // The body-data record: effect groups (normal, berserk), beam blocks, slots and words.
    static constexpr uint32_t kOffBodyFume = 240, kOffBodyGlowA = 244, kOffBodyGlowB = 256, kOffBodyFumeBerserk = 248,
                              kOffBodyGlowABerserk = 252, kOffBodyGlowBBerserk = 260, kOffBodyBeam = 108,
                              kOffBodyBeamBerserk = 212, kOffBodyLandingMarker = 160, kOffBodyLeapTrail = 164,
                              kOffBodyEvadeActions = 144;
    static constexpr float kFlipEpsilon = 1e-6f;
    static constexpr float kHomingMaxSpeed = 35.0f, kHomingStopShort = 1.5f, kHomingLookAhead = 0.5f;
    static constexpr float kComboReach = 5.0f, kEvadeAngle = 2.35619f, kEvadeDistance = 10.0f;
    static constexpr float kTimeParadoxScale = 0.2f, kTeamCallSeconds = 3.0f, kTeleportHeight = 6.0f;
    // Entries of the animation list.
    static constexpr uint32_t kAnimBackFlipStart = 122, kAnimBackFlipLoop = 123, kAnimBackFlipLand = 124,
                              kAnimFrontFlipStart = 125, kAnimFrontFlipLoop = 126, kAnimFrontFlipLand = 127,
                              kAnimLeapPrepA = 128, kAnimLeapPrepB = 129, kAnimLeapPrepC = 130, kAnimLeap = 131,
                              kAnimLeapFall = 133, kAnimLeapLand = 134, kAnimComboA = 64, kAnimComboMiss = 65,
                              kAnimComboB = 66, kAnimComboBMiss = 67, kAnimComboC = 68, kAnimComboCEnd = 69,
                              kAnimMissileA = 175, kAnimMissileB = 176, kAnimMissileC = 177, kAnimMissileD = 178,
                              kAnimMissileHover = 179, kAnimMissileEnd = 180, kAnimDashKickNear = 181,
                              kAnimDashKickFar = 182, kAnimDashKickIn = 183, kAnimDashA = 184, kAnimDashB = 185,
                              kAnimDashC = 186, kAnimTeamCall = 187, kAnimFlipKickA = 191, kAnimFlipKickB = 192,
                              kAnimFlipKickC = 193, kAnimBerserk = 174;
    static constexpr uint32_t kHoverCycles = 3;

    static BaseEnemyParams smEnemyDuskfellParams;

    explicit Enemy_Duskfell(void* paramBlock);
    ~Enemy_Duskfell() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    void InitParams() override;
    void InitAnimList() override;
    void HandlePreHit(const PreHitDefinition& def, HitDataResult& result) override;
    void InitClassSpecific() override;
    void EnterCombat(uint32_t from) override;
    void ExitCombat(uint32_t to) override;
    void PreUpdateCombat(float dt) override;
    void PostUpdatePatrol(float dt) override;
    void EnterPatrol(uint32_t from) override;
    void ExitPatrol(uint32_t to) override;
    void UpdatePatrolTeleport(float dt) override;
    void ChooseNextHurtState(const HitData& hit) override;
    bool CanBeHit(const HitData& hit) const override;
    void Spawn(const SpawnData& data) override;
    bool HandlePhysicPrimCol(const void* contact) override;

    // Sets the fire bit, aims at the target's position and faces the target.
    void ShootProjectile();
    // The volley: eleven pooled darts fanned along the right axis across the aim point.
    void CreateAndFireProjectile();
    // The berserk transformation, once per life.
    void TriggerBerserk();
    void StartBodyFX();
    void StopBodyFX();
    bool IsBerserk() const { return (mKnowledgeBank.muiCharacterFlags & kBerserkCharFlag) != 0; }

    // ---- Rules without the engine (tested alone) ----
    static void OrderRows(uint32_t (&rows)[kCombatOrderTypes], uint32_t meta);
    // A flip series over distance L0 with a loop of displacement L: n = floor(L0 / L + 0.5) at
    // least 1, scale k = L0 / (n L). A loop of L <= 1e-6 (or values that are not finite) gives
    // one loop at scale 1.
    static void FlipLoops(float L0, float L, uint32_t* n, float* k);
    // The homing leap's speed: the distance left d (1.5 short of the predicted point, at most
    // the flat distance less 1.5, at least 0.01) over the time left, within [0, 35].
    static float HomingSpeed(float flatDistance, float toAimPoint, float remaining);
    // The health after the transformation: the larger of the current and max x ratio
    // (truncated); a negative or non-finite ratio keeps the current health.
    static uint32_t BerserkHealth(uint32_t current, uint32_t maximum, float ratio);
    // The aim point of shot i: the state vector moved (i - 6) along the right axis.
    static BXVector3 VolleyAim(const BXVector3& aim, const BXVector3& right, uint32_t i);
    // The hero's attack kinds the Duskfell flips away from.
    static bool IsEvadedAttackKind(uint32_t kind);
    // The hit type remap of a hit that leaves health: 3 -> 2; 4, 6, 7 -> 5.
    static uint32_t RemapHitType(uint32_t type);
    // The team grunt: 30 when exactly one combat enemy is registered, else 29.
    static uint32_t TeamGrunt(uint32_t registered) { return registered == 1 ? 30 : 29; }
    // The bones of a FXMultipleBonesEmitterArgs reached from byte `field` of a record: the
    // emitter CRC and up to `cap` bone CRCs. False (nothing to start) when an offset or the
    // array lies outside the record or the count exceeds the cap.
    struct BoneGroup {
        uint32_t uiEmitterCRC = 0xFFFFFFFFu;
        uint32_t uiCount = 0;
        uint32_t auiBones[kGlowBones] = {};
    };
    static bool ReadBoneGroup(const void* record, uint32_t size, uint32_t field, uint32_t cap, BoneGroup* out);

    // ---- Fields ----
    GrabModule mGrabModule;
    DuskfellLaserGrabModule mLaserGrabModule;
    GameObjHandle mhFumeFX[kFumeBones];
    GameObjHandle mhGlowFXA[kGlowBones];
    GameObjHandle mhGlowFXB[kGlowBones];
    GameObjHandle mhLeashZone = kInvalidGameObjHandle;
    GameObjHandle mhComboFX = kInvalidGameObjHandle;
    GameObjHandle mhTimeParadoxSource = kInvalidGameObjHandle;
    uint8_t mucDuskfellFlags = 0;
    uint32_t muiStateCounter = 0;
    BXVector3 mvStateVector{0.0f, 0.0f, 0.0f};
    GameObjHandle mhLandingMarker = kInvalidGameObjHandle;
    uint32_t muiFlipLoopAnim = 0;
    uint32_t muiVolleys = 0;  // volleys fired (read by tests)
    bool mbBerserkDone = false;
    bool mbRegistered = false;

private:
    void Construct();
    void Destruct();
    uint32_t Meta() const { return mKnowledgeBank.GetEnemyMetaClass(); }
    GameObjHandle Target() const;
    BXVector3 TargetPos() const;
    void Play(uint32_t entry, uint32_t flags = 24);
    void Queue(uint32_t entry, uint32_t flags = 24);
    void QueueAfter(uint32_t entry, uint32_t flags = 24);
    bool Ended(uint32_t entry) const { return EntryCompleted(entry); }
    void ArmAttack(uint32_t attack, uint32_t hit);
    void SetUntouchable();
    void ClearIgnoreMasks();
    void SetUnblockable();
    void RestoreBlockSet();
    void SetLungeScale(float a, float m, bool pass);
    void SetNoContactResponse(bool on);
    void SendExtraActions(uint32_t field);
    void SendBodyActions(uint32_t field);
    float ExtraF32(uint32_t field, float fallback) const;
    uint32_t BodyU32(uint32_t field, uint32_t fallback) const;
    // The group reached from a body-data field (false, with one line, when it does not fit).
    bool ReadGroup(uint32_t field, uint32_t cap, BoneGroup* group) const;
    // The emitter started on each bone of the group into the list (at most `cap`; more start
    // nothing).
    void StartFumeFX(const BoneGroup& args);
    void StartGlowFX(const BoneGroup& args, GameObjHandle* list, uint32_t cap);
    void SetZeroGravity();
    // The length of the first move-by-animation displacement of an entry's animation (0 when
    // the entry or its move bone is missing).
    float LoopDisplacement(uint32_t entry) const;
    void ZeroVelocity();
    void ShowBossBar(bool show);
    void FindBeamEmitters();

    void EnterDuskfell_EvadeAttack(uint32_t from);
    void UpdateDuskfell_EvadeAttack(float dt);
    void ExitDuskfell_EvadeAttack(uint32_t to);
    void EnterDuskfell_DoubleHitCombo(uint32_t from);
    void UpdateDuskfell_DoubleHitCombo(float dt);
    void ExitDuskfell_DoubleHitCombo(uint32_t to);
    void EnterDuskfell_Grab(uint32_t from);
    void UpdateDuskfell_Grab(float dt);
    void ExitDuskfell_Grab(uint32_t to);
    void EnterDuskfell_PrepareLeapAttack_A(uint32_t from);
    void UpdateDuskfell_PrepareLeapAttack_A(float dt);
    void ExitDuskfell_PrepareLeapAttack_A(uint32_t) {}
    void EnterDuskfell_LeapAttackA(uint32_t from);
    void UpdateDuskfell_LeapAttackA(float dt);
    void ExitDuskfell_LeapAttack_A(uint32_t to);
    void UpdateDuskfell_LeapAttackA_PostPhysic(float dt);
    void EnterDuskfell_FrontBackFlip(uint32_t from);
    void UpdateDuskfell_FrontBackFlip(float dt);
    void ExitDuskfell_FrontBackFlip(uint32_t to);
    void EnterDuskfell_Berserk(uint32_t from);
    void UpdateDuskfell_Berserk(float dt);
    void ExitDuskfell_Berserk(uint32_t to);
    void EnterDuskfell_LeapAttackMissile(uint32_t from);
    void UpdateDuskfell_LeapAttackMissile(float dt);
    void ExitDuskfell_LeapAttackMissile(uint32_t) {}
    void EnterDuskfell_DashKick(uint32_t from);
    void UpdateDuskfell_DashKick(float dt);
    void ExitDuskfell_DashKick(uint32_t to);
    void EnterDuskfell_DashForward(uint32_t from);
    void UpdateDuskfell_DashForward(float dt);
    void ExitDuskfell_DashForward(uint32_t) {}
    void EnterDuskfell_CallTeamAttack(uint32_t from);
    void UpdateDuskfell_CallTeamAttack(float dt);
    void ExitDuskfell_CallTeamAttack(uint32_t to);
    void EnterDuskfell_LaserGrab(uint32_t from);
    void UpdateDuskfell_LaserGrab(float dt);
    void ExitDuskfell_LaserGrab(uint32_t to);
    void EnterDuskfell_TeamAttackKickVelkie(uint32_t from);
    void UpdateDuskfell_TeamAttackKickVelkie(float dt);
    void ExitDuskfell_TeamAttackKickVelkie(uint32_t) {}
    void EnterDuskfell_FrontFlipKick(uint32_t from);
    void UpdateDuskfell_FrontFlipKick(float dt);
    void ExitDuskfell_FrontFlipKick(uint32_t) {}
    void EnterDuskfell_SexyWalk(uint32_t from);
    void UpdateDuskfell_SexyWalk(float dt);
    void ExitDuskfell_SexyWalk(uint32_t to);
    void EnterDuskfell_TeleportBackToSpawn(uint32_t from);
    void UpdateDuskfell_TeleportBackToSpawn(float dt);
    void ExitDuskfell_TeleportBackToSpawn(uint32_t to);
    void EnterDuskfell_TeleportHurt(uint32_t from);
    void UpdateDuskfell_TeleportHurt(float dt);
    void ExitDuskfell_TeleportHurt(uint32_t to);
    void EnterDuskfell_FrontFlipKicker(uint32_t from);
    void UpdateDuskfell_FrontFlipKicker(float dt);
    void ExitDuskfell_FrontFlipKicker(uint32_t to);

    HitDefinition mCurrentAttack;
    bool mbPursuitAnimPlayed = false;
};
