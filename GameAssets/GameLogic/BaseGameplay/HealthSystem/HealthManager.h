// The player's health: one bar (an EnergyHelper) sized by the health block's first bar and the
// reward upgrades, damaged and healed by message, regenerating after a delay along a curve the
// regen block names, telling the controlled hero when the total crosses 25% and 10% of the
// maximum. It registers as its universe's health manager in the player data. Each change of the
// total writes "F<frame> health <total>/<max>" on the "hero" channel; its own lines ("damage",
// "below25", "below10", "above25", "above10", "healed", "full", "regen <total>") go to "health".
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class HealthManager : public BaseLogic {
public:
    // kMsg_InflictDamage's damage taking all the health.
    static constexpr uint32_t kAllHealth = 0xFFFFFFFFu;
    static constexpr uint32_t kHealthHUDElement = 5;
    static constexpr uint8_t kReminder_LowHealth = 13;
    // The engine message that re-reads the regen parameters from the stored resource.
    static constexpr uint32_t kMsg_ReloadRegenParams = 104;
    static constexpr uint32_t kCurveResourceType = 27;
    enum State_e : uint32_t { kState_Active = 0, kStateCount };

    // kMsg_InflictDamage: the damage (what could not be taken on return) and the died byte.
    struct HealthManagerInflictDamageMsgData {
        uint32_t uiDamage = 0;
        uint8_t ucFlag = 0;  // in: 0; out: 1 when the health ran out
    };
    static_assert(sizeof(HealthManagerInflictDamageMsgData) == 8, "the damage request is 8 bytes");
    // kMsg_GetHealthBar: the bar's index in, its EnergyHelper's address out (null for none).
    struct GetHealthBarMsgData {
        uint32_t uiBar = 0;
        EnergyHelper* pBar = nullptr;
    };

    explicit HealthManager(void* paramData);
    ~HealthManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Takes damage over the bars; `damage` keeps what could not be taken. True when the player
    // died (bar 0 emptied).
    bool InflictDamage(uint32_t& damage);
    // Heals `amount` (nothing for the dead); answers the part not taken.
    uint32_t Heal(uint32_t amount);
    void FullHeal();
    // Sets the total (clamped to the maximum).
    void SetTotal(uint32_t total);
    void UpgradeMaxHealth();
    void InitHealthBars();
    void InitHealthRegenParams();
    void UpdateActive(float dt);
    void EnterActive(uint32_t previous);

    uint32_t GetTotal() const { return mBar.GetCurrent(); }
    uint32_t GetMaxHealth() const { return mBar.GetMaximum(); }
    const EnergyHelper& Bar() const { return mBar; }
    uint32_t BarCount() const { return muiBarCount; }
    uint32_t HealthCategory() const { return muiHealthCategory; }
    uint32_t RegenCategory() const { return muiRegenCategory; }

private:
    void ReadBars();
    void LowHealthReminder(uint32_t before, uint32_t after);
    void ThresholdsUp(uint32_t before, uint32_t after);
    void RefreshHUD();
    void Changed(uint32_t before);
    void TellHero(uint32_t message, const char* line);
    void TakeRegenBlock();

    EnergyHelper mBar;
    uint32_t muiCurrentBar = 0;
    uint32_t muiBarCount = 0;
    ResourceHandle mhRegenParams = 0xFFFFFFFFu;
    const void* mpRegenBlock = nullptr;
    uint32_t muiHealthCategory = 4;
    uint32_t muiRegenCategory = 4;
    float mfMaxScale = 1.0f;
    float mfRegenScale = 1.0f;
    [[maybe_unused]] uint8_t mucSpare = 0;
    uint8_t mucLowHealthReminder = 1;
    uint32_t muiBaseMaximum = 0;
    bool mbValid = false;
};
