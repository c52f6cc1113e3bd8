// Recordings over one platform list each; growth over several lists comes with the command
// writer.
#include "Engine/Graphics/3ds/GRCmdList.h"

#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"

uint32_t GRCmdList::smuiBoundCmdList = 0;

void GRCmdList::Bind(uint32_t name) {
    platform::GpuBindCmdlist(name);
    smuiBoundCmdList = name;
}

bool GRCmdList::AddCmdList(uint32_t bytes, uint32_t requests) {
    if (muiListCount >= kMaxLists) return false;
    const uint32_t saved = smuiBoundCmdList;
    uint32_t name = 0;
    platform::GpuGenCmdlists(1, &name);
    Bind(name);
    const bool ok = platform::GpuCmdlistStorage(bytes, requests);
    platform::GpuClearCmdlist();
    muiLists[muiListCount++] = name;
    Bind(saved);
    platform::GpuGlGetError();
    return ok;
}

void GRCmdList::RemoveCmdList() {
    if (muiListCount == 0) return;
    --muiListCount;
    platform::GpuDeleteCmdlists(1, &muiLists[muiListCount]);
    if (smuiBoundCmdList == muiLists[muiListCount]) smuiBoundCmdList = 0;
    muiLists[muiListCount] = 0;
    if (muiCurrent >= muiListCount && muiCurrent > 0) muiCurrent = uint8_t(muiListCount - 1);
    platform::GpuGlGetError();
}

void GRCmdList::ClearCmdList() {
    const uint32_t saved = smuiBoundCmdList;
    for (unsigned i = 0; i <= muiCurrent && i < muiListCount; ++i) {
        Bind(muiLists[i]);
        platform::GpuClearCmdlist();
    }
    muiCurrent = 0;
    muiFlags &= uint8_t(~kFlag_Folded);
    muiAppends = 0;
    Bind(saved);
}

void GRCmdList::Fold() {
    const uint32_t saved = smuiBoundCmdList;
    Bind(GetCurrentCmdList());
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    muiFlags |= kFlag_Folded;
    Bind(saved);
}

void GRCmdList::Append(const GRCmdList* other) {
    if (!other) return;
    ++muiAppends;
}
