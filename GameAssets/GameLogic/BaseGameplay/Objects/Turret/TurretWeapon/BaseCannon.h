// The base of the turret weapons a stand carries. The placed weapon is a template; a copy made
// by its stand (no name CRC) runs the Attack / Wait cycle, plays the attack cue, keeps its target
// (the controlled hero unless retargeted) and hits it at most once per hit interval. Writes
// "F<frame> <weapon> attack|wait" and "F<frame> <weapon> hit <target> dmg <d>" on channel
// turret; a copy goes by its template's name.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct Timer_MsgData;

// What the stand tells its weapon (kMsg_WeaponSetOwnerData, 12 bytes).
struct CannonOwnerData {
    static constexpr uint32_t kWireSize = 12;
    GameObjHandle hOwner = kInvalidGameObjHandle;
    uint32_t hAttackCue = 0xFFFFFFFFu;
    uint8_t ucOwnerMode = 0;
    uint8_t bOwnerUpdates = 0;
    uint8_t aucPad[2] = {0, 0};
};
static_assert(sizeof(CannonOwnerData) == CannonOwnerData::kWireSize);

class BaseCannon : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Attack, kState_Wait, kStateCount };
    // BaseCannonParams: fAttackDuration, fWaitDuration.
    static constexpr uint32_t kOffAttackDuration = 0x0C, kOffWaitDuration = 0x10;
    static constexpr uint32_t kGroupMask = 0x1002000;
    static constexpr uint32_t kNoBone = 255;
    static constexpr float kHitIntervalMargin = 0.05f;

    explicit BaseCannon(void* paramData);
    BaseCannon(uint32_t stateCount, void* paramData);
    ~BaseCannon() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    virtual void StartAttack();
    virtual void StopAttack();
    virtual void UpdateWeapon(float dt);
    virtual void SetOwnerData(const CannonOwnerData& data);
    virtual void HitTarget(HitData& hit);
    virtual float GetHitInterval();
    virtual void HandleHitResult(const HitDataResult* result);
    virtual int32_t HandleTimer(const Timer_MsgData* timer);

    void Reset();
    bool IsCopy() const { return mbCopy; }
    const CannonOwnerData& OwnerData() const { return mOwnerData; }
    GameObjHandle Target() const { return mhTarget; }
    uint32_t TargetBone() const { return muiTargetBone; }
    GameObjHandle RingEntry() const { return mHitHelper.mahHitList[0]; }
    float StateTimer() const { return mfStateTimer; }
    const char* Name() const { return mszName; }

protected:
    void InitPhysic();
    void EnterAttack(uint32_t previous);
    void UpdateAttack(float dt);
    void ExitAttack(uint32_t next);
    void EnterWait(uint32_t previous);
    void UpdateWait(float dt);
    void SetTarget(GameObjHandle target, uint32_t bone);
    // The controlled hero and his aim bone (255 without a controlled universe).
    void TakeControlledHero();
    // The world position of the target's bone (its object's position without a bone); false
    // without a target.
    bool TargetPoint(BUVector3& out);
    void NameSelf();
    // A hit from a definition of level data: its fields, the weapon as attacker and source, the
    // short cool-down flag, the given origin.
    HitData DefinitionHit(const HitDefinition& definition, const BUVector3& origin) const;
    void Start();
    void Stop();

    float mfAttackDuration = 0.0f, mfWaitDuration = 0.0f;
    CannonOwnerData mOwnerData;
    uint32_t muiHitTimer = 0;
    uint32_t mhAttackSound = 0xFFFFFFFFu;
    HitHelper<1> mHitHelper;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    uint32_t muiTargetBone = kNoBone;
    float mfStateTimer = 0.0f;
    bool mbCopy = false;
    bool mbRetargeted = false;  // the target came from kMsg_MainAbilityRetarget
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    char mszName[48] = "";
};
