// The frame the gallery's movie, biography and concept-art pages share: a strip of item icons
// in the generic selector, the shared details panel showing the selected item's picture, title
// and text, and the shared gallery icons as the strip's item windows with their new marks.
// Opened by the gallery menu with kMsg_Activate; tells it kMsg_SubScreenClosed once the strip
// has closed. The pages say what unlocks an item, where its viewed bit lives and what confirm
// does. Log channel gallery.
//
// States: 0 none, 1 Intro, 2 Idle (the concept-art page adds its own after these).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryDetails.h"

struct InputEvent;

// One item descriptor, whichever page's layout it was read with (-1: field absent).
struct GalleryItemDesc {
    uint32_t uiTitle = 0xFFFFFFFFu;
    uint32_t uiKey = 0;  // unlock lookup and viewed bit
    uint32_t uiPicture = 0xFFFFFFFFu;
    uint32_t uiIcon = 0xFFFFFFFFu;
    uint32_t uiText = 0xFFFFFFFFu;
    uint32_t uiLayout = 0;
    uint32_t uiImage = 0xFFFFFFFFu;
};

struct GalleryItemsBlock {
    std::vector<GalleryItemDesc> items;
    uint32_t uiLockedPicture = 0xFFFFFFFFu;
    uint32_t uiLockedTitle = 0xFFFFFFFFu;
    uint32_t uiLockedIcon = 0xFFFFFFFFu;
    uint32_t uiLockedText = 0xFFFFFFFFu;
};

// Byte offsets of a page's descriptor fields within an element and of its locked looks within
// the init arguments; kNoField for a field the page does not have.
struct GalleryItemsLayout {
    static constexpr size_t kNoField = ~size_t(0);
    size_t recordSize;
    size_t title, key, picture, icon, text, layout, image;
    size_t lockedPicture, lockedTitle, lockedIcon, lockedText;
};

class GalleryStripPage : public BaseLogic {
public:
    enum State_e : uint32_t { kState_None = 0, kState_Intro = 1, kState_Idle = 2, kStripStateCount = 3 };
    static constexpr uint32_t kMaxItems = 60;
    static constexpr uint32_t kMenuCRC = 0x694483CFu;
    static constexpr uint32_t kPromptConfirm = 0x20100u;
    static constexpr uint32_t kPromptNone = 0x20000u;
    static constexpr uint32_t kCueRefuse = 0x6C688CC5u;
    static constexpr float kSelectTime = 0.4f;

    // Reads the descriptors (the block's first word its size); false when they do not fit
    // (no items then). More than 60 are cut to 60.
    static bool ParseItems(const uint8_t* block, size_t size, const GalleryItemsLayout& layout, GalleryItemsBlock& out);
    // A viewed bit of `bits` bits kept in `flags`; indices past them count as not viewed.
    static bool BitSet(const uint8_t* flags, uint32_t bits, uint32_t index);
    // Sets the bit; false when it was already set or lies past the flags (never stored).
    static bool SetBit(uint8_t* flags, uint32_t bits, uint32_t index);
    // A texture by name CRC (-1 for -1 or none found).
    static ResourceHandle Texture(uint32_t crc);

    ~GalleryStripPage() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual bool IsUnlocked(uint32_t item) const = 0;
    virtual bool IsViewed(uint32_t item) const = 0;

    // Read access for tests.
    int32_t GetSelected() const { return miSelected; }
    uint32_t GetCount() const { return uint32_t(mBlock.items.size()); }
    uint32_t GetLastPrompt() const { return muiLastPrompt; }
    const GalleryItemsBlock& GetBlock() const { return mBlock; }
    bool IsDetailsFading() const { return mucFading != 0; }
    // The details last put into the panel (-1: the locked ones, -2: none yet).
    int32_t GetDetailsShown() const { return miDetailsShown; }

protected:
    // What differs between the pages.
    struct Look {
        const char* pcName;        // the log's page name
        uint16_t usNewMenuBit;     // the gallery menu entry's new mark
        uint32_t uiDetailsMode;    // the details panel's mode
        uint8_t ucOptions;         // bit 0: the selector's first option byte, bit 1 the second
        bool bSelectFlag;          // SetSelectedIndex's flag
        bool bDetachIcons;         // the icons leave the strip when it closes
    };

    GalleryStripPage(uint32_t stateCount, void* paramData, const GalleryItemsLayout& layout, const Look& look);

    // Confirm in Idle, after the event is consumed.
    virtual void HandleConfirm() {}
    // The details panel reported scrolling in Idle.
    virtual void OnScrolled() {}
    // The text argument the details are formatted with.
    virtual StringHandle DetailsArg() const { return 0xFFFFFFFFu; }
    // The button helper's mask for the selection.
    virtual uint32_t PromptMask() const;
    // Marks an item viewed; false when it already was (or cannot be stored).
    virtual bool MarkViewed(uint32_t item) = 0;
    // The horizontal axis value a move event is taken with.
    virtual float MoveValue(float eventValue) const { return eventValue; }
    // Back: the strip closes, the details hide, the overlays go.
    virtual void CloseStrip();

    void EnterIntro(uint32_t previous);
    void UpdateIntro(float dt);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void ExitIdle(uint32_t next);
    void HandleInputEvent_Idle(InputEvent* event);
    // Moves the selection one step by the axis value; false when it stays.
    bool Step(float value);
    void UpdateSelection(bool fade = true);
    void UpdateButtonHelper();
    // Advances the details swap: the reversed fade, then the new details fading in.
    void UpdateDetailsSwap(float dt);
    // The selected item's details (or the locked ones) into the panel.
    void PutDetails();
    void OnSelectorClosed();
    // Marks the item viewed, tells the menu when it was new and clears its icon's marks.
    void MarkRead(uint32_t item);
    void PushInput();
    void PopInput();
    void SendToMenu(uint32_t message, void* data) const;
    bool Selected(uint32_t& item) const;

    GalleryItemsBlock mBlock;
    Look mLook;
    int32_t miPrevious;
    int32_t miSelected;
    HUDGalleryDetailsData maDetails[kMaxItems];
    HUDGalleryDetailsData mLockedDetails;
    HUDGenericSelectorData mSelector;
    uint8_t mucFading;
    uint8_t mucShown;
    uint32_t muiInputMask;
    bool mbInputRegistered;
    uint32_t muiLastPrompt;
    int32_t miDetailsShown;
};
