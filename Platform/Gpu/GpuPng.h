// Writing RGB images as PNG files (libpng).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Writes width x height pixels of 3 bytes (R, G, B), rows top down, to path. False (logged in
// "gpu", the reason kept for GpuPngLastError) when the file cannot be written; never waits on a
// FIFO under that name and writes only regular files. Any thread.
bool GpuWritePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height);

// Why the calling thread's last GpuWritePng failed (empty before any failure). Any thread.
const char* GpuPngLastError();

// A picture of the run's output (--png) could not be written: the first failure is printed on
// stderr with its path and reason and orders the close; later ones only count as failed. Any
// thread, right after the failed GpuWritePng.
void GpuReportPngOutputFailure(const std::string& path);
// True once a picture of the run's output could not be written: the program must exit non-zero.
bool GpuPngOutputFailed();
// Forgets an output failure (tests). Main thread.
void GpuResetPngOutputFailure();

// Makes dir ready to take PNG files: creates it, with any missing parent directories, when it
// does not exist. False, with the reason in *error, when it cannot be created or is not a
// directory where a file can be created (a probe file is made and removed). Main thread.
bool GpuPreparePngDirectory(const std::string& dir, std::string* error);

}  // namespace platform
