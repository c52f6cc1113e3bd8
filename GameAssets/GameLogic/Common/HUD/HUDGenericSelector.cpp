// The generic selector and its panel.
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BURect.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Shows a row of up to 60 item windows with a cursor and two arrows, of which one page is in view,
// and talks to a separate panel object. The static calls look the selector up and send it
// messages, so callers need no pointer to it. Activation copies the items and runs the intro into
// idle, where selecting an item picks the first item of the page and a target for the row, and the
// idle update slides towards it. A close request leads through the outro back to inactive. The
// panel reports its opening and closing to the selector, which passes them on to its own listener.
constexpr uint32_t kGsGameObjType = 257;
constexpr uint32_t kGsAnyType = 264;
constexpr uint32_t kGsTextureType = 4;
constexpr uint32_t kGsTextStyleType = 25;
// Byte offsets of the fields read through ParamFields; each read names the value to use as its
// fallback.
constexpr uint32_t kGsIntroOffset = 12;
constexpr uint32_t kGsOutroOffset = 20;
constexpr uint32_t kGsSpacingOffset = 24;
constexpr uint32_t kGsTextureAOffset = 28;
constexpr uint32_t kGsTextureBOffset = 32;
constexpr uint32_t kGsPressedOffset = 36;
constexpr uint32_t kGsNormalOffset = 40;
constexpr uint32_t kGsPressTimeOffset = 44;
constexpr uint32_t kGsItemFlags = 0x1008;

float GsFrameTime() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

// Looked up on each call and not cached, so there is no handle to go stale. Without the API the
// result is invalid and GsSend drops the message.
GameObjHandle GsSelector() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGsGameObjType, HUDGenericSelector::kObjectCRC)
                                   : kInvalidGameObjHandle;
}

// The one place where a missing receiver or logic API is handled: the message is dropped silently,
// so the static calls have no effect when there is no selector.
void GsSend(GameObjHandle to, uint32_t message, void* data) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(to, nullptr, message, data);
}

ResourceHandle GsResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}
}  // namespace

// --- static entry points

void HUDGenericSelector::Activate(HUDGenericSelectorData* data) { GsSend(GsSelector(), kMsg_Activate, data); }

// The struct lives on the stack, so the receiver has to read it during the send. The selector's
// handler takes only the index from it. An index of -1 is not a selection but the close request
// that Close() sends.
void HUDGenericSelector::SetSelectedIndex(int index, bool flag, float value) {
    HUDGenericSelectorSelectData select{index, uint8_t(flag ? 1 : 0), -1, value};
    GsSend(GsSelector(), kMsg_HUDGenericSelectorSelect, &select);
}

void HUDGenericSelector::Close() {
    HUDGenericSelectorSelectData select{-1, 0, -1, 0.4f};
    GsSend(GsSelector(), kMsg_HUDGenericSelectorSelect, &select);
}

void HUDGenericSelector::SetSpecificItem(HUDGenericSelectorSpecificItemData* data) {
    GsSend(GsSelector(), kMsg_HUDGenericSelectorSetItem, data);
}

void HUDGenericSelector::SetPanelContent(HUDWndHandle window) {
    GsSend(GsSelector(), kMsg_HUDGenericSelectorPanelContent, &window);
}

// --- the selector

