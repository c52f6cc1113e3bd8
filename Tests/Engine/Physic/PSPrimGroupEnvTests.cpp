// Members of a primitive group against the environment: each member that is not cut off gets
// contacts from its share of the group's cache, and in the world step members land on the floor
// and stop at a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "PhysicsTestWorld.h"
#include "TestPrimGroupCollidable.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// A floor at y = 0 (x and z within ±8) and a two-sided wall across x = 2.
std::unique_ptr<PSCollisionMap> FloorAndWall(PSPhysicMgr& mgr) {
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{0x1000u, 1, 0, 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f});
    const float x = 2.0f, y1 = 6.0f, za = -8.0f, zb = 8.0f;
    d.tris.push_back(tools::ColMapTri{{{x, 0.0f, za}, {x, y1, za}, {x, y1, zb}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{x, 0.0f, za}, {x, y1, zb}, {x, 0.0f, zb}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{x, 0.0f, za}, {x, y1, zb}, {x, y1, za}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{x, 0.0f, za}, {x, 0.0f, zb}, {x, y1, zb}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{-8.0f, 0.0f, -8.0f}, {-8.0f, 0.0f, 8.0f}, {8.0f, 0.0f, 8.0f}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{-8.0f, 0.0f, -8.0f}, {8.0f, 0.0f, 8.0f}, {8.0f, 0.0f, -8.0f}}, 0, 0});
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    auto map = std::make_unique<PSCollisionMap>(9u);
    EXPECT_TRUE(chunk.Read(s));
    EXPECT_TRUE(map->Load(chunk, s));
    map->SetRegistered(true);
    mgr.Register(map.get());
    return map;
}

uint32_t EnvPoints(const PSRigidBody* b, BUVector3* normal = nullptr) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < PSRigidBody::kEnvManifolds; ++k) {
        PSManifold* m = b->GetEnvManifold(k);
        if (!m) continue;
        for (uint32_t i = 0; i < m->GetNbContactPoints(); ++i, ++n)
            if (normal) *normal = m->GetContactPoint(i).vNormal;
    }
    return n;
}

// The test group, moved by the world step: its members integrate and place their primitives.
class MovingGroup : public test::TestPrimGroupCollidable {
public:
    explicit MovingGroup(const std::vector<BUVector3>& positions) : test::TestPrimGroupCollidable(positions) {
        for (uint32_t i = 0; i < Group().GetNbMembers(); ++i) {
            PSPhysicParams p;
            Member(i)->SetPhysicParams(&p);
            Member(i)->InitMassFromPrimitives();
            Member(i)->CalculateInertiaTensor();
            Member(i)->RigidBodyPrecalcData();
            Member(i)->OverrideActivationState(kPSActivationState_AlwaysActive);
        }
    }
    void ApplyAndIntegrateForces(float dt) override {
        for (uint32_t i = 0; i < Group().GetNbMembers(); ++i) {
            Member(i)->SetIslandTagCopy(GetIslandTag());
            Member(i)->RigidBodyApplyAndIntegrateForces(dt);
        }
    }
    void ResetForces() override {
        for (uint32_t i = 0; i < Group().GetNbMembers(); ++i) Member(i)->ClearForceAccumulators();
    }
    void UpdateTransform(float dt) override {
        for (uint32_t i = 0; i < Group().GetNbMembers(); ++i) {
            Member(i)->RigidBodyUpdateTransform(dt);
            Member(i)->RigidBodyPrecalcData();
        }
        Group().UpdateColModelBSphere();
    }
};

bool NoRays(void*, PSPrimGroup&, const BUVector3&, const BUVector3&, uint32_t) { return false; }

}  // namespace

TEST(PSPrimGroupEnv, MembersGetContactsFromTheirShareOfTheCache) {
    struct Row {
        const char* name;
        BUVector3 pos;
        uint16_t primFlags;
        bool contacts;
    };
    const Row rows[] = {
        {"resting on the floor", {0.0f, 0.48f, 0.0f}, 0, true},
        {"cut off", {0.0f, 0.48f, 0.0f}, PSRigidBodyPrim::kPrimFlag_CutOff, false},
        {"far above the floor", {0.0f, 4.0f, 0.0f}, 0, false},
        {"against the wall", {1.52f, 3.0f, 0.0f}, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<PSCollisionMap> map;  // outlives the world, which unregisters it
        test::PhysicsTestWorld world;
        map = FloorAndWall(world.Mgr());
        // Member 1 stays high above everything: the group's cache is wider than each share.
        test::TestPrimGroupCollidable group({r.pos, BUVector3(-1.0f, 4.5f, 0.0f)});
        group.Group().SetRayTest(NoRays, nullptr);
        group.Member(0)->AddPrimFlags(r.primFlags);
        world.Mgr().RegisterPrimGroup(&group.Group(), true);
        ASSERT_NE(group.Member(0)->GetEnvManifold(0), nullptr) << "registration gives members their manifolds";
        group.Group().UpdateColModelBSphere();
        PSCollidable* c = &group;
        PSCollisionSolverBC::ComputeGroupEnvCollision(c);
        BUVector3 n;
        EXPECT_EQ(EnvPoints(group.Member(0), &n) > 0, r.contacts);
        if (r.contacts) EXPECT_GT(std::fabs(n.x) + std::fabs(n.y), 0.99f);
        EXPECT_EQ(EnvPoints(group.Member(1)), 0u);
        world.Mgr().UnregisterPrimGroup(&group.Group());
        EXPECT_EQ(group.Member(0)->GetEnvManifold(0), nullptr) << "unregistering releases them";
    }
}

TEST(PSPrimGroupEnv, MembersLandOnTheFloorAndStopAtTheWall) {
    std::unique_ptr<PSCollisionMap> map;  // outlives the world, which unregisters it
    test::PhysicsTestWorld world;
    map = FloorAndWall(world.Mgr());
    MovingGroup group({BUVector3(-3.0f, 3.0f, 0.0f), BUVector3(0.0f, 0.6f, 0.0f)});
    group.Group().SetRayTest(NoRays, nullptr);
    group.Member(1)->SetLinearVelocity(BUVector3(5.0f, 0.0f, 0.0f));
    world.Mgr().RegisterPrimGroup(&group.Group(), true);
    world.Mgr().Register(static_cast<PSCollidable*>(&group), true);
    float lowest = 1e9f, rightmost = -1e9f;
    for (int f = 0; f < 180; ++f) {
        world.Mgr().Update(1.0f / 60.0f);
        for (uint32_t i = 0; i < 2; ++i) {
            lowest = std::fmin(lowest, group.Member(i)->GetPosition().y);
            rightmost = std::fmax(rightmost, group.Member(i)->GetPosition().x);
        }
    }
    // Unit boxes: the centres rest 0.5 above the floor and 0.5 short of the wall.
    EXPECT_GT(lowest, 0.4f);
    EXPECT_LT(rightmost, 1.6f);
    EXPECT_GT(group.Member(1)->GetPosition().x, 1.4f) << "member 1 slid up to the wall";
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(group.Member(i)->GetPosition().y, 0.5f, 0.06f);
        EXPECT_LT(group.Member(i)->GetLinearVelocity().Length(), 0.1f);
        EXPECT_GT(EnvPoints(group.Member(i)), 0u);
    }
    world.Mgr().Unregister(static_cast<PSCollidable*>(&group));
    world.Mgr().UnregisterPrimGroup(&group.Group());
}
