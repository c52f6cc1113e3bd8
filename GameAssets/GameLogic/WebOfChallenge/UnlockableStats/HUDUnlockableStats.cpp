/*
 * Fills the screen's slots with a label, an icon and counters for the reward kinds. Init parses
 * the argument block once into a slot and an icon per kind. An activation message then stores a
 * bit mask of kinds and requests the Opening state, whose entry counts the masked kinds that have
 * a slot and writes their windows. The states have no update functions, so the numbers are a
 * snapshot taken on opening and change with the next one. Closing hides the base window and
 * deactivates the object.
 */
#include "GameAssets/GameLogic/WebOfChallenge/UnlockableStats/HUDUnlockableStats.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// One row per slot, in the order Init reads it: frame, label, icon, value.
const uint32_t HUDUnlockableStats::kSlotWindowCRCs[kSlotCount][4] = {
    {0x42E52506u, 0x252ECC75u, 0x45E73873u, 0x1D23B7C9u},
    {0x357BF7F6u, 0xCFA81117u, 0xAF61E511u, 0xB28AFA03u},
    {0xAEDEBB99u, 0x20FAA7F6u, 0x403353F0u, 0xD7EDC145u},
    {0xDA465216u, 0xC1D4AD92u, 0xA11D5994u, 0x36A967D6u}};
const uint32_t HUDUnlockableStats::kLabelCRCs[kKindCount] = {0x76E648E5u, 0xAEB3723Au, 0x5A0D9C2Eu, 0xEB9AB87Bu,
                                                             0x1A534790u, 0x30E4BBA1u, 0xAD3D1498u, 0x2593AD0Eu};
const uint32_t HUDUnlockableStats::kValueCRCs[kKindCount] = {0x86B72922u, 0x461BF115u, 0x2F071D81u, 0xD4C8E1D6u,
                                                             0x4440D5B5u, 0x36164687u, 0x7EFBE89Du, 0xEB5D4687u};

namespace {

constexpr uint32_t kStatsTextureType = 4;
constexpr uint32_t kStatsNoState = 0xFFFF;

uint32_t StatsFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
constexpr uint32_t kNewspaperCount = 19, kCostumeCount = 59, kConceptArtCount = 50, kFigureCount = 33, kMovieCount = 13;

bool StatsRewardUnlocked(uint32_t reward) {
    // The range test guards the table read, so a mapped reward beyond the table counts as locked.
    return reward < ChallengeManager::kChallengeRewardCount && ChallengeManager::smChallengeRewardDesc[reward].uiState == 2;
}

bool StatsBit(const uint8_t* bits, uint32_t bytes, uint32_t i) {
    // Bit i sits in byte i / 8 at position i % 8: item 10 is byte 1, mask 4. An item past the end
    // of the array reads as not set.
    return i / 8 < bytes && (bits[i / 8] & (1u << (i % 8))) != 0;
}

// Unlocked items of a reward list, and those of them not yet viewed.
void StatsCountList(const std::vector<uint32_t>& list, uint32_t n, const uint8_t* viewed, uint32_t viewedBytes,
                    uint32_t& notViewed, uint32_t& unlocked) {
    notViewed = unlocked = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!StatsRewardUnlocked(ChallengeManager::MapValue(list, i))) continue;
        ++unlocked;
        // The viewed bits are indexed by the position in the list, not by the reward it maps to.
        // With items 0, 4 and 9 unlocked and bit 4 set, unlocked is 3 and notViewed is 2. Without
        // a viewed array notViewed stays 0.
        if (viewed != nullptr && !StatsBit(viewed, viewedBytes, i)) ++notViewed;
    }
}

}  // namespace

