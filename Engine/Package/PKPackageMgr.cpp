// Package manager construction, destruction and the scripted commands of test runs.
#include "Engine/Package/PKPackageMgr.h"

#include <cstdio>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

alignas(16) unsigned char guiPackageMgrBuf[sizeof(PKPackageMgr)];
PKPackageMgr* gpPackageMgrPtr = nullptr;

PKPackageMgr::PKPackageMgr() { VK_LOG("engine", "construct PKPackageMgr"); }

PKPackageMgr::~PKPackageMgr() { VK_LOG("engine", "destroy PKPackageMgr"); }

void PKPackageMgr::Update(float frameTime, bool force) {
    PKPackageMgrBC::Update(frameTime, force);
    PKPackage* main = GetPackage(kMainPackage);
    if (!bScriptLoaded && main && (main->GetStateFlags() & kPackageState_Active)) {
        bScriptLoaded = true;
        mScript.Load(kScriptPath);
        if (sbCheckListedFiles) CheckListedFiles();
    }
    if (!mScript.IsDone()) mScript.Step(RZResourceMgrBC::GetEngineFrame(), *this);
}

void PKPackageMgr::FailRunOnUnreadable(const char* fileName) {
    char reason[320];
    std::snprintf(reason, sizeof(reason), "package \"%s\" cannot be read (missing, empty or damaged; --log package shows why)",
                  fileName != nullptr && fileName[0] != 0 ? fileName : "?");
    KNEngineMgr::FailRun(reason);
}

void PKPackageMgr::CheckListedFiles() {
    // Every listed package may be asked for later in the run, or never when the player stays on
    // the title: one whose file cannot be opened or is empty ends the run now, with its name. A
    // damaged file that is not empty is left to its loader, which reports what it finds.
    for (uint32_t i = 1; i < kMaxPackages; ++i) {
        const PKPackageInfo* info = GetPackageInfo(i);
        if (!info || i == kMainPackage || IsFailureTolerated(i)) continue;
        BUFileStream f;
        if (!f.Open(info->szFileName, BUStream::kAcc_Read)) {
            VK_LOG("package", "package %u: cannot open \"%s\" (listed by the main package)", i, info->szFileName);
        } else if (f.GetSize() == 0) {
            VK_LOG("package", "package %u: \"%s\" is empty (listed by the main package)", i, info->szFileName);
        } else {
            continue;
        }
        FailRunOnUnreadable(info->szFileName);
        return;
    }
}
