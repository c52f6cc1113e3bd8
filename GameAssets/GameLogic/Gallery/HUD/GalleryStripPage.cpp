/*
 * Runs a gallery page as a small state machine around a strip of item icons and a shared details
 * panel. The constructor parses the descriptor block into items, Init resolves the locked look,
 * and an activate message starts the intro, which fills the selector and icons. Idle then owns the
 * input: a move changes the selection and starts a details swap that the idle update finishes,
 * while Back closes the strip. The menu hears that the page is closed only after the selector
 * reports its end, or at once when the list is empty. Icons, details panel and selector are static
 * objects, so each opening sets them up again.
 */
#include "GameAssets/GameLogic/Gallery/HUD/GalleryStripPage.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryIcon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Platform/Os/Log.h"

namespace {

// One all-ones value stands for an absent CRC, an unresolved resource or string, and an input mask
// that is not held.
constexpr uint32_t kStripNoId = 0xFFFFFFFFu;
constexpr uint32_t kStripMoveInput = 7, kStripSelectInput = 9, kStripBackInput = 10;
constexpr uint32_t kStripInputMask = 2, kStripInputPriority = 7;
constexpr uint32_t kStripTextureType = 4;
constexpr size_t kStripRecordsAt = 12;

// An absent CRC or a missing resource API gives the no-id value without a lookup, so callers can
// pass descriptor fields unchecked.
ResourceHandle StripTexture(uint32_t crc) {
    if (crc == kStripNoId || gpAPIResource == nullptr) return kStripNoId;
    return gpAPIResource->FindResourceFromCRC(kStripTextureType, crc);
}

StringHandle StripString(uint32_t crc) { return crc == kStripNoId ? kStripNoId : HUD::FindString(crc); }

}  // namespace

GalleryStripPage::GalleryStripPage(uint32_t stateCount, void* paramData, const GalleryItemsLayout& layout,
                                   const Look& look)
    : BaseLogic(stateCount, paramData),
      mLook(look),
      miPrevious(-1),
      miSelected(-1),
      mucFading(0),
      mucShown(0),
      muiInputMask(kStripNoId),
      mbInputRegistered(false),
      muiLastPrompt(0),
      miDetailsShown(-2) {
    // The none state has no callbacks: the page rests there until kMsg_Activate arrives.
    SetStateFn(kState_None, nullptr, nullptr, nullptr);
    SetStateFn(kState_Intro, UpdateFn(&GalleryStripPage::UpdateIntro), StateFn(&GalleryStripPage::EnterIntro), nullptr);
    SetStateFn(kState_Idle, UpdateFn(&GalleryStripPage::UpdateIdle), StateFn(&GalleryStripPage::EnterIdle),
               StateFn(&GalleryStripPage::ExitIdle));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    uint32_t size = 0;
    // The size comes from the block's own first word, since only a pointer is passed in. A null
    // block keeps size 0, which ParseItems rejects, leaving an empty list.
    if (block != nullptr) std::memcpy(&size, block, 4);
    if (!ParseItems(block, size, layout, mBlock))
        VK_LOG("gallery", "F%u %s: the descriptors do not fit the block, none listed", frontmenu::Frame(), look.pcName);
    SetNextState(kState_None);
}

GalleryStripPage::~GalleryStripPage() { PopInput(); }

