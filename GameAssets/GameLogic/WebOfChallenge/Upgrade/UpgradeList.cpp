// The upgrade shop's list.
#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/UpgradeList.h"

#include <algorithm>

#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "Platform/Os/Log.h"

// Runs a scrolling list whose entries outnumber the windows that draw them: a small ring of row
// windows is re-bound to new entries as the selection moves. The owner fills the list after Clear
// by adding an entry and then its rewards, then calls Reset, which binds the rows and walks to the
// starting entry. Selection steps change ring indices and target opacities at once, while Update
// eases the container and the row alphas towards them frame by frame. Whether a level can be
// bought is asked of the owner and cached per entry, so after a purchase UpdateAfterBuy must
// recount and redraw.
bool (*UpgradeList::spfnCouldBuy)(GameObjHandle, uint32_t, uint32_t) = nullptr;

namespace {

// File-scope smoothing factors, applied once per frame.
constexpr float fScrollSpeed = 0.165f;
constexpr float fFadeSpeed = 0.2f;

constexpr uint32_t kListTextureType = 4, kListStyleType = 25, kListCurveType = 27;
constexpr uint32_t kCanBuyStyleCRC = 0xD3FD773Fu;
constexpr uint32_t kUnavailableStyleCRCs[2] = {0x9B2C685Du, 0xC1897EE0u};
constexpr uint32_t kNormalStyleCRCs[2] = {0x7A16F3E0u, 0x74B88B4Au};
constexpr uint32_t kHeaderTextureCRC = 0x4FDF7C5Fu, kSelectedTextureCRC = 0x3BE10E07u, kNormalTextureCRC = 0xA3D1EA9Bu;
// The outer index is the Style of a category and the inner one the icon kind, because ShowIcons
// reads the loaded copy as mahIcons[c][kind]. Reordering either means changing the kinds too.
constexpr uint32_t kIconCRCs[2][4] = {{0x737678B2u, 0x61C3D75Cu, 0x1E31876Eu, 0xF9992942u},
                                      {0x24D6447Bu, 0x3663EB95u, 0x0459D659u, 0xF9992942u}};
constexpr uint32_t kHeaderTextCRCs[2] = {0xBA3E3D7Cu, 0x89971550u};
constexpr uint32_t kLabelRectCRC = 0x02F9088Fu;
constexpr uint32_t kIconRectCRCs[3] = {0x8E8325BDu, 0xF91DF74Du, 0x62B8BB22u};
constexpr uint32_t kCursorCurveCRC = 0xED750329u;
constexpr uint32_t kSoundNextCRC = 0x1B325446u, kSoundPrevCRC = 0x46DE054Au;
constexpr uint32_t kArrowFlashTextureCRC = 0xB085D54Fu, kArrowRestTextureCRC = 0xBE3B7A19u;
constexpr uint32_t kListNoHandle = 0xFFFFFFFFu;

// Gives the no-handle value when the resource API is absent, so callers that depend on a resource
// compare against kListNoHandle first.
ResourceHandle ListResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : kListNoHandle;
}

// An id past the table falls back to entry 0, so the reference is valid for whatever id comes in.
// The result may then describe a different reward than the one asked for.
const ChallengeManager::RewardDesc& ListReward(uint32_t id) {
    return ChallengeManager::smRewardDesc[id < ChallengeManager::kRewardCount ? id : 0];
}

// The owner writes its answer into the struct on the stack, and it is read as soon as SendMessage
// returns, so the handler has to answer within the call. Without an API or an owner the level
// counts as not buyable.
bool ListCouldBuyByMessage(GameObjHandle owner, uint32_t reward, uint32_t category) {
    if (gpAPILogic == nullptr || owner == kInvalidGameObjHandle) return false;
    CouldBuyRewardData d;
    d.uiReward = reward;
    d.uiCategory = category;
    gpAPILogic->SendMessage(owner, nullptr, kMsg_CouldBuyReward, &d);
    return d.ucResult != 0;
}

}  // namespace

UpgradeList::UpgradeList() {
    for (auto& row : maIconKind) std::fill(std::begin(row), std::end(row), uint8_t(kIconHidden));
    for (BURect& r : maIconRects) r = BURect(0.0f, 0.0f, 0.1f, 0.1f);
    // White is the neutral base: the pulse blends from this colour to white, so a category whose
    // style colour could not be read simply does not pulse.
    for (BUVector4& c : maPulseBase) c = BUVector4(1.0f, 1.0f, 1.0f, 1.0f);
}

