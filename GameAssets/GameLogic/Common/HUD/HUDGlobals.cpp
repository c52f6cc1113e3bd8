// The global menu bar.
#include "GameAssets/GameLogic/Common/HUD/HUDGlobals.h"

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

constexpr uint32_t kGlobalsBaseCRC = 0x7F85723Du;
constexpr uint32_t kGlobalsStripCRC = 0x121126A8u;
constexpr uint32_t kGlobalsLeftArrowCRC = 0xE790340Cu;
constexpr uint32_t kGlobalsRightArrowCRC = 0x2500B415u;
constexpr uint32_t kGlobalsHighlightBarCRC = 0xFFC59AA9u;
constexpr uint32_t kGlobalsArrowContainerCRC = 0x1293702Du;
constexpr uint32_t kGlobalsTitleCRC = 0xAA0D9DD4u;
constexpr uint32_t kGlobalsGapTemplateCRC = 0xAB5BEFB8u;
constexpr uint32_t kGlobalsLabelStyleCRC = 0x9086C32Fu;
constexpr uint32_t kGlobalsNewTagStyleCRC = 0x8536B746u;
constexpr uint32_t kGlobalsNewTagTextCRC = 0x5C4CF4B4u;
constexpr uint32_t kGlobalsTouchRightCRC = 0x7C4F8E28u;
constexpr uint32_t kGlobalsTouchLeftCRC = 0x448158F3u;
constexpr uint32_t kGlobalsTouchHighlightCRC = 0x64CBAF7Eu;
// Marks muiArrowFlashTimer as free. PressArrow also stores it when TimerSingleShot returns 0, so a
// zero id is never kept as a running timer.
constexpr uint32_t kGlobalsNoTimer = 0xFFFFFFFFu;
// The flash side is 0 for the left arrow and 1 for the right; 2 means that neither shows its
// pressed texture, so the timer handler then restores nothing.
constexpr int32_t kGlobalsNoFlash = 2;
constexpr uint16_t kGlobalsNoState = 0xFFFF;

// The alpha of these colours is also the opacity an entry's frame fades to (see
// GetElementOpacity). Changing the 62 of the disabled colour therefore changes how far disabled
// entries are dimmed, not just their text colour.
constexpr RGBA kGlobalsNormal{135, 135, 135, 255};
constexpr RGBA kGlobalsSelected{230, 220, 220, 255};
constexpr RGBA kGlobalsDisabled{135, 135, 135, 62};

ResourceHandle GlobalsFind(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}

float GlobalsAbs(float v) { return v < 0.0f ? -v : v; }

}  // namespace

