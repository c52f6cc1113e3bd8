// Spawns essence orbs in a burst from a launch request: the health orbs first, then the currency
// orbs, each after a random share of a gap that keeps a burst within about a second; with the
// orbs flag clear or 5 orbs alive the rewards are granted at once through the orb template.
// Writes "[pickable]" launch, orb and grant lines. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// kMsg_LaunchVelkarEssences's payload (48 bytes).
struct LaunchVelkarEssencesData {
    uint32_t uiHealthCount = 0;
    uint32_t uiCurrencyCount = 0;
    uint32_t uiCurrencyAmount = 0;
    uint32_t uiHealthAmount = 0;
    BXVector3 vPosition;
    float fSpeed = 8.0f;
    BXVector3 vSpawnDirection;
    uint8_t ucOrbs = 1;
    uint8_t aucPad[3] = {0, 0, 0};
};
static_assert(sizeof(LaunchVelkarEssencesData) == 48, "the launch request is 48 bytes");

// kMsg_VelkarEssenceGrant's payload: the reward's type and amount.
struct VelkarEssenceGrantData {
    uint32_t uiType = 0;
    uint32_t uiAmount = 0;
};

class VelkarEssenceLauncher : public BaseLogic {
public:
    static constexpr uint32_t k3dObjType = 258;
    static constexpr uint32_t kGroupId = 65;
    static constexpr uint32_t kOrbTemplateCRC = 0x35962CB7u;
    static constexpr float skfMaxLaunchDelay = 0.2f;
    static constexpr uint32_t kMaxLiveOrbs = 5;
    static constexpr uint32_t kType_Currency = 0;
    static constexpr uint32_t kType_Health = 1;
    // The orb's launch velocity: the id the held-object push also uses.
    static constexpr uint32_t kMsg_SetLaunchVelocity = kMsg_PushHeldObject;
    static constexpr uint32_t kOffCurrencyCount = 12;
    static constexpr uint32_t kOffPosition = 28;

    explicit VelkarEssenceLauncher(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Posts a launch request (the calling object's position unless `position` is given).
    static void LaunchVelkarEssences(uint32_t currencyCount, uint32_t currencyAmount, uint32_t healthCount, uint32_t healthAmount,
                                     const BXVector3* position);

    // Orbs alive (the orbs' own instance count).
    static uint32_t& smuiLiveOrbs;

private:
    void Launch(const LaunchVelkarEssencesData& data);
    void CreateVelkarEssence(const LaunchVelkarEssencesData& data, uint32_t type, uint32_t amount, GameObjHandle orbTemplate,
                             float delay);
    static LaunchVelkarEssencesData Defaults();
};
