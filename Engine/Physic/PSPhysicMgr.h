// PSPhysicMgr: the physics world of the engine. Once a frame Update builds the frame's arrays of
// registered collidables, advances the winds and runs zero to six substeps of the world, then the
// once-a-frame soft bodies.
//
// Kept as tuned (callers rely on it): a substep lasts the whole unscaled frame time (the scaled
// frame time divided by the engine time scale), and the accumulator runs one frame behind: the
// first frame runs no substep, a steady frame time one per frame, and a frame shorter than the
// one before several of its own length (at most six). The engine time scale enters only through
// the velocities, scaled inside each substep and restored after it.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"
#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSSparseSDF.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSCollisionWorld.h"
#include "Engine/Physic/PSIslandMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/Wind/PSWindMgr.h"

class PSPrimGroup;
class PSModule;

// Constructed after the HUD manager and destroyed after the game object manager, by the engine
// manager on the main thread. Everything runs on the main thread; the world lock guards the
// registered collidables, the soft-body lock the soft-body manager's list.
class PSPhysicMgr : public PSCollisionWorld {
public:
    static constexpr uint32_t kMaxSubSteps = 6;
    static constexpr uint32_t kSdfBuckets = 2383;

    PSPhysicMgr();
    ~PSPhysicMgr();
    PSPhysicMgr(const PSPhysicMgr&) = delete;
    PSPhysicMgr& operator=(const PSPhysicMgr&) = delete;

    // Creates the constraint solver. True unless no memory is left.
    bool Init();
    // The frame step, dt being the frame time multiplied by the engine time scale.
    void Update(float dt);

    // Registration of collidables (game objects) and collision maps (packages).
    void Register(PSCollidable* c, bool precalc);
    void Unregister(PSCollidable* c);
    // Takes a collidable being destroyed out of the world (handle, list, frame arrays) without
    // calling its virtual operations.
    void ForgetCollidable(PSCollidable* c);
    void Register(PSCollisionMap* map);
    void Unregister(PSCollisionMap* map);

    // Adds (removes) a game object's primitive group to (from) the simulation; the group stays
    // owned by its object. The flag is not used here.
    void RegisterPrimGroup(PSPrimGroup* group, bool flag);
    void UnregisterPrimGroup(PSPrimGroup* group);

    // The environment primitives of every registered map the sphere reaches. The second
    // argument is not read.
    void GetPrimitivesInSphere(const PSGetPrimInSphere& q, uint32_t unused, uint32_t& triangles, uint32_t& primitives,
                               uint32_t& instances);
    // A new module of a type 0 to 10, or null for another type, no memory, or a full handle
    // table (the module is destroyed then: nothing could ever reach it).
    static PSModule* CreateModule(uint32_t type);

    // Two unit vectors perpendicular to the unit vector n and to each other.
    static void PlaneSpace(const BUVector3& n, BUVector3& p, BUVector3& q);

    // Clears the changed bit of every registered map's materials (collision detection).
    void ClearMaterialChangedBits();

    PSIslandMgr& GetIslands() { return mIslands; }
    PSRigidBodyGO& GetStaticEnvBody() { return mStaticEnvBody; }
    BUFrame& GetIdentityFrame() { return mIdentityFrame; }
    PSSparseSDF& GetSdf() { return mSdf; }
    PSWindMgr& GetWinds() { return mWinds; }
    PSCollisionMap* GetCollisionMaps() const { return mpCollisionMaps; }
    BUDynBoundingVolumeTree<PSCollisionMap>& GetMapTree() { return mMapTree; }
    uint32_t GetMapLeafCount() const { return muiMapLeaves; }
    float GetWorldLowestLimit() const { return mfLowestLimit; }
    void SetWorldLowestLimit(float y) { mfLowestLimit = y; }
    float GetStep() const { return mfStep; }
    uint32_t GetPlannedSubSteps() const { return muiPlannedSubSteps; }
    uint32_t GetPhysicFrameCount() const { return muiPhysicFrameCount; }
    uint32_t GetMapRemovalCount() const { return muiMapRemovals; }
    float GetAccumulator() const { return mfAccumulator; }
    // Substeps run by the last Update (0 when paused).
    uint32_t GetLastSubSteps() const { return muiLastSubSteps; }
    // Frame collidables of the last Update that were awake at its end.
    uint32_t GetLastAwakeCount() const { return muiLastAwake; }

private:
    PSIslandMgr mIslands;
    PSRigidBodyGO mStaticEnvBody;
    BUFrame mIdentityFrame;
    PSSparseSDF mSdf;
    PSWindMgr mWinds;
    PSCollisionMap* mpCollisionMaps = nullptr;
    BUDynBoundingVolumeTree<PSCollisionMap> mMapTree;
    uint32_t muiMapLeaves = 0;
    float mfLowestLimit = -1000.0f;
    float mfStep = 0.016666668f;
    uint32_t muiMaxSubSteps = kMaxSubSteps;
    uint32_t muiPlannedSubSteps = 0;
    uint32_t muiPhysicFrameCount = 0;
    uint32_t muiMapRemovals = 0;
    float mfAccumulator = 0.0f;
    uint32_t muiUpdates = 0;
    uint32_t muiLastSubSteps = 0;
    uint32_t muiLastAwake = 0;
};

// Static storage of the physics manager and its published pointer.
extern unsigned char guiPhysicMgrBuf[];
extern PSPhysicMgr* gpPhysicMgrPtr;
