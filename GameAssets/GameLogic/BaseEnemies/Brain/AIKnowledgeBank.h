// The shared memory of one AI character: who it is (owner, enemy class), its health and its
// regeneration, what its sensors measured (ground, target distance, direction and visibility),
// the last hit it took, its combat bookkeeping with the ring of four pending orders, and the
// record of its current target. Embedded in every BaseAI; read and written by the sensors, the
// combat code and the states, all on the main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingTypes.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class BaseObject;


// One combat order: its type (0 none), the objective and the navigation triangle there.
struct AIKnowledgeOrder {
    uint8_t ucType = 0;
    BXVector3 vObjective{0.0f, 0.0f, 0.0f};
    NavMeshHandle mNavMesh;
    uint32_t uiNavTri = 0xFFFFFFFFu;
};

// The record of the current target the bank points at: handle, a word, flags (bit 2: not
// reachable), position and aim point. The combat manager keeps these; until it exists the AI
// character keeps one of its own for its default target (BaseAI).
struct AITargetRecord {
    static constexpr uint32_t kFlag_NotReachable = 4;
    GameObjHandle hTarget = kInvalidGameObjHandle;
    uint32_t uiWord = 0;
    uint32_t uiFlags = 0;
    BXVector3 vPos{0.0f, 0.0f, 0.0f};
    BXVector3 vAimPos{0.0f, 0.0f, 0.0f};
    // The target stands at pos: its aim point (the sight rays' end) 1.2 m above its feet.
    void Place(const BXVector3& pos) {
        vPos = pos;
        vAimPos = BXVector3(pos.x, pos.y + 1.2f, pos.z);
    }
};

class AIKnowledgeBank {
public:
    static constexpr uint32_t kOrderCount = 4;
    static constexpr uint32_t kMetaClassNone = 18;
    static constexpr uint32_t kEnemyClassCount = 40;
    // Character flags set by the default sensor.
    static constexpr uint32_t kCharFlag_OnGround = 2;
    static constexpr uint32_t kCharFlag_InAir = 4;
    static constexpr uint32_t kDefaultMaxHealth = 10000;
    static constexpr uint32_t kGruntHealthFull = 24;

    AIKnowledgeBank();

    // The meta class of an enemy class: classes 0, 6 and 40 or more give 18.
    static uint32_t MetaClassOf(uint32_t enemyClass);
    uint32_t GetEnemyMetaClass() const { return MetaClassOf(meEnemyClass); }

    // Tells the combat manager (kMsg_CombatEnter / kMsg_CombatLeave) when the flag changes.
    void SetInCombat(bool inCombat);
    // Stores the row; in combat also tells the combat manager (kMsg_CombatWantedRow).
    void SetCombatWantedRow(uint8_t row);

    // The order ring. Push: false (nothing written) when full. Take: false when empty, else the
    // entry at the read index becomes mCurrentOrder.
    bool PushOrder(const AIKnowledgeOrder& order);
    bool TakeOrder();

    // The whole points regained this frame at the curve's tangent (dx, dy): (max / duration) x
    // (dy / dx) x dt plus the fraction carried from the last frame, whose new fraction is kept in
    // `carry`; nothing (and no carry) for a flat or falling tangent or no duration.
    static uint32_t RegenGain(uint32_t maxHealth, float duration, float dx, float dy, float dt, float& carry);
    // Regeneration by the curve (see the .cpp); called by the character's update.
    void UpdateHealth(float dt);
    void SetHealthRegenParams(uint32_t curve, float duration, GameObjHandle fx, uint32_t bone, uint32_t matAnim,
                              uint32_t matAnimHandle);

    // A cue end on node 0 (main) or 1: the animation and the owner's layer-2 state then.
    void OnAnimEnd(uint32_t anim, uint32_t node);
    // anim -1: the owner's current layer-2 state saw its cue end; else the last ended anim.
    bool IsAnimationCompleted(uint32_t anim, uint32_t node) const;

