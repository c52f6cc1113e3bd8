// The 3150 hero: the arena's hero with nine states of its own (ids 85 to 93) and an energy shield
// that the shield manager keeps. A hit first meets the shield: it takes the hit's count off the
// shield's points; a blocked hit of type 6, 7 or 8 on the ground knocks the hero back
// (HurtShieldKnockback, 89, facing the attacker), other blocked hits flinch it, and what the
// shield cannot hold reaches the hero's hurt handling reduced by the shield's fill. A shield break
// slows time (the break record of the hero's block). GhostEvade (90) dodges forward or backward
// by the stick, its root motion scaled so that it stops before a drop. Its registration writes
// the hero and the level's sense object (kSenseObjectCRC) into its universe's player record; its
// activation hands the block's web texture to the rope template, its deactivation stops the
// universe camera's shake.
//
// Free fall (VK3150Freefall.cpp): kMsg_StartFreefall drops the hero along a spline; each physics
// step moves its progress by the node speed (plus boost) and the stick steers it across a lane
// grid inside the node's extents; the body is placed by code. States FreefallIntro (88),
// FreefallIdleMove (85), FreefallBoostMove (86), FreefallHurt (87); the end of the spline posts
// kMsg_EndFreefall and the trigger decides what follows (kMsg_FreefallEnded).
//
// Lines on "hero": "shield hit count <n> blocked <0|1>" for each hit the active shield judges,
// "dodge <entry> allowed <d>" when a dodge starts. Demo data and scenarios start a custom combo
// node with kMsg_DemoGhostStrike {node} ("custom node <n> started <0|1>"; a node the moveset
// holds starts as a forced combo move). Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GODeactivableDistances.h"
#include "GameAssets/GameLogic/Base3150/Misc/FreefallRules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150Shield.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

class VK3150 : public DemoHeroVK {
public:
    enum State3150_e : uint32_t {
        kState_FreefallIdleMove = 85,
        kState_FreefallBoostMove = 86,
        kState_FreefallHurt = 87,
        kState_FreefallIntro = 88,
        kState_HurtShieldKnockback = 89,
        kState_GhostEvade = 90,
        kState_GhostStrikeWait = 91,
        kState_MainAbilityOffensivePress = 92,
        kState_MainAbilityOffensiveHold = 93,
        kState3150_Count = 94,
    };
    // The animation table of this hero: the base's entries and its own up to 234.
    static constexpr uint32_t kAnimTableCount = 235;
    static constexpr uint32_t kAnim_ShieldFlinch = 230;
    static constexpr uint32_t kAnim_ShieldKnockback = 231;
    static constexpr uint32_t kAnim_ShieldFlinchDown = 232;
    static constexpr uint32_t skuiDodgeAnims[2] = {233, 234};
    static constexpr uint32_t kGhostStrikeAirNode = 81;
    static constexpr uint32_t kTimerGhost = 10;
    static constexpr uint32_t kTimerGhostCancel = 11;
    static constexpr float kTuning = 0.375f;
    static constexpr float kAudioVariableRate = 50.0f;
    // Offsets of the hero block's own records, after the ghost fields (0x2F4 to 0x307): the
    // shield set-up (model, bone, five emitters, sound, object: nine name CRCs, 0x318 to 0x33B),
    // the web texture (0x340) and the shield break's time scale (six words, 0x344 to 0x35B).
    static constexpr uint32_t kParam_ShieldSetup = 0x318;
    static constexpr uint32_t kShieldSetupWords = 9;
    // The hero block's web texture (a texture name CRC): handed to the rope template as its
    // class texture when the hero activates; -1 (or a short block) leaves the ropes' own.
    static constexpr uint32_t kParam_WebRopeTexture = 0x340;
    static constexpr uint32_t kParam_ShieldTimeScale = 0x344;
    // The level's sense object (a logic object of this name CRC), the player record's word 9.
    static constexpr uint32_t kSenseObjectCRC = 0x5738DCCDu;