HUDGenericSelector::HUDGenericSelector(void* paramData) : BaseLogic(5, paramData, 1), mpParams(paramData) {
    SetStateFn(kInactive, nullptr, nullptr, nullptr);
    SetStateFn(kIntro, UpdateFn(&HUDGenericSelector::UpdateIntro), StateFn(&HUDGenericSelector::EnterIntro), nullptr);
    SetStateFn(kIdle, UpdateFn(&HUDGenericSelector::UpdateIdle), StateFn(&HUDGenericSelector::EnterIdle), nullptr);
    SetStateFn(kOutroPending, UpdateFn(&HUDGenericSelector::UpdateOutroPending), nullptr, nullptr);
    SetStateFn(kOutro, UpdateFn(&HUDGenericSelector::UpdateOutro), StateFn(&HUDGenericSelector::EnterOutro), nullptr);
    if (gpAPIGameObj != nullptr) {
        // Keeps the selector running on its own clock: no engine time scaling and no package
        // pausing, in line with the unscaled frame time its fades use.
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    SetNextState(kInactive);
}

HUDGenericSelector::~HUDGenericSelector() {
    // Stops a flash still under way, so that its message is not sent for an object being
    // destroyed.
    if (muiFlashTimer != 0xFFFFFFFFu && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiFlashTimer);
    for (AnimatedHUD& w : maWindows) {
        w.SetTexture(0xFFFFFFFFu);
        w.Destroy();
    }
}

// Builds the row once: the 60 windows are created here, hidden, and later activations only fill
// them. The row must be bound before the items, which are its children, and the item positions
// must be final before the scroll table is worked out.
void HUDGenericSelector::Init() {
    BaseLogic::Init();
    const ParamFields params(mpParams);
    mBase.Init(kBaseCRC);
    mRow.Init(kRowCRC);
    if (mBase.IsValid() && gpAPIHUD != nullptr) gpAPIHUD->WndSetParent(mBase.GetHandle(), kHUDWnd_LowerRoot);
    muiFlashTimer = 0xFFFFFFFFu;
    miFlashSide = kSideNone;
    mhTextureA = GsResource(kGsTextureType, params.U32(kGsTextureAOffset, 0xFFFFFFFFu));
    mhTextureB = GsResource(kGsTextureType, params.U32(kGsTextureBOffset, 0xFFFFFFFFu));

    // The template supplies the rectangle and the priority for the item windows, and the cursor
    // takes the same rectangle so that it fits over an item.
    const HUD templ(kTemplateCRC);
    const BURect r = templ.GetSizeAndPos();
    const uint32_t priority = templ.GetPriority();
    const BURect row = mRow.GetSizeAndPos();
    // Where the first slot lies in the units of the row's parent. With the row at 0.1, 0.8 wide,
    // and the template at 0.05, this is 0.1 + 0.8 * 0.05 = 0.14.
    const float s = row.x + row.width * r.x;
    const float spacing = params.F32(kGsSpacingOffset, 0.0f);
    const ResourceHandle style = GsResource(kGsTextStyleType, kTextStyleCRC);
    for (int32_t i = 0; i < kMaxItems; ++i) {
        AnimatedHUD& w = maWindows[i];
        w.Create(kHUDWnd_2D, mRow, priority);
        w.SetFlag(kGsItemFlags);
        w.SetSizeAndPos(r);
        // Each window is placed against the one before it, so the loop has to run upwards.
        if (i > 0) w.SetSizeAndPosRelative(maWindows[i - 1], 1.0f, 0.0f, spacing, 0.0f, kHUDHAlign_Left, kHUDVAlign_Top);
        w.SetVisible(false);
        // The row position that brings item i into the first slot. With the first slot at 0.14 and
        // a row 0.8 wide, item 0 at 0.05 gives 0.1, the row's own start, and an item at 0.35 gives
        // -0.14. It is read after the relative placement, which sets the item's x.
        mafScroll[i] = s - row.width * w.GetPosX();
        if (style != 0xFFFFFFFFu) w.SetTextStyle(style);
        w.SetTextAlign(kHUDHAlign_Right, kHUDVAlign_Bottom);
        if (w.IsValid() && gpAPIHUD != nullptr) gpAPIHUD->TextWndSetMargins(w.GetHandle(), BURect(0.1f, 0.1f, 0.1f, 0.1f));
    }
    mhPanel = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGsAnyType, kPanelCRC) : kInvalidGameObjHandle;
    mLeftArrow.Init(kLeftArrowCRC);
    mRightArrow.Init(kRightArrowCRC);
    // The arrow's designed position is saved before SetRightArrowPos first moves it; later moves
    // are measured from this base and do not add up.
    const BUVector2 at = mRightArrow.GetPos();
    mfRightBaseX = at.x;
    mfRightBaseY = at.y;
    SetRightArrowPos(miDefaultPageSize);
    mCursor.Init(kCursorCRC);
    mCursor.AnimSetTiming(kCursorTime, 0.0f);
    mCursor.AnimSetAlpha(0.2f, 1.0f);
    mCursor.AnimReset();
    mCursor.SetSizeAndPos(r);
    miPageSize = miDefaultPageSize;
    miFirst = 0;
    if (gpAPIGameObj != nullptr) {
        struct Touch {
            uint32_t crc;
            HUD* window;
        };
        // Gives the touch objects the windows they belong to. The message carries the address of a
        // local pointer, so the receiver must take the HUD pointer out of it during the send. An
        // object that is not found is skipped by GsSend.
        const Touch touches[] = {{kTouchRightCRC, &mRightArrow}, {kTouchLeftCRC, &mLeftArrow}, {kTouchCursorCRC, &mCursor}};
        for (const Touch& t : touches) {
            HUD* window = t.window;
            GsSend(gpAPIGameObj->FindGameObjFromCRC(kGsAnyType, t.crc), kMsg_Activate, &window);
        }
    }
}

