/*
 * Runs the gallery's costume page: it parses costume records from the parameter block, fills a
 * selector strip from them and lets the player equip a costume or buy one with a key. PrepareData
 * builds the strip's items and details, then the page waits for kMsg_Activate, plays the intro and
 * takes input in Idle. Confirming can open a window and put the page back in Waiting; the window's
 * result message runs the equip or buy step and returns to Idle. Strip position, record index and
 * costume id are three different numbers, joined by mauiItemMap and RecordOf.
 */
#include "GameAssets/GameLogic/Gallery/HUD/Costumes/HUDCostumesOp.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryIcon.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kCostumeMoveInput = 7, kCostumeSelectInput = 9, kCostumeBackInput = 10;
// Stands for "no window open" in the three window ids and for "no mask held" in muiInputMask.
constexpr uint32_t kCostumeNoId = 0xFFFFFFFFu;
constexpr uint32_t kCostumeInputMask = 2, kCostumeInputPriority = 7;
constexpr uint32_t kCostumeTextureType = 4;
constexpr size_t kCostumeRecordsAt = 12;
constexpr size_t kCostumeRecordSize = 40;  // fields up to the hidden flag at 36
constexpr float kCostumeSelectTime = 0.4f;
// The questions' texts.
constexpr uint32_t kEquipTextCRC = 0xBF5808BDu, kEquipCaptionCRC = 0x515E8DFFu;
constexpr uint32_t kEquipYesCRC = 0x43D818DCu, kEquipNoCRC = 0x3E55705Du;
constexpr uint32_t kUniverse0CRC = 0x293D7E57u, kUniverse1CRC = 0x43C704EBu;
constexpr uint32_t kBuyTextCRC = 0x0A4C303Bu, kBuyCaptionCRC = 0x1408754Eu;
constexpr uint32_t kBuyYesCRC = 0xD252FE15u, kBuyNoCRC = 0x78FCF016u;
constexpr uint32_t kNoKeysTextCRC = 0xA750EE99u;
constexpr uint8_t kCostumeNoPauseWindow = BaseWindowComponent::kFlag_PauseWindow;

// The kMsg_SetChallengeRewardState record (12 bytes posted).
struct CostumeRewardState {
    uint32_t uiReward;
    uint32_t uiState;
    uint8_t ucFlags;
    uint8_t aucPad[3];
};
static_assert(sizeof(CostumeRewardState) == 12);

struct CostumeChange {
    uint32_t uiUniverse;
    uint32_t uiCostume;
};

// 0xFFFFFFFF means none on both sides, as a CRC in the records and as the handle returned, so a
// field missing from the block ends up as no texture.
ResourceHandle CostumeTexture(uint32_t crc) {
    if (crc == 0xFFFFFFFFu || gpAPIResource == nullptr) return 0xFFFFFFFFu;
    return gpAPIResource->FindResourceFromCRC(kCostumeTextureType, crc);
}

StringHandle CostumeString(uint32_t crc) { return crc == 0xFFFFFFFFu ? 0xFFFFFFFFu : HUD::FindString(crc); }

const char* LookName(uint8_t look) {
    switch (look) {
        case HUDCostumesOp::kLook_Available: return "available";
        case HUDCostumesOp::kLook_Locked: return "locked";
        default: return "hidden";
    }
}

}  // namespace

