// The fixtures' index data read as the GPU reads it, one triangle strip per draw (triangle k is
// s[k], s[k+1], s[k+2] for even k, s[k+1], s[k], s[k+2] for odd k; triangles with two equal
// indices draw nothing): the sample box shows each face once from outside, the sample quads
// once from their front, and the courtyard pillar's quads from both sides.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

using StripVec = std::array<float, 3>;

struct StripTriangle {
    StripVec a, b, c;
    // Cross product of the edges: the normal of the side that the triangle's winding faces,
    // twice its area long.
    StripVec Normal() const {
        const StripVec u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    }
};

StripVec StripPosition(const std::vector<uint8_t>& vertices, size_t offset, size_t stride, uint16_t index) {
    StripVec p{};
    const size_t at = offset + stride * index;
    if (at + 12 <= vertices.size()) std::memcpy(p.data(), vertices.data() + at, 12);
    return p;
}

// The triangles a strip of count 16-bit indices at byte offset draws.
std::vector<StripTriangle> StripTriangles(const std::vector<uint8_t>& indices, size_t offset, uint32_t count,
                                          const std::vector<uint8_t>& vertices, size_t vertexOffset, size_t stride) {
    std::vector<uint16_t> s(count, 0);
    if (offset + 2 * size_t(count) <= indices.size()) std::memcpy(s.data(), indices.data() + offset, 2 * size_t(count));
    std::vector<StripTriangle> out;
    for (uint32_t k = 0; k + 2 < count; ++k) {
        const uint16_t i0 = k & 1 ? s[k + 1] : s[k], i1 = k & 1 ? s[k] : s[k + 1], i2 = s[k + 2];
        if (i0 == i1 || i1 == i2 || i0 == i2) continue;
        out.push_back({StripPosition(vertices, vertexOffset, stride, i0), StripPosition(vertices, vertexOffset, stride, i1),
                       StripPosition(vertices, vertexOffset, stride, i2)});
    }
    return out;
}

TEST(StripFixtures, SampleBoxShowsEachFaceOnceFromOutside) {
    const tools::ModelGeometry box = tools::SampleBox();
    ASSERT_EQ(box.lods.size(), 2u);
    for (const tools::ModelLOD& l : box.lods) {
        SCOPED_TRACE(l.index);
        ASSERT_EQ(l.prims.size(), 1u);
        const tools::ModelPrimitive& p = l.prims[0];
        EXPECT_EQ(l.indices.size(), 2u * p.indexCount);
        const std::vector<StripTriangle> tris =
            StripTriangles(l.indices, p.indexOffset, p.indexCount, l.vertices, p.vertexOffset, p.vertexArray & 0xFF);
        ASSERT_EQ(tris.size(), 12u);
        // Area seen from outside per face (axis, sign): every triangle faces away from the centre.
        float area[3][2] = {{0, 0}, {0, 0}, {0, 0}};
        for (const StripTriangle& t : tris) {
            const StripVec n = t.Normal();
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
            const float centre = (t.a[axis] + t.b[axis] + t.c[axis]) / 3.0f;
            EXPECT_GT(n[axis] * centre, 0.0f) << "a triangle faces into the box";
            area[axis][n[axis] > 0 ? 1 : 0] += 0.5f * std::fabs(n[axis]);
        }
        for (const auto& a : area) {
            EXPECT_FLOAT_EQ(a[0], 1.0f);
            EXPECT_FLOAT_EQ(a[1], 1.0f);
        }
    }
}

TEST(StripFixtures, SampleQuadsShowOnceFacingPlusZ) {
    struct Case {
        const char* name;
        tools::ModelGeometry geometry;
        float quadArea;
    };
    const Case cases[] = {{"arm", tools::SampleArmGeometry(), 0.2f}, {"morph quad", tools::SampleMorphQuad(), 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const tools::ModelLOD& l : c.geometry.lods) {
            for (const tools::ModelPrimitive& p : l.prims) {
                const std::vector<StripTriangle> tris =
                    StripTriangles(l.indices, p.indexOffset, p.indexCount, l.vertices, p.vertexOffset, p.vertexArray & 0xFF);
                EXPECT_EQ(tris.size(), 2u);
                float area = 0.0f;
                for (const StripTriangle& t : tris) {
                    EXPECT_GT(t.Normal()[2], 0.0f);
                    area += 0.5f * t.Normal()[2];
                }
                EXPECT_NEAR(area, c.quadArea, 1e-6f);
            }
        }
    }
}

