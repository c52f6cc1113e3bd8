// A collision world for the ray-cast tool, its tests and its benchmark: a physics manager and a
// ray-cast manager of their own (published as the engine's) unless an engine already runs them,
// fixture collision maps registered, and unit box bodies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace tools {

struct ColMapData;

class RaycastWorld {
public:
    RaycastWorld();
    ~RaycastWorld();
    RaycastWorld(const RaycastWorld&) = delete;
    RaycastWorld& operator=(const RaycastWorld&) = delete;

    // Loads and registers a collision map fixture (flat, courtyard, big, ...); false if unknown.
    bool LoadFixture(const std::string& name, uint32_t environment = 0x50000u);
    // Loads and registers a map built in code.
    bool LoadMap(const ColMapData& data, uint32_t environment = 0x50000u);
    // A unit box (half size h) at pos, registered and placed.
    PSRigidBodyGO* Box(const BUVector3& pos, float h = 0.5f);
    // n boxes in rows resting on the floor at height y inside +-extent.
    void BoxesOnFloor(uint32_t n, float y, float extent);

    PSPhysicMgr& Physics() { return *mpPhysics; }
    PSRaycastMgrBC& Raycast() { return *mpRaycast; }
    PSCollisionMap* Map() { return mMaps.empty() ? nullptr : mMaps.back().get(); }
    const std::vector<PSRigidBodyGO*>& Bodies() const { return mBodies; }

private:
    PSPhysicMgr* mpPhysics = nullptr;
    PSRaycastMgrBC* mpRaycast = nullptr;
    bool mbOwnPhysics = false;
    bool mbOwnRaycast = false;
    std::vector<std::unique_ptr<PSCollisionMap>> mMaps;
    std::vector<std::vector<uint8_t>> mBytes;
    std::vector<PSRigidBodyGO*> mBodies;
};

}  // namespace tools
