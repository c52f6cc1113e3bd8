// Flat-shaded scenes for the demos that draw plain geometry (bodies, shapes, shadow receivers):
// world-space triangles grouped by colour, shaded by a fixed sun, drawn through the shadow
// receiver's vertex layout with a constant colour and depth writes.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Graphics/GRProjShadowCache.h"

class GRCamera;
class GRCameraBC;

namespace tools {

// World-space triangles of one flat colour.
struct FlatBatch {
    uint32_t colour;  // 0xRRGGBBAA
    std::vector<uint16_t> triangles;
    std::vector<GRProjShadowCacheL1Vtx> vertices;
};

// The unit direction towards the fixed sun.
BUVector3 FlatSunDirection();

// Shades a triangle by the fixed sun (eight levels) and puts it in the batch of its shade; a
// batch holds fewer than 60,000 vertices, so its indices fit 16 bits.
void AddShaded(std::vector<FlatBatch>& batches, const BUVector3 p[3], const float base[3]);

// The six faces of a box of half extents `half` placed by `m`.
void AddBox(std::vector<FlatBatch>& out, const BUMatrix& m, const BUVector3& half, const float base[3]);

// Points the camera from `eye` at `target` with +y up (rows right, up, forward and the eye) and
// sets up its derived matrices.
void AimCamera(GRCameraBC& camera, const BUVector3& eye, const BUVector3& target);

// Draws the batches on the active command cache for `camera` (main thread, inside a render pass).
void DrawFlat(GRCamera* camera, const std::vector<FlatBatch>& batches);

}  // namespace tools
