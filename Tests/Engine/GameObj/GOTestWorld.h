// Shared set-up of the game object tests: an engine with its managers constructed (not
// initialised), package 1 in the scene and package 2 holding its objects, helpers to make
// objects, and captured "gameobj" log lines.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

class GOTestWorld : public ::testing::Test {
protected:
    static constexpr unsigned kScenePackage = 1;
    static constexpr unsigned kHeldPackage = 2;

    void SetUp() override {
        platform::SetClock(&mClock);
        platform::AppletReset();
        platform::SetSystemLanguage(platform::kConsoleLanguage_English);
        platform::LogSetSink(&GOTestWorld::Sink, this);
        platform::LogSetEnabled("gameobj", true);
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        mpScene = MakePackage(kScenePackage, true);
        mpHeld = MakePackage(kHeldPackage, false);
    }

    void TearDown() override {
        while (GLLogicMgrBC::GetCurrentLogicInstance()) GLLogicMgrBC::PopLogicInstance();
        // The packages installed here are not in the package manager's loaded list: remove
        // them (and the objects they hold) before the managers go.
        for (PKPackage* p : mPackages) gpPackageMgrPtr->RemoveInstalledPackage(p->GetIndex());
        mPackages.clear();
        if (gpEngineMgrPtr) gpEngineMgrPtr->Terminate();
        platform::LogSetEnabled("gameobj", false);
        platform::LogSetSink(nullptr, nullptr);
        platform::AppletReset();
        platform::SetClock(nullptr);
    }

    // An empty package installed in a slot of the package manager, loaded; in the scene (its
    // objects listed by the game object manager) or not (it holds its objects).
    PKPackage* MakePackage(unsigned index, bool inScene) {
        PKPackage* p = gpPackageMgrPtr->InstallPackageFromMemory(
            index, nullptr, 0, inScene ? PKPackageMgrBC::kInstall_Active : PKPackageMgrBC::kInstall_Loaded);
        if (p) mPackages.push_back(p);
        return p;
    }

    // A plain object (or one of the given type) at pos in package 1, with a handle, listed by
    // the manager and running unless told otherwise.
    static GOGameObj* MakeObj(GameObjectTypes_e type = kGOType_GameObj, uint32_t id = 0,
                              BUVector3 pos = BUVector3(0, 0, 0), bool running = true,
                              unsigned package = kScenePackage) {
        if (type == kGOType_3dObj) GO3dObj::StaticInit();
        if (type == kGOType_Emitter) GOEmitter::StaticInit();
        // The update pass treats each object as its type's class: make that class.
        GOGameObj* o = type == kGOType_3dObj     ? new GO3dObj(id)
                       : type == kGOType_Emitter ? new GOEmitter(id)
                       : type == kGOType_Light   ? new GOLight(id)
                       : type == kGOType_Camera  ? new GOCamera(id)
                       : type == kGOType_Spline  ? new GOSpline(id)
                                                 : new GOGameObj(id, type);
        o->SetPackageIndex(uint16_t(package));
        SetPosition(o, pos);
        o->GetHandle();
        if (running) o->SetActiveFlags(true, true);
        gpGameObjMgrPtr->Register(o);
        return o;
    }

    static void SetPosition(GOGameObj* o, const BUVector3& pos) {
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, pos);
        o->SetPos(m, false, true, false);
    }

    static GOGameObjMgr& Mgr() { return *gpGameObjMgrPtr; }

    // Captured lines of the "gameobj" channel that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix = "") const {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<std::string> out;
        for (const std::string& l : mLines)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    // The engine state at the time of each captured line that starts with the prefix.
    std::vector<uint32_t> States(const std::string& prefix = "") const {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<uint32_t> out;
        for (size_t i = 0; i < mLines.size(); ++i)
            if (mLines[i].compare(0, prefix.size(), prefix) == 0) out.push_back(mStates[i]);
        return out;
    }
    void ClearLines() {
        std::lock_guard<std::mutex> guard(mLock);
        mLines.clear();
        mStates.clear();
    }

    platform::ManualClock mClock;
    PKPackage* mpScene = nullptr;
    PKPackage* mpHeld = nullptr;
    std::vector<PKPackage*> mPackages;

private:
    static void Sink(const char* channel, const char* line, void* user) {
        auto* self = static_cast<GOTestWorld*>(user);
        if (std::string(channel) != "gameobj") return;
        std::lock_guard<std::mutex> guard(self->mLock);
        self->mLines.push_back(line);
        self->mStates.push_back(gpEngineMgrPtr ? uint32_t(gpEngineMgrPtr->GetEngineState()) : 0u);
    }

    mutable std::mutex mLock;
    std::vector<std::string> mLines;
    std::vector<uint32_t> mStates;
};