    explicit VK3150(void* paramData);
    ~VK3150() override;
    void Init() override;
    int32_t HandleMessageImp(uint32_t message, void* data) override;
    void Activate(RespawnInfo* respawn) override;
    void Deactivate() override;
    void EnterFPDeath(uint32_t previous) override;
    // The player record of the hero's universe: the hero and its sense object.
    void RegisterHero() override;
    void InitCamera() override;
    void InitPhysic() override;
    void InitAnimHandle() override;
    // The costume block (ParamDescBlocks::BaseHeroVisualDataArgs; other types ignored, a short
    // one refused with a "hero" line): the shield's costume value, the costume scale (also the
    // damage factor) and the wing and ghost material indices of the three material sets.
    void InitCostumeData(const void* visualDataArgs) override;
    uint32_t GetPlayerStateFlags(uint32_t state) override;
    bool IsInterruptComboAllowedForState(uint32_t state) override;
    bool IsWebShotAllowedState(uint32_t state) override;
    void SetAudioVariable(uint32_t variable, float value) override;
    int32_t HandleAnimEnd(void* data) override;
    int32_t HandleTimerEnd(const Timer_MsgData* data) override;
    void WebShotEnded(uint32_t context) override;
    bool CanBeHurt() override;
    void HandleHit(HitData* hit, HitDataResult* result) override;
    // The main ability: the decoy, the ghost materials and effects, the world's slow-down and
    // the enemies aimed at the decoy (VK3150Ghosts.cpp).
    void InitMainAbilityData() override;
    void CheckMainAbility(float dt) override;
    void TriggerMainAbility(bool on, bool instant) override;
    bool CheckForMainAbilityDeactivation() override;
    void UpdateMainAbility(float dt) override;
    bool InitiateCustomCombo(ComboData* combo) override;
    // The special attack (a charged dash through the target) and the combat overrides.
    void EnterSpecialAttack(uint32_t previous) override;
    void UpdateSpecialAttack(float dt) override;
    void ExitSpecialAttack(uint32_t next) override;
    void EnterMultiWebSlam(uint32_t) override {}
    void UpdateMultiWebSlam(float) override {}
    void ExitMultiWebSlam(uint32_t next) override;
    void TriggerIterativeChargedAttackHit() override {}
    uint32_t GetIterativeRewardRequiredReward(uint32_t index) override;
    uint32_t GetIterativeCombatNode(uint32_t level) override;
    int32_t HandleCombatRedirectionMessage(uint32_t message, void* data) override;
    void ApplyDamage(GameObjHandle target, const void* params, HitData* hit) override;

    // kMsg_StartFreefall's payload (68 bytes, 17 words).
    struct FreefallStartData {
        GameObjHandle hTrigger = kInvalidGameObjHandle;
        GameObjHandle hSpline = kInvalidGameObjHandle;
        float afReference[3] = {0.0f, 0.0f, 0.0f};
        uint32_t uiStartFlags = 0;
        GameObjHandle hStartPosition = kInvalidGameObjHandle;
        GameObjHandle hCamera = kInvalidGameObjHandle;
        GameObjHandle hIntroCamera = kInvalidGameObjHandle;
        uint32_t uiDataBlock = 0;  // 0: the default block (no pointer crosses a message here)
        uint8_t aucGridOverride[4] = {0, 0, 0, 0};
        float afSpacing[2] = {0.0f, 0.0f};
        uint32_t auiCounts[2] = {0, 0};
        float afPassThrough[2] = {0.0f, 0.0f};
    };
    static constexpr uint32_t kFreefallStartDataSize = 68;
    static constexpr uint32_t kFreefallBlockCRC = 0x52ECA43Cu;
    enum FreefallFlag_e : uint8_t {
        kFF_IntroSlow = 0x01,
        kFF_NoPrePhys = 0x02,
        kFF_FollowPosition = 0x04,
        kFF_BoostAllowed = 0x08,
        kFF_Ending = 0x10,
    };
    // Copies a start record from a payload of `size` bytes; shorter ones are refused.
    static bool ReadFreefallStartData(const void* data, uint32_t size, FreefallStartData* out);
    // The steering version: true (version 2) at start; nothing in the game changes it.
    static bool smbUseFreefallGridVersion2Point0;
    bool InFreefall() const { return mbInFreefall; }
    float FreefallProgress() const { return mfFreefallProgress; }
    const BXVector2& FreefallOffset() const { return mFreefallLateral.vOffset; }
    float FreefallSpeed() const { return mfFreefallSpeed; }

