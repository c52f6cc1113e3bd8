// Navigation mesh data (chunk 3007) built in code and written with the chunk writer: meshes of
// triangles with neighbours found from shared edges, an octree over them, groups with values and
// parameter blocks. Shared by navmeshwriter, the level fixtures, the tests, the fuzz seeds and
// the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

struct NavTri {
    float v[3][3];         // vertices; the walkable side is the one (v1 - v0) x (v2 - v0) faces
    float pos[3];          // the point the nearest search measures to (the centroid)
    uint32_t nb[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // across edges (0,2), (1,2), (0,1)
    uint32_t cost[3] = {0, 0, 0};
    uint32_t data[3] = {0, 0, 0};
    uint32_t group = 0;
};

struct NavMeshMeshData {
    uint32_t crc = 0;
    uint32_t header[6] = {0, 0, 0, 0, 0, 0};
    std::vector<NavTri> tris;
};

struct NavGroupParam {
    uint32_t crc = 0;
    uint32_t value = 0;
    std::vector<uint8_t> blob;  // the parameter block's blob (size word first); empty: 12 zero bytes
};

struct NavMeshData {
    std::vector<uint32_t> groupCRCs;
    std::vector<NavMeshMeshData> meshes;  // written in CRC order of the table (sorted), any mesh order
    uint16_t meshVersion = 3;
    bool octree = true;
    bool groupParams = false;  // writes 3009 and its parameter blocks
    std::vector<NavGroupParam> params;
    uint32_t leafSize = 8;     // octree: at most this many triangles per leaf (unless at full depth)
    uint32_t maxDepth = 10;
};

// Adds a triangle (walkable side up for a counter-clockwise order seen from below... use
// AddQuad for grids) and returns its index.
uint32_t NavAddTri(NavMeshMeshData& mesh, const float a[3], const float b[3], const float c[3], uint32_t group);
// Adds two triangles over the quad a, b, c, d (in order around it), walkable side up (+y).
void NavAddQuad(NavMeshMeshData& mesh, const float a[3], const float b[3], const float c[3], const float d[3],
                uint32_t group);
// A flat grid of cx by cz cells of the given size from (x0, y, z0): 2 * cx * cz triangles.
void NavAddGrid(NavMeshMeshData& mesh, float x0, float y, float z0, uint32_t cx, uint32_t cz, float cell,
                uint32_t group);
// Links neighbours through edges whose end points share x and z, and sets the edge costs.
void NavLinkNeighbours(NavMeshMeshData& mesh);

// The whole chunk 3007 (header and payload) into w.
void WriteNavMeshChunk(PakWriter& w, const NavMeshData& data);
std::vector<uint8_t> NavMeshChunkBytes(const NavMeshData& data);

// The fixtures by name: courtyard, layout-1200-400, layout-700-700, layout-2000, v2, no-octree,
// groups, grid, obstacles, corridor, two-routes. False for an unknown name.
bool MakeNavMeshFixture(const std::string& name, NavMeshData& out);
const std::vector<std::string>& NavMeshFixtureNames();

}  // namespace tools
