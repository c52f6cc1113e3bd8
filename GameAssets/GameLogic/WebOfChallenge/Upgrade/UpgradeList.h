// The upgrade shop's scrolling list: up to 100 entries (category headers and upgrades of one to
// three levels, each level one reward), shown on a ring of 9 row windows of which at most 6 are
// visible. Rows whose next level can be bought pulse toward white; the level just bought plays
// a short scale-and-fade over its icon. The owner is asked with kMsg_CouldBuyReward whether a
// level can be bought. A plain member of the shop screen. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// kMsg_CouldBuyReward's payload (9 bytes): the owner writes the result in place.
struct CouldBuyRewardData {
    uint32_t uiReward = 0;
    uint32_t uiCategory = 0;
    uint8_t ucResult = 0;
};

struct UpgradeListItem {
    uint8_t aucRewards[3] = {0, 0, 0};
    uint8_t ucCount = 0;
    uint8_t ucOwned = 0;
    uint8_t ucUnavailable = 0;
    uint32_t uiCategory = 1;
    uint8_t ucHeader = 0;
    uint8_t ucCanBuy = 1;
};

struct UpgradeListHUDItem {
    HUD background;
    HUD label;
    HUD icons[3];
    int32_t iEntry = -1;
    float fAlpha = 0.0f;
    float fTargetAlpha = 0.0f;
};

// The scroll indicator's windows by name CRC.
struct UpgradeListHUDData {
    uint32_t uiUpArrow = 0;
    uint32_t uiDownArrow = 0;
    uint32_t uiKnob = 0;
};

class UpgradeList {
public:
    static constexpr int32_t kMaxEntries = 100;
    static constexpr int32_t kRows = 9;
    static constexpr int32_t kVisibleRows = 6;
    static constexpr float kPulseMax = 0.6f;
    static constexpr float kBuyAnimTime = 0.4f;
    static constexpr float kBuyAnimDelay = 0.2f;
    static constexpr float kBuyAnimScale = 1.4f;
    static constexpr float kArrowFlashTime = 0.2f;
    static constexpr uint32_t kSelectionFrameCRC = 0xC5890B41u;
    static constexpr uint32_t kCursorCRC = 0xB3D57BC8u;
    static constexpr uint32_t kBuyAnimCRC = 0x8F8DFECCu;

    UpgradeList();

    void Create(const HUD& parent, GameObjHandle owner);
    void InitSlider(const UpgradeListHUDData& data);
    void Clear();
    int32_t AddCategory(uint32_t category, bool header);
    void AddItemToCategory(uint32_t entry, uint8_t reward);
    void Reset(uint32_t reward);
    void Update(float dt);
    bool SelectNext();
    bool SelectPrev();
    void GetSelectedReward(uint32_t& displayed, uint32_t& next, uint32_t& category, bool& allObtainableOwned) const;
    uint32_t GetSelectedReward(uint32_t& category) const;
    void UpdateAfterBuy(uint32_t reward);
    void HideBuyAnimHUD();
    const HUD& GetUpArrowHUD() const { return mUpArrow; }
    const HUD& GetDownArrowHUD() const { return mDownArrow; }
    const HUD& GetSelectionFrameHUD() const { return mSelectionFrame; }
    void Delete();

    // Inspection (tests and logs).
    int32_t EntryCount() const { return miEntryCount; }
    int32_t ItemCount() const { return miItemCount; }
    int32_t Selected() const { return miSelected; }
    const UpgradeListItem& Entry(int32_t i) const { return maEntries[i < 0 || i >= kMaxEntries ? 0 : i]; }
    const UpgradeListHUDItem& Row(int32_t r) const { return maRows[r < 0 || r >= kRows ? 0 : r]; }
    int32_t SelectedRow() const { return miSelectedRow; }
    int32_t FirstVisible() const { return miFirstVisible; }
    int32_t LastVisible() const { return miLastVisible; }
    int32_t Top() const { return miTop; }
    int32_t Bottom() const { return miBottom; }
    float Pulse() const { return mfPulse; }
    // What each level icon of a row shows, as last set.
    enum IconKind_e : uint8_t { kIconOwned = 0, kIconHighlight = 1, kIconAvailable = 2, kIconLocked = 3, kIconHidden = 255 };
    uint8_t IconKind(int32_t row, int32_t icon) const;
    // The label's reward (the level whose label the row shows), 0 for none.
    uint32_t LabelReward(int32_t row) const;
    // Whether the row's corners take the pulse colour.
    bool RowPulses(int32_t row) const;
    bool BuyAnimShown() const { return mbBuyAnimShown; }

    // Asks whether a level can be bought; the default sends kMsg_CouldBuyReward to the owner.
    // Tests replace it.
    static bool (*spfnCouldBuy)(GameObjHandle owner, uint32_t reward, uint32_t category);

private:
    void SelectNextInternal();
    void SelectPrevInternal();
    void UpdateTargetOpacity();
    void Sync();
    void SetHUDItem(int32_t row, int32_t entry);
    void SetHUDSelected(int32_t row, bool selected);
    void ShowIcons(int32_t row, const UpgradeListItem& e, bool selected);
    void UpdateSlider();
    void UpdateCanBuyStatus();
    void UpdateSelectionState();
    void RefreshSelection(uint32_t reward);
    void UpdateVisuals(float dt);
    void PlaceRow(int32_t row) const;
    float RowPitch() const { return mfRowHeight + mfSpacing; }
    bool CouldBuy(uint32_t reward, uint32_t category) const;
    static int32_t Next(int32_t r) { return (r + 1) % kRows; }
    static int32_t Prev(int32_t r) { return (r + kRows - 1) % kRows; }
    static uint32_t Style(uint32_t category) { return category == 1 ? 1u : 0u; }

    GameObjHandle mhOwner = kInvalidGameObjHandle;
    UpgradeListHUDItem maRows[kRows];
    int32_t miTop = 0, miFirstVisible = 0, miLastVisible = 5, miBottom = 8, miSelectedRow = 1;
    UpgradeListItem maEntries[kMaxEntries];
    int32_t miSelected = 1;
    int32_t miEntryCount = 0;
    int32_t miItemCount = 0;
    float mfRowWidth = 1.0f, mfRowHeight = 0.1f, mfSpacing = 0.001f, mfContainerHeight = 1.0f;
    BURect mLabelRect{0.0f, 0.0f, 1.0f, 1.0f};
    BURect maIconRects[3];
    ResourceHandle mhCanBuyStyle = 0xFFFFFFFFu;
    ResourceHandle mahUnavailableStyle[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    ResourceHandle mahNormalStyle[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    ResourceHandle mhHeaderTexture = 0xFFFFFFFFu, mhSelectedTexture = 0xFFFFFFFFu, mhNormalTexture = 0xFFFFFFFFu;
    ResourceHandle mahIcons[2][4] = {};  // owned, highlight, available, locked
    StringHandle mahHeaderTexts[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    HUD mContainer;
    HUD mSelectionFrame;
    HUD mUpArrow, mDownArrow, mKnob;
    float mfKnobTop = 0.0f, mfKnobBottom = 1.0f;
    float mfUpFlash = 0.0f, mfDownFlash = 0.0f;
    AnimatedHUD mCursor;
    AnimatedHUD mBuyAnim;
    bool mbBuyAnimShown = false;
    float mfContainerY = 0.0f;
    float mfPulse = 0.0f;
    uint8_t mucPulseRising = 1;
    uint8_t mucSnap = 0;
    BUVector4 maPulseBase[2];
    uint8_t maIconKind[kRows][3];
    uint32_t mauiLabelReward[kRows] = {};
};
