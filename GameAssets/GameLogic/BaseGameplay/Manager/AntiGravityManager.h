// Lifts the loose physical objects of group mask 0x4000000 off the ground (a random upward gravity
// and a spin), stops them in timed batches (gravity 0: an object hovers when its own damping
// slows it) and on command lets them all fall again. Writes "[debris]" lift, release and restore
// lines. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AntiGravityManager : public BaseLogic {
public:
    static constexpr uint32_t kNoState = 0;
    static constexpr uint32_t kState_AntiGravityStart = 1;
    static constexpr uint32_t kState_AntiGravity = 2;
    static constexpr uint32_t kState_Gravity = 3;
    // AntiGravityManagerArgs: fStartTime, fEndTime, uiSteps (releases, at least 1).
    static constexpr uint32_t kOffStartTime = 12;
    static constexpr uint32_t kOffEndTime = 16;
    static constexpr uint32_t kOffSteps = 20;
    static constexpr uint32_t kGroupMask = 0x4000000u;
    static constexpr uint32_t kGroup_LevelRespawn = 0x2000;
    static constexpr float fRand = 2.0f;       // spin range, each axis
    static constexpr float fRandLow = -4.5f;   // the lift's random gravity range
    static constexpr float fRandHigh = 3.0f;

    explicit AntiGravityManager(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t BatchSize() const { return muiBatchSize; }
    uint32_t Released() const { return muiReleased; }
    uint32_t Affected() const { return muiAffected; }

private:
    void EnterStart(uint32_t from);
    void UpdateStart(float dt);
    void EnterGravity(uint32_t from);
    void Idle(float) {}
    void IdleEnter(uint32_t) {}
    void ChangeGravity(const BXVector3& gravity, bool randomLift);
    void Release();

    float mfStartTime;
    float mfEndTime;
    uint32_t muiSteps;
    float mfTimer;
    float mfNextRelease;
    float mfInterval;
    uint32_t muiAffected;
    uint32_t muiReleased;
    uint32_t muiBatchSize;
    uint32_t muiReleaseLimit;
};
