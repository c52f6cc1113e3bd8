/*
 * Builds, toggles and destroys the windows of one pooled gallery icon. Create copies a hidden root
 * and parents the other windows to it, so showing, hiding or detaching the icon goes through the
 * root alone. The marks keep their own visibility, and the pulse advances only through UpdateAnim.
 */
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryIcon.h"

HUDGalleryIcon HUDGalleryIcon::smIcons[HUDGalleryIcon::kIconCount];
SplineSection HUDGalleryIcon::smBlinkSections[HUDGalleryIcon::kBlinkSections];
// Statics in one source file are constructed in order of definition, so the section array has to
// stay above the spline that is given it.
CubicHermiteSplineBase HUDGalleryIcon::smBlinkSpline(HUDGalleryIcon::smBlinkSections, HUDGalleryIcon::kBlinkSections);

void HUDGalleryIcon::Create() {
    mRoot.CreateCopy(kRootTemplateCRC);
    mRoot.SetVisible(false);
    mCheck.CreateCopyInParent(kCheckTemplateCRC, mRoot);
    mCheck.SetVisible(false);
    mHighlight.CreateCopyInParent(kHighlightTemplateCRC, mRoot);
    mHighlight.SetVisible(false);
    mNewOverlay.CreateCopyInParent(kNewOverlayTemplateCRC, mRoot);
    mNewOverlay.SetVisible(false);
    mBlink.CreateCopyInParent(kBlinkTemplateCRC, mRoot);
    mBlink.SetVisible(false);
    mBlink.AnimSetTiming(kBlinkTime, 0.0f);
    // Red, green and blue stay at 1, so only the alpha moves. Every icon points at the same static
    // spline, which must outlive them.
    mBlink.AnimSetColor(BXVector4(1.0f, 1.0f, 1.0f, kBlinkLow), BXVector4(1.0f, 1.0f, 1.0f, kBlinkHigh), &smBlinkSpline);
    // Up and down again, over and over: the overlay pulses.
    mBlink.SetFlags(AnimatedHUD::kFlag_Restart | AnimatedHUD::kFlag_ThereAndBack);
    mBlink.AnimReset();
}

void HUDGalleryIcon::Destroy() {
    if (mNewOverlay.IsValid()) mNewOverlay.Destroy();
    // The cast gives the list a single element type, which the loop needs because mBlink is an
    // AnimatedHUD and the others are plain HUDs.
    for (HUD* w : {static_cast<HUD*>(&mBlink), &mHighlight, &mCheck}) {
        if (!w->IsValid()) continue;
        w->ClearTexture();
        w->Destroy();
    }
    if (mRoot.IsValid()) mRoot.Destroy();
}

void HUDGalleryIcon::SetVisible(bool visible) const {
    if (mRoot.IsValid()) mRoot.SetVisible(visible);
}

void HUDGalleryIcon::SetChecked(bool checked) const {
    if (mCheck.IsValid()) mCheck.SetVisible(checked);
}

void HUDGalleryIcon::SetNewHighlight(bool on) const {
    if (mHighlight.IsValid()) mHighlight.SetVisible(on);
}

void HUDGalleryIcon::SetNewOverlay(bool on) const {
    if (mBlink.IsValid()) mBlink.SetVisible(on);
    if (mNewOverlay.IsValid()) mNewOverlay.SetVisible(on);
}

void HUDGalleryIcon::ResetAnim() { mBlink.AnimReset(); }

void HUDGalleryIcon::UpdateAnim(float dt) {
    if (mBlink.IsValid()) mBlink.AnimUpdate(dt);
}

void HUDGalleryIcon::ClearParent() const {
    if (mRoot.IsValid()) mRoot.ClearParent();
}
