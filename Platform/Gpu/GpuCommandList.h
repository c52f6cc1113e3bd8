// Command lists of the emulated GPU: per list a buffer of 3D command words and a queue of
// requests (3D command spans, calls of saved lists, external command blocks, memory fills,
// block-to-linear transfers, block image copies), run synchronously in order. The words of a
// 3D span are kept for the command decoder (GpuCmdDecoder.h); here they are only
// bounds-checked and counted. The buffer start and the write position are host pointers.
#pragma once

#include <cstdint>

#include "Platform/Gpu/GpuTransfer.h"

namespace platform {

// Saved-list calls nest at most this deep when run or decoded (a list calling itself through
// another is cut there).
constexpr unsigned kGpuMaxCallDepth = 8;

class GpuCmdSink;

// Kinds of requests a list holds.
enum GpuRequestKind : uint8_t {
    kGpuRequest_3DCommands,  // a span of the list's command words, closed by a flush
    kGpuRequest_MemoryFill,
    kGpuRequest_B2LTransfer,
    kGpuRequest_BlockCopy,
    kGpuRequest_SavedList,   // a call of another list's requests, by reference
    kGpuRequest_3DBlock,     // command words outside the list (in GPU memory), without a flush
};

// List parameters (GpuSetCmdlistParameteri / GpuGetCmdlistParameter).
enum GpuCmdlistParam : uint32_t {
    kGpuCmdlistParam_RunMode = 0x200,         // set only: kept, no effect
    kGpuCmdlistParam_UsedBufferBytes = 0x202, // bytes of command words written
    kGpuCmdlistParam_UsedRequests = 0x203,    // requests queued
    kGpuCmdlistParam_BufferStart = 0x206,     // host address of the first command word
    kGpuCmdlistParam_WritePosition = 0x208,   // host address where the next word goes
};

// Everything a request holds, for the decoder and the executor. Words are host pointers valid
// until the list is cleared, given new storage or deleted.
struct GpuRequestInfo {
    GpuRequestKind kind;
    const uint32_t* words;   // 3D span or block: first word
    uint32_t wordCount;      // 3D span or block: words
    uint32_t blockPhysical;  // 3D block: physical address of its first word
    uint32_t savedList;      // saved-list call: the called list
    uint32_t savedFirst;     // saved-list call: first request called
    uint32_t savedCount;     // saved-list call: requests called
    GpuFill fills[2];        // memory fill: one or two ranges
    uint32_t fillCount;
    GpuB2LTransfer transfer;
    GpuBlockCopy copy;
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
    uint32_t savedCalls;        // saved-list calls run
    uint32_t blocks3D;          // external 3D command blocks run
    uint32_t overflows;         // writes or pointer moves refused at a buffer's end
    uint32_t bufferUpdates;     // data-cache write-backs of command words
    uint32_t stops;             // lists stopped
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
// Copies command words into the bound list's open span (copy true), or queues a request
// running `bytes` of command words that lie in GPU memory at `words` (copy false; the open span
// is closed first). Bytes must be a multiple of 8. False (nothing done) otherwise, on overflow,
// a full queue or no bound list. Main thread.
bool GpuAdd3DCommand(const uint32_t* words, uint32_t bytes, bool copy);
// Queues a call of requests [requestFirst, requestFirst + requestCount) of another list by
// reference (the open span of the bound list is closed first); the called list's words are
// not copied. bufferOffset/bufferBytes and stateMask are accepted as the interface has them;
// copy must be false. False for an unknown list, a range outside its requests, the bound list
// itself, a full queue or no bound list. Main thread.
bool GpuUseSavedCmdlist(uint32_t name, uint32_t bufferOffset, uint32_t bufferBytes, uint32_t requestFirst,
                        uint32_t requestCount, uint32_t stateMask, bool copy);
// Sets a parameter of the bound list (only kGpuCmdlistParam_RunMode is settable). Main thread.
void GpuSetCmdlistParameteri(uint32_t pname, uint32_t value);
// A parameter of the bound list: byte and request counts, or host addresses for the buffer
// start and write position; 0 for an unknown parameter or no bound list. Main thread.
uintptr_t GpuGetCmdlistParameter(uint32_t pname);
// Moves the bound list's write position by `bytes` (a multiple of 4) after words were written
// there directly. False (nothing moved, logged, counted as an overflow) when the position
// would leave the buffer or no list is bound. Main thread.
bool GpuMoveCommandbufferPointer(int32_t bytes);
// Writes back the CPU data cache over [start, start + bytes): nothing to do on the host; only
// counted. Main thread.
void GpuUpdateBuffer(const void* start, uint32_t bytes);
// Stops the bound list: lists run synchronously, so nothing is running; counted. Main thread.
void GpuStopCmdlist();

// Runs the bound list's requests that have not run since its last clear, in order and
// synchronously (a list may be run again after more requests were added). Main thread.
void GpuRunCmdlist();
// The executor of 3D commands: when set, every 3D span or block that runs is decoded into
// it (register writes in order, between the fills and transfers around them); null (the
// default) only checks and counts them. Main thread.
void GpuSetCommandExecutor(GpuCmdSink* executor);
GpuCmdSink* GpuGetCommandExecutor();
// Waits for the running list: lists run synchronously, so it returns at once. Main thread.
void GpuWaitCmdlistDone();

// What a list holds; false for an unknown name. Main thread.
bool GpuGetCmdlistInfo(uint32_t name, GpuCmdlistInfo* out);
// Kind of request i of a list; false when there is none. Main thread.
bool GpuGetCmdlistRequest(uint32_t name, uint32_t index, GpuRequestKind* kind);
// Everything request i of a list holds; false when there is none. Main thread.
bool GpuGetCmdlistRequestInfo(uint32_t name, uint32_t index, GpuRequestInfo* out);
// The command words of a list written so far (count set to their number); null for an
// unknown list. Main thread.
const uint32_t* GpuGetCmdlistWords(uint32_t name, uint32_t* count);
// A list's run mode parameter as last set (0 for an unknown list). Main thread.
uint32_t GpuGetCmdlistRunMode(uint32_t name);
// Counters over all lists. Main thread.
GpuListStats GpuGetListStats();
void GpuResetListStats();
// Deletes every list (the library's finalisation). Main thread.
void GpuDeleteAllCmdlists();

}  // namespace platform
