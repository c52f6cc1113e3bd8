// The gallery's shared details panel: the highlighted item's picture, title and scrolling
// description, in text mode (framed text beside the picture) or picture mode (the large
// picture alone). One static panel, bound by the gallery menu and used by whichever page is
// open. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Common/HUD/TextScrollPanel.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// What the panel shows for one item; -1 fields show nothing.
struct HUDGalleryDetailsData {
    ResourceHandle hPicture = 0xFFFFFFFFu;
    StringHandle hDescription = 0xFFFFFFFFu;
    StringHandle hTitle = 0xFFFFFFFFu;
};

enum HUDGalleryDetailsMode_e : uint32_t {
    kGalleryDetails_Text = 0,
    kGalleryDetails_Picture = 1,
};

class HUDGalleryDetails {
public:
    static constexpr uint32_t kPanelCRC = 0x3210D625u;
    static constexpr uint32_t kContentCRC = 0x63273678u;
    static constexpr uint32_t kTitleCRC = 0x21E320E8u;
    static constexpr uint32_t kTextFrameCRC = 0x14D6546Du;
    static constexpr uint32_t kPictureCRC = 0x405F6B09u;
    static constexpr uint32_t kLargePictureCRC = 0xABD6361Du;
    static constexpr uint32_t kSecondFrameCRC = 0x7BF49CB4u;
    static constexpr uint32_t kScrollInput = 8;
    static constexpr uint32_t kScrollPlayerMask = 2;
    static constexpr float kDeadZone = 0.3f;
    static constexpr float kFadeTime = 0.2f;

    static HUDGalleryDetails smDetails;

    void Init();
    void ResetAnimSettings();
    void SetDetails(const HUDGalleryDetailsData& data, StringHandle arg);
    // Modes other than text and picture change nothing.
    void SetMode(uint32_t mode);
    void SetVisible(bool visible) const;
    // Scrolls the description with the menu's vertical axis; true when it can scroll and the
    // axis (outside the dead zone) is pushed. Each push logs one gallery line.
    bool UpdateScrolling(float dt);
    // The scrolling speed the axis value gives (0 inside the dead zone).
    static float ScrollSpeedOf(float axis);
    void Clear();
    // The swap the pages run when their selection changes: BeginSwap fades the content out;
    // AdvanceSwap advances the fade and answers true once the new details are to be put in (the
    // content then fades in again); it clears `fading` when the fade in has ended.
    void BeginSwap(uint8_t& fading, uint8_t& shown);
    bool AdvanceSwap(float dt, uint8_t& fading, uint8_t& shown);
    // The panel's opening the pages run on entering: advances it by the unscaled frame time and
    // answers true once it has played (or there is no panel).
    bool AdvanceIntro();

    AnimatedHUD& Panel() { return mPanel; }
    AnimatedHUD& Content() { return mContent; }
    const HUD& Title() const { return mTitle; }
    const HUD& Picture() const { return mPicture; }
    const TextScrollPanel& Scroll() const { return mScroll; }
    uint32_t GetMode() const { return muiMode; }

private:
    AnimatedHUD mPanel;
    AnimatedHUD mContent;
    HUD mTitle;
    HUD mTextFrame;
    HUD mPicture;
    HUD mSecondFrame;
    TextScrollPanel mScroll;
    uint32_t muiMode = kGalleryDetails_Text;
    bool mbScrolling = false;
};
