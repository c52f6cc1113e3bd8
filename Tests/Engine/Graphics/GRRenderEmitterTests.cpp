// The particle renderer: pivots, fades, vertex generation and the recorded draw's states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/GameObj/GOEmitterData.h"
#include "Engine/Graphics/3ds/GRRenderEmitter.h"
#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "GRCmdTestEnv.h"
#include "Platform/Os/Memory.h"

namespace {

// Checks the particle renderer from its static helpers up to a recorded draw. The pivot and fade
// tests call static functions with plain numbers, while the others share a fixture that holds one
// type, a group of three particles and their precalculated entries. Tests of the vertices change
// those shared members first and then call Generate, which hands them to the emitter and returns
// four vertices per quad. The last two tests open a command buffer with Begin and read its state
// cache to see what the vertex setup and a draw leave there.
TEST(GRRenderEmitterPivot, FlagsSelectThePivotAndTheTableIsOneSquare) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t pivot;
    };
    // Pivots number a 3 by 3 grid row by row from the top left. Without 0x8000 a row flag alone
    // means the right column and 0x10000 moves it to the left one, so 0x40000 gives 2 and 0x40000
    // | 0x10000 gives 0. With 0x8000 the axis that has no flag stays centred.
    const Case cases[] = {
        {"none: centre", 0, 4},
        {"0x8000 | 0x80000: bottom centre", 0x8000 | 0x80000, 7},
        {"0x8000 | 0x40000: top centre", 0x8000 | 0x40000, 1},
        {"0x8000 | 0x10000: middle left", 0x8000 | 0x10000, 3},
        {"0x8000 | 0x20000: middle right", 0x8000 | 0x20000, 5},
        {"0x8000 alone: centre", 0x8000, 4},
        {"0x10000 alone: centre", 0x10000, 4},
        {"0x40000 alone: top right", 0x40000, 2},
        {"0x40000 | 0x10000: top left", 0x40000 | 0x10000, 0},
        {"0x80000 alone: bottom right", 0x80000, 8},
        {"0x80000 | 0x10000: bottom left", 0x80000 | 0x10000, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RZParticleTypeBC::GetParticlePivot(c.flags), c.pivot);
    }
    for (int p = 0; p < 9; ++p) {
        SCOPED_TRACE(p);
        const int r = p / 3, col = p % 3;
        // The corners run top left, top right, bottom right, bottom left, in half sizes measured
        // from the pivot. Pivot 7 has r = 2 and col = 1, which gives (-1, 2), (1, 2), (1, 0), (-1,
        // 0): a square of side 2 standing on its pivot.
        const float expected[4][2] = {{float(-col), float(r)},
                                      {float(2 - col), float(r)},
                                      {float(2 - col), float(r - 2)},
                                      {float(-col), float(r - 2)}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(RZParticleTypeBC::sfPivotOffset[p][k][0], expected[k][0]);
            EXPECT_EQ(RZParticleTypeBC::sfPivotOffset[p][k][1], expected[k][1]);
        }
    }
}

