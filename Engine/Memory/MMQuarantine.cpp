// The sanitizer build's FIFO of freed blocks.
#include "Engine/Memory/MMQuarantine.h"

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Memory/MMPoison.h"

bool MMQuarantine::IsEnabled() const {
#if defined(VK_ASAN)
    BUScopedLock<BUCriticalSection> lock(mLock);
    return !mbDisabled;
#else
    return false;
#endif
}

void MMQuarantine::SetEnabled(bool on) {
    {
        BUScopedLock<BUCriticalSection> lock(mLock);
        mbDisabled = !on;
    }
    if (!on) Drain();
}

void MMQuarantine::Put(void* data, uint32_t len) {
#if defined(VK_ASAN)
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (!mbDisabled) {
        // A second free of a waiting block (poisoned from end to end): the read below makes the
        // sanitizer report it. The first and last bytes are both asked because the sanitizer
        // poisons the cookie at the start of a live array from new[].
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        if (len != 0 && __asan_address_is_poisoned(bytes) && __asan_address_is_poisoned(bytes + len - 1)) {
            volatile const uint8_t* p = static_cast<const uint8_t*>(data);
            (void)*p;
        }
        MMPoison(data, len);
        if (muiCount == kMaxBlocks) ReleaseOldest();
        maEntries[(muiHead + muiCount) % kMaxBlocks] = {data, len};
        ++muiCount;
        muiBytes += len;
        while (muiBytes > kMaxBytes && muiCount > 0) ReleaseOldest();
        return;
    }
#else
    (void)len;
#endif
    mpRelease(data, mpUser);
}

void MMQuarantine::ReleaseOldest() {
    const Entry e = maEntries[muiHead];
    muiHead = (muiHead + 1) % kMaxBlocks;
    --muiCount;
    muiBytes -= e.uiLength;
    MMUnpoison(e.pData, e.uiLength);  // the heap poisons it again as free space
    mpRelease(e.pData, mpUser);
}

void MMQuarantine::Drain() {
    BUScopedLock<BUCriticalSection> lock(mLock);
    while (muiCount > 0) ReleaseOldest();
}

uint32_t MMQuarantine::GetCount() const {
    BUScopedLock<BUCriticalSection> lock(mLock);
    return muiCount;
}
