// Steps listed physics objects through a sequence of gravity settings at random intervals
// (kMsg_SetGravity to each, and its body's activation state), giving each a random spin on the
// first step only until a reset.
// Log (`fx`): "F<frame> gravity <name> step <i>".
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXGravityControl : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0 };
    static constexpr size_t kOffSteps = 12;
    static constexpr size_t kOffObjects = 16;
    static constexpr size_t kOffSpinMin = 20;
    static constexpr size_t kOffSpinMax = 24;
    static constexpr size_t kBlockSize = 28;
    // A step: gravity at 12-23, interval min at 24, max at 28 (0: no timed next step), the body
    // activation selector at 32.
    static constexpr uint32_t kStepBytes = 36;
    static constexpr uint32_t kMaxObjects = 32;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;
    static constexpr uint8_t kFlag_ActiveAtStart = 0x01;
    static constexpr uint8_t kFlag_Spun = 0x02;

    explicit FXGravityControl(void* paramData);
    ~FXGravityControl() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t StepIndex() const { return muiIndex; }
    uint32_t StepCount() const { return muiCount; }
    uint32_t Timer() const { return muiTimer; }
    uint8_t Flags() const { return mucFlags; }

private:
    void Construct();
    void EnterActive(uint32_t from);
    void ChangeGravity();
    void GoTo(uint32_t state);
    void KillTimer();

    void* mpBlock;
    uint32_t muiTimer;
    uint32_t muiCount;
    uint32_t muiIndex;
    uint8_t mucFlags;
    uint32_t muiState;
};
