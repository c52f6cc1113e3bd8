// HUD element 18: a bar that empties while the player has control (no busy flag of kind 2, the
// input mask allowing 0x180, not paused), driven by the security door and the web pull puzzle
// through messages, or started by an action. It hides when it reaches 0 unless paused.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDDoorTimer : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 18;
    static constexpr uint32_t kBaseWindowCRC = 0xD8C55AE2u;
    static constexpr uint32_t kBarWindowCRC = 0x9FC3038Au;
    static constexpr uint32_t kInputs = 0x180;

    // The bar's width for a remaining and a total time: remaining / total, 0 for a total of 0
    // or below (or a ratio that is not a number).
    static float BarWidth(float remaining, float total);

    explicit HUDDoorTimer(void* params);
    ~HUDDoorTimer() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void Appear() override;
    void EndDisappear() override;
    float GetFadeTime() override { return 0.3f; }
    void Update(float dt) override;
    void SetElementAlpha(float alpha) override;

    float GetRemaining() const { return mfRemaining; }

private:
    float mfTotal;
    float mfRemaining;
    bool mbPaused;
};
