/*
 * Fits the shared strip page to biographies by giving it a block layout and a look and by
 * answering its questions about lock and viewed state. A single reward state unlocks the whole
 * list at once, while viewed bits are kept for each biography in GameManager, addressed by uiKey
 * and not by list position.
 */
#include "GameAssets/GameLogic/Gallery/HUD/Bios/HUDCharacterBiosOp.h"

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr size_t kBioNoField = GalleryItemsLayout::kNoField;
}

// Element: 12 title, 16 biography index, 20 picture, 24 icon, 28 text; init as the movie page's.
const GalleryItemsLayout HUDCharacterBiosOp::kLayout{32, 12, 16, 20, 24, 28, kBioNoField, kBioNoField, 16, 20, 24, 28};

HUDCharacterBiosOp::HUDCharacterBiosOp(void* paramData)
    : GalleryStripPage(kStripStateCount, paramData, kLayout,
                       Look{"bios", kNewMenuBios, kGalleryDetails_Text, 2, true, true}) {}

bool HUDCharacterBiosOp::BiographiesUnlocked() {
    return ChallengeManager::smChallengeRewardDesc[ChallengeManager::kNoChallengeReward].uiState == 2;
}

bool HUDCharacterBiosOp::IsUnlocked(uint32_t item) const { return item < GetCount() && BiographiesUnlocked(); }

bool HUDCharacterBiosOp::IsViewed(uint32_t item) const {
    // The count check must come first, as it guards the access to mBlock.items.
    return item < GetCount() && BitSet(GameManager::smCharBiosViewed, kViewedBits, mBlock.items[item].uiKey);
}

bool HUDCharacterBiosOp::MarkViewed(uint32_t item) {
    return item < GetCount() && SetBit(GameManager::smCharBiosViewed, kViewedBits, mBlock.items[item].uiKey);
}

StringHandle HUDCharacterBiosOp::DetailsArg() const { return HUDManager::smhGameNameCaps; }

void HUDCharacterBiosOp::OnScrolled() {
    uint32_t item;
    if (!BiographiesUnlocked() || !Selected(item)) return;
    // Tested before MarkRead, while the biography can still be unread. Keys of 64 and up have no
    // bit and are not logged.
    if (!IsViewed(item) && mBlock.items[item].uiKey < kViewedBits)
        VK_LOG("gallery", "F%u bio %u read", frontmenu::Frame(), item);
    MarkRead(item);
}

GL_LOGIC_FACTORY(HUDCharacterBiosOp)
