// The level's organiser of the enemies fighting the hero: five concentric rows of combat slots
// round the primary combat target, each fighting enemy in a slot or on the unslotted list, the
// nearest enemies moved into free places, the slots projected on the nav mesh and each slotted
// enemy's objective written into its knowledge bank; the per-band, per-class lists of enemies
// awaiting orders; combat on and off (combat music, the combat camera, the hero told). All
// bookkeeping is static: one manager per level. The work runs from a message the manager posts
// to itself each frame, spread over a 13-frame cycle (axes, five rows positioned, five rows
// assigned, objectives and music, counts).
//
// Parameter block: +12 and +16 the row tables of universes 0 and 1 (arrays of row records, the
// first five used: +12 inner and +16 outer distance, +20 slot count), +20 the music distance,
// +24 and +28 the combat music of each universe, +32 the music stop delay (seconds).
//
// Log (`combat`): "F<frame> start|stop", "enter|leave <enemy> row <r> slot <s>",
// "slot <enemy> row <r> slot <s> at x z", "music enemies <k>", "row <r> slots <n> angles ...".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// One slot of a row.
struct CombatSlot {
    static constexpr uint8_t kFlag_Disabled = 1;
    AIKnowledgeBank* pOwner = nullptr;
    BXVector3 vPos{0.0f, 0.0f, 0.0f};
    float fCos = 0.0f, fSin = 0.0f;
    uint32_t uiNavTri = 0xFFFFFFFFu;
    uint8_t ucFlags = 0;
    // Where the slot stood when its holder's line was last logged (a slot that follows its
    // target more than half a metre is logged again).
    BXVector3 vLogged{0.0f, 0.0f, 0.0f};
};

// A row's run-time layout.
struct CombatRowInfo {
    float fBaseAngle = 0.0f;
    float fAngularStep = 0.0f;
    float afRight[2] = {0.0f, 0.0f};
    float afForward[2] = {0.0f, 0.0f};
    float fSquaredHalfSpacing = 0.0f;
    uint32_t uiOccupied = 0;
    NavMeshHandle mNavMesh;
};

// A row record of the parameter block, as read.
struct CombatRowParams {
    float fInner = 0.0f, fOuter = 0.0f;
    uint32_t uiSlotCount = 0;
    float Mean() const { return (fInner + fOuter) * 0.5f; }
};

// A combat target: the record enemies' banks point at, with the target's nav-mesh place.
// The payload of kMsg_CombatTargetUpdate: the enemy's bank and its new target (-1 the primary).
struct CombatTargetUpdate {
    AIKnowledgeBank* pBank = nullptr;
    GameObjHandle hTarget = kInvalidGameObjHandle;
};

// The payload of kMsg_SetAggressor (the 3150 hero's main ability): the new aggressor, a second
// handle the manager does not read, the freeze flag.
struct AggressorChangedData {
    static constexpr uint32_t kSize = 9;
    GameObjHandle hAggressor = kInvalidGameObjHandle;
    GameObjHandle hSecond = kInvalidGameObjHandle;
    uint8_t ucFreeze = 0;
    // False for a payload shorter than kSize.
    static bool FromBytes(const void* data, uint32_t size, AggressorChangedData* out);
};

struct CombatTargetInfo : AITargetRecord {
    uint32_t uiStateMask = 0;
    NavMeshHandle mNavMesh;
    uint32_t uiNavTri = 0xFFFFFFFFu;
    uint32_t uiPrevNavTri = 0xFFFFFFFFu;
    BXVector3 vLastPosOnNewTri{0.0f, 0.0f, 0.0f};
    int32_t iUserCount = 0;
};

