// Pictures of the demo's materials, made from noise, patterns and gradients (no image file):
// stone flags, brick walls, a wooden crate side and the sky's gradient; and the vertex and
// material helpers of the textured demo geometry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace tools {

// 64 x 64 tiling pictures (RGBA, opaque).
TexImage DemoStoneFloorImage();
TexImage DemoBrickWallImage();
TexImage DemoWoodCrateImage();
// 8 x 64: the sky from the horizon (bottom row) to the zenith (top row).
TexImage DemoSkyGradientImage();

// A preloaded texture library entry of an image as RGBA8 with `levels` mipmap levels.
PakStreamedEntry DemoTextureEntry(const std::string& name, const TexImage& image, uint32_t levels);

// Vertex of the textured demo meshes: position, normal (signed bytes) and one UV set (shorts,
// 4096 per unit), 20 bytes; the primitive format flags that describe it.
constexpr uint32_t kDemoLitVertexFormat = 0x1000 | 0x20;
constexpr uint32_t kDemoLitVertexStride = 20;
void PutDemoLitVertex(std::vector<uint8_t>& out, const float p[3], const float n[3], float u, float v);

// A textured material: the texture times the lit colour (alpha from the texture), or the
// texture alone when unlit.
ModelMaterial DemoTexturedMaterial(const std::string& name, const std::string& texture, uint32_t flags, bool lit);

// The sample box (unit cube, one strip of six faces) with normals and the texture once on
// each face.
ModelGeometry DemoTexturedBox(const ModelMaterial& material);

// The sky dome: a sphere of radius 20 seen from inside, unlit and without fog, its texture
// the sky's gradient by elevation (clamped below the horizon).
ModelGeometry DemoSkyDome();

// The demo courtyard: the fixture courtyard's layout with every wall facing in and the pane
// facing the camera's side, stone and brick materials, vertices with normals and UVs.
PakOctree DemoCourtyardOctree();

}  // namespace tools
