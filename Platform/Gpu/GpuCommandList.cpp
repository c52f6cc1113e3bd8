// Lists live in host memory; requests hold physical addresses, turned back into host pointers
// (and checked again) when they run.
#include "Platform/Gpu/GpuCommandList.h"

#include <memory>
#include <vector>

#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

// One record serves all kinds: only the fields of its kind are filled and the rest stay zero. A 3D
// span is kept as a word offset into its list, and external memory as physical addresses, so no
// host pointer is stored.
struct Request {
    GpuRequestKind kind;
    uint32_t firstWord = 0, wordCount = 0;
    uint32_t blockPhysical = 0;
    uint32_t savedList = 0, savedFirst = 0, savedCount = 0;
    GpuFill fills[2] = {};
    uint32_t fillCount = 0;
    GpuB2LTransfer transfer = {};
    GpuBlockCopy copy = {};
};

// Keeps spanStart <= usedWords <= words.size() and executed <= requests.size(). The words in
// [spanStart, usedWords) form the open span: written, but not yet part of any request, so a run
// does not see them.
struct List {
    std::vector<uint32_t> words;
    uint32_t usedWords = 0;  // the write position, in words from the buffer start
    uint32_t spanStart = 0;
    uint32_t maxRequests = 0;
    uint32_t runMode = 0;
    std::vector<Request> requests;
    uint32_t executed = 0;  // requests already run since the last clear
    uint32_t runs = 0;
};

// A deleted list leaves a null slot, so the other names stay valid and the slot can be reused. The
// lists are held by pointer, so growing the table does not move them.
std::vector<std::unique_ptr<List>> sLists;  // name - 1 -> list
uint32_t sBound = 0;
GpuListStats sStats = {};
GpuCmdSink* sExecutor = nullptr;

void RunRange(const List& l, uint32_t first, uint32_t count, unsigned depth);

List* Find(uint32_t name) { return name && name <= sLists.size() ? sLists[name - 1].get() : nullptr; }

List* Bound() { return Find(sBound); }

// The bound list when it has room for one more request; counts a refusal otherwise.
List* ForRequest(const char* what) {
    List* l = Bound();
    // A list without storage has maxRequests 0 and is therefore refused as full.
    if (!l || l->requests.size() >= l->maxRequests) {
        VK_LOG("gpu", "%s: %s", what, l ? "request queue full" : "no command list bound");
        ++sStats.refused;
        return nullptr;
    }
    return l;
}

uint32_t Physical(const void* p, const char* what) {
    // Address 0 means "not GPU memory" here, so callers test the result for 0 and queue nothing.
    const uint32_t a = GpuGetPhysicalAddr(p);
    if (!a) {
        VK_LOG("gpu", "%s: address %p outside GPU memory, refused", what, p);
        ++sStats.refused;
    }
    return a;
}

