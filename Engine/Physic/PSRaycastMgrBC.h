// The ray-cast manager: rays, sphere casts and arcs against the level's collision maps and the
// moving bodies, and the queue of rays game code asks for during a frame, cast after rendering.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/PSQueryRecords.h"

class GOGameObj;
class PSRigidBody;
class PSRigidBodyGO;
class PSEnvColTriangle;

// Constructed after physics and destroyed after physics, by the engine manager on the main
// thread.
class PSRaycastMgrBC {
public:
    static constexpr uint32_t kQueueSize = 256;
    static constexpr uint32_t kRequester_CurrentLogic = 0x80000001u;
    static constexpr uint32_t kRequester_None = 0x80000006u;

    PSRaycastMgrBC();
    ~PSRaycastMgrBC();
    PSRaycastMgrBC(const PSRaycastMgrBC&) = delete;
    PSRaycastMgrBC& operator=(const PSRaycastMgrBC&) = delete;

    // Runs every ray cast queued during the frame, in queue order, and empties the queue. Once
    // per frame, after rendering; must not overlap QueueRequest.
    void LaunchRaycastJobs();

    // Queues a game ray request: its request number (from 1), or 0 when refused (wrong tag,
    // short record, requester -1, or the frame's 256 slots already taken).
    uint32_t QueueRequest(const PSRayIntersectionIn& record);
    // The game record copied into a request (the temporary sphere null, request number 0).
    static void FromRecord(const PSRayIntersectionIn& record, PSRayIntersectIn& out);

    // The ray against the environment (maps, or the body's cache with 0x4) and the objects.
    RayIntersectResults_e TestRayIntersection(PSRayIntersectIn& in, PSRayIntersectOut& out, PSRigidBody* body);
    // The ray against a triangle list and a body list only.
    RayIntersectResults_e TestRayIntersection(PSRayIntersectIn& in, PSRayIntersectOut& out, uint32_t triangleCount,
                                              PSEnvColTriangle** triangles, uint32_t bodyCount, PSRigidBody** bodies);
    // The ray against one object's body; f is the best fraction in and out. 0 or 2.
    int32_t TestRayIntersectionVsObj(PSRayIntersectIn& in, PSRayIntersectOut& out, GOGameObj* obj, float& f);
    // The ray against each body; the result's fraction is the best so far in and out. 0 or 2.
    int32_t TestRayIntersectionVsEnvPhysics(PSRayIntersectIn& in, PSRayIntersectOut& out, PSRigidBodyGO* const* bodies,
                                            uint32_t count);
    // The number of bodies (a group counts once) the sphere touches.
    uint32_t TestSphereCast(PSSphereCastIn& query);
    // Whether the arc meets the environment or a body; on true the nearest point and its
    // distance from the centre.
    bool TestArcCircleCollision(const TestArcCircleCollisionInputData& input, float& distance, BUVector3& point);

    // Plain synchronous segment against the level only (every material, both faces): true with
    // the nearest hit's fraction, point and normal (facing the segment). Any caller.
    bool CastSegmentVsLevel(const BUVector3& from, const BUVector3& to, float& fraction, BUVector3& point,
                            BUVector3& normal);

    // The object a requester handle names (current logic, none, or a handle); null if none.
    static GOGameObj* ResolveRequester(uint32_t handle, bool unusedFlag);
    // The lock under which a query brings a moved body's derived data up to date. Any thread.
    static BUCriticalSection& GetQueryLock();

    uint32_t GetQueuedCount() const { return uint32_t(miQueued.load(std::memory_order_acquire)); }
    uint32_t GetLastRequestNumber() const { return uint32_t(miRequestCounter.load(std::memory_order_acquire)); }
    const PSRayIntersectIn& GetSlot(uint32_t i) const { return maQueue[i < kQueueSize ? i : 0]; }
    // The last launch's counts: requests queued, refused and answered.
    uint32_t GetLastQueued() const { return muiLastQueued; }
    uint32_t GetLastRefused() const { return muiLastRefused; }
    uint32_t GetLastAnswered() const { return muiLastAnswered; }

private:
    PSRayIntersectIn maQueue[kQueueSize];
    std::atomic<int32_t> miQueued{0};
    std::atomic<int32_t> miRequestCounter{0};
    std::atomic<uint32_t> muiRefused{0};
    uint32_t muiFrame = 0;
    uint32_t muiLastQueued = 0;
    uint32_t muiLastRefused = 0;
    uint32_t muiLastAnswered = 0;
};

// Static storage of the ray-cast manager and its published pointer.
extern unsigned char guiRaycastMgrBuf[];
extern PSRaycastMgrBC* gpRaycastMgrPtr;
