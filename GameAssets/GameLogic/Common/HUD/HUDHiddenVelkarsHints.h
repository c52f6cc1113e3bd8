// The hidden-collectible hint panel (HUD element 26): one icon per hidden collectible of the
// current game session, collected or not, and the hint text of the selected one; two logic
// inputs move the selection. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/HUD/HUDCollectibleElement.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDHiddenVelkarsHints : public HUDCollectibleElement {
public:
    static constexpr uint32_t kElementId = 26;
    static constexpr uint32_t kBaseWindowCRC = 0x5B0C9B0Bu;
    static constexpr uint32_t kHintTextCRC = 0xB8F3B3DCu;
    static constexpr uint32_t kIconTemplateCRC = 0xB5B3F22Du;
    static constexpr uint32_t kSelectSoundCRC = 0x46DE054Au;
    static constexpr uint32_t kTexCollected = 0xFB2E9928u;
    static constexpr uint32_t kTexCollectedSelected = 0x996B42D0u;
    static constexpr uint32_t kTexMissing = 0xDB3E95EEu;
    static constexpr uint32_t kTexMissingSelected = 0xB5656597u;
    static constexpr uint32_t kMaxIcons = 10;
    static constexpr uint32_t kInputLeft = 63;
    static constexpr uint32_t kInputRight = 64;
    static constexpr float kRepeatTime = 0.2f;

    explicit HUDHiddenVelkarsHints(void* paramData);
    ~HUDHiddenVelkarsHints() override;
    void Init() override;

    // Reads the current session's hidden collectibles; false (and back to Disabled) when the
    // session is not found or has none.
    bool SyncHiddenVelkars();
    int32_t GetCount() const { return miCount; }
    int32_t GetSelected() const { return miSelected; }
    uint16_t GetCollectedFlags() const { return muiCollected; }

protected:
    void OnEnterIn() override;
    void OnEnterActive() override;
    void OnUpdateActive(float dt) override;
    bool ShowSetsVisibility() const override { return false; }

private:
    void RefreshHUDValues();
    void UpdateSelection();
    ResourceHandle TextureFor(int32_t slot, bool selected) const;

    HUD mHintText;
    HUD mIconTemplate;
    HUD maIcons[kMaxIcons];
    uint16_t muiCollected = 0;
    int32_t miCount = 0;
    StringHandle mahHints[kMaxIcons];
    int32_t miSelected = 0;
    int32_t miPrevious = 0;
    float mfRepeat = 0.0f;
    ResourceHandle mhSelectSound = 0xFFFFFFFFu;
    ResourceHandle mahTextures[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};
