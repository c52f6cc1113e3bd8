// The notice that the HOME Menu cannot be opened right now: the input manager shows it when
// HOME is pressed while the game forbids the HOME Menu. It fades in over 0.5 s, stays 1 s and
// fades out over 0.5 s, holding a busy flag until a release it posts itself after the fade-out.
// Keeps running while packages are paused. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/Hud/HUDHandles.h"

class WiiNoHomeMenuHUD : public BaseObject {
public:
    enum State : uint32_t { kActive = 0, kFading = 1 };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint32_t kRootWindowCRC = 0x160E0263u;
    static constexpr uint32_t kFadeWindowCRC = 0x360B0503u;
    static constexpr uint32_t kObjectCRC = 0x7EE84035u;
    static constexpr float kFadeTime = 0.5f;
    static constexpr float kHoldTime = 1.0f;

    explicit WiiNoHomeMenuHUD(void* paramData);
    ~WiiNoHomeMenuHUD() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void Show(bool show);
    static void SetWndAlpha(HUDWndHandle window, float alpha);

    bool HoldsBusyFlag() const { return muiBusyFlag != 0xFFFFFFFFu; }
    bool IsFadingIn() const { return mbFadingIn; }
    float GetTimer() const { return mfTimer; }

private:
    void EnterActive(uint32_t);
    void UpdateActive(float dt);
    void UpdateFading(float dt);
    void ExitFading(uint32_t next);
    void ReleaseBusy();

    HUDWndHandle mhRoot;
    HUDWndHandle mhFade;
    uint32_t muiBusyFlag = 0xFFFFFFFFu;
    float mfTimer = 0.0f;
    bool mbFadingIn = false;
};
