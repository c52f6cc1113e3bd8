// The special abilities' energy: a main bar that regenerates and an overflow bar filled only by
// gains beyond the main bar's maximum. Ability types 0 and 4 are toggled and consume while on,
// types 1 to 3 pay their cost at once; a perfect start of type 0 gives slow motion, a refund and
// a spell of free use. The state is static so the hero and the combo code read it directly.
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

namespace Enums {
enum SpecialAbilityType_e : uint32_t { kSpecialAbilityType_Main = 0, kSpecialAbilityType_Count = 5 };
}  // namespace Enums

// One universe's element of the manager's settings array (108 bytes), read into native fields.
struct SpecialAbilitySettings {
    static constexpr uint32_t kSize = 108;
    float fMainRegenDelay = 0.0f;
    uint32_t auiMainMaximum[4] = {0, 0, 0, 0};
    uint32_t auiOverflowMaximum[4] = {0, 0, 0, 0};
    uint32_t auiCost[Enums::kSpecialAbilityType_Count] = {0, 0, 0, 0, 0};
    uint32_t uiMainRegenRate = 0;
    float fGainFactor = 0.0f;
    float fMinToggleTime = 0.0f;
    const GLArgBlockArray<GLActionArgs>* pStartActions = nullptr;
    const GLArgBlockArray<GLActionArgs>* pStopActions = nullptr;
    float fPerfectFreeTime = 0.0f;
    float fInactivityTime = 0.0f;
    uint32_t uiOverflowDrainRate = 0;
    float fDamageDrainFactor = 0.0f;
    uint32_t uiBonusEnergy = 0;
};

class SpecialAbilityManager : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };
    enum Status_e : int32_t { kStatus_InUse = 0, kStatus_Exhausted = 1, kStatus_Regenerating = 2, kStatus_Ready = 3 };
    static constexpr uint32_t kTypeCount = Enums::kSpecialAbilityType_Count;
    static constexpr uint32_t kBarCount = 2;
    static constexpr uint32_t kMainBar = 0;
    static constexpr uint32_t kOverflowBar = 1;
    static constexpr uint32_t kHUDElement = 8;
    static constexpr uint32_t kSettingsOffset = 12;
    static constexpr uint32_t kConsumePerType = 1000;
    static constexpr float kPerfectWindow = 0.3f;

    explicit SpecialAbilityManager(void* paramData);
    ~SpecialAbilityManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Reads the controlled universe's settings, sizes and fills the bars (nothing for universe 2
    // or a missing element: one `special` line).
    void InitUniverseSettings();
    // Adds energy to the bar in use; the main bar's excess goes into the overflow bar.
    void IncreaseEnergy(uint32_t amount);
    void StartAbility(uint32_t type);
    void StopAbility(uint32_t type);
    // The perfect start test: true when it was granted.
    bool TryPerfect();
    // The settings in use (null before a universe's settings were read).
    const SpecialAbilitySettings* GetSettings() const { return mbHasSettings ? &mSettings : nullptr; }
    // Returns every static to its initial value (tests and a new session).
    static void ResetStatics();

    static EnergyHelper smMainAbilityEnergyHelper[kBarCount];
    static uint8_t smuiCurrentMainAbilityEnergyHelper;
    static uint8_t smuiMainAbilityEnergyHelperCount;
    static uint8_t smbEnableInfiniteMainAbility;
    static uint8_t smCurrentUsedAbility;
    static int32_t smiCurrentStatus;
    static float smfAbilityMinToggleTime;
    static float smfAbilityLastToggleTime[kTypeCount];
    static uint32_t smuiMainAbilityCost[kTypeCount];
    static GameObjHandle smhMe;
    static GameObjHandle smhVelkarManObj;
    static uint32_t smuiSpecialEnergyRewardType;
    static float smfPerfectFreeTime;
    static float smfPerfectCooldownTime;
    static float smfInactivityTime;

private:
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    bool ReadSettings(uint32_t universe);
    void EndPerfect();
    void SetConsumeRates(uint32_t perSecond);
    uint32_t ActiveTypeCount() const;
    bool HeroAlive() const;
    void SendHero(uint32_t message, uint32_t word) const;
    void SendHUD(uint32_t message, void* data) const;
    void Exhaust(bool notify);
    void SendActions(const GLArgBlockArray<GLActionArgs>* actions) const;

    float mfExhaustionCooldown;
    SpecialAbilitySettings mSettings;
    const uint8_t* mpSettingsElement;  // the controlled universe's element of the block
    bool mbHasSettings;
};
