// The tendril boss: an AI character with up to four tendril objects that stalks the hero, grabs
// him from a distance and throws him, teleports when it falls behind, drops its tendrils one by
// one to web shots and, by its stage, chokes the hero with gas (stage 0) or is electrocuted by the
// level's tentacles until it dies (stage 1). The level drives it by trigger actions and by the
// phase records of its parameter block. Main thread.
//
// Log lines (channel boss): "hit type <t> dmg <applied> hp <h>/<max>", "phase <p> attrs <bits>",
// "tendril <i> hit left <n>|down", "pregrab start|stop|grab", "grab seize|throw fwd|back|miss",
// "teleport to x y z", "floor attack at x z target <i>|none hits <n>", "electro point <i>",
// "stage type <t> refused", "pursue <index>[ hero unavailable] -> <state>", "rotate d <d> s <s>
// row <r>", "stun <n>[ swipe]".
#pragma once

#include <cmath>
#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/VortexHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct DoActionData;
struct AnimCueEnd_MsgData;
struct ForwardAnimEventData;

namespace trigger {
struct Action;
}

// The elements of the block's lists (fields as bytes from the element's start).
struct MonsterTharnWalkArgs {
    static constexpr uint32_t kNormal = 12, kFar = 16, kBytes = 20;
};
// A phase: its pursuit index and attribute codes, read into this record.
struct MonsterTharnPhaseArgs {
    static constexpr uint32_t kPursuit = 16, kCodes = 20, kBytes = 24, kMaxCodes = 8;
    uint32_t uiPursuit = 0;  // index into the pursuit table (0 to 4)
    uint32_t uiCodeCount = 0;
    uint32_t auiCodes[kMaxCodes] = {};
};
struct MonsterTharnTendrilArgs {
    static constexpr uint32_t kCRC = 12, kHits = 16, kDrop = 20, kHit = 24, kTargetable = 28, kBytes = 32;
};
struct MonsterTharnElectroPointArgs {
    static constexpr uint32_t kCRC = 12, kChosen = 16, kEnd = 20, kBytes = 24;
};

// The boss's parameter block as the class reads it: fixed fields copied, the lists kept as the
// block's bytes and read element by element through the bounds-checked reader.
struct MonsterTharnArgs {
    static constexpr uint32_t kOffStageType = 0x20;
    static constexpr uint32_t kOffTeleportJump = 0x24, kOffTeleportEnter = 0x28, kOffWalkEnter = 0x2C;
    static constexpr uint32_t kOffPreGrabStart = 0x34, kOffPreGrabStop = 0x38, kOffGrabEnter = 0x3C;
    static constexpr uint32_t kOffThrown = 0x40, kOffGrabMissed = 0x44, kOffGasChoke = 0x48, kOffIdleAngry = 0x54;
    static constexpr uint32_t kOffStartIdle = 0x58, kOffRotate = 0x5C;
    static constexpr uint32_t kOffWalkSpeeds = 0x60;
    static constexpr uint32_t kOffPreGrabHold = 0x64, kOffFarDist = 0x68, kOffNearDist = 0x6C, kOffFarTime = 0x70;
    static constexpr uint32_t kOffElectrocuted = 0x78, kOffTendrilPull = 0x7C, kOffElectroOut = 0x84, kOffDead = 0x88;
    static constexpr uint32_t kOffPhases = 0x8C;
    static constexpr uint32_t kOffWebShottedAngry = 0x90, kOffFloorHitsDone = 0x94;
    static constexpr uint32_t kOffHealth = 0x98;
    static constexpr uint32_t kOffTendrils = 0x9C;
    static constexpr uint32_t kOffDNADone = 0xA0, kOffDoorSuccess = 0xA4, kOffDoorTimeout = 0xA8, kOffGasBroken = 0xAC;
    static constexpr uint32_t kOffFloorEnter = 0xB0, kOffFloorExit = 0xB4;
    static constexpr uint32_t kOffMaterialEnv = 0xB8, kOffMaterial = 0xBC;
    static constexpr uint32_t kOffFirstElectroHit = 0xC0, kOffStunAwayCRC = 0xC4;
    static constexpr uint32_t kOffElectroPoints = 0xC8, kOffHitOutside = 0xCC;
    static constexpr uint32_t kSize = 0xD0;
    // Element fields (bytes from the element's start).
    static constexpr uint32_t kWalkNormal = MonsterTharnWalkArgs::kNormal, kWalkFar = MonsterTharnWalkArgs::kFar,
                              kWalkBytes = MonsterTharnWalkArgs::kBytes;
    static constexpr uint32_t kPhasePursuit = MonsterTharnPhaseArgs::kPursuit, kPhaseCodes = MonsterTharnPhaseArgs::kCodes,
                              kPhaseBytes = MonsterTharnPhaseArgs::kBytes;
    static constexpr uint32_t kTendrilCRC = MonsterTharnTendrilArgs::kCRC, kTendrilHits = MonsterTharnTendrilArgs::kHits,
                              kTendrilDrop = MonsterTharnTendrilArgs::kDrop, kTendrilHit = MonsterTharnTendrilArgs::kHit,
                              kTendrilTargetable = MonsterTharnTendrilArgs::kTargetable,
                              kTendrilBytes = MonsterTharnTendrilArgs::kBytes;
    static constexpr uint32_t kPointCRC = MonsterTharnElectroPointArgs::kCRC, kPointChosen = MonsterTharnElectroPointArgs::kChosen,
                              kPointEnd = MonsterTharnElectroPointArgs::kEnd, kPointBytes = MonsterTharnElectroPointArgs::kBytes;
    static constexpr uint32_t kMaxTendrils = 4, kMaxPoints = 8, kMaxCodes = MonsterTharnPhaseArgs::kMaxCodes;

