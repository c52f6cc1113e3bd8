// A picture-in-picture view of a danger: its danger cutscene plays against a time limit (0: none)
// and kills the hero when the limit passes or the cutscene ends, unless a success (action or
// message) comes first, which plays the success cutscene and its cue. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"

class PiPDangerControl : public PiPControl {
public:
    static constexpr uint32_t kOffTimeLimit = 76, kOffDanger = 80, kOffSuccess = 84, kOffSuccessCue = 88,
                              kOffSuccessActions = 92;
    static constexpr float kStopBeforeEnd = 0.5f;
    enum Phase_e : uint8_t { kPhase_Running = 0, kPhase_Failed = 1, kPhase_Succeeded = 2, kPhase_Idle = 3 };

    explicit PiPDangerControl(void* paramData);
    ~PiPDangerControl() override;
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

private:
    void HandlePiPSuccess();
    // False when it only set the wanted status (no hand-over or no success cutscene).
    bool StartPipSuccess();

    float mfTimer;
    uint8_t mucPhase;
    GameObjHandle mhDanger, mhSuccess;
    bool mbDangerPrepared, mbSuccessPrepared;
    uint32_t mhSuccessCue;
};
