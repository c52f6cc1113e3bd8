// The HUD entry points of the uber shader (HUD2D, HUD2DMasked, HUDBackground) as C++ code.
#pragma once

#include "Platform/Gpu/SoftGpu.h"

namespace platform {

// Entry points 2, 3 and 4: clip-space position (HUD2D adds c85.xy) through c0..c3; colour v1
// scaled by c15.y (1/255 for the byte colours of the HUD; 0 keeps the colour as given); the
// texture coordinates of the entry point.
bool GpuSoftRunHudEntryPoint(unsigned entry, const GpuSoftShaderInput& in, GpuSoftVertex& out);

}  // namespace platform