HUDCostumesOp::HUDCostumesOp(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mauiItemMap{},
      miPrevious(-1),
      miSelected(-1),
      muiCount(0),
      muiEquipId(kCostumeNoId),
      muiBuyId(kCostumeNoId),
      muiNoKeysId(kCostumeNoId),
      muiInputMask(kCostumeNoId),
      mucFading(0),
      mucShown(0),
      mucDataReady(0),
      mpParams(paramData),
      mbInputRegistered(false),
      muiLastPrompt(0) {
    SetStateFn(kState_PrepareData, UpdateFn(&HUDCostumesOp::UpdatePrepareData), StateFn(&HUDCostumesOp::EnterPrepareData),
               nullptr);
    // Waiting has no functions of its own: the page rests there before activation, while a window
    // is open and after Back, and a message moves it on.
    SetStateFn(kState_Waiting, nullptr, nullptr, nullptr);
    SetStateFn(kState_Intro, UpdateFn(&HUDCostumesOp::UpdateIntro), StateFn(&HUDCostumesOp::EnterIntro), nullptr);
    SetStateFn(kState_Idle, UpdateFn(&HUDCostumesOp::UpdateIdle), StateFn(&HUDCostumesOp::EnterIdle),
               StateFn(&HUDCostumesOp::ExitIdle));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    // The records are parsed in PrepareData, not here, so the block behind mpParams must still
    // exist then; afterwards the page works from its copy in mBlock.
    SetNextState(kState_PrepareData);
}

// Releases what EnterIdle took if the page goes away without passing through ExitIdle; the flag
// and the mask id keep it from releasing twice.
HUDCostumesOp::~HUDCostumesOp() {
    if (mbInputRegistered) InputEventHelper::Unregister();
    if (muiInputMask != kCostumeNoId) GameStateManager::smInputMask.RemoveMask(muiInputMask);
}

void HUDCostumesOp::Init() {
    BaseLogic::Init();
    mFrame.Init(kFrameCRC);
    mKeyCount.Init(kKeyCountCRC);
    mKeyFrame.Init(kKeyFrameCRC);
    ShowWindows(false);
}

// Turns the raw block into a CostumesBlock. False means no record was read, though the shared text
// and picture fields may already be filled; such a field beyond the block's end reads as
// 0xFFFFFFFF.
bool HUDCostumesOp::ParseBlock(const uint8_t* block, size_t size, CostumesBlock& out) {
    out = CostumesBlock();
    if (block == nullptr || size < 4) return false;
    LevelDataReader r{block, size};
    // The block's own size word bounds it.
    const uint32_t own = r.U32(0);
    // The smaller of the caller's size and the block's own word wins: 200 bytes passed with a word
    // of 120 leaves 120 readable.
    if (own < r.n) r.n = own;
    auto field = [&r](size_t at) { return r.Has(at, 4) ? r.U32(at) : 0xFFFFFFFFu; };
    out.uiLockedPicture = field(16);
    out.uiLockedTitle = field(20);
    out.uiLockedIcon = field(24);
    out.uiBuyableDescription = field(28);
    out.uiHiddenDescription = field(32);
    size_t table;
    uint32_t count, stride;
    // The reads in the loop have no bounds check of their own and rely on this call having
    // accepted the table. The loop steps by the stride returned here, not by kCostumeRecordSize.
    if (!r.Array(kCostumeRecordsAt, kCostumeRecordSize, table, count, stride)) return false;
    for (uint32_t j = 0; j < count; ++j) {
        const size_t e = table + size_t(j) * stride;
        CostumeRecord c;
        c.uiTitle = r.U32(e + 12);
        c.uiCostume = r.U32(e + 16);
        c.uiPicture = r.U32(e + 20);
        c.uiIcon = r.U32(e + 24);
        c.uiDescription = r.U32(e + 28);
        c.uiUniverse = r.U32(e + 32);
        c.uiHiddenWhenLocked = r.U32(e + 36);
        out.records.push_back(c);
    }
    return true;
}

// Ids 1 to 4 and 9 to 12 need a found earlier game; 5, 7, 14, 15 and 29 to 58 are left out in
// either case. So 6, 13 and 28 are listed, 29 is not, and 59 is again.
bool HUDCostumesOp::IsListed(uint32_t costume, bool earlierGame) {
    const bool earlier = (costume >= 1 && costume <= 4) || (costume >= 9 && costume <= 12);
    if (earlier && !earlierGame) return false;
    if (costume == 5 || costume == 7 || costume == 14 || costume == 15) return false;
    return costume < 29 || costume > 58;
}

bool HUDCostumesOp::IsViewed(uint32_t costume) {
    // One bit per costume id: id 13 is bit 5 of byte 1, mask 0x20. Ids from kViewedBits up have no
    // bit and count as not viewed; the range test comes first because it guards the array index.
    return costume < kViewedBits && (GameManager::smCostumesViewed[costume / 8] & (1u << (costume % 8))) != 0;
}

uint32_t HUDCostumesOp::PromptMask(uint8_t look, bool equipped) {
    switch (look) {
        case kLook_Available: return equipped ? kPromptEquipped : kPromptEquip;
        case kLook_Locked: return kPromptBuy;
        default: return kPromptHidden;
    }
}

// Maps a strip position to its record. Null covers a position beyond the strip as well as a map
// entry beyond the records. Loops running below muiCount use the result unchecked, because
// EnterPrepareData fills the map from existing records.
const CostumeRecord* HUDCostumesOp::RecordOf(uint32_t item) const {
    if (item >= muiCount || mauiItemMap[item] >= mBlock.records.size()) return nullptr;
    return &mBlock.records[mauiItemMap[item]];
}

uint8_t HUDCostumesOp::LookOf(uint32_t item) const {
    const CostumeRecord* r = RecordOf(item);
    if (r == nullptr) return kLook_Hidden;
    // Asked afresh at each call, so the look follows the challenge manager without any refresh
    // here. Completion outranks the hidden flag: a costume hidden while locked shows as available
    // once completed.
    if (ChallengeManager::IsCompletedCostume(r->uiCostume)) return kLook_Available;
    return r->uiHiddenWhenLocked != 0 ? kLook_Hidden : kLook_Locked;
}

void HUDCostumesOp::SendToMenu(uint32_t message, void* data) const {
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kMenuCRC), message, data);
}