    using Phase = MonsterTharnPhaseArgs;

    uint32_t uiStageType = 0xFFFFFFFFu;
    float fWalkNormal = 1.0f, fWalkFar = 1.0f;
    float fPreGrabHold = 1.0f, fFarDist = 14.0f, fNearDist = 8.0f, fFarTime = 4.0f;
    uint32_t uiHealth = 0;
    uint32_t uiMaterialEnv = 0xFFFFFFFFu, uiMaterial = 0xFFFFFFFFu, uiStunAwayCRC = 0xFFFFFFFFu;
    uint32_t uiTendrilCount = 0;  // capped at four
    uint32_t auiTendrilCRC[kMaxTendrils] = {};
    uint32_t auiTendrilHits[kMaxTendrils] = {};
    uint32_t auiTendrilElem[kMaxTendrils] = {};  // element offsets inside the block
    uint32_t uiPointCount = 0;                    // capped at kMaxPoints
    uint32_t auiPointCRC[kMaxPoints] = {};
    uint32_t auiPointElem[kMaxPoints] = {};
    uint32_t uiPhaseCount = 0;
    const uint8_t* pBlock = nullptr;
    uint32_t uiBlockSize = 0;

    // The block (its size word first); false with the defaults kept for a null or short block.
    bool Read(const void* block);
    // The record of a phase: a phase past the last keeps the last record; none without phases.
    bool PhaseRecord(uint32_t phase, Phase* out) const;
};

