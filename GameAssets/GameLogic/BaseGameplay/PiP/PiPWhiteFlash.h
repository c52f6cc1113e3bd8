// A white card that covers a picture-in-picture view's camera: it fades in, stays and fades out
// in front of the view's render camera, started and stopped by action or message. Writes `pip`
// lines "F<frame> <name> FadeIn|Shown|FadeOut|off". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class PiPWhiteFlash : public BaseLogic {
public:
    enum State_e : uint32_t { kState_FadeIn = 0, kState_Shown = 1, kState_FadeOut = 2, kStateCount = 3 };
    static constexpr uint32_t kStartWords = 4;
    static constexpr float kInstantFade = 0.001f;

    explicit PiPWhiteFlash(void* paramData);
    void Init() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The opacity at `timer` into a fade-in of `time` seconds (1 at once for 0.001 s or less).
    static float FadeInOpacity(float timer, float time);

    void EnterFadeIn(uint32_t previous);
    void UpdateFadeIn(float dt);
    void EnterShown(uint32_t previous);
    void UpdateShown(float dt);
    void EnterFadeOut(uint32_t previous);
    void UpdateFadeOut(float dt);
    void ExitFadeOut(uint32_t next);

private:
    void Start(float in, float shown, float out, uint32_t index);
    void StopFlash();
    void SetOpacity(float opacity);
    void Off();

    float mfFadeIn, mfShown, mfFadeOut;
    uint32_t muiIndex;
    float mfTimer;
};
