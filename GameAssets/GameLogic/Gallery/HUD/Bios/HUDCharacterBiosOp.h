// The gallery's biography page: character biographies as scrolling texts beside a picture in
// the strip. A biography counts as read once the player scrolls it. Every biography is
// unlocked exactly while the challenge reward that stands for no reward (174) has state 2,
// which no saved game gives it: they show locked. Log channel gallery.
//
// States: 0 none, 1 Intro, 2 Idle.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Gallery/HUD/GalleryStripPage.h"

class HUDCharacterBiosOp : public GalleryStripPage {
public:
    static constexpr uint32_t kViewedBits = 64;
    static constexpr uint16_t kNewMenuBios = 0x200;
    static const GalleryItemsLayout kLayout;

    explicit HUDCharacterBiosOp(void* paramData);
    bool IsUnlocked(uint32_t item) const override;
    bool IsViewed(uint32_t item) const override;
    static bool BiographiesUnlocked();

protected:
    void OnScrolled() override;
    StringHandle DetailsArg() const override;
    uint32_t PromptMask() const override { return kPromptNone; }
    bool MarkViewed(uint32_t item) override;
};