// An empty list gives 0, since std::clamp must not be called with an upper bound of -1. The result
// is therefore a valid index into the window array even without items.
int32_t HUDGenericSelector::ClampIndex(int32_t index) const {
    if (miCount <= 0) return 0;
    return std::clamp(index, 0, miCount - 1);
}

// The order matters: the count bounds the page size, both bound the selection, and the first
// visible item depends on all three. Unlike SelectIndex, this places the row and the cursor at
// once, without a slide.
void HUDGenericSelector::InitializeData(const HUDGenericSelectorData& data) {
    // Level data and screens give the count and index: bounded to the 60 slots.
    miCount = std::clamp(data.iCount, 0, kMaxItems);
    if (miCount <= miPageSize) {
        miPageSize = miCount;
    } else {
        miPageSize = data.iPageSize > 0 ? data.iPageSize : miDefaultPageSize;
    }
    // A list with items needs a page of at least one, or no item could count as being on the page.
    if (miPageSize <= 0 && miCount > 0) miPageSize = 1;
    mucFlags = uint8_t((mucFlags & ~kFlag_Option) | (data.ucOption != 0 ? kFlag_Option : 0));
    for (int32_t i = 0; i < miCount; ++i) InitializeDataItem(i, data.aItems[i]);
    SetRightArrowPos(std::min(miDefaultPageSize, miPageSize));
    for (int32_t i = miCount; i < kMaxItems; ++i) maWindows[i].SetVisible(false);
    mhListener = data.hListener;
    miSelected = ClampIndex(data.iSelected);
    // If the selection is not on the current page, the page starts one item before it, so that its
    // left neighbour shows too. With 20 items and a page of 5 starting at 0, selecting 12 gives
    // 11. Selecting 0 from a later page gives -1, which the next line raises to 0.
    if (miFirst + miPageSize > miCount || miFirst > miSelected || miFirst + miPageSize <= miSelected) miFirst = miSelected - 1;
    miFirst = std::max(miFirst, 0);
    // Keeps the last page full: with 20 items and a page of 5, selecting 19 first gives 18 and
    // then 15. The test on the difference skips this when the page is longer than the list, where
    // the start would become negative.
    if (miCount - miPageSize >= 0 && miFirst > miCount - miPageSize) miFirst = miCount - miPageSize;
    // Arrows are only hidden here; EnterIdle calls SelectIndex, which shows those that are needed.
    if (miSelected == 0) mLeftArrow.SetVisible(false);
    if (miSelected == miCount - 1) mRightArrow.SetVisible(false);
    mfRowTarget = mafScroll[miFirst];
    mRow.SetPosX(mfRowTarget);
    mCursor.SetPosX(maWindows[miSelected].GetPosX());
}

void HUDGenericSelector::InitializeDataItem(int32_t index, const HUDGenericSelectorItem& item) {
    // The index may come straight from a set-item message, so it is checked before it reaches the
    // arrays.
    if (index < 0 || index >= kMaxItems) return;
    maItems[index] = item;
    AnimatedHUD& w = maWindows[index];
    w.SetTexture(item.hTexture);
    if (item.overlay.IsValid()) item.overlay.SetParent(w);
    w.SetVisible(true);
    if (item.bHasLabel != 0) {
        w.SetString(item.awLabel, 5);
    } else {
        w.ClearText();
    }
}

// Pulls the arrow left by the width of the slots a short page leaves empty. Item widths are
// fractions of the row, hence the product: two slots fewer, items 0.15 wide and a row of 0.8 move
// it by 0.24. A full page puts it at its base position.
void HUDGenericSelector::SetRightArrowPos(int32_t slots) {
    const float w = maWindows[0].GetWidth();
    const float rw = mRow.GetWidth();
    const float x = mfRightBaseX - w * rw * float(miDefaultPageSize - slots);
    mRightArrow.SetPos(BUVector2(x, mfRightBaseY));
}

