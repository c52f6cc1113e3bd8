// The registered upgrade shop: the currencies (essence and golden collectibles), the tab texts,
// the selection panel (name, price, currency icon, description, extra text) and the state table.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/HUDUpgradeBase.h"

class HUDUpgrade : public HUDUpgradeBase {
public:
    static constexpr float kFadeTime = 0.1f;

    explicit HUDUpgrade(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    bool GetRewardCategoryArgs(std::vector<RewardCategoryArgs>& out) override;
    bool HasEnoughMoney(uint32_t price, uint32_t category) override;
    void GetBarInfo(HUDGlobalsMenuData& info) override;
    void UpdateSelection() override;
    void BuyReward(int32_t price, uint32_t category) override;

    bool PriceShown() const { return mucPriceShown != 0; }
    bool ExtraShown() const { return mucExtraShown != 0; }
    // The category args the shop reads instead of its init arguments (tests); null: the init args.
    const std::vector<RewardCategoryArgs>* mpArgsOverride = nullptr;

private:
    void EnterOpenState(uint32_t previous);
    void EnterActiveState(uint32_t previous);
    void ExitActiveState(uint32_t previous);
    void EnterCloseState(uint32_t previous);
    void ExitCloseState(uint32_t previous);
    void UpdateOpenClose(float dt);
    void UpdateActive(float dt);

    ResourceHandle mahStyles[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    StringHandle mhPriceFormat = 0xFFFFFFFFu;
    HUD mName;
    HUD mPrice;
    HUD mCurrencyIcon;
    AnimatedHUD mDescription;
    AnimatedHUD mExtraPanel;
    AnimatedHUD mPricePanel;
    float mfExtraTimer = 0.0f;
    float mfPriceTimer = 0.0f;
    uint8_t mucExtraShown = 0;
    uint8_t mucPriceShown = 0;
};
