// The horizontal item picker of the front end's list screens on the lower screen: up to 60
// items (an image, an optional short label and an optional overlay window each) in a row of
// which a page of a few slots shows; the row slides to keep the selected item on the page, a
// cursor fades out, jumps and fades in on a selection change, and the arrows flash when the
// owning screen reports a page press. Screens reach the placed selector (name CRC 0xA4E1B4B1)
// through the static functions. The panel companion is a small timed state machine whose
// notifications reach the selector's listener. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

struct HUDGenericSelectorItem {
    uint8_t bHasLabel = 0;
    char16_t awLabel[5] = {};
    ResourceHandle hTexture = 0xFFFFFFFFu;
    AnimatedHUD overlay;
};

struct HUDGenericSelectorData {
    static constexpr int32_t kMaxItems = 60;
    int32_t iCount = 0;
    int32_t iPageSize = 0;  // <= 0: the default page size
    HUDGenericSelectorItem aItems[kMaxItems];
    GameObjHandle hListener = kInvalidGameObjHandle;
    int32_t iSelected = 0;
    uint8_t ucUnused = 0;
    uint8_t ucOption = 0;
};

struct HUDGenericSelectorSpecificItemData {
    int32_t iIndex = 0;
    HUDGenericSelectorItem item;
};

// kMsg_HUDGenericSelectorSelect's payload; only the index is read.
struct HUDGenericSelectorSelectData {
    int32_t iIndex = 0;
    uint8_t bFlag = 0;
    int32_t iUnused = -1;
    float fValue = 0.0f;
};

class HUDGenericSelector : public BaseLogic {
public:
    enum State : uint32_t { kInactive = 0, kIntro = 1, kIdle = 2, kOutroPending = 3, kOutro = 4 };
    static constexpr int32_t kMaxItems = HUDGenericSelectorData::kMaxItems;
    static constexpr uint32_t kObjectCRC = 0xA4E1B4B1u;
    static constexpr uint32_t kBaseCRC = 0x3F1AAC70u;
    static constexpr uint32_t kRowCRC = 0x6558C02Bu;
    static constexpr uint32_t kTemplateCRC = 0xB769F047u;
    static constexpr uint32_t kLeftArrowCRC = 0x2CC27EF0u;
    static constexpr uint32_t kRightArrowCRC = 0x1B675589u;
    static constexpr uint32_t kCursorCRC = 0x8972AA4Du;
    static constexpr uint32_t kPanelCRC = 0x8D159CEAu;
    static constexpr uint32_t kTextStyleCRC = 0x310B0993u;
    static constexpr uint32_t kTouchRightCRC = 0xF9969F6Eu;
    static constexpr uint32_t kTouchLeftCRC = 0xF8A0C6A1u;
    static constexpr uint32_t kTouchCursorCRC = 0xB964F361u;
    static constexpr int32_t kDefaultPageSize = 3;
    static constexpr float kCursorTime = 0.08f;
    static constexpr float kSlideSpeed = 20.0f;
    static constexpr uint8_t kFlag_CloseRequested = 0x01;
    static constexpr uint8_t kFlag_Option = 0x02;
    static constexpr uint8_t kFlag_CursorSwitching = 0x10;
    static constexpr int32_t kSideLeft = 0, kSideRight = 1, kSideNone = 2;

    explicit HUDGenericSelector(void* paramData);
    ~HUDGenericSelector() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static void Activate(HUDGenericSelectorData* data);
    static void SetSelectedIndex(int index, bool flag, float value);
    static void Close();
    static void SetSpecificItem(HUDGenericSelectorSpecificItemData* data);
    static void SetPanelContent(HUDWndHandle window);

    void InitializeData(const HUDGenericSelectorData& data);
    void InitializeDataItem(int32_t index, const HUDGenericSelectorItem& item);
    void SetRightArrowPos(int32_t slots);
    void SelectIndex(int32_t index);
    void ResetMainAnimation();
    void UpdateMainAnimation(float dt);

    int32_t GetCount() const { return miCount; }
    int32_t GetSelected() const { return miSelected; }
    int32_t GetFirstVisible() const { return miFirst; }
    int32_t GetPageSize() const { return miPageSize; }
    float GetRowTarget() const { return mfRowTarget; }
    float GetScrollPos(int32_t i) const { return i >= 0 && i < kMaxItems ? mafScroll[i] : 0.0f; }
    uint8_t GetFlags() const { return mucFlags; }
    const HUD& Row() const { return mRow; }
    const HUD& ItemWindow(int32_t i) const { return maWindows[i < 0 || i >= kMaxItems ? 0 : i]; }
    const AnimatedHUD& LeftArrow() const { return mLeftArrow; }
    const AnimatedHUD& RightArrow() const { return mRightArrow; }
    const AnimatedHUD& Cursor() const { return mCursor; }
    BUVector2 RightArrowBase() const { return BUVector2(mfRightBaseX, mfRightBaseY); }

private:
    void EnterIntro(uint32_t);
    void UpdateIntro(float);
    void EnterIdle(uint32_t);
    void UpdateIdle(float);
    void UpdateOutroPending(float);
    void EnterOutro(uint32_t);
    void UpdateOutro(float);
    int32_t ClampIndex(int32_t index) const;
    void ArrowPressed(int32_t side);
    void Notify(uint32_t message) const;
    ResourceHandle ArrowTexture(uint32_t offset) const;

    HUD mBase;
    HUD mRow;
    ResourceHandle mhTextureA = 0xFFFFFFFFu;
    ResourceHandle mhTextureB = 0xFFFFFFFFu;
    int32_t miCount = 0;
    HUDGenericSelectorItem maItems[kMaxItems];
    float mafScroll[kMaxItems] = {};
    AnimatedHUD maWindows[kMaxItems];
    AnimatedHUD mLeftArrow;
    AnimatedHUD mRightArrow;
    AnimatedHUD mCursor;
    GameObjHandle mhListener = kInvalidGameObjHandle;
    int32_t miSelected = 0;
    int32_t miPrevious = 0;
    float mfFadeTimer = 0.0f;
    float mfRowTarget = 0.0f;
    int32_t miFirst = 0;
    int32_t miPageSize = kDefaultPageSize;
    float mfRightBaseX = 0.0f;
    float mfRightBaseY = 0.0f;
    uint8_t mucFlags = 0;
    GameObjHandle mhPanel = kInvalidGameObjHandle;
    int32_t miDefaultPageSize = kDefaultPageSize;
    void* mpParams = nullptr;
    uint32_t muiFlashTimer = 0xFFFFFFFFu;
    int32_t miFlashSide = kSideNone;
};

class HUDGenericSelectorPanel : public BaseLogic {
public:
    enum State : uint32_t { kOpeningPending = 0, kOpening = 1, kOpened = 2, kClosing = 3, kClosed = 4 };
    static constexpr float kOpenDelay = 0.5f;

    explicit HUDGenericSelectorPanel(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    float GetTargetOffset() const { return mfTargetOffset; }

private:
    void UpdateOpeningPending(float);
    void EnterOpening(uint32_t);
    void EnterClosed(uint32_t);
    void NotifyListener(uint32_t message) const;

    float mfPosition = 0.0f;
    float mfTargetOffset = 0.0f;
    float mfPendingDelay = 0.0f;
    GameObjHandle mhListener = kInvalidGameObjHandle;
};