// Moves the page only as far as needed to include the item. With a page of 5 starting at 3, index
// 2 makes it start at 2, index 9 makes it start at 5, and index 6 leaves it alone. The row is not
// moved here, only its target.
void HUDGenericSelector::SelectIndex(int32_t index) {
    index = ClampIndex(index);
    miPrevious = miSelected;
    miSelected = index;
    mLeftArrow.SetVisible(index != 0);
    mRightArrow.SetVisible(index != miCount - 1);
    mucFlags |= kFlag_CursorSwitching;
    if (miFirst > index) {
        miFirst = index;
    } else if (index - miFirst >= miPageSize) {
        miFirst = index - miPageSize + 1;
    }
    // Keeps the start usable as an index into mafScroll whatever the page size.
    miFirst = std::clamp(miFirst, 0, kMaxItems - 1);
    mfRowTarget = mafScroll[miFirst];
    VK_LOG("gamehud", "generic selector: item %d of %d, page from %d (row to x %.3f)", miSelected, miCount, miFirst,
           double(mfRowTarget));
    ResetMainAnimation();
}

// Between selections the cursor rests with the reversed flag set, ready to fade out. In that case
// nothing is reset, and UpdateMainAnimation moves the cursor once the fade at the old item is
// over. Without the flag the cursor jumps to the new item and its fade-in starts again.
void HUDGenericSelector::ResetMainAnimation() {
    mfFadeTimer = 0.0f;
    if ((mCursor.GetFlags() & AnimatedHUD::kFlag_Reversed) == 0) {
        mCursor.AnimReset();
        mCursor.SetPosX(maWindows[miSelected].GetPosX());
    }
}

// Plays a cursor change in two passes while kFlag_CursorSwitching is set. The reversed pass fades
// the cursor at the old item; at its end the cursor moves to the selected item and the forward
// pass begins. When that ends, the reversed flag is set again for the next change and the
// switching flag is cleared, which stops the animation.
void HUDGenericSelector::UpdateMainAnimation(float dt) {
    if ((mucFlags & kFlag_CursorSwitching) == 0) return;
    mCursor.AnimUpdate(dt);
    if (mCursor.AnimGetTime() < 1.0f) return;
    if ((mCursor.GetFlags() & AnimatedHUD::kFlag_Reversed) != 0) {
        mCursor.ClearFlags(AnimatedHUD::kFlag_Reversed);
        mCursor.AnimReset();
        mCursor.SetPosX(maWindows[miSelected].GetPosX());
    } else {
        mCursor.SetFlags(AnimatedHUD::kFlag_Reversed);
        mCursor.AnimReset();
        mucFlags &= uint8_t(~kFlag_CursorSwitching);
    }
}

void HUDGenericSelector::Notify(uint32_t message) const { GsSend(mhListener, message, nullptr); }

void HUDGenericSelector::EnterIntro(uint32_t) {
    mfFadeTimer = 0.0f;
    mBase.SetVisible(true);
    mRow.SetAlpha(0.0f, true);
    // With the reversed flag cleared, the first selection in idle places the cursor directly and
    // fades it in, instead of first fading it out at an old item.
    mCursor.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mCursor.AnimReset();
}

void HUDGenericSelector::UpdateIntro(float) {
    const float intro = ParamFields(mpParams).F32(kGsIntroOffset, 0.0f);
    mfFadeTimer += GsFrameTime();
    // The fade is squared, so it starts slowly: halfway through the intro alpha is 0.25. An intro
    // time of 0 gives full alpha at once and avoids the division.
    const float f = intro > 0.0f ? std::min(mfFadeTimer / intro, 1.0f) : 1.0f;
    mRow.SetAlpha(f * f, true);
    if (mfFadeTimer > intro) {
        Notify(kMsg_HUDGenericSelectorIntroDone);
        SetNextState(kIdle);
    }
}

void HUDGenericSelector::EnterIdle(uint32_t) {
    // Selecting the same item again brings the arrows, the page and the row target up to date and
    // starts the cursor's animation.
    SelectIndex(miSelected);
    maWindows[miSelected].SetVisible(true);
}

void HUDGenericSelector::UpdateIdle(float) {
    const float dt = GsFrameTime();
    const float x = mRow.GetPosX();
    const float d = mfRowTarget - x;
    if (std::fabs(d) > 0.0001f) {
        // The step is a share of the distance left, so the row slows down as it arrives: if speed
        // times frame time is 0.1, a distance of 0.4 shrinks to 0.36 and then to 0.324. The cap
        // stops a long frame from carrying it past the target.
        const float step = std::min(std::fabs(d) * kSlideSpeed * dt, std::fabs(d));
        mRow.SetPosX(x + (d > 0.0f ? step : -step));
    }
    UpdateMainAnimation(dt);
}

