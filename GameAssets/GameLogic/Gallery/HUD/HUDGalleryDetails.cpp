/*
 * Binds the windows of the gallery's details panel, then fills, fades and scrolls them. Init has
 * to run first, since it binds the windows and sets up the fades that AdvanceIntro and the swap
 * play. The caller owns the fading and shown flags of a swap and hands the same pair to BeginSwap
 * and then to AdvanceSwap. SetMode rebinds the one picture handle, so SetDetails fills whichever
 * picture window is current.
 */
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryDetails.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "Platform/Os/Log.h"

HUDGalleryDetails HUDGalleryDetails::smDetails;

void HUDGalleryDetails::Init() {
    mPanel.Init(kPanelCRC);
    mContent.Init(kContentCRC);
    mTitle.Init(kTitleCRC);
    mTextFrame.Init(kTextFrameCRC);
    mPicture.Init(kPictureCRC);
    mSecondFrame.Init(kSecondFrameCRC);
    muiMode = kGalleryDetails_Text;
    if (!mScroll.IsInitialised()) mScroll.Initialize();
    if (mScroll.Root().IsValid() && mTextFrame.IsValid()) mScroll.Root().SetParent(mTextFrame);
    ResetAnimSettings();
    SetVisible(false);
    mScroll.SetVisible(true);
}

void HUDGalleryDetails::ResetAnimSettings() {
    for (AnimatedHUD* a : {&mPanel, &mContent}) {
        a->ClearFlags(AnimatedHUD::kFlag_Reversed);
        a->AnimSetTiming(kFadeTime, 0.0f);
        a->AnimSetAlpha(0.0f, 1.0f);
        a->AnimReset();
    }
}

void HUDGalleryDetails::SetDetails(const HUDGalleryDetailsData& data, StringHandle arg) {
    if (mTitle.IsValid()) {
        if (data.hTitle == 0xFFFFFFFFu) mTitle.ClearText();
        else mTitle.SetText(data.hTitle, arg);
    }
    if (mPicture.IsValid()) {
        if (data.hPicture == 0xFFFFFFFFu) mPicture.ClearTexture();
        else mPicture.SetTexture(data.hPicture);
    }
    if (data.hDescription == 0xFFFFFFFFu) mScroll.ClearText();
    else mScroll.SetText(data.hDescription, arg);
    // A zero time step runs the scroll panel's update on the new text without any scroll time
    // passing.
    mScroll.Update(0.0f);
}

void HUDGalleryDetails::SetMode(uint32_t mode) {
    if (mode != kGalleryDetails_Text && mode != kGalleryDetails_Picture) return;
    const bool text = mode == kGalleryDetails_Text;
    if (mTextFrame.IsValid()) mTextFrame.SetVisible(text);
    if (mSecondFrame.IsValid()) mSecondFrame.SetVisible(text);
    // The old picture window is hidden before mPicture is rebound; afterwards this class holds no
    // handle to it and it would stay on screen.
    if (mPicture.IsValid()) mPicture.SetVisible(false);
    mPicture.Init(text ? kPictureCRC : kLargePictureCRC);
    if (mPicture.IsValid()) mPicture.SetVisible(true);
    muiMode = mode;
}

void HUDGalleryDetails::SetVisible(bool visible) const {
    if (mPanel.IsValid()) mPanel.SetVisible(visible);
}

// The sign is flipped: 0.5 gives -0.5, 0.2 gives 0, and exactly 0.3 counts as outside the dead
// zone and gives -0.3.
float HUDGalleryDetails::ScrollSpeedOf(float axis) { return std::fabs(axis) < kDeadZone ? 0.0f : -axis; }

bool HUDGalleryDetails::UpdateScrolling(float dt) {
    const float axis = gpAPIInput != nullptr ? gpAPIInput->GetInput(kScrollInput, kScrollPlayerMask) : 0.0f;
    mScroll.mfScrollSpeed = ScrollSpeedOf(axis);
    mScroll.Update(dt);
    const bool scrolling = mScroll.CanScroll() && mScroll.mfScrollSpeed != 0.0f;
    if (scrolling && !mbScrolling)
        VK_LOG("gallery", "F%u details text scrolls %s", frontmenu::Frame(), mScroll.mfScrollSpeed < 0.0f ? "down" : "up");
    mbScrolling = scrolling;
    return scrolling;
}

void HUDGalleryDetails::Clear() { mScroll.Destroy(); }

void HUDGalleryDetails::BeginSwap(uint8_t& fading, uint8_t& shown) {
    const bool ended = mContent.AnimGetTime() >= 1.0f;
    mContent.SetFlags(AnimatedHUD::kFlag_Reversed);
    // Only a finished fade is restarted; one still running keeps its current time when the
    // direction changes.
    if (ended) mContent.AnimReset();
    shown = 0;
    fading = 1;
}

bool HUDGalleryDetails::AdvanceIntro() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    mPanel.AnimUpdate(dt);
    mContent.AnimUpdate(dt);
    return !mPanel.IsValid() || mPanel.AnimGetTime() >= 1.0f;
}

bool HUDGalleryDetails::AdvanceSwap(float dt, uint8_t& fading, uint8_t& shown) {
    if (fading == 0) return false;
    mContent.AnimUpdate(dt);
    // Without a valid content window there is no fade to wait for, so the swap still goes through
    // both of its steps.
    if (mContent.IsValid() && mContent.AnimGetTime() < 1.0f) return false;
    // The fade out ends with shown at 0, the fade in with shown at 1. With kFadeTime at 0.2 s
    // each, a full swap takes about 0.4 s.
    if (shown != 0) {
        fading = 0;
        return false;
    }
    mContent.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mContent.AnimReset();
    shown = 1;
    return true;
}
