// Scratch memory of the facade's entries: from the calling thread's work buffer when it has
// room, else from the heap; given back in the reverse order of taking (scope order).
#pragma once

#include <cstdint>

#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadMgr.h"

class GLAPIScratch {
public:
    explicit GLAPIScratch(uint32_t len) : muiLen(len) {
        if (len == 0) return;
        MMWorkBuffer* wb = MTThreadMgr::GetOwnThreadData() ? MMMemoryMgr::GetWorkBuffer() : nullptr;
        if (wb && wb->GetBase() && wb->GetSize() - wb->GetTop() >= ((len + 15u) & ~15u)) {
            mpData = wb->Get(len);
            if (mpData) mpBuffer = wb;
        }
        if (!mpData) mpData = MMGlobalAlloc(len, 16, 0);
    }
    ~GLAPIScratch() {
        if (mpBuffer) mpBuffer->Free(muiLen, mpData);
        else if (mpData) MMGlobalFree(mpData);
    }
    GLAPIScratch(const GLAPIScratch&) = delete;
    GLAPIScratch& operator=(const GLAPIScratch&) = delete;

    template <class T>
    T* As() const { return static_cast<T*>(mpData); }
    bool Ok() const { return muiLen == 0 || mpData != nullptr; }

private:
    uint32_t muiLen;
    void* mpData = nullptr;
    MMWorkBuffer* mpBuffer = nullptr;
};