void HUDCostumesOp::ShowWindows(bool show) const {
    for (const HUD* w : {&mFrame, &mKeyCount, &mKeyFrame}) {
        if (w->IsValid()) w->SetVisible(show);
    }
}

// Fills three parallel arrays at strip position muiCount: mauiItemMap, maDetails and the
// selector's items. If the second of three records is not listed, positions 0 and 1 map to records
// 0 and 2.
void HUDCostumesOp::EnterPrepareData(uint32_t) {
    muiCount = 0;
    const uint8_t* block = static_cast<const uint8_t*>(mpParams);
    size_t size = 0;
    if (block != nullptr) std::memcpy(&size, block, 4);
    if (!ParseBlock(block, size, mBlock))
        VK_LOG("gallery", "F%u costumes: the records do not fit the block, none listed", frontmenu::Frame());
    const bool earlierGame = GameManager::smbEarlierGameFound != 0;
    for (uint32_t j = 0; j < mBlock.records.size(); ++j) {
        const CostumeRecord& c = mBlock.records[j];
        if (!IsListed(c.uiCostume, earlierGame)) continue;
        // The item map holds 59 costumes; the rest of the records are left out.
        if (muiCount == kMaxItems) {
            VK_LOG("gallery", "F%u costumes: more than %u listed, the rest left out", frontmenu::Frame(), kMaxItems);
            break;
        }
        HUDGalleryDetailsData& d = maDetails[muiCount];
        HUDGenericSelectorItem& item = mSelector.aItems[muiCount];
        const bool available = ChallengeManager::IsCompletedCostume(c.uiCostume);
        if (available) {
            item.hTexture = CostumeTexture(c.uiIcon);
            d = {CostumeTexture(c.uiPicture), CostumeString(c.uiDescription), CostumeString(c.uiTitle)};
        } else if (c.uiHiddenWhenLocked != 0) {
            item.hTexture = CostumeTexture(mBlock.uiLockedIcon);
            d = {CostumeTexture(mBlock.uiLockedPicture), CostumeString(mBlock.uiHiddenDescription),
                 CostumeString(mBlock.uiLockedTitle)};
        } else {
            item.hTexture = CostumeTexture(c.uiIcon);
            d = {CostumeTexture(c.uiPicture), CostumeString(mBlock.uiBuyableDescription), CostumeString(c.uiTitle)};
        }
        mauiItemMap[muiCount++] = j;
    }
    mSelector.iCount = int32_t(muiCount);
}

void HUDCostumesOp::UpdatePrepareData(float) {
    // Set on the update after EnterPrepareData, so kMsg_CostumeDataReady answers 0 until the items
    // are in place.
    mucDataReady = 1;
    SetNextState(kState_Waiting);
}

