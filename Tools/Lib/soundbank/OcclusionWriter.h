// Writes a level environment's sound occlusion chunk: triangles with materials sorted into an
// octree, and a propagation graph of points joined by passages.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace soundbank {

struct OccTriangle {
    std::array<float, 3> a, b, c;
    uint32_t uiMaterial = 0;
};
struct OccMaterial {
    uint32_t uiWord = 0;
    float fValue = 0.0f;  // version 1: tenths of a doubling; else the factor itself
};
struct OccNode {
    std::array<float, 3> pos;
    float fAttenuation = 1.0f;
    std::vector<uint32_t> links;  // target node indices
};

struct OcclusionParts {
    std::vector<uint8_t> header, data, graph;
    uint32_t uiDataVersion = 1;
};

// Builds the three payloads; leaves hold at most leafSize triangles (depth at most 8).
OcclusionParts BuildOcclusionParts(const std::vector<OccTriangle>& tris, const std::vector<OccMaterial>& mats,
                                   const std::vector<OccNode>& nodes, uint32_t leafSize = 8);
// The whole chunk body (three sub-chunks with their 12-byte headers) for an environment.
std::vector<uint8_t> OcclusionChunkBody(const OcclusionParts& parts);
// Two triangles per axis-aligned rectangle in the plane x = const (y, z ranges), or z = const.
void AddWallX(std::vector<OccTriangle>& tris, float x, float y0, float y1, float z0, float z1, uint32_t material);
void AddWallZ(std::vector<OccTriangle>& tris, float z, float x0, float x1, float y0, float y1, uint32_t material);

}  // namespace soundbank

namespace soundbank {
// The demo level's courtyard: a wall along z = 0 from x -10 to 10 (4 high) with a doorway at
// x 1..2, propagation nodes before and behind the doorway and one above the wall's middle.
OcclusionParts DemoCourtyardOcclusion();
// A random field of count small triangles in a cube of the given half size (benchmarks).
OcclusionParts RandomOcclusionField(uint32_t count, float half, uint32_t seed);
}  // namespace soundbank
