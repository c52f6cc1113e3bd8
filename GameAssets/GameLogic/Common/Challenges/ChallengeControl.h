// The base of the challenge controls: the logic object that referees one challenge while it is
// played. It holds the medal the run still keeps, feeds the medal panel (HUD element 39), ends
// the run when it is failed or finished and posts the result to the challenge manager; the
// subclasses time or count. Levels carry one template of each kind, which the manager copies
// when a challenge's start checkpoint is reached. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/HUD/HUDChallengeResult.h"

class ChallengeControl : public BaseLogic {
public:
    static constexpr uint32_t kGroupId = 59;
    static constexpr uint32_t kGroupMask = 0xC000u;
    static constexpr uint32_t kMedalElement = 39;
    static constexpr uint32_t kResultElement = 37;
    static constexpr uint32_t kWaypointGroup = 73;
    static constexpr uint32_t kForcedLayer = 0xF000000Au;

    explicit ChallengeControl(void* paramData, uint32_t stateCount = 0);
    ~ChallengeControl() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void StartChallenge();
    virtual void EndChallenge();
    virtual void Reset();
    virtual void InitStatus();
    virtual void UpdateStatus() {}
    virtual void UpdateMedalVisual();
    virtual uint32_t GetCurrentMainObjectiveCount() { return 0; }
    virtual uint32_t GetCurrentChallengeValue() { return ChallengeManager::kNoValue; }
    virtual uint32_t GetCurrentChallengeDisplayValue();
    virtual uint32_t GetMedalValue(uint32_t medal);

    void HandleChallengeSetMedal(uint32_t medal);
    void HandleChallengeEnd(uint32_t medal);
    void GetHudChallengeInfo(HUDChallengeInfo& out);
    // The challenge's info from the manager's tables: limits ordered, missing texts the empty one.
    void ReloadInfo();

    uint32_t GetMedal() const { return muiMedal; }
    uint32_t GetChallenge() const { return muiChallenge; }
    bool IsCounted() const { return mucCounted != 0; }
    const ChallengeInfo& GetInfo() const { return mInfo; }

    // The medal panel's status record as it reads it: a kind byte, then four words (17 bytes).
    static void SendStatus(uint8_t kind, uint32_t count, uint32_t target, uint32_t third, uint32_t fourth);
    static void Waypoints(bool on);
    // The nearest waypoint's distance (truncated); the nearest is remembered in `nearest`.
    static uint32_t WaypointDistance(GameObjHandle& nearest);

protected:
    bool IsCurrent() const;
    bool RespawnAtStart() const;
    void AddForcedAction();
    void RemoveForcedAction();

    uint32_t muiMedal;
    ChallengeInfo mInfo;
    uint32_t muiChallenge;
    StringHandle mhReason;
    uint32_t muiSavedDifficulty;
    uint32_t muiForcedAction;
    uint8_t mucCounted;
};
