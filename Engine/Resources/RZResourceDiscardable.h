// RZResourceDiscardable: a resource whose bulk data is streamed from its package on demand.
#pragma once

#include "Engine/Resources/RZResource.h"

class STIOStream;

class RZResourceDiscardable : public RZResource {
public:
    // Discardable identity all ones until the library reader stores the header's.
    RZResourceDiscardable(uint32_t type, uint32_t crc) : RZResource(type, crc), uiDiscardableId(0xFFFFFFFFu) {}

    bool IsSpecificSubResourcesLoaded(bool) override { return (GetFlags() & kFlag_DataPresent) != 0; }
    bool MustLoad() const override {
        return GetRefArray().GetLoadRequestCount() > 0 && (GetFlags() & kFlag_DataPresent) == 0;
    }
    bool MustUnload() const override {
        return GetRefArray().GetLoadRequestCount() <= 0 && (GetFlags() & kFlag_DataPresent) != 0;
    }
    // Reads the streamed data chunk (the stream stands after its first sub-chunk's header).
    // Discardable data loader thread or the package loading thread.
    virtual bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t offset) = 0;
    // Walks the streamed data chunk without loading it (the stream stands after its first
    // sub-chunk's header): false when a part runs past its parent (reported by the walk). By
    // default the chunk's own sub-chunks.
    virtual bool CheckDiscardableData(LDChunk& chunk, BUStream& stream);
    // Frees the streamed data.
    virtual void UnloadDiscardableData() = 0;
    // Re-reads the data in place; nothing by default.
    virtual void RefreshData(STIOStream&, uint32_t) {}

    uint32_t uiDiscardableId;  // identifies the content of the streamed data
};
