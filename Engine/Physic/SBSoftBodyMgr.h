// The soft-body manager: spring systems attached to game objects.
#pragma once

#include <cstdint>

class PSSoftBody;

// Constructed and destroyed by the engine manager on the main thread; its owned array of
// spring systems is freed on destruction.
class SBSoftBodyMgr {
public:
    SBSoftBodyMgr();
    ~SBSoftBodyMgr();
    SBSoftBodyMgr(const SBSoftBodyMgr&) = delete;
    SBSoftBodyMgr& operator=(const SBSoftBodyMgr&) = delete;

    // The handle list the physics world reads each frame under its soft-body lock: the spring
    // systems come with the soft bodies, so the list is empty here.
    uint32_t GetHandleCount() const { return 0; }
    // The soft body of the list's entry i, or null when its handle names nothing.
    PSSoftBody* ResolveHandleAt(uint32_t i) const {
        (void)i;
        return nullptr;
    }
};

// Static storage of the soft-body manager and its published pointer.
extern unsigned char guiSoftBodyMgrBuf[];
extern SBSoftBodyMgr* gpSoftBodyMgrPtr;
