// The saving icon (HUD element 15): shown while the game loads or saves, for at least one
// second, and for at least three once it has been visible for one. The save-game manager
// switches it with SetActive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Misc/AnimationUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDSaving : public BaseLogic {
public:
    static constexpr uint32_t kElementId = 15;
    static constexpr uint32_t kIconWindowCRC = 0x8F486A0Cu;
    static constexpr uint32_t kParamsCRC = 0x7054D090u;
    // Where its flip-book starts in that block: the block is also the legal warning page's save
    // icon (its type word, its frames at 12 and their time at 16), so the flip-book follows them.
    static constexpr size_t kFlipBookAt = 20;
    enum State : uint32_t { kEnabled = 0, kDisabled = 1 };

    explicit HUDSaving(void* paramData);
    ~HUDSaving() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Sends kMsg_SavingActive at once to the object of element 15.
    static void SetActive(bool active);

    bool IsActive() const { return mbActive != 0; }
    float GetTimeShown() const { return mfTimeShown; }
    float GetMinimum() const { return mfMinimum; }

private:
    void EnterEnabled(uint32_t);
    void UpdateEnabled(float dt);
    void EnterDisabled(uint32_t);

    HUD mIcon;
    AnimationUtil::TextureAnim mFlipBook;
    uint8_t mbActive = 0;
    float mfTimeShown = 0.0f;
    float mfMinimum = 1.0f;
};
