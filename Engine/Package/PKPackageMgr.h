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
    // Asks that every package the main package lists, except those the package script marks
    // optional, have a readable, non-empty file once the main package is active: the game
    // program's ROM holds every file it lists, while tool hosts (the logic sandbox) list packages
    // whose files they write later. Set before the engine starts.
    static void SetCheckListedFiles(bool check) { sbCheckListedFiles = check; }
    // Ends the run naming the package file that cannot be read (main thread).
    static void FailRunOnUnreadable(const char* fileName);

private:
    // Ends the run when a listed package's file cannot be opened or is empty (main thread).
    void CheckListedFiles();

    static inline bool sbCheckListedFiles = false;
    PKDebugScript mScript;
    bool bScriptLoaded = false;
};

// Static storage of the package manager and its published pointer.
extern unsigned char guiPackageMgrBuf[];
extern PKPackageMgr* gpPackageMgrPtr;
