// The gallery's movie page (the gallery menu's entry 3): the movies in the strip; confirming
// an unlocked one plays it full screen through the movie player, behind a fade of the
// transition screen, and brings the page back when it ends. Log channel gallery.
//
// States: 0 none, 1 Intro, 2 Idle (it stays in Idle, input unregistered, while a movie plays).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Gallery/HUD/GalleryStripPage.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDComicsMoviesOp : public GalleryStripPage {
public:
    static constexpr uint32_t kObjectCRC = 0x7A4B6E38u;
    static constexpr uint32_t kViewedBits = 64;
    static constexpr uint16_t kNewMenuMovies = 0x800;
    static constexpr uint32_t kOtherWindowCRC = 0x7F85723Du;
    static constexpr uint8_t kTransitionKind = 7;
    static constexpr uint32_t kPrepareFlags = 8;
    static constexpr uint32_t kPlayFlags = 10;
    static const GalleryItemsLayout kLayout;

    explicit HUDComicsMoviesOp(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    bool IsUnlocked(uint32_t item) const override;
    bool IsViewed(uint32_t item) const override;

    bool IsMoviePending() const { return mucMoviePending != 0; }

protected:
    void HandleConfirm() override;
    bool MarkViewed(uint32_t item) override;
    float MoveValue(float eventValue) const override;
    void CloseStrip() override;

private:
    void OnCovered();
    void OnMovieEnded();

    HUD mSelectorWindow;
    HUD mOtherWindow;
    uint8_t mucMoviePending;
};