// Reads the slot and icon arrays from the argument block. A null block or one under 4 bytes
// returns the defaults of Args, and an array that does not fit is treated as empty.
HUDUnlockableStats::Args HUDUnlockableStats::ParseArgs(const uint8_t* block, size_t size) {
    Args a;
    if (block == nullptr || size < 4) return a;
    LevelDataReader r{block, size};
    const uint32_t own = r.U32(0);
    // The block's first u32 is its own size; the smaller of it and the given size bounds the reads
    // that follow.
    if (own < r.n) r.n = own;
    // Value arrays: u16 self-relative offset, u16 count, then the packed u32 values.
    auto values = [&r](size_t field, uint32_t& count) -> size_t {
        count = 0;
        if (!r.Has(field, 4)) return 0;
        // The offset counts from the field itself: 8 stored at field 12 puts the values at byte
        // 20, and eight of them need the block to reach byte 52.
        const size_t at = field + r.U16(field);
        count = r.U16(field + 2);
        if (count != 0 && !r.Has(at, size_t(count) * 4)) count = 0;
        return at;
    };
    uint32_t count;
    size_t at = values(12, count);
    // The slot array is taken whole or not at all: a count other than kKindCount leaves the
    // defaults. A slot number out of range becomes -1, which means the kind has no slot.
    if (count == kKindCount) {
        for (uint32_t k = 0; k < kKindCount; ++k) {
            const uint32_t slot = r.U32(at + size_t(k) * 4);
            a.aiSlotOfKind[k] = slot < kSlotCount ? int32_t(slot) : -1;
        }
    }
    at = values(16, count);
    // The icon array may be shorter or longer: missing kinds keep their default and extra values
    // are ignored.
    for (uint32_t k = 0; k < kKindCount && k < count; ++k) a.auiIcons[k] = r.U32(at + size_t(k) * 4);
    return a;
}

// Counts one kind into v1 and v2 and, when counters is given, into four values for the text. For
// concept art, figures and movies v1 is the unlocked items not yet viewed and v2 the unlocked
// ones. An unknown kind gives zeros.
void HUDUnlockableStats::CountKind(uint32_t kind, uint32_t& v1, uint32_t& v2, uint32_t* counters) {
    v1 = v2 = 0;
    uint32_t four[4] = {0, 0, 0, 0};
    switch (kind) {
        case kKind_Challenges:
        case kKind_Upgrades: {
            // The message carries pointers to the four counters for the results. They are read
            // right after the send, so the receiver must have written them by then; with no
            // manager they stay 0.
            uint32_t* pointers[4] = {&four[0], &four[1], &four[2], &four[3]};
            if (gpAPILogic != nullptr && ChallengeManager::shChallengeManagerHandle != kInvalidGameObjHandle)
                gpAPILogic->SendMessage(ChallengeManager::shChallengeManagerHandle, nullptr,
                                        kind == kKind_Challenges ? GameMessages::kMsg_CountChallenges
                                                                 : GameMessages::kMsg_CountRewards,
                                        pointers);
            v1 = four[0];
            v2 = four[1];
            break;
        }
        case kKind_Newspapers: {
            uint32_t unused;
            // Newspapers have no viewed bits here, so v1 and the first counter remain 0.
            StatsCountList(ChallengeManager::smTables.newspaperMap, kNewspaperCount, nullptr, 0, unused, v2);
            four[1] = v2;
            break;
        }
        case kKind_Costumes:
            // Costumes differ from the lists: v1 is the costume key count and v2 the number of
            // completed costumes.
            v1 = GameManager::smuiCostumeKeyCount;
            for (uint32_t c = 0; c < kCostumeCount; ++c) v2 += ChallengeManager::IsCompletedCostume(c) ? 1 : 0;
            four[0] = v1;
            four[1] = v2;
            break;
        case kKind_ConceptArt:
            StatsCountList(ChallengeManager::smTables.conceptArtMap, kConceptArtCount, GameManager::smConceptArtsViewed,
                           sizeof GameManager::smConceptArtsViewed, v1, v2);
            four[0] = v1, four[1] = v2;
            break;
        case kKind_ActionFigures:
            StatsCountList(ChallengeManager::smTables.actionFigureMap, kFigureCount, GameManager::smFigurinesViewed,
                           sizeof GameManager::smFigurinesViewed, v1, v2);
            four[0] = v1, four[1] = v2;
            break;
        case kKind_Movies:
            StatsCountList(ChallengeManager::smTables.movieMap, kMovieCount, GameManager::smMoviesViewed,
                           sizeof GameManager::smMoviesViewed, v1, v2);
            four[0] = v1, four[1] = v2;
            break;
        default:
            break;
    }
    if (counters != nullptr) std::memcpy(counters, four, sizeof four);
}

HUDUnlockableStats::HUDUnlockableStats(void* paramData)
    : BaseLogic(kStateCount, paramData), mapKindSlot{}, mucMask(0), mpParams(paramData) {
    SetStateFn(kState_Opening, nullptr, StateFn(&HUDUnlockableStats::EnterOpening), nullptr);
    SetStateFn(kState_Active, nullptr, nullptr, nullptr);
    SetStateFn(kState_Closing, nullptr, StateFn(&HUDUnlockableStats::EnterClosing), nullptr);
}

