// Host memory is coherent with the emulated GPU: the flush does nothing.
#include "Platform/Gpu/BufferUpdate.h"

namespace platform {

void GpuUpdateBuffer(const void*, size_t) {}

}  // namespace platform
