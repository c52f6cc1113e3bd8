// Recordings over several platform lists, folded by saved-list calls.
#include "Engine/Graphics/3ds/GRCmdList.h"

#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"
#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"

// Spreads one recording of GPU commands over several platform lists and joins them again behind
// the first. Platform calls act on whichever list is bound, so most methods bind a list, work on
// it and bind the former one back, with smuiBoundCmdList as the shared record of that binding.
// CheckThreshold moves writing on to the next list, Fold has to follow the last write, and Append
// then needs only list 0 of the other recording.
uint32_t GRCmdList::smuiBoundCmdList = 0;

void GRCmdList::Bind(uint32_t name) {
    platform::GpuBindCmdlist(name);
    smuiBoundCmdList = name;
}

void GRCmdList::SetStorage(uint32_t bytes, uint32_t requests) {
    // Rounding up turns 131,072 bytes into 32 units and a single request into 1 unit. Eight bits
    // hold at most 255 units, so sizes must stay within 1,044,480 bytes and 32,640 requests.
    muiSizeUnits = uint8_t((uint64_t(bytes) + 4095) >> 12);
    muiRequestUnits = uint8_t((uint64_t(requests) + 127) >> 7);
}

bool GRCmdList::AddCmdList() {
    if (muiListCount >= kMaxLists) return false;
    const uint32_t saved = smuiBoundCmdList;
    uint32_t name = 0;
    platform::GpuGenCmdlists(1, &name);
    Bind(name);
    const bool ok = platform::GpuCmdlistStorage(uint32_t(muiSizeUnits) << 12, uint32_t(muiRequestUnits) << 7);
    platform::GpuSetCmdlistParameteri(platform::kGpuCmdlistParam_RunMode, 0x300);
    platform::GpuClearCmdlist();
    // CheckThreshold subtracts this start from the write position to get the bytes used.
    muiStart[muiListCount] = platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart);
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
    muiStart[muiListCount] = 0;
    // Removing list 2 while it is current leaves two lists and moves the index back to 1.
    if (muiCurrent >= muiListCount && muiCurrent > 0) muiCurrent = uint8_t(muiListCount ? muiListCount - 1 : 0);
    platform::GpuGlGetError();
}

void GRCmdList::ClearCmdList() {
    const uint32_t saved = smuiBoundCmdList;
    // Lists past the current one have not been written since the last clear, so they are skipped.
    for (unsigned i = 0; i <= muiCurrent && i < muiListCount; ++i) {
        Bind(muiLists[i]);
        platform::GpuClearCmdlist();
    }
    muiCurrent = 0;
    muiFlags &= uint8_t(~kFlag_Folded);
    Bind(saved);
}

void GRCmdList::CheckThreshold(uint32_t bytes) {
    if (smuiBoundCmdList != GetCurrentCmdList()) Bind(GetCurrentCmdList());
    const uintptr_t position = platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_WritePosition);
    const uint64_t used = position - muiStart[muiCurrent];
    const uint64_t size = uint64_t(muiSizeUnits) << 12;
    const uint64_t free = size > used ? size - used : 0;
    const uint32_t margin = bytes > kThresholdBytes ? bytes : kThresholdBytes;
    // With 32 units and 129,024 bytes used, 2,048 bytes are free; that only equals the margin, so
    // writing moves on.
    if (free > margin) return;
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    if (muiCurrent + 1u >= kMaxLists) {
        VK_FATAL(0xD8A0A201u, "command recording needs a fifth command list");
    }
    ++muiCurrent;
    // A list kept from an earlier, longer recording is reused; one is created only when the index
    // runs past the count.
    if (muiCurrent >= muiListCount) {
        const uint32_t saved = smuiBoundCmdList;
        AddCmdList();
        Bind(saved);
    }
    Bind(muiLists[muiCurrent]);
    VK_LOG("render", "command recording continues in list %u of %u", unsigned(muiCurrent), unsigned(muiListCount));
}

void GRCmdList::Fold() {
    const uint32_t saved = smuiBoundCmdList;
    Bind(GetCurrentCmdList());
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    platform::GpuUpdateBuffer(
        reinterpret_cast<const void*>(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart)),
        uint32_t(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_UsedBufferBytes)));
    muiFlags |= kFlag_Folded;
    if (muiCurrent >= 1) {
        // Earlier lists were flushed when CheckThreshold left them. Each is bound to read its own
        // counts, then list 0 is bound to take the reference; ascending order keeps the commands
        // as recorded.
        for (unsigned i = 1; i <= muiCurrent; ++i) {
            Bind(muiLists[i]);
            const uint32_t bytes = uint32_t(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_UsedBufferBytes));
            const uint32_t requests = uint32_t(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_UsedRequests));
            const uintptr_t start = platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart);
            platform::GpuUpdateBuffer(reinterpret_cast<const void*>(start), bytes);
            Bind(muiLists[0]);
            platform::GpuUseSavedCmdlist(muiLists[i], 0, bytes, 0, requests, 0, false);
        }
        platform::GpuGlGetError();
    }
    Bind(saved);
}

void GRCmdList::Append(const GRCmdList* other) {
    if (!other || !other->GetListCount()) return;
    // Words after the last flush of an unfolded recording are not part of its requests.
    if (!other->IsFolded()) VK_LOG("render", "append: the appended recording was not folded");
    const uint32_t saved = smuiBoundCmdList;
    // The counts are those of the other list 0, so it is bound first and the destination only
    // after they are read.
    Bind(other->muiLists[0]);
    const uint32_t bytes = uint32_t(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_UsedBufferBytes));
    const uint32_t requests = uint32_t(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_UsedRequests));
    Bind(GetCurrentCmdList());
    platform::GpuUseSavedCmdlist(other->muiLists[0], 0, bytes, 0, requests, 0, false);
    platform::GpuGlGetError();
    Bind(saved);
}
