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
        CheckListedFiles();
    }
    if (!mScript.IsDone()) mScript.Step(RZResourceMgrBC::GetEngineFrame(), *this);
}

void PKPackageMgr::CheckListedFiles() {
    // Every package the main package lists may be asked for later in the run; one whose file is
    // missing or empty ends the run now with its name, rather than when (or whether) the flow
    // reaches it. Packages the package script marks optional are left to fail when loaded.
    for (uint32_t i = 1; i < kMaxPackages; ++i) {
        const PKPackageInfo* info = GetPackageInfo(i);
        if (!info || i == kMainPackage || IsFailureTolerated(i)) continue;
        BUFileStream f;
        const bool readable = f.Open(info->szFileName, BUStream::kAcc_Read) && f.GetSize() > 0;
        if (readable) continue;
        VK_LOG("package", "package %u: \"%s\" is missing or empty", i, info->szFileName);
        char reason[320];
        std::snprintf(reason, sizeof(reason),
                      "package \"%s\" cannot be read (missing, empty or damaged; --log package shows why)",
                      info->szFileName);
        KNEngineMgr::FailRun(reason);
        return;
    }
}
