// Lists live in host memory; requests hold physical addresses, turned back into host pointers
// (and checked again) when they run.
#include "Platform/Gpu/GpuCommandList.h"

#include <memory>
#include <vector>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

struct Request {
    GpuRequestKind kind;
    uint32_t firstWord = 0, wordCount = 0;
    GpuFill fills[2] = {};
    uint32_t fillCount = 0;
    GpuB2LTransfer transfer = {};
    GpuBlockCopy copy = {};
};

struct List {
    std::vector<uint32_t> words;
    uint32_t usedWords = 0;
    uint32_t spanStart = 0;
    uint32_t maxRequests = 0;
    std::vector<Request> requests;
    uint32_t executed = 0;  // requests already run since the last clear
    uint32_t runs = 0;
};

std::vector<std::unique_ptr<List>> sLists;  // name - 1 -> list
uint32_t sBound = 0;
GpuListStats sStats = {};

List* Find(uint32_t name) { return name && name <= sLists.size() ? sLists[name - 1].get() : nullptr; }

List* Bound() { return Find(sBound); }

// The bound list when it has room for one more request; counts a refusal otherwise.
List* ForRequest(const char* what) {
    List* l = Bound();
    if (!l || l->requests.size() >= l->maxRequests) {
        VK_LOG("gpu", "%s: %s", what, l ? "request queue full" : "no command list bound");
        ++sStats.refused;
        return nullptr;
    }
    return l;
}

uint32_t Physical(const void* p, const char* what) {
    const uint32_t a = GpuGetPhysicalAddr(p);
    if (!a) {
        VK_LOG("gpu", "%s: address %p outside GPU memory, refused", what, p);
        ++sStats.refused;
    }
    return a;
}

void Run(const List& l, const Request& r) {
    bool ok = true;
    switch (r.kind) {
        case kGpuRequest_3DCommands:
            ok = uint64_t(r.firstWord) + r.wordCount <= l.usedWords;
            ++sStats.spans3D;
            sStats.words3D += r.wordCount;
            break;
        case kGpuRequest_MemoryFill:
            for (uint32_t i = 0; i < r.fillCount; ++i) ok = GpuRunFill(r.fills[i]) && ok;
            ++sStats.fills;
            break;
        case kGpuRequest_B2LTransfer:
            ok = GpuRunB2LTransfer(r.transfer);
            ++sStats.transfers;
            break;
        case kGpuRequest_BlockCopy:
            ok = GpuRunBlockCopy(r.copy);
            ++sStats.copies;
            break;
    }
    if (!ok) ++sStats.refused;
}

}  // namespace

void GpuGenCmdlists(uint32_t n, uint32_t* names) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t name = 0;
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
        if (sBound == names[i]) sBound = 0;
    }
}

void GpuDeleteAllCmdlists() {
    sLists.clear();
    sBound = 0;
}

void GpuBindCmdlist(uint32_t name) { sBound = Find(name) ? name : 0; }

uint32_t GpuGetBoundCmdlist() { return sBound; }

bool GpuCmdlistStorage(uint32_t bufferBytes, uint32_t maxRequests) {
    List* l = Bound();
    if (!l) return false;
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
    l->usedWords = l->spanStart = l->executed = 0;
}

bool GpuCmdlistWrite(const uint32_t* words, uint32_t count) {
    List* l = Bound();
    if (!l || uint64_t(l->usedWords) + count > l->words.size()) {
        VK_LOG("gpu", "command words: %u do not fit in the bound list", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) l->words[l->usedWords + i] = words[i];
    l->usedWords += count;
    return true;
}

bool GpuFlush3DCommand() {
    List* l = Bound();
    if (!l || l->usedWords == l->spanStart) return l != nullptr;
    if (!(l = ForRequest("3D command flush"))) return false;
    Request r{kGpuRequest_3DCommands};
    r.firstWord = l->spanStart;
    r.wordCount = l->usedWords - l->spanStart;
    l->requests.push_back(r);
    l->spanStart = l->usedWords;
    return true;
}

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
        if (!r.fills[1].physical) return false;
        r.fillCount = 2;
    }
    l->requests.push_back(r);
    return true;
}

bool GpuAddB2LTransferCommand(const void* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcFormat,
                              void* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstFormat,
                              uint32_t antiAlias, bool flipVertical, uint32_t blockSize) {
    List* l = ForRequest("B2L transfer");
    if (!l) return false;
    Request r{kGpuRequest_B2LTransfer};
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
    for (; l->executed < l->requests.size(); ++l->executed) Run(*l, l->requests[l->executed]);
}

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

GpuListStats GpuGetListStats() { return sStats; }

void GpuResetListStats() { sStats = {}; }

}  // namespace platform
