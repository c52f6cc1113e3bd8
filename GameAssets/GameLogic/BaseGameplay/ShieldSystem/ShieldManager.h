// The hero's shield: a capacity sized by the shield's reward upgrades, taking damage before the
// health does (what it cannot absorb comes back as overflow), regenerating after a delay, and
// showing its condition on the shield object the hero carries (4 full, 3 at 66% and more, 2 at
// 33% and more, 1 above 0, 0 depleted) with material animations, effects and a warning sound on
// depletion. State lives in statics the carrying hero fills. The "shield" channel writes
// "condition <c>" at each change of the displayed condition and each absorption. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ShieldManager : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kStateCount };
    static constexpr uint8_t kReminder_LowShield = 12;
    static constexpr uint32_t kShieldGroups = 0x4001;

    struct ShieldData {
        uint32_t uiCapacity = 0;
        uint32_t uiCurrent = 0;
        uint32_t uiRegenRate = 0;  // per second
        uint32_t uiUpgradedCapacity = 0;
        float fRegenDelay = 0.0f;
        float fRegenDelayTimer = 0.0f;
        uint32_t uiSpare = 0;
    };
    // The handles the carrying hero fills (all -1 at start).
    enum StateHandle_e : uint32_t {
        kHandle_ShieldObj = 0,
        kHandle_Material,            // the shield material's index
        kHandle_SwapMaterial,        // the material swapped in while a condition animation plays
        kHandle_ConditionAnim0,      // five condition animations, conditions 0 to 4
        kHandle_IdleDepletedAnim = kHandle_ConditionAnim0 + 5,
        kHandle_IdleFullAnim,
        kHandle_HitAnim,
        kHandle_FxBone,
        kHandle_RegenFx,
        kHandle_RecoveryFx,
        kHandle_FullFx,
        kHandle_DepletedLoopFx,
        kHandle_DepletionFx,
        kHandle_SpareFx0,
        kHandle_SpareFx1,
        kHandle_WarningCue,
        kHandle_FxTemplate,
        kStateHandleCount
    };
    static_assert(kStateHandleCount == 21, "the shield's state holds 21 handles");
    struct ShieldStateData {
        uint32_t auiHandles[kStateHandleCount];
    };
    enum Flag_e : uint32_t { kFlag_HitAnimPlaying = 1, kFlag_SkipFillSound = 2, kFlag_RegenFxRunning = 4 };
    // kMsg_ShieldAbsorbDamage: the damage in, the overflow out.
    struct ShieldManagerDamageAbsorptionMsgData {
        uint32_t uiDamage = 0;
        uint32_t uiOverflow = 0;
    };

    static constexpr uint32_t skuiShieldGoodCondition = 66;
    static constexpr uint32_t skuiShieldFairCondition = 33;
    static constexpr uint32_t skuiShieldDepletedContition = 0;

    static ShieldData smShieldData;
    static ShieldStateData smShieldStateData;
    static uint32_t smFlags;
    static GameObjHandle smhRegenFx;
    static GameObjHandle smhDepletedFx;
    static uint32_t smhWarningSound;
    static GameObjHandle smhMe;
    // Whether the manager runs its active state (false without a manager): a shield that is
    // off takes no hit.
    static bool IsOn();

    explicit ShieldManager(void* paramData);
    ~ShieldManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The displayed condition of `current` out of `capacity` (capacity 0: depleted, 0).
    static uint8_t Condition(uint32_t current, uint32_t capacity);
    // Capacity from reward category 1 and the block; refills the shield.
    void UpdateInfo();
    // Absorbs damage; answers the overflow.
    uint32_t Absorb(uint32_t damage);
    void UpdateActive(float dt);
    void EnterActive(uint32_t previous);
    uint8_t DisplayedCondition() const { return mucCondition; }
    // Every static back to its start (tests).
    static void ResetStatics();

private:
    void Regenerate();
    void Display();
    void SwapMaterialBack();
    void PlayMaterialAnim(uint32_t anim, uint32_t mode);
    void StopMaterialAnim();
    void PlayCondition(uint8_t condition);
    GameObjHandle StartFx(uint32_t which);
    void StopFx(GameObjHandle* fx);

    uint8_t mucCondition = 0;
    float mfRegenClockScale = 1.0f;
    // The share of a point the regeneration's frames have grown beyond their whole points.
    float mfRegenRemainder = 0.0f;
    [[maybe_unused]] uint32_t muiSpare = 0;
    static ShieldManager* smpInstance;
};
