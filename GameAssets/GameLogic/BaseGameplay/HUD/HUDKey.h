// HUD element 31: up to three collected key icons that fly in from a reference window and fade
// out when a key is used; the key objects tell it. Writes `gamehud` lines "keys <n>".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Misc/AnimationUtil.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDKey : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 31;
    static constexpr uint32_t kBaseWindowCRC = 0x772AC13Cu;
    static constexpr uint32_t kReferenceWindowCRC = 0x14100BE1u;
    static constexpr uint32_t kIconCount = 3;
    static constexpr uint32_t kIconWindowCRCs[kIconCount] = {0x6BA7E81Au, 0x67602411u, 0x582F0458u};
    static constexpr float kFlyTime = 1.0f;
    static constexpr float kFlyDelay = 0.6f;
    static constexpr float kFadeTime = 0.2f;

    explicit HUDKey(void* params);
    ~HUDKey() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Update(float dt) override;
    virtual void Reset();

    uint32_t GetKeyCount() const { return muiKeys; }

private:
    void IncrementCollectedKeyCount();
    void ActivateHud(bool show, uint32_t icon);

    AnimatedHUD maIcons[kIconCount];
    AnimationUtil::ColorAnim maFades[kIconCount];
    float mafFadeTimers[kIconCount];
    bool mabFading[kIconCount];
    uint32_t muiKeys;
};
