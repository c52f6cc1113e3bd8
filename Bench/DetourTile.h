// One Detour tile of triangles for the benchmarks that run Detour beside our nav mesh: vertices
// quantised to the tile's cells (shared ones merged), each triangle a 3-vertex polygon.
#pragma once

#include <recastnavigation/DetourNavMeshBuilder.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace benchdetour {

class TileBuilder {
public:
    TileBuilder(const float bmin[3], const float bmax[3], float cs, float ch) : mfCs(cs), mfCh(ch) {
        std::memcpy(mfMin, bmin, sizeof mfMin);
        std::memcpy(mfMax, bmax, sizeof mfMax);
    }

    // A polygon of the three corners in the order given, with its three edge links (0xFFFF:
    // none); false once the vertex table is full.
    bool Add(const float* const corners[3], const unsigned short links[3]) {
        unsigned short v[3];
        for (int k = 0; k < 3; ++k) {
            const int q[3] = {int(std::lround((corners[k][0] - mfMin[0]) / mfCs)),
                              int(std::lround((corners[k][1] - mfMin[1]) / mfCh)),
                              int(std::lround((corners[k][2] - mfMin[2]) / mfCs))};
            auto [it, added] = mIndex.try_emplace({q[0], q[1], q[2]}, uint16_t(mVerts.size() / 3));
            if (added) {
                if (mVerts.size() / 3 >= 0xFFFE) return false;
                mVerts.insert(mVerts.end(), {uint16_t(q[0]), uint16_t(q[1]), uint16_t(q[2])});
            }
            v[k] = it->second;
        }
        mPolys.insert(mPolys.end(), {v[0], v[1], v[2], links[0], links[1], links[2]});
        mFlags.push_back(1);
        mAreas.push_back(0);
        return true;
    }

    // The tile's data (Detour's allocation), for an agent of the given radius.
    bool Create(float walkableRadius, unsigned char** tile, int* size) {
        dtNavMeshCreateParams p;
        std::memset(&p, 0, sizeof p);
        p.verts = mVerts.data();
        p.vertCount = int(mVerts.size() / 3);
        p.polys = mPolys.data();
        p.polyFlags = mFlags.data();
        p.polyAreas = mAreas.data();
        p.polyCount = int(mFlags.size());
        p.nvp = 3;
        std::memcpy(p.bmin, mfMin, sizeof mfMin);
        std::memcpy(p.bmax, mfMax, sizeof mfMax);
        p.walkableHeight = 2.0f;
        p.walkableRadius = walkableRadius;
        p.walkableClimb = 0.5f;
        p.cs = mfCs;
        p.ch = mfCh;
        p.buildBvTree = true;
        return dtCreateNavMeshData(&p, tile, size);
    }

private:
    float mfMin[3], mfMax[3];
    float mfCs, mfCh;
    std::map<std::tuple<int, int, int>, unsigned short> mIndex;
    std::vector<unsigned short> mVerts, mPolys, mFlags;
    std::vector<unsigned char> mAreas;
};

}  // namespace benchdetour
