// RZPackageRez: what one package lists per resource type, and its streamed-data records.
#pragma once

#include <cstdint>

#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceDiscardableWithOffset.h"

class RZResource;

// The references read from one library: sized by the library's declared count, never moved
// (resources link the RZRef records by address).
struct RZRefBlock {
    RZRef* pRefs = nullptr;
    uint32_t uiCount = 0;     // entries read
    uint32_t uiCapacity = 0;  // the library's declared count
};

struct RZPackageRezType {
    RZRefBlock* pBlocks = nullptr;  // one block per library of this type in the package
    uint32_t uiBlockCount = 0;
    uint32_t uiAutoPreloadCount = 0;
    RZResource** ppAutoPreload = nullptr;  // each holds a count; null entries are unknown CRCs

    // Total references read for the type.
    uint32_t CountRefs() const {
        uint32_t n = 0;
        for (uint32_t b = 0; b < uiBlockCount; ++b) n += pBlocks[b].uiCount;
        return n;
    }
    // Calls f(RZRef&) for every reference read, in library then list order.
    template <class F>
    void ForEachRef(F&& f) {
        for (uint32_t b = 0; b < uiBlockCount; ++b) {
            for (uint32_t i = 0; i < pBlocks[b].uiCount; ++i) f(pBlocks[b].pRefs[i]);
        }
    }
};

struct RZPackageRez {
    RZPackageRezType mTypes[kRes_Count];
    uint32_t uiDiscardableCount = 0;
    RZResourceDiscardableWithOffset* pDiscardable = nullptr;

    // Frees the arrays; the counts held by the references are released by the manager first.
    ~RZPackageRez() {
        for (RZPackageRezType& t : mTypes) {
            for (uint32_t b = 0; b < t.uiBlockCount; ++b) delete[] t.pBlocks[b].pRefs;
            delete[] t.pBlocks;
            delete[] t.ppAutoPreload;
        }
        delete[] pDiscardable;
    }
};