void HUDCostumesOp::EnterIntro(uint32_t) {
    VK_LOG("gallery", "F%u page costumes open", frontmenu::Frame());
    // The selection survives from the last visit, but -1 here makes the first UpdateSelection skip
    // the arrow message and the details swap, as no position has been left yet.
    miPrevious = -1;
    if (miSelected < 0 && muiCount > 0) miSelected = 0;
    for (uint32_t i = 0; i < muiCount; ++i) {
        HUDGalleryIcon& icon = HUDGalleryIcon::smIcons[i];
        const CostumeRecord* r = RecordOf(i);
        VK_LOG("gallery", "F%u costume %u %s", frontmenu::Frame(), r->uiCostume, LookName(LookOf(i)));
        icon.SetVisible(false);
        icon.SetNewHighlight(false);
        icon.SetNewOverlay(false);
        if (!IsViewed(r->uiCostume)) {
            icon.SetVisible(true);
            icon.SetNewHighlight(true);
        }
        // The strip draws on the icon through this overlay, so it has to be set before mSelector
        // is handed to Activate at the end.
        mSelector.aItems[i].overlay = icon.Root();
        icon.ResetAnim();
    }
    UpdateHighlights();
    mSelector.hListener = frontmenu::Self();
    mSelector.iSelected = miSelected < 0 ? 0 : miSelected;
    mSelector.ucOption = 1;
    mucFading = mucShown = 1;
    if ((GameManager::smNewMenuItems & kNewMenuCostumes) != 0) {
        // The bit is cleared before the menu bar and the gallery menu are told, so a receiver that
        // looks at the mask finds it already gone.
        GameManager::smNewMenuItems &= uint16_t(~kNewMenuCostumes);
        frontmenu::SendU32(frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC), GameMessages::kMsg_HUDGlobalsRefreshNew, 0);
        uint32_t zero = 0;
        SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
    }
    HUDGalleryDetails& details = HUDGalleryDetails::smDetails;
    // With nothing listed miSelected stays -1 and cannot index maDetails, so empty details are
    // shown.
    details.SetDetails(miSelected >= 0 ? maDetails[miSelected] : HUDGalleryDetailsData(), 0xFFFFFFFFu);
    details.SetMode(kGalleryDetails_Text);
    details.ResetAnimSettings();
    details.SetVisible(true);
    // With nothing listed the strip stays shut: the page shows empty and Back closes it.
    if (muiCount > 0) HUDGenericSelector::Activate(&mSelector);
}

void HUDCostumesOp::UpdateIntro(float) {
    if (!HUDGalleryDetails::smDetails.AdvanceIntro()) return;
    UpdateSelection();
    SetNextState(kState_Idle);
}

void HUDCostumesOp::EnterIdle(uint32_t) {
    if (muiInputMask == kCostumeNoId) muiInputMask = GameStateManager::smInputMask.AddMask(kCostumeInputMask, kCostumeInputPriority);
    for (uint32_t i = 0; i < muiCount; ++i) {
        // The new mark goes to available costumes whose viewed bit is unset. Moving the selection
        // over one does not set the bit; on this page equipping it does.
        if (LookOf(i) != kLook_Available || IsViewed(RecordOf(i)->uiCostume)) continue;
        HUDGalleryIcon& icon = HUDGalleryIcon::smIcons[i];
        icon.SetVisible(true);
        icon.SetNewOverlay(true);
        icon.ResetAnim();
    }
    ShowWindows(true);
    if (mKeyCount.IsValid()) mKeyCount.SetFormattedNumber(GameManager::smuiCostumeKeyCount);
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
}

// Gives up the mask and the input but leaves the windows visible, so the key count stays on screen
// while a question is open; Back hides them itself.
void HUDCostumesOp::ExitIdle(uint32_t) {
    if (muiInputMask != kCostumeNoId) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kCostumeNoId;
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
}

void HUDCostumesOp::UpdateIdle(float dt) {
    HUDGalleryDetails& details = HUDGalleryDetails::smDetails;
    details.UpdateScrolling(dt);
    // The details do not change when the selection moves: BeginSwap starts the swap, and the new
    // data goes in when AdvanceSwap returns true. Several quick moves therefore end with the
    // details of the latest selection.
    if (details.AdvanceSwap(dt, mucFading, mucShown) && miSelected >= 0) details.SetDetails(maDetails[miSelected], 0xFFFFFFFFu);
}

