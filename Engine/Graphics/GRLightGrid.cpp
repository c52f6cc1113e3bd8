// Light grids: reading, the trilinear ambient-cube lookup, and the two grid lists.
#include "Engine/Graphics/GRLightGrid.h"

#include <cmath>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

// Turns baked grid data into six-colour ambient cubes at world positions. Load reads the rest of a
// chunk and hands it to Parse, which checks the header before it stores the faces; GetCubeLighting
// then maps a position into the grid and blends eight cells fetched through GetFace. The manager
// chains grids through their own pNext into one of two lists, and sums the cubes of the enabled
// grids that share the caller's camera mask.
GRLightGridsMgrBC* gpLightGridsMgr = nullptr;

uint32_t GRLightGrid::GetFaceSize(uint32_t format) { return format < 4 ? skuiFaceSize[format] : 0; }

bool GRLightGrid::Load(LDChunk& chunk, BUStream& stream) {
    if (chunk.GetVersion() != 5 && chunk.GetVersion() != 6) {
        VK_LOG("lightgrid", "light grid chunk of version %u not read", chunk.GetVersion());
        return false;
    }
    const uint64_t at = stream.GetPos();
    const uint64_t end = chunk.GetEndPos();
    // A stream already at or past the chunk's end gives an empty buffer, which Parse rejects as
    // shorter than a header.
    std::vector<uint8_t> d(size_t(at < end ? end - at : 0));
    if (!d.empty() && (stream.Read(d.data(), uint32_t(d.size())) != d.size() || stream.Fail())) return false;
    if (!Parse(d.data(), uint32_t(d.size()))) {
        LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "light grid header contradicts its data");
        return false;
    }
    return true;
}

bool GRLightGrid::Parse(const uint8_t* data, uint32_t size) {
    // Cleared before any check, so a failed parse leaves the grid unloaded and GetCubeLighting
    // returns false.
    mbLoaded = false;
    mFaces.clear();
    if (size < kHeaderSize) {
        VK_LOG("lightgrid", "light grid of %u bytes, header needs %u", size, kHeaderSize);
        return false;
    }
    GRLightGridHeader h;
    h.uiFaceFormat = RZReadLE32(data);
    h.uiFlags = RZReadLE32(data + 4);
    for (int k = 0; k < 3; ++k) h.afBaseColour[k] = RZReadLEF32(data + 8 + 4 * k);
    for (int k = 0; k < 16; ++k) h.afWorldToGrid[k] = RZReadLEF32(data + 0x14 + 4 * k);
    for (int k = 0; k < 3; ++k) {
        h.afExtent[k] = RZReadLEF32(data + 0x54 + 4 * k);
        h.afCount[k] = RZReadLEF32(data + 0x60 + 4 * k);
    }
    h.fIntensity = RZReadLEF32(data + 0x6C);
    h.uiDataSize = RZReadLE32(data + 0x70);
    const uint32_t faceSize = GetFaceSize(h.uiFaceFormat);
    if (faceSize == 0) {
        VK_LOG("lightgrid", "light grid face format %u unknown", h.uiFaceFormat);
        return false;
    }
    uint32_t count[3];
    uint64_t cells = 1;
    for (int k = 0; k < 3; ++k) {
        const float c = h.afCount[k];
        // The negated comparisons also reject NaN. Capping each count at 65536 keeps the cell
        // product within 2^48, so the byte total below cannot overflow 64 bits.
        if (!(c >= 1.0f && c <= 65536.0f) || c != std::floor(c) || !(h.afExtent[k] > 0.0f) ||
            !std::isfinite(h.afExtent[k])) {
            VK_LOG("lightgrid", "light grid axis %d: count %g, extent %g", k, double(c), double(h.afExtent[k]));
            return false;
        }
        count[k] = uint32_t(c);
        cells *= count[k];
    }
    const uint64_t need = cells * 6 * faceSize;
    // The size is at least kHeaderSize here, so the subtraction cannot wrap. Declared data may
    // exceed the need; the surplus is not stored.
    if (need > h.uiDataSize || h.uiDataSize > size - kHeaderSize) {
        VK_LOG("lightgrid", "light grid: %llu bytes of faces needed, %u declared, %u present",
               (unsigned long long)need, h.uiDataSize, size - kHeaderSize);
        return false;
    }
    mHeader = h;
    for (int k = 0; k < 3; ++k) {
        muiCount[k] = count[k];
        mfCellSize[k] = h.afExtent[k] / h.afCount[k];
    }
    // A slice is one y layer of cells. For 32 by 32 cells of 3-byte faces it takes 18432 bytes, so
    // 14 fit in a block and 30 layers need 29 / 14 + 1 = 3 blocks. A layer larger than a block
    // still counts as one per block.
    const uint64_t slice = uint64_t(faceSize) * count[0] * count[2] * 6;
    muiSlicesPerBlock = slice <= kBlockSize ? uint32_t(kBlockSize / slice) : 1;
    muiBlockCount = (count[1] - 1) / muiSlicesPerBlock + 1;
    mFaces.assign(data + kHeaderSize, data + kHeaderSize + need);
    mbLoaded = true;
    return true;
}

