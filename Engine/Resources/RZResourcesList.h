// RZResourcesList: a resource (type 28) that exists for its references.
#pragma once

#include "Engine/Resources/RZResource.h"

class RZResourcesList : public RZResource {
public:
    explicit RZResourcesList(uint32_t crc) : RZResource(kRes_ResourcesList, crc), uiCount(0), ppResources(nullptr) {}
    ~RZResourcesList() override { Unload(); }

    // Reads nothing: the entry's remaining bytes are skipped when the entry is closed.
    bool Load(LDChunk&, BUStream&) override { return true; }
    // Frees and clears the owned array.
    void Unload() override {
        delete[] ppResources;
        ppResources = nullptr;
        uiCount = 0;
    }

    uint32_t uiCount;
    RZResource** ppResources;
};