HUDGlobals::HUDGlobals(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mfOpenDuration(0.0f),
      muiEnabledMask(0),
      muiVisibleMask(0),
      mhListener(kInvalidGameObjHandle),
      miCount(0),
      miPendingHighlight(0),
      miHighlight(0),
      mfStripTargetX(0.0f),
      mfFadeTimer(0.0f),
      mfFadeEndValue(1.0f),
      mfEntryGap(0.0f),
      mfLabelMargin(0.0f),
      miPendingAnimations(0),
      mbArrowsEnabled(true),
      mbHighlightSwitching(false),
      mhTitle(0xFFFFFFFFu),
      muiArrowFlashTimer(kGlobalsNoTimer),
      miArrowFlashSide(kGlobalsNoFlash) {
    // The bar goes Inactive, Opening, Idle, then back and forth between Idle and Moving while the
    // strip slides, and at last Closing. Opening ends when the label animations have reported
    // back, not on a timer. Closing does not lead to Inactive by itself: only Init and
    // kMsg_Deactivate ask for that state.
    SetStateFn(kState_Opening, UpdateFn(&HUDGlobals::UpdateOpening), StateFn(&HUDGlobals::EnterOpening), nullptr);
    SetStateFn(kState_Moving, UpdateFn(&HUDGlobals::UpdateMoving), nullptr, nullptr);
    SetStateFn(kState_Idle, UpdateFn(&HUDGlobals::UpdateIdle), StateFn(&HUDGlobals::EnterIdle), nullptr);
    SetStateFn(kState_Closing, UpdateFn(&HUDGlobals::UpdateClosing), StateFn(&HUDGlobals::EnterClosing), nullptr);
    SetStateFn(kState_Inactive, nullptr, StateFn(&HUDGlobals::EnterInactive), nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
}

// The tag and the label are children of the frame, so they are destroyed before it, in the reverse
// of the order in which Init creates them.
HUDGlobals::~HUDGlobals() {
    for (MenuElement& e : maElements) {
        e.mNewTag.Destroy();
        e.mLabel.Destroy();
        e.mFrame.Destroy();
    }
}

float HUDGlobals::ParamF32(uint32_t offset, float fallback) const {
    return ParamFields(GetParamData()).F32(offset, fallback);
}

uint32_t HUDGlobals::ParamU32(uint32_t offset, uint32_t fallback) const {
    return ParamFields(GetParamData()).U32(offset, fallback);
}

// The state updates use this unscaled time instead of the delta they are handed, so the strip and
// the fades keep their pace when game time is slowed. The label animations match it through
// bUnscaledTime.
float HUDGlobals::FrameTime() const {
    return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
}

// Measures the text with the style of the given window, so the style must be set first. An invalid
// string handle, or a missing API, counts as zero width.
float HUDGlobals::StringWidth(const HUD& window, StringHandle text) const {
    if (gpAPIString == nullptr || gpAPIHUD == nullptr || text == 0xFFFFFFFFu) return 0.0f;
    char16_t buffer[256] = {};
    gpAPIString->GetUnformattedWString(buffer, 256, text);
    return gpAPIHUD->TextWndGetStringWidth(window.GetHandle(), buffer);
}

// Builds the windows once and leaves the bar Inactive and empty. All kMaxEntries elements are
// created here and reused by each opening; OpenMenu only fills in, sizes and shows them.
void HUDGlobals::Init() {
    BaseLogic::Init();
    mBase.Init(kGlobalsBaseCRC);
    mBase.SetParent(HUD::FromHandle(kHUDWnd_LowerRoot));
    mStrip.Init(kGlobalsStripCRC);
    mLeftArrow.Init(kGlobalsLeftArrowCRC);
    mRightArrow.Init(kGlobalsRightArrowCRC);
    mHighlightBar.Init(kGlobalsHighlightBarCRC);
    mArrowContainer.Init(kGlobalsArrowContainerCRC);
    const float defaultDuration = ParamF32(kParamOpenDuration, 0.0f);
    mfOpenDuration = defaultDuration;
    mTitle.Init(kGlobalsTitleCRC);
    mTitle.AnimSetAlpha(0.0f, 1.0f);
    mTitle.AnimSetTiming(defaultDuration, 0.0f);
    mTitle.AnimReset();
    mhTitle = 0xFFFFFFFFu;
    miArrowFlashSide = kGlobalsNoFlash;
    muiArrowFlashTimer = kGlobalsNoTimer;
    // The touch areas of the bar get its arrows and highlight bar.
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const std::pair<uint32_t, HUD*> areas[] = {{kGlobalsTouchRightCRC, &mRightArrow},
                                                   {kGlobalsTouchLeftCRC, &mLeftArrow},
                                                   {kGlobalsTouchHighlightCRC, &mHighlightBar}};
        for (const auto& [crc, window] : areas) {
            const GameObjHandle area = gpAPIGameObj->FindGameObjFromCRC(257, crc);
            if (area == kInvalidGameObjHandle) continue;
            // The message carries the address of a HUD pointer, so the receiver has to read a
            // HUD**. The HUD behind it is a member of this object and lives only as long as the
            // bar does.
            HUD* p = window;
            gpAPILogic->SendMessage(area, nullptr, GameMessages::kMsg_Activate, &p);
        }
    }
    // Both arrows under their container, as wide as their height makes them square on screen.
    const float h0 = mLeftArrow.GetHeight();
    mLeftArrow.SetParent(mArrowContainer);
    mRightArrow.SetParent(mArrowContainer);
    const BUVector2 screen = HUDUtil::GetHUDScreenSize(mArrowContainer.GetHandle());
    const float h1 = mLeftArrow.GetHeight();
    // The width formula divides by the aspect ratio, so a zero screen size leaves the arrows at
    // the width they already have.
    if (screen.x > 0.0f && screen.y > 0.0f) {
        const float width = h1 * h0 / (screen.x / screen.y) * 0.5625f * 1.3333334f;
        mLeftArrow.SetWidth(width);
        mRightArrow.SetWidth(width);
    }
    mLeftArrow.SetPosX(0.0f);
    // Right-aligns the arrow in its container, which is why it must follow SetWidth: a width of
    // 0.1 gives a position of 0.9.
    mRightArrow.SetPosX(1.0f - mRightArrow.GetWidth());
    // The template window is only measured; its width becomes the space between neighbouring
    // visible entries.
    mfEntryGap = HUD(kGlobalsGapTemplateCRC).GetWidth();
    const ResourceHandle labelStyle = GlobalsFind(25, kGlobalsLabelStyleCRC);
    const ResourceHandle tagStyle = GlobalsFind(25, kGlobalsNewTagStyleCRC);
    const StringHandle tagText = HUD::FindString(kGlobalsNewTagTextCRC);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    for (MenuElement& e : maElements) {
        // The label and the tag hang under the frame and the frame under the strip. Placing a
        // frame thus moves its whole entry, and sliding the strip moves the whole row.
        e.mFrame.Create(kHUDWnd_Plain, mStrip, 10);
        e.mFrame.SetFlag(0x2808);
        // The frame passes its alpha to the label and the new tag; its own colour stays neutral.
        e.mFrame.SetColor(RGBA{255, 255, 255, 255}, false);
        e.mFrame.SetSizeAndPos(BURect(0.0f, 0.0f, 1.0f, 1.0f));
        e.mFrame.SetVisible(true);
        e.mLabel.Create(kHUDWnd_Text, e.mFrame, 1);
        e.mLabel.SetTextStyle(labelStyle);
        e.mLabel.SetTextAlign(kHUDHAlign_Centre, kHUDVAlign_Centre);
        e.mLabel.SetFlag(0x3808);
        e.mLabel.SetSizeAndPos(BURect(0.0f, 0.0f, 1.0f, 1.0f));
        e.mNewTag.Create(kHUDWnd_Text, e.mFrame, 2);
        e.mNewTag.SetTextStyle(tagStyle);
        e.mNewTag.SetTextAlign(kHUDHAlign_Right, kHUDVAlign_Top);
        e.mNewTag.SetFlag(0x3808);
        e.mNewTag.SetSizeAndPos(BURect(0.0f, 0.0f, 1.0f, 0.8f));
        e.mNewTag.SetText(tagText);
        e.mNewTag.SetVisible(true);
        // The animation drives the label window alone. OnAnimFinished's caller matches the
        // finished animation to its entry by this same handle.
        e.mAnim.hWnd = e.mLabel.GetHandle();
        e.mAnim.fDuration = defaultDuration;
        e.mAnim.pStep = &HUDGlobals::AnimOpenVerticalDelayed;
        e.mAnim.bUnscaledTime = 1;
        e.mAnim.hOwner = self;
        e.hAnim = kInvalidGameObjHandle;
        e.fTargetOpacity = 1.0f;
    }
    mfFadeTimer = 0.0f;
    mfFadeEndValue = 1.0f;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    miCount = 0;
    miPendingAnimations = 0;
    mbArrowsEnabled = true;
    mbHighlightSwitching = false;
    mfStripTargetX = 0.0f;
    const MenuElement& first = maElements[0];
    mfLabelMargin = 0.0f;
    if (gpAPIHUD != nullptr) {
        // Half the width of a space, added to each visible entry's text width in OpenMenu. It is
        // measured on the first entry, which serves for the rest because they share one label
        // style, and it has to come after SetTextStyle.
        mfLabelMargin = first.mFrame.GetWidth() * gpAPIHUD->TextWndGetStringWidth(first.mLabel.GetHandle(), u" ") * 0.5f *
                        first.mLabel.GetWidth();
    }
    SetNextState(kState_Inactive);
}

// An entry whose enabled bit is clear gets the disabled colour even when it is the highlighted
// one. The range test comes first because it also keeps the shift within the mask.
RGBA HUDGlobals::ElementColor(int32_t index) const {
    if (index < 0 || index >= int32_t(kMaxEntries) || (muiEnabledMask & (1u << index)) == 0) return kGlobalsDisabled;
    return index == miHighlight ? kGlobalsSelected : kGlobalsNormal;
}

// Turns the colour's alpha into a fraction: normal and selected entries give 255 / 255 = 1,
// disabled ones 62 / 255, about 0.24.
float HUDGlobals::GetElementOpacity(int32_t index) const { return float(ElementColor(index).a) / 255.0f; }

// Kinds 1 and 7 stand for groups: kind 1 is new when bit 2, 3 or 4 is set, kind 7 when any of bits
// 8 to 11 is. Their own bits 1 and 7 are not looked at. Other kinds below 16 test their own bit,
// so newItems = 0x0008 makes both kind 1 and kind 3 new. Kinds from 16 up are never new.
bool HUDGlobals::IsKindNew(uint8_t kind, uint16_t newItems) {
    if (kind == kNoKind) return false;
    if (kind == 1) return (newItems & ((1u << 2) | (1u << 3) | (1u << 4))) != 0;
    if (kind == 7) return (newItems & ((1u << 8) | (1u << 9) | (1u << 10) | (1u << 11))) != 0;
    return kind < 16 && (newItems & (1u << kind)) != 0;
}

// The tag shows only on an entry that is both visible and new. The result is a snapshot of
// GameManager::smNewMenuItems, so after that mask changes the tags stay as they were until
// kMsg_HUDGlobalsRefreshNew or the next opening.
void HUDGlobals::RefreshNewMenuItem(int32_t index) {
    if (index < 0 || index >= int32_t(kMaxEntries)) return;
    const MenuElement& e = maElements[index];
    const bool shown = (muiVisibleMask & (1u << index)) != 0 && IsKindNew(e.ucKind, GameManager::smNewMenuItems);
    e.mNewTag.SetVisible(shown);
}

void HUDGlobals::ComputeStripTarget() {
    if (miHighlight < 0 || miHighlight >= int32_t(kMaxEntries)) return;
    const BURect frame = maElements[miHighlight].mFrame.GetSizeAndPos();
    // Finds the strip position that puts the highlighted entry's centre at 0.5 of the bar. Frame
    // values are fractions of the strip, hence the scaling by its width: a frame at 0.4 with width
    // 0.2 in a strip of width 1.5 has its centre at 0.75, so the target is -0.25.
    mfStripTargetX = 0.5f - (frame.x + frame.width * 0.5f) * mStrip.GetWidth();
}

// Lays out the row from the stored entries and asks for Opening; EnterOpening then starts the
// animations prepared here. The strip is placed straight at its target, so a fresh menu does not
// slide in.
void HUDGlobals::OpenMenu() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    mfFadeTimer = 0.0f;
    mfFadeEndValue = 1.0f;
    const float stepDelay = ParamF32(kParamStepDelay, 0.0f);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    float x = 0.0f;
    for (int32_t i = 0; i < miCount && i < int32_t(kMaxEntries); ++i) {
        MenuElement& e = maElements[i];
        const bool shown = (muiVisibleMask & (1u << i)) != 0;
        // The frame goes back to full size before the text is measured, because its new width is
        // computed from its current one. Without this the width of the previous opening would be
        // multiplied in.
        e.mFrame.SetSizeAndPos(BURect(0.0f, 0.0f, 1.0f, 1.0f));
        e.mFrame.SetVisible(shown);
        e.mFrame.SetAlpha(e.fTargetOpacity, true);
        e.mLabel.SetColor(ElementColor(i), false);
        // The label starts as a line of zero height at the frame's middle, from which the
        // animation opens it up and down.
        e.mLabel.SetSizeAndPos(BURect(0.0f, 0.5f, 1.0f, 0.0f));
        e.mLabel.SetText(e.hLabel);
        e.mLabel.SetVisible(shown);
        // A hidden entry gets width 0 and adds no gap below, so its neighbours close up as if it
        // were not there. With frame and label at width 1, a text of 0.12 and a margin of 0.02
        // give a frame 0.14 wide.
        const float w = shown ? StringWidth(e.mLabel, e.hLabel) + mfLabelMargin : 0.0f;
        const float labelWidth = e.mLabel.GetWidth();
        if (labelWidth > 0.0f) e.mFrame.SetWidth(e.mFrame.GetWidth() * w / labelWidth);
        e.mFrame.SetPosX(x);
        x += e.mFrame.GetWidth() + (shown ? mfEntryGap : 0.0f);
        e.fTargetOpacity = GetElementOpacity(i);
        RefreshNewMenuItem(i);
        e.mNewTag.SetAlpha(0.0f, false);
        e.mNewTag.SetSizeAndPos(BURect(0.0f, 0.0f, 1.0f, 1.0f));
        e.mAnim.hOwner = self;
        // A negative elapsed time is a start delay that grows with the distance from the
        // highlight. With highlight 2 and a step of 0.05, entry 2 starts at 0, entries 1 and 3 at
        // -0.05 and entry 0 at -0.1, so the row opens outwards from the highlight.
        e.mAnim.fElapsed = -float(std::abs(miHighlight - i)) * stepDelay;
        e.mAnim.mStart.height = 0.0f;
        e.mAnim.mEnd.height = 1.0f;
        e.mAnim.fDuration = mfOpenDuration;
    }
    // Elements beyond the count may still show entries of a longer earlier menu, so their frames
    // are hidden.
    for (int32_t i = miCount < 0 ? 0 : miCount; i < int32_t(kMaxEntries); ++i) maElements[i].mFrame.SetVisible(false);
    ComputeStripTarget();
    mStrip.SetPosX(mfStripTargetX);
    const HUD title = mTitle;
    if (mhTitle != 0xFFFFFFFFu) title.SetText(mhTitle);
    else title.ClearText();
    SetNextState(kState_Opening);
}

