// RZResourceDiscardableWithOffset: one streamed-data request (load, unload or refresh) or one
// streamed-data record of a package.
#pragma once

#include <cstdint>

class RZResource;

struct RZResourceDiscardableWithOffset {
    enum Operation_e : uint8_t { kOp_Load = 0, kOp_Unload = 1, kOp_Refresh = 2 };

    RZResource* pResource = nullptr;  // null: request withdrawn
    uint32_t uiOffset = 0;            // where the data chunk starts in the package file
    uint16_t uiPackage = 0;           // package whose file holds the data
    uint8_t uiOperation = kOp_Load;
    uint8_t uiPriority = 0;
    uint32_t uiEarliestFrame = 0;     // a refresh waits for this engine frame; 0: no wait
    uint32_t uiTriedFrame = 0;        // requeued: 1 + the engine frame it was last tried in; 0: new
};