bool GalleryStripPage::ParseItems(const uint8_t* block, size_t size, const GalleryItemsLayout& layout,
                                  GalleryItemsBlock& out) {
    // Clearing the output first means a failed parse never leaves items from an earlier one.
    out = GalleryItemsBlock();
    if (block == nullptr || size < 4) return false;
    LevelDataReader r{block, size};
    const uint32_t own = r.U32(0);
    // The block's own size may shrink the readable range but never widen it past what the caller
    // gave.
    if (own < r.n) r.n = own;
    // The absent-field marker is tested before the range, so it is never used as an offset. A
    // locked look lying outside the block reads as no id instead of failing the parse.
    auto field = [&r](size_t at) {
        return at != GalleryItemsLayout::kNoField && r.Has(at, 4) ? r.U32(at) : kStripNoId;
    };
    out.uiLockedPicture = field(layout.lockedPicture);
    out.uiLockedTitle = field(layout.lockedTitle);
    out.uiLockedIcon = field(layout.lockedIcon);
    out.uiLockedText = field(layout.lockedText);
    size_t table;
    uint32_t count, stride;
    // The locked looks are already stored here, so a table that does not fit loses the items but
    // keeps those looks.
    if (!r.Array(kStripRecordsAt, layout.recordSize, table, count, stride)) return false;
    // The cap matches the size of maDetails, which is indexed by item without further checks.
    for (uint32_t j = 0; j < count && j < kMaxItems; ++j) {
        // Elements are spaced by the stride read from the block, not by recordSize: with a stride
        // of 32, element 2 starts 64 bytes into the table.
        const size_t e = table + size_t(j) * stride;
        auto at = [&](size_t offset) { return offset == GalleryItemsLayout::kNoField ? kStripNoId : r.U32(e + offset); };
        GalleryItemDesc d;
        d.uiTitle = at(layout.title);
        d.uiKey = at(layout.key);
        d.uiPicture = at(layout.picture);
        d.uiIcon = at(layout.icon);
        d.uiText = at(layout.text);
        // An absent layout field becomes 0, unlike the other fields, which become the no-id value.
        d.uiLayout = layout.layout == GalleryItemsLayout::kNoField ? 0 : r.U32(e + layout.layout);
        d.uiImage = at(layout.image);
        out.items.push_back(d);
    }
    return true;
}

bool GalleryStripPage::BitSet(const uint8_t* flags, uint32_t bits, uint32_t index) {
    // The range test comes first so that flags is not read past its end. Index 10 looks at byte 1
    // with mask 4.
    return index < bits && (flags[index / 8] & (1u << (index % 8))) != 0;
}

bool GalleryStripPage::SetBit(uint8_t* flags, uint32_t bits, uint32_t index) {
    // True is returned only for a real change, which lets MarkRead notify the menu once per item.
    if (index >= bits || BitSet(flags, bits, index)) return false;
    flags[index / 8] = uint8_t(flags[index / 8] | (1u << (index % 8)));
    return true;
}

ResourceHandle GalleryStripPage::Texture(uint32_t crc) { return StripTexture(crc); }

void GalleryStripPage::Init() {
    BaseLogic::Init();
    // Resolved once and shared by every locked item, so EnterIntro and PutDetails only copy it.
    mLockedDetails = {StripTexture(mBlock.uiLockedPicture), StripString(mBlock.uiLockedText),
                      StripString(mBlock.uiLockedTitle)};
}

void GalleryStripPage::SendToMenu(uint32_t message, void* data) const {
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kMenuCRC), message, data);
}

bool GalleryStripPage::Selected(uint32_t& item) const {
    // The sign is checked before the cast, and item stays untouched on false. This also covers an
    // empty list, where miSelected may be 0 with nothing to point at.
    if (miSelected < 0 || uint32_t(miSelected) >= mBlock.items.size()) return false;
    item = uint32_t(miSelected);
    return true;
}

void GalleryStripPage::PushInput() {
    // The mask handle and the registered flag make repeated calls harmless: neither the mask nor
    // the registration is taken twice.
    if (muiInputMask == kStripNoId) muiInputMask = GameStateManager::smInputMask.AddMask(kStripInputMask, kStripInputPriority);
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
}

// Releases only what PushInput took, so both ExitIdle and the destructor can call it, in either
// order or with nothing held.
void GalleryStripPage::PopInput() {
    if (muiInputMask != kStripNoId) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kStripNoId;
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
}

