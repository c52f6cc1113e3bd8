// The fewest-hits challenge control (types 1 and 4): counts the hits the hero takes; hits of
// the same fast attackers (meta classes 7 and 11) within a second count once. Main thread.
#pragma once

#include "GameAssets/GameLogic/Common/Challenges/ChallengeControl.h"

class MinimizeHitChallengeControl : public ChallengeControl {
public:
    static constexpr uint32_t kMaxAttackers = 5;
    static constexpr float kAttackerMemory = 1.0f;

    explicit MinimizeHitChallengeControl(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void StartChallenge() override;
    void EndChallenge() override;
    void Reset() override;
    void UpdateStatus() override;
    uint32_t GetCurrentMainObjectiveCount() override;
    uint32_t GetCurrentChallengeValue() override { return muiHits; }
    uint32_t GetMedalValue(uint32_t medal) override;

    void UpdateActive(float dt);
    // Counts a hit by `attacker` (-1 unknown): meta classes 7 and 11 count once per second each,
    // and not at all while five such attackers are remembered.
    void HandleHit(GameObjHandle attacker);
    // The attacker's meta class (tests replace the question; the default asks the attacker).
    static uint32_t (*spfnMetaClass)(GameObjHandle attacker);
    uint32_t GetHits() const { return muiHits; }
    uint32_t GetAttackerCount() const { return muiAttackerCount; }

private:
    struct Attacker {
        GameObjHandle hAttacker;
        float fSeconds;
    };
    void SendHits();
    GameObjHandle HitSource() const;

    Attacker maAttackers[kMaxAttackers];
    uint32_t muiAttackerCount;
    uint32_t muiHits;
    uint32_t muiNextMedalValue;
    GameObjHandle mhNearestWaypoint;
};