// Two-sided strips keep every triangle once in each winding, for strips of even and odd
// length, and leave the primitives one after another in the index data.
TEST(StripFixtures, TwoSidedStripsShowEachTriangleBothWays) {
    struct Case {
        const char* name;
        std::vector<uint16_t> strip;
        size_t triangles;  // of the one-sided strip
    };
    const Case cases[] = {
        {"quad", {0, 1, 2, 3}, 2}, {"fan of three", {0, 1, 2, 3, 4}, 3}, {"one triangle", {0, 1, 2}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::ModelGeometry g;
        tools::ModelLOD l;
        for (int v = 0; v < 5; ++v) {
            const float xyz[3] = {float(v & 1), float(v >> 1), 0.0f};
            const uint8_t* b = reinterpret_cast<const uint8_t*>(xyz);
            l.vertices.insert(l.vertices.end(), b, b + sizeof xyz);
        }
        for (int prim = 0; prim < 2; ++prim) {
            tools::ModelPrimitive p;
            p.vertexArray = 12;
            p.vertexCount = 5;
            p.indexOffset = uint32_t(l.indices.size());
            p.indexCount = uint32_t(c.strip.size());
            for (uint16_t i : c.strip) l.indices.insert(l.indices.end(), {uint8_t(i), uint8_t(i >> 8)});
            l.prims.push_back(p);
        }
        g.lods.push_back(l);
        tools::MakeStripsTwoSided(g);
        const tools::ModelLOD& out = g.lods[0];
        EXPECT_EQ(out.prims[1].indexOffset, 2 * out.prims[0].indexCount);
        EXPECT_EQ(out.indices.size(), 4u * out.prims[0].indexCount);
        for (const tools::ModelPrimitive& p : out.prims) {
            const std::vector<StripTriangle> tris = StripTriangles(out.indices, p.indexOffset, p.indexCount, out.vertices, 0, 12);
            ASSERT_EQ(tris.size(), 2 * c.triangles);
            float front = 0.0f, back = 0.0f;
            for (const StripTriangle& t : tris) (t.Normal()[2] > 0 ? front : back) += std::fabs(t.Normal()[2]);
            EXPECT_FLOAT_EQ(front, back);
        }
    }
}

TEST(StripFixtures, CourtyardPillarQuadsShowFromBothSides) {
    const tools::PakOctree o = tools::MakeCourtyardOctree();
    ASSERT_GE(o.objs.size(), 2u);
    ASSERT_EQ(o.vertexBuffers.size(), 2u);
    ASSERT_EQ(o.indexBuffers.size(), 2u);
    struct Case {
        const char* name;
        uint32_t object;
        float sideArea;  // area seen from each side of the quad (0: that side shows nothing)
        float backArea;
    };
    // The pillar's quads are 1 x 2; the post is one transparent quad seen from its front only.
    const Case cases[] = {{"pillar", 0, 2.0f, 2.0f}, {"post", 1, 2.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const tools::PakOctreeObj::LOD& l : o.objs[c.object].lods) {
            for (const tools::PakOctreeMesh& m : l.meshes) {
                // Mesh words: vertex offset 1, stride 3, index offset 6, index count 7.
                const std::vector<StripTriangle> tris =
                    StripTriangles(o.indexBuffers[1], m.w[6], m.w[7], o.vertexBuffers[1], m.w[1], m.w[3]);
                float front = 0.0f, back = 0.0f;
                for (const StripTriangle& t : tris) {
                    const StripVec n = t.Normal();
                    const float along = n[0] + n[1] + n[2];  // each quad lies across the x or the z axis
                    (along > 0 ? front : back) += 0.5f * std::fabs(along);
                }
                EXPECT_FLOAT_EQ(front, c.sideArea);
                EXPECT_FLOAT_EQ(back, c.backArea);
            }
        }
    }
}

}  // namespace

