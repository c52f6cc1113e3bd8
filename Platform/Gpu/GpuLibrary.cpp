// Library state: the allocator pair and the finalisation of everything made through it.
#include "Platform/Gpu/GpuLibrary.h"

#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Options.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

// Also serves as the initialised flag, being non-null exactly between GpuInitialize and
// GpuFinalize.
GpuAllocateFn sAllocate = nullptr;
GpuDeallocateFn sDeallocate = nullptr;
// Displays someone looks at (PNG files, a window) without another executor: the software GPU
// draws the recorded lists.
GpuSoftExecutor* spPictureExecutor = nullptr;

}  // namespace

bool GpuInitialize(GpuAllocateFn allocate, GpuDeallocateFn deallocate) {
    // A second call fails and keeps the first pair, so memory is returned to the allocator it came
    // from.
    if (sAllocate || !allocate || !deallocate) return false;
    sAllocate = allocate;
    sDeallocate = deallocate;
    const Options& o = GetOptions();
    GpuSetPngOutput(o.pngDir, o.pngEvery, o.pngDisplays);
    if (!o.pngDir.empty()) VK_LOG("gpu", "PNG of the shown displays every %u frame(s) to %s", o.pngEvery, o.pngDir.c_str());
    // An executor installed beforehand is kept; one is created here only when none is set.
    if ((!o.pngDir.empty() || o.window) && !GpuGetCommandExecutor()) {
        spPictureExecutor = new GpuSoftExecutor();
        GpuSetCommandExecutor(spPictureExecutor);
    }
    return true;
}

// The allocator pair is forgotten last, because deleting the display buffers returns their memory
// through GpuDeallocate, which does nothing once the pair is null.
void GpuFinalize() {
    if (!sAllocate) return;
    GpuSetVSyncCallback(0, nullptr);
    GpuDeleteAllCmdlists();
    GpuResetDisplays();
    if (spPictureExecutor) {
        // Uninstalled only if still the current one, so an executor set later by someone else
        // stays; it must be detached before the delete to leave no dangling pointer.
        if (GpuGetCommandExecutor() == spPictureExecutor) GpuSetCommandExecutor(nullptr);
        delete spPictureExecutor;
        spPictureExecutor = nullptr;
    }
    sAllocate = nullptr;
    sDeallocate = nullptr;
}

bool GpuIsInitialized() { return sAllocate != nullptr; }

void* GpuAllocate(uint32_t area, uint32_t purpose, uint32_t name, uint32_t size) {
    return sAllocate ? sAllocate(area, purpose, name, size) : nullptr;
}

void GpuDeallocate(uint32_t area, uint32_t purpose, uint32_t name, void* address) {
    if (sDeallocate) sDeallocate(area, purpose, name, address);
}

}  // namespace platform
