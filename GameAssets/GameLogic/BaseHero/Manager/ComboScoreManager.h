// The combo score: the moves of the current combo (at most 20) and a table of named patterns,
// each worth points. A marked record that equals a pattern node for node multiplies that
// pattern's points by its multiplier and returns every other pattern to its base. One manager
// at a time; the hero reaches it through the two static calls. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ComboScoreManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxPatterns = 64;
    static constexpr uint32_t kMaxMoves = 20;
    static constexpr uint32_t kRankCount = 5;
    static constexpr uint32_t kNoNode = 120;

    struct MovePerformed {
        uint32_t uiNode = kNoNode;
        uint8_t ucMarked = 0;
    };

    explicit ComboScoreManager(void* paramData);
    ~ComboScoreManager() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Posts kMsg_ComboParse / kMsg_ComboResetCurrent to the manager (nothing without one).
    static void ParseComboList();
    static void ResetCurrentCombo();

    // Scores the marked record against the patterns (nothing unless a move is marked).
    void PostParseComboList();
    uint32_t GetRecordedCount() const { return muiCount; }

    static GameObjHandle smhComboScoreManagerHandle;
    static const void* smppBaseArgs;
    static uint32_t smuiComboListArraySize;
    static uint32_t smuiComboRankLimits[kRankCount];
    static float smfCurrentComboPoints[kMaxPatterns];
    static MovePerformed smuiCurrentCombo[kMaxMoves];

private:
    struct Pattern {
        std::vector<uint32_t> nodes;
        float fBasePoints = 0.0f;
        float fMultiplier = 1.0f;
    };
    void ResetPoints();

    std::vector<Pattern> mPatterns;
    uint32_t muiCount;
    GameObjHandle mhSelf;
};