bool UpgradeList::CouldBuy(uint32_t reward, uint32_t category) const {
    return spfnCouldBuy != nullptr ? spfnCouldBuy(mhOwner, reward, category) : ListCouldBuyByMessage(mhOwner, reward, category);
}

// Measures the layout's template windows first, because the rows created further down copy their
// size, label rectangle, icon rectangles and text style. The owner handle is stored here too, and
// CouldBuy needs it before Reset asks about prices.
void UpgradeList::Create(const HUD& parent, GameObjHandle owner) {
    mhOwner = owner;
    mContainer = parent;
    mSelectionFrame.Init(kSelectionFrameCRC);
    mSelectionFrame.ClearTexture();
    mSelectionFrame.SetVisible(true);
    if (mSelectionFrame.IsValid()) {
        const BURect frame = mSelectionFrame.GetSizeAndPos();
        mfRowWidth = frame.width;
        mfRowHeight = frame.height;
    }
    mfSpacing = mfRowHeight * 0.01f;
    // Row positions are fractions of the container, while the container's own position is in its
    // parent's units, so scrolling multiplies by this height. A missing or zero height becomes 1
    // to keep the list scrolling.
    mfContainerHeight = parent.IsValid() ? parent.GetHeight() : 1.0f;
    if (mfContainerHeight <= 0.0f) mfContainerHeight = 1.0f;
    const HUD labelRect(kLabelRectCRC);
    if (labelRect.IsValid()) mLabelRect = labelRect.GetSizeAndPos();
    for (uint32_t i = 0; i < 3; ++i) {
        const HUD r(kIconRectCRCs[i]);
        if (r.IsValid()) maIconRects[i] = r.GetSizeAndPos();
    }
    mhCanBuyStyle = ListResource(kListStyleType, kCanBuyStyleCRC);
    for (uint32_t c = 0; c < 2; ++c) {
        mahUnavailableStyle[c] = ListResource(kListStyleType, kUnavailableStyleCRCs[c]);
        mahNormalStyle[c] = ListResource(kListStyleType, kNormalStyleCRCs[c]);
        // The normal text colour of each category doubles as the starting colour of the row pulse
        // in UpdateVisuals.
        if (gpAPIHUD != nullptr && mahNormalStyle[c] != kListNoHandle) gpAPIHUD->TextStyleGetColor(mahNormalStyle[c], maPulseBase[c]);
        for (uint32_t k = 0; k < 4; ++k) mahIcons[c][k] = ListResource(kListTextureType, kIconCRCs[c][k]);
        mahHeaderTexts[c] = HUD::FindString(kHeaderTextCRCs[c]);
    }
    mhHeaderTexture = ListResource(kListTextureType, kHeaderTextureCRC);
    mhSelectedTexture = ListResource(kListTextureType, kSelectedTextureCRC);
    mhNormalTexture = ListResource(kListTextureType, kNormalTextureCRC);
    const ResourceHandle templateStyle = mSelectionFrame.GetTextStyle();
    for (UpgradeListHUDItem& row : maRows) {
        // An image window (a text window has no picture to take the row texture), shown: the
        // rows' alphas hide the ones out of view.
        row.background.Create(kHUDWnd_2D, parent, 1);
        row.background.SetTexture(mhNormalTexture);
        row.background.SetAlpha(1.0f, false);
        row.background.SetFlag(0x3008);
        row.background.SetVisible(true);
        if (templateStyle != kListNoHandle) row.background.SetTextStyle(templateStyle);
        row.background.SetTextAlign(kHUDHAlign_Centre, kHUDVAlign_Centre);
        row.background.SetSize(mfRowWidth, mfRowHeight);
        // Label and icons are children of the row background, so moving the background in PlaceRow
        // carries them along.
        row.label.Create(kHUDWnd_Text, row.background, 2);
        row.label.SetSizeAndPos(mLabelRect);
        row.label.SetTextAlign(kHUDHAlign_Left, HUDVAligns_e(3));
        row.label.SetFlag(0x3808);
        row.label.SetTextStyle(mhCanBuyStyle);
        for (uint32_t i = 0; i < 3; ++i) {
            row.icons[i].Create(kHUDWnd_2D, row.background, 2);
            row.icons[i].SetSizeAndPos(maIconRects[i]);
            row.icons[i].SetTexture(mahIcons[0][kIconLocked]);
            row.icons[i].SetFlag(0x1008);
            row.icons[i].SetVisible(false);
        }
    }
    // The cursor swings from its layout position to 0.04 to the left and back, looping.
    mCursor.Init(kCursorCRC);
    const ResourceHandle curve = ListResource(kListCurveType, kCursorCurveCRC);
    // The end of the curve's range is taken as the swing's duration in seconds; a missing curve or
    // an end of zero or less leaves it at 1.
    float duration = 1.0f;
    if (curve != kListNoHandle && gpAPICurve != nullptr) {
        float start = 0.0f, end = 0.0f;
        gpAPICurve->GetRange(curve, start, end);
        if (end > 0.0f) duration = end;
    }
    const BUVector2 at = mCursor.GetPos();
    mCursor.AnimSetTiming(duration, 0.0f);
    mCursor.AnimSetTranslation(BXVector2(at.x, at.y), BXVector2(at.x - 0.04f, at.y), curve, curve);
    mCursor.SetFlags(AnimatedHUD::kFlag_Restart | AnimatedHUD::kFlag_ThereAndBack);
    mCursor.AnimReset();
    // The purchase flash: hidden at rest, fades out over 0.4 s after 0.2 s and tells its owner.
    mBuyAnim.Init(kBuyAnimCRC);
    mBuyAnim.SetVisible(false);
    mBuyAnim.AnimSetTiming(kBuyAnimTime, kBuyAnimDelay);
    BUVector4 c = mBuyAnim.IsValid() ? mBuyAnim.GetColor() : BUVector4(1.0f, 1.0f, 1.0f, 1.0f);
    mBuyAnim.AnimSetColor(BXVector4(c.x, c.y, c.z, c.w), BXVector4(c.x, c.y, c.z, 0.0f));
    mBuyAnim.AnimSetNotifications(owner, 0);
}

