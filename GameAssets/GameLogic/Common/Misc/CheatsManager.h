// Cheat codes: CheatsManager recognises up to three timed sequences of directional presses
// (logic inputs 30 left, 31 down, 32 right, 33 up) while detection is enabled
// (kMsg_EnableCheatInput): each direction pressed alone and released before the next, at most
// 1 s between presses; another direction held drops the progress. CheatsManagerVK3380 defines
// the game's three sequences and, for a recognised one, plays the success cue, unlocks a
// costume reward and shows a confirmation window. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"

enum Cheat_e : uint32_t { kCheat_0 = 0, kCheat_1 = 1, kCheat_2 = 2, kCheatCount = 3 };

// One step: the logic inputs held together.
struct CheatElementData {
    static constexpr uint32_t kMaxInputs = 4;
    uint32_t auiInputs[kMaxInputs] = {};
    uint32_t uiCount = 0;
};

struct CheatSequenceData {
    static constexpr uint32_t kMaxSteps = 16;
    enum StepFlags_e : uint8_t { kStep_Reached = 0x1, kStep_Release = 0x2, kStep_Partial = 0x4 };
    CheatElementData aSteps[kMaxSteps];
    uint8_t aucFlags[kMaxSteps] = {};
    float afTimers[kMaxSteps] = {};
    uint32_t uiStepCount = 0;
};

class CheatsManager : public BaseObject {
public:
    static constexpr uint32_t kPlayerCount = 1;
    static constexpr uint32_t kFirstDirection = 30;
    static constexpr uint32_t kDirectionCount = 4;
    static constexpr float kStepTime = 1.0f;
    static constexpr float kPartialTime = 0.25f;

    explicit CheatsManager(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    virtual void ActivateCheat(uint32_t cheat, uint32_t player);
    virtual void DeactivateCheat(uint32_t cheat);

    void AddCheatSequence(uint32_t cheat, const CheatElementData* steps, uint32_t count);
    const CheatSequenceData& Sequence(uint32_t cheat) const { return maSequences[cheat]; }
    // The step a sequence has reached (0 when none).
    uint32_t ReachedStep(uint32_t cheat) const;

    static uint8_t smbCheatDetectionEnabled[kPlayerCount];
    static uint8_t smbCheatIsActive[kCheatCount];
    static GameObjHandle smhMyID;

protected:
    void ResetSequence(uint32_t cheat);

private:
    // Held directions of a player: held[i] for input 30 + i, pressed[i] when it went down this
    // frame; the number held.
    static uint32_t CheckLogicInputDown(uint32_t player, bool held[kDirectionCount], bool pressed[kDirectionCount]);
    void UpdateDetect(float dt);
    // One step of a sequence; true when the step advanced or the sequence was recognised.
    bool CheckStep(uint32_t cheat, uint32_t step, uint32_t player, float dt, const bool held[kDirectionCount],
                   const bool pressed[kDirectionCount], uint32_t heldCount);
    void DropStep(CheatSequenceData& s, uint32_t step);

    CheatSequenceData maSequences[kCheatCount];
};

class CheatsManagerVK3380 : public CheatsManager {
public:
    static constexpr uint32_t kTextCRC = 0xB14A735Au;
    // The success cue when the parameter block (u32 at byte 12) names none.
    static constexpr const char* kDefaultSuccessCue = "CheatSuccess";
    static const char* const kCheatNames[kCheatCount];
    static const uint32_t kCheatCostumes[kCheatCount];
    // The game's sequences: 8 directions each.
    static const uint32_t kSequences[kCheatCount][8];

    explicit CheatsManagerVK3380(void* paramData);
    ~CheatsManagerVK3380() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void ActivateCheat(uint32_t cheat, uint32_t player) override;
    void DeactivateCheat(uint32_t cheat) override;

private:
    void DefineCheatSequences();
    ResourceHandle FindSuccessCue() const;

    uint32_t muiSuccessCueCRC;
    ResourceHandle mhSuccessCue;
    GameObjHandle mhSenseButton;
    TextWindowComponent mText;
    uint32_t muiTextWindow;
};

// Payload of the debug console's command registration (posted once per command).
struct CheatsConsoleCommand {
    const char* szCategory;
    const char* szName;
    GameObjHandle hOwner;
};
