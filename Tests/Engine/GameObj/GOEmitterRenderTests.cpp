// The draw hook: which particles are drawn, index width at 63 and 64 particles, the 16-bit cap,
// depth-sorted order, near culling, the per-camera-and-frame caches (keyed on the pair) and
// instances sharing their source's buffers.
#include <gtest/gtest.h>

#include <cstdint>

#include "BaseUtils/Random/BURandom.h"
#include "Tests/Engine/GameObj/GOEmitterTestEnv.h"

namespace {

using emittertest::EmitterEnv;

// Fills emitters with particles at chosen depths, renders them and checks the draws that the
// recorder kept: counts, index lists, vertices and the number of vertex buffers generated. Filled
// places the particles one by one, View supplies the camera and frame, and Render appends to the
// recorder. The recorder is shared by all emitters, so it is cleared around each test and again
// wherever a test expects to find only its latest draw.
class GOEmitterRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BUSRand(3);
        tools::PakParticleType plain;
        // No test here advances time, so with a long life a particle dies only when a test sets
        // its age by hand.
        plain.lifeMin = plain.lifeMax = 10.0f;
        tools::PakParticleType sorted = plain;
        // Sorted and Hidden are Plain with one flag bit added, so a different result comes from
        // that bit alone.
        sorted.flags |= 0x100000;
        tools::PakParticleType hidden = plain;
        hidden.flags |= 0x2000;
        mEnv.LoadTypes({{"Plain", plain}, {"Sorted", sorted}, {"Hidden", hidden}});
        GOEmitterImp::GetRecorder().Clear();
    }
    void TearDown() override { GOEmitterImp::GetRecorder().Clear(); }
    // An emitter of `count` particles placed at z = zs[i] (or i) in front of the camera.
    GOEmitter* Filled(const std::string& type, uint32_t count, const std::vector<float>& zs = {}) {
        CMChunkEmitterData r = EmitterEnv::Record(type);
        r.uiMaxParticles = count;
        // With a rate of 0 the emitter adds nothing by itself during registration. Only the Emit
        // calls below fill the array, and the tests count on particle i sitting in slot i.
        r.fRate = 0.0f;
        GOEmitter* e = mEnv.Make({r});
        GOEmitterData* g = e->GetGroup(0);
        for (uint32_t i = 0; i < count; ++i) {
            g->fTimer = 0.0f;
            const BUVector3 pos(0, 0, zs.empty() ? float(i) : zs[i]);
            const BUVector3 vel(0, 0, 0);
            e->Emit(0.0f, 0, &pos, &vel);
        }
        return e;
    }
    GOEmitterRenderView View(uintptr_t camera, uint32_t frame) {
        GOEmitterRenderView v;
        // The camera is just a number turned into a pointer, with no object behind it, so it can
        // serve only as an identity for the cache.
        v.pCamera = reinterpret_cast<const GRCamera*>(camera);
        v.mCameraWorld.SetIdentity();
        v.uiFrame = frame;
        return v;
    }
    EmitterEnv mEnv;
};

TEST_F(GOEmitterRenderTest, IndexWidthAndQuadOrder) {
    struct Case {
        const char* name;
        uint32_t particles;
        uint32_t drawn;
        bool wide;
    };
    // Each particle uses 4 vertices. 63 particles end at index 251, 64 end at 255 and are already
    // expected to use 16 bits. The cap of 16,384 particles ends at 65,535, the highest index that
    // 16 bits can hold.
    const Case cases[] = {
        {"1 particle: 8-bit", 1, 1, false},
        {"63 particles: 8-bit", 63, 63, false},
        {"64 particles: 16-bit", 64, 64, true},
        {"20,000 particles: capped at 16,384", 20000, 16384, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOEmitterImp::GetRecorder().Clear();
        GOEmitter* e = Filled("Plain", c.particles);
        e->Render(View(0x100, 1));
        const auto& draws = GOEmitterImp::GetRecorder().GetDraws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].uiCount, c.drawn);
        EXPECT_EQ(draws[0].bSixteenBit, c.wide);
        ASSERT_EQ(draws[0].mIndices.size(), size_t(c.drawn) * 6);
        const uint16_t first[6] = {0, 1, 2, 2, 3, 0};
        for (int j = 0; j < 6; ++j) EXPECT_EQ(draws[0].mIndices[size_t(j)], first[j]);
        // Each quad is the triangles 0, 1, 2 and 2, 3, 0, offset by its first vertex. The list
        // therefore ends on the last quad's first vertex, preceded by its fourth: for 63 particles
        // 248, preceded by 251.
        const uint32_t last = 4 * (c.drawn - 1);
        EXPECT_EQ(draws[0].mIndices.back(), last);
        EXPECT_EQ(draws[0].mIndices[draws[0].mIndices.size() - 2], last + 3);
        e->Unregister();
    }
}

TEST_F(GOEmitterRenderTest, DepthSortedGroupsListTheLargestKeyFirst) {
    // Sorted from the largest depth down, the slots come in the order 1 (5), 2 (3), 0 (1), 3 (-2).
    // Their quads start at vertices 4, 8, 0 and 12, which is the order of the list below.
    GOEmitter* e = Filled("Sorted", 4, {1.0f, 5.0f, 3.0f, -2.0f});
    e->Render(View(0x100, 1));
    const auto& d = GOEmitterImp::GetRecorder().GetDraws();
    ASSERT_EQ(d.size(), 1u);
    const uint16_t expected[] = {4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8, 0, 1, 2, 2, 3, 0, 12, 13, 14, 14, 15, 12};
    ASSERT_EQ(d[0].mIndices.size(), 24u);
    for (size_t j = 0; j < 24; ++j) EXPECT_EQ(d[0].mIndices[j], expected[j]) << "index " << j;
}