class MonsterTharn : public BaseAI {
public:
    enum TharnStates : uint32_t {
        kState_Combat = 4, kState_Start, kState_Idle, kState_Walk, kState_Rotate, kState_Grab, kState_GasChoke,
        kState_DNAExtraction, kState_DoorHold, kState_Dead, kState_Teleport, kState_IdleAngry, kState_ElectrocutedWait,
        kState_Electrocuted, kState_ElectrocutedOut, kState_CombatStun, kState_StunHurt = 21, kState_TendrilPull = 25,
        kState_SlowWalk, kState_Swipe, kState_SwipeStunned, kState_FloorAttack, kState_WebShottedAngry,
        kState_LongRangeIdle, kState_RangeTaunt, kState_RangeTauntIdle,
        kStateCount = 34
    };
    static constexpr uint32_t kLayerCount = 3;
    static constexpr uint32_t kAnimRows = 51, kTendrilCount = 4, kHeroAnims = 10, kTrailCount = 6;
    // The stage types: S13 (door hold, gas choke, DNA extraction) and S15 (electrocution, stun).
    static constexpr uint32_t kStage_S13 = 0, kStage_S15 = 1;
    // Attribute flags (rebuilt from the phase record).
    static constexpr uint8_t AttrFloorAttack = 0x01, AttrTeleport = 0x02, AttrTendrilsOff = 0x04,
                             AttrNearestPoint = 0x08, AttrGasEscape = 0x10;
    static constexpr float kNoPath = 3e37f;
    static constexpr float kMass = 60000.0f;
    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
    // Identifiers of the boss's data.
    static constexpr uint32_t kBodyPrimCRC = 0x7E678633u, kAttackPrimA = 0x33AD4F41u, kAttackPrimB = 0xC9A27222u,
                              kAttackPrimC = 0xE1D1D742u, kGasPrimCRC = 0xFD7C1214u;
    static constexpr uint32_t kAimBoneCRC = 0x997652FFu, kHeadBoneCRC = 0xA710E6BBu, kHoldBoneCRC = 0xE762E9EDu,
                              kTipBoneCRC = 0xAD135250u, kCameraBoneCRC = 0xBAFE3F0Fu, kSwipeBoneCRC = 0xE02B7F67u;
    static constexpr uint32_t kTendrilTreeCRC = 0xF53260FDu, kGruntTableCRC = 0xB3F7DE0Eu, kGrabCameraCRC = 0x1413714Au;
    static constexpr uint32_t kBossBarNameCRC = 0x0B8A8B01u, kBossBarElement = 7;
    static constexpr uint32_t kMainSlot = 0x89BD20D0u, kRestSlot = 0x33D8DA5Fu, kDoorSlot = 0x8A289DE7u;
    static constexpr uint32_t kDNAObjCRC = 0x3E0B9FC9u, kDNABoneCRC = 0x1A244204u;
    static constexpr uint32_t kTimer_TrailPause = 4, kTimer_TrailEnd = 5;
    // Animation events.
    static constexpr uint32_t kAnimEvent_GrabWindow = 0x5945C4F7u, kAnimEvent_Attack = 0x6102774Eu,
                              kAnimEvent_ClearRing = 0xC5792F26u, kAnimEvent_Throw = 0x8A9A8C08u,
                              kAnimEvent_Trails = 0x8C60B4B9u;
    // Trigger actions (the first five are shared by the bosses driven by actions alone).
    static constexpr uint32_t kAction_BossActivate = 0xFDCF3EA7u, kAction_BossStartPhase = 0xD0E55C99u,
                              kAction_BossSetTarget = 0xD99ABA28u, kAction_BossSetTentacleManager = 0xDF2B7C6Du,
                              kAction_BossTeleport = 0xACB4ED25u;
    static constexpr uint32_t kAction_TharnStart = 0xF18F8E59u, kAction_TharnNextPhase = 0x36D80080u,
                              kAction_TharnAddPhaseObject = 0xA9919BDFu, kAction_TharnSetDoor = 0xB829E720u,
                              kAction_TharnDoorHold = 0xB29C2D2Au, kAction_TharnGasChoke = 0xF57993C1u,
                              kAction_TharnIdleAngry = 0x6F096B30u, kAction_TharnElectrocute = 0x1F625EB5u,
                              kAction_TharnElectrocutedOut = 0x7A7B6E58u, kAction_TharnFloorAttackEnd = 0x1D059C39u,
                              kAction_TharnInstantTeleport = 0x6E4F8E3Cu, kAction_TharnSetNavMesh = 0xDEE99CAAu,
                              kAction_TharnAngryWalkOff = 0x3C7E37F6u, kAction_TharnAngryWalkOn = 0x55A42702u,
                              kAction_TharnScriptedHit = 0x44E9FBD8u;
    // Recognised without effect.
    static constexpr uint32_t kActionsIgnored[4] = {0x18404BD6u, 0x6E20B3C8u, 0xC693606Eu, 0x60F98EACu};
    // Statics.
    static const uint32_t uiGrabMid[2];
    static const uint32_t uiRotationAnims[4];
    static const float sfWanted;
    static const uint32_t skRotateBoneCount = 1;
    static const BaseAIParams smMonsterTharnParams;

