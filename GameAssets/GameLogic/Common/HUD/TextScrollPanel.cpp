// The scrolling text panel.
#include "GameAssets/GameLogic/Common/HUD/TextScrollPanel.h"

#include <algorithm>

#include "Engine/GameLogic/GLAPIHUD.h"

namespace {
// Scrolls a text by moving its window up and down inside a frame window that stays put. SetText
// measures the text and derives the range of y, 0 at the start of the text and mfLowest at its
// end; Update then moves y by mfScrollSpeed within that range and places the thumb to match.
// mbCanScroll, set only for a text taller than the frame, decides whether Update moves anything.
// Initialize must come first, as the other methods work on the windows it copies.
constexpr RGBA kTspLitColour = {230, 220, 220, 255};
constexpr RGBA kTspDimColour = {135, 135, 135, 255};

BXVector4 TspColour(const RGBA& c) { return BXVector4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

void TspInitArrow(AnimatedHUD& arrow) {
    arrow.AnimSetColor(TspColour(kTspLitColour), TspColour(kTspDimColour));
    arrow.AnimSetTiming(TextScrollPanel::kArrowFlashTime, 0.0f);
}
}  // namespace

TextScrollPanel::~TextScrollPanel() { Destroy(); }

void TextScrollPanel::Initialize() {
    if (mbInitialised) return;
    mRoot.CreateCopy(kRootCRC);
    // The panel belongs to the lower screen.
    if (mRoot.IsValid() && gpAPIHUD != nullptr) gpAPIHUD->WndSetParent(mRoot.GetHandle(), kHUDWnd_LowerRoot);
    mFrame.CreateCopyInParent(kFrameCRC, mRoot);
    mText.CreateCopyInParent(kTextCRC, mFrame);
    mText.SetAlternateTextColor(0, kTspLitColour);
    // Read before SetText can change the window, since each later text is measured against this
    // height.
    mfFrameHeight = mText.GetHeight();
    mUpArrow.CreateCopyInParent(kUpArrowCRC, mRoot);
    mDownArrow.CreateCopyInParent(kDownArrowCRC, mRoot);
    mThumb.CreateCopyInParent(kThumbCRC, mRoot);
    mTrack.CreateCopyInParent(kTrackCRC, mRoot);
    TspInitArrow(mUpArrow);
    TspInitArrow(mDownArrow);
    mfScrollSpeed = 0.0f;
    mbInitialised = true;
    for (HUD* w : {&mFrame, &mText, static_cast<HUD*>(&mUpArrow), static_cast<HUD*>(&mDownArrow), &mThumb, &mTrack}) {
        w->SetVisible(true);
    }
}

void TextScrollPanel::SetVisible(bool visible) {
    mRoot.SetVisible(visible);
    mUpArrow.AnimSetTime(1.0f);
    mDownArrow.AnimSetTime(1.0f);
}

void TextScrollPanel::SetText(StringHandle text, StringHandle argument) {
    // Measured in the frame's height: the window takes it back before each text.
    mText.SetHeight(mfFrameHeight);
    mText.SetText(text, argument);
    mText.SetPosY(0.0f);
    const float height = gpAPIHUD != nullptr ? gpAPIHUD->TextWndGetStringHeight(mText.GetHandle(), nullptr) : 0.0f;
    // With a frame height of 1 and a text 2.5 windows high, y may go down to -1.5; a text of 0.8
    // gives 0.2 and does not scroll.
    mfLowest = 1.0f - mText.GetHeight() * height;
    mfHighest = 0.0f;
    mbCanScroll = mfLowest < 0.0f;
    // The HUD draws a text only inside its window: a taller text gets a window to match.
    if (mbCanScroll) mText.SetHeight(mfFrameHeight * height);
}

void TextScrollPanel::ClearText() {
    // Cleared first, so that the update hides the arrows, thumb and track and returns before
    // moving the text.
    mbCanScroll = false;
    Update(0.0f);
    mText.ClearText();
}

void TextScrollPanel::Update(float dt) {
    for (HUD* w : {&mThumb, &mTrack, static_cast<HUD*>(&mUpArrow), static_cast<HUD*>(&mDownArrow)}) {
        w->SetVisible(mbCanScroll);
    }
    mUpArrow.AnimUpdate(dt);
    mDownArrow.AnimUpdate(dt);
    if (!mbCanScroll) return;
    const float y0 = mText.GetPosY();
    const float y = std::clamp(y0 + mfScrollSpeed * dt, mfLowest, mfHighest);
    mText.SetPosY(y);
    const float range = mfHighest - mfLowest;
    const float along = range > 0.0f ? (y - mfLowest) / range : 1.0f;
    // The thumb runs opposite to y: with mfLowest at -1.5 and y at -0.5, along is 0.67 and the
    // thumb sits at 0.33 of the track.
    mThumb.SetSizeAndPosRelative(mTrack, 0.5f, 1.0f - along, 0.0f, 0.0f, kHUDHAlign_Centre, kHUDVAlign_Centre);
    // Comparing y with y0 keeps an arrow from flashing once the clamp holds the text at an end.
    if (mfScrollSpeed != 0.0f && y > y0) mUpArrow.AnimReset();
    if (mfScrollSpeed != 0.0f && y < y0) mDownArrow.AnimReset();
}

void TextScrollPanel::Destroy() {
    if (!mbInitialised) return;
    mText.Destroy();
    mFrame.Destroy();
    mUpArrow.Destroy();
    mDownArrow.Destroy();
    mThumb.Destroy();
    mTrack.Destroy();
    mRoot.Destroy();
    mbInitialised = false;
}
