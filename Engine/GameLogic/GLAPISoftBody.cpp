// Facade table APISoftBody: the entry bodies.
#include "Engine/GameLogic/GLAPISoftBody.h"

#include "Engine/GameLogic/PSPhysicFacade.h"
#include "Engine/Physic/SBSoftBodyMgr.h"

#define VK_API_SERVICE SoftBody
#include "Engine/GameLogic/GLAPITableImpl.h"

// A spring system of a kind from its record (SBRopeParams, SBClothParams, SBMeshParams; none for
// a plain soft body); 0xFFFFFFFF when refused.
uint32_t GLAPISoftBody::SpringSysCreate(uint32_t type, const void* params, uint32_t flags) {
    if (!gpSoftBodyMgrPtr || type > kSBSpringSystem_Mesh) return kSoftBodyHandle_Invalid;
    return gpSoftBodyMgrPtr->CreateSpringSystem(SBSpringSystemTypes_e(type), params, flags);
}

void GLAPISoftBody::SpringSysDestroy(uint32_t handle) {
    if (gpSoftBodyMgrPtr) gpSoftBodyMgrPtr->DestroySpringSystem(handle);
}

void GLAPISoftBody::PauseAllSoftBodies(bool pause) { PSPhysicFacade::PauseAllSoftBodies(pause); }
