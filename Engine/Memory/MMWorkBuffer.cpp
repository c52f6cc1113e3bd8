// Work buffers: two additions per block, with the bounds checked.
#include "Engine/Memory/MMWorkBuffer.h"

#include <new>

#include "Engine/Memory/MMRound.h"
#include "Platform/Os/Log.h"

// Runs a stack over a single array, with muiTop as the boundary between used and free bytes. Init
// must succeed before Get can hand out memory. Blocks carry no header, so Free needs the same
// length that Get received.
bool MMWorkBuffer::Init(uint32_t size) {
    Release();
    mpBase = new (std::nothrow) uint8_t[size];
    if (!mpBase) {
        VK_LOG("memory", "work buffer: no memory for %u bytes", size);
        return false;
    }
    muiSize = size;
    muiTop = 0;
    mbExternal = 0;
    return true;
}

void* MMWorkBuffer::Get(uint32_t len) {
    uint64_t rounded = MMRound16(len);
    // Summed in 64 bits, so a len near 4 GB cannot wrap and seem to fit.
    if (uint64_t(muiTop) + rounded > muiSize) {
        VK_LOG("memory", "work buffer: %u bytes refused (%u of %u in use)", len, muiTop, muiSize);
        return nullptr;
    }
    uint8_t* p = mpBase + muiTop;
    muiTop += uint32_t(rounded);
    return p;
}

void MMWorkBuffer::Free(uint32_t len, void* p, uint32_t) {
    if (!p) return;
    uint64_t rounded = MMRound16(len);
    // With the top at 48, freeing 20 bytes rounds to 32, so p must be mpBase + 16.
    if (rounded > muiTop || static_cast<uint8_t*>(p) != mpBase + (muiTop - rounded)) {
        VK_LOG("memory", "work buffer: free of %u bytes at %p is not the top block", len, p);
        return;
    }
    muiTop -= uint32_t(rounded);
}

void MMWorkBuffer::Release() {
    if (mpBase && !mbExternal) delete[] mpBase;
    mpBase = nullptr;
    muiSize = 0;
    muiTop = 0;
    mbExternal = 0;
}