    GameObjHandle mhOwner;
    uint32_t muiAimBone = 0;
    uint32_t muiSightBone = 0;
    uint32_t muiMaxHealth = kDefaultMaxHealth;
    uint32_t mauiExtraWords[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float mfRadius = 1.0f;
    float mfUnit = 1.0f;
    uint32_t meEnemyClass = 0;
    uint32_t muiSpawnWord = 0xFFFFFFFFu;
    uint32_t muiHealth = kDefaultMaxHealth;
    uint32_t muiCombatWord = 0;
    uint32_t muiCharacterFlags = 0;
    NavMeshHandle mNavMesh;
    uint32_t muiNavTri = 0xFFFFFFFFu;
    float mfTargetDistance = 0.0f;
    float mfTargetFlatDistance = 0.0f;
    BXVector3 mvTargetDir{0.0f, 0.0f, 0.0f};
    float mfGroundDistance = 2.5f;
    uint32_t muiGroundInfo0 = 0xFFFFFFFFu;
    uint32_t muiGroundInfo1 = 0xFFFFFFFFu;
    uint8_t mbOnGround = 0;
    uint8_t mbTargetReachable = 0;
    uint8_t mbTargetVisible = 0;
    uint8_t mbGroundSnap = 0;
    uint32_t mhLastEndedAnim[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t muiLastEndedAnimState[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    BXVector3 mvTargetPos{0.0f, 0.0f, 0.0f};
    BXVector3 mvTargetAimPos{0.0f, 0.0f, 0.0f};
    uint8_t mbFreezeTargetPos = 0;
    uint8_t mucLastHitOutcome = 0;
    BXVector3 mvHitDir{0.0f, 0.0f, 0.0f};
    GameObjHandle mhLastAttacker = kInvalidGameObjHandle;
    GameObjHandle mhLastHitSource = kInvalidGameObjHandle;
    uint32_t muiLastHitType = 2;
    uint32_t muiLastHitWord1 = 1;
    uint32_t muiLastHitWord2 = 0;
    float mfLastHitForce = 1.0f;
    uint32_t muiLastHitFlags = 0;
    uint8_t mbInCombat = 0;
    uint8_t mucWantedRow = 0;
    uint32_t mhRegenCurve = 0xFFFFFFFFu;
    float mfRegenDuration = 1.0f;
    float mfRegenTime = 0.0f;
    float mfRegenCarry = 0.0f;  // the fraction of a point regained, carried to the next frame
    GameObjHandle mhRegenFX = kInvalidGameObjHandle;
    GameObjHandle mhRegenFXResource = kInvalidGameObjHandle;
    uint32_t muiRegenFXBone = 255;
    uint32_t muiRegenMatAnim = 0xFFFFFFFFu;
    float mfRegenMatAnimLength = 0.0f;
    AIKnowledgeOrder mCurrentOrder;
    uint32_t muiOrderRead = 0;
    uint32_t muiOrderWrite = 0;
    uint8_t mbOrderRingFull = 0;
    uint8_t mbOrderRingEmpty = 1;
    AIKnowledgeOrder mOrders[kOrderCount];
    AITargetRecord* mpTarget = nullptr;
    // The combat manager's bookkeeping: the row (5: unslotted) and slot held, whether the last
    // pass wrote the objective (mCurrentOrder), the combat flags (bit 21 awaiting an order, 23
    // executing one, 24 in a running pattern), the frame of the next objective search, and the
    // exemption from the special-ground search.
    uint8_t mucCombatRow = 5;
    uint8_t mucCombatSlot = 0;
    uint8_t mbObjectiveSet = 0;
    uint8_t mbSpecialGroundExempt = 0;
    uint32_t muiCombatFlags = 0;
    uint32_t muiNextSearchFrame = 0;
    // The wait of a wait order (seconds).
    float mfOrderDuration = 0.0f;
    // Patterns: bit 0 lets a pattern choose the enemy; the next participant of the same role.
    uint8_t mucPatternEligible = 1;
    AIKnowledgeBank* mpNextParticipant = nullptr;
    // The owner's logic, whose layer-2 state the animation bookkeeping reads (null: the facade's
    // current state of the owner).
    const BaseObject* mpOwnerLogic = nullptr;

    // The combat manager's object: -1 until the combat manager registers, so that the notices
    // go nowhere meanwhile.
    static inline GameObjHandle smhCombatManager = kInvalidGameObjHandle;

private:
    void NotifyCombatManager(uint32_t message);
    void StopRegenFX();
};
