// RZRefResource: one reference from a resource (or object) to another resource or to a game
// object's shared reference array, by (type, CRC) until resolved, then by pointer.
#pragma once

#include <cstdint>

class RZResource;
class RZRefResourceArray;
class RZRefResourceArrayRef;

struct RZRefResource {
    // Flags of a reference.
    enum : uint16_t {
        kFlag_LoadRequested = 0x1,
        kFlag_CycleReleasing = 0x2,
        kFlag_CycleMask = 0xE,  // set together when the reference closes a cycle
        kFlag_Loaded = 0x8,
        kFlag_Resolved = 0x10
    };
    // Types above the resource types that name a game object's shared reference array.
    static constexpr uint16_t kType_Object = 264;
    static constexpr uint16_t kType_Object2 = 128;

    uint16_t uiType = 0;
    uint16_t uiFlags = 0;
    // Name CRC (0xFFFFFFFF: none). Kept beside the pointer so that a reference unresolved
    // once can be resolved again.
    uint32_t uiCRC = 0xFFFFFFFFu;
    // RZResource* for resource types, RZRefResourceArrayRef* for object references; null when
    // unresolved or not found.
    void* pTarget = nullptr;

    // A resolved reference to the resource itself (used for requests on one resource).
    static RZRefResource ForResource(RZResource* resource);
    // A resolved reference to an object's shared array (type 264).
    static RZRefResource ForObjectArray(RZRefResourceArrayRef* array);

    bool IsObjectRef() const { return uiType == kType_Object || uiType == kType_Object2; }
    // The resource target, or null (object references and unresolved ones).
    RZResource* GetResource() const { return IsObjectRef() ? nullptr : static_cast<RZResource*>(pTarget); }
    // The object array target, or null.
    RZRefResourceArrayRef* GetObjectArray() const {
        return IsObjectRef() ? static_cast<RZRefResourceArrayRef*>(pTarget) : nullptr;
    }
    // The target's own reference array, or null.
    RZRefResourceArray* GetTargetArray() const;
};
