// Package manager construction, destruction and the scripted commands of test runs.
#include "Engine/Package/PKPackageMgr.h"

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
    }
    if (!mScript.IsDone()) mScript.Step(RZResourceMgrBC::GetEngineFrame(), *this);
}
