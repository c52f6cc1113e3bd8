// The soft-body manager: spring systems attached to game objects.
#pragma once

// Constructed and destroyed by the engine manager on the main thread; its owned array of
// spring systems is freed on destruction.
class SBSoftBodyMgr {
public:
    SBSoftBodyMgr();
    ~SBSoftBodyMgr();
    SBSoftBodyMgr(const SBSoftBodyMgr&) = delete;
    SBSoftBodyMgr& operator=(const SBSoftBodyMgr&) = delete;
};

// Static storage of the soft-body manager and its published pointer.
extern unsigned char guiSoftBodyMgrBuf[];
extern SBSoftBodyMgr* gpSoftBodyMgrPtr;