// Prepares the reverse of the opening, from full height to zero with the same outward delay, and
// leaves the start to EnterClosing. The duration is not touched, so closing takes as long as the
// last OpenMenu set for opening.
void HUDGlobals::CloseMenu() {
    const float stepDelay = ParamF32(kParamStepDelay, 0.0f);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    for (int32_t i = 0; i < int32_t(kMaxEntries); ++i) {
        MenuElement& e = maElements[i];
        if (e.hAnim != kInvalidGameObjHandle) {
            // An opening animation may still be running. It is stopped so that two animations do
            // not set the height of one label; the IsKilled test skips handles whose object has
            // already gone.
            if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(e.hAnim, nullptr)) HUDAnimHelper::StopHUDAnim(e.hAnim, 0);
            e.hAnim = kInvalidGameObjHandle;
        }
        e.mAnim.hOwner = self;
        e.mAnim.fElapsed = -float(std::abs(miHighlight - i)) * stepDelay;
        e.mAnim.mStart.height = 1.0f;
        e.mAnim.mEnd.height = 0.0f;
    }
    mfFadeEndValue = 0.0f;
    miPendingAnimations = 0;
    SetNextState(kState_Closing);
}

// The step function of the label animations: it moves the height linearly from mStart to mEnd and
// returns true once the final height is written. While the elapsed time is not above zero it
// leaves the window alone and returns false, which is what makes the negative start values act as
// delays. A zero duration jumps to the end height on the first step past zero.
bool HUDGlobals::AnimOpenVerticalDelayed(float, const HUDAnimInfo* info) {
    if (info == nullptr) return true;
    if (info->fElapsed <= 0.0f) return false;
    const bool done = info->fElapsed > info->fDuration;
    const float t = done || info->fDuration <= 0.0f ? 1.0f : info->fElapsed / info->fDuration;
    const float h = info->mStart.height + (info->mEnd.height - info->mStart.height) * t;
    const HUD window = HUD::FromHandle(info->hWnd);
    BURect r = window.GetSizeAndPos();
    // Shifts the top by half the change in height so that the centre stays put: a label at y 0.5
    // with height 0 that grows to 0.25 moves to y 0.375.
    r.y = r.y + (r.height - h) * 0.5f;
    r.height = h;
    window.SetSizeAndPos(r);
    return done || info->fDuration <= 0.0f;
}