namespace {

StripVec StripCentroid(const StripTriangle& t) {
    return {(t.a[0] + t.b[0] + t.c[0]) / 3, (t.a[1] + t.b[1] + t.c[1]) / 3, (t.a[2] + t.b[2] + t.c[2]) / 3};
}

float StripDot(const StripVec& a, const StripVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// The dome is seen from the camera at its centre: every triangle must face inwards, or the
// renderer culls it and the sky stays the clear colour.
TEST(StripFixtures, DemoSkyDomeFacesItsCentre) {
    const tools::ModelGeometry dome = tools::DemoSkyDome();
    ASSERT_EQ(dome.lods.size(), 1u);
    const tools::ModelLOD& l = dome.lods[0];
    ASSERT_EQ(l.prims.size(), 1u);
    const tools::ModelPrimitive& p = l.prims[0];
    const std::vector<StripTriangle> tris =
        StripTriangles(l.indices, p.indexOffset, p.indexCount, l.vertices, p.vertexOffset, p.vertexArray & 0xFF);
    ASSERT_GT(tris.size(), 100u);
    // The triangles that meet at the zenith have no area (their corners there coincide).
    size_t inwards = 0, drawn = 0;
    for (const StripTriangle& t : tris) {
        const StripVec n = t.Normal();
        if (StripDot(n, n) < 1e-6f) continue;
        ++drawn;
        inwards += StripDot(n, StripCentroid(t)) < 0.0f;
    }
    EXPECT_GT(drawn, 200u);
    EXPECT_EQ(inwards, drawn);
}

// Every wall of the demo courtyard faces its middle (one-sided quads seen from inside), the
// floor faces up and the pane faces the camera's side (-z).
TEST(StripFixtures, DemoCourtyardQuadsFaceIntoTheCourtyard) {
    const tools::PakOctree o = tools::DemoCourtyardOctree();
    ASSERT_EQ(o.prims.size(), 6u);
    struct Case {
        const char* name;
        StripVec facing;
    };
    const Case cases[6] = {{"floor", {0, 1, 0}}, {"north wall", {0, 0, 1}}, {"south wall", {0, 0, -1}},
                           {"east wall", {-1, 0, 0}}, {"west wall", {1, 0, 0}}, {"pane", {0, 0, -1}}};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(cases[i].name);
        const tools::PakOctreePrim& p = o.prims[i];
        // Prim words: vertex offset 7, stride 8, index offset 12, index count 13.
        const std::vector<StripTriangle> tris = StripTriangles(o.indexBuffers[0], p.w[12], p.w[13], o.vertexBuffers[0], p.w[7], p.w[8]);
        ASSERT_EQ(tris.size(), 2u);
        for (const StripTriangle& t : tris) EXPECT_GT(StripDot(t.Normal(), cases[i].facing), 0.0f);
        // The stored normal (signed bytes after the position) agrees with the winding.
        const int8_t* n = reinterpret_cast<const int8_t*>(o.vertexBuffers[0].data() + p.w[7] + 12);
        EXPECT_GT(StripDot({float(n[0]), float(n[1]), float(n[2])}, cases[i].facing), 100.0f);
    }
}

// The textured crate keeps the sample box's faces (each seen once, from outside) and its stored
// normals point the way each face is wound.
TEST(StripFixtures, DemoTexturedBoxNormalsMatchItsFaces) {
    const tools::ModelGeometry box = tools::DemoTexturedBox(tools::DemoTexturedMaterial("M", "T", 0x800, true));
    for (const tools::ModelLOD& l : box.lods) {
        SCOPED_TRACE(l.index);
        const tools::ModelPrimitive& p = l.prims[0];
        ASSERT_EQ(p.vertexArray & 0xFF, tools::kDemoLitVertexStride);
        const std::vector<StripTriangle> tris =
            StripTriangles(l.indices, p.indexOffset, p.indexCount, l.vertices, p.vertexOffset, p.vertexArray & 0xFF);
        ASSERT_EQ(tris.size(), 12u);
        for (const StripTriangle& t : tris) EXPECT_GT(StripDot(t.Normal(), StripCentroid(t)), 0.0f);
        for (size_t v = 0; v < 24; ++v) {
            StripVec pos;
            std::memcpy(pos.data(), l.vertices.data() + 20 * v, 12);
            const int8_t* n = reinterpret_cast<const int8_t*>(l.vertices.data() + 20 * v + 12);
            EXPECT_GT(StripDot({float(n[0]), float(n[1]), float(n[2])}, pos), 0.0f) << "vertex " << v;
        }
    }
}