void HUDCostumesOp::UpdateSelection() {
    // miPrevious gives the direction: going from 3 to 2 presses the left arrow, from 2 to 3 the
    // right one.
    if (miSelected != miPrevious && miPrevious != -1) {
        frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, HUDGenericSelector::kObjectCRC),
                        miSelected < miPrevious ? GameMessages::kMsg_HUDLeftArrowPressed : GameMessages::kMsg_HUDRightArrowPressed);
        HUDGalleryDetails::smDetails.BeginSwap(mucFading, mucShown);
    }
    if (miSelected >= 0) HUDGenericSelector::SetSelectedIndex(miSelected, true, kCostumeSelectTime);
    UpdateButtonHelper();
}

// Sets visibility both ways, so it also hides an icon that was shown for its new mark without
// being equipped. EnterIdle turns the available new ones back on, and both callers, EnterIntro and
// HandleEquip, run before Idle is entered.
void HUDCostumesOp::UpdateHighlights() {
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t c = RecordOf(i)->uiCostume;
        const bool equipped =
            c < kCheckedLimit && (c == GameManager::smPreferredCostume[0] || c == GameManager::smPreferredCostume[1]);
        HUDGalleryIcon::smIcons[i].SetVisible(equipped);
        HUDGalleryIcon::smIcons[i].SetChecked(equipped);
    }
}

void HUDCostumesOp::UpdateButtonHelper() {
    const CostumeRecord* r = miSelected >= 0 ? RecordOf(uint32_t(miSelected)) : nullptr;
    uint32_t mask = kPromptHidden;
    if (r != nullptr) {
        // A universe other than 0 or 1 counts as 1, which keeps the index within the two preferred
        // costumes; HandleEquip and the select input reduce it the same way.
        const uint32_t universe = r->uiUniverse < 2 ? r->uiUniverse : 1;
        mask = PromptMask(LookOf(uint32_t(miSelected)), GameManager::smPreferredCostume[universe] == r->uiCostume);
    }
    muiLastPrompt = mask;
    frontmenu::SetButtons(mask);
}

void HUDCostumesOp::HandleInputEvent(InputEvent* event) {
    switch (event->uiLogicInput) {
        case kCostumeMoveInput: {
            if (muiCount == 0) return;
            const bool right = event->fValue > 0.0f;
            int32_t next = right ? miSelected + 1 : miSelected - 1;
            // Clamped at both ends, not wrapped: at position 0 a left move gives -1, then 0, which
            // equals the selection, so it ends with no sound and no swap.
            if (next > int32_t(muiCount) - 1) next = int32_t(muiCount) - 1;
            if (next < 0) next = 0;
            if (next == miSelected) return;
            frontmenu::PlayCue(right ? frontmenu::kCueForward : frontmenu::kCueBack);
            miPrevious = miSelected;
            miSelected = next;
            UpdateSelection();
            return;
        }
        case kCostumeSelectInput: {
            // The event is stopped here even when nothing is selected or the costume is hidden.
            event->ucPassOn = 0;
            const CostumeRecord* r = miSelected >= 0 ? RecordOf(uint32_t(miSelected)) : nullptr;
            if (r == nullptr) return;
            const uint8_t look = LookOf(uint32_t(miSelected));
            if (look == kLook_Hidden) return;
            if (look == kLook_Available) {
                frontmenu::PlayCue(frontmenu::kCueConfirm);
                const uint32_t universe = r->uiUniverse < 2 ? r->uiUniverse : 1;
                // An equipped costume plays the confirm cue but opens no window, and returning
                // here keeps the page in Idle.
                if (GameManager::smPreferredCostume[universe] == r->uiCostume) return;
                mEquip.Initialize(true);
                mEquip.SetFormattedText(HUD::FindString(kEquipTextCRC), maDetails[miSelected].hTitle,
                                        HUD::FindString(universe == 0 ? kUniverse0CRC : kUniverse1CRC));
                mEquip.mahTitles[0] = HUD::FindString(kEquipCaptionCRC);
                mEquip.SetChoice1String(HUD::FindString(kEquipYesCRC));
                mEquip.SetChoice2String(HUD::FindString(kEquipNoCRC));
                mEquip.mucFlags &= uint8_t(~kCostumeNoPauseWindow);
                // kMsg_WindowResult is matched against this id. The window is a member of the page
                // and is handed over by address.
                muiEquipId = HUDWindowManager::AddComponent(&mEquip);
            } else if (GameManager::smuiCostumeKeyCount > 0) {
                mBuy.Initialize(true);
                mBuy.SetFormattedText(HUD::FindString(kBuyTextCRC), uint32_t(GameManager::smuiCostumeKeyCount), kPrice);
                mBuy.mahTitles[0] = HUD::FindString(kBuyCaptionCRC);
                mBuy.SetChoice1String(HUD::FindString(kBuyYesCRC));
                mBuy.SetChoice2String(HUD::FindString(kBuyNoCRC));
                mBuy.mucFlags &= uint8_t(~kCostumeNoPauseWindow);
                muiBuyId = HUDWindowManager::AddComponent(&mBuy);
            } else {
                mNoKeys.Initialize(true, kTextWindow_Select);
                mNoKeys.mhText = HUD::FindString(kNoKeysTextCRC);
                mNoKeys.mahTitles[0] = HUD::FindString(kBuyCaptionCRC);
                mNoKeys.mucFlags &= uint8_t(~kCostumeNoPauseWindow);
                muiNoKeysId = HUDWindowManager::AddComponent(&mNoKeys);
                VK_LOG("gallery", "F%u costume %u no keys", frontmenu::Frame(), r->uiCostume);
            }
            // Shared by the three windows: leaving Idle runs ExitIdle, which gives up the page's
            // input while the window is open, and the result message brings the page back.
            SetNextState(kState_Waiting);
            return;
        }
        case kCostumeBackInput:
            event->ucPassOn = 0;
            frontmenu::SetButtons(0);
            // The page is not closed yet at this point: the strip reports with
            // kMsg_HUDGenericSelectorOutroDone, and OnSelectorClosed then resets the icons and
            // tells the menu.
            if (muiCount > 0) HUDGenericSelector::Close();
            HUDGalleryDetails::smDetails.SetVisible(false);
            frontmenu::PlayCue(frontmenu::kCueCancel);
            for (uint32_t i = 0; i < muiCount; ++i) HUDGalleryIcon::smIcons[i].SetNewOverlay(false);
            SetNextState(kState_Waiting);
            ShowWindows(false);
            // Without a strip no selector reports its closing: the page closes at once.
            if (muiCount == 0) OnSelectorClosed();
            return;
        default:
            return;
    }
}

