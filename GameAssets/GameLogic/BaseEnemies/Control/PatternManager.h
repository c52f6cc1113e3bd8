// The level's runner of combat patterns (scripted group attacks). Loaders hand it their pattern
// records; it sorts them by kind into probable lists (enough enemies of each role's class are
// in combat) and a waiting list, and each combat-manager cycle (kMsg_UpdatePatterns, seconds
// since the last one) picks, round robin, a pattern whose conditions hold and whose
// participants it finds among the enemies awaiting orders, runs it (one complex and two simple
// at a time) by pushing its events' orders into the participants' banks, and frees them when
// it ends. One manager per level (its object is found by name; the handle is static).
//
// Parameter block: +12 complex cooldown (s), +16 simple windows and +20 complex windows (float
// arrays indexed by the multi-value state 0).
//
// Log (`combat`): "F<frame> pattern <name> start|end slot <s>",
// "F<frame> pattern <name> order <enemy> <type> wait <t>", "... waiting -> simple|complex|...".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/Control/CombatPattern.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AIKnowledgeBank;

class PatternManager : public BaseLogic {
public:
    static constexpr uint32_t kObjectCRC = 0xF32AD580u;
    static constexpr uint32_t kListCapacity = 30;      // entries; at most 29 patterns
    static constexpr uint32_t kWaitingCapacity = 300;  // at most 299
    static constexpr uint32_t kSlots = 3;              // 0 complex, 1 and 2 simple
    static constexpr float kUnsetAngle = 3e37f;
    static constexpr float sfSimpleWindowSizeMin = 0.1f;
    static constexpr float sfSimpleWindowSizeMax = 0.2f;
    static constexpr uint32_t kRequest_Entered = 1;
    static constexpr uint32_t kRequest_Left = 2;
    static constexpr uint8_t kState_Disabled = 1;
    static constexpr uint8_t kState_Started = 2;

    struct ProbablePattern {
        float fTimer = 0.0f;
        const CombatPattern* pPattern = nullptr;
    };
    struct PatternList {
        ProbablePattern aEntries[kListCapacity];
        uint32_t uiCount = 0;
    };
    struct RunningPattern {
        AIKnowledgeBank* apRoles[CombatPattern::kMaxRoles] = {};
        const CombatPattern* pPattern = nullptr;
        float fElapsed = 0.0f;
        uint32_t uiNextEvent = 0;
        float fReferenceAngle = kUnsetAngle;
        float fLastEventTime = 0.0f;  // the elapsed time when the last event ran
        uint8_t bActive = 1;
        void Init() { *this = RunningPattern(); bActive = 0; }
    };

    explicit PatternManager(void* paramData);
    ~PatternManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void UpdatePatterns(float elapsed);
    void InternalRegisterCombatPattern(const CombatPattern* pattern);
    void InternalUnregisterAllCombatPattern();
    void InternalRemoveEnemyFromPattern(AIKnowledgeBank* bank);
    // The patterns of [begin, end) are forgotten at once (their loader is going away): taken
    // out of every list and their running slots stopped without end actions.
    static void ForgetPatterns(const CombatPattern* begin, const CombatPattern* end);

    void UpdatePossiblePatterns();
    void UpdateRunningPatterns(float elapsed);
    void CheckComplexPatterns(float elapsed);
    void CheckSimplePatterns(float elapsed);
    // One start attempt from `list` (the one-shot list when it holds any); true when one started.
    bool UpdateTryStartPattern(PatternList& list, uint32_t& cursor, bool complex);
    static bool HasEnoughEnemiesForPattern(const CombatPattern& pattern);
    static bool CheckPatternPreconditions(const CombatPattern& pattern);
    // The participants (role after role, at most ten); false when a role finds nobody.
    static bool CheckAndChooseEnemies(const CombatPattern& pattern, AIKnowledgeBank* (&chosen)[CombatPattern::kMaxRoles],
                                      uint32_t& count);
    static bool Qualifies(const AIKnowledgeBank& bank, const CombatPatternRole& role);
    bool StartPattern(AIKnowledgeBank* const* chosen, uint32_t count, ProbablePattern& entry, bool complex);
    void ExecuteNextEvent(uint32_t slot);
    // The move position of participant k (1 the first); false when no slot is free for it.
    bool CalculateMovePosition(AIKnowledgeBank& bank, const CombatPatternEvent& event, float& referenceAngle, uint32_t k,
                               BXVector3& out);
    void EndPattern(uint32_t slot, bool sendActions);

    static PatternManager* Instance() { return smpInstance; }
    // The knowledge banks in a running pattern's role chain (tests, the sandbox).
    static uint32_t ChainLength(const AIKnowledgeBank* first);

    static GameObjHandle smhMyHandle;
    static uint32_t smuiLastResetFrameIdx;

    float mfComplexTimer = 0.0f;
    float mfSimpleTimer = 0.0f;
    float mafSlotCooldown[kSlots] = {};
    RunningPattern maRunning[kSlots];
    uint32_t mauiCursor[3] = {};
    PatternList mSimple, mFallback, mComplex;
    const CombatPattern* mapWaiting[kWaitingCapacity] = {};
    uint32_t muiWaitingCount = 0;
    PatternList mOneShot;
    uint32_t muiUpdateRequest = 0;
    uint8_t mucState = 0;

private:
    static PatternManager* smpInstance;
    float ComplexCooldownParam() const;
    float WindowParam(uint32_t offset) const;
    void SendPatternActions(const CombatPattern& pattern, uint32_t offset);
    PatternList& ListOfKind(uint32_t kind);
    static const char* KindName(uint32_t kind);
};
