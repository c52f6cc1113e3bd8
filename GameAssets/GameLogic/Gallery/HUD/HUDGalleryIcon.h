// One of the gallery's 60 shared icon widgets: a copy of the icon template with a check mark,
// a new highlight, a new overlay and a blinking overlay (alpha 0.05 to 0.35 and back over 3 s
// along the blink spline). The gallery menu creates, advances and destroys the pool; the pages
// use icon i for their item i: show, mark, hide and detach it. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/CubicHermiteSplineBase.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDGalleryIcon {
public:
    static constexpr uint32_t kIconCount = 60;
    static constexpr uint32_t kRootTemplateCRC = 0x407A3D57u;
    static constexpr uint32_t kCheckTemplateCRC = 0x80B23D33u;
    static constexpr uint32_t kHighlightTemplateCRC = 0x6F93F44Bu;
    static constexpr uint32_t kNewOverlayTemplateCRC = 0x1719ACCBu;
    static constexpr uint32_t kBlinkTemplateCRC = 0x54675A26u;
    static constexpr uint32_t kBlinkSplineCRC = 0x03046836u;
    static constexpr float kBlinkLow = 0.05f;
    static constexpr float kBlinkHigh = 0.35f;
    static constexpr float kBlinkTime = 3.0f;

    static constexpr uint32_t kBlinkSections = 4;
    static HUDGalleryIcon smIcons[kIconCount];
    static SplineSection smBlinkSections[kBlinkSections];
    static CubicHermiteSplineBase smBlinkSpline;

    // Builds the five windows (all hidden) and the blink animation.
    void Create();
    // Destroys the windows, children first, clearing their textures.
    void Destroy();
    void SetVisible(bool visible) const;
    void SetChecked(bool checked) const;
    void SetNewHighlight(bool on) const;
    // The blink overlay and the new overlay together.
    void SetNewOverlay(bool on) const;
    void ResetAnim();
    void UpdateAnim(float dt);
    void ClearParent() const;

    const AnimatedHUD& Root() const { return mRoot; }
    const HUD& Check() const { return mCheck; }
    const HUD& Highlight() const { return mHighlight; }
    const HUD& NewOverlay() const { return mNewOverlay; }
    const AnimatedHUD& Blink() const { return mBlink; }

private:
    AnimatedHUD mRoot;
    HUD mCheck;
    HUD mHighlight;
    HUD mNewOverlay;
    AnimatedHUD mBlink;
};
