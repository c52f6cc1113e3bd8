// The general module types: a platform that ping-pongs between two points (PSWave), progress
// along a spline (PSBSplineMove), braking on ground contact (PSGroundGrip), and three that only
// keep their records for game logic (PSCamera, PSAirGrip, PSRagdollToBasePosition).
#pragma once

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Physic/Modules/PSModule.h"

struct PSWaveParams {
    static constexpr uint32_t kTag = 0x4E3F0002;
    static constexpr uint32_t kSize = 52;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    uint32_t uiFlags = 1;  // bit 0 moving
    float fTopSpeed = 1.0f;
    float fAccelTime = 1.0f;
    BUVector3 vPointA{0.0f, 0.0f, 0.0f};
    BUVector3 vPointB{0.0f, 0.0f, 1.0f};
    uint32_t uiDirection = 1;  // 1 from A to B, otherwise from B to A
    float fTime = 0.0f;        // already spent on the current leg
};
static_assert(sizeof(PSWaveParams) == 52, "record layout");

struct PSCameraParams {
    static constexpr uint32_t kTag = 0x4E3F0005;
    static constexpr uint32_t kSize = 68;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    uint32_t auiValues[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float afValues[11] = {8.0f, 2.0f, 12.0f, 10.0f, 8.0f, 6.0f, 10.0f, 3.0f, 2.0f, 1.0f, 3.0f};
};
static_assert(sizeof(PSCameraParams) == 68, "record layout");

// No tag is checked for the three records below (no code of the system builds them).
struct PSAirGripParams {
    static constexpr uint32_t kSize = 16;
    uint32_t uiTag = 0;
    uint32_t uiSize = kSize;
    uint32_t uiValue = 0;
    float fFactor = 1.0f;
};

struct PSRagdollToBasePositionParams {
    static constexpr uint32_t kTag = 0x4E3F0013;
    static constexpr uint32_t kSize = 16;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    uint32_t uiValue = 0xFFFFFFFFu;
    float fFactor = 0.5f;
};

struct PSBSplineMoveParams {
    static constexpr uint32_t kSize = 48;
    uint32_t uiTag = 0;
    uint32_t uiSize = kSize;
    GameObjHandle hSpline = kInvalidGameObjHandle;
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};  // output
    BUVector3 vTangent{0.0f, 0.0f, 0.0f};   // output
    float fSpeed = 0.0f;
    float fProgress = 0.0f;
    uint32_t uiFlags = 0;  // bit 0 loop
};
static_assert(sizeof(PSBSplineMoveParams) == 48, "record layout");

struct PSGroundGripParams {
    static constexpr uint32_t kSize = 20;
    uint32_t uiTag = 0;
    uint32_t uiSize = kSize;
    uint32_t uiFlags = 0;  // bit 0 forget the ground object, bit 1 only record contacts
    float fBrakingLimit = 50.0f;
    float fTurnRate = 6.2831855f;
};

class PSWave : public PSModule {
public:
    PSWave();
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Pre; }
    void PreUpdate(float dt) override;

    // Distance along the leg after time t of it.
    float TravelledAt(float t) const;
    float GetAcceleration() const { return mfAccel; }
    float GetAccelTime() const { return mP.fAccelTime; }
    float GetTopSpeed() const { return mP.fTopSpeed; }
    float GetLegTime() const { return mfLegTime; }
    float GetTime() const { return mP.fTime; }
    uint32_t GetDirection() const { return mP.uiDirection; }

private:
    void Prepare();
    PSWaveParams mP;
    float mfDistance = 1.0f;
    float mfAccelDistance = 0.5f;
    float mfAccel = 1.0f;
    float mfLegTime = 2.0f;
    bool mbMoves = true;  // false for coincident points or no acceleration time
};

class PSCamera : public PSModule {
public:
    PSCamera();
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Pre | kActive_Post; }

private:
    PSCameraParams mP;
};

class PSAirGrip : public PSModule {
public:
    PSAirGrip() : PSModule(kPSModule_AirGrip) {}
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Pre; }

private:
    PSAirGripParams mP;
};

class PSRagdollToBasePosition : public PSModule {
public:
    PSRagdollToBasePosition();
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Pre; }

private:
    PSRagdollToBasePositionParams mP;
};

class PSBSplineMove : public PSModule {
public:
    PSBSplineMove() : PSModule(kPSModule_BSplineMove) {}
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Pre; }
    void PreUpdate(float dt) override;
    // The progress step of a spline of length L (exposed for tests).
    static float Advance(float progress, float speed, float dt, float length, bool loop);

private:
    PSBSplineMoveParams mP;
};

class PSGroundGrip : public PSModule {
public:
    PSGroundGrip() : PSModule(kPSModule_GroundGrip, 0x70000000) {}
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Update; }
    uint32_t Update(PSManifold* manifold, float dt, uint32_t& word) override;
    uint32_t DoAction(uint32_t action, void* data) override;
    uint32_t GetLastGroundFrame() const { return muiGroundFrame; }

private:
    PSGroundGripParams mP;
    uint32_t muiGroundFrame = 0;
    GameObjHandle mhGround = kInvalidGameObjHandle;
    BUVector3 mvGroundMotion{0.0f, 0.0f, 0.0f};
};

// The manifold point whose normal has the smallest dot product with dir (0 when empty).
uint32_t PSBestContactPointFor(const PSManifold& m, const BUVector3& dir);
