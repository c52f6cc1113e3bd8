// The stream manager for tests: construction, start-up, shutdown.
#include "Support/StreamMgrScope.h"

#include <new>

#include "Engine/Streaming/STStreamMgr.h"

namespace test {

StreamMgrScope::StreamMgrScope() {
    mpMgr = new (guiStreamMgrBuf) STStreamMgr;
    gpStreamMgrPtr = mpMgr;
    mbStarted = mpMgr->Init();
}

StreamMgrScope::~StreamMgrScope() {
    mpMgr->Quit();
    mpMgr->~STStreamMgr();
    gpStreamMgrPtr = nullptr;
}

}  // namespace test