TEST(GRRenderEmitterFades, DistanceAndFacingFades) {
    struct Case {
        const char* name;
        float d, K, G, expected;
    };
    const Case cases[] = {
        {"at the near distance", 2, 2, 4, 0.0f},  {"half way", 3, 2, 4, 0.5f},
        {"at the fade distance", 4, 2, 4, 1.0f},  {"beyond", 9, 2, 4, 1.0f},
        {"fade equals near: no fade", 3, 3, 3, 1.0f}, {"fade equals near below it", 2.9f, 3, 3, 1.0f},
        {"fade before near", 1, 3, 2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance goes in squared, but K and G are plain distances. For d = 3, K = 2, G = 4
        // the call gets 9 and the result is (3 - 2) / (4 - 2) = 0.5.
        const float e = GRRenderEmitter::DistanceFade(c.d * c.d, c.K, c.G);
        EXPECT_TRUE(std::isfinite(e));
        EXPECT_NEAR(e, c.expected, 1e-6f);
    }
    struct FCase {
        const char* name;
        float x, expected;
    };
    // The fade is linear between the limits 0.2 and 0.8 passed below and clamped outside them: 0.5
    // gives (0.5 - 0.2) / 0.6 = 0.5.
    const FCase fcases[] = {{"at high", 0.8f, 1}, {"above one", 2, 1}, {"at low", 0.2f, 0},
                            {"below low clamped", -1, 0}, {"between", 0.5f, 0.5f}};
    for (const FCase& c : fcases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(GRRenderEmitter::FacingFade(c.x, 0.2f, 0.8f), c.expected, 1e-6f);
    }
}

class GRRenderEmitterTest : public CmdBufferTest {
protected:
    void SetUp() override {
        CmdBufferTest::SetUp();
        gpResourceMgrPtr = mpResources = new RZResourceMgr();
        // The static's initialiser runs StaticInit once per process, although SetUp runs again for
        // each test of the fixture.
        static const bool sPoolMade = (RZParticleType::StaticInit(), true);
        (void)sPoolMade;
        mpType = new RZParticleType(RZResource::kAnonymousCRC);
        ASSERT_NE(mpType, nullptr);
        mGroup.uiMaxParticles = 3;
        // The group points at the fixture's own array, so a test can edit mParticles after SetUp
        // and the next Generate works on the new values.
        mGroup.pParticles = mParticles;
        mGroup.pType = mpType;
        std::memset(mParticles, 0, sizeof mParticles);
        for (int i = 0; i < 3; ++i) {
            APIParticleData& p = mParticles[i];
            // Age over life is 0.5 / 2 = 0.25, the value the vertex test expects in afPosition[3].
            p.fAge = 0.5f;
            p.fLife = 2.0f;
            // The x coordinate equals the slot number, which lets a test tell from a vertex which
            // particle it came from.
            p.vPosition = BUVector3(float(i), 0, 10);
            p.vFirstHalfAxis = BUVector3(0.5f, 0, 0);
            p.vSecondHalfAxis = BUVector3(0, 0.5f, 0);
            p.fSize = 2.0f;
            for (int k = 0; k < 8; ++k) p.afUV[k] = float(k) / 8.0f;
        }
        // Entry 1 is the one to be passed over: when two quads are asked for, they must come from
        // slots 0 and 2.
        mPre[0] = {0, 100};
        mPre[1] = {1, 0};
        mPre[2] = {0, 101};
        mWorld.SetIdentity();
        mCamera.SetIdentity();
    }
    // Runs in the reverse order of SetUp: the type goes first, while the resource manager is still
    // alive and published, and the global pointer is cleared before the base class tears down.
    void TearDown() override {
        delete mpType;
        delete mpResources;
        gpResourceMgrPtr = nullptr;
        CmdBufferTest::TearDown();
    }
    // Here n counts quads to write, not slots to scan, so the result holds 4 * n vertices. The two
    // half axes passed in have the same length as the particles' own ones from SetUp.
    const GRParticleVertex3DS* Generate(unsigned n = 2) {
        return GRRenderEmitter::Instance().GenerateVtxBuffer(n, &mGroup, mPre, BUVector3(0.5f, 0, 0),
                                                             BUVector3(0, 0.5f, 0), BUVector3(0, 0, 1), mWorld, mCamera);
    }
    RZResourceMgr* mpResources = nullptr;
    RZParticleType* mpType = nullptr;
    GOEmitterData mGroup;
    APIParticleData mParticles[3];
    PrecalcParticles3DS mPre[3];
    BUMatrix mWorld, mCamera;
};

TEST_F(GRRenderEmitterTest, FourVerticesPerDrawnParticleInSlotOrder) {
    const GRParticleVertex3DS* v = Generate();
    ASSERT_NE(v, nullptr);
    const float(*P)[2] = RZParticleTypeBC::sfPivotOffset[4];
    const int slots[2] = {0, 2};
    for (int q = 0; q < 2; ++q) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(4 * q + k);
            const GRParticleVertex3DS& o = v[4 * q + k];
            EXPECT_EQ(o.afPosition[0], float(slots[q]));
            EXPECT_EQ(o.afPosition[3], 0.25f);
            // The u values sit at the even places of the particle's afUV, so corner 3 reads
            // element 6, which is 0.75.
            EXPECT_EQ(o.afUV[0], float(2 * k) / 8.0f);
            // The pivot offset is scaled by the particle's size of 2: corner 0 of the centre
            // pivot, (-1, 1), becomes (-2, 2).
            EXPECT_EQ(o.afUV[2], P[k][0] * 2.0f);
            EXPECT_EQ(o.afUV[3], P[k][1] * 2.0f);
            EXPECT_EQ(o.fAlpha, 1.0f);
            // Own axes through the identity camera: x and z negated.
            EXPECT_EQ(o.afRight[0], -0.5f);
            EXPECT_EQ(o.afUp[1], 0.5f);
        }
    }
}

