// A picture-in-picture view that plays a chain of timed steps (each a cutscene A, then B when A
// ends) on an engine timer, ending in a success cutscene (by action or message) or, when the steps
// run out, a failure cutscene that may kill the hero. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"

class PiPTimerControl : public PiPControl {
public:
    static constexpr uint32_t kOffSteps = 76, kOffSuccess = 80, kOffFailure = 84, kOffKill = 88, kOffSuccessActions = 92;
    static constexpr uint32_t kStepBytes = 24;
    static constexpr uint32_t kKillTransition = 0x4466EA9Au;
    static constexpr float kMinDuration = 0.000001f;
    static constexpr float kStopBeforeEnd = 0.5f;
    enum Phase_e : uint8_t { kPhase_Steps = 0, kPhase_Success = 1, kPhase_Failure = 2 };

    explicit PiPTimerControl(void* paramData);
    ~PiPTimerControl() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void Prepare() override;
    bool CheckPrepared() override;
    void Play() override;
    void Stopped() override;
    void UnPrepare() override;
    void UpdatePlayImp(float dt) override;
    void HandleAnimEnd(uint32_t anim, void* data) override;
    void SetCutscenePrepared(GameObjHandle cutscene, bool prepared) override;
    void HandleEndCutscene(GameObjHandle cutscene, uint8_t reason) override;

    uint32_t StepCount() const { return uint32_t(mSteps.size()); }

private:
    struct Step {
        GameObjHandle hA, hB;
        bool bAPrepared, bBPrepared;
        float fDuration;
    };
    void HandleTimerMsg();
    void HandlePostTimerMsg();
    void HandlePiPSuccess();
    void PlayStep(uint32_t step);
    void StopStep(uint32_t step, bool post);
    void StartTimer(float interval);

    uint32_t muiTimer;
    uint32_t muiStep;
    uint8_t mucPhase;
    uint32_t mhBusy;
    GameObjHandle mhSuccess, mhFailure;
    bool mbSuccessPrepared, mbFailurePrepared;
    std::vector<Step> mSteps;
};