    explicit MonsterTharn(void* paramBlock);
    ~MonsterTharn() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void InitPhysic() override;
    void InitAnimList() override;
    void ResetPhysic() override;
    void PlayAnimSet(uint32_t set, uint32_t flags, float blend, uint32_t layer, uint8_t transition, float speed,
                     float start, bool randomise, AnimCueEnd_MsgData* cueEnd) override;
    void GetPath(const BXVector3& goal, const AIPathRequest& settings) override;
    void HandleHit(const HitData& hit, HitDataResult& result) override;
    int32_t HandleTimer(uint32_t id) override;
    // A stage state the boss's stage lacks (the stun of stage 0, any stage state of an unknown
    // stage) is refused with a line; others go to BaseAI.
    void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFFu) override;
    // Whether a stage type has the state (the common states belong to every stage).
    static bool StageHasState(uint32_t stageType, uint32_t state);

    // Lifecycle (construction, activation, phases).
    void Activate(bool on);
    void ResetAi();
    void StartPhase();
    void ProcessAttributes();
    void SetPursuitState();
    void SetTimeScale(float scale);
    void PreStateUpdate(float dt);

    // Animation on the boss and its tendrils.
    void Play(uint32_t row, uint32_t flags, float blend = 0.2f);
    void PlayAnimSetTendrils(uint32_t tendril, uint32_t row, uint32_t flags, float blend, uint32_t slot);
    void PlayAnimSetDoor(uint32_t doorRow);
    bool RowCompleted(uint32_t row) const;

    // Tendril helpers.
    void ResetTendrils();
    void RegisterTargettableTendrils();
    void TendrilsColPrim(bool add, uint32_t primFlags, uint32_t objFlags, uint32_t noResponse);
    void TendrilsColPrimGrab(bool on);
    // The tendril of a handle; -1 when the object is none of the boss's tendrils.
    int32_t TendrilIndexOf(GameObjHandle object) const;

    // Fight work.
    bool UpdatePreGrab(float dt);
    bool UpdateLongDistance(float dt);
    int32_t GetRotationAnimIndex() const;
    void DoFloorAttack(const BXVector3& target);
    void StartPreGrab();
    void StopPreGrab();
    bool TryGrab();
    bool IsBestThrowForward();
    void Seize(bool attach);
    void ThrowRelease();
    void GrabSetBonePosition();
    void GrabSetBoneOrientation();
    void DoTeleport();
    void DoDoorSuccess();
    void HandleTendrilsHit(uint32_t tendril, const HitData& hit);
    void HandleTendrilsAnimEnd(uint32_t tendril, AnimCueEnd_MsgData* cueEnd);
    void HandleRedirectionMessage(const ForwardAnimEventData& forward);
    bool HandlePhysicPrimCol(const void* data);
    bool HandleAnimEventMsg(const void* data);
    bool HandlePostAnimEvent(const void* data);
    void TryPlayGrunt(uint32_t kind);
    void TryPlayGruntHero(uint32_t kind);
    bool HeroUnavailable() const;
    void DriveHero(uint32_t heroAnim, uint32_t flags);
    void ExternalControlHero(bool start);
    void RegisterGrabCamera(bool on);
    void ActivatePhaseObjects(bool on);
    void SendActionList(uint32_t offset);
    void SendElementActions(uint32_t elementOffset, uint32_t field);
    // The teleport's save of the nav-mesh group's movement type: only the first save counts.
    void SaveGroupMoveType(uint32_t current);
    uint32_t RestoreGroupMoveType();

    // Rules (pure, shared by the states and the tests).
    // The turn row for d = front·dir and s = right·dir: -1 (no turn) above 0.75, else 1 to 4.
    static int32_t RotationRow(float d, float s);
    // Walk turns in place when the path point lies off its front axis (|front·dir| < 0.75): a
    // point straight behind does not turn it.
    static bool NeedsTurn(float frontDotDir) { return std::fabs(frontDotDir) < 0.75f; }
    // Pre-grab grabs at once when the hero is below 11 high and nearer than 6 flat.
    static bool PreGrabSkips(float height, float flat);
    // The weight of the grab bone placement at `timer`.
    static float GrabBoneWeight(float timer, float blendStart, float blendEnd);
    // The throw goes forward unless the forward ray hits and the backward one does not, or the
    // backward hit lies farther than the forward one.
    static bool ThrowForward(bool forwardHit, float forwardDist, bool backHit, float backDist);
    // The first set target within 2 units of the centre; -1 for none.
    static int32_t FloorTargetAt(const BXVector3 targets[2], const bool set[2], const BXVector3& centre);
    // The health actually taken by `damage` from `health`.
    static uint32_t AppliedDamage(uint32_t health, uint32_t damage);
    // Attribute bits of a code list.
    static uint8_t AttributeBits(const uint32_t* codes, uint32_t count);
    // The hit record of a scripted-hit action: its word 3 is a self-relative offset to a record
    // (type 12, subtype 16, force 20, value 24, damage 28) that must lie inside the action's
    // record; false (nothing read) otherwise.
    static bool ReadScriptedHit(const trigger::Action& action, HitData* out);
    // An object's position and forward axis (zero / +Z for none).
    static BXVector3 ObjectPos(GameObjHandle object);
    static BXVector3 ObjectFront(GameObjHandle object);
    // The state's name for the log.
    static const char* StateName(uint32_t state);

    // States (enter, update, exit).