// Has to run before Reset, whose UpdateSlider call shows the arrows and places the knob within the
// range computed here. With a knob height of 0.2 the range is -0.1 to 0.9, half a knob beyond the
// track's start and half short of its end.
void UpgradeList::InitSlider(const UpgradeListHUDData& data) {
    mUpArrow.Init(data.uiUpArrow);
    mDownArrow.Init(data.uiDownArrow);
    mKnob.Init(data.uiKnob);
    for (const HUD* h : {&mUpArrow, &mDownArrow, &mKnob}) h->SetVisible(false);
    const float half = mKnob.IsValid() ? mKnob.GetHeight() * 0.5f : 0.0f;
    mfKnobTop = -half;
    mfKnobBottom = 1.0f - half;
}

// Empties the entries only. The rows keep their old entry numbers until Reset binds them again,
// which is why the drawing code compares iEntry with miEntryCount before using it.
void UpgradeList::Clear() {
    for (UpgradeListItem& e : maEntries) e = UpgradeListItem{};
    miEntryCount = 0;
    miItemCount = 0;
}

// Returns the new entry's index for AddItemToCategory, or -1 when the list is full. Headers take
// an entry but are left out of miItemCount, which the slider uses. The last visible row grows with
// the list until the view is full, so a short list does not scroll.
int32_t UpgradeList::AddCategory(uint32_t category, bool header) {
    if (miEntryCount >= kMaxEntries) {
        VK_LOG("challenge", "shop list full: entry %d refused", miEntryCount + 1);
        return -1;
    }
    UpgradeListItem& e = maEntries[miEntryCount];
    e = UpgradeListItem{};
    e.uiCategory = category;
    e.ucHeader = header ? 1 : 0;
    const int32_t index = miEntryCount++;
    if (!header) ++miItemCount;
    miLastVisible = std::min(miEntryCount - 1, kVisibleRows - 1);
    return index;
}

// Adds one level, lowest first: only counts of owned and unavailable levels are kept, and the
// drawing code takes the owned ones to be at the front and the unavailable ones at the back. A -1
// from AddCategory arrives as a huge unsigned value and is refused by the range check.
void UpgradeList::AddItemToCategory(uint32_t entry, uint8_t reward) {
    if (entry >= uint32_t(kMaxEntries)) return;
    UpgradeListItem& e = maEntries[entry];
    if (e.ucCount >= 3) return;
    // Reward ids index the 76-entry reward table: one beyond it is skipped.
    if (reward >= ChallengeManager::kRewardCount) {
        VK_LOG("challenge", "shop reward %u skipped: past the reward table", unsigned(reward));
        return;
    }
    e.aucRewards[e.ucCount++] = reward;
    const ChallengeManager::RewardDesc& r = ListReward(reward);
    // Owned means bit 0 set with bit 1 clear. An owned level returns here so that it is not also
    // counted as unavailable.
    if ((r.ucFlags & 3u) == 1u) {
        ++e.ucOwned;
        return;
    }
    // Both sides are widened to 64 bits so that a negative act number is compared as negative and
    // does not wrap to a large unsigned one.
    const bool actGated = int64_t(r.uiRequiredAct) > int64_t(GameManager::GetBestReachedAct());
    const bool unobtainable = r.uiPrice == 0 && (r.ucFlags & 0x18u) == 0;
    if (actGated || (r.ucFlags & 2u) != 0 || unobtainable) ++e.ucUnavailable;
}

