// The few GL ES calls the renderer makes besides command lists: framebuffer names, a clear and
// the error query. The emulated GPU has no GL state behind them; they only keep names.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kGlFramebuffer = 0x8D40;
constexpr uint32_t kGlDepthBufferBit = 0x100;
constexpr uint32_t kGlColorBufferBit = 0x4000;

// Hands out n unused framebuffer names. Main thread.
void GpuGlGenFramebuffers(uint32_t n, uint32_t* names);
// Binds a framebuffer name to the target (recorded only). Main thread.
void GpuGlBindFramebuffer(uint32_t target, uint32_t name);
uint32_t GpuGlGetBoundFramebuffer();
// Forgets names (a bound one is unbound). Main thread.
void GpuGlDeleteFramebuffers(uint32_t n, const uint32_t* names);
// A clear of the bound framebuffer: nothing to clear here (targets are cleared by fills).
void GpuGlClear(uint32_t mask);
// The last error: always 0 (no error), as nothing can fail here. Main thread.
uint32_t GpuGlGetError();

}  // namespace platform
