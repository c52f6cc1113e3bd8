// Making CPU-written memory visible to the GPU (the console flushes the data cache).
#pragma once

#include <cstddef>

namespace platform {

// Makes [p, p + length) visible to the GPU. Nothing to do on the host, whose emulated GPU
// reads the same memory. Any thread.
void GpuUpdateBuffer(const void* p, size_t length);

}  // namespace platform