void GalleryStripPage::EnterIntro(uint32_t) {
    VK_LOG("gallery", "F%u page %s open", frontmenu::Frame(), mLook.pcName);
    const uint32_t count = GetCount();
    // With no previous item, the UpdateSelection call at the end of the intro sends no arrow
    // message and starts no swap.
    miPrevious = -1;
    // The selection survives closing, so a reopened page returns to the same item; only the first
    // opening starts at 0.
    if (miSelected < 0) miSelected = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GalleryItemDesc& d = mBlock.items[i];
        HUDGalleryIcon& icon = HUDGalleryIcon::smIcons[i];
        HUDGenericSelectorItem& item = mSelector.aItems[i];
        // The icons are shared, so marks left from earlier use are cleared before this item's own
        // are set.
        icon.SetVisible(false);
        icon.SetNewHighlight(false);
        icon.SetNewOverlay(false);
        if (IsUnlocked(i)) {
            item.hTexture = StripTexture(d.uiIcon);
            maDetails[i] = {StripTexture(d.uiPicture), StripString(d.uiText), StripString(d.uiTitle)};
            // Only unlocked, unviewed items show their icon window. The highlight appears during
            // the intro; the overlay waits for EnterIdle.
            if (!IsViewed(i)) {
                icon.SetVisible(true);
                icon.SetNewHighlight(true);
            }
        } else {
            item.hTexture = StripTexture(mBlock.uiLockedIcon);
            maDetails[i] = mLockedDetails;
        }
        item.overlay = icon.Root();
        icon.ResetAnim();
    }
    mSelector.iCount = int32_t(count);
    mSelector.hListener = frontmenu::Self();
    mSelector.iSelected = miSelected;
    mSelector.ucUnused = (mLook.ucOptions & 1) != 0 ? 1 : 0;
    mSelector.ucOption = (mLook.ucOptions & 2) != 0 ? 1 : 0;
    mucFading = mucShown = 1;
    // The menu entry's mark is dropped on opening, whether or not any item gets viewed. With a
    // mark of 0x100, 0x110 becomes 0x010, and both the menu bar and the gallery menu are told.
    if ((GameManager::smNewMenuItems & mLook.usNewMenuBit) != 0) {
        GameManager::smNewMenuItems = uint16_t(GameManager::smNewMenuItems & ~mLook.usNewMenuBit);
        frontmenu::SendU32(frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC),
                           GameMessages::kMsg_HUDGlobalsRefreshNew, 0);
        uint32_t zero = 0;
        SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
    }
    HUDGalleryDetails& details = HUDGalleryDetails::smDetails;
    details.SetMode(mLook.uiDetailsMode);
    PutDetails();
    details.ResetAnimSettings();
    details.SetVisible(true);
    // With nothing listed the strip stays shut: the page shows empty and Back closes it.
    if (count > 0) HUDGenericSelector::Activate(&mSelector);
}

void GalleryStripPage::UpdateIntro(float) {
    // Polled each update until the panel's intro is done; input is not taken before that, because
    // PushInput runs on entering Idle.
    if (!HUDGalleryDetails::smDetails.AdvanceIntro()) return;
    UpdateSelection();
    SetNextState(kState_Idle);
}

void GalleryStripPage::EnterIdle(uint32_t) {
    PushInput();
    for (uint32_t i = 0; i < GetCount(); ++i) {
        if (!IsUnlocked(i) || IsViewed(i)) continue;
        HUDGalleryIcon& icon = HUDGalleryIcon::smIcons[i];
        icon.SetVisible(true);
        icon.SetNewOverlay(true);
        icon.ResetAnim();
    }
}

void GalleryStripPage::ExitIdle(uint32_t) { PopInput(); }

void GalleryStripPage::UpdateIdle(float dt) {
    if (HUDGalleryDetails::smDetails.UpdateScrolling(dt)) OnScrolled();
    UpdateDetailsSwap(dt);
}

void GalleryStripPage::PutDetails() {
    uint32_t item;
    // Without a valid selection the panel gets empty details, and miDetailsShown keeps its former
    // value.
    if (!Selected(item)) {
        HUDGalleryDetails::smDetails.SetDetails(HUDGalleryDetailsData(), DetailsArg());
        return;
    }
    // The lock is asked again here rather than trusting maDetails, which was filled when the page
    // opened.
    const bool unlocked = IsUnlocked(item);
    HUDGalleryDetails::smDetails.SetDetails(unlocked ? maDetails[item] : mLockedDetails, DetailsArg());
    miDetailsShown = unlocked ? int32_t(item) : -1;
}

void GalleryStripPage::UpdateDetailsSwap(float dt) {
    // The details are chosen when the swap asks for them, not when it began, so several quick
    // steps end on the item selected at that moment.
    if (HUDGalleryDetails::smDetails.AdvanceSwap(dt, mucFading, mucShown)) PutDetails();
}

void GalleryStripPage::UpdateSelection(bool fade) {
    // The arrow message goes out only for a real move; the selector index and the prompt below are
    // refreshed on every call.
    if (miSelected != miPrevious && miPrevious != -1) {
        frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, HUDGenericSelector::kObjectCRC),
                        miSelected < miPrevious ? GameMessages::kMsg_HUDLeftArrowPressed
                                                : GameMessages::kMsg_HUDRightArrowPressed);
        if (fade) {
            HUDGalleryDetails::smDetails.BeginSwap(mucFading, mucShown);
        } else {
            PutDetails();
        }
    }
    if (miSelected >= 0 && GetCount() > 0) HUDGenericSelector::SetSelectedIndex(miSelected, mLook.bSelectFlag, kSelectTime);
    UpdateButtonHelper();
}

