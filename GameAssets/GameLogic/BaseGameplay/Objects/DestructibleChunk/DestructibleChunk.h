// One piece of debris: a small physical copy of a chunk template that ChunkHelper and the chunk
// rain give the geometry of a sub-model, configure by messages and throw. It bounces with impact
// clicks (at most one a frame, only after it travelled far enough) and effects, hits may push it,
// and it goes after its lifetime (fading over one second), or once it has rested off screen; one
// still on screen loses its gravity and is slowed to a stop instead. Log channel "breakables":
// "F<n> chunk <h> start|impact vol <v>|fade|gone". Multithreadable logic; its effects are posted.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/PhysicsParamsArgs.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct PhysicPrimCollisionWithEnv_MsgData;

class DestructibleChunk : public BaseLogic {
public:
    static constexpr uint32_t kStateActive = 0;
    static constexpr uint32_t kStateFadeOut = 1;
    static constexpr float kFadeSeconds = 1.0f;
    static constexpr float kMaxThrowSpeed = 250.0f;
    static constexpr uint8_t kFlag_FirstImpact = 0x1;
    static constexpr uint8_t kFlag_GravityRemoved = 0x2;
    static constexpr uint8_t kFlag_Settled = 0x4;
    static constexpr uint8_t kFlag_Chunk = 0x8;
    static constexpr uint8_t kFlag_Lifetime = 0x10;
    // The parameter block's fields (offsets from the block's start).
    static constexpr uint32_t kChunkOffCue = 12, kChunkOffCurve = 16, kChunkOffVolumeVar = 20, kChunkOffFullSpeed = 24;
    static constexpr uint32_t kChunkOffMinVolume = 28, kChunkOffBounceFx = 32, kChunkOffMotionFx = 36, kChunkOffFirstImpactFx = 40;
    static constexpr uint32_t kChunkOffFirstMotionFx = 44, kChunkOffMinTravel = 48, kChunkOffSettle = 52, kChunkOffSettleTime = 56;
    static constexpr uint32_t kChunkOffSettleDamping = 60, kChunkOffSettledSpeed = 64, kChunkOffMinSpin = 68, kChunkOffMaxSpin = 72;
    static constexpr uint32_t kChunkOffPushable = 76, kChunkOffHitTypes = 80, kChunkOffHitFactor = 84, kChunkOffLifetime = 88;
    static constexpr uint32_t kChunkOffPhysics = 92;
    static constexpr uint32_t kBlockSize = 96;

    explicit DestructibleChunk(void* paramData);
    ~DestructibleChunk() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint8_t Flags() const { return mucFlags; }
    float Lifetime() const { return mfLifetime; }
    const ParamDescBlocks::PhysicsParamsArgs& PhysicsParams() const { return mPhysics; }
    // The impact volume in percent for `speed` with the block's full-volume speed and minimum
    // (clamped as level data allows; a full-volume speed that is not a number counts as 0.1).
    static float ImpactVolume(float speed, float fullSpeed, float minimum);

private:
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void UpdateActive(float dt);
    void EnterFadeOut(uint32_t previous);
    void UpdateFadeOut(float dt);
    void SetupPhysics();
    void ThrowDesctructibleChunk(const void* data);
    void Impact(const PhysicPrimCollisionWithEnv_MsgData& contact);
    void HitPush(const void* data);
    void StartMotionFx();
    void StopMotionFx();
    void StopFx(GameObjHandle& fx);
    void Gone();
    BUVector3 Position() const;
    uint32_t Id() const;

    float mfActiveTime;
    float mfFadeTime;
    float mfLifetime;
    GameObjHandle mhMotionFx;
    GameObjHandle mhFirstMotionFx;
    ResourceHandle mhImpactCue;
    ResourceHandle mhDistanceCurve;
    GameObjHandle mhBounceFx;
    uint32_t muiPositionFrame;
    BUVector3 mvPosition;
    BUVector3 mvLastImpact;
    BUVector3 mvCentreOfMass;
    uint8_t mucFlags;
    ParamDescBlocks::PhysicsParamsArgs mPhysics;
};
