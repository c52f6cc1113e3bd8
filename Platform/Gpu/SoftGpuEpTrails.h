// The uber shader's trail, web and decal entry points as C++ code for the software GPU.
#pragma once

#include "Platform/Gpu/SoftGpu.h"

namespace platform {

// Entry point 6: a motion trail vertex. Inputs v0 current position (w: across coordinate),
// v1 the older position (w: texture V), v2 section, factor x 255, side marker, point index.
// Constants: c0.x the first of the eye's three view rows (5 or 8), c1..c4 the projection,
// c11..c22 the four channels' keys, c23..c34 their deltas, c35 opacity, half width, points.
// Channel 0 is the colour (RGB, alpha); channel 1's x scales the ribbon's width.
bool GpuSoftRunMotionTrail(const GpuSoftShaderInput& in, GpuSoftVertex& out);
// Entry point 7: a web vertex: v0 position, v1 texture coordinates; white.
bool GpuSoftRunWeb(const GpuSoftShaderInput& in, GpuSoftVertex& out);
// Entry point 12: a decal vertex: v0 position, v1 colour bytes, v2 texture coordinates.
bool GpuSoftRunDecals(const GpuSoftShaderInput& in, GpuSoftVertex& out);

}  // namespace platform