uint32_t GalleryStripPage::PromptMask() const {
    uint32_t item;
    return Selected(item) && IsUnlocked(item) ? kPromptConfirm : kPromptNone;
}

void GalleryStripPage::UpdateButtonHelper() {
    muiLastPrompt = PromptMask();
    frontmenu::SetButtons(muiLastPrompt);
}

bool GalleryStripPage::Step(float value) {
    const int32_t count = int32_t(GetCount());
    if (count == 0) return false;
    const bool right = value > 0.0f;
    int32_t next = right ? miSelected + 1 : miSelected - 1;
    // Clamping stops the strip at its ends instead of wrapping. With 3 items and item 2 selected,
    // a step right gives 3, is cut back to 2, and returns false without a cue.
    if (next > count - 1) next = count - 1;
    if (next < 0) next = 0;
    if (next == miSelected) return false;
    frontmenu::PlayCue(right ? frontmenu::kCueForward : frontmenu::kCueBack);
    // miPrevious must be stored before miSelected changes, as UpdateSelection compares the two to
    // pick the arrow direction.
    miPrevious = miSelected;
    miSelected = next;
    UpdateSelection();
    return true;
}

void GalleryStripPage::MarkRead(uint32_t item) {
    // The menu is told only when the bit was newly stored, but the icon's marks are cleared either
    // way. The item indexes the icons directly, so it must be a valid one.
    if (MarkViewed(item)) {
        uint32_t zero = 0;
        SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
    }
    HUDGalleryIcon::smIcons[item].SetNewHighlight(false);
    HUDGalleryIcon::smIcons[item].SetNewOverlay(false);
}

void GalleryStripPage::CloseStrip() {
    frontmenu::SetButtons(0);
    // The selector is closed only if it was opened, and EnterIntro opens it only for a list that
    // is not empty.
    if (GetCount() > 0) HUDGenericSelector::Close();
    HUDGalleryDetails::smDetails.SetVisible(false);
    frontmenu::PlayCue(frontmenu::kCueCancel);
    for (uint32_t i = 0; i < GetCount(); ++i) HUDGalleryIcon::smIcons[i].SetNewOverlay(false);
}

void GalleryStripPage::HandleInputEvent_Idle(InputEvent* event) {
    switch (event->uiLogicInput) {
        case kStripMoveInput:
            // Moves leave ucPassOn as it was, while select and Back set it to 0.
            Step(MoveValue(event->fValue));
            return;
        case kStripSelectInput:
            event->ucPassOn = 0;
            HandleConfirm();
            return;
        case kStripBackInput:
            event->ucPassOn = 0;
            CloseStrip();
            SetNextState(kState_None);
            // Without a strip no selector reports its closing: the page closes at once.
            if (GetCount() == 0) OnSelectorClosed();
            return;
        default:
            return;
    }
}

// Hides the icons and reports to the menu. Reached from the selector's outro message, or straight
// from Back when the list is empty.
void GalleryStripPage::OnSelectorClosed() {
    for (uint32_t i = 0; i < GetCount(); ++i) {
        HUDGalleryIcon& icon = HUDGalleryIcon::smIcons[i];
        icon.SetVisible(false);
        if (mLook.bDetachIcons) icon.ClearParent();
    }
    VK_LOG("gallery", "F%u page %s closed", frontmenu::Frame(), mLook.pcName);
    SendToMenu(GameMessages::kMsg_SubScreenClosed, nullptr);
}

int32_t GalleryStripPage::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate:
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Intro);
            break;
        case GameMessages::kMsg_InputEvent:
            // Requiring the next state to be Idle too drops input that arrives after Back has
            // already requested the none state, so the strip is not closed twice.
            if (data != nullptr && GetCurrentState() == kState_Idle && GetNextState() == kState_Idle)
                HandleInputEvent_Idle(static_cast<InputEvent*>(data));
            break;
        case GameMessages::kMsg_HUDGenericSelectorOutroDone:
            OnSelectorClosed();
            break;
        default:
            break;
    }
    // The base class receives every message, including those handled above.
    return BaseLogic::HandleMessage(message, data);
}
