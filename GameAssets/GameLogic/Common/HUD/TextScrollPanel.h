// A long localised text in a fixed frame on the lower screen, scrolled vertically by its
// owner, with a track, a thumb and up and down arrows that flash while the text moves. A
// plain member object: the owner calls Initialize once, sets texts, and each frame sets the
// scroll speed and calls Update. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class TextScrollPanel {
public:
    static constexpr uint32_t kRootCRC = 0x19844D55u;
    static constexpr uint32_t kFrameCRC = 0x9A14EFF6u;
    static constexpr uint32_t kTextCRC = 0x22EF291Au;
    static constexpr uint32_t kUpArrowCRC = 0xDA6C8075u;
    static constexpr uint32_t kDownArrowCRC = 0x15BAEE8Cu;
    static constexpr uint32_t kThumbCRC = 0x730086BFu;
    static constexpr uint32_t kTrackCRC = 0x41E4B12Du;
    static constexpr float kArrowFlashTime = 0.5f;

    TextScrollPanel() = default;
    ~TextScrollPanel();
    TextScrollPanel(const TextScrollPanel&) = delete;
    TextScrollPanel& operator=(const TextScrollPanel&) = delete;

    void Initialize();
    void SetVisible(bool visible);
    void SetText(StringHandle text, StringHandle argument);
    bool CanScroll() const { return mbCanScroll; }
    void ClearText();
    void Update(float dt);
    void Destroy();

    // Written by the owner before each Update: text units per second (negative scrolls on).
    float mfScrollSpeed = 0.0f;

    bool IsInitialised() const { return mbInitialised; }
    float GetLowest() const { return mfLowest; }
    float GetTextY() const { return mText.GetPosY(); }
    const HUD& Root() const { return mRoot; }
    const HUD& Thumb() const { return mThumb; }
    const AnimatedHUD& UpArrow() const { return mUpArrow; }
    const AnimatedHUD& DownArrow() const { return mDownArrow; }

private:
    HUD mRoot;
    HUD mFrame;
    HUD mText;
    AnimatedHUD mUpArrow;
    AnimatedHUD mDownArrow;
    HUD mThumb;
    HUD mTrack;
    float mfFrameHeight = 1.0f;  // the text window's height as its template gives it
    float mfLowest = 0.0f;
    float mfHighest = 0.0f;
    bool mbCanScroll = false;
    bool mbInitialised = false;
};
