// The shadow terrain octree.
#include "Tools/Lib/PakFixtures/ShadowFixtures.h"

#include <cmath>
#include <cstring>

namespace tools {

namespace {

uint32_t SfBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Appends the lowest byte first whatever the host's byte order: 1.0f, bits 0x3F800000, becomes 00
// 00 80 3F.
void SfPutF(std::vector<uint8_t>& b, float f) {
    const uint32_t u = SfBits(f);
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(u >> (8 * k)));
}

}  // namespace

// Sine and cosine stay within -1 to 1, so the height never exceeds the amplitude in size; the
// boxes below rely on this.
float ShadowTerrainHeight(float x, float z, float amplitude) {
    return amplitude * std::sin(x * 0.9f) * std::cos(z * 0.7f);
}

PakOctree MakeShadowTerrainOctree(uint32_t cells, float size, float amplitude) {
    PakOctree o;
    o.flags = 1;
    o.materialCRCs = {{0x5AD0F10Du, 0}};
    o.textureCRCs = {0x5AD07E01u};
    std::vector<uint8_t> vb, ib;
    const float step = size / float(cells), x0 = -0.5f * size;
    for (uint32_t row = 0; row < cells; ++row) {
        // With 4 cells and size 8, step is 2 and x0 is -4, so row 0 runs from z -4 to -2 with cz
        // -3.
        const float za = x0 + step * float(row), zb = za + step;
        const float cz = 0.5f * (za + zb);
        const uint32_t vtxOffset = uint32_t(vb.size()), idxOffset = uint32_t(ib.size());
        // Strip vertices along x, alternately on the row's near and far edge: seen from above,
        // every triangle of the strip winds the same way once the strip's turn is applied.
        for (uint32_t i = 0; i <= cells; ++i) {
            // Positions are stored relative to the prim's box centre, (0, 0, cz), so z shrinks to
            // half a step either side while x and height stay as they are. The height is still
            // sampled at the terrain's own z, which lets neighbouring rows meet at their shared
            // edge.
            const float x = x0 + step * float(i);
            SfPutF(vb, x);
            SfPutF(vb, ShadowTerrainHeight(x, za, amplitude));
            SfPutF(vb, za - cz);
            SfPutF(vb, x);
            SfPutF(vb, ShadowTerrainHeight(x, zb, amplitude));
            SfPutF(vb, zb - cz);
        }
        const uint32_t count = 2 * (cells + 1);
        // Indices take 16 bits and start again at 0 in each row, since vtxOffset already selects
        // the row's vertices. The largest, 2 * cells + 1, must fit, so cells may be at most 32767.
        for (uint32_t k = 0; k < count; ++k) {
            ib.push_back(uint8_t(k));
            ib.push_back(uint8_t(k >> 8));
        }
        PakOctreePrim p;
        // The extra 0.01 keeps the box from being flat when the amplitude is 0.
        const float centre[3] = {0.0f, 0.0f, cz}, half[3] = {0.5f * size, amplitude + 0.01f, 0.5f * step};
        for (int k = 0; k < 3; ++k) {
            p.w[k] = SfBits(centre[k]);
            p.w[3 + k] = SfBits(half[k]);
        }
        p.w[6] = 0;
        p.w[7] = vtxOffset;
        p.w[8] = 12;
        p.w[9] = 0x14;
        p.w[10] = 0xA0A0A0FFu;
        p.w[11] = count;
        p.w[12] = idxOffset;
        p.w[13] = count;
        p.w[16] = 1;
        o.prims.push_back(p);
        o.primBinding.insert(o.primBinding.end(), {0, 0});
        o.primTable.push_back(row);
    }
    o.vertexBuffers = {vb};
    o.indexBuffers = {ib};
    PakOctreeNode root;
    root.centre = {0.0f, 0.0f, 0.0f};
    root.half = {0.5f * size, amplitude + 0.01f, 0.5f * size};
    // primOffset stays 0, so the root covers the whole primTable, one entry per row.
    root.primCount = cells;
    o.nodes = {root};
    return o;
}

}  // namespace tools
