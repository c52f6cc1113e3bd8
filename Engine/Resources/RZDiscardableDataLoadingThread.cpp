// Deferred language changes between the main thread and the discardable data loader.
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"

#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

void RZDiscardableDataLoadingThread::RequestLanguageChange() {
    mbLanguageChangeRequest.store(1, std::memory_order_release);
    // wired later: mWorkSemaphore.Release(1)
    VK_LOG("engine", "language change requested");
}

bool RZDiscardableDataLoadingThread::ProcessLanguageChange() {
    if (!IsLanguageChangeRequested()) return false;
    if (gpPackageMgrPtr) gpPackageMgrPtr->UpdateActiveLanguage(true);
    mbLanguageChangeRequest.store(0, std::memory_order_release);
    if (gpEngineMgrPtr) gpEngineMgrPtr->SetLanguageChanged();
    return true;
}

void RZDiscardableDataLoadingThread::Stop() { VK_LOG("engine", "RZDiscardableDataLoadingThread::Stop"); }