#define VK_THARN_STATE(Name) void Enter##Name(uint32_t), Update##Name(float), Exit##Name(uint32_t)
    VK_THARN_STATE(Combat);
    VK_THARN_STATE(Start);
    VK_THARN_STATE(Idle);
    VK_THARN_STATE(Walk);
    VK_THARN_STATE(Rotate);
    VK_THARN_STATE(Grab);
    VK_THARN_STATE(Dead);
    VK_THARN_STATE(Teleport);
    VK_THARN_STATE(FloorAttack);
    VK_THARN_STATE(WebShottedAngry);
    VK_THARN_STATE(LongRangeIdle);
    VK_THARN_STATE(RangeTaunt);
    VK_THARN_STATE(RangeTauntIdle);
    VK_THARN_STATE(IdleAngry);
    VK_THARN_STATE(GasChoke);
    VK_THARN_STATE(DNAExtraction);
    VK_THARN_STATE(DoorHold);
    VK_THARN_STATE(ElectrocutedWait);
    VK_THARN_STATE(Electrocuted);
    VK_THARN_STATE(ElectrocutedOut);
    VK_THARN_STATE(CombatStun);
    VK_THARN_STATE(StunHurt);
    VK_THARN_STATE(TendrilPull);
    VK_THARN_STATE(SlowWalk);
    VK_THARN_STATE(Swipe);
