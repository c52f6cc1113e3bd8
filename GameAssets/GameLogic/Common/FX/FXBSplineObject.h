// A level logic that carries an effect along a spline object: a run-time copy of an emitter or
// 3D-object template moves along the spline at a random signed speed, oriented by one of six
// rules, with an optional secondary object riding it. At the end it either stops and loops on
// its loop timer (from the start or back the other way, up to a loop limit) or finishes and drops
// the copy; reaching the end sends end actions, tells a linked object and starts end effects.
// A random-move state scatters the copy over the spline every frame instead.
// Log (`fx`): "F<frame> spline <name> start|end|loop <n>|off".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/GameObj/GOSplineTypes.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

using ResourceHandle = uint32_t;
using AudioHandle = uint32_t;

class FXBSplineObject : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Move = 0, kState_RandomMove = 1 };
    static constexpr size_t kOffSpeedMin = 12;
    static constexpr size_t kOffSpline = 16;
    static constexpr size_t kOffStopAtEnd = 20;
    static constexpr size_t kOffRestart = 24;
    static constexpr size_t kOffTemplate = 28;
    static constexpr size_t kOffOrientation = 32;
    static constexpr size_t kOffLoopLimit = 36;
    static constexpr size_t kOffRandomMove = 40;
    static constexpr size_t kOffIntervalMin = 44;
    static constexpr size_t kOffIntervalMax = 48;
    static constexpr size_t kOffSpeedMax = 52;
    static constexpr size_t kOffCue = 56;
    static constexpr size_t kOffCurve = 60;
    static constexpr size_t kOffSideOffset = 64;
    static constexpr size_t kOffLinked = 68;
    static constexpr size_t kOffMidSpline = 72;
    static constexpr size_t kOffEndEffects = 76;
    static constexpr size_t kOffEndAtCopy = 80;
    static constexpr size_t kOffDelayedStart = 84;
    static constexpr size_t kOffParticleTypes = 88;
    static constexpr size_t kOffEndActions = 92;
    static constexpr size_t kOffSecondary = 96;
    static constexpr size_t kBlockSize = 100;
    // An end effect: the template's name CRC at 12. A particle type: its CRC at 16.
    static constexpr uint32_t kEndEffectBytes = 16;
    static constexpr uint32_t kParticleTypeBytes = 20;
    static constexpr uint32_t kMaxParticleTypes = 10;
    static constexpr uint32_t kStartTimerId = 0;
    static constexpr uint32_t kLoopTimerId = 1;
    static constexpr uint8_t kFlag_Stopped = 0x02;
    static constexpr uint8_t kFlag_TrailsOff = 0x04;
    static constexpr uint8_t kFlag_ActiveAtInit = 0x08;

    explicit FXBSplineObject(void* paramData);
    ~FXBSplineObject() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    GameObjHandle Copy() const { return mhCopy; }
    float Distance() const { return mfDistance; }
    float Speed() const { return mfSpeed; }
    uint32_t LoopCount() const { return muiLoopCount; }
    uint32_t ParticleTypeCount() const { return muiTypeCount; }
    uint8_t Flags() const { return mucFlags; }

private:
    void InitArgs();
    float SplineLength();
    void Start();
    void SetOnStartTimer();
    void StartFX();
    void SetTimeParticleFrequency();
    void EnterMove(uint32_t from);
    void UpdateMove(float dt);
    void EnterRandomMove(uint32_t from);
    void UpdateRandomMove(float dt);
    void UpdateEmitDirectionPos(const BXVector3* position, const BXVector3* tangent);
    void StartFXReachEndSpline();
    void HandleTimer(const void* data);
    void TrailsOff();
    void SetTrails(GameObjHandle object, bool enable, bool pause, bool setPause);
    void Pause(bool pause);
    void Deactivate();
    void Reset();
    void Respawn();
    void StopCopy();
    void StopSound();
    void PlaySound();
    bool CopyIsEmitter() const;
    bool Is3dObject(GameObjHandle object) const;
    GameObjHandle Linked() const;
    float Random(size_t minOffset, size_t maxOffset) const;
    void GoTo(uint32_t state);
    void Log(const char* what) const;

    GameObjHandle mhSecondary;
    GameObjHandle mhCopy;
    void* mpBlock;
    float mfDistance;
    float mfLength;
    BSplineCursor mCursor;
    uint32_t muiLoopCount;
    float mfInterval;
    uint32_t muiLoopTimer;
    uint32_t muiStartTimer;
    float mfSpeed;
    AudioHandle mhSound;
    GameObjHandle mhSpline;
    ResourceHandle mhCue;
    ResourceHandle mhCurve;
    ResourceHandle mahTypes[kMaxParticleTypes];
    uint32_t muiTypeCount;
    uint8_t mucFlags;
    // The speeds and intervals the block gives, refused (0) when not finite.
    float mafFields[4];
};
