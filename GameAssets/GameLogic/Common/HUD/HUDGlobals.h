// HUDGlobals: the menu bar of the lower screen shared by the menu screens. Up to nine labelled
// entries sit side by side on a strip that slides to centre the highlighted one under the
// highlight bar; arrows show when entries lie beyond it. Opening and closing animate each label
// vertically about its middle line, delayed by its distance from the highlight, while the title
// and the new tags fade. Driven only by messages from its current listener, which it tells when
// it has opened (kMsg_HUDGlobalsOpened) and closed (kMsg_HUDGlobalsClosed). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/Main/Util/HUDAnimHelper.h"

class HUDGlobals : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Opening = 0,
        kState_Moving = 1,
        kState_Idle = 2,
        kState_Closing = 3,
        kState_Inactive = 4,
        kStateCount = 5
    };
    static constexpr uint32_t kObjectCRC = 0xACCC1642u;
    static constexpr uint32_t kMaxEntries = HUDGlobalsMenuData::kMaxEntries;
    static constexpr uint8_t kNoKind = 12;
    static constexpr float fMinSpeed = 0.1f;
    static constexpr float kSlideFactor = 5.0f;
    static constexpr float kOpacityRate = 5.0f;
    static constexpr float kStripTolerance = 0.005f;
    // Parameter block fields (byte offsets).
    static constexpr uint32_t kParamOpenDuration = 12;
    static constexpr uint32_t kParamStepDelay = 16;
    static constexpr uint32_t kParamPressedArrow = 20;
    static constexpr uint32_t kParamNormalArrow = 24;
    static constexpr uint32_t kParamPressTime = 28;

    struct MenuElement {
        HUD mFrame;
        HUD mLabel;
        HUD mNewTag;
        StringHandle hLabel = 0xFFFFFFFFu;
        HUDAnimInfo mAnim;
        float fTargetOpacity = 1.0f;
        uint8_t ucKind = kNoKind;
        GameObjHandle hAnim = kInvalidGameObjHandle;
    };

    explicit HUDGlobals(void* paramData);
    ~HUDGlobals() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void OpenMenu();
    void CloseMenu();
    void MoveHiglightTo(int32_t index);
    void ResetArrows();
    void CheckArrowsVisibility();
    void RefreshNewMenuItem(int32_t index);
    void UpdateElementsOpacity(float dt);
    RGBA ElementColor(int32_t index) const;
    float GetElementOpacity(int32_t index) const;
    static bool AnimOpenVerticalDelayed(float dt, const HUDAnimInfo* info);
    // Whether a new tag of that kind shows for the new-items bits.
    static bool IsKindNew(uint8_t kind, uint16_t newItems);

    // Read by tests and the options screen.
    int32_t GetCount() const { return miCount; }
    int32_t GetHighlight() const { return miHighlight; }
    float GetStripTargetX() const { return mfStripTargetX; }
    const MenuElement& Element(uint32_t i) const { return maElements[i]; }
    const HUD& Strip() const { return mStrip; }
    const HUD& LeftArrow() const { return mLeftArrow; }
    const HUD& RightArrow() const { return mRightArrow; }
    const HUD& HighlightBar() const { return mHighlightBar; }

private:
    void EnterOpening(uint32_t previous);
    void UpdateOpening(float dt);
    void UpdateMoving(float dt);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void EnterClosing(uint32_t previous);
    void UpdateClosing(float dt);
    void EnterInactive(uint32_t previous);
    void UpdateFades(float dt, bool opening);
    void StartAnimations();
    void ComputeStripTarget();
    void OnAnimFinished();
    void PressArrow(bool right);
    float StringWidth(const HUD& window, StringHandle text) const;
    float FrameTime() const;
    float ParamF32(uint32_t offset, float fallback) const;
    uint32_t ParamU32(uint32_t offset, uint32_t fallback) const;

    HUD mBase;
    HUD mStrip;
    HUD mLeftArrow;
    HUD mRightArrow;
    HUD mHighlightBar;
    HUD mArrowContainer;
    float mfOpenDuration;
    MenuElement maElements[kMaxEntries];
    uint16_t muiEnabledMask;
    uint16_t muiVisibleMask;
    GameObjHandle mhListener;
    int32_t miCount;
    int32_t miPendingHighlight;
    int32_t miHighlight;
    float mfStripTargetX;
    float mfFadeTimer;
    float mfFadeEndValue;
    float mfEntryGap;
    float mfLabelMargin;
    int32_t miPendingAnimations;
    bool mbArrowsEnabled;
    bool mbHighlightSwitching;
    AnimatedHUD mTitle;
    StringHandle mhTitle;
    uint32_t muiArrowFlashTimer;
    int32_t miArrowFlashSide;
};