    void ActivateGhostMaterial(bool on);
    void ActivateWingMaterial(bool on);
    // Sends one to three combat ghosts at the targets found; false when no valid first target.
    bool TriggerSpecialAttackGhostCancelData(const ComboData& move);
    void DisableSpecialAttackGhostCancelData();
    void SetupChargedAttackLandingData();
    void UpdateChargedAttackDeplacement(float dt);
    void HandleSpecialAttackHit(bool teleport);
    void TriggerChargedAttackFreezeFrame();
    int32_t HandleCombatAnimEvents(void* data) override;
    // The web slam: the current move's slam hit on every entry of the area hit list.
    void MultiWebSlamPullTargets();
    // Ropes to the area hit list's entries (in MultiWebSlam) and their pull toward the hero.
    void CreateAerialStrongAttackWebRope(WebRopeData& rope);
    void KillAllComboWebRopes();
    static constexpr uint32_t kComboRopeSlots = 8;
    // The 3150 hero's combat messages and animation events (true: handled).
    bool Handle3150CombatMessage(uint32_t message, void* data, int32_t* result);
    bool DecoyOn() const { return mbDecoyOn; }
    GameObjHandle DecoyInUse() const { return mhDecoyInUse; }
    GameObjHandle CombatGhost(uint32_t i) const { return i < 3 ? mahCombatGhosts[i] : kInvalidGameObjHandle; }
    float DamageFactor() const { return mfDamageFactor; }
    void SetDamageFactor(float f) { mfDamageFactor = f; }
    // The hero block's ghost offsets.
    static constexpr uint32_t kParam_HeroTimeScale = 0x2F4;
    static constexpr uint32_t kParam_WorldTimeScale = 0x2F8;
    static constexpr uint32_t kParam_DashDuration = 0x2FC;
    static constexpr uint32_t kParam_DashLength = 0x300;
    static constexpr uint32_t kParam_ChargeEffect = 0x304;
    static constexpr uint32_t kMainAbilityBlock = 0x4053B7F1u;
    static constexpr uint32_t kDecoyTemplate = 0x184335ACu;
    static constexpr uint32_t kDecoySpawner = 0x6506D62Cu;
    static constexpr uint32_t kCombatGhostTemplate = 0x13F9F21Fu;

