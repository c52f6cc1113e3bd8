// Command-buffer manager: creation, destruction and the per-frame flip.
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"

#include <new>

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"

alignas(16) unsigned char guiCmdBufferMgrBuf[sizeof(GRCmdBufferMgr)];
GRCmdBufferMgr* gpCmdBufferMgrPtr = nullptr;
GRCmdBuffer* GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;

GRCmdBufferMgr::GRCmdBufferMgr() {
    mBuffers.SetGrowth(8, 8, false);
    mBuffers.SetCount(0);
}

GRCmdBufferMgr::~GRCmdBufferMgr() {
    while (mBuffers.GetCount() > 0) DestroyCmdBuffer(mBuffers[mBuffers.GetCount() - 1]);
}

GRCmdBuffer* GRCmdBufferMgr::CreateCmdBuffer(uint32_t bytes, uint32_t requests, bool) {
    GRCmdBuffer* b = new (std::nothrow) GRCmdBuffer();
    if (!b) return nullptr;
    b->GetCache().Clean();
    b->Init(bytes, requests);
    InitDefaultStates(b);
    const uint32_t n = mBuffers.GetCount();
    if (!mBuffers.SetCount(n + 1)) {
        DestroyCmdBuffer(b);
        return nullptr;
    }
    mBuffers[n] = b;
    return b;
}

void GRCmdBufferMgr::DestroyCmdBuffer(GRCmdBuffer* buffer) {
    if (!buffer) return;
    const uint32_t n = mBuffers.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mBuffers[i] != buffer) continue;
        mBuffers[i] = mBuffers[n - 1];
        mBuffers.SetCount(n - 1);
        break;
    }
    if (mspActiveCmdBuffer == buffer) mspActiveCmdBuffer = nullptr;
    for (unsigned p = 0; p < 2; ++p) {
        while (buffer->GetCmdList(p).GetListCount() > 0) buffer->GetCmdList(p).RemoveCmdList();
    }
    delete buffer;
}

void GRCmdBufferMgr::Flip(bool run) {
    GRCmdBuffer* active = mspActiveCmdBuffer;
    if (run && active) {
        GRCmdList::Bind(active->GetCurrentCmdList().GetCmdList(0));
        platform::GpuRunCmdlist();
        platform::GpuGlGetError();
        ++muiRuns;
    }
    for (uint32_t i = 0; i < mBuffers.GetCount(); ++i) mBuffers[i]->SwitchParity();
    if (!run) ++muiStopped;
}

void GRCmdBufferMgr::InitDefaultStates(GRCmdBuffer* buffer) {
    if (buffer) buffer->GetCache().SetScissor(false, GRCacheRect{});
}
