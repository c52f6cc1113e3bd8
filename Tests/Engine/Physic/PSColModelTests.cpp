// The collision model built from collision-volume records: shapes and shapeless primitives, the
// 32 active bits, the CRC lookup, release, the environment manifold of a contact normal, and the
// mass and inertia a body takes from the primitives.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PhysicsTestWorld.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

std::vector<uint8_t> Records(const std::vector<tools::ColVolume>& vs) {
    std::vector<uint8_t> d;
    for (const tools::ColVolume& v : vs) tools::AppendColVolume(d, v);
    return d;
}

TEST(PSColModel, RecordsBecomePrimitives) {
    tools::ColVolume box;
    box.a = 0.01f;
    box.b = 1.0f;
    box.c = 2.0f;
    box.local[12] = 3.0f;
    tools::ColVolume none;
    none.type = 4;
    none.crc = true;
    tools::ColVolume sphere;
    sphere.type = 0;
    sphere.a = 0.75f;
    sphere.mass = false;
    const std::vector<uint8_t> d = Records({box, none, sphere});
    PSColModelBC model;
    ASSERT_EQ(model.InitCollisionVolumes(3, d.data(), d.size(), nullptr, 0), d.size());
    ASSERT_EQ(model.GetNbPrim(), 3u);
    EXPECT_FLOAT_EQ(model.GetPrim(0)->vHalfExtents.x, 0.05f);
    EXPECT_FLOAT_EQ(model.GetPrim(0)->vOffset.x, 3.0f);
    EXPECT_EQ(model.GetPrim(1)->eType, kCMColPrimType_None);
    EXPECT_FALSE(model.GetPrim(1)->bHasShape);
    EXPECT_FLOAT_EQ(model.GetPrim(2)->fRadius, 0.75f);
    EXPECT_EQ(model.GetPrim(2)->fMassWeight, 0.0f);
    EXPECT_EQ(model.GetActiveBits(), 0x7u);
    // A second build on a full model does nothing; a damaged one builds nothing.
    EXPECT_EQ(model.InitCollisionVolumes(3, d.data(), d.size(), nullptr, 0), 0u);
    model.ReleaseCollisionVolumes();
    EXPECT_EQ(model.GetNbPrim(), 0u);
    EXPECT_EQ(model.InitCollisionVolumes(3, d.data(), d.size() - 1, nullptr, 0), 0u);
    EXPECT_EQ(model.GetNbPrim(), 0u);
}

TEST(PSColModel, PrimitivesBeyondThirtyTwoHaveNoActiveBit) {
    std::vector<tools::ColVolume> vs(33);
    for (uint32_t i = 0; i < 33; ++i) {
        vs[i].type = 0;
        vs[i].local[12] = float(i);
    }
    const std::vector<uint8_t> d = Records(vs);
    PSColModelBC model;
    ASSERT_EQ(model.InitCollisionVolumes(33, d.data(), d.size(), nullptr, 0), d.size());
    EXPECT_EQ(model.GetActiveBits(), 0xFFFFFFFFu);
    BUMatrix world;
    world.SetIdentity();
    model.PreCalcData(world);
    BUVector3 lo, hi;
    ASSERT_TRUE(model.GetAabb(world, lo, hi));
    EXPECT_FLOAT_EQ(hi.x, 31.5f) << "primitive 32 (at x = 32) takes no part in the bounds";
}

TEST(PSColModel, CRCLookupOverSmallTables) {
    for (uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        std::vector<PSColModelBC::CRCEntry> table;
        for (uint32_t i = 0; i < n; ++i) table.push_back({10u * (i + 1), n - 1 - i});
        const std::vector<uint8_t> d = Records(std::vector<tools::ColVolume>(n));
        PSColModelBC model;
        ASSERT_NE(model.InitCollisionVolumes(n, d.data(), d.size(), table.data(), n), 0u);
        EXPECT_EQ(model.FindColPrimIndexFromCRC(10u), int32_t(n - 1));
        EXPECT_EQ(model.FindColPrimIndexFromCRC(10u * n), 0);
        EXPECT_EQ(model.FindColPrimIndexFromCRC(15u), -1);
        EXPECT_EQ(model.FindColPrimIndexFromCRC(0u), -1);
    }
}

TEST(PSColModel, EnvironmentManifoldByDominantAxis) {
    struct Row {
        BUVector3 n;
        uint32_t index;
    } rows[] = {{BUVector3(-0.5f, -0.5f, 0.1f), 0}, {BUVector3(0.5f, -0.5f, 0.1f), 1}, {BUVector3(1.0f, 0.0f, 0.0f), 1}, {BUVector3(0.0f, -1.0f, 0.0f), 2},
                {BUVector3(0.1f, 0.9f, 0.2f), 3},  {BUVector3(0.0f, 0.5f, -0.6f), 4}, {BUVector3(0.0f, 0.0f, 1.0f), 5},
                {BUVector3(0.0f, 0.0f, 0.0f), 0},  {BUVector3(0.3f, 0.3f, 0.3f), 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.n.x << " " << r.n.y << " " << r.n.z);
        EXPECT_EQ(PSColModelBC::EnvManifoldIndex(r.n), r.index);
    }
}

TEST(PSColModel, BodyMassAndInertiaFromRecords) {
    test::PhysicsTestWorld world;
    struct Row {
        const char* name;
        float hx, hy, hz;
        bool equal;  // all three inertia components equal
    } rows[] = {{"long6: cube of side 6 in one box", 3.0f, 3.0f, 3.0f, true}, {"long49", 2.45f, 0.5f, 0.5f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tools::ColVolume v;
        v.a = r.hx;
        v.b = r.hy;
        v.c = r.hz;
        v.massWeight = 2.0f;
        const std::vector<uint8_t> d = Records({v});
        PSRigidBodyGO* body = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
        body->GetColModel().ReleaseCollisionVolumes();
        ASSERT_NE(body->GetColModel().InitCollisionVolumes(1, d.data(), d.size(), nullptr, 0), 0u);
        body->InitMassFromPrimitives();
        EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
        BUMatrix3 i;
        body->GetColModel().GetPrim(0)->CalculateInertiaTensor(body->GetMass(), i);
        if (r.equal) {
            EXPECT_FLOAT_EQ(i.m[0][0], i.m[1][1]);
            EXPECT_FLOAT_EQ(i.m[1][1], i.m[2][2]);
            EXPECT_FLOAT_EQ(i.m[0][0], 2.0f / 12.0f * 72.0f);
        } else {
            EXPECT_LT(i.m[0][0], i.m[1][1]);
            EXPECT_FLOAT_EQ(i.m[1][1], i.m[2][2]);
        }
    }
}

}  // namespace
