// The uber vertex shader: its container (our own program, in the console's container layout) and
// the contract of each entry point, which the software GPU executes as C++ code.
//
// Common to all entry points: input k is register v k in the order listed; o0 is the clip-space
// position (x, y, z, w) in the GPU's clip volume (-w <= x, y <= w, -w <= z <= 0); colours are
// 0..1 per component. A float register cN is four 24-bit floats. Registers a pass sets with
// SetVShaderConstantF after binding override the entry point's defaults below. Matrices are
// uploaded in column-vector form, one row per register: the projection in c0..c3 and the
// model-view (3 rows) in c4..c6; "P(p)" below is c0..c3 applied to (c4..c6 applied to p, 1).
// Booleans 0 and 1 are defined (false) by every entry point: b0 skinning (fnSkinWithBranches),
// b1 cube-map texture coordinates (fnGenerateCubeMapTexCoords), both for MaterialMeshes only.
//
// 0 Clear: v0 position.xy, v1 texture0.xy. o0 = (v0.x, v0.y, c84.x, 1). c84 defaults to
//   (-1, -1, -1, -1); clears write (-depth, ...) so the depth target receives depth.
// 1 Emitter: v0 position.xyzw (w = size), v1 uv.xyzw (xy corner uv, z rotation, w unused),
//   v2 up.xyz, v3 right.xyz, v4 alpha.x. o0 = P(v0.xyz + v3 * v1.x * v0.w + v2 * v1.y * v0.w)
//   with corners at uv -0.5..0.5 around the centre; o1 colour = (c93.xyz, c93.w * v4.x);
//   o2 texture 0 = v1.xy + 0.5.
// 2 HUD2D: v0 position.xy (clip space), v1 color.xyzw (bytes), v2 texture0.xy. o0 = (v0.x +
//   c85.x, v0.y + c85.y, 0, 1) transformed by c0..c3 (the HUD keeps the identity there);
//   o1 = v1 * c15.y (c15 defaults to (1/4096, 1/255, 0.5, 1); a c15.y of 0 keeps v1); o2 = v2.
// 3 HUD2DMasked: as HUD2D without c85, plus v3 texture1.xy -> o3 texture 1.
// 4 HUDBackground: v0 position.xy, v1 color.xyzw. o0 as HUD2D without c85; o1 as HUD2D.
// 5 MaterialMeshes: v0 position.xyz, v1 color.xyzw, v2 normal.xyz, v3 tangent.xyz, v4..v6
//   texture0..2.xy (shorts scaled by c15.x = 1/4096 before the texture matrices c16..c21),
//   v7 generic2.xyzw and v8 generic3.xyzw (bone indices and weights when b0; bones are 3-row
//   matrices from c24 up, c24..c26 defaulting to the identity), v9 generic4.xyz (morph offset
//   added to the position when b2). o0 = P(position); o1 normal quaternion; o2 colour = v1 *
//   c14.z (2 for environment prims whose colours are stored at half range, 1 for meshes);
//   o3 texture 0 with w (w = view depth for projected maps); o4 textures 1 (xy) and 2 (zw);
//   o5 view vector. c14.y names the normal source: 0 none (quaternion of the +z axis),
//   1 normals, 2 normals and tangents (full frame for bump maps). b3 (the object's flag bit 14)
//   flips the normal quaternion to the back face (two-sided meshes lit from behind).
// 6 MotionTrail: v0 curPos.xyzw, v1 prevPos.xyzw, v2 inInfos.xyzw. The trail vertex is
//   prevPos + (curPos - prevPos) * inInfos.x (interpolation between two frames; w = 1);
//   o0 = P(that point); o1 colour = c93 with alpha * inInfos.y (fade along the trail);
//   o2 texture 0 = (inInfos.z, inInfos.w) (along, across).
// 7 Web: v0 position.xyz, v1 texCoord.xy. o0 = P(v0); o1 texture 0 = v1. The strand colour
//   comes from the combiner, not from the shader.
// 8 ResolveToTexture: v0 position.xy, v1 texture0.xy. o0 = (v0.x, v0.y, c84.x, 1), c84 = 0;
//   o1 texture 0 = (c85 . (v1.x, v1.y, 1, 0), c86 . (v1.x, v1.y, 1, 0)).
// 9 ShadowReceiverOctree: v0 position.xyz. o0 = P(v0); o1..o3 textures 0, 1, 2 =
//   (c9 . (p,1), c10 . (p,1)), (c13 . (p,1), c14 . (p,1)), (c11 . (p,1), c12 . (p,1)).
// 10 FullscreenBlur: v0 position.xy, v1 color.xyzw, v2 texture0.xy. o0 = (v0.x, v0.y, 0, 1);
//   o1 = v1; with t = (c85 . (v2.x, v2.y, 1, 0), c86 . (v2.x, v2.y, 1, 0)), o2..o4 textures
//   0, 1, 2 = t + c87.xy, t + c88.xy, t + c89.xy. c85, c86 default to the identity mapping.
// 11 TextureToScreen: v0 position.xy, v1 texture0.xy. o0 = (v0.x, v0.y, 0, 1); o1 = v1.
// 12 Decals: v0 position.xyz, v1 color.xyzw, v2 texture0.xy. o0 = P(v0) with the depth pulled
//   towards the camera by c95.x; o1 = v1; o2 = v2.
//
// Constants the container defines: c15 (1/4096, 1/255, 0.5, 1) and c24..c26 (identity rows)
// for MaterialMeshes; c84 for Clear and ResolveToTexture; c85, c86 for FullscreenBlur; c93
// (1, 1, 1, 1) and c94 (0, 1, 0.5, 2) for Emitter and MotionTrail; c95 (0, 0, 0, 0) for Decals.
#pragma once

#include <cstdint>

#include "Engine/Graphics/3ds/GRShaderContainer.h"

// Code words and operand descriptors of the program.
constexpr uint32_t kUberShaderCodeWords = 478;
constexpr uint32_t kUberShaderDescriptors = 94;
// Entry point k starts at instruction k * kUberShaderEntryStride.
constexpr uint32_t kUberShaderEntryStride = 36;

// The interface of entry point k (0..12).
const GRShEntryDesc& GRUberShaderEntry(unsigned k);
// The container, built on first use (thread-safe); bytes receives its size.
const uint32_t* GRUberShaderData(uint32_t& bytes);