// Runs one request. The counter of its kind goes up whether or not it succeeds, and a failure adds
// one to refused without stopping the requests after it.
void Run(const List& l, const Request& r, unsigned depth) {
    bool ok = true;
    switch (r.kind) {
        case kGpuRequest_3DCommands:
            ok = uint64_t(r.firstWord) + r.wordCount <= l.usedWords;
            ++sStats.spans3D;
            sStats.words3D += r.wordCount;
            if (ok && sExecutor) ok = GpuDecodeCommands(l.words.data() + r.firstWord, r.wordCount, *sExecutor);
            break;
        case kGpuRequest_3DBlock: {
            // The block was queued by reference, so its address is resolved now and the words are
            // read as they stand at the run, not as they were when queued.
            const uint8_t* words = GpuGetHostAddr(r.blockPhysical, r.wordCount * 4);
            ok = words != nullptr;
            ++sStats.blocks3D;
            sStats.words3D += r.wordCount;
            if (ok && sExecutor) {
                ok = GpuDecodeCommands(reinterpret_cast<const uint32_t*>(words), r.wordCount, *sExecutor);
            }
            break;
        }
        case kGpuRequest_SavedList: {
            const List* called = Find(r.savedList);
            ++sStats.savedCalls;
            // The called list may have been deleted or emptied after the call was queued, so name
            // and range are checked again. The depth test ends a cycle such as list 1 calling 2
            // and 2 calling 1, which the check for a direct self-call does not catch.
            ok = called && depth < kGpuMaxCallDepth && uint64_t(r.savedFirst) + r.savedCount <= called->requests.size();
            // Goes through the called requests by index and leaves that list's executed and runs
            // alone, so a call does not use up its requests.
            if (ok) RunRange(*called, r.savedFirst, r.savedCount, depth + 1);
            break;
        }
        case kGpuRequest_MemoryFill:
            // The executor may still hold back drawing that uses this memory; it has to finish
            // before the fill changes it. The transfer and the copy below need the same.
            if (sExecutor) sExecutor->OnSync();
            // The second range is filled even when the first one fails.
            for (uint32_t i = 0; i < r.fillCount; ++i) ok = GpuRunFill(r.fills[i]) && ok;
            ++sStats.fills;
            break;
        case kGpuRequest_B2LTransfer:
            if (sExecutor) sExecutor->OnSync();
            ok = GpuRunB2LTransfer(r.transfer);
            ++sStats.transfers;
            break;
        case kGpuRequest_BlockCopy:
            if (sExecutor) sExecutor->OnSync();
            ok = GpuRunBlockCopy(r.copy);
            ++sStats.copies;
            break;
    }
    if (!ok) ++sStats.refused;
}

void RunRange(const List& l, uint32_t first, uint32_t count, unsigned depth) {
    for (uint32_t i = first; i < first + count; ++i) Run(l, l.requests[i], depth);
}

// Closes the open span before a request that must follow the words written so far.
bool CloseSpan(List* l) {
    // An empty span needs no request, so this succeeds even with a full queue.
    if (l->usedWords == l->spanStart) return true;
    if (l->requests.size() >= l->maxRequests) return false;
    Request r{kGpuRequest_3DCommands};
    r.firstWord = l->spanStart;
    r.wordCount = l->usedWords - l->spanStart;
    l->requests.push_back(r);
    // The next span starts where this one ended, so no word belongs to two spans.
    l->spanStart = l->usedWords;
    return true;
}

// Closes the open span before one more request; the span and that request need two places
// in the queue. False (counted as refused) when they do not fit.
bool CloseSpanBefore(List* l, const char* what) {
    // Checked before anything changes, so a refusal leaves the span open. With room for 4 requests
    // and 3 queued, an open span needs 3 + 2 = 5 places and is refused; with an empty span the one
    // new request still fits.
    if (l->usedWords != l->spanStart && l->requests.size() + 2 > l->maxRequests) {
        VK_LOG("gpu", "%s: request queue full", what);
        ++sStats.refused;
        return false;
    }
    return CloseSpan(l);
}

}  // namespace

void GpuGenCmdlists(uint32_t n, uint32_t* names) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t name = 0;
        // Takes the lowest free slot, so the name of a deleted list can come back for a new one. A
        // saved-list call that still holds the old name would then reach the new list.
        for (uint32_t s = 0; s < sLists.size() && !name; ++s) {
            if (!sLists[s]) name = s + 1;
        }
        if (!name) {
            sLists.emplace_back();
            name = uint32_t(sLists.size());
        }
        sLists[name - 1].reset(new List());
        names[i] = name;
    }
}

void GpuDeleteCmdlists(uint32_t n, const uint32_t* names) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!Find(names[i])) continue;
        sLists[names[i] - 1].reset();
        // Unbinding keeps a later list that reuses this name from being bound by accident.
        if (sBound == names[i]) sBound = 0;
    }
}

