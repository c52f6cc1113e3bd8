// Writer of an environment's render octree (chunk 3003) from editable records, and the small
// walled courtyard used by the demo, the tests and the benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

struct PakOctreeNode {
    std::array<float, 3> centre{};
    std::array<float, 3> half{};
    uint32_t flags = 0;  // bit 0 interior
    std::array<uint32_t, 8> child{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                  0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // byte offsets
    uint32_t primOffset = 0, primCount = 0, instOffset = 0, instCount = 0;  // byte offsets, counts
};

// A prim: its 19 words in the current layout (box, material, vertex offset, stride, format,
// colour, vertex count, index offset, index count, flags, stamp, light mask, two addresses).
struct PakOctreePrim {
    std::array<uint32_t, 19> w{};
};

// A mesh: its 11 words in the current layout.
struct PakOctreeMesh {
    std::array<uint32_t, 11> w{};
};

struct PakOctreeObj {
    std::array<float, 4> distances{};  // near cull, fade-in end, far cull, fade-out start (squared)
    int64_t declaredLODs = -1;         // LOD count written (-1: lods.size())
    struct LOD {
        float maxDist2 = 0.0f;
        uint32_t flags = 0;
        std::vector<PakOctreeMesh> meshes;
    };
    std::vector<LOD> lods;
};

struct PakOctreeInstance {
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 6> box{};
    int32_t object = 0;               // object index; its offset in the written layout is stored
    uint32_t rawObjectOffset = 0;     // stored as is when object is -1
    uint32_t lightMask = 0;
    uint32_t lodTextureOffset = 0xFFFFFFFFu;
};

// An octree material: a version-3 record whose one combiner stage passes the vertex colour on,
// or with a texture: texture 0 (UV set 0, repeated) times the lit colour, alpha from the
// vertex colour.
struct PakOctreeMaterial {
    uint32_t flags = 0x3000000;  // takes decals and ray tests
    uint8_t blend = 0;           // 0 opaque, 3 alpha blend
    uint32_t textureCRC = 0xFFFFFFFFu;  // none: the vertex colour alone
};

// A material animation of an octree material: its name CRC (the material's animation table is
// written sorted by CRC) and its whole chunk (832), written after the material's record in the
// order the animations are listed.
struct PakOctreeMatAnim {
    uint32_t material = 0;
    uint32_t crc = 0;
    std::vector<uint8_t> chunk;
};

struct PakOctree {
    uint16_t outerVersion = 5;   // 4 or lower: the info chunk comes first, without a texture list
    uint32_t infoType = 100;     // 101: one texture CRC in the info record
    uint16_t infoVersion = 3;
    uint32_t flags = 0;
    uint32_t infoTextureCRC = 0;
    std::vector<uint32_t> textureCRCs;
    int64_t declaredTextures = -1;
    int64_t declaredPrims = -1, declaredObjs = -1, declaredInstances = -1;
    uint16_t materialCount = 1;
    uint16_t materialVersion = 3;
    std::vector<std::array<uint32_t, 2>> materialCRCs;  // {CRC, material index}
    std::vector<PakOctreeMaterial> materials;  // records; defaults for the rest of materialCount
    std::vector<PakOctreeMatAnim> materialAnimations;
    int64_t materialRecords = -1;              // records written (-1: materialCount)
    std::vector<PakOctreeNode> nodes;
    std::vector<uint32_t> primTable;
    std::vector<PakOctreePrim> prims;
    uint16_t primVersion = 13;   // 12: the older 84-byte records
    std::vector<PakOctreeObj> objs;
    uint16_t objVersion = 12;    // 11: the older 40-byte meshes
    std::vector<uint32_t> instTable;
    std::vector<PakOctreeInstance> instances;
    std::vector<uint32_t> lodTextureBlock;
    std::vector<std::vector<uint8_t>> vertexBuffers, indexBuffers;
    std::vector<uint32_t> primBinding, meshBinding;  // pairs {vertex buffer, index buffer}
    uint32_t extraBytes203 = 0;  // bytes appended to chunk 203 (not whole words when not 4)
};

// Byte offset of object i in the written object block.
uint32_t PakOctreeObjOffset(const PakOctree& o, uint32_t index);

// Chunk 3003 with all its sub-chunks.
void WriteOctree(PakWriter& w, const PakOctree& octree);

// A small walled courtyard: a floor and four walls as prims, pillars placed as instances of a
// two-LOD object, a transparent pane and a glass post (a second, alpha-blended material).
PakOctree MakeCourtyardOctree();

// The demo level's environment: the courtyard octree (or the given one) with its light grid
// ("CourtyardGrid") and the courtyard's collision map, all parts active, written as the
// package's environment chunk.
void WriteCourtyardEnvironment(PakWriter& w, const PakOctree* octree = nullptr);

// A light grid chunk (header and faces as stored).
struct PakLightGrid {
    uint16_t version = 5;
    uint32_t format = 2;                 // 0: 3 floats, 1: 3 bytes, 2: RGB565, 3: level of the base colour
    uint32_t flags = 1;                  // bit 0 enabled, bit 1 secondary
    std::array<float, 3> baseColour{1, 1, 1};
    std::array<float, 16> worldToGrid{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> extent{1, 1, 1};
    std::array<float, 3> count{1, 1, 1};
    float intensity = 1.0f;
    int64_t declaredDataSize = -1;       // -1: faces.size()
    std::vector<uint8_t> faces;
};

// Face bytes of cell (x, y, z) face k for the fixtures: a value each cell and face tells apart.
uint32_t PakLightGridFaceValue(uint32_t x, uint32_t y, uint32_t z, uint32_t face);
// A grid of the given format and counts over [0, extent) with faces from PakLightGridFaceValue.
PakLightGrid MakeLightGrid(uint32_t format, std::array<uint32_t, 3> counts, std::array<float, 3> extent);
void WriteLightGrid(PakWriter& w, uint32_t type, const PakLightGrid& grid);
// The courtyard's grid: 5 x 2 x 5 cells of RGB565 over x and z -5 to 5, y 0 to 2.
PakLightGrid MakeCourtyardLightGrid();

}  // namespace tools
