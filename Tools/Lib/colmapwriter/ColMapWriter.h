// Environment collision maps (chunk 3004) built in code: materials, triangles (normal, plane and
// edge planes computed), an octree of one leaf or split down to small leaves, and version-4 shapes,
// primitives and instances. Shared by the level fixtures, the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

struct ColMapMaterial {
    uint32_t crc = 0;
    uint16_t surfaceId = 0;
    uint32_t flags = 0;
    uint32_t mask = 0xFFFFFFFFu;
    float friction = 0.5f, restitutionWeight = 0.0f, restitution = 0.0f;
};

struct ColMapTri {
    float v[3][3];
    uint32_t material = 0;
    uint32_t fileFlags = 0;
};

struct ColMapShape {
    uint8_t type = 0;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float a = 0.5f, b = 0.5f, c = 0.5f;
};

// A box AddColMapBox appended: its corners and material index.
struct ColMapBox {
    float lo[3], hi[3];
    uint32_t material = 0;
};

struct ColMapData {
    uint16_t version = 4;
    std::vector<ColMapMaterial> materials;  // CRC table written sorted
    std::vector<ColMapTri> tris;
    std::vector<ColMapShape> shapes;        // version 4: one primitive per shape (material 0)
    std::vector<uint32_t> instancePrims;    // version 4: one instance per entry
    bool split = false;                     // octree split into octants of at most 16 triangles
    // Every box AddColMapBox appended, in order: not written to the chunk (the level writer
    // draws them).
    std::vector<ColMapBox> boxes;
};

void WriteColMapChunk(PakWriter& w, const ColMapData& d);
// Fixtures: flat, ramp, seams, ramp-seams (the ramp as a 16 x 16 grid whose inner edges and
// vertices are interior), courtyard (from DemoCourtyardLayout), v3-root-leaf, v3-tree,
// v4-shapes, tris-1024, tris-1025, big.
bool MakeColMapFixture(const std::string& name, ColMapData& out);
// Appends a closed box from lo to hi (its six faces facing out) of material `material`, and
// records it in d.boxes.
void AddColMapBox(ColMapData& d, const float lo[3], const float hi[3], uint32_t material);

}  // namespace tools
