// Loose physical props used as effects: the body and its collision primitives set up from the
// parameter block, an idle loop sound and idle effect, a grinding sound while sliding on the
// ground, a random lifetime, a fade-out, then destruction (a copy) or deactivation (a level
// object). FXPhysicObjectSpawner throws copies of such props from a point or a bone.
// Log (`fx`): "F<frame> physobj <name> fade|dead", "F<frame> physspawner <name> spawn <n> (live <l>)".
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

struct PhysicPrimCollision_MsgData;
struct PhysicPrimCollisionWithEnv_MsgData;

class FXPhysicObject : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kState_FadeOut = 1 };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr size_t kOffPhysicsOff = 16;
    static constexpr size_t kOffMass = 20;
    static constexpr size_t kOffGroupA = 24;
    static constexpr size_t kOffGroupB = 28;
    static constexpr size_t kOffApplyMass = 36;
    static constexpr size_t kOffPrimitives = 40;
    static constexpr size_t kOffExtraBit = 44;
    static constexpr size_t kOffAngularDamping = 48;
    static constexpr size_t kOffFriction = 52;
    static constexpr size_t kOffLinearSleep = 56;
    static constexpr size_t kOffBodyMass = 60;
    static constexpr size_t kOffLastParam = 64;
    static constexpr size_t kOffRestitution = 68;
    static constexpr size_t kOffGravity = 72;
    static constexpr size_t kOffKeepIdle = 84;
    static constexpr size_t kOffAngularSleep = 96;
    static constexpr size_t kOffLinearDamping = 100;
    static constexpr size_t kOffIdleCue = 104;
    static constexpr size_t kOffGrindVariable = 108;
    static constexpr size_t kOffGrindCue = 124;
    static constexpr size_t kOffQueryValue = 128;
    static constexpr size_t kOffQueryFlag = 132;
    static constexpr size_t kOffIdleEffect = 136;
    static constexpr size_t kOffLifetimeMin = 140;
    static constexpr size_t kOffLifetimeMax = 144;
    static constexpr size_t kOffFadeMin = 148;
    static constexpr size_t kOffFadeMax = 152;
    static constexpr size_t kOffCollideObjects = 156;
    static constexpr size_t kBlockSize = 160;
    static constexpr uint32_t kMaxPrimitives = 32;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;
    static constexpr uint8_t kFlag_Touched = 0x01;
    static constexpr uint8_t kFlag_Physics = 0x02;
    static constexpr uint8_t kFlag_Grinding = 0x04;

    explicit FXPhysicObject(void* paramData);
    ~FXPhysicObject() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void InitPhysic();
    virtual void InitArgs();
    virtual void Reset();
    virtual void HandlePhysicPrimCollision(PhysicPrimCollision_MsgData* data);
    virtual void HandlePhysicPrimCollisionWithEnv(PhysicPrimCollisionWithEnv_MsgData* data);
    virtual bool CanHandleColl() const { return muiState == kState_Active; }

    // The speed that plays the grinding sound at full scale for a prop of mass `mass`.
    static float GrindFullScaleSpeed(float mass);
    // The object and environment collision flags of a primitive set up by InitPhysic: a flag
    // word with bit 31 set stands as it is; otherwise 0x201 (or 0) and 0x2000001. The extra bit
    // adds 4 to both.
    static void PrimitiveFlags(uint32_t objFlags, uint32_t envFlags, bool collideObjects, bool extraBit,
                               uint32_t* objOut, uint32_t* envOut);

    uint32_t State() const { return muiState; }
    uint8_t Flags() const { return mucFlags; }
    float FadeTime() const { return mfFadeTime; }
    float FullScaleSpeed() const { return mfGrindFullSpeed; }
    uint32_t LifetimeTimer() const { return muiLifeTimer; }
    GameObjHandle Spawner() const { return mhSpawner; }

private:
    void EnterActive(uint32_t from);
    void UpdateActive(float dt);
    void ExitActive(uint32_t to);
    void EnterFadeOut(uint32_t from);
    void UpdateFadeOut(float dt);
    void GoTo(uint32_t state);
    void StartFXIdle();
    void EndOfLife();
    void LifetimeEnded();
    void SFXHandleEnvCollisionAudio();
    void HandleEnableFollowPos(bool on);
    void EnableNoCRFlag(bool on);
    void DisableCollision(bool on);
    void KillLifeTimer();
    bool HasBody() const;
    // The listed primitives' indices (every primitive when the list is empty); their number.
    uint32_t PrimitiveIndices(uint32_t* out) const;
    float BlockFloat(uint32_t offset, float fallback, const char* field) const;

    void* mpBlock;
    uint32_t muiFollowModule;
    uint32_t muiDamperModule;
    uint32_t muiStartState;
    BUVector3 mvStartUp;
    BUVector3 mvStartAt;
    BUVector3 mvStartPos;
    ResourceHandle mhIdleCue;
    ResourceHandle mhGrindCue;
    BUVector3 mvLinearVelocity;
    float mfSpeed;
    float mfPrevSpeed;
    BUVector3 mvAngularVelocity;
    float mfAngularSpeed;
    float mfPrevAngularSpeed;
    AudioHandle mhGrindSound;
    uint32_t muiGrindVariable;
    uint32_t muiIdleFrames;
    uint32_t muiLastFrame;
    float mfGrindFullSpeed;
    float mfFadeTimer;
    AudioHandle mhIdleSound;
    FXResultSlot mIdleEffect;
    float mfHorizontalRadius;
    float mfSavedDamping;
    float mfFadeTime;
    uint32_t muiLifeTimer;
    GameObjHandle mhSpawner;
    uint8_t mucFlags;
    uint32_t muiState;
};

class FXPhysicObjectSpawner : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Spawning = 0 };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr size_t kOffEffects = 12;
    static constexpr size_t kOffMaxLive = 16;
    static constexpr size_t kOffIntervalMin = 20;
    static constexpr size_t kOffIntervalMax = 24;
    static constexpr size_t kOffGroups = 28;
    static constexpr size_t kOffMaxTotal = 32;
    static constexpr size_t kOffLifetimeMin = 36;
    static constexpr size_t kOffLifetimeMax = 40;
    static constexpr size_t kBlockSize = 44;
    // A spawn group: bone at 12, yaw max 16, pitch max 20, spin max 24, speed min 28, max 32,
    // templates 36, yaw min 40, pitch min 44, spin min 48.
    static constexpr uint32_t kGroupBytes = 52;
    static constexpr uint32_t kEffectBytes = 16;
    static constexpr uint32_t kMaxList = 32;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;

    explicit FXPhysicObjectSpawner(void* paramData);
    ~FXPhysicObjectSpawner() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t Total() const { return muiTotal; }
    uint32_t Live() const { return muiLive; }
    uint32_t State() const { return muiState; }

private:
    void EnterSpawning(uint32_t from);
    void UpdateSpawning(float dt);
    void ExitSpawning(uint32_t to);
    void Reset();
    void SpawnObject();
    void GoTo(uint32_t state);
    float Block(uint32_t offset, float fallback, const char* field) const;

    void* mpBlock;
    uint32_t muiTimer;
    float mfCountdown;
    uint32_t muiTotal;
    uint32_t muiLive;
    uint32_t muiState;
};