void GpuDeleteAllCmdlists() {
    // The table's own storage goes too: it may come from an allocator that is gone by exit.
    std::vector<std::unique_ptr<List>>().swap(sLists);
    sBound = 0;
}

// An unknown name unbinds the current list instead of keeping it.
void GpuBindCmdlist(uint32_t name) { sBound = Find(name) ? name : 0; }

uint32_t GpuGetBoundCmdlist() { return sBound; }

bool GpuCmdlistStorage(uint32_t bufferBytes, uint32_t maxRequests) {
    List* l = Bound();
    if (!l) return false;
    // Rounds down to whole words: 10 bytes give 2 words. The buffer may move, so addresses read
    // earlier through GpuGetCmdlistParameter must be fetched again.
    l->words.assign(bufferBytes / 4, 0);
    l->maxRequests = maxRequests;
    l->requests.clear();
    l->requests.reserve(maxRequests);
    l->usedWords = l->spanStart = l->executed = 0;
    return true;
}

void GpuClearCmdlist() {
    List* l = Bound();
    if (!l) return;
    l->requests.clear();
    // The executed count must return to 0 together with the queue, or the next run would skip that
    // many new requests. Storage, request limit, run mode and run count are kept.
    l->usedWords = l->spanStart = l->executed = 0;
}

bool GpuCmdlistWrite(const uint32_t* words, uint32_t count) {
    List* l = Bound();
    // The whole block is checked before the first word is copied, so a refused write leaves the
    // list as it was. The size of words is the capacity, not the amount written.
    if (!l || uint64_t(l->usedWords) + count > l->words.size()) {
        VK_LOG("gpu", "command words: %u do not fit in the bound list", count);
        if (l) ++sStats.overflows;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) l->words[l->usedWords + i] = words[i];
    l->usedWords += count;
    return true;
}

bool GpuFlush3DCommand() {
    List* l = Bound();
    // An empty span is a success as long as a list is bound, even when its queue is full.
    if (!l || l->usedWords == l->spanStart) return l != nullptr;
    // ForRequest logs and counts a full queue; once it passes there is a place for the span, so
    // CloseSpan cannot fail.
    if (!(l = ForRequest("3D command flush"))) return false;
    return CloseSpan(l);
}

bool GpuAdd3DCommand(const uint32_t* words, uint32_t bytes, bool copy) {
    // A command is at least a parameter and a header, 8 bytes, and fillers keep longer ones a
    // multiple of that.
    if (bytes % 8 != 0 || !words) {
        VK_LOG("gpu", "3D command block: %u bytes is not a whole number of commands", bytes);
        ++sStats.refused;
        return false;
    }
    // Copied words only extend the open span. They take no place in the queue and run only after a
    // flush or another request closes the span.
    if (copy) return GpuCmdlistWrite(words, bytes / 4);
    List* l = ForRequest("3D command block");
    if (!l) return false;
    const uint32_t physical = Physical(words, "3D command block");
    if (!physical) return false;
    // Comes after the other checks because it changes the list: a bad address must not leave the
    // span closed with no block behind it. Closing first also keeps the earlier words ahead of the
    // block.
    if (!CloseSpanBefore(l, "3D command block")) return false;
    Request r{kGpuRequest_3DBlock};
    r.blockPhysical = physical;
    r.wordCount = bytes / 4;
    l->requests.push_back(r);
    return true;
}

bool GpuUseSavedCmdlist(uint32_t name, uint32_t, uint32_t, uint32_t requestFirst, uint32_t requestCount, uint32_t,
                        bool copy) {
    List* l = ForRequest("saved list call");
    if (!l) return false;
    const List* called = Find(name);
    // The range must exist already when the call is queued; Run checks it again because the called
    // list can change in between.
    if (!called || called == l || copy || uint64_t(requestFirst) + requestCount > called->requests.size()) {
        VK_LOG("gpu", "saved list call: list %u requests %u+%u refused", name, requestFirst, requestCount);
        ++sStats.refused;
        return false;
    }
    if (!CloseSpanBefore(l, "saved list call")) return false;
    Request r{kGpuRequest_SavedList};
    r.savedList = name;
    r.savedFirst = requestFirst;
    r.savedCount = requestCount;
    l->requests.push_back(r);
    return true;
}

