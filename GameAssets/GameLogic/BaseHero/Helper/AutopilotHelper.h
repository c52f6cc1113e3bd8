// The autopilot: walks a steered object (the hero) to a target position by producing simulated
// stick values relative to a camera. It works in protocols, each with one waypoint: the target
// itself, points of a path toward it, or a point 1 m inside a surface the hero must crawl onto.
//
// The path service is AutopilotPathPlanner below: a request is answered on the next frame, and
// the path is planned with physics rays around what stands between the two points (straight
// when clear, else over one or two detour points beside the obstacle, nearest first). The
// level has no navigation meshes to search, so the rays stand in for one; the autopilot talks
// to the module only through its request, status and PathAdvance, as it would to a mesh search.
//
// Main thread. No log of its own: the hero logs the autopilot's start and end.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// What the autopilot asks of the path service, in the record's order.
struct AutopilotPathRequest {
    BXVector3 vFirst;   // the goal (the waypoint)
    BXVector3 vSecond;  // the start (the object)
    GameObjHandle hTarget = kInvalidGameObjHandle;
    GameObjHandle ahExcluded[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    float fRadius = 5.0f;
    uint32_t uiFlagsA = 1, uiFlagsB = 1, uiKind = 2;
    float fMaxCost = 1000.0f, fStepUp = 2.0f, fStepDown = 2.0f, fMaxSlope = 20.0f;
    uint32_t uiMaxNodes = 14;
    float fA = 1.0f, fB = 5.0f, fC = 0.5f, fD = 3.0f, fE = 200.0f, fF = 1.0f;
    uint32_t uiLast = 1;
};

class AutopilotPathPlanner {
public:
    static constexpr uint32_t kMaxPoints = 24;
    // Request status: 0 none, 1 pending, 2 ready, 3 failed.
    enum Status : uint8_t { kNone = 0, kPending = 1, kReady = 2, kFailed = 3 };
    // PathAdvance results: 0 the path ended; 6 moved on to a further point.
    static constexpr uint32_t kAdvanceEnd = 0;
    static constexpr uint32_t kAdvanceMoved = 6;

    void RequestPath(const AutopilotPathRequest& settings, GameObjHandle self);
    // Plans a pending request (once, the frame after it was made).
    void Update();
    uint8_t GetStatus() const { return mucStatus; }
    // The next point at least `lookAhead` along the path from the current one, or the next
    // point; kAdvanceEnd when the last point was already given.
    uint32_t PathAdvance(float lookAhead, BXVector3* point);
    uint32_t GetCurrentPointKind() const { return 0; }
    float mfLookAhead = 1.5f;
    float mfSecondDistance = 0.5f;
    // The planned path (start first, goal last) and its length.
    uint32_t GetPointCount() const { return muiCount; }
    const BXVector3& GetPoint(uint32_t i) const { return mavPoints[i < kMaxPoints ? i : 0]; }
    float GetPathLength() const;
    // Test hook: plan with this clearance test instead of physics rays (null: rays).
    using ClearFn = bool (*)(const BXVector3& from, const BXVector3& to, void* user);
    void SetClearTest(ClearFn fn, void* user) { mpfnClear = fn, mpClearUser = user; }
    // Test hook: a planner of its own (points from start to goal into `out`, at most `max`; 0
    // for no path); null: the rays' planner.
    using PlanFn = uint32_t (*)(const BXVector3& start, const BXVector3& goal, BXVector3* out, uint32_t max, void* user);
    void SetPlanner(PlanFn fn, void* user) { mpfnPlan = fn, mpPlanUser = user; }

private:
    bool Clear(const BXVector3& from, const BXVector3& to) const;
    bool Plan();
    AutopilotPathRequest mSettings;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    BXVector3 mavPoints[kMaxPoints];
    uint32_t muiCount = 0;
    uint32_t muiCurrent = 0;
    uint8_t mucStatus = kNone;
    bool mbJustRequested = false;
    ClearFn mpfnClear = nullptr;
    void* mpClearUser = nullptr;
    PlanFn mpfnPlan = nullptr;
    void* mpPlanUser = nullptr;
};

class AutopilotHelper {
public:
    enum NavigationMode_e : uint8_t { kNav_Keep = 0, kNav_Ground = 1, kNav_Mode2 = 2, kNav_Fall = 3, kNav_Crawl = 4, kNav_Mode5 = 5 };
    static constexpr uint32_t kPath_Requested = 0x08;
    static constexpr uint32_t kPath_Ready = 0x10;
    static constexpr uint32_t kPath_Failed = 0x20;
    static constexpr uint32_t kState_Active = 0x01;
    static constexpr uint32_t kState_SpecialPoint = 0x02;
    static constexpr float kReachedSq = 0.3f;