// A row's place follows from its entry, not from its slot in the ring, so a recycled row moves to
// the right spot as soon as iEntry changes. Empty rows sit at position 0.
void UpgradeList::PlaceRow(int32_t row) const {
    const UpgradeListHUDItem& r = maRows[row];
    r.background.SetPos(BUVector2(0.0f, RowPitch() * float(std::max(r.iEntry, 0))));
}

// Rebuilds the view from the start, with slot r bound to entry r and entry 1 selected, since entry
// 0 is normally a header. A reward of 0 selects the first entry that is not a header; a reward
// that no entry from 1 on contains leaves entry 1 selected.
void UpgradeList::Reset(uint32_t reward) {
    mucSnap = reward != 0 ? 1 : 0;
    mfPulse = 0.0f;
    mucPulseRising = 1;
    miSelected = 1;
    miTop = 0;
    miFirstVisible = 0;
    miBottom = kRows - 1;
    miSelectedRow = 1;
    mfContainerY = 0.0f;
    mContainer.SetPosY(0.0f);
    // Must come before the rows are bound, because SetHUDItem picks the label style from the
    // cached ucCanBuy.
    UpdateCanBuyStatus();
    for (int32_t r = 0; r < kRows; ++r) {
        SetHUDItem(r, r);
        PlaceRow(r);
    }
    SetHUDSelected(1, true);
    if (reward == 0) {
        for (int32_t i = 1; i < miEntryCount; ++i) {
            if (maEntries[i].ucHeader == 0) {
                reward = maEntries[i].aucRewards[0];
                break;
            }
        }
    }
    // Unused level slots hold 0, so 0 is excluded from the match. The target is then reached by
    // single steps, not by a jump, because each step also moves the visible window and recycles
    // rows.
    int32_t target = -1;
    for (int32_t i = miSelected; i < miEntryCount && target < 0; ++i) {
        const UpgradeListItem& e = maEntries[i];
        for (uint32_t k = 0; k < 3; ++k) {
            if (e.aucRewards[k] == reward && reward != 0) target = i;
        }
    }
    while (target > miSelected) SelectNextInternal();
    Sync();
    // Puts the container straight at the value Update would ease towards, so the list opens
    // without scrolling. With a pitch of 0.1, first visible entry 3 and height 0.8, that is -0.24.
    mfContainerY = -RowPitch() * float(std::max(maRows[miFirstVisible].iEntry, 0)) * mfContainerHeight;
    mContainer.SetPosY(mfContainerY);
    UpdateTargetOpacity();
    for (UpgradeListHUDItem& row : maRows) {
        row.fAlpha = row.fTargetAlpha;
        row.background.SetAlpha(row.fAlpha, true);
    }
}

// Moves one entry down, headers included. The old row is deselected while it is still bound, then
// the window slides if that row was the last visible one.
void UpgradeList::SelectNextInternal() {
    if (miSelected >= miEntryCount - 1) return;
    ++miSelected;
    SetHUDSelected(miSelectedRow, false);
    const int32_t old = miSelectedRow;
    miSelectedRow = Next(miSelectedRow);
    if (old == miLastVisible) {
        const bool atBottom = miLastVisible == miBottom;
        miFirstVisible = Next(miFirstVisible);
        miLastVisible = Next(miLastVisible);
        // The window has reached the end of the ring, so the top slot is reused as the new bottom.
        // On the first such step slot kRows - 1 is the bottom and holds entry kRows - 1; slot 0
        // then takes entry kRows.
        if (atBottom) {
            miTop = Next(miTop);
            miBottom = Next(miBottom);
            SetHUDItem(miBottom, miSelected);
        }
    }
    // Binding comes before selecting because SetHUDItem draws the row unselected. It also sets the
    // target alpha to 1, so UpdateTargetOpacity has to come last to hide rows outside the window.
    SetHUDItem(miSelectedRow, miSelected);
    SetHUDSelected(miSelectedRow, true);
    UpdateTargetOpacity();
}

