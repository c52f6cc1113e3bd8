// Command buffers: recordings by parity, appends by reference, the state cache.
#include "Engine/Graphics/3ds/GRCmdBuffer.h"

#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"

bool GRCmdBuffer::Init(uint32_t bytes, uint32_t requests) {
    mCache.Invalidate();
    bool ok = mLists[0].AddCmdList(bytes, requests);
    return mLists[1].AddCmdList(bytes, requests) && ok;
}

void GRCmdBuffer::Append(const GRCmdBuffer* other) {
    if (!other) return;
    WriteDirtyStates(false);
    mLists[muiParity].Append(&other->mLists[other->muiParity]);
}

void GRCmdBuffer::WriteDirtyStates(bool) { mCache.Clean(); }

void GRCmdBuffer::SetVShaderConstantF(unsigned reg, const float* v, unsigned n) {
    for (unsigned k = 0; k < n && reg + k < 96; ++k) {
        for (unsigned c = 0; c < 4; ++c) mfConstants[reg + k][c] = v[4 * k + c];
    }
}

void GRCmdBuffer::BeginRecording() {
    SetRecording(true);
    GetCurrentCmdList().ClearCmdList();
    GRCmdList::Bind(GetCurrentCmdList().GetCurrentCmdList());
}

void GRCmdBuffer::EndRecording() {
    WriteDirtyStates(false);
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    SetRecording(false);
    GetCurrentCmdList().Fold();
}