// The flag is set by the close request itself and by the panel's closed message.
void HUDGenericSelector::UpdateOutroPending(float) {
    if ((mucFlags & kFlag_CloseRequested) != 0) SetNextState(kOutro);
}

void HUDGenericSelector::EnterOutro(uint32_t) { mfFadeTimer = 0.0f; }

void HUDGenericSelector::UpdateOutro(float) {
    const float outro = ParamFields(mpParams).F32(kGsOutroOffset, 0.0f);
    mfFadeTimer += GsFrameTime();
    // Fades linearly, unlike the intro: a quarter of the way through, alpha is 0.75. An outro time
    // of 0 gives 0 at once and avoids the division.
    mRow.SetAlpha(outro > 0.0f ? std::max(1.0f - mfFadeTimer / outro, 0.0f) : 0.0f, true);
    if (mfFadeTimer <= outro) return;
    // The listener is told before the item textures are taken off the windows and the base is
    // hidden.
    Notify(kMsg_HUDGenericSelectorOutroDone);
    for (AnimatedHUD& w : maWindows) w.SetTexture(0xFFFFFFFFu);
    mBase.SetVisible(false);
    SetNextState(kInactive);
}

ResourceHandle HUDGenericSelector::ArrowTexture(uint32_t offset) const {
    return GsResource(kGsTextureType, ParamFields(mpParams).U32(offset, 0xFFFFFFFFu));
}

// One flash at a time: while the timer runs, further presses on either arrow are ignored.
// miFlashSide remembers which arrow the timer message has to restore.
void HUDGenericSelector::ArrowPressed(int32_t side) {
    if (muiFlashTimer != 0xFFFFFFFFu) return;
    (side == kSideRight ? mRightArrow : mLeftArrow).SetTexture(ArrowTexture(kGsPressedOffset));
    if (gpAPIGameObj != nullptr) {
        muiFlashTimer = gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 0,
                                                      ParamFields(mpParams).F32(kGsPressTimeOffset, 0.0f), false);
    }
    miFlashSide = side;
}

int32_t HUDGenericSelector::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        if (data != nullptr) {
            InitializeData(*static_cast<const HUDGenericSelectorData*>(data));
            SetNextState(kIntro);
        }
        break;
    case kMsg_HUDGenericSelectorSelect: {
        int32_t index = 0;
        if (data != nullptr) std::memcpy(&index, data, sizeof index);
        // -1 asks for closing. It must be caught before SelectIndex, whose clamp would turn it
        // into item 0. A message without data selects item 0.
        if (index == -1) {
            SetNextState(kOutroPending);
            mucFlags |= kFlag_CloseRequested;
        } else {
            SelectIndex(index);
        }
        break;
    }
    case kMsg_HUDGenericSelectorSetItem:
        if (data != nullptr) {
            const auto* item = static_cast<const HUDGenericSelectorSpecificItemData*>(data);
            InitializeDataItem(item->iIndex, item->item);
            ResetMainAnimation();
        }
        break;
    // Show and hide change only the base window; the state, the selection and the running timers
    // stay as they are.
    case kMsg_HUDGenericSelectorShow:
        mBase.SetVisible(true);
        return 1;
    case kMsg_HUDGenericSelectorHide:
        mBase.SetVisible(false);
        return 1;
    case kMsg_HUDRightArrowPressed:
        ArrowPressed(kSideRight);
        return 1;
    case kMsg_HUDLeftArrowPressed:
        ArrowPressed(kSideLeft);
        return 1;
    case kMsg_Timer:
        // The flash is the only timer this class starts, so the message's id is not checked.
        // Clearing the handle lets ArrowPressed accept the next press.
        muiFlashTimer = 0xFFFFFFFFu;
        if (miFlashSide == kSideRight || miFlashSide == kSideLeft) {
            (miFlashSide == kSideRight ? mRightArrow : mLeftArrow).SetTexture(ArrowTexture(kGsNormalOffset));
        }
        miFlashSide = kSideNone;
        return 1;
    case kMsg_HUDGenericSelectorPanel: {
        // The message holds the open flag in its first byte and the value at byte 4. Without data
        // it counts as a close.
        uint8_t open = 0;
        float value = 0.0f;
        if (data != nullptr) {
            std::memcpy(&open, data, 1);
            std::memcpy(&value, static_cast<const uint8_t*>(data) + 4, sizeof value);
        }
        GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
        if (open != 0) {
            // The panel reads the float at byte 0 and the listener at byte 4, so the order of
            // these fields must stay. The selector names itself as the listener so that the
            // panel's replies come back to it.
            struct {
                float fValue;
                GameObjHandle hListener;
            } request{value, self};
            GsSend(mhPanel, kMsg_HUDSelectorPanelOpen, &request);
        } else {
            GsSend(mhPanel, kMsg_HUDSelectorPanelClose, &self);
        }
        break;
    }
    case kMsg_HUDGenericSelectorPanelContent:
        GsSend(mhPanel, message, data);
        break;
    case kMsg_HUDSelectorPanelOpened:
        Notify(kMsg_HUDSelectorPanelOpened);
        break;
    case kMsg_HUDSelectorPanelClosed:
        mucFlags |= kFlag_CloseRequested;
        Notify(kMsg_HUDSelectorPanelClosed);
        break;
    default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// --- the panel