// Changes the highlight at once, with new colours and target opacities, but only sets the strip's
// target. UpdateIdle notices the distance and switches to Moving, which does the slide. An index
// out of range is ignored.
void HUDGlobals::MoveHiglightTo(int32_t index) {
    if (index < 0 || index >= int32_t(kMaxEntries)) return;
    miHighlight = index;
    for (int32_t i = 0; i < int32_t(kMaxEntries); ++i) {
        maElements[i].mLabel.SetColor(ElementColor(i), false);
        maElements[i].fTargetOpacity = GetElementOpacity(i);
    }
    ComputeStripTarget();
    ResetArrows();
}

void HUDGlobals::ResetArrows() {
    if (miHighlight >= 0 && miHighlight < int32_t(kMaxEntries)) {
        const MenuElement& e = maElements[miHighlight];
        const float w = StringWidth(e.mLabel, e.hLabel) + 0.001f * 2.0f;
        const float labelWidth = e.mLabel.GetWidth();
        // Converts the text width from label to frame to strip to bar units, so the highlight bar
        // fits the text. With a strip of 1.5, a frame of 0.2, a label of 1 and w = 0.8 the bar is
        // 0.24 wide and starts at 0.38, centred where ComputeStripTarget brings the entry.
        const float barWidth =
            labelWidth > 0.0f ? mStrip.GetWidth() * (e.mFrame.GetWidth() / labelWidth) * w : 0.0f;
        mHighlightBar.SetWidth(barWidth);
        mHighlightBar.SetPosX(0.5f - barWidth * 0.5f);
    }
    CheckArrowsVisibility();
}

