// The 3150 hero's combat ghost: a translucent copy of the hero that a ghost strike
// (kMsg_GhostStrike {strike flag, target}) activates at the hero's place and sends at an enemy
// with the hero's special attack: a charge effect, then a dash along the dash curve to 1.5 m past
// its target (following a moving target after a fifth of the dash), hitting it once on the way.
// After the dash it stands idle until the hero's ghost window deactivates it. A strike that
// cannot start (flag 1 with a killed or absent target) deactivates it at once; a strike with flag
// 0 leaves it active and idle.
//
// Lines on "heroobj": "VK3150_CombatGhost <name> strike <target>", "VK3150_CombatGhost <name>
// state <from> -> <to>", "VK3150_CombatGhost <name> at x y z" each frame of its dash and
// "VK3150_CombatGhost <name> inactive". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

class VK3150_CombatGhost : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Attack,
        kState_Inactive,
        kState_Idle,
        kState_Fall,
        kState_Land,
        kState_Combo,
        kState_ComboOutro,
        kState_SpecialAttack,
        kState_Count
    };
    static constexpr uint32_t kGroupId = 13;
    static constexpr uint32_t kGroupMask = 0x1000060;
    static constexpr uint32_t kInitGroupMask = 0x40;
    static constexpr float kMass = 75.0f;
    // Offsets of the ghost's block: gravity, ground and air thresholds, the charge effect (a
    // self-relative offset to its FXPlayArgs), the dash duration and length, the strike's damage.
    static constexpr uint32_t kParam_Gravity = 0x3C;
    static constexpr uint32_t kParam_GroundedDistance = 0x9C;
    static constexpr uint32_t kParam_AirborneDistance = 0xA4;
    static constexpr uint32_t kParam_ChargeEffect = 0x2F0;
    static constexpr uint32_t kParam_DashDuration = 0x2FC;
    static constexpr uint32_t kParam_DashLength = 0x300;
    static constexpr uint32_t kStrikeDamage = 10;

    explicit VK3150_CombatGhost(void* paramData);
    ~VK3150_CombatGhost() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void Activate();
    void Deactivate();
    // The flag word of a state; the combat states (5 to 7) decide by the ground distance d
    // against the block's thresholds.
    static uint32_t StateFlags(uint32_t state, float groundDistance, float grounded, float airborne);
    uint32_t GetPlayerStateFlags(uint32_t state);

    GameObjHandle CombatTarget() const { return mhCombatTarget; }
    uint32_t CachedFlags() const { return muiCachedFlags; }

private:
    void EnterInactive(uint32_t previous);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void EnterSpecialAttack(uint32_t previous);
    void UpdateSpecialAttack(float dt);
    void ExitSpecialAttack(uint32_t next);
    void EnterFall(uint32_t previous);
    void UpdateFall(float dt);
    void PreEnter(uint32_t next);
    void Strike(const void* data);
    void HitTarget();
    void BroadcastSpecialAttack(uint32_t on);
    void Request(uint32_t state);
    float GroundDistance() const;
    const char* Name();

    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhCombatTarget = kInvalidGameObjHandle;
    GameObjHandle mhStrikeTarget = kInvalidGameObjHandle;
    GameObjHandle mhSpecialTarget = kInvalidGameObjHandle;
    FXResultSlot mSpecialEffect;
    uint32_t muiCachedFlags = 0;
    // The state last requested (the engine answers none for an object it deactivated).
    uint32_t muiState = 0xFFFF;
    int32_t miBodyPrimitive = -1;
    BXVector3 mvDashStart, mvDashEnd, mvCarriedVelocity;
    float mfDashTime = 0.0f;
    bool mbHitDone = false;
    bool mbDashDone = false;
    bool mbPassThrough = false;
    char mszName[48] = {};
};
