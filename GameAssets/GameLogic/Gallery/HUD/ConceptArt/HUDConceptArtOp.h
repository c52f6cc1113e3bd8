// The gallery's concept-art page (the gallery menu's entry 2): the pictures in the strip as on
// the movie page; confirming an unlocked one opens the full-screen viewer with it, left and
// right page through the unlocked pictures (wrapping round) with a cross-fade, and back fades
// the viewer out. Log channel gallery.
//
// States: 0 none, 1 Intro, 2 Idle, 3 ContentFadeIn, 4 ShowingContent, 5 ContentFadeOut.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Gallery/HUD/GalleryStripPage.h"

class HUDConceptArtOp : public GalleryStripPage {
public:
    enum ContentState_e : uint32_t {
        kState_ContentFadeIn = 3,
        kState_ShowingContent = 4,
        kState_ContentFadeOut = 5,
        kStateCount = 6
    };
    static constexpr uint32_t kObjectCRC = 0xAB6898E3u;
    static constexpr uint32_t kViewedBits = 128;
    static constexpr uint16_t kNewMenuConceptArt = 0x400;
    static const GalleryItemsLayout kLayout;

    explicit HUDConceptArtOp(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    bool IsUnlocked(uint32_t item) const override;
    bool IsViewed(uint32_t item) const override;

    // The unlocked picture a page turn from `from` in direction `step` (+1/-1) reaches, wrapping
    // round; -1 when it comes back to `from`.
    int32_t FindUnlocked(int32_t from, int32_t step) const;
    bool IsInputPending() const { return mucInputPending != 0; }

protected:
    void HandleConfirm() override;
    bool MarkViewed(uint32_t item) override;

private:
    void EnterContentFadeIn(uint32_t previous);
    void EnterShowingContent(uint32_t previous);
    void UpdateShowingContent(float dt);
    void ExitShowingContent(uint32_t next);
    void EnterContentFadeOut(uint32_t previous);
    void HandleInputEvent_ShowingContent(InputEvent* event);
    GameObjHandle Viewer();

    GameObjHandle mhViewer;
    uint8_t mucInputPending;
};