// An arrow shows only if a visible entry lies on its side, so hidden entries at the end of the row
// do not count. With visible mask 0b0101, three entries and highlight 0, the right arrow shows
// because of entry 2, though entry 1 is hidden. The highlight bar appears only together with at
// least one arrow.
void HUDGlobals::CheckArrowsVisibility() {
    bool left = false, right = false;
    if (mbArrowsEnabled) {
        for (int32_t i = 0; i < miHighlight && i < int32_t(kMaxEntries); ++i) left = left || (muiVisibleMask & (1u << i)) != 0;
        for (int32_t i = miHighlight + 1; i < miCount && i < int32_t(kMaxEntries); ++i)
            right = right || (muiVisibleMask & (1u << i)) != 0;
        mLeftArrow.SetColor(ElementColor(miHighlight), false);
        mRightArrow.SetColor(ElementColor(miHighlight), false);
    }
    mLeftArrow.SetVisible(left);
    mRightArrow.SetVisible(right);
    mHighlightBar.SetVisible(left || right);
}

// Moves each frame's alpha towards its target at a fixed rate, stopping exactly on it, and then
// completes a highlight switch asked for by kMsg_HUDGlobalsFadeToHighlight. It runs only in Idle
// and Moving, so a switch requested during Opening waits until the bar is idle.
void HUDGlobals::UpdateElementsOpacity(float dt) {
    for (MenuElement& e : maElements) {
        float a = e.mFrame.GetAlpha();
        const float d = e.fTargetOpacity - a;
        if (GlobalsAbs(d) <= 0.001f) continue;
        const float step = kOpacityRate * dt;
        a = d > 0.0f ? (a + step > e.fTargetOpacity ? e.fTargetOpacity : a + step)
                     : (a - step < e.fTargetOpacity ? e.fTargetOpacity : a - step);
        e.mFrame.SetAlpha(a, true);
    }
    if (!mbHighlightSwitching || miHighlight < 0 || miHighlight >= int32_t(kMaxEntries)) return;
    const MenuElement& current = maElements[miHighlight];
    // The switch waits until the current entry has reached its target, which the request set to 0.
    // The index therefore changes only after the old entry has faded out.
    if (GlobalsAbs(current.fTargetOpacity - current.mFrame.GetAlpha()) > 0.001f) return;
    const int32_t old = miHighlight;
    miHighlight = miPendingHighlight;
    // A pending index out of range keeps the old highlight, which then simply fades back in.
    if (miHighlight < 0 || miHighlight >= int32_t(kMaxEntries)) miHighlight = old;
    maElements[old].mFrame.SetColor(ElementColor(old), false);
    maElements[miHighlight].mFrame.SetColor(ElementColor(miHighlight), false);
    ComputeStripTarget();
    // The strip jumps instead of sliding. Position and target now agree, so UpdateIdle does not
    // start Moving for this change.
    mStrip.SetPosX(mfStripTargetX);
    maElements[miHighlight].fTargetOpacity = GetElementOpacity(miHighlight);
    mbHighlightSwitching = false;
}