HUDUnlockableStats::~HUDUnlockableStats() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDUnlockableStats::Init() {
    BaseLogic::Init();
    for (uint32_t s = 0; s < kSlotCount; ++s) {
        maSlots[s].frame.Init(kSlotWindowCRCs[s][0]);
        maSlots[s].label.Init(kSlotWindowCRCs[s][1]);
        maSlots[s].icon.Init(kSlotWindowCRCs[s][2]);
        maSlots[s].value.Init(kSlotWindowCRCs[s][3]);
    }
    mBase.Init(kBaseWindowCRC);
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Global);
    const uint8_t* block = static_cast<const uint8_t*>(mpParams);
    uint32_t size = 0;
    // The size comes from the head of the block. With no block it stays 0 and ParseArgs returns
    // the defaults.
    if (block != nullptr) std::memcpy(&size, block, 4);
    mArgs = ParseArgs(block, size);
    // The pointers lead into this object's own maSlots. Two kinds may name the same slot; on
    // opening the higher kind is then written last and stays.
    for (uint32_t k = 0; k < kKindCount; ++k) mapKindSlot[k] = mArgs.aiSlotOfKind[k] >= 0 ? &maSlots[mArgs.aiSlotOfKind[k]] : nullptr;
}

const HUDUnlockableStats::HUDUnlockableStats_Element* HUDUnlockableStats::SlotOfKind(uint32_t kind) const {
    return kind < kKindCount ? mapKindSlot[kind] : nullptr;
}

void HUDUnlockableStats::FillKind(uint32_t kind, const HUDUnlockableStats_Element& slot) const {
    uint32_t v[4];
    uint32_t v1, v2;
    CountKind(kind, v1, v2, v);
    if (slot.label.IsValid()) slot.label.SetText(HUD::FindString(kLabelCRCs[kind]));
    // The text receives the four counters as its arguments; v1 and v2 serve the log line below.
    if (slot.value.IsValid()) slot.value.SetText(HUD::FindString(kValueCRCs[kind]), v[0], v[1], v[2], v[3]);
    // An icon value of 0xFFFFFFFF means none, and the window keeps the texture it has.
    if (slot.icon.IsValid() && gpAPIResource != nullptr && mArgs.auiIcons[kind] != 0xFFFFFFFFu)
        slot.icon.SetTexture(gpAPIResource->FindResourceFromCRC(kStatsTextureType, mArgs.auiIcons[kind]));
    VK_LOG("gallery", "F%u stats kind %u %u %u", StatsFrame(), kind, v1, v2);
}

void HUDUnlockableStats::EnterOpening(uint32_t) {
    if (mBase.IsValid()) mBase.SetVisible(true);
    for (uint32_t k = 0; k < kKindCount; ++k) {
        // Bit k of the mask stands for kind k, so a mask of 5 fills kinds 0 and 2. The windows of
        // skipped kinds are not touched.
        if ((mucMask & (1u << k)) == 0 || mapKindSlot[k] == nullptr) continue;
        FillKind(k, *mapKindSlot[k]);
    }
}

// Closing finishes on entry: it hides the window, requests kStatsNoState and switches the object
// off without needing an update.
void HUDUnlockableStats::EnterClosing(uint32_t) {
    if (mBase.IsValid()) mBase.SetVisible(false);
    SetNextState(kStatsNoState);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

int32_t HUDUnlockableStats::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate:
            // The mask is one byte, a bit for each of eight kinds. Without data it is 0, and the
            // base window opens with no slot filled.
            mucMask = 0;
            if (data != nullptr) std::memcpy(&mucMask, data, 1);
            // Closing left the object inactive, so it is activated along with the request for
            // Opening.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(kState_Opening);
            return 1;
        case GameMessages::kMsg_HUDAppear: {
            uint8_t visible = 0;
            if (data != nullptr) std::memcpy(&visible, data, 1);
            if (mBase.IsValid()) mBase.SetVisible(visible != 0);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            // The mask of the last activation is kept, so this opening counts the same kinds
            // again.
            SetNextState(kState_Opening);
            return 1;
        }
        case GameMessages::kMsg_HUDForceFadeIn:
            if (mBase.IsValid()) mBase.SetVisible(true);
            return 1;
        case GameMessages::kMsg_HUDForceFadeOut:
            if (mBase.IsValid()) mBase.SetVisible(false);
            return 1;
        case GameMessages::kMsg_HUDGetBaseWindow: {
            if (data == nullptr) return 1;
            const HUDWndHandle h = mBase.GetHandle();
            std::memcpy(data, &h, sizeof h);
            return 1;
        }
        case GameMessages::kMsg_Deactivate:
            // Nothing is hidden here; EnterClosing does that when the state changes.
            SetNextState(kState_Closing);
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDUnlockableStats)
