// Light grids: header checks, the trilinear lookup against a direct computation (upper bound
// included), every face format decoded, block sizes, and the primary and secondary lists.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Engine/Graphics/GRLightGrid.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

using tools::PakLightGrid;

std::vector<uint8_t> GridPayload(const PakLightGrid& g) {
    tools::PakWriter w;
    tools::WriteLightGrid(w, 2, g);
    const std::vector<uint8_t>& d = w.Data();
    // The payload starts after the first 12 bytes of the written chunk; Parse expects the data
    // without them.
    return std::vector<uint8_t>(d.begin() + 12, d.end());
}

bool ParseGrid(GRLightGrid& grid, const PakLightGrid& g) {
    // This buffer is gone when the function returns, yet callers go on to use the grid, so Parse
    // must keep its own copy of the cells.
    const std::vector<uint8_t> p = GridPayload(g);
    return grid.Parse(p.data(), uint32_t(p.size()));
}

// The decoded face straight from the fixture's values.
BUVector3 Expected(const PakLightGrid& g, uint32_t x, uint32_t y, uint32_t z, uint32_t f) {
    const uint32_t v = tools::PakLightGridFaceValue(x, y, z, f);
    // Formats 0 and 1 hold one byte per channel with red lowest. Format 2 packs 5, 6 and 5 bits
    // with red on top, so 0xF800 decodes to (1, 0, 0). Any other format has one brightness byte
    // that scales the grid's base colour.
    switch (g.format) {
        case 0:
        case 1:
            return BUVector3(float(v & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float((v >> 16) & 255) / 255.0f);
        case 2: {
            const uint32_t s = v & 0xFFFF;
            return BUVector3(float(s >> 11) / 31.0f, float((s >> 5) & 63) / 63.0f, float(s & 31) / 31.0f);
        }
        default: {
            const float l = float(v & 255) / 255.0f;
            return BUVector3(g.baseColour[0] * l, g.baseColour[1] * l, g.baseColour[2] * l);
        }
    }
}

// Trilinear weights computed directly: per axis the two nearest cell centres (clamped).
void Direct(const PakLightGrid& g, const float p[3], BUVector3* out) {
    uint32_t lo[3], hi[3];
    float t[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t n = uint32_t(g.count[k]);
        // Subtracting 0.5 puts whole numbers on the cell centres. With 4 cells over an extent of
        // 8, x = 2.7 gives 2.7 / 2 - 0.5 = 0.85: cell 0 weighs 0.15 and cell 1 weighs 0.85. At x =
        // 8 the result 3.5 is clamped to 3.
        const float c = p[k] / (g.extent[k] / g.count[k]) - 0.5f;  // in cell-centre units
        const float cl = std::fmin(std::fmax(c, 0.0f), float(n - 1));
        lo[k] = uint32_t(std::floor(cl));
        // In the last cell the upper neighbour is the cell itself. Its fraction is 0 after the
        // clamp, so nothing is read beyond the grid.
        hi[k] = lo[k] + 1 < n ? lo[k] + 1 : lo[k];
        t[k] = cl - float(lo[k]);
    }
    for (int f = 0; f < 6; ++f) out[f] = BUVector3(0, 0, 0);
    // The bits of the corner number choose the lower or upper cell on x, y and z. The eight
    // weights add up to 1 before the intensity scales them.
    for (int corner = 0; corner < 8; ++corner) {
        const bool bx = corner & 1, by = corner & 2, bz = corner & 4;
        const float w = (bx ? t[0] : 1 - t[0]) * (by ? t[1] : 1 - t[1]) * (bz ? t[2] : 1 - t[2]) * g.intensity;
        for (uint32_t f = 0; f < 6; ++f) {
            out[f] += Expected(g, bx ? hi[0] : lo[0], by ? hi[1] : lo[1], bz ? hi[2] : lo[2], f) * w;
        }
    }
}

TEST(GRLightGrid, LookupMatchesADirectComputation) {
    for (uint32_t format = 0; format < 4; ++format) {
        PakLightGrid g = tools::MakeLightGrid(format, {4, 3, 5}, {8, 3, 10});
        // An intensity other than 1 and three different base colour channels make a forgotten
        // factor or swapped channels visible.
        g.intensity = 0.75f;
        g.baseColour = {0.5f, 1.0f, 0.25f};
        GRLightGrid grid(0, 0, 0);
        ASSERT_TRUE(ParseGrid(grid, g));
        const float points[][3] = {{0, 0, 0},       {1, 0.5f, 1},  {2.7f, 1.2f, 3.3f}, {7.9f, 2.9f, 9.9f},
                                   {8, 3, 10},      {4, 1.5f, 5},  {0.2f, 2.6f, 9.4f}, {8, 0, 0},
                                   {5.5f, 3, 0.1f}, {3, 1, 6.01f}};
        for (const auto& p : points) {
            SCOPED_TRACE(testing::Message() << "format " << format << " at " << p[0] << "," << p[1] << "," << p[2]);
            BUVector3 got[6], want[6];
            ASSERT_TRUE(grid.GetCubeLighting(BUVector3(p[0], p[1], p[2]), got));
            Direct(g, p, want);
            for (int f = 0; f < 6; ++f) {
                EXPECT_NEAR(got[f].x, want[f].x, 1e-4f);
                EXPECT_NEAR(got[f].y, want[f].y, 1e-4f);
                EXPECT_NEAR(got[f].z, want[f].z, 1e-4f);
            }
        }
    }
}

TEST(GRLightGrid, CellCentreAndOutside) {
    PakLightGrid g = tools::MakeCourtyardLightGrid();
    GRLightGrid grid(0, 0, 0);
    ASSERT_TRUE(ParseGrid(grid, g));
    BUVector3 c[6];
    // Cell (2, 1, 3) has its centre at grid (5, 1.5, 7): world (0, 1.5, 2).
    ASSERT_TRUE(grid.GetCubeLighting(BUVector3(0, 1.5f, 2), c));
    // At a cell centre the neighbours weigh nothing, so the result must equal that one cell's
    // decoded face.
    for (uint32_t f = 0; f < 6; ++f) {
        const BUVector3 e = Expected(g, 2, 1, 3, f);
        EXPECT_FLOAT_EQ(c[f].x, e.x);
        EXPECT_FLOAT_EQ(c[f].z, e.z);
    }
    // The grid begins at x = -5, since grid 5 is world 0; this point lies 0.01 outside. The next
    // two leave the grid on y and on z, so each axis is checked by itself.
    EXPECT_FALSE(grid.GetCubeLighting(BUVector3(-5.01f, 1, 0), c));
    EXPECT_FALSE(grid.GetCubeLighting(BUVector3(0, 2.01f, 0), c));
    EXPECT_FALSE(grid.GetCubeLighting(BUVector3(0, 1, 5.5f), c));
}

TEST(GRLightGrid, BlockSizes) {
    struct Case {
        uint32_t format, nx, ny, nz;
        uint32_t slicesPerBlock, blocks;
    };
    // A block holds as many whole slices as fit into 0x40000 bytes, but at least one, and ny is
    // the number of slices. Slices of just under 0x10000 bytes go four to a block, so 9 of them
    // need 3 blocks; a slice larger than a block gets one to itself.
    const Case cases[] = {
        {0, 1, 1, 1, 0x40000 / 72, 1},
        {3, 0x10000 / 6, 9, 1, 4, 3},       // slice 0x10000: four per block
        {2, 0x50000 / 12, 3, 1, 1, 3},      // slice 0x50000: one per block
        {3, 0x40000 / 6, 2, 1, 1, 2},       // exactly one block per slice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nx);
        const PakLightGrid g = tools::MakeLightGrid(c.format, {c.nx, c.ny, c.nz}, {1, 1, 1});
        GRLightGrid grid(0, 0, 0);
        ASSERT_TRUE(ParseGrid(grid, g));
        EXPECT_EQ(grid.GetSlicesPerBlock(), c.slicesPerBlock);
        EXPECT_EQ(grid.GetBlockCount(), c.blocks);
    }
}

TEST(GRLightGrid, DamagedHeadersRefused) {
    struct Case {
        const char* name;
        std::function<void(PakLightGrid&)> damage;
    };
    // Each entry spoils one property of a grid that otherwise parses, so a refusal can be put down
    // to that property.
    const Case cases[] = {
        {"face format 4", [](PakLightGrid& g) { g.format = 4; }},
        {"face format far out", [](PakLightGrid& g) { g.format = 0xFFFFFFFFu; }},
        {"data smaller than the cells", [](PakLightGrid& g) { g.faces.resize(g.faces.size() - 1); }},
        {"declared size past the chunk", [](PakLightGrid& g) { g.declaredDataSize = int64_t(g.faces.size()) + 1; }},
        {"declared size below the cells", [](PakLightGrid& g) { g.declaredDataSize = 10; }},
        {"zero cells along x", [](PakLightGrid& g) { g.count[0] = 0; }},
        {"zero cells along z", [](PakLightGrid& g) { g.count[2] = 0; }},
        {"fractional count", [](PakLightGrid& g) { g.count[1] = 1.5f; }},
        {"NaN count", [](PakLightGrid& g) { g.count[1] = std::nanf(""); }},
        {"huge count", [](PakLightGrid& g) { g.count[0] = 1e9f; }},
        {"zero extent", [](PakLightGrid& g) { g.extent[2] = 0; }},
        {"infinite extent", [](PakLightGrid& g) { g.extent[0] = INFINITY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakLightGrid g = tools::MakeCourtyardLightGrid();
        c.damage(g);
        GRLightGrid grid(0, 0, 0);
        EXPECT_FALSE(ParseGrid(grid, g));
        BUVector3 faces[6];
        // The point lies inside the undamaged grid, so the lookup must fail because of the refused
        // header and not because of the position.
        EXPECT_FALSE(grid.GetCubeLighting(BUVector3(0, 1, 0), faces));
    }
    const std::vector<uint8_t> p = GridPayload(tools::MakeCourtyardLightGrid());
    // Every length tried is shorter than the full payload, starting with none at all, and each one
    // must be refused.
    for (uint32_t cut = 0; cut < p.size(); cut += 5) {
        GRLightGrid grid(0, 0, 0);
        EXPECT_FALSE(grid.Parse(p.data(), cut));
    }
}

TEST(GRLightGrid, ListsAndCameraMasks) {
    // The copies differ only in their flags: 3 sends a grid to the secondary list, while 0 leaves
    // it on the primary list but disabled.
    PakLightGrid a = tools::MakeCourtyardLightGrid(), b = a, s = a, off = a;
    s.flags = 3;
    off.flags = 0;
    GRLightGrid ga(1, 0, 0), gb(2, 1, 0), gs(3, 2, 0), goff(4, 3, 0);
    ASSERT_TRUE(ParseGrid(ga, a) && ParseGrid(gb, b) && ParseGrid(gs, s) && ParseGrid(goff, off));
    uint32_t mask = 1, otherMask = 2;
    // The grids hold pointers to the mask, so both masks must live as long as the grids are used.
    // Pointing a grid elsewhere later changes its cameras without adding it again.
    ga.puiRenderCamMask = gb.puiRenderCamMask = gs.puiRenderCamMask = goff.puiRenderCamMask = &mask;
    GRLightGridsMgrBC mgr;
    EXPECT_FALSE(mgr.AddLightGrid(nullptr));
    EXPECT_TRUE(mgr.AddLightGrid(&gs));
    EXPECT_TRUE(mgr.AddLightGrid(&goff));
    EXPECT_TRUE(mgr.AddLightGrid(&ga));
    EXPECT_FALSE(mgr.AddLightGrid(&ga)) << "already listed";
    EXPECT_EQ(mgr.GetSecondary(), &gs);
    EXPECT_EQ(mgr.GetPrimary(), &goff);
    const BUVector3 at(1, 0.5f, -2);
    BUVector3 one[6], sum[6];
    ASSERT_TRUE(ga.GetCubeLighting(at, one));
    mgr.GetInterpolatedCube(at, 1, sum);
    EXPECT_FLOAT_EQ(sum[0].x, one[0].x) << "the disabled grid adds nothing";
    EXPECT_TRUE(mgr.AddLightGrid(&gb));
    mgr.GetInterpolatedCube(at, 1, sum);
    EXPECT_FLOAT_EQ(sum[0].x, 2 * one[0].x) << "two primary grids add; the secondary is not consulted";
    // Camera bit 2 matches no grid's mask. The array still holds the previous sums, so the call
    // has to clear it before adding anything.
    mgr.GetInterpolatedCube(at, 2, sum);
    EXPECT_FLOAT_EQ(sum[0].x, 0.0f) << "no grid serves this camera";
    // Both enabled primary grids now serve another camera. The disabled one still matches this
    // camera but does not count, so the secondary grid takes over.
    ga.puiRenderCamMask = gb.puiRenderCamMask = &otherMask;
    mgr.GetInterpolatedCube(at, 1, sum);
    EXPECT_FLOAT_EQ(sum[0].x, one[0].x) << "no primary grid: the secondary one lights";
    EXPECT_TRUE(mgr.RemoveLightGrid(&ga));
    EXPECT_FALSE(mgr.RemoveLightGrid(&ga));
    EXPECT_FALSE(mgr.RemoveLightGrid(nullptr));
    // The primary list keeps the order of adding: goff, ga, gb. Taking out the middle entry must
    // link its neighbours, and removing the head afterwards makes gb the first.
    EXPECT_EQ(goff.pNext, &gb);
    EXPECT_TRUE(mgr.RemoveLightGrid(&goff));
    EXPECT_EQ(mgr.GetPrimary(), &gb);
}

}  // namespace
