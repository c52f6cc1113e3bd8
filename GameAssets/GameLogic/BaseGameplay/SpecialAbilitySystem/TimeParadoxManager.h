// The time paradox's flux: collected while its reward is unlocked, saved in the player record,
// and spent by the flux attack, which copies the sphere object and drains the flux to zero
// over the attack time. Locking and the infinite mode refuse changes. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// kMsg_FluxRatio to HUD element 6 (8 bytes).
struct HUDTimeParadoxFluxData {
    float fRatio = 0.0f;
    uint32_t uiImmediate = 0;
};
static_assert(sizeof(HUDTimeParadoxFluxData) == 8, "the flux ratio record is 8 bytes");

class TimeParadoxManager : public BaseLogic {
public:
    enum State_e : uint32_t { kState_FluxDepletion = 0, kStateCount = 1 };
    static constexpr uint32_t kHUDElement = 6;
    static constexpr uint32_t kSphereType = 257;
    static constexpr uint32_t kSphereCRC = 0xEDC417B8u;
    static constexpr uint32_t kGroupBits = 0x4002;
    static constexpr uint32_t kGroupId = 1;

    explicit TimeParadoxManager(void* paramData);
    ~TimeParadoxManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The attack's length for a flux count: shortest + t x (longest - shortest), with
    // t = (flux - m) / (maximum - m) clamped to [0, 1] and m = (maximum x share) truncated
    // (t = 1 when maximum = m).
    static float AttackTime(uint32_t flux, uint32_t maximum, float longest, float shortest, float share);

    // Adds flux (needs the reward, room, no lock and no infinite mode); false when refused.
    bool AddFlux(uint32_t amount);
    // Sets the flux (refused while locked or infinite); false when refused.
    bool SetFlux(uint32_t amount, bool immediate);
    bool CanStartFluxAttack() const;
    void StartFluxAttack();
    // The level's respawn: unlocked, the saved count back, no sphere, idle.
    void Respawn();
    uint32_t GetDrainRate() const { return muiDrainRate; }

    static EnergyHelper smTimeParadoxFluxBar;
    static uint8_t smbLocked;
    static uint8_t smbInfiniteFluxCheatOn;
    static GameObjHandle smhMyHandle;
    static GameObjHandle smhCurrentSphere;

private:
    void EnterDepletion(uint32_t previous);
    void UpdateDepletion(float dt);
    void ExitDepletion(uint32_t next);
    // Sends the ratio to the HUD and saves the count (outside challenge mode 1).
    void FluxChanged(bool immediate);

    uint32_t muiDrainRate;
    float mfAttackTime;
    float mfDrainRemainder;
    float mfLongest;
    float mfShortest;
    float mfShare;
};