    // Whether the shield took the hit; the hit's count is changed as the shield leaves it.
    bool HandleHitOnShield(HitData* hit);
    // The flag word of the hero's own states (ids of 85 or more; 0xFFFF: 0).
    static uint32_t OwnStateFlags(uint32_t state, uint32_t comboNode);
    // The dodge: 0 forward (stick ahead of the facing), 1 backward (also without stick).
    static uint32_t DodgeIndex(float magnitude, float dotWithFacing);
    // The root-motion scale that stops a dodge of length d after `allowed` (1 without motion).
    static float DodgeScale(float allowed, float d);
    float CostumeScale() const { return mfCostumeScale; }
    // Material indices of set `set`: {normal, wing} and {normal, ghost} (-1: none).
    const uint32_t* WingMaterials(uint32_t set) const { return mauiWingMaterials[set < 3 ? set : 0]; }
    const uint32_t* GhostMaterials(uint32_t set) const { return mauiBodyMaterials[set < 3 ? set : 0]; }
    bool Dodging() const { return mbDodging; }

protected:
    void EnterHurtShieldKnockback(uint32_t previous);
    void UpdateHurtShieldKnockback(float dt);
    void ExitHurtShieldKnockback(uint32_t next);
    void EnterGhostEvade(uint32_t previous);
    void UpdateGhostEvade(float dt);
    void ExitGhostEvade(uint32_t next);
    // The free-fall states.
    void EnterFreefallIdleMove(uint32_t previous);
    void UpdateFreefallIdleMove(float dt);
    void ExitFreefallIdleMove(uint32_t next);
    void EnterFreefallBoostMove(uint32_t previous);
    void UpdateFreefallBoostMove(float dt);
    void ExitFreefallBoostMove(uint32_t next);
    void EnterFreefallHurt(uint32_t previous);
    void UpdateFreefallHurt(float) {}
    void ExitFreefallHurt(uint32_t next);
    void EnterFreefallIntro(uint32_t previous);
    void UpdateFreefallIntro(float dt);
    void ExitFreefallIntro(uint32_t next);
    // Free fall (VK3150Freefall.cpp).
    bool HandleFreefallMessage(uint32_t message, void* data, int32_t* result);
    void BeginFreefall();
    void BeforeEndFreefall();
    void EndFreefall(uint32_t next);
    void InitializeCurrentFreefallData();
    void FreefallInterpolateDataFromSpline();
    void FreefallSplineFrame(float t, BXVector3* p, BXVector3* x, BXVector3* y, BXVector3* z) const;
    void ManageFreefallMoveVelocity(float dt);
    BXVector2 GetFreefallInputInSplineFrame();
    BXVector2 FreefallDoCollisionTestsAndResponse(const BXVector2& offset, const BXVector3& p, const BXVector3& x,
                                                  const BXVector3& y, const BXVector3& z);
    void FreefallValidateAndApplyNewPosition(float t, const BXVector2& offset);
    void FreefallCheckForEnvironmentCollisionHurt(const BXVector3& from, const BXVector3& to);
    void HandleFreefallHit(HitData* hit, HitDataResult* result);
    bool HandleFreefallAnimEnd(uint32_t ended);
    bool CommonUpdateFreefall(float dt);
    void FreefallEnableBoostFX(bool on);
    void RegisterFreefallCamera(GameObjHandle camera, bool on);
    void HandlePSRedirectorPreUpdate(void* data) override;
    // One physics step of the fall (unless flag 0x02): the step time scaled by the engine's.
    void HandleFreefallPrePhysUpdate(void* data);
    void HandlePSRedirectorUpdate(void* data) override;
    // A contact of the fall with another object: the contact is dropped (the body is placed by
    // code), the environment's are left to the physics.
    void HandleFreefallPhysUpdate(void* data);
    void EnterGhostStrikeWait(uint32_t previous);
    void UpdateGhostStrikeWait(float dt);
    void ExitGhostStrikeWait(uint32_t next);
    void EnterMainAbilityOffensivePress(uint32_t previous);
    void UpdateMainAbilityOffensivePress(float dt);
    void ExitMainAbilityOffensivePress(uint32_t) {}
    void EnterMainAbilityOffensiveHold(uint32_t previous);
    void UpdateMainAbilityOffensiveHold(float dt);
    void ExitMainAbilityOffensiveHold(uint32_t) {}
    // Plays an entry of this hero's animation table on the main body node with its cue flags
    // (cue flags 24: its end message drives the next state).
    void PlayOwnAnim(uint32_t entry, uint8_t cueFlags);
    uint32_t OwnAnim(uint32_t entry) const;
    void StartShieldBreakTimeScale();
    void StartShieldImpact(const HitData& hit, int32_t countBefore);
    void BuildShieldState();
    void PostWebRopeTexture();
    void PostToShield(uint32_t message, const void* payload, uint32_t size);