// The grid must be loaded and the indices in range, as nothing is checked here.
BUVector3 GRLightGrid::GetFace(uint32_t x, uint32_t y, uint32_t z, uint32_t face) const {
    const uint32_t faceSize = skuiFaceSize[mHeader.uiFaceFormat];
    // Cells run along x first, then z, then y: with 4 cells in x and 2 in z, cell (1, 2, 1) is 1 +
    // 1 * 4 + 2 * 4 * 2 = 21.
    const uint64_t cell = x + uint64_t(z) * muiCount[0] + uint64_t(y) * muiCount[0] * muiCount[2];
    const uint8_t* p = mFaces.data() + (cell * 6 + face) * faceSize;
    switch (mHeader.uiFaceFormat) {
        case 0:  // three floats
            return BUVector3(RZReadLEF32(p), RZReadLEF32(p + 4), RZReadLEF32(p + 8));
        case 1:  // three bytes
            return BUVector3(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
        case 2: {
            static const BUVector3 skvDecompress(1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f);
            // Five, six and five bits with x on top, so 0xF800 decodes to (1, 0, 0).
            const uint32_t v = RZReadLE16(p);
            return BUVector3(float(v >> 11) * skvDecompress.x, float((v >> 5) & 63) * skvDecompress.y,
                             float(v & 31) * skvDecompress.z);
        }
        default: {
            // A single brightness byte scales the header's base colour; 51 gives a fifth of it.
            const float l = p[0] / 255.0f;
            return BUVector3(mHeader.afBaseColour[0] * l, mHeader.afBaseColour[1] * l, mHeader.afBaseColour[2] * l);
        }
    }
}

bool GRLightGrid::GetCubeLighting(const BUVector3& position, BUVector3* faces) const {
    if (!mbLoaded) return false;
    const float* m = mHeader.afWorldToGrid;
    const float in[4] = {position.x, position.y, position.z, 1.0f};
    float p[4];
    for (int c = 0; c < 4; ++c) p[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
    if (p[3] == 0.0f) return false;
    // Per axis: the distance a of the position from its base cell's centre, in cells, and the
    // weights 1 - a of the base cell and a of its neighbour.
    static const BUVector3 skvHalf(0.5f, 0.5f, 0.5f);
    static const BUVector3 svkOne(1.0f, 1.0f, 1.0f);
    uint32_t b[3], n[3];
    float a[3];
    for (int k = 0; k < 3; ++k) {
        const float g = p[k] / p[3];
        // Both bounds are inclusive, and NaN fails the test.
        if (!(g >= 0.0f && g <= mHeader.afExtent[k])) return false;
        const float c = g / mfCellSize[k];
        float fb = std::floor(c);
        // On the upper bound the base cell is the last one (its centre distance stays in range).
        if (fb > float(muiCount[k] - 1)) fb = float(muiCount[k] - 1);
        const float f = c - fb;
        b[k] = uint32_t(fb);
        // The neighbour lies on the side of the centre the position leans to. At f = 0.75 it is
        // the next cell, at f = 0.25 the previous one; both give a = 0.25. At the border it clamps
        // to the base cell itself, so the weights still sum to one.
        const int64_t nb = f >= 0.5f ? int64_t(b[k]) + 1 : int64_t(b[k]) - 1;
        n[k] = uint32_t(nb < 0 ? 0 : nb > int64_t(muiCount[k] - 1) ? muiCount[k] - 1 : nb);
        a[k] = std::fabs((&skvHalf.x)[k] - f);
        if (a[k] > 1.0f) a[k] = 1.0f;
    }
    const float keep[3] = {svkOne.x - a[0], svkOne.y - a[1], svkOne.z - a[2]};
    struct Corner {
        bool x, y, z;
    };
    static constexpr Corner kCorners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                           {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    for (int k = 0; k < 6; ++k) faces[k] = BUVector3(0, 0, 0);
    for (const Corner& c : kCorners) {
        // Before intensity the eight products sum to one; with a = 0.25 on each axis the base cell
        // gets 0.75 cubed, about 0.42.
        const float w = (c.x ? a[0] : keep[0]) * (c.y ? a[1] : keep[1]) * (c.z ? a[2] : keep[2]) * mHeader.fIntensity;
        const uint32_t x = c.x ? n[0] : b[0], y = c.y ? n[1] : b[1], z = c.z ? n[2] : b[2];
        for (uint32_t k = 0; k < 6; ++k) {
            const BUVector3 v = GetFace(x, y, z, k);
            faces[k] += v * w;
        }
    }
    return true;
}

bool GRLightGridsMgrBC::AddLightGrid(GRLightGrid* grid) {
    // A grid has a single pNext, so it can be in one list only.
    if (!grid || grid->bListed) return false;
    GRLightGrid** link = (grid->GetHeader().uiFlags & GRLightGrid::kFlag_Secondary) ? &mpSecondary : &mpPrimary;
    while (*link) link = &(*link)->pNext;
    *link = grid;
    grid->pNext = nullptr;
    grid->bListed = true;
    return true;
}

bool GRLightGridsMgrBC::RemoveLightGrid(GRLightGrid* grid) {
    if (!grid) return false;
    // The list is chosen by the flag as it is now, so the secondary bit must not change while the
    // grid is listed.
    GRLightGrid** link = (grid->GetHeader().uiFlags & GRLightGrid::kFlag_Secondary) ? &mpSecondary : &mpPrimary;
    while (*link && *link != grid) link = &(*link)->pNext;
    if (!*link) return false;
    *link = grid->pNext;
    grid->pNext = nullptr;
    grid->bListed = false;
    return true;
}

void GRLightGridsMgrBC::GetInterpolatedCube(const BUVector3& position, uint32_t cameraMask, BUVector3* faces) const {
    for (int k = 0; k < 6; ++k) faces[k] = BUVector3(0, 0, 0);
    // The fallback depends on the number of grids, not on their light: a primary grid that
    // contributes black still keeps the secondary list out.
    if (InternalInterpolateCube(mpPrimary, position, cameraMask, faces) == 0) {
        InternalInterpolateCube(mpSecondary, position, cameraMask, faces);
    }
}

int GRLightGridsMgrBC::InternalInterpolateCube(GRLightGrid* list, const BUVector3& position, uint32_t cameraMask,
                                               BUVector3* faces) const {
    int n = 0;
    for (GRLightGrid* g = list; g; g = g->pNext) {
        if (!(g->GetHeader().uiFlags & GRLightGrid::kFlag_Enabled)) continue;
        if (!g->puiRenderCamMask || !(*g->puiRenderCamMask & cameraMask)) continue;
        BUVector3 cube[6];
        if (!g->GetCubeLighting(position, cube)) continue;
        // Overlapping grids add up; they are not averaged.
        for (int k = 0; k < 6; ++k) faces[k] += cube[k];
        ++n;
    }
    return n;
}
