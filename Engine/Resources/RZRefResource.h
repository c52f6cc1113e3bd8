// RZRefResource: one reference from a resource (or object) to another resource, by (type, CRC)
// until resolved, then by pointer.
#pragma once

#include <cstdint>

class RZResource;
class RZRefResourceArray;

struct RZRefResource {
    // Flags of a reference.
    enum : uint16_t {
        kFlag_LoadRequested = 0x1,
        kFlag_CycleMask = 0xE,
        kFlag_Loaded = 0x8,
        kFlag_Resolved = 0x10
    };
    // Types above the resource types that name a game object's shared reference array.
    static constexpr uint16_t kType_Object = 264;
    static constexpr uint16_t kType_Object2 = 128;

    uint16_t uiType = 0;
    uint16_t uiFlags = 0;
    uint32_t uiCRC = 0xFFFFFFFFu;  // name CRC; 0xFFFFFFFF: none
    void* pTarget = nullptr;       // RZResource* once resolved; null when unresolved or not found

    // A resolved reference to the resource itself (used for requests on one resource).
    static RZRefResource ForResource(RZResource* resource);

    bool IsObjectRef() const { return uiType == kType_Object || uiType == kType_Object2; }
    // The resource target, or null (object references and unresolved ones).
    RZResource* GetResource() const { return IsObjectRef() ? nullptr : static_cast<RZResource*>(pTarget); }
    // The target's own reference array, or null.
    RZRefResourceArray* GetTargetArray() const;
};