TEST_F(GOEmitterRenderTest, NearDistanceDeadParticlesAndHiddenTypes) {
    GOEmitter* e = Filled("Plain", 5);
    e->GetGroup(0)->fNearDistance = 2.0f;
    // A negative age marks a free slot. The near distance of 2 removes z = 0 and 1 but keeps the
    // particle exactly at 2, and this removes z = 4.
    e->GetGroup(0)->pParticles[4].fAge = -1.0f;
    e->Render(View(0x100, 1));
    const auto& d = GOEmitterImp::GetRecorder().GetDraws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].uiCount, 2u);  // z = 2 and 3
    GOEmitterImp::GetRecorder().Clear();
    Filled("Hidden", 5)->Render(View(0x100, 1));
    EXPECT_TRUE(GOEmitterImp::GetRecorder().GetDraws().empty());
    // Registered but never updated, so it holds no particles. An empty group must record no draw
    // at all rather than a draw of 0.
    GOEmitter* empty = mEnv.Make({EmitterEnv::Record("Plain")});
    empty->Render(View(0x100, 1));
    EXPECT_TRUE(GOEmitterImp::GetRecorder().GetDraws().empty());
}

TEST_F(GOEmitterRenderTest, BuffersAreCachedPerCameraAndFrame) {
    GOEmitter* e = Filled("Plain", 8);
    GOEmitterRenderRecorder& rec = GOEmitterImp::GetRecorder();
    struct Step {
        const char* name;
        uintptr_t camera;
        uint32_t frame;
        uint32_t generated;  // vertex buffers made so far
    };
    // 0x1000 ^ 1 == 0x1003 ^ 2: an address-XOR-frame key would take the third draw for the
    // second's buffer.
    const Step steps[] = {
        {"first draw", 0x1000, 1, 1}, {"same camera and frame", 0x1000, 1, 1},
        {"other camera, other frame, same XOR", 0x1003, 2, 2}, {"next frame", 0x1003, 3, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The generated count is cumulative, so a draw served from the cache leaves it unchanged,
        // as in the second step, and each new camera and frame pair adds one.
        e->Render(View(s.camera, s.frame));
        EXPECT_EQ(rec.GetGeneratedCount(), s.generated);
    }
}

TEST_F(GOEmitterRenderTest, InstancesShareTheSourceVertexBuffer) {
    GOEmitter* source = Filled("Plain", 6);
    GOEmitter* a = static_cast<GOEmitter*>(source->Copy(nullptr, true, 1, nullptr));
    GOEmitter* b = static_cast<GOEmitter*>(source->Copy(nullptr, true, 1, nullptr));
    // Added after the source, because the environment deletes its emitters in reverse order and
    // instances must go before the emitter they share.
    mEnv.mEmitters.push_back(a);
    mEnv.mEmitters.push_back(b);
    for (GOEmitter* i : {a, b}) {
        i->AddFlags(kGOFlag_Running);
        i->Register();
    }
    GOEmitterRenderRecorder& rec = GOEmitterImp::GetRecorder();
    a->Render(View(0x100, 7));
    b->Render(View(0x100, 7));
    ASSERT_EQ(rec.GetDraws().size(), 2u);
    EXPECT_EQ(rec.GetGeneratedCount(), 1u);
    EXPECT_EQ(rec.GetDraws()[0].pVertices, rec.GetDraws()[1].pVertices);
    EXPECT_EQ(rec.GetDraws()[1].uiCount, 6u);
    // With a near distance the instance builds its own buffers.
    b->GetGroup(0)->fNearDistance = 0.5f;
    // The camera and frame are the same as before, so a shared buffer would leave the count at 1.
    // Reaching 2 shows that the cached one was not used.
    b->Render(View(0x100, 7));
    EXPECT_EQ(rec.GetGeneratedCount(), 2u);
}

TEST_F(GOEmitterRenderTest, VerticesCarryPositionAgeAndCorners) {
    GOEmitter* e = Filled("Plain", 2);
    // Age 5 of a life of 10 is stored as the fraction 0.5 in the fourth position component. Slot 1
    // starts at vertex 4, which is why that vertex is read.
    e->GetGroup(0)->pParticles[1].fAge = 5.0f;
    e->Render(View(0x100, 1));
    const auto& d = GOEmitterImp::GetRecorder().GetDraws();
    ASSERT_EQ(d.size(), 1u);
    const GRParticleVertex3DS* v = d[0].pVertices;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[4].afPosition[2], 1.0f);
    EXPECT_EQ(v[4].afPosition[3], 0.5f);
    EXPECT_EQ(v[1].afUV[0], 1.0f);  // corner 1 of the whole texture
    EXPECT_EQ(v[2].afUV[2], 1.0f);  // centre pivot, corner 2: (1, -1) x size 1
    EXPECT_EQ(v[2].afUV[3], -1.0f);
}

}  // namespace
