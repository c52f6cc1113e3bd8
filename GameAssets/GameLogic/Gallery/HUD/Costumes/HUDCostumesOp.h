// The gallery's costumes page (object 0x43E1C1B3): the hero's costumes as a strip in the
// generic selector, the selected one's picture, title and description in the shared details
// panel, the equipped ones checked and the unseen ones marked new with the shared icons. An
// available costume is equipped for its universe; a locked one is bought with one costume key.
// The list is built once, when the page object is made (the gallery control waits for it).
// Log channel gallery.
//
// States: 0 PrepareData, 1 waiting (a question open, or closing), 2 Intro, 3 Idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryDetails.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// One costume record of the page's parameter block.
struct CostumeRecord {
    uint32_t uiTitle = 0xFFFFFFFFu;
    uint32_t uiCostume = 0;
    uint32_t uiPicture = 0xFFFFFFFFu;
    uint32_t uiIcon = 0xFFFFFFFFu;
    uint32_t uiDescription = 0xFFFFFFFFu;
    uint32_t uiUniverse = 0;
    uint32_t uiHiddenWhenLocked = 0;
};

// The page's parameter block, read: the records and the looks of locked costumes.
struct CostumesBlock {
    std::vector<CostumeRecord> records;
    uint32_t uiLockedPicture = 0xFFFFFFFFu;
    uint32_t uiLockedTitle = 0xFFFFFFFFu;
    uint32_t uiLockedIcon = 0xFFFFFFFFu;
    uint32_t uiBuyableDescription = 0xFFFFFFFFu;
    uint32_t uiHiddenDescription = 0xFFFFFFFFu;
};

class HUDCostumesOp : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_PrepareData = 0,
        kState_Waiting = 1,
        kState_Intro = 2,
        kState_Idle = 3,
        kStateCount = 4
    };
    enum ItemLook_e : uint8_t { kLook_Available = 0, kLook_Locked = 1, kLook_Hidden = 2 };
    static constexpr uint32_t kObjectCRC = 0x43E1C1B3u;
    static constexpr uint32_t kMenuCRC = 0x694483CFu;
    static constexpr uint32_t kMaxItems = 59;
    static constexpr uint32_t kCheckedLimit = 59;
    static constexpr uint32_t kViewedBits = 64;
    static constexpr uint32_t kFrameCRC = 0x395AF9D7u;
    static constexpr uint32_t kKeyCountCRC = 0xA0363D7Bu;
    static constexpr uint32_t kKeyFrameCRC = 0x36C4D203u;
    static constexpr uint16_t kNewMenuCostumes = 0x100;
    static constexpr uint32_t kPromptEquipped = 0x20000u;
    static constexpr uint32_t kPromptEquip = 0x20200u;
    static constexpr uint32_t kPromptBuy = 0x20080u;
    static constexpr uint32_t kPromptHidden = 0x20000u;
    static constexpr uint32_t kPrice = 1;
    static constexpr uint8_t kRewardUnlocked = 2;

    explicit HUDCostumesOp(void* paramData);
    ~HUDCostumesOp() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    void HandleInputEvent(InputEvent* event);
    void UpdateSelection();
    void UpdateHighlights();
    void UpdateButtonHelper();
    void HandleEquip();
    void HandleBuy();

    // Reads a parameter block (its first word the block's size); false when the records'
    // array does not fit (no records then).
    static bool ParseBlock(const uint8_t* block, size_t size, CostumesBlock& out);
    // Whether a costume is listed at all: ids 5, 7, 14, 15 and 29 to 58 never are; 1 to 4 and 9
    // to 12 only with the earlier game's save.
    static bool IsListed(uint32_t costume, bool earlierGame);
    static bool IsViewed(uint32_t costume);
    // The prompt mask for a costume's look and whether it is equipped.
    static uint32_t PromptMask(uint8_t look, bool equipped);

    // Read access for tests.
    uint32_t GetCount() const { return muiCount; }
    int32_t GetSelected() const { return miSelected; }
    uint32_t GetRecordOf(uint32_t item) const { return item < kMaxItems ? mauiItemMap[item] : 0xFFFFFFFFu; }
    uint8_t GetDataReady() const { return mucDataReady; }
    const HUDGalleryDetailsData& GetDetails(uint32_t item) const { return maDetails[item < kMaxItems ? item : 0]; }
    const CostumesBlock& GetBlock() const { return mBlock; }
    uint8_t LookOf(uint32_t item) const;
    uint32_t GetLastPrompt() const { return muiLastPrompt; }
    uint32_t GetEquipId() const { return muiEquipId; }
    uint32_t GetBuyId() const { return muiBuyId; }
    uint32_t GetNoKeysId() const { return muiNoKeysId; }

private:
    void EnterPrepareData(uint32_t previous);
    void UpdatePrepareData(float dt);
    void EnterIntro(uint32_t previous);
    void UpdateIntro(float dt);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void ExitIdle(uint32_t next);
    void OnSelectorClosed();
    void ShowWindows(bool show) const;
    const CostumeRecord* RecordOf(uint32_t item) const;
    void SendToMenu(uint32_t message, void* data) const;

    uint32_t mauiItemMap[kMaxItems];
    int32_t miPrevious;
    int32_t miSelected;
    uint32_t muiCount;
    ChoiceWindowComponent mEquip;
    uint32_t muiEquipId;
    ChoiceWindowComponent mBuy;
    uint32_t muiBuyId;
    TextWindowComponent mNoKeys;
    uint32_t muiNoKeysId;
    uint32_t muiInputMask;
    uint8_t mucFading;
    uint8_t mucShown;
    uint8_t mucDataReady;
    HUDGalleryDetailsData maDetails[HUDGenericSelector::kMaxItems];
    HUDGenericSelectorData mSelector;
    CostumesBlock mBlock;
    const void* mpParams;
    HUD mFrame;
    HUD mKeyCount;
    HUD mKeyFrame;
    bool mbInputRegistered;
    uint32_t muiLastPrompt;
};
