// Entry point 9 of the uber shader, ShadowReceiverOctree, for the software GPU.
#pragma once

#include "Platform/Gpu/SoftGpu.h"

namespace platform {

// Input v0 a world position (w taken as 1). c0.x picks the eye's view rows (5: c5..c7, 8:
// c8..c10); the position is those rows, then c1..c4, its depth moved by c84.x. Textures: 0 =
// (c15 . p, c16 . p), 1 = (c13 . p, c14 . p), 2 = (1 - v, 1 - u) of texture 0 (the rendered
// shadow is stored a quarter turn round).
bool GpuSoftEpShadowReceiverOctree(const GpuSoftShaderInput& in, GpuSoftVertex& out);

}  // namespace platform
