// The challenge hub's newspaper screen: the newspapers the challenge rewards unlock, browsed with
// the generic selector strip. A newspaper has one or two full-page sides with a caption each;
// with both unlocked the sides alternate every flip period and a confirm flips at once, holding
// the automatic flip off for the hold time. At most two page textures are resident: a change
// unloads the shown ones first, then loads the new ones, turning six loading frames meanwhile.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/DocumentScreens.h"

struct InputEvent;

// The automatic and manual side changes of a two-sided newspaper.
struct NewspaperFlipClock {
    float fFlip = 0.0f;
    float fHold = 0.0f;
    // One frame: true when the side changes (confirm flips at once and holds for `hold`).
    bool Step(float dt, float period, float hold, bool confirm) {
        fFlip += dt;
        fHold -= dt;
        if (confirm) {
            fHold = hold;
            return true;
        }
        if (fFlip >= period && fHold <= 0.0f) {
            fFlip = 0.0f;
            return true;
        }
        return false;
    }
};

class HUDNewspaper : public BaseLogic {
public:
    enum State : uint32_t { kOpening = 1, kLoading = 2, kActive = 3, kClosing = 4, kInactive = 5, kStateCount = 6 };
    static constexpr uint32_t kTableCRC = 0xDF420242u;
    static constexpr uint32_t kHelpCRC = 0x08AADCB6u;
    static constexpr uint32_t kLockedPageCRC = 0x823FCDE0u;
    static constexpr uint32_t kTutorialBit = 0x04;
    static constexpr uint32_t kBusyKind = 4;
    static constexpr float kSideFadeTime = 0.3f;
    static constexpr float kLoadingFrameTime = 0.1f;
    static constexpr uint32_t kLoadingFrames = 6;
    static constexpr uint8_t kFlag_ChangeFade = 2, kFlag_EntryFade = 4, kFlag_Navigation = 16, kFlag_SideB = 32;

    struct Newspaper {
        ResourceHandle hSideA = 0xFFFFFFFFu, hSideB = 0xFFFFFFFFu;
        uint32_t uiRewardB = 174, uiRewardA = 174;
        StringHandle hCaptionA = 0xFFFFFFFFu, hCaptionB = 0xFFFFFFFFu;
        uint8_t ucLockedB = 1, ucLockedA = 1;
    };

    explicit HUDNewspaper(void* paramData);
    ~HUDNewspaper() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void HandleInputEvent(::InputEvent* event);

    int32_t Selected() const { return miSelected; }
    bool SideBShown() const { return (mucFlags & kFlag_SideB) != 0; }
    uint32_t LoadingFrame() const { return muiFrame; }

private:
    void EnterInactive(uint32_t);
    void EnterOpening(uint32_t);
    void EnterLoading(uint32_t);
    void UpdateLoading(float dt);
    void ExitLoading(uint32_t);
    void EnterActive(uint32_t);
    void UpdateActive(float dt);
    void ExitActive(uint32_t);
    void EnterClosing(uint32_t);
    void StartLoading();
    bool WantedLoaded() const;
    void LoadedEnter();
    void UpdateSelection();
    void UpdateTextures();
    float UpdateFade(float dt, bool forward);
    float UpdateSwitchFade(float dt);
    void SetSideTimes(float sideA, float sideB, float frames);
    void UpdateButtonHelper() const;
    void ShowTextWindowComponent(bool help);
    void Unload();
    void LogSide() const;

    TextWindowComponent mHelp;
    uint32_t muiHelpWindow = 0xFFFFFFFFu;
    uint32_t muiExitCode = 255;
    int32_t miSelected = 0;
    AnimatedHUD maFades[6];  // frame A, frame B, side A picture, side B picture, side A caption, side B caption
    HUD mMain;
    HUD mLoading;
    Newspaper maPapers[docscreen::kMaxNewspapers];
    ResourceHandle mhLoadedA = 0xFFFFFFFFu, mhLoadedB = 0xFFFFFFFFu, mhUnloadingA = 0xFFFFFFFFu, mhUnloadingB = 0xFFFFFFFFu;
    ResourceHandle mahFrames[kLoadingFrames];
    uint32_t muiFrame = 0;
    StringHandle mahButtonTexts[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float mfFrameTimer = 0.0f;
    float mfT = 0.0f;
    NewspaperFlipClock mFlip;
    float mfFlipPeriod = 4.0f;
    float mfHoldTime = 6.0f;
    int32_t miCount = 0;
    uint8_t mucStarted = 0;
    uint8_t mucFlags = kFlag_Navigation;
    bool mbConfirm = false;
    bool mbInputRegistered = false;
};
