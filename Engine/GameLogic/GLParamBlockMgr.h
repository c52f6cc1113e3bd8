// The parameter block manager: shared blocks of tuning values.
#pragma once

// Constructed and destroyed by the engine manager on the main thread.
class GLParamBlockMgr {
public:
    GLParamBlockMgr();
    ~GLParamBlockMgr();
    GLParamBlockMgr(const GLParamBlockMgr&) = delete;
    GLParamBlockMgr& operator=(const GLParamBlockMgr&) = delete;
};

// Static storage of the parameter block manager and its published pointer.
extern unsigned char guiParamBlockMgrBuf[];
extern GLParamBlockMgr* gpParamBlockMgrPtr;
