// A walker's ground probe (a sphere of 0.5 swept from 1 m above its feet to 1.5 m below) beside a
// low wall (a box 1 m high and 0.3 m thick on the floor) and beside another walker's body (an
// upright capsule of radius 0.3, 1.8 m tall, its centre of mass 1 m up): a sphere that starts
// touching a wall's top edge or a body's side and moves down along it finds the floor below, not
// the edge or the side (an enemy walking past the wall's corner was lifted onto its top).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

// The floor (top at y 0) and the wall from x 0 to 4, z 0 to 0.3, y 0 to 1.
tools::ColMapData WallYard() {
    tools::ColMapData d;
    tools::MakeColMapFixture("flat", d);
    d.tris.clear();
    const float floorLo[3] = {-10.0f, -0.5f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
    const float wallLo[3] = {0.0f, 0.0f, 0.0f}, wallHi[3] = {4.0f, 1.0f, 0.3f};
    tools::AddColMapBox(d, floorLo, floorHi, 0);
    tools::AddColMapBox(d, wallLo, wallHi, 0);
    return d;
}

// The probe of a walker whose feet stand at (x, 0, z).
PSRayIntersectIn GroundProbe(float x, float z) {
    PSRayIntersectIn in(0xFFFFFFFFu, 0, 0xFFFFFFFFu, PSRayIntersectIn::kFlag_SurfacePoint, 0, 0);
    in.vOrigin = BUVector3(x, 1.0f, z);
    in.vDelta = BUVector3(0.0f, -2.5f, 0.0f);
    in.fRadius = 0.5f;
    in.hRequester = PSRaycastMgrBC::kRequester_None;
    return in;
}

struct ProbeRow {
    const char* name;
    float x, z;   // the probing walker's feet
    float floorY; // the height of the surface found
};

}  // namespace

TEST(PSGroundProbe, BesideALowWallsTopEdgeItFindsTheFloor) {
    const ProbeRow rows[] = {
        // Level with the top edge, beside the wall's long side and beside its corner: the sphere
        // touches the edge from the side at the start.
        {"0.46 m before the long side", 1.0f, -0.46f, 0.0f},
        {"beside the corner", -0.02f, -0.496f, 0.0f},
        {"beside the end", -0.5f, 0.15f, 0.0f},
        // Over the wall: its top is the ground.
        {"over the wall's middle", 2.0f, 0.15f, 1.0f},
    };
    tools::RaycastWorld world;
    ASSERT_TRUE(world.LoadMap(WallYard()));
    PSCollisionMap* map = world.Map();
    for (const ProbeRow& row : rows) {
        SCOPED_TRACE(row.name);
        PSRayIntersectIn in = GroundProbe(row.x, row.z);
        PSRayIntersectOut out;
        float t = 1.0f;
        ASSERT_TRUE(map->CheckRayIntersectionWithRadius(in, out, t));
        EXPECT_NEAR(out.vPoint.y, row.floorY, 1e-3f);
        EXPECT_GT(out.vNormal.y, 0.99f);
        if (row.floorY == 0.0f) EXPECT_NEAR(t, 0.2f, 1e-3f) << "the sphere went down to the floor";
    }
}

TEST(PSGroundProbe, BesideAnotherBodysSideItPassesDown) {
    tools::RaycastWorld world;
    tools::ColVolume capsule;
    capsule.type = 1;
    capsule.a = 0.3f;
    capsule.b = 0.6f;
    capsule.local[13] = 0.9f;
    std::vector<uint8_t> data;
    tools::AppendColVolume(data, capsule);
    PSRigidBodyGO body;
    ASSERT_EQ(body.GetColModel().InitCollisionVolumes(1, data.data(), data.size(), nullptr, 0), data.size());
    PSPhysicParams params;
    body.SetPhysicParams(&params);
    body.InitMassFromPrimitives();
    body.SetCenterOfMass(BUVector3(0.0f, 1.0f, 0.0f));
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0.0f, 1.0f, 0.0f));  // the body's transform stands at its centre of mass
    body.SetBodyTransform(m);
    body.RigidBodyPrecalcData();
    struct Row {
        const char* name;
        float x, z;
        bool hit;
    } rows[] = {
        {"its side touching the other's at the start", 0.79f, 0.0f, false},
        {"sunk into the other's side at the start", 0.7f, 0.0f, false},
        {"over the other's head", 0.1f, 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PSRayIntersectIn in = GroundProbe(row.x, row.z);
        PSRayIntersectOut out;
        float t = 1.0f;
        // From above the head the sphere starts inside and moves into it: still a hit.
        if (row.x < 0.2f) in.vOrigin.y = 2.5f;
        EXPECT_EQ(body.GetColModel().TestRayIntersection(in, out, t, 0xFFFFFFFFu), row.hit);
    }
}