// Mirror of SelectNextInternal: when the first visible row is also the top of the ring, the bottom
// slot is moved to the top and loaded with the newly selected entry.
void UpgradeList::SelectPrevInternal() {
    if (miSelected <= 0) return;
    --miSelected;
    SetHUDSelected(miSelectedRow, false);
    const int32_t old = miSelectedRow;
    miSelectedRow = Prev(miSelectedRow);
    if (old == miFirstVisible) {
        const bool atTop = miFirstVisible == miTop;
        miFirstVisible = Prev(miFirstVisible);
        miLastVisible = Prev(miLastVisible);
        if (atTop) {
            miTop = Prev(miTop);
            miBottom = Prev(miBottom);
            SetHUDItem(miTop, miSelected);
        }
    }
    SetHUDItem(miSelectedRow, miSelected);
    SetHUDSelected(miSelectedRow, true);
    UpdateTargetOpacity();
}

// Steps to the next upgrade, passing over a header by stepping twice, and returns false with no
// sound or arrow flash at the end. With 6 entries of which the last is a header, entry 4 is the
// last stop.
bool UpgradeList::SelectNext() {
    const int32_t n = miEntryCount;
    const bool trailingHeader = n > 0 && maEntries[n - 1].ucHeader != 0;
    if (miSelected >= n - 1 || (miSelected == n - 2 && trailingHeader)) return false;
    if (maEntries[miSelected + 1].ucHeader != 0) SelectNextInternal();
    SelectNextInternal();
    // A trailing header is loaded into view by stepping onto it and back.
    if (miSelected == n - 2 && trailingHeader) {
        SelectNextInternal();
        SelectPrevInternal();
    }
    frontmenu::PlayCue(kSoundNextCRC);
    mDownArrow.SetTexture(ListResource(kListTextureType, kArrowFlashTextureCRC));
    mfDownFlash = kArrowFlashTime;
    return true;
}

bool UpgradeList::SelectPrev() {
    const bool leadingHeader = miEntryCount > 0 && maEntries[0].ucHeader != 0;
    if (miSelected <= 0 || (miSelected == 1 && leadingHeader)) return false;
    if (maEntries[miSelected - 1].ucHeader != 0) SelectPrevInternal();
    SelectPrevInternal();
    // Arriving at entry 1 steps onto the header above it and back, so that the window slides up
    // far enough to show the header while the selection stays on the upgrade.
    if (miSelected == 1 && leadingHeader) {
        SelectPrevInternal();
        SelectNextInternal();
    }
    frontmenu::PlayCue(kSoundPrevCRC);
    mUpArrow.SetTexture(ListResource(kListTextureType, kArrowFlashTextureCRC));
    mfUpFlash = kArrowFlashTime;
    return true;
}

// Rows outside the window fade to 0. The walk follows the ring and may wrap, so it stops on
// equality after handling the last row; miLastVisible must be a valid slot or the loop would not
// end.
void UpgradeList::UpdateTargetOpacity() {
    for (UpgradeListHUDItem& row : maRows) row.fTargetAlpha = 0.0f;
    for (int32_t r = miFirstVisible;; r = Next(r)) {
        UpgradeListHUDItem& row = maRows[r];
        row.fTargetAlpha = row.iEntry >= 0 && row.iEntry < miEntryCount ? 1.0f : 0.0f;
        if (r == miLastVisible) break;
    }
}

void UpgradeList::Sync() {
    UpdateTargetOpacity();
    for (UpgradeListHUDItem& row : maRows) row.fAlpha = row.fTargetAlpha;
}

// Icons are right-aligned: an entry with 2 levels leaves icon 0 hidden and uses icons 1 and 2.
// With 1 owned and none unavailable, icon 1 is owned and icon 2 is available, or highlighted if
// the row is selected and the level can be bought. With 1 unavailable, icon 2 is locked.
void UpgradeList::ShowIcons(int32_t row, const UpgradeListItem& e, bool selected) {
    UpgradeListHUDItem& r = maRows[row];
    const uint32_t c = Style(e.uiCategory);
    const int32_t count = e.ucCount, owned = e.ucOwned, obtainable = e.ucCount - e.ucUnavailable;
    const int32_t hidden = 3 - count;
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t level = i - hidden;
        uint8_t kind = kIconHidden;
        if (level >= 0) {
            if (level >= obtainable) kind = kIconLocked;
            else if (level < owned) kind = kIconOwned;
            else if (selected && level == owned && CouldBuy(e.aucRewards[level], e.uiCategory)) kind = kIconHighlight;
            else kind = kIconAvailable;
        }
        maIconKind[row][i] = kind;
        r.icons[i].SetVisible(level >= 0);
        if (level >= 0) r.icons[i].SetTexture(mahIcons[c][kind]);
    }
}