void GpuSetCmdlistParameteri(uint32_t pname, uint32_t value) {
    List* l = Bound();
    // Other parameter names are ignored without a log line.
    if (l && pname == kGpuCmdlistParam_RunMode) l->runMode = value;
}

uintptr_t GpuGetCmdlistParameter(uint32_t pname) {
    const List* l = Bound();
    if (!l) return 0;
    switch (pname) {
        case kGpuCmdlistParam_UsedBufferBytes: return uintptr_t(l->usedWords) * 4;
        case kGpuCmdlistParam_UsedRequests: return l->requests.size();
        case kGpuCmdlistParam_BufferStart: return reinterpret_cast<uintptr_t>(l->words.data());
        case kGpuCmdlistParam_WritePosition: return reinterpret_cast<uintptr_t>(l->words.data() + l->usedWords);
        default: return 0;
    }
}

bool GpuMoveCommandbufferPointer(int32_t bytes) {
    List* l = Bound();
    const int64_t to = l ? int64_t(l->usedWords) + bytes / 4 : 0;
    // The position cannot go back into words that a queued request already covers. With usedWords
    // 10 and spanStart 4, a move by -24 bytes gives word 4 and is accepted, while -28 gives word 3
    // and is refused. A move forward takes in what the caller wrote there directly.
    if (!l || bytes % 4 != 0 || to < int64_t(l->spanStart) || to > int64_t(l->words.size())) {
        VK_LOG("gpu", "command buffer pointer: a move by %d bytes leaves the buffer, refused", int(bytes));
        ++sStats.overflows;
        return false;
    }
    l->usedWords = uint32_t(to);
    return true;
}

void GpuUpdateBuffer(const void*, uint32_t) { ++sStats.bufferUpdates; }

void GpuStopCmdlist() { ++sStats.stops; }

bool GpuAddMemoryFillCommand(const void* start0, uint32_t size0, uint32_t value0, uint32_t bits0,
                             const void* start1, uint32_t size1, uint32_t value1, uint32_t bits1) {
    List* l = ForRequest("memory fill");
    if (!l) return false;
    Request r{kGpuRequest_MemoryFill};
    r.fills[0] = {Physical(start0, "memory fill"), size0, value0, bits0};
    if (!r.fills[0].physical) return false;
    r.fillCount = 1;
    if (start1) {
        r.fills[1] = {Physical(start1, "memory fill"), size1, value1, bits1};
        // The request is still local at this point, so a bad second range drops the first one too.
        if (!r.fills[1].physical) return false;
        r.fillCount = 2;
    }
    // The open span is not closed here, nor for transfers and copies: words not yet flushed run
    // after this request. A caller that needs them first calls GpuFlush3DCommand before it.
    l->requests.push_back(r);
    return true;
}

bool GpuAddB2LTransferCommand(const void* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcFormat,
                              void* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstFormat,
                              uint32_t antiAlias, bool flipVertical, uint32_t blockSize) {
    List* l = ForRequest("B2L transfer");
    if (!l) return false;
    Request r{kGpuRequest_B2LTransfer};
    // Both addresses are converted before either is tested, so each bad pointer gets its own log
    // line.
    r.transfer = {Physical(src, "B2L transfer"), srcWidth, srcHeight, srcFormat, Physical(dst, "B2L transfer"),
                  dstWidth, dstHeight, dstFormat, antiAlias, flipVertical, blockSize};
    if (!r.transfer.src || !r.transfer.dst) return false;
    l->requests.push_back(r);
    return true;
}

