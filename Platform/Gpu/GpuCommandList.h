// Command lists of the emulated GPU: per list a buffer of 3D command words and a queue of
// requests (3D command spans, memory fills, block-to-linear transfers, block image copies),
// run synchronously in order. The words of a 3D span are kept for the command decoder; here
// they are only bounds-checked and counted.
#pragma once

#include <cstdint>

#include "Platform/Gpu/GpuTransfer.h"

namespace platform {

// Kinds of requests a list holds.
enum GpuRequestKind : uint8_t {
    kGpuRequest_3DCommands,  // a span of the list's command words, closed by a flush
    kGpuRequest_MemoryFill,
    kGpuRequest_B2LTransfer,
    kGpuRequest_BlockCopy,
};

// Counters over all lists since the last reset. Main thread.
struct GpuListStats {
    uint32_t runs;              // lists run
    uint32_t spans3D;           // 3D command spans run
    uint32_t words3D;           // command words in those spans
    uint32_t fills;             // memory fill requests run (each may hold two fills)
    uint32_t transfers;         // block-to-linear transfers run
    uint32_t copies;            // block image copies run
    uint32_t refused;           // requests refused when added or failed when run
};

// What a list holds (sizes in bytes and requests).
struct GpuCmdlistInfo {
    uint32_t bufferBytes;
    uint32_t usedBytes;
    uint32_t maxRequests;
    uint32_t requestCount;
    uint32_t runCount;
};

// Creates n lists (no storage yet) and writes their names (never 0). Main thread.
void GpuGenCmdlists(uint32_t n, uint32_t* names);
// Deletes lists (0 and unknown names are ignored; a bound list is unbound). Main thread.
void GpuDeleteCmdlists(uint32_t n, const uint32_t* names);
// Binds a list (0: none); the calls below work on the bound list. Main thread.
void GpuBindCmdlist(uint32_t name);
uint32_t GpuGetBoundCmdlist();
// Gives the bound list a word buffer of bufferBytes and room for maxRequests requests, empty.
// False without a bound list. Main thread.
bool GpuCmdlistStorage(uint32_t bufferBytes, uint32_t maxRequests);
// Empties the bound list (words and requests). Main thread.
void GpuClearCmdlist();
// Appends 3D command words to the bound list's open span. False (nothing written) when they
// do not fit in its buffer or no list is bound. Main thread.
bool GpuCmdlistWrite(const uint32_t* words, uint32_t count);
// Closes the open span of command words as one request (nothing when the span is empty). False
// when the request queue is full. Main thread.
bool GpuFlush3DCommand();
// Queue a memory fill (one or two ranges; start1 null for one), a block-to-linear transfer or
// a block image copy on the bound list. Addresses are host pointers into GPU memory. False
// (nothing queued, counted as refused) for a pointer outside GPU memory, a full queue or no
// bound list. Main thread.
bool GpuAddMemoryFillCommand(const void* start0, uint32_t size0, uint32_t value0, uint32_t bits0,
                             const void* start1, uint32_t size1, uint32_t value1, uint32_t bits1);
bool GpuAddB2LTransferCommand(const void* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcFormat,
                              void* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstFormat,
                              uint32_t antiAlias, bool flipVertical, uint32_t blockSize);
bool GpuAddBlockImageCopyCommand(const void* src, uint32_t srcLine, uint32_t srcGap, void* dst, uint32_t dstLine,
                                 uint32_t dstGap, uint32_t size);
// Runs the bound list's requests that have not run since its last clear, in order and
// synchronously (a list may be run again after more requests were added). Main thread.
void GpuRunCmdlist();
// Waits for the running list: lists run synchronously, so it returns at once. Main thread.
void GpuWaitCmdlistDone();

// What a list holds; false for an unknown name. Main thread.
bool GpuGetCmdlistInfo(uint32_t name, GpuCmdlistInfo* out);
// Kind of request i of a list; false when there is none. Main thread.
bool GpuGetCmdlistRequest(uint32_t name, uint32_t index, GpuRequestKind* kind);
// Counters over all lists. Main thread.
GpuListStats GpuGetListStats();
void GpuResetListStats();
// Deletes every list (the library's finalisation). Main thread.
void GpuDeleteAllCmdlists();

}  // namespace platform