class CombatManager : public BaseLogic {
public:
    static constexpr uint32_t kRows = 5;
    static constexpr uint32_t kMaxSlots = 24;
    static constexpr uint32_t kUnslotted = 5;  // the row of an enemy without a slot
    static constexpr uint32_t kMaxUnslotted = 119;
    static constexpr uint32_t kBands = 6;
    static constexpr uint32_t kClasses = AIKnowledgeBank::kEnemyClassCount;
    static constexpr uint32_t kAvailablePerList = 10;
    static constexpr uint32_t kObjectCRC = 0xC6D71F7Au;
    static constexpr uint32_t kPatternManagerCRC = 0xF32AD580u;
    static constexpr uint32_t kCameraCRC[2] = {0x86CBB192u, 0x77BC29A0u};
    static constexpr uint32_t kMusicPriority = 3;
    static constexpr uint32_t kCameraPriority = 5;
    // Combat flags of the bank written by the combat states and patterns.
    static constexpr uint32_t kCombat_AwaitingOrder = 1u << 21;
    static constexpr uint32_t kCombat_ExecutingOrder = 1u << 23;
    static constexpr uint32_t kCombat_InPattern = 1u << 24;
    static constexpr uint32_t kCharFlag_Music = 1u << 27;

    explicit CombatManager(void* paramData);
    ~CombatManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The row records of a parameter block (slot counts above 24 are 24; a row whose inner
    // distance is not below its outer one has no slot), one `combat` line per skipped row.
    static void ReadRows(const void* paramData, uint32_t universe, CombatRowParams (&rows)[kRows]);
    // Layout of the rows from the controlled universe's table: angles, spacing, compaction.
    static void Reset();

    static BXVector3 GetSlotLocalPos(uint8_t row, uint8_t slot);
    static BXVector3 GetSlotPos(uint8_t row, uint8_t slot, const BXVector3& targetPos);
    static BXVector3 GetSlotPos(const AIKnowledgeBank* bank);
    static uint32_t GetSlotNavMeshTriIdx(const AIKnowledgeBank* bank);
    // inner x 0.5, (inner + outer) x 0.45 and x 0.65, outer x 2, half spacing squared x 0.2 and x 1.
    static void GetRowDistances(const AIKnowledgeBank* bank, float out[6]);
    static uint32_t GetEnemyRow(const AIKnowledgeBank* bank);
    // The enabled slot, free or the bank's own, whose direction is nearest `direction`; 24 when none.
    static uint32_t GetClosestAvailableSlotIdxFromPoint(uint8_t row, const BXVector3& direction, const AIKnowledgeBank* bank,
                                                       BXVector3& out, const BXVector3& targetPos);

    static void MoveEnemyToRow(AIKnowledgeBank* bank, uint32_t row);
    static void SwapEnemyTo(AIKnowledgeBank* bank, uint8_t row, uint8_t slot);
    static void InsertEnemyInRow(AIKnowledgeBank* bank, uint32_t row);
    static void AddUnslottedEnemy(AIKnowledgeBank* bank);
    static bool RemoveUnslottedEnemy(AIKnowledgeBank* bank);
    static AIKnowledgeBank* RemoveFirstUnslottedEnemy(uint8_t row);
    static void InternalRegisterCombatEnemy(AIKnowledgeBank* bank);
    static void InternalUnregisterCombatEnemy(AIKnowledgeBank* bank);
    static void InternalFillHoleInCombatRow(uint8_t row, uint8_t slot);
    // Greedy nearest-cost assignment of row R's assignable slots.
    static void UpdateCombatSlots(uint8_t row);
    // The per-band, per-class lists of enemies awaiting an order, the class and row counts.
    static void UpdateEnemyCount();
    static void StartCombat();
    static void StopCombat();
    // Empties every table and forgets the parameters (a new level, a test).
    static void ClearAll();

    // Retargeting: an enemy's new combat target (-1 the primary) handed to the manager, sent on
    // the main thread, else posted. The manager points the bank at the primary's record or at
    // one of at most four alternate records (shared, counted by their users; a fifth target
    // gets the primary) and moves a bank in combat between its wanted row and the unslotted.
    static constexpr uint32_t kMaxAlternates = 4;
    static void UpdateMyCombatTarget(AIKnowledgeBank* bank, GameObjHandle target);
    static void InternalUpdateMyNewTarget(AIKnowledgeBank* bank, GameObjHandle target);
    static void RetargetEnemy(AIKnowledgeBank* bank, GameObjHandle target);
    // The bank's alternate (if any) loses a user; the bank keeps pointing at it.
    static void ReleaseTargetInfo(AIKnowledgeBank* bank);
    static bool IsAlternate(const AITargetRecord* record);
    // Alternates without users released; the living ones placed; those whose object is gone
    // reported to the slotted enemies aiming at them (kMsg_CombatTargetLost).
    static void UpdateAlternateTargets();
    static uint32_t smuiAlternateCombatTargetInfoCount;
    static CombatTargetInfo* smpAlternateCombatTargetInfo[kMaxAlternates];

    // What a bank's position and velocity are read with (the facade's by default).
    struct Services {
        BXVector3 (*GetPos)(GameObjHandle object) = nullptr;
        BXVector3 (*GetVelocity)(GameObjHandle object) = nullptr;
    };
    static void SetServices(const Services* services);

    static bool smbCombatStarted;
    static GameObjHandle smhMyHandle;
    static float smfMusicTimer;
    static uint32_t smuiMusicStatusHandle;
    static uint32_t smuiCombatMusic3150CRC;   // universe 0's combat music
    static uint32_t smuiCombatMusicOstralCRC;  // universe 1's
    static uint32_t smuiCombatMusicOverwriteCRC;
    static float smfMusicDistance;
    static float smfMusicStopDelay;
    static CombatRowParams smRowParams[2][kRows];
    static const CombatRowParams* smppCombatRowInfo;
    static CombatSlot smppCombatSlots[kRows][kMaxSlots];
    static CombatRowInfo smppCombatRows[kRows];
    static AIKnowledgeBank* smpUnslottedEnemies[kMaxUnslotted + 1];
    static uint32_t smuiUnslottedCount;
    static uint32_t smuiEnemyCount;
    static uint32_t smuiClassEnemyCount[kClasses];
    static uint32_t smuiEnemyRowClassCount[kBands][kClasses];
    static AIKnowledgeBank* smppAvailableEnemiesByClass[kBands][kClasses][kAvailablePerList];
    static uint32_t smuiAttackingEnemiesCount;
    static CombatTargetInfo smPrimaryCombatTargetInfo;
    static GameObjHandle mhCameraCombat[2];

    GameObjHandle mhPatternManager = kInvalidGameObjHandle;
    int32_t miUpdatePhase = -1;
    uint32_t muiMusicEnemyCount = 0;
    uint8_t mucSlotRowIndex = 0;
    bool mbTargetOffNavMesh = false;
    float mfPatternTime = 0.0f;

    // One frame of the cycle (the posted update's work), also run alone by tests.
    void PostUpdateActive(float dt);
    void UpdateCombatSlotsPos(uint8_t row);
    static void UpdateSlottedEnemiesObjectives();
    // The `slot` line of a slotted bank, its slot's position kept as logged.
    static void LogSlot(const AIKnowledgeBank* bank);
    // Unslotted enemies: a point towards another target, or for the primary's (one a pass, each
    // at most once per 90 frames) a triangle further in or off special ground.
    static void UpdateUnslottedEnemiesObjectives();
    // A new aggressor becomes the primary target; with `freeze` the slotted enemies keep the
    // target position they had.
    void UpdateCurrentAggressor(GameObjHandle aggressor, bool freeze);
    void UpdateCombatMusic();
    // Sends a notice to the pattern manager (nothing while there is none).
    void NotifyPatternManager(uint32_t message, void* data);

private:
    void UpdateActive(float dt);
    void UpdateTargetsStates();
    void UpdateTargetNavMesh();
    static uint32_t RowSlotCount(uint32_t row);
    static void TakeSlot(AIKnowledgeBank* bank, uint8_t row, uint8_t slot);
    static void UpdatePlayingMusic();
};