#undef VK_THARN_STATE

    // Members, in the order of the class's data.
    uint32_t maAnims[kAnimRows];
    uint32_t maTendrilAnims[kAnimRows][kTendrilCount];
    uint32_t maHeroAnims[kHeroAnims];
    uint32_t maTrails[kTrailCount];
    MonsterTharnArgs mArgs;
    bool mbHasArgs = false;
    const void* mpGruntTable = nullptr;
    uint8_t mabTargetable[kTendrilCount] = {};
    GameObjHandle mahTendrils[kTendrilCount];
    uint32_t mauiHitsLeft[kTendrilCount] = {};
    TargetingModule maTendrilTargeting[kTendrilCount];
    uint32_t muiTendrilCount = 0;
    VortexHelper maVortices[kTendrilCount];
    BXVector3 mavFloorVortex[kTendrilCount];
    BXVector3 mavElectroVortex[kTendrilCount];
    uint32_t mauiPursuit[5] = {7, 17, 26, 0, 31};
    GameObjHandle mhTentacleManager = kInvalidGameObjHandle;
    uint32_t muiFloorHits = 0;
    BXVector3 mvPathGoal{0.0f, 0.0f, 0.0f};
    BXVector3 mvPathPoint{0.0f, 0.0f, 0.0f};
    BXVector3 mvTurnDir{0.0f, 0.0f, 1.0f};
    float mfPreGrabTimer = 0.0f;
    float mfFarTimer = 0.0f;
    float mfBestPath = kNoPath;
    uint8_t mbAngryWalk = 0;
    uint32_t muiLastRow = kNoIndex, muiLastFlags = 0;
    GameObjHandle mhGrabCamera = kInvalidGameObjHandle;
    GameObjHandle mahFloorTargets[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiPhaseObjCount = 0, muiPhaseObjSlots = 4;
    GameObjHandle mahPhaseObjs[4];
    uint32_t muiNavEnv = kNoIndex, muiNavGroup = kNoIndex, muiSavedMoveType = kNoIndex;
    float mfWalkNormal = 1.0f, mfWalkFar = 1.0f, mfWalkCurrent = 1.0f;
    uint32_t muiPhase = 0;
    const uint32_t* mpPhaseStarts = nullptr;
    uint32_t muiPhaseStartCount = 0;
    uint32_t muiHurtState = kState_StunHurt;
    GameObjHandle mhDoor = kInvalidGameObjHandle;
    uint32_t muiStunHits = 0;
    float mfGrabBlendStart = 1.25f, mfGrabBlendEnd = 2.0f;
    GameObjHandle mhSlowMoTimer = kInvalidGameObjHandle;
    float mfTimeScale = 1.0f;
    uint32_t muiElectroPoint = 0;
    // Fight flags.
    uint8_t mbGrabRunning : 1 = 0, mbHeroHeld : 1 = 0, mbGrabWindow : 1 = 0, mbGrabHalted : 1 = 0, mbPreGrab : 1 = 0,
        mbStartSignal : 1 = 0, mbFirstIdle : 1 = 0;
    // Scripted flags.
    uint8_t mbAimMidway : 1 = 0, mbDoorKnown : 1 = 0, mbFloorRepeat : 1 = 0, mbSwipeTouched : 1 = 0, mbGasHold : 1 = 0,
        mbGasAction : 1 = 0, mbFirstElectroHit : 1 = 0, mbInstantTeleport : 1 = 0;
    uint8_t mucAttrs = 0;
    // The escape latch of the gas choke.
    uint8_t mbEscapeLatch : 1 = 0;

    // Run-time helpers.
    float mfStateTimer = 0.0f;
    BXVector3 mvGrabPoint{0.0f, 0.0f, 0.0f};
    bool mbGrabPointSet = false;
    uint32_t muiBodyPrim = kNoIndex, muiAimBone = kNoBone, muiHeadBone = kNoBone, muiHoldBone = kNoBone;
    uint32_t muiVOBone = kNoBone;
    // The hit definitions the states install: 0 the throw, 3 the swipe, 4 the angry tendrils.
    HitDefinition maHitDefs[5];
    uint32_t muiStartPending = 0;
    // The last pursuit logged (index, hero unavailable, state).
    uint32_t muiLastPursuit = kNoIndex;

private:
    void Construct();
    void RegisterCommonStates();
    void PostSelf(uint32_t message, const void* data = nullptr, uint32_t size = 0);
    void SendNowOrPost(GameObjHandle to, uint32_t message, const void* data, uint32_t size);
    BXVector3 TargetPos() const { return mKnowledgeBank.mvTargetPos; }
    float Dist() const { return mKnowledgeBank.mfTargetDistance; }
    // The hero's offset from the boss (the unit direction to him times his distance).
    BXVector3 TargetOffset() const { return TargetPos() - OwnPos(); }
    float FlatDist() const { return mKnowledgeBank.mfTargetFlatDistance; }
    BXVector3 OwnRight() const;
    void LogHit(const HitData& hit, uint32_t applied);
    uint8_t PhasePursuitIndex() const;
    uint8_t FirstPhasePursuit() const;
    // Queues a row to follow the one playing (transition 2).
    void Queue(uint32_t row, uint32_t flags, float blend);
    // The gas choke's collision: the gas primitive, the body and the attack primitives on or off.
    void GasChokeCollision(bool on);
    void SetIgnoreAll();
    void SetIgnoreWebOnly();
    void HealthBar();
};

// The stage construct functions: each registers its stage's states and phase start list.
void MonsterTharnS13(MonsterTharn& boss);
void MonsterTharnS15(MonsterTharn& boss);
