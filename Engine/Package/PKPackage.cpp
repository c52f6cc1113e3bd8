// Package main-thread step: finishing a load, reporting failures, and destruction.
#include "Engine/Package/PKPackage.h"

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackageLoadingThread.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

PKPackage::~PKPackage() {
    while (pLoadingThread) {
        Update();
        if (pLoadingThread) platform::SleepMilliseconds(20);
    }
}

void PKPackage::JoinLoadingThread() {
    pLoadingThread->JoinThread();
    delete pLoadingThread;
    pLoadingThread = nullptr;
    uiLoadingThreadId.store(0, std::memory_order_release);
}

void PKPackage::WaitForLoadingThread() const {
    if (!pLoadingThread) return;
    for (;;) {
        const uint32_t f = GetStateFlags();
        if (!(f & kPackageState_ThreadStarted) || (f & (kPackageState_Failed | kPackageState_UnloadRequested))) return;
        if (platform::AppletIsCloseOrdered()) return;
        platform::SleepMilliseconds(1);
    }
}

void PKPackage::ReportFileError() {
    if (bFileErrorSent || (uiLoadFlags & kLoad_MayFail)) return;
    bFileErrorSent = true;
    uint32_t payload = pStream && pStream->GetLastError() != 0 ? 1u : 0u;
    const uint32_t handler = GLLogicMgr::GetFileIOErrorHandler();
    VK_LOG("package", "package %u: file error: message %u (payload %u) to the file-error handler %08X", uiIndex,
           kMsg_FileIOError, payload, handler);
    if (GLLogicMgr::SendMessageToObject(handler, kMsg_FileIOError, &payload)) return;
    if (gpPackageMgrPtr != nullptr && gpPackageMgrPtr->IsFailureTolerated(uiIndex)) return;
    // Nobody handles file errors: a package the game asked for and cannot have ends the run
    // rather than leaving it to go on silently without it.
    PKPackageMgr::FailRunOnUnreadable(szFileName);
}

void PKPackage::Update() {
    float dt = gpEngineMgrPtr ? gpEngineMgrPtr->GetMeasuredFrameTime() : 0.0f;
    if (dt > 0.1f) dt = 0.1f;
    if (dt > 0.0f) SetLoadElapsedTime(GetLoadElapsedTime() + dt);
    const uint32_t f = GetStateFlags();
    if (f & kPackageState_UnloadRequested) {
        if (pLoadingThread && (!(f & kPackageState_ThreadStarted) || (f & kPackageState_Failed))) JoinLoadingThread();
    } else if (pLoadingThread) {
        // The stream belongs to the loading thread until it clears 0x10; before that only the
        // atomic state word is read.
        bool failed = (f & kPackageState_Failed) != 0;
        if (!(f & kPackageState_ThreadStarted) && !failed && pStream) {
            // Under the stream's lock: the discardable data loader may be opening it now.
            LockStream();
            failed = pStream->Fail();
            UnlockStream();
        }
        if (f & kPackageState_ThreadStarted) {
            // A failure seen while the thread still runs: report it and wait for the thread,
            // which ends by itself because its reads fail.
            if (failed) {
                ReportFileError();
                JoinLoadingThread();
            } else {
                platform::SleepMilliseconds(1);
            }
        } else {
            if (failed) {
                // A failed load is reported whether or not the thread had already ended.
                ReportFileError();
            } else {
                PostLoad();
            }
            JoinLoadingThread();
            if (hRequester != 0xFFFFFFFFu) {
                // Only a requester with a logic whose own package is active hears of the load.
                GOGameObj* requester = GOGameObjMgrBC::GetObj(hRequester, nullptr, nullptr, kGOType_Any);
                PKPackage* home = requester && gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(requester->GetPackageIndex())
                                                               : nullptr;
                if (requester && requester->GetLogicInstance() && home &&
                    (home->GetStateFlags() & kPackageState_Active)) {
                    uint32_t index = uiIndex;
                    GLLogicMgr::SendMessageToObject(hRequester, kMsg_PackageLoaded, &index);
                }
                hRequester = 0xFFFFFFFFu;
            }
            AddStateFlags(kPackageState_LoadFinished);
            VK_LOG("package", "package %u: load %s, thread joined", uiIndex, failed ? "failed" : "finished");
        }
    }
    UpdateBC();
}
