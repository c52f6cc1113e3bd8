// Writing RGB images as PNG files (libpng).
#pragma once

#include <cstdint>

namespace platform {

// Writes width x height pixels of 3 bytes (R, G, B), rows top down, to path. False (logged in
// "gpu") when the file cannot be written. Any thread.
bool GpuWritePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height);

}  // namespace platform
