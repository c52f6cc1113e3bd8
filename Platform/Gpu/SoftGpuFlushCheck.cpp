// The flushed-range checker: snapshots of flushed ranges and the check of GPU reads.
#include <algorithm>

#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Os/Log.h"

namespace platform {

namespace {

// Detects GPU reads of memory whose contents differ from what was last flushed. Refresh hashes
// each newly recorded flush range into mEntries, and CheckRead hashes the same memory again and
// compares. CheckRead does not pull in new flushes itself, so Refresh has to run first.
uint64_t Hash(const uint8_t* p, uint32_t n) {
    uint64_t h = 14695981039346656037ull;
    for (uint32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

void GpuFlushChecker::Reset() {
    mEntries.clear();
    // Starting at the current count makes Refresh skip flushes recorded before the reset.
    mSeen = GpuGetFlushCount();
    mViolations = 0;
}

void GpuFlushChecker::Refresh() {
    const uint64_t total = GpuGetFlushCount();
    if (total < mSeen) mSeen = 0;  // the record was cleared since
    const uint64_t fresh = std::min<uint64_t>(total - mSeen, kGpuFlushRecordCapacity);
    mSeen = total;
    if (fresh == 0) return;
    std::vector<GpuFlushedRange> ranges(kGpuFlushRecordCapacity);
    const size_t n = GpuGetFlushedRanges(ranges.data(), ranges.size());
    // Takes just the tail of the record: with n = 10 and fresh = 3, i runs from 7 to 9.
    for (size_t i = n - std::min<size_t>(n, size_t(fresh)); i < n; ++i) {
        const GpuFlushedRange& r = ranges[i];
        const uint32_t physical = GpuGetPhysicalAddr(r.pData);
        if (physical == 0 || r.uiLength == 0 || r.uiLength > 0xFFFFFFFFu) continue;
        const uint32_t length = uint32_t(r.uiLength);
        const uint8_t* p = GpuGetHostAddr(physical, length);
        if (!p) continue;
        // A new flush of the same range replaces the old snapshot.
        std::erase_if(mEntries, [&](const Entry& e) { return e.physical == physical && e.length == length; });
        mEntries.push_back({physical, length, Hash(p, length)});
    }
}

bool GpuFlushChecker::CheckRead(uint32_t physical, uint32_t length, const char* what) {
    const uint64_t end = uint64_t(physical) + length;
    bool covered = false;
    // One snapshot must contain the whole read; two adjacent ones are not joined. The hash spans
    // the full flushed range, so a changed byte outside the read also breaks the match, though
    // another covering snapshot may still pass.
    for (auto e = mEntries.rbegin(); e != mEntries.rend(); ++e) {
        if (physical < e->physical || end > uint64_t(e->physical) + e->length) continue;
        covered = true;
        const uint8_t* p = GpuGetHostAddr(e->physical, e->length);
        if (p && Hash(p, e->length) == e->hash) return true;
    }
    ++mViolations;
    VK_LOG("gpu", "%s at %08x+%u: %s", what, physical, length,
           covered ? "written by the CPU after its last flush" : "read by the GPU without a flush");
    return false;
}

}  // namespace platform
