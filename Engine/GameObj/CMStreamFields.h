// Float fields read from a chunk stream.
#pragma once

#include <cstdint>
#include <cstring>

#include "BaseUtils/Stream/BUStream.h"

inline float CMReadStreamF32(BUStream& stream) {
    const uint32_t bits = stream.Read32();
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
