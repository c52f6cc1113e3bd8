// A level object (lift, platform, crusher, rolling hazard) moved from its start to an end point or
// along a spline in a set time, accelerating, cruising and slowing down. Once, back and forth
// with a wait at each end, again after a random delay, or when a trigger starts it; actions on
// departure and arrival, a sound while moving, contact damage, an explosion on contact or when
// its health runs out, and the exploded and touched state kept at checkpoints. With a physics
// body the physics step drives it through a follow-position module; without one it places
// itself each logic update.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObjectMove.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class MovingObject : public BaseLogic {
public:
    // The parameter block (offsets from the block's start; booleans are u32).
    static constexpr uint32_t kOffMoveCue = 12;
    static constexpr uint32_t kOffContactDamage = 16;
    static constexpr uint32_t kOffExplosionFx = 20;
    static constexpr uint32_t kOffResponseWhileStill = 24;
    static constexpr uint32_t kOffDamage = 28;
    static constexpr uint32_t kOffColFlag4 = 32;
    static constexpr uint32_t kOffColFlag200 = 36;
    static constexpr uint32_t kOffExplodeOnContact = 40;
    static constexpr uint32_t kOffChunks = 44;
    static constexpr uint32_t kOffStartDelayMin = 56;
    static constexpr uint32_t kOffStartDelayMax = 60;
    static constexpr uint32_t kOffRestartDelayMin = 64;
    static constexpr uint32_t kOffRestartDelayMax = 68;
    static constexpr uint32_t kOffStartDelayOnce = 72;
    static constexpr uint32_t kOffAttachedFx = 76;
    static constexpr uint32_t kOffAttachedFxBone = 80;
    static constexpr uint32_t kOffWaitForStart = 84;
    static constexpr uint32_t kOffEndObject = 88;
    static constexpr uint32_t kOffAccelTime = 92;
    static constexpr uint32_t kOffEndWait = 96;
    static constexpr uint32_t kOffBackAndForth = 100;
    static constexpr uint32_t kOffSpline = 104;
    static constexpr uint32_t kOffTravelTime = 108;
    static constexpr uint32_t kOffSurfaceType = 112;
    static constexpr uint32_t kOffEndOffset = 116;
    static constexpr uint32_t kOffReverse = 128;
    static constexpr uint32_t kOffHitDefinition = 132;
    static constexpr uint32_t kOffGroup20 = 136;
    static constexpr uint32_t kOffHealth = 140;
    static constexpr uint32_t kOffStayStopped = 144;
    static constexpr uint32_t kOffOrient = 148;
    static constexpr uint32_t kOffOrientReversed = 152;
    static constexpr uint32_t kOffExplosionOffset = 156;
    static constexpr uint32_t kOffStartActions = 168;
    static constexpr uint32_t kOffStopActions = 172;
    static constexpr uint32_t kOffArriveForwardActions = 176;
    static constexpr uint32_t kOffArriveBackwardActions = 180;
    static constexpr uint32_t kOffToucher = 184;
    static constexpr uint32_t kOffTouchActions = 188;
    static constexpr uint32_t kOffExplodeActions = 192;
    static constexpr uint32_t kOffStopCue = 196;
    static constexpr uint32_t kOffStopCueBone = 200;
    static constexpr uint32_t kOffAutoDeactivate = 204;
    static constexpr uint32_t kBlockSize = 208;

    static constexpr uint32_t kState_Move = 0, kState_NotMoving = 1, kStateCount = 2;
    static constexpr uint32_t kNoState = 0xFFFF;
    enum MovingObjectIdlingType_e : uint8_t {
        kIdle_UntilStarted = 0,
        kIdle_LegEnd = 1,
        kIdle_StartDelay = 2,
        kIdle_RestartDelay = 3,
        kIdle_None = 4,
    };
    // The cue the object's own animations play on.
    static constexpr uint32_t kAnimCue = 0x8A289DE7u;
    static constexpr float kSlowMotionFactor = 0.2f;

    // Flag bits of muiFlags.
    static constexpr uint8_t kFlag_StartedOnce = 0x01, kFlag_Restart = 0x04, kFlag_ContactLock = 0x08,
                             kFlag_Exploded = 0x10, kFlag_ExplodedAtCheckpoint = 0x20, kFlag_Touched = 0x40,
                             kFlag_TouchedAtCheckpoint = 0x80;
    // Bits of muiFlags2.
    static constexpr uint8_t kFlag2_ActiveAtCheckpoint = 0x01, kFlag2_ToucherIsHero = 0x02;

    explicit MovingObject(void* paramData);
    ~MovingObject() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Read by tests and the sandbox.
    const MovingObjectMove& Move() const { return mMove; }
    float Elapsed() const { return mfElapsed; }
    uint8_t Direction() const { return mucDirection; }
    uint8_t Flags() const { return muiFlags; }
    uint32_t Health() const { return muiHealth; }
    MovingObjectIdlingType_e IdlingType() const { return meIdlingType; }
    float WaitTime() const { return mfWaitTime; }

private:
    void EnterMove(uint32_t previous);
    void ExitMove(uint32_t next);
    void UpdateMove(float dt);
    void EnterNotMoving(uint32_t previous);
    void ExitNotMoving(uint32_t next);

    void ManageMove(float dt);
    void Start();
    void StartIdling(uint8_t type);
    void Reset();
    void ResetPosition();
    void ComputeMovePoints();
    void ComputeMoveData();
    void InitPhysics();
    void SetContactResponse(bool on);
    void ZeroVelocities();
    void HandleContact(const void* data);
    void HandleHit(const void* data);
    void Explode();
    void Respawn();
    void Deactivate();
    void Activate();
    // Attaches the effect of offset 76 on the bone of offset 80 when none is attached.
    void StartVFXOnObject();
    void InitAutoDeactivate();
    void SendList(uint32_t offset) const;
    bool HasBody() const;
    // The spline's tangent at fraction f for the orientation, flattened; false when there is none
    // to use.
    bool OrientTangent(float f, BXVector3& tangent) const;
    void PlaceAt(const BXVector3& point, const BXVector3* tangent);
    void StopWaitTimer();

    float Random(float lo, float hi) const;

    MovingObjectMove mMove;
    BXVector3 mvStart;
    BXVector3 mvEnd;
    float mfElapsed;
    float mfWaitTime;
    float mfSpeedFactor;
    GameObjHandle mhSpline;
    GameObjHandle mhToucher;
    GameObjHandle mhAttachedFx;
    uint32_t mhMoveSound;
    uint32_t mhActionAnim;
    uint32_t muiWaitTimer;
    uint32_t muiRedirector;
    uint32_t muiFollow;
    uint32_t muiHealth;
    MovingObjectIdlingType_e meIdlingType;
    uint8_t mucDirection;
    uint8_t muiFlags;
    uint8_t muiFlags2;
};