// Binds a row to an entry and draws it unselected. An entry outside the list is accepted and
// leaves the row empty, which happens when there are fewer entries than rows.
void UpgradeList::SetHUDItem(int32_t row, int32_t entry) {
    UpgradeListHUDItem& r = maRows[row];
    r.iEntry = entry;
    mauiLabelReward[row] = 0;
    if (entry < 0 || entry >= miEntryCount) {
        r.fTargetAlpha = 0.0f;
        r.label.SetVisible(false);
        for (uint32_t i = 0; i < 3; ++i) {
            r.icons[i].SetVisible(false);
            maIconKind[row][i] = kIconHidden;
        }
        return;
    }
    const UpgradeListItem& e = maEntries[entry];
    const uint32_t c = Style(e.uiCategory);
    r.fTargetAlpha = 1.0f;
    if (e.ucHeader != 0) {
        r.label.SetVisible(false);
        for (uint32_t i = 0; i < 3; ++i) {
            r.icons[i].SetVisible(false);
            maIconKind[row][i] = kIconHidden;
        }
        r.background.SetTexture(mhHeaderTexture);
        // The category's header text in the row's text window (the background is an image),
        // which spans the row's width: a header has no level icons beside it.
        r.label.SetSizeAndPos(BURect(mLabelRect.x, mLabelRect.y, std::max(1.0f - 2.0f * mLabelRect.x, mLabelRect.width),
                                     mLabelRect.height));
        r.label.SetVisible(true);
        r.label.FitText(mahHeaderTexts[c]);
        return;
    }
    // The row may have shown a header before, which widened its label, so the normal rectangle is
    // put back.
    r.label.SetSizeAndPos(mLabelRect);
    r.background.ClearText();
    r.background.SetTexture(mhNormalTexture);
    const int32_t count = e.ucCount;
    // The label names the next level to buy, or the last one when everything is owned: of 3
    // levels, 1 owned gives index 1 and 3 owned gives index 2.
    const int32_t shown = count > 0 ? std::min<int32_t>(e.ucOwned, count - 1) : 0;
    const uint32_t reward = count > 0 ? e.aucRewards[shown] : 0;
    mauiLabelReward[row] = reward;
    const ChallengeManager::RewardDesc& d = ListReward(reward);
    const StringHandle text = d.hListLabel != kListNoHandle ? d.hListLabel : d.hName;
    r.label.SetVisible(true);
    r.label.FitText(text, unsigned(count - e.ucUnavailable), unsigned(shown), unsigned(count > 0 ? count - 1 : 0));
    ResourceHandle style = mahNormalStyle[c];
    if (count > 0 && e.ucUnavailable >= count) style = mahUnavailableStyle[c];
    else if (e.ucCanBuy != 0) style = mhCanBuyStyle;
    r.label.SetTextStyle(style);
    ShowIcons(row, e, false);
}

// Headers and empty rows are left untouched, so stepping across a header moves neither the frame
// nor the slider. The frame moves on deselection too, hence the callers deselect the old row
// before selecting the new one.
void UpgradeList::SetHUDSelected(int32_t row, bool selected) {
    UpgradeListHUDItem& r = maRows[row];
    if (r.iEntry < 0 || r.iEntry >= miEntryCount) return;
    const UpgradeListItem& e = maEntries[r.iEntry];
    if (e.ucHeader != 0) return;
    r.fTargetAlpha = 1.0f;
    r.background.SetTexture(selected ? mhSelectedTexture : mhNormalTexture);
    ShowIcons(row, e, selected);
    mSelectionFrame.SetPos(BUVector2(0.0f, RowPitch() * float(r.iEntry)));
    if (selected) UpdateSlider();
}

void UpgradeList::UpdateSlider() {
    mUpArrow.SetVisible(true);
    mDownArrow.SetVisible(true);
    int32_t before = 0;
    for (int32_t i = 0; i < miSelected && i < miEntryCount; ++i) before += maEntries[i].ucHeader == 0 ? 1 : 0;
    // Headers do not count: with 5 upgrades and 2 before the selected one the fraction is 2 / 4 =
    // 0.5. A single upgrade gives 0, which also avoids dividing by zero.
    const float fraction = miEntryCount <= 1 || miItemCount <= 1 ? 0.0f : float(before) / float(miItemCount - 1);
    mKnob.SetPosY(mfKnobTop + (mfKnobBottom - mfKnobTop) * fraction);
    mCursor.SetParent(maRows[miSelectedRow].background);
}