void HUDCostumesOp::HandleEquip() {
    const CostumeRecord* r = miSelected >= 0 ? RecordOf(uint32_t(miSelected)) : nullptr;
    if (r == nullptr) return;
    const uint32_t universe = r->uiUniverse < 2 ? r->uiUniverse : 1;
    VK_LOG("gallery", "F%u costume equip %u universe %u", frontmenu::Frame(), r->uiCostume, universe);
    CostumeChange change{universe, r->uiCostume};
    if (PlayerData::smhCostumeManager != kInvalidGameObjHandle) {
        frontmenu::Send(PlayerData::smhCostumeManager, GameMessages::kMsg_CostumeChanged, &change);
    } else {
        // No costume manager runs in the gallery's level: the choice is recorded for the next
        // level, whose manager dresses the hero from it.
        GameManager::smPreferredCostume[universe] = r->uiCostume;
    }
    if (r->uiCostume < kViewedBits) GameManager::smCostumesViewed[r->uiCostume / 8] |= uint8_t(1u << (r->uiCostume % 8));
    HUDGalleryIcon::smIcons[miSelected].SetNewHighlight(false);
    HUDGalleryIcon::smIcons[miSelected].SetNewOverlay(false);
    // This and UpdateButtonHelper below read smPreferredCostume, so they have to come after the
    // change has been sent or recorded.
    UpdateHighlights();
    uint32_t zero = 0;
    SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
    UpdateButtonHelper();
}