HUDGenericSelectorPanel::HUDGenericSelectorPanel(void* paramData) : BaseLogic(5, paramData, 1) {
    SetStateFn(kOpeningPending, UpdateFn(&HUDGenericSelectorPanel::UpdateOpeningPending), nullptr, nullptr);
    SetStateFn(kOpening, nullptr, StateFn(&HUDGenericSelectorPanel::EnterOpening), nullptr);
    SetStateFn(kOpened, nullptr, nullptr, nullptr);
    SetStateFn(kClosing, nullptr, nullptr, nullptr);
    SetStateFn(kClosed, nullptr, StateFn(&HUDGenericSelectorPanel::EnterClosed), nullptr);
}

void HUDGenericSelectorPanel::Init() {
    BaseLogic::Init();
    // Stands for a requested value of 0, so the first entry into kClosed does not open the panel.
    // With the listener invalid, the closed message of that entry goes nowhere.
    mfTargetOffset = -mfPosition;
    mhListener = kInvalidGameObjHandle;
    SetNextState(kClosed);
}

void HUDGenericSelectorPanel::NotifyListener(uint32_t message) const { GsSend(mhListener, message, nullptr); }

// Counts down from kOpenDelay in unscaled time; each new open message sets the delay afresh.
void HUDGenericSelectorPanel::UpdateOpeningPending(float) {
    mfPendingDelay -= GsFrameTime();
    if (mfPendingDelay <= 0.0f) SetNextState(kOpening);
}

void HUDGenericSelectorPanel::EnterOpening(uint32_t) { NotifyListener(kMsg_HUDSelectorPanelOpened); }

void HUDGenericSelectorPanel::EnterClosed(uint32_t) {
    NotifyListener(kMsg_HUDSelectorPanelClosed);
    // Adding the position back yields the value last asked for, because the target is stored as
    // value - mfPosition. A value of 0.3 at position 0.1 is stored as 0.2 and comes back as 0.3,
    // which is above 0.05, so the panel opens again. After a close it is 0 and the panel stays
    // closed.
    if (std::fabs(mfTargetOffset + mfPosition) > 0.05f) SetNextState(kOpeningPending);
}

int32_t HUDGenericSelectorPanel::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_HUDSelectorPanelOpen) {
        float value = 0.0f;
        GameObjHandle listener = kInvalidGameObjHandle;
        if (data != nullptr) {
            std::memcpy(&value, data, sizeof value);
            std::memcpy(&listener, static_cast<const uint8_t*>(data) + 4, sizeof listener);
        }
        mfTargetOffset = value - mfPosition;
        mhListener = listener;
        mfPendingDelay = kOpenDelay;
        // A state that is queued but not yet entered counts before the current one, with 0xFFFF
        // meaning none is queued, so two messages in a row are judged by where the panel is
        // heading.
        const uint32_t state = GetNextState() != 0xFFFF ? GetNextState() : GetCurrentState();
        SetNextState(state == kClosed || state == kOpeningPending ? kOpeningPending : kClosing);
        return 1;
    }
    if (message == kMsg_HUDSelectorPanelClose) {
        // A close without data keeps the listener from the last open.
        if (data != nullptr) std::memcpy(&mhListener, data, sizeof mhListener);
        mfTargetOffset = -mfPosition;
        SetNextState(kClosing);
        return 1;
    }
    // Consumed here without effect and not passed to BaseLogic.
    if (message == kMsg_HUDGenericSelectorPanelContent) return 1;
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDGenericSelector)
GL_LOGIC_FACTORY(HUDGenericSelectorPanel)