// For levels 10, 11, 12 with one owned, displayed is 10 and next is 11; with none owned both are
// 10, with all owned both are 12. The last flag ignores unavailable levels, so it can be true
// while next still names a locked level. A header yields its category but no rewards.
void UpgradeList::GetSelectedReward(uint32_t& displayed, uint32_t& next, uint32_t& category, bool& allObtainableOwned) const {
    displayed = next = 0;
    category = 1;
    allObtainableOwned = false;
    if (miSelected < 0 || miSelected >= miEntryCount) return;
    const UpgradeListItem& e = maEntries[miSelected];
    category = e.uiCategory;
    if (e.ucHeader != 0 || e.ucCount == 0) return;
    displayed = e.aucRewards[std::max(int32_t(e.ucOwned) - 1, 0)];
    next = e.aucRewards[std::min<int32_t>(e.ucOwned, e.ucCount - 1)];
    if (next == 0) next = displayed;
    allObtainableOwned = e.ucOwned >= e.ucCount - e.ucUnavailable;
}

// Gives the first level not owned, or the last when all are owned, and 0 for an entry without
// levels. It does not look at availability, so the result may be a locked level.
uint32_t UpgradeList::GetSelectedReward(uint32_t& category) const {
    category = 1;
    if (miSelected < 0 || miSelected >= miEntryCount) return 0;
    const UpgradeListItem& e = maEntries[miSelected];
    category = e.uiCategory;
    if (e.ucCount == 0) return 0;
    return e.ucOwned < e.ucCount ? e.aucRewards[e.ucOwned] : e.aucRewards[e.ucCount - 1];
}

void UpgradeList::UpdateCanBuyStatus() {
    for (int32_t i = 0; i < miEntryCount; ++i) {
        UpgradeListItem& e = maEntries[i];
        if (e.ucHeader != 0) continue;
        // Nothing is left to buy when the owned levels equal the obtainable ones. The second test
        // also keeps ucOwned a valid index for the query below.
        if (e.ucCount - e.ucUnavailable == e.ucOwned || e.ucOwned >= e.ucCount) e.ucCanBuy = 0;
        else e.ucCanBuy = CouldBuy(e.aucRewards[e.ucOwned], e.uiCategory) ? 1 : 0;
    }
}

// Recounts the selected entry's owned levels from the reward table. Taking the larger value means
// the count can rise but not fall; the unavailable count stays as it was when the entry was
// filled.
void UpgradeList::UpdateSelectionState() {
    if (miSelected < 0 || miSelected >= miEntryCount) return;
    UpgradeListItem& e = maEntries[miSelected];
    if (e.ucHeader != 0) return;
    uint8_t owned = 0;
    for (uint32_t k = 0; k < e.ucCount; ++k) owned += (ListReward(e.aucRewards[k]).ucFlags & 3u) == 1u ? 1 : 0;
    e.ucOwned = std::max(e.ucOwned, owned);
}

void UpgradeList::RefreshSelection(uint32_t reward) {
    if (miSelected < 0 || miSelected >= miEntryCount) return;
    const UpgradeListItem& e = maEntries[miSelected];
    int32_t level = -1;
    for (int32_t k = 0; k < e.ucCount && reward != 0; ++k) {
        if (e.aucRewards[k] == reward) level = k;
    }
    if (level >= 0) {
        // Same right alignment as in ShowIcons: level 0 of 2 is icon 1, level 2 of 3 is icon 2.
        // The flash becomes a child of the row, so it scrolls with it.
        const int32_t icon = 3 - e.ucCount + level;
        const BURect rect = maIconRects[icon];
        mBuyAnim.SetTexture(mahIcons[Style(e.uiCategory)][kIconHighlight]);
        mBuyAnim.SetParent(maRows[miSelectedRow].background);
        mBuyAnim.SetSizeAndPos(rect);
        mBuyAnim.AnimSetCenteredScaling(BXVector2(rect.width, rect.height),
                                        BXVector2(rect.width * kBuyAnimScale, rect.height * kBuyAnimScale));
        mBuyAnim.AnimReset();
        mBuyAnim.SetVisible(true);
        mbBuyAnimShown = true;
    }
    SetHUDItem(miSelectedRow, miSelected);
    SetHUDSelected(miSelectedRow, true);
}

// The order matters: the owned count decides which level UpdateCanBuyStatus asks about, and both
// feed the redraw. All entries are asked again because a purchase can change what else is
// affordable.
void UpgradeList::UpdateAfterBuy(uint32_t reward) {
    UpdateSelectionState();
    UpdateCanBuyStatus();
    RefreshSelection(reward);
    for (int32_t r = 0; r < kRows; ++r) {
        // Redrawing resets a row to its unselected look and a target alpha of 1, so the selection
        // is applied again and the opacities are recomputed after the loop.
        SetHUDItem(r, maRows[r].iEntry);
        if (r == miSelectedRow) SetHUDSelected(r, true);
    }
    UpdateTargetOpacity();
}

