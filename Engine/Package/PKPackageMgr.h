// The package manager the engine constructs and publishes.
#pragma once

#include "Engine/Package/3ds/PKPackageMgrImp.h"
#include "Engine/Package/PKDebugScript.h"

// Public package manager. Constructed and destroyed by the engine manager on the main thread.
class PKPackageMgr : public PKPackageMgrImp {
public:
    // The card file of scripted package commands, read once the main package has loaded.
    static constexpr const char* kScriptPath = "T:/PackageScript.txt";

    PKPackageMgr();
    ~PKPackageMgr() override;

    // The manager's per-frame update, then the scripted commands due at the engine's frame.
    // Main thread.
    void Update(float frameTime, bool force);
    // Whether the run goes on when the package fails to load (the package script says so).
    bool IsFailureTolerated(uint32_t index) const { return mScript.IsOptional(index); }

private:
    PKDebugScript mScript;
    bool bScriptLoaded = false;
};

// Static storage of the package manager and its published pointer.
extern unsigned char guiPackageMgrBuf[];
extern PKPackageMgr* gpPackageMgrPtr;