void HUDGlobals::StartAnimations() {
    for (int32_t i = 0; i < miCount && i < int32_t(kMaxEntries); ++i) {
        MenuElement& e = maElements[i];
        e.hAnim = HUDAnimHelper::PlayHUDAnim(e.mAnim);
    }
}

void HUDGlobals::EnterOpening(uint32_t) {
    mBase.SetVisible(true);
    mLeftArrow.SetVisible(false);
    mRightArrow.SetVisible(false);
    StartAnimations();
    mfFadeEndValue = 1.0f;
    // One finish message is expected for each started animation, and OnAnimFinished counts them
    // down to leave Opening. This count must match the number of animations StartAnimations plays.
    miPendingAnimations = miCount;
    mTitle.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mTitle.AnimReset();
}

void HUDGlobals::UpdateFades(float dt, bool opening) {
    mTitle.AnimUpdate(dt);
    const float T = ParamF32(kParamOpenDuration, 0.0f);
    float value = mfFadeEndValue;
    if (T != 0.0f) {
        mfFadeTimer = opening ? (mfFadeTimer + dt > T ? T : mfFadeTimer + dt)
                              : (mfFadeTimer - dt < 0.0f ? 0.0f : mfFadeTimer - dt);
        value = mfFadeTimer / T;
    }
    for (MenuElement& e : maElements) e.mNewTag.SetAlpha(value, false);
}

void HUDGlobals::UpdateOpening(float) { UpdateFades(FrameTime(), true); }

void HUDGlobals::UpdateClosing(float) { UpdateFades(FrameTime(), false); }

void HUDGlobals::EnterIdle(uint32_t) { CheckArrowsVisibility(); }

void HUDGlobals::UpdateIdle(float) {
    UpdateElementsOpacity(FrameTime());
    // Leaving Idle needs more than kStripTolerance, and Moving returns below the same limit, so a
    // tiny remainder does not make the two states alternate.
    if (GlobalsAbs(mStrip.GetPosX() - mfStripTargetX) > kStripTolerance) SetNextState(kState_Moving);
}

void HUDGlobals::UpdateMoving(float) {
    const float dt = FrameTime();
    const float x = mStrip.GetPosX();
    const float d = mfStripTargetX - x;
    // The speed is proportional to the remaining distance, so the strip slows as it nears the
    // target; fMinSpeed keeps it from creeping at the end. When the step covers the rest of the
    // way, the strip lands exactly on the target instead of overshooting.
    const float speed = GlobalsAbs(d) * kSlideFactor > fMinSpeed ? GlobalsAbs(d) * kSlideFactor : fMinSpeed;
    const float step = speed * dt;
    mStrip.SetPosX(GlobalsAbs(d) <= step ? mfStripTargetX : x + (d > 0.0f ? step : -step));
    UpdateElementsOpacity(dt);
    // The distance is the one measured before this frame's step, so after landing on the target
    // the state changes on the following update.
    if (GlobalsAbs(d) < kStripTolerance) SetNextState(kState_Idle);
}