void UpgradeList::HideBuyAnimHUD() {
    mBuyAnim.SetVisible(false);
    mbBuyAnimShown = false;
}

// Covers a fixed share of the remaining distance each frame: after 10 frames about 16 percent of a
// scroll is left (0.835 to the tenth) and about 11 percent of a fade (0.8 to the tenth).
void UpgradeList::Update(float dt) {
    const int32_t first = std::max(maRows[miFirstVisible].iEntry, 0);
    const float target = -RowPitch() * float(first) * mfContainerHeight;
    mfContainerY += (target - mfContainerY) * fScrollSpeed;
    mContainer.SetPosY(mfContainerY);
    for (int32_t r = 0; r < kRows; ++r) {
        UpgradeListHUDItem& row = maRows[r];
        // The snap set by Reset for a given reward skips the fade for one frame; it is cleared at
        // the end of this call.
        row.fAlpha = mucSnap != 0 ? row.fTargetAlpha : row.fAlpha + (row.fTargetAlpha - row.fAlpha) * fFadeSpeed;
        PlaceRow(r);
        row.background.SetAlpha(row.fAlpha, true);
    }
    mCursor.AnimUpdate(dt);
    if (mbBuyAnimShown) mBuyAnim.AnimUpdate(dt);
    // An arrow keeps its flash texture until its timer runs out, then gets the rest texture once;
    // a timer at 0 is skipped.
    for (auto [timer, arrow] : {std::pair<float*, HUD*>{&mfUpFlash, &mUpArrow}, {&mfDownFlash, &mDownArrow}}) {
        if (*timer <= 0.0f) continue;
        *timer -= dt;
        if (*timer <= 0.0f) {
            *timer = 0.0f;
            arrow->SetTexture(ListResource(kListTextureType, kArrowRestTextureCRC));
        }
    }
    mucSnap = 0;
    UpdateVisuals(dt);
}

bool UpgradeList::RowPulses(int32_t row) const {
    const UpgradeListHUDItem& r = maRows[row < 0 || row >= kRows ? 0 : row];
    return r.iEntry >= 0 && r.iEntry < miEntryCount && maEntries[r.iEntry].ucHeader == 0 && maEntries[r.iEntry].ucCanBuy != 0;
}

// The pulse runs up and down between 0 and kPulseMax, and an overshoot is cut off at the end where
// it turns. At half way a colour component of 0.4 becomes 0.4 + 0.6 * 0.5 = 0.7. Rows that cannot
// be bought, headers and empty rows are set to white.
void UpgradeList::UpdateVisuals(float dt) {
    mfPulse += mucPulseRising != 0 ? dt : -dt;
    if (mfPulse <= 0.0f) {
        mfPulse = 0.0f;
        mucPulseRising = 1;
    } else if (mfPulse >= kPulseMax) {
        mfPulse = kPulseMax;
        mucPulseRising = 0;
    }
    const float k = mfPulse / kPulseMax;
    BUVector4 blended[2];
    for (uint32_t c = 0; c < 2; ++c) {
        const BUVector4& b = maPulseBase[c];
        blended[c] = BUVector4(b.x + (1.0f - b.x) * k, b.y + (1.0f - b.y) * k, b.z + (1.0f - b.z) * k, b.w + (1.0f - b.w) * k);
    }
    const BUVector4 white(1.0f, 1.0f, 1.0f, 1.0f);
    for (int32_t r = 0; r < kRows; ++r) {
        const BUVector4 c = RowPulses(r) ? blended[Style(maEntries[maRows[r].iEntry].uiCategory)] : white;
        const BUVector4 corners[4] = {c, c, c, c};
        maRows[r].background.SetColors(corners);
    }
}

uint8_t UpgradeList::IconKind(int32_t row, int32_t icon) const {
    if (row < 0 || row >= kRows || icon < 0 || icon >= 3) return kIconHidden;
    return maIconKind[row][icon];
}

uint32_t UpgradeList::LabelReward(int32_t row) const { return row >= 0 && row < kRows ? mauiLabelReward[row] : 0; }

// Children are destroyed before the background that holds them, and the row is reset so that no
// old handle or entry number remains. The windows taken from the layout are not touched here.
void UpgradeList::Delete() {
    for (UpgradeListHUDItem& row : maRows) {
        for (HUD& icon : row.icons) icon.Destroy();
        row.label.Destroy();
        row.background.Destroy();
        row = UpgradeListHUDItem{};
    }
}