    void InitGhostData();
    void DropGhostsForRespawn();
    void BroadcastAggressor(GameObjHandle object, uint32_t bone, uint8_t backToHero);
    const void* MainAbilityBlock() const;
    void StartBlockBoneEffect(const void* block, uint32_t size, uint32_t field, FXResultSlot* keep);
    void StopSlotEffect(FXResultSlot& slot);
    void ZeroMoveByAnimOffset();
    void StartLensEmitter(uint32_t crc, float forward, GameObjHandle* keep);
    void LogDash(const char* what, const BXVector3& p);

    uint32_t mauiOwnAnims[kAnimTableCount - kAnimSlotCount];
    // The main ability and the ghost strikes.
    bool mbDecoyOn = false;
    GameObjHandle mhDecoyCopy = kInvalidGameObjHandle;
    GameObjHandle mhDecoySpawner = kInvalidGameObjHandle;
    GameObjHandle mhSpawnedDecoy = kInvalidGameObjHandle;
    GameObjHandle mhDecoyInUse = kInvalidGameObjHandle;
    uint32_t muiMainAbilityBlock = 0xFFFFFFFFu;
    GameObjHandle mhLensEffect = kInvalidGameObjHandle;
    FXResultSlot mBoneEffect;
    GameObjHandle mahCombatGhosts[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    bool mbGhostWindowOver = false;
    bool mbWaitExtended = false;
    bool mbOffensivePullDone = false;
    float mfGhostStrikeWait = 0.0f;
    uint32_t mauiBodyMaterials[3][2] = {{0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    uint32_t mauiWingMaterials[3][2] = {{0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    // The special attack.
    bool mbSpecialAttackActive = false;
    bool mbSpecialHitDone = false;
    bool mbDashDone = false;
    bool mbFreezeSent = false;
    GameObjHandle mhSpecialTarget = kInvalidGameObjHandle;
    FXResultSlot mSpecialEffect;
    BXVector3 mvDashStart, mvDashEnd, mvCarriedVelocity;
    float mfDashTime = 0.0f;
    float mfDamageFactor = 1.0f;
    GameObjHandle mahComboWebRopes[kComboRopeSlots] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle,
                                                       kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle,
                                                       kInvalidGameObjHandle, kInvalidGameObjHandle};
    float mfCostumeScale = 1.0f;
    float mfTuning = kTuning;
    uint32_t mauiOwnTimers[2] = {0, 0};
    uint8_t maucMiscBytes[3] = {0, 0, 0};
    uint32_t muiDodgeAnim = 0xFFFFFFFFu;
    // Free fall.
    FreefallStartData mFreefallStart;
    freefall3150::BlockValues mFreefallBlock;
    freefall3150::Grid mFreefallGrid;
    freefall3150::NodeData mFreefallNode;
    freefall3150::Lateral mFreefallLateral;
    BXVector3 mvFreefallReference = BXVector3(0.0f, -1.0f, 0.0f);
    float mfFreefallProgress = 0.0f;
    float mfFreefallSpeed = 0.0f;
    float mfFreefallBoost = 0.0f;
    float mfFreefallLength = 0.0f;
    float mfFreefallTime = 0.0f;
    float mafFreefallLean[2] = {0.0f, 0.0f};
    uint32_t muiFreefallDamageFrame = 0xFFFFFFFFu;
    uint32_t muiFreefallUpdates = 0;
    uint32_t muiFreefallHurtAnim = 0xFFFFFFFFu;
    uint32_t muiFreefallLeanAnim = 0;
    GameObjHandle mhFreefallMarker = kInvalidGameObjHandle;
    uint8_t mucFreefallFlags = 0;
    uint8_t mucFreefallHurtRecovery = 0;
    bool mbInFreefall = false;
    bool mbFreefallHurtInput = false;
    bool mbFreefallDeath = false;
    bool mbFreefallIntroCameraDue = false;
    int32_t miFreefallKeyPrim = -1;
    GODeactivableDistances mFreefallSavedDistances;
    bool mbDodging = false;
    bool mbDodgeInterrupt = false;
};