TEST_F(GRRenderEmitterTest, VelocityAlignment) {
    mpType->GetParams().uiFlags = kPTFlag_VelocityAligned;
    struct Case {
        const char* name;
        BUVector3 velocity;
        float stretch;
        float upLength;  // < 0: own up vector kept
    };
    // The slow case has a speed of about 0.0022, too little to give a direction. At speed 4,
    // stretch 0 gives length 0.5 and stretch 100 gives half the speed, 2.
    const Case cases[] = {
        {"slow particle keeps its axes", BUVector3(0.001f, 0.002f, 0), 0.0f, -1},
        {"stretch 0: half the unit velocity", BUVector3(0, 4, 0), 0.0f, 0.5f},
        {"stretch 100 at speed 4", BUVector3(0, 4, 0), 100.0f, 2.0f},
        {"negative stretch: the minimum length", BUVector3(0, 4, 0), -1.0f, 1.1920929e-07f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mParticles[0].vVelocity = c.velocity;
        // Differs in direction and length from the up axis that Generate passes in, so finding
        // -0.25 in z proves that the particle's own vector was kept and went through the camera.
        mParticles[0].vSecondHalfAxis = BUVector3(0, 0, 0.25f);
        mpType->GetParams().fVelocityStretch = c.stretch;
        const GRParticleVertex3DS* v = Generate(1);
        ASSERT_NE(v, nullptr);
        const float len = std::sqrt(v[0].afUp[0] * v[0].afUp[0] + v[0].afUp[1] * v[0].afUp[1] +
                                    v[0].afUp[2] * v[0].afUp[2]);
        if (c.upLength < 0) {
            EXPECT_EQ(v[0].afUp[2], -0.25f);
        } else {
            // The tolerance is relative because the smallest expected length is about 1.2e-7; a
            // fixed one such as 1e-6 would accept a zero vector there.
            EXPECT_NEAR(len, c.upLength, c.upLength * 1e-5f);
        }
    }
}

TEST_F(GRRenderEmitterTest, NearFadeWithEqualDistancesStaysANumber) {
    // With both distances at 10 and the particle exactly there, a plain (d - near) / (fade - near)
    // would be 0 / 0. The expected alpha of 1 means no fade.
    mGroup.fNearDistance = 10.0f;
    mGroup.fNearFade = 10.0f;
    mPre[0].fDistanceSq = 100.0f;
    const GRParticleVertex3DS* v = Generate(1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].fAlpha, 1.0f);
}

TEST_F(GRRenderEmitterTest, IndexWidthFollowsTheVertexCount) {
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    struct Case {
        unsigned particles;
        uint8_t wide;
    };
    // The switch lies between 63 particles with 252 vertices and 64 with 256. At 256 the highest
    // index, 255, would still fit in a byte, yet the wide form is expected.
    const Case cases[] = {{1, 0}, {63, 0}, {64, 1}, {100, 1}};
    // The attribute offset checked below is relative to the device memory base, so a base must
    // exist. Memory that is already set up is kept.
    if (!platform::GetDeviceMemoryAddress()) platform::SetDeviceMemorySize(8u << 20);
    uint8_t* device = platform::GetDeviceMemoryAddress();
    ASSERT_NE(device, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.particles);
        // Indices start at the base and vertices 4096 bytes later. The largest case needs 600
        // two-byte indices, 1200 bytes, so the two ranges don't overlap.
        GRRenderEmitter::SetupVtxArrays(device, 6 * k.particles, reinterpret_cast<GRParticleVertex3DS*>(device + 4096),
                                        4 * k.particles);
        EXPECT_EQ(c.muiIndex16, k.wide);
        EXPECT_EQ(c.muiVertexCount, 6 * k.particles);
        EXPECT_EQ(c.muiBufferStride[0], 60);
        EXPECT_EQ(c.muiAttrTotal, 5);
        EXPECT_EQ(c.muiPrimMode, 3);
        EXPECT_EQ(c.muiAttrOffset[0], 4096u);
    }
}

TEST_F(GRRenderEmitterTest, DrawPutsTheSharedStatesBack) {
    GRCmdBuffer* b = Begin();
    GRCmdBufferMgr::InitDefaultStates(b);
    GRCmdCache& c = b->GetCache();
    const struct {
        const char* name;
        uint32_t flags;
        uint8_t dst;
    } cases[] = {{"alpha blend", 0, 7}, {"additive", kPTFlag_Depth, 1}};
    // Both cases record into the same buffer, so the second starts from the states the first draw
    // left behind.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        mpType->GetParams().uiFlags = k.flags;
        const GRParticleVertex3DS* v = Generate(2);
        // Two triangles per quad, with the second quad's indices raised by 4.
        const uint8_t indices[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
        GRRenderEmitterParams p;
        p.pType = mpType;
        p.pIndices = indices;
        p.pVertices = v;
        p.uiCount = 2;
        p.pMatrix = &mWorld;
        // The counter is static and keeps counting across draws, so the test compares the
        // difference.
        const uint32_t draws = GRRenderEmitter::GetDrawCount();
        GRRenderEmitter::Instance().Render(p);
        EXPECT_EQ(GRRenderEmitter::GetDrawCount(), draws + 1);
        EXPECT_EQ(c.muiDepthWrite, 1);
        EXPECT_EQ(c.muiDepthFunc, kPicaTest_LessEqual);
        EXPECT_EQ(c.muiCullMode, 1);
        // Vertex setup alone leaves 3 here, as the index width test shows; after a full draw the
        // mode must be 1 again.
        EXPECT_EQ(c.muiPrimMode, 1);
        EXPECT_EQ(c.muiTexFaceAddr[0], 0u);
        EXPECT_EQ(c.muiTex0Type, 5);
        EXPECT_EQ(c.muiCombScale[0][0], 0);
        EXPECT_EQ(c.muiBlendSrc[0], 6);
        // The blend factors are not put back to one common value: the destination still tells
        // which case was drawn.
        EXPECT_EQ(c.muiBlendDst[0], k.dst);
        // No texture loaded: unit 0 stays off and stage 0 takes the vertex colour alone.
        EXPECT_EQ(c.muiCombSrc[0][0], 0);
        EXPECT_EQ(c.muiCombMode[0][0], 0);
    }
}

}  // namespace
