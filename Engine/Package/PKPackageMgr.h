// The package manager the engine constructs and publishes.
#pragma once

#include "Engine/Package/3ds/PKPackageMgrImp.h"

// Public package manager. Constructed and destroyed by the engine manager on the main thread.
class PKPackageMgr : public PKPackageMgrImp {
public:
    PKPackageMgr();
    ~PKPackageMgr();
};

// Static storage of the package manager and its published pointer.
extern unsigned char guiPackageMgrBuf[];
extern PKPackageMgr* gpPackageMgrPtr;
