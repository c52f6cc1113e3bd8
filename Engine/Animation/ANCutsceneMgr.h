// The cutscene manager.
#pragma once

// Constructed and destroyed by the engine manager on the main thread.
class ANCutsceneMgr {
public:
    ANCutsceneMgr();
    ~ANCutsceneMgr();
    ANCutsceneMgr(const ANCutsceneMgr&) = delete;
    ANCutsceneMgr& operator=(const ANCutsceneMgr&) = delete;

    // Stops every cutscene (at the start of engine termination).
    void StopAll();
};

// Static storage of the cutscene manager and its published pointer.
extern unsigned char guiCutsceneMgrBuf[];
extern ANCutsceneMgr* gpCutsceneMgrPtr;