void HUDGlobals::EnterClosing(uint32_t) {
    StartAnimations();
    miPendingAnimations = miCount;
    mLeftArrow.SetVisible(false);
    mRightArrow.SetVisible(false);
    mTitle.SetFlags(AnimatedHUD::kFlag_Reversed);
    mTitle.AnimReset();
    mfFadeEndValue = 0.0f;
    mHighlightBar.SetVisible(false);
}

void HUDGlobals::EnterInactive(uint32_t) {
    mBase.SetVisible(false);
    // The object switches itself off here; OpenMenu and kMsg_Activate switch it on again before
    // they ask for another state.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

// Acts only on the last outstanding animation: with three entries the first two calls just count
// down, and the third tells the listener and, when opening, moves on to Idle.
void HUDGlobals::OnAnimFinished() {
    --miPendingAnimations;
    if (miPendingAnimations != 0) return;
    const uint32_t state = GetCurrentState();
    if (state == kState_Opening) {
        if (gpAPILogic != nullptr && mhListener != kInvalidGameObjHandle)
            gpAPILogic->SendMessage(mhListener, nullptr, GameMessages::kMsg_HUDGlobalsOpened, nullptr);
        SetNextState(kState_Idle);
    } else if (state == kState_Closing) {
        // The bar is emptied before the listener hears of it: the listener may open it again
        // at once.
        miCount = 0;
        const RGBA normal = kGlobalsNormal;
        for (const MenuElement& e : maElements) e.mLabel.SetAlternateTextColor(0, normal);
        if (gpAPILogic != nullptr && mhListener != kInvalidGameObjHandle)
            gpAPILogic->SendMessage(mhListener, nullptr, GameMessages::kMsg_HUDGlobalsClosed, nullptr);
    }
}

// One timer and one stored side serve both arrows, so a press is ignored while a flash runs.
// Otherwise a press on the other side would overwrite the side, and the first arrow would not get
// its normal texture back.
void HUDGlobals::PressArrow(bool right) {
    if (muiArrowFlashTimer != kGlobalsNoTimer) return;
    const HUD& arrow = right ? mRightArrow : mLeftArrow;
    arrow.SetTexture(GlobalsFind(4, ParamU32(kParamPressedArrow, 0xFFFFFFFFu)));
    const uint32_t timer = gpAPIGameObj != nullptr
                               ? gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 0,
                                                               ParamF32(kParamPressTime, 0.1f), false)
                               : 0;
    muiArrowFlashTimer = timer != 0 ? timer : kGlobalsNoTimer;
    miArrowFlashSide = right ? 1 : 0;
}

