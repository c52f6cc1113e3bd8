// A picture-in-picture view that plays one narrative cutscene (block word 76) and stops itself
// half a second before the cutscene ends. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"

class PiPNarrativeControl : public PiPControl {
public:
    static constexpr uint32_t kOffCutscene = 76;
    static constexpr float kStopBeforeEnd = 0.5f;

    explicit PiPNarrativeControl(void* paramData);
    ~PiPNarrativeControl() override;
    void Init() override;

    void Prepare() override;
    bool CheckPrepared() override;
    void Play() override;
    void Stopped() override;
    void UnPrepare() override;
    void UpdatePlayImp(float dt) override;
    void HandleAnimEnd(uint32_t anim, void* data) override;
    void SetCutscenePrepared(GameObjHandle cutscene, bool prepared) override;

private:
    GameObjHandle mhCutscene;
    bool mbPrepared;
};
