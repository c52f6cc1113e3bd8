// The autopilot: walks a steered object (the hero) to a target position by producing simulated
// stick values relative to a camera. It works in protocols, each with one waypoint: the target
// itself, points of a path toward it, or a point 1 m inside a surface the hero must crawl onto.
//
// The path service is the navigated object's PathfindingModule: the request goes to the
// pathfinding manager's queue and is searched on the level's nav mesh; the autopilot reads the
// module's state and steers at the points PathAdvance gives, one look-ahead (1.5 m) along the
// path each time the previous one is reached.
//
// Main thread. No log of its own: the hero logs the autopilot's start and end.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AutopilotHelper {
public:
    enum NavigationMode_e : uint8_t { kNav_Keep = 0, kNav_Ground = 1, kNav_Mode2 = 2, kNav_Fall = 3, kNav_Crawl = 4, kNav_Mode5 = 5 };
    static constexpr uint32_t kPath_Requested = 0x08;
    static constexpr uint32_t kPath_Ready = 0x10;
    static constexpr uint32_t kPath_Failed = 0x20;
    static constexpr uint32_t kState_Active = 0x01;
    static constexpr uint32_t kState_SpecialPoint = 0x02;
    static constexpr float kReachedSq = 0.3f;
    static constexpr float kLookAhead = 1.0f;
    // The hero's width for the path search: passages narrower than twice this are closed.
    static constexpr float kAgentRadius = 0.45f;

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
    PathfindingModule& GetModule() { return mModule; }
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
    PathfindingModule mModule;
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