// Cases that break go on to BaseLogic::HandleMessage, whose result is returned; those that return
// 1 end here and the base class does not see them.
int32_t HUDGlobals::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_HUDGlobalsOpen: {
            // Without data the bar opens again with the entries, masks and listener it already
            // holds.
            if (data != nullptr) {
                HUDGlobalsMenuData d;
                std::memcpy(&d, data, sizeof d);
                // The count is clamped to the arrays it indexes, so -1 becomes 0. The highlight is
                // stored as given; the methods that index with it check its range themselves.
                miCount = d.iCount < 0 ? 0 : (d.iCount > int32_t(kMaxEntries) ? int32_t(kMaxEntries) : d.iCount);
                miHighlight = d.iHighlight;
                mbArrowsEnabled = d.ucArrows != 0;
                for (int32_t i = 0; i < miCount; ++i) {
                    maElements[i].hLabel = d.ahLabels[i];
                    maElements[i].ucKind = d.aucKinds[i];
                }
                muiEnabledMask = d.uiEnabledMask;
                muiVisibleMask = d.uiVisibleMask;
                mhListener = d.hListener;
                // A negative duration asks for the default from the parameters, while 0 is a valid
                // value and opens the labels without a visible growth.
                mfOpenDuration = d.fOpenDuration < 0.0f ? ParamF32(kParamOpenDuration, 0.0f) : d.fOpenDuration;
                mhTitle = d.hTitle;
            }
            mbHighlightSwitching = false;
            OpenMenu();
            break;
        }
        case GameMessages::kMsg_HUDGlobalsClose:
            CloseMenu();
            break;
        case GameMessages::kMsg_HUDGlobalsRequestClose:
            // Posts the close to itself rather than calling CloseMenu, so the menu is not torn
            // down inside the sender's call.
            if (gpAPILogic != nullptr)
                gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, GameMessages::kMsg_HUDGlobalsClose, nullptr,
                                             EngineStates_e(1));
            break;
        case GameMessages::kMsg_HUDGlobalsSetHighlight: {
            uint32_t index = 0;
            // With no data the index stays 0, which selects the first entry.
            if (data != nullptr) std::memcpy(&index, data, sizeof index);
            MoveHiglightTo(int32_t(index));
            break;
        }
        case GameMessages::kMsg_HUDGlobalsFadeToHighlight: {
            uint32_t index = 0;
            if (data != nullptr) std::memcpy(&index, data, sizeof index);
            // Only records the wish and starts fading out the current entry; UpdateElementsOpacity
            // changes the highlight once that fade is done. A second request before then just
            // replaces the pending index.
            miPendingHighlight = int32_t(index);
            mbHighlightSwitching = true;
            if (miHighlight >= 0 && miHighlight < int32_t(kMaxEntries)) maElements[miHighlight].fTargetOpacity = 0.0f;
            break;
        }
        case GameMessages::kMsg_HUDGlobalsShowAll:
            mbArrowsEnabled = true;
            CheckArrowsVisibility();
            for (int32_t i = 0; i < int32_t(kMaxEntries); ++i) maElements[i].fTargetOpacity = GetElementOpacity(i);
            break;
        case GameMessages::kMsg_HUDGlobalsShowHighlightOnly:
            mbArrowsEnabled = false;
            CheckArrowsVisibility();
            // Only targets are set, so the other entries fade out over the next updates.
            // kMsg_HUDGlobalsApplyOpacity sent afterwards skips that fade and sets the frames to
            // their targets at once.
            for (int32_t i = 0; i < int32_t(kMaxEntries); ++i)
                maElements[i].fTargetOpacity = i == miHighlight ? GetElementOpacity(i) : 0.0f;
            break;
        case GameMessages::kMsg_HUDGlobalsApplyOpacity:
            for (const MenuElement& e : maElements) e.mFrame.SetAlpha(e.fTargetOpacity, true);
            break;
        case GameMessages::kMsg_HUDGlobalsRefreshNew:
            for (int32_t i = 0; i < int32_t(kMaxEntries); ++i) RefreshNewMenuItem(i);
            return 1;
        case GameMessages::kMsg_HUDRightArrowPressed:
            PressArrow(true);
            return 1;
        case GameMessages::kMsg_HUDLeftArrowPressed:
            PressArrow(false);
            return 1;
        case kMsg_Timer: {
            muiArrowFlashTimer = kGlobalsNoTimer;
            const ResourceHandle normal = GlobalsFind(4, ParamU32(kParamNormalArrow, 0xFFFFFFFFu));
            if (miArrowFlashSide == 1) mRightArrow.SetTexture(normal);
            else if (miArrowFlashSide == 0) mLeftArrow.SetTexture(normal);
            miArrowFlashSide = kGlobalsNoFlash;
            return 1;
        }
        case GameMessages::kMsg_HUDAnimFinished:
            if (data != nullptr) {
                const HUDAnimInfo* info = static_cast<const HUDAnimInfo*>(data);
                for (MenuElement& e : maElements) {
                    // Forgets the finished animation, so that CloseMenu does not try to stop it
                    // later.
                    if (e.mLabel.GetHandle() == info->hWnd) e.hAnim = kInvalidGameObjHandle;
                }
            }
            OnAnimFinished();
            break;
        // Collapses the labels through the ordinary animation path, with a duration of 0 so that
        // each one drops to zero height as soon as its delay is over. The state is left as it is,
        // and the zero duration stays in the elements until OpenMenu sets it again.
        case GameMessages::kMsg_Reset: {
            const float stepDelay = ParamF32(kParamStepDelay, 0.0f);
            const GameObjHandle self =
                gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            for (int32_t i = 0; i < int32_t(kMaxEntries); ++i) {
                MenuElement& e = maElements[i];
                e.mAnim.hOwner = self;
                e.mAnim.fElapsed = -float(std::abs(miHighlight - i)) * stepDelay;
                e.mAnim.mStart.height = 1.0f;
                e.mAnim.mEnd.height = 0.0f;
                e.mAnim.fDuration = 0.0f;
            }
            mfFadeTimer = ParamF32(kParamOpenDuration, 0.0f);
            mfFadeEndValue = 0.0f;
            StartAnimations();
            miPendingAnimations = miCount;
            mLeftArrow.SetVisible(false);
            mRightArrow.SetVisible(false);
            mHighlightBar.SetVisible(false);
            break;
        }
        case GameMessages::kMsg_Activate:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            // Goes straight to Idle with no opening animation and no notice to the listener,
            // unlike kMsg_HUDGlobalsOpen.
            SetNextState(kState_Idle);
            break;
        case GameMessages::kMsg_Deactivate:
            SetNextState(kState_Inactive);
            miCount = 0;
            break;
        case GameMessages::kMsg_HUDForceFadeIn:
            mBase.SetVisible(true);
            break;
        case GameMessages::kMsg_HUDForceFadeOut:
            mBase.SetVisible(false);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDGlobals)