void HUDCostumesOp::HandleBuy() {
    const CostumeRecord* r = miSelected >= 0 ? RecordOf(uint32_t(miSelected)) : nullptr;
    if (r == nullptr) return;
    const uint32_t reward = ChallengeManager::CostumeReward(r->uiCostume);
    // The unlock is posted rather than sent, so LookOf may still say locked for the rest of this
    // method. The strip item, details and icon are therefore set straight from the record below,
    // without asking LookOf.
    if (reward != ChallengeManager::kNoChallengeReward && gpAPILogic != nullptr) {
        CostumeRewardState s{reward, kRewardUnlocked, 0, {}};
        gpAPILogic->PostMessage(ChallengeManager::shChallengeManagerHandle, nullptr, GameMessages::kMsg_SetChallengeRewardState,
                                &s, sizeof s, EngineStates_e(0xFFFFFFFFu));
    }
    // Keeps the counter from going below 0 should the keys have run out since the question was
    // opened.
    if (GameManager::smuiCostumeKeyCount > 0) --GameManager::smuiCostumeKeyCount;
    VK_LOG("gallery", "F%u costume buy %u keys %u", frontmenu::Frame(), r->uiCostume, unsigned(GameManager::smuiCostumeKeyCount));
    HUDGenericSelectorSpecificItemData item;
    item.iIndex = miSelected;
    item.item.hTexture = CostumeTexture(r->uiIcon);
    item.item.overlay = HUDGalleryIcon::smIcons[miSelected].Root();
    // The page's own item is updated along with the running strip, so the next activation starts
    // from the bought costume's icon too.
    mSelector.aItems[miSelected].hTexture = item.item.hTexture;
    HUDGenericSelector::SetSpecificItem(&item);
    maDetails[miSelected] = {CostumeTexture(r->uiPicture), CostumeString(r->uiDescription), CostumeString(r->uiTitle)};
    HUDGalleryDetails::smDetails.SetDetails(maDetails[miSelected], 0xFFFFFFFFu);
    HUDGalleryIcon& icon = HUDGalleryIcon::smIcons[miSelected];
    icon.SetVisible(true);
    icon.SetNewOverlay(true);
    icon.SetNewHighlight(true);
    uint32_t zero = 0;
    SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
    // Posted to itself after the unlock, so the prompts are worked out later, when the costume can
    // already count as available; calling UpdateButtonHelper directly could still give the buy
    // prompt.
    if (gpAPILogic != nullptr)
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, GameMessages::kMsg_RefreshButtonHelper, nullptr, 0,
                                EngineStates_e(0xFFFFFFFFu));
    if (mKeyCount.IsValid()) mKeyCount.SetFormattedNumber(GameManager::smuiCostumeKeyCount);
}

void HUDCostumesOp::OnSelectorClosed() {
    // The icons are shared statics, so the page resets and detaches the ones it used before the
    // menu hears that it has closed.
    for (uint32_t i = 0; i < muiCount; ++i) {
        HUDGalleryIcon& icon = HUDGalleryIcon::smIcons[i];
        icon.SetChecked(false);
        icon.SetVisible(false);
        icon.ClearParent();
    }
    VK_LOG("gallery", "F%u page costumes closed", frontmenu::Frame());
    SendToMenu(GameMessages::kMsg_SubScreenClosed, nullptr);
}

int32_t HUDCostumesOp::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_CostumeDataReady:
            if (data != nullptr) std::memcpy(data, &mucDataReady, 1);
            return 1;
        case GameMessages::kMsg_Activate:
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Intro);
            break;
        case GameMessages::kMsg_InputEvent:
            // Testing the next state, not the current one, drops input that arrives after a select
            // or Back has already asked for Waiting.
            if (data != nullptr && GetNextState() == kState_Idle) HandleInputEvent(static_cast<InputEvent*>(data));
            break;
        case GameMessages::kMsg_WindowResult: {
            if (data == nullptr) break;
            BaseWindowComponentResult result{};
            std::memcpy(&result, data, sizeof result);
            const bool first = result.ucValue == kChoice_First;
            if (result.uiWindowId == muiEquipId && muiEquipId != kCostumeNoId) {
                // Cleared before acting, so a second result with the same id finds no match. A
                // result from a window the page did not open leaves the state alone.
                muiEquipId = kCostumeNoId;
                if (first) HandleEquip();
            } else if (result.uiWindowId == muiBuyId && muiBuyId != kCostumeNoId) {
                muiBuyId = kCostumeNoId;
                if (first) HandleBuy();
            } else if (result.uiWindowId == muiNoKeysId && muiNoKeysId != kCostumeNoId) {
                muiNoKeysId = kCostumeNoId;
            } else {
                break;
            }
            // Reached for either choice, so declining a question also returns to Idle.
            SetNextState(kState_Idle);
            break;
        }
        case GameMessages::kMsg_HUDGenericSelectorOutroDone:
            OnSelectorClosed();
            break;
        case GameMessages::kMsg_RefreshButtonHelper:
            UpdateButtonHelper();
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDCostumesOp)
