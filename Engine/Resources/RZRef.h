// RZRef: one package slot's reference to a resource, linked into the resource's list.
#pragma once

#include <cstdint>

class RZResource;

// Owned by the package's record in the resource manager; the resource only links it.
struct RZRef {
    RZResource* pResource = nullptr;
    uint16_t uiPreload = 0;            // nonzero: load the data as soon as the package lists it
    uint16_t uiPackage = 0;            // package whose streamed data area holds the data
    uint32_t uiDiscardableOffset = 0;  // offset of the data in that package's file
    RZRef* pNext = nullptr;            // next reference in the resource's list
};
