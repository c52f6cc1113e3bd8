// The resource factory's entries for textures, binary data, fonts, text styles, curves and
// motion trails.
#pragma once

#include <cstdint>

class RZResource;

// A new resource of one of these types (its pool set up on first use), or null for another
// type or when the pool cannot grow. Package loading thread.
RZResource* RZCreateTextureFamilyResource(uint32_t type, uint32_t crc);
// True for the types above.
bool RZTextureFamilyHasClass(uint32_t type);
