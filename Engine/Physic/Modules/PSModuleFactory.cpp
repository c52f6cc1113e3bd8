// The module factory of the physics manager.
#include <new>

#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/Modules/PSModuleTypes.h"
#include "Engine/Physic/Modules/PSVehicleSuspension.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Platform/Os/Log.h"

// Turns a module type number into a new module that has no owner yet and takes its default
// settings from its constructor. The result is null for an unknown type, a failed allocation or a
// full handle table, so callers must test it. The first and last cases leave a line in the physics
// channel.
PSModule* PSPhysicMgr::CreateModule(uint32_t type) {
    PSModule* m = nullptr;
    switch (type) {
        case kPSModule_Wave: m = new (std::nothrow) PSWave; break;
        case kPSModule_Camera: m = new (std::nothrow) PSCamera; break;
        case kPSModule_AirGrip: m = new (std::nothrow) PSAirGrip; break;
        case kPSModule_MoveByAnimation: m = new (std::nothrow) PSMoveByAnimation; break;
        case kPSModule_BSplineMove: m = new (std::nothrow) PSBSplineMove; break;
        case kPSModule_GroundGrip: m = new (std::nothrow) PSGroundGrip; break;
        case kPSModule_Redirector: m = new (std::nothrow) PSRedirector; break;
        case kPSModule_CollisionDamper: m = new (std::nothrow) PSCollisionDamper; break;
        case kPSModule_FollowPosition: m = new (std::nothrow) PSFollowPosition; break;
        case kPSModule_VehicleSuspension: m = new (std::nothrow) PSVehicleSuspension; break;
        case kPSModule_RagdollToBasePosition: m = new (std::nothrow) PSRagdollToBasePosition; break;
        default:
            VK_LOG("physics", "module type %u refused", type);
            return nullptr;
    }
    // A constructor has no return value, so handle 0 is how it reports a full table of 2048 slots.
    // Such a module could not be reached by handle and is destroyed at once. A failed allocation
    // skips this test and returns null below.
    if (m && m->GetHandle() == 0) {
        VK_LOG("physics", "module type %u refused: the handle table is full", type);
        delete m;
        return nullptr;
    }
    return m;
}
