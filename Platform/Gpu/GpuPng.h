// Writing RGB images as PNG files (libpng).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Writes width x height pixels of 3 bytes (R, G, B), rows top down, to path. False (logged in
// "gpu") when the file cannot be written. Any thread.
bool GpuWritePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height);

// Makes dir ready to take PNG files: creates it, with any missing parent directories, when it
// does not exist. False, with the reason in *error, when it cannot be created or is not a
// writable directory. Main thread.
bool GpuPreparePngDirectory(const std::string& dir, std::string* error);

}  // namespace platform