    AutopilotHelper();
    ~AutopilotHelper() = default;
    AutopilotHelper(const AutopilotHelper&) = delete;
    AutopilotHelper& operator=(const AutopilotHelper&) = delete;

    // 0x80000001 stands for the caller (`self`) and is resolved to it.
    void SetNavigatedObject(GameObjHandle object, GameObjHandle self);
    void SetCameraObject(GameObjHandle camera) { mhCamera = camera; }
    // Camera axes used when no camera object is set (right, up, forward).
    void SetCameraAxes(const BXVector3& right, const BXVector3& up, const BXVector3& forward);
    // Starts the first protocol; false when none could start.
    bool SetTargetPosition(const BXVector3& position);
    // 1.0 with stick values, else 0 with x = y = 0. `mode` 0 keeps the stored navigation mode.
    float GetSimulatedAnalogInput(float* x, float* y, uint8_t mode);
    bool IsActive() const { return (muiState & kState_Active) != 0; }
    void Stop() { muiState = 0; }

    // The camera-relative stick of world heading `h` for the object's up `n` and the camera's
    // axes (R, U, F); degenerate axes give (0, 0) and false.
    static bool TranslateToCameraRelativeAxisValues(const BXVector3& h, const BXVector3& n, const BXVector3& R,
                                                    const BXVector3& U, const BXVector3& F, float* x, float* y);

    // Read access for tests and the hero's log.
    const BXVector3& GetTarget() const { return mvTarget; }
    const BXVector3& GetWaypoint() const { return mvWaypoint; }
    const BXVector3& GetPathPoint() const { return mvPathPoint; }
    uint32_t GetPathFlags() const { return muiPathFlags; }
    uint8_t GetNavigationMode() const { return mucMode; }
    AutopilotPathPlanner& GetModule() { return mModule; }
    // Ray test hook for the surface probes (null: physics rays). Answers a hit with its point
    // and normal.
    using RayFn = bool (*)(const BXVector3& from, const BXVector3& delta, BXVector3* point, BXVector3* normal,
                           void* user);
    void SetRayTest(RayFn fn, void* user) { mpfnRay = fn, mpRayUser = user; }
    // Object position and axes hook for tests (null: the object's transform).
    using PoseFn = void (*)(BXVector3* pos, BXVector3* up, BXVector3* forward, void* user);
    void SetPoseSource(PoseFn fn, void* user) { mpfnPose = fn, mpPoseUser = user; }

private:
    bool GetNextHeading(BXVector3* heading);
    void AdaptWaypointToNavMesh(BXVector3* heading);
    bool IsCurrentProtocolComplete() const;
    bool IsCurrentNavMeshPathPosReached() const;
    bool ComputeNextNavigationalProtocol();
    void RequestProtocolNavMeshPath();
    void DetectNearestSurfaceTransition(BXVector3* waypoint);
    bool Ray(const BXVector3& from, const BXVector3& delta, float radius, BXVector3* point, BXVector3* normal) const;
    void RefreshObject();
    // Squared distance in the plane through the object normal to its up axis.
    float PlanarDistanceSq(const BXVector3& p) const;

    BXVector3 mvTarget;
    BXVector3 mvTargetNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvTargetGround;
    BXVector3 mvWaypoint;
    BXVector3 mvPathPoint;
    AutopilotPathPlanner mModule;
    uint32_t muiPathFlags = 0;
    GameObjHandle mhObject = kInvalidGameObjHandle;
    BXVector3 mvObjectPos;
    BXVector3 mvObjectUp{0.0f, 1.0f, 0.0f};
    BXVector3 mvObjectForward{0.0f, 0.0f, 1.0f};
    uint8_t mucMode = 0;
    uint8_t mucPreviousMode = 0;
    uint32_t muiState = 0;
    GameObjHandle mhCamera = kInvalidGameObjHandle;
    BXVector3 mavCamAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    BXVector3 mvFailPos;
    RayFn mpfnRay = nullptr;
    void* mpRayUser = nullptr;
    PoseFn mpfnPose = nullptr;
    void* mpPoseUser = nullptr;
};
