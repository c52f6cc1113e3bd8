// The transition screen, HUD element 0: a full-screen coloured window that fades in over the
// game, holds and fades out again. Up to 8 requests are queued, each with its own times,
// colour and requester; the screen stays as long as any request holds it, tells each
// requester when the game is covered (kMsg_TransitionCovered), pauses the heroes smoothly
// while shown and holds busy flag 17. Fade-outs wait while the console overlay or a blocking
// window is up. A window cannot span both screens: the lower screen's quad, when the HUD data
// has one, follows the base window's visibility, colour and alpha (and its wrapper's).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDTransitionScreen : public BaseHUDElement {
public:
    static constexpr uint32_t kQueueSize = 8;
    static constexpr uint32_t kWindowCRC = 0x691310B2u;
    // The lower screen's quad: the window named "TransitionScreenLower".
    static const char* const kLowerWindowName;
    static constexpr uint32_t kAction_TransitionScreen = 0xF3D46F2Du;
    static constexpr uint8_t kKind_Action = 9;
    // Alpha below which the game counts as revealed again.
    static constexpr float kRevealAlpha = 0.2f;

    explicit HUDTransitionScreen(void* params);
    ~HUDTransitionScreen() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void Appear() override;
    void EndDisappear() override;
    float GetFadeTime() override;
    void UpdateFadeOut(float dt) override;
    void Update(float dt) override;
    void SetElementAlpha(float alpha) override;

    HUDWndHandle GetLowerWindow() const { return mLower.GetHandle(); }

    // Set by the game state manager while the console overlay is shown.
    static bool smbConsoleOverlayShown;

    uint32_t GetQueueCount() const { return muiQueueCount; }
    bool HoldsBusyFlag() const { return muiBusyFlag != 0xFFFFFFFFu; }

private:
    void Queue(const HUDTransitionScreenData& request);
    // The index of the request whose colour is shown (the highest kind, the later of equal
    // ones); kQueueSize when the queue is empty.
    uint32_t Shown() const;
    void ShowColour();
    void Notify(uint32_t index, uint32_t value);
    void SmoothPause(bool pause);
    void ReleaseBusy();
    bool FadeOutHeld() const;
    // The lower quad takes the base window's visibility and colours.
    void MirrorLower();

    HUDTransitionScreenData mQueue[kQueueSize];
    uint8_t mbNotified[kQueueSize];
    uint32_t muiQueueCount;
    uint32_t muiBusyFlag;
    float mfCurrentFadeTime;
    float mfSavedTimer;
    uint8_t mbPaused;
    GameObjHandle mhSelf;
    HUD mLower;
};
