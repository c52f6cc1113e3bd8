// The base of the turret stands: the placed object that carries turret weapons. Init copies each
// weapon of its stand data (in data order, until a CRC of -1; at most kMaxWeapons), hands each a
// CannonOwnerData and attaches it at its bone; Off / Active switch the weapons and run the
// movement hooks of the derived stands; auto-deactivation by distance; a line-of-sight test of
// one ray at most every 10 frames. Writes "F<frame> <stand> state <a> -> <b>" (state names) on
// channel turret.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

struct AnimCueEnd_MsgData;

class BaseStand : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Off, kState_Active, kStateCount };
    // BaseStandParams: uiStandDataCRC, uiStartActive.
    static constexpr uint32_t kOffStandData = 0x0C, kOffStartActive = 0x10;
    // StandData: aWeapons (the weapon list) and uiIdleAnimCRC.
    static constexpr uint32_t kOffWeapons = 0x0C, kOffIdleAnim = 0x18;
    static constexpr uint32_t kMaxWeapons = 31;
    static constexpr uint32_t kGroupMask = 0xA000;
    static constexpr uint32_t kNoBone = 255;
    static constexpr uint32_t kSightFrames = 10;
    static constexpr uint8_t kFlag_OwnerMode = 1, kFlag_WeaponsOn = 2, kFlag_TargetVisible = 4, kFlag_Reset = 8;

    explicit BaseStand(void* paramData);
    BaseStand(uint32_t stateCount, void* paramData);
    ~BaseStand() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    virtual void InitPhysic();
    virtual void InitAnims();
    virtual void InitMatAnims();
    virtual void Reset();
    virtual void EnterActiveImp(uint32_t previous);
    virtual void UpdateActiveImp(float dt);
    virtual void ExitActiveImp(uint32_t next);
    virtual void StartMovement();
    virtual void UpdateMovement(float dt);
    virtual void EndMovement();
    virtual void ResetMovement();
    virtual void HandleAnimEnd(AnimCueEnd_MsgData* message);
    virtual void HandleAutoDeactivation(bool active);
    // The state's name for the log (null: none).
    virtual const char* StateName(uint32_t state) const;

    void ActivateChild(bool on);
    void PlayAnim(uint32_t index, uint32_t mode);
    bool CanSeeTarget();
    void InitAutoDeactivate();

    uint32_t WeaponCount() const { return muiWeaponCount; }
    GameObjHandle Weapon(uint32_t i) const { return i < muiWeaponCount ? mahWeapons[i] : kInvalidGameObjHandle; }
    uint8_t Flags() const { return mucFlags; }
    float PauseTimer() const { return mfPauseTimer; }
    const char* Name() const { return mszName; }
    void SetTarget(GameObjHandle target, uint32_t bone) { mhTarget = target, muiTargetBone = bone; }

protected:
    void Construct();
    void CreateChild(uint32_t element);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);
    // Logs the change and asks for it.
    void GoTo(uint32_t state);
    // The target's bone position (its object's without a bone); false without a living target.
    bool ReadTargetPoint(BUVector3& out) const;
    // The target's answer to kMsg_IsMainAbilityActive (0 when it does not answer).
    bool TargetMainAbilityActive() const;
    // The controlled universe's hero and his aim bone (-1 / 255 when none).
    void TakeControlledHero();
    // The last weapon slot a stand may fill (derived stands that keep other handles at the end
    // of the array lower it).
    uint32_t muiWeaponLimit = kMaxWeapons;

    uint32_t muiWeaponCount = 0;
    GameObjHandle mahWeapons[kMaxWeapons] = {};
    AnimTreeHelper mAnimTree;
    const uint32_t* mpAnimTable = nullptr;
    trigger::Block mParams;
    trigger::Block mStandData;
    float mfPauseTimer = 0.0f;
    float mfStateTimer = 0.0f;
    GameObjHandle mhSyncGroup = kInvalidGameObjHandle;
    uint32_t muiActivationState = kState_Active;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    uint32_t muiTargetBone = kNoBone;
    uint32_t muiLastSightFrame = 0;
    bool mbSightTested = false;
    uint8_t mucFlags = 0;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    char mszName[48] = "";
};
