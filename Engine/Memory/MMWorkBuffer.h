// A per-thread scratch stack: blocks rounded to 16 bytes, given back last in first out.
#pragma once

#include <cstdint>

// Owned by one thread (held in its MTThreadData); no lock.
class MMWorkBuffer {
public:
    constexpr MMWorkBuffer() = default;
    ~MMWorkBuffer() { Release(); }
    MMWorkBuffer(const MMWorkBuffer&) = delete;
    MMWorkBuffer& operator=(const MMWorkBuffer&) = delete;

    // Allocates size bytes of storage from the thread's current heap (any storage owned before
    // is freed) and empties the stack. False, with no storage, when the allocation fails.
    bool Init(uint32_t size);
    // A block of len bytes at the top of the stack; the top rises by len rounded up to 16.
    // A request that does not fit is refused: null and a report on the "memory" channel.
    void* Get(uint32_t len);
    // Gives back the block p of len bytes, which must be the last one taken; null changes
    // nothing. The third argument is not read. A block that is not the top one is refused
    // with a report, leaving the stack unchanged.
    void Free(uint32_t len, void* p, uint32_t unused = 0);
    // Frees owned storage (when a thread ends); the buffer has size 0 afterwards.
    void Release();

    uint32_t GetSize() const { return muiSize; }
    uint32_t GetTop() const { return muiTop; }
    uint8_t* GetBase() const { return mpBase; }

private:
    uint32_t muiSize = 0;
    uint32_t muiTop = 0;
    uint8_t* mpBase = nullptr;
    uint8_t mbExternal = 0;  // 0: the storage belongs to the buffer
};
