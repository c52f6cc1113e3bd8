// Framebuffer names only: the emulated GPU takes its targets from the command lists.
#include "Platform/Gpu/GpuGl.h"

namespace platform {
namespace {

uint32_t sNextFramebuffer = 1;
uint32_t sBoundFramebuffer = 0;

}  // namespace

void GpuGlGenFramebuffers(uint32_t n, uint32_t* names) {
    for (uint32_t i = 0; i < n; ++i) names[i] = sNextFramebuffer++;
}

void GpuGlBindFramebuffer(uint32_t target, uint32_t name) {
    if (target == kGlFramebuffer) sBoundFramebuffer = name;
}

uint32_t GpuGlGetBoundFramebuffer() { return sBoundFramebuffer; }

void GpuGlDeleteFramebuffers(uint32_t n, const uint32_t* names) {
    for (uint32_t i = 0; i < n; ++i) {
        if (names[i] == sBoundFramebuffer) sBoundFramebuffer = 0;
    }
}

void GpuGlClear(uint32_t) {}

uint32_t GpuGlGetError() { return 0; }

}  // namespace platform
