// An essence orb: copied from the orb template by the essence launcher, it flies out along its
// launch velocity, homes onto the controlled hero and grants currency (type 0) or health
// (type 1) when it arrives, then disappears 2 s later. Writes "collect" grant and essence lines.
// Its logic may run on a worker thread; messages to others are posted.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class VelkarEssence : public BaseLogic {
public:
    static constexpr uint32_t kState_WaitToSpawn = 0, kState_Homing = 1, kState_Spawning = 2, kState_PickedUp = 3,
                              kState_WaitToDie = 4, kStateCount = 5;
    static constexpr uint32_t kType_Currency = 0, kType_Health = 1;
    static constexpr uint32_t kTimer_Kill = 1, kTimer_Spawn = 2;
    static constexpr uint32_t kGroupMask_Flying = 0x2002;
    static constexpr uint32_t kMsg_ChooseTrail = 0x391E274Eu;
    static constexpr uint32_t kOffCurrencyFx = 32, kOffHealthFx = 36;
    static constexpr float kDieDelay = 2.0f;
    static constexpr float kMaxSpawnJitter = 0.05f;
    static constexpr float kTargetJitter = 0.2f;
    static constexpr float kArrivedDistance = 1e-6f;
    // The four trails: small currency, small health, big currency, big health.
    static constexpr uint32_t kTrailCRCs[4] = {0xC03B3514u, 0x79217A0Eu, 0x4D49803Du, 0xD67B0C92u};
    static constexpr float kTrailWidths[4] = {0.07f, 0.07f, 0.2f, 0.2f};

    // SetProperties's record (24 bytes): type, count, spawn direction (its length is the spawn
    // acceleration) and the delay before the flight starts.
    struct Properties {
        uint32_t uiType;
        uint32_t uiCount;
        float afDirection[3];
        float fDelay;
    };
    static_assert(sizeof(Properties) == 24, "the properties record is 24 bytes");
    // The member-call payload that carries it: the call's id, a reserved word, the record's
    // size, then the record.
    struct PropertiesCall {
        uint32_t uiCall;
        uint32_t uiReserved;
        uint32_t uiSize;
        Properties record;
    };

    static float smfInitImpulseDuration;
    static float smfFollowDelay;
    static float smfConvergeAccelVelkarEssence;
    static float smfPickUpDist;
    static uint32_t smuiHealthThresholdForBigCollectible;
    static uint32_t smuiMoneyThresholdForBigCollectible;
    static uint32_t smuiInstanceCount;
    static BXVector3 smvTargetOffset;

    explicit VelkarEssence(void* paramData);
    ~VelkarEssence() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Stores type, count and direction, draws the spawn duration (0 to 0.05 s, drawn anew on
    // every call), starts the spawn timer with the delay, asks for the trail and activates.
    void SetProperties(const Properties& record);
    // The member call that reaches SetProperties (the launcher's message payload).
    static PropertiesCall MakePropertiesCall(const Properties& record);
    // The call's marker: reached without a record (through the plain member-call route) it
    // refuses (0).
    uint32_t ReceiveProperties(uint32_t) { return 0; }
    // Grants `count` of `type` (with the pick-up effect when `fx`). Main thread.
    void Pickup(uint32_t type, int32_t count, bool fx);
    // Currency: a positive count is added; a negative one is taken when more is held than its
    // magnitude, else the count becomes 0 (no notification then). Answers the new count.
    static uint32_t ApplyCurrency(uint32_t held, int32_t count, bool& notify);
    // The homing's share of the launch impulse at `time`: (1-u)^3 + 3(1-u)^2 u, u = time/1.35;
    // 0 beyond 1.35 s.
    static float ImpulseFactor(float time);
    // The trail kind: 0 small currency, 1 small health, 2 big currency, 3 big health.
    static uint32_t TrailKind(uint32_t type, uint32_t count);
    // Reads both thresholds from the reward table while either is unset.
    static void ReadThresholds();
    static void ResetStatics();

    float GetSpawnDuration() const { return mfSpawnDuration; }
    uint32_t GetType() const { return muiType; }
    uint32_t GetCount() const { return muiCount; }

private:
    void EnterWaitToSpawn(uint32_t);
    void EnterSpawning(uint32_t);
    void UpdateSpawning(float dt);
    void EnterHoming(uint32_t);
    void UpdateHoming(float dt);
    void EnterPickedUp(uint32_t);
    void UpdatePickedUp(float dt);
    void EnterWaitToDie(uint32_t);
    void ChooseTrail();
    BXVector3 OwnPos() const;
    void MoveTo(const BXVector3& p);
    BXVector3 HeroTarget() const;

    BXVector3 mvImpulse;
    float mfHomingSpeed = 0.0f;
    float mfTime = 0.0f;
    BXVector3 mvVelocity;
    float mfSpawnAccel = 0.0f;
    float mfSpawnDuration = 0.0f;
    uint32_t muiType = 0xFFFFFFFFu;
    uint32_t muiCount = 0;
    BXVector3 mvDirection;
    BXVector3 mvTargetOffset;
    BXVector3 mvLook;
    uint32_t muiTrail = 0xFFFFFFFFu;
};
