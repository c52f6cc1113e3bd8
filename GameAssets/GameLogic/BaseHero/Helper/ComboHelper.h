// The combo engine: up to five layered movesets of combo moves, the per-frame state of the ten
// combo inputs (codes, hold, release and tap timers) and the choice of the move that may follow
// the current one. It knows nothing of animation or physics: its owner refreshes the battle
// data, asks, and plays the chosen move. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseHero/Helper/CombatMoveArgs.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ComboData.h"

class ComboHelper {
public:
    static constexpr uint32_t kInputCount = 10;
    static constexpr uint32_t kGroupSlots = 16;
    // Flags of TryComboMove and CheckCombo.
    static constexpr uint32_t kFlag_InterruptOnly = 0x1;
    static constexpr uint32_t kFlag_NoInterrupt = 0x2;
    static constexpr uint32_t kFlag_SkipInput = 0x4;
    static constexpr uint32_t kFlag_SkipReward = 0x8;
    // Input codes of one input (3 bits at 3 × input in the input word).
    static constexpr uint32_t kCode_Pressed = 1;
    static constexpr uint32_t kCode_Held = 2;
    static constexpr uint32_t kCode_Released = 4;

    ComboHelper();
    // Hides the combo counter.
    virtual ~ComboHelper();
    ComboHelper(const ComboHelper&) = delete;
    ComboHelper& operator=(const ComboHelper&) = delete;

    // Stores the owner of the notices, hides the combo counter and posts kMsg_Reset to it.
    void Register(GameObjHandle owner);
    // The same, then the input player mask.
    void Register(GameObjHandle owner, uint32_t playerMask) {
        Register(owner);
        SetPlayerMask(playerMask);
    }
    void SetPlayerMask(uint32_t mask) { muiPlayerMask = mask; }
    GameObjHandle GetOwner() const { return mhOwner; }

    // Loads the parameter block of `crc` into a layer (0-4) and rebuilds the lists; a block not
    // found leaves the layer empty (one `combat` line). Other layers: nothing.
    void SetComboDataBlockCRC(uint32_t crc, uint32_t layer);
    // The same from a block already at hand (tests, tools).
    void SetComboDataBlock(const void* block, uint32_t layer);
    // Empties layer 1-4, or all of them for 5 (one rebuild); 0 does nothing.
    void ClearComboDataOverride(uint32_t layer);

    // The node's move from the highest layer defining it; null for 120 and above.
    const CombatMoveArgs* GetComboMove(uint32_t node) const;
    // Fills `data` from the node's move; 0 when there is none.
    uint32_t GetComboNodeInfo(uint32_t node, ComboData& data) const;

    // Refreshes the inputs once per engine frame; true when some input could matter.
    bool CheckComboInput();
    // The choice of the next move from `data`'s node (node 0: the opening moves).
    bool CheckCombo(ComboHelperBattleData& battle, ComboData& data, uint32_t flags);
    // Forces the move of `data`'s own node (input not tested; with alsoLocked the reward neither).
    bool TryForceCombo(ComboHelperBattleData& battle, ComboData& data, bool alsoLocked);
    bool TryComboMove(ComboHelperBattleData& battle, ComboData& data, const CombatMoveArgs* move, uint32_t flags);
    bool CheckNextPossibleComboMove(ComboHelperBattleData& battle, ComboData& data, const CombatMoveArgs* move,
                                    uint32_t flags);
    bool CheckComboInterruptTrigger(ComboData& data);
    bool CheckInputRequirements(const CombatMoveArgs* move);
    void FillNextPossibleMoves(NextPossibleMove& out, const CombatMoveArgs* move);
    float GetOptimalTargetingRange(const ComboData& data);
    void ClearMnemonics(bool timersToo, bool currentWordToo);
    void InitNewComboData(ComboData& data, const CombatMoveArgs* move);

    // The name of a notice the engine posts (kMsg_ComboChargeStarted ...); null for other ids.
    static const char* NoticeName(uint32_t message);
    // Whether a notice carries a combo input (the release) rather than a node.
    static bool NoticeCarriesInput(uint32_t message);

    static uint32_t ToLogicInput(uint32_t comboInput);
    static uint32_t ToFlags(uint32_t inputState);
    bool CheckCurrentInputState(uint32_t comboInput, uint32_t inputState) const;

    // The engine's state as tools and tests read it.
    uint32_t GetCurrentInputWord() const { return muiCurrentInput; }
    uint32_t GetPressedMask() const { return muiPressedMask; }
    uint32_t GetPendingMask() const { return muiPendingMask; }
    uint32_t GetWantedMask() const { return muiWantedMask; }
    uint32_t GetInputFrame() const { return muiInputFrame; }
    uint32_t GetMoveFrame() const { return muiMoveFrame; }
    float GetMoveTimer() const { return mfMoveTimer; }
    float GetHoldTimer(uint32_t input) const { return input < kInputCount ? mafHoldTimers[input] : 0.0f; }
    float GetReleaseTimer(uint32_t input) const { return input < kInputCount ? mafReleaseTimers[input] : 0.0f; }
    uint32_t GetTapCount(uint32_t input) const { return input < kInputCount ? maucTapCounts[input] : 0; }
    float GetTapRate(uint32_t input) const;
    bool HasLayer(uint32_t layer) const { return layer < kComboLayerCount && mabLayerSet[layer]; }

private:
    struct GroupCache {
        uint32_t uiCRC = 0;
        bool bOpened = false;
        std::vector<uint32_t> nodes;
    };

    void InitAvailableComboList();
    void UpdateAllComboInputState();
    void UpdateAllComboChargeupTimers();
    uint32_t Code(uint32_t input) const { return (muiCurrentInput >> (3 * input)) & 7u; }
    bool StateSatisfied(uint32_t input, uint32_t state) const;
    bool IsRecent(uint32_t input) const;
    bool IsHeld(uint32_t input) const;
    float InputValue(uint32_t input) const;
    void ZeroTimers();
    void Notify(uint32_t message, uint32_t word) const;
    static bool RewardLocked(const CombatMoveArgs* move);

    ComboMoveset maLayers[kComboLayerCount];
    bool mabLayerSet[kComboLayerCount] = {};
    GameObjHandle mhOwner = kInvalidGameObjHandle;
    float mafHoldTimers[kInputCount] = {};
    float mafReleaseTimers[kInputCount] = {};
    uint8_t maucChargeNotice[kInputCount] = {};
    uint8_t maucHoldNotice[kInputCount] = {};
    // Per input: this frame's raw press, release and hold (beyond the dead zone).
    bool mabDown[kInputCount] = {};
    bool mabUp[kInputCount] = {};
    bool mabHeld[kInputCount] = {};
    // Per input: a notice flag was set when the input was released this frame.
    uint8_t maucReleasedNotice[kInputCount] = {};
    float mfMoveTimer = 0.0f;
    uint8_t maucTapCounts[kInputCount] = {};
    float mafTapTimes[kInputCount] = {};
    int32_t maiNodeIndex[kComboNodeCount][kComboLayerCount];
    uint8_t maucAutoFollow[kComboNodeCount] = {};
    GroupCache maGroups[kGroupSlots];
    uint32_t muiInputFrame = 0;
    uint32_t muiMoveFrame = 0;
    uint32_t muiCurrentInput = 0;
    uint32_t muiPendingMask = 0xFFFFFFFFu;
    uint32_t muiPressedMask = 0;
    uint32_t muiWantedMask = 0;
    uint32_t muiPlayerMask = 1;
    uint8_t mucAutoFollow = 0;
};
