// The effect managers in static storage.
#include "Engine/Graphics/GRFxManagers.h"

#include <new>

#include "Engine/Graphics/GRDecalsMgr.h"
#include "Engine/Graphics/GRFoliageMgr.h"
#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Resources/RZMotionTrail.h"

namespace {
// Builds the four effect managers in these aligned static buffers and runs their lifetimes by
// hand: placement new publishes each through its global pointer, and explicit destructor calls end
// it. A null pointer means not built, and every function here tests for it, so updates and frame
// ends outside that lifetime do nothing.
alignas(GRMotionTrailMgrBC) unsigned char guiMotionTrailMgrBuf[sizeof(GRMotionTrailMgrBC)];
alignas(GRWebMgrBC) unsigned char guiWebMgrBuf[sizeof(GRWebMgrBC)];
alignas(GRDecalsMgr) unsigned char guiDecalsMgrBuf[sizeof(GRDecalsMgr)];
alignas(GRFoliageMgrImp) unsigned char guiFoliageMgrBuf[sizeof(GRFoliageMgrImp)];
}  // namespace

void GRFxTrailDefinitionLoaded(ResourceHandle handle, uint32_t pointCount, bool changed) {
    // The hook stays installed after the managers are destroyed, so a later load finds a null
    // pointer here and is ignored.
    if (!gpMotionTrailMgrPtr || handle == kInvalidResourceHandle) return;
    gpMotionTrailMgrPtr->InitMotionTrails(handle, pointCount, changed);
}

void GRFxCreateManagers() {
    if (!gpFoliageMgrPtr) gpFoliageMgrPtr = new (guiFoliageMgrBuf) GRFoliageMgrImp();
    if (!gpMotionTrailMgrPtr) gpMotionTrailMgrPtr = new (guiMotionTrailMgrBuf) GRMotionTrailMgrBC();
    if (!gpWebMgrPtr) gpWebMgrPtr = new (guiWebMgrBuf) GRWebMgrBC();
    if (!gpDecalsMgrPtr) gpDecalsMgrPtr = new (guiDecalsMgrBuf) GRDecalsMgr();
    RZMotionTrail::spfnLoaded = &GRFxTrailDefinitionLoaded;
}

void GRFxUpdate(float dt) {
    if (gpFoliageMgrPtr) gpFoliageMgrPtr->Update(dt);
    if (gpMotionTrailMgrPtr) gpMotionTrailMgrPtr->Update(dt);
    if (gpWebMgrPtr) gpWebMgrPtr->Update(dt);
}

void GRFxEndFrame() {
    if (gpFoliageMgrPtr) gpFoliageMgrPtr->CheckFoliageToDelete(false);
}

void GRFxDestroyManagers() {
    // Reverse order of creation. The pointers are cleared only after the last destructor, and
    // GRFxCreateManagers can then build in the same buffers again.
    if (gpDecalsMgrPtr) gpDecalsMgrPtr->~GRDecalsMgr();
    if (gpWebMgrPtr) gpWebMgrPtr->~GRWebMgrBC();
    if (gpMotionTrailMgrPtr) gpMotionTrailMgrPtr->~GRMotionTrailMgrBC();
    if (gpFoliageMgrPtr) gpFoliageMgrPtr->~GRFoliageMgrImp();
    gpDecalsMgrPtr = nullptr;
    gpWebMgrPtr = nullptr;
    gpMotionTrailMgrPtr = nullptr;
    gpFoliageMgrPtr = nullptr;
}