bool GpuAddBlockImageCopyCommand(const void* src, uint32_t srcLine, uint32_t srcGap, void* dst, uint32_t dstLine,
                                 uint32_t dstGap, uint32_t size) {
    List* l = ForRequest("block image copy");
    if (!l) return false;
    Request r{kGpuRequest_BlockCopy};
    r.copy = {Physical(src, "block image copy"), srcLine, srcGap, Physical(dst, "block image copy"), dstLine, dstGap,
              size};
    if (!r.copy.src || !r.copy.dst) return false;
    l->requests.push_back(r);
    return true;
}

void GpuRunCmdlist() {
    List* l = Bound();
    if (!l) return;
    ++l->runs;
    ++sStats.runs;
    if (sExecutor) sExecutor->OnRunStart();
    // The executed count lasts between runs: after 3 requests have run and 2 were added, the next
    // run starts at index 3. With nothing new the loop is empty, but the run is still counted and
    // the executor still gets its start and end calls.
    for (; l->executed < l->requests.size(); ++l->executed) Run(*l, l->requests[l->executed], 0);
    if (sExecutor) sExecutor->OnRunEnd();
}

// Only the pointer is kept, so the executor must outlive its use here or be replaced with null
// first.
void GpuSetCommandExecutor(GpuCmdSink* executor) { sExecutor = executor; }

GpuCmdSink* GpuGetCommandExecutor() { return sExecutor; }

void GpuWaitCmdlistDone() {}

bool GpuGetCmdlistInfo(uint32_t name, GpuCmdlistInfo* out) {
    const List* l = Find(name);
    if (!l) return false;
    *out = {uint32_t(l->words.size() * 4), l->usedWords * 4, l->maxRequests, uint32_t(l->requests.size()), l->runs};
    return true;
}

bool GpuGetCmdlistRequest(uint32_t name, uint32_t index, GpuRequestKind* kind) {
    const List* l = Find(name);
    if (!l || index >= l->requests.size()) return false;
    *kind = l->requests[index].kind;
    return true;
}

bool GpuGetCmdlistRequestInfo(uint32_t name, uint32_t index, GpuRequestInfo* out) {
    const List* l = Find(name);
    if (!l || index >= l->requests.size()) return false;
    // Copies the request out and turns its stored offsets and addresses into host pointers for the
    // caller.
    const Request& r = l->requests[index];
    *out = {};
    out->kind = r.kind;
    out->wordCount = r.wordCount;
    // Points into the list's own buffer, so later writes through the list show up here.
    if (r.kind == kGpuRequest_3DCommands) out->words = l->words.data() + r.firstWord;
    if (r.kind == kGpuRequest_3DBlock) {
        out->blockPhysical = r.blockPhysical;
        // Null when the address does not map to GPU memory; the caller has to test it before
        // reading wordCount words.
        out->words = reinterpret_cast<const uint32_t*>(GpuGetHostAddr(r.blockPhysical, r.wordCount * 4));
    }
    out->savedList = r.savedList;
    out->savedFirst = r.savedFirst;
    out->savedCount = r.savedCount;
    out->fills[0] = r.fills[0];
    out->fills[1] = r.fills[1];
    out->fillCount = r.fillCount;
    out->transfer = r.transfer;
    out->copy = r.copy;
    return true;
}

const uint32_t* GpuGetCmdlistWords(uint32_t name, uint32_t* count) {
    const List* l = Find(name);
    // The count is left untouched for an unknown list. For a known one it includes the words of
    // the open span, which no request covers yet.
    if (!l) return nullptr;
    *count = l->usedWords;
    return l->words.data();
}

uint32_t GpuGetCmdlistRunMode(uint32_t name) {
    const List* l = Find(name);
    return l ? l->runMode : 0;
}

GpuListStats GpuGetListStats() { return sStats; }

// The run count kept in each list is separate and is not reset.
void GpuResetListStats() { sStats = {}; }

}  // namespace platform
