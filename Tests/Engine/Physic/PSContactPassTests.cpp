// The contact passes as the world step runs them: candidate triangles from the collision map's
// octree, contact reports (messages 7 and 32) once per empty manifold, and the contact array's
// cap of 8 in degenerate box placements.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "API/BaseObject.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/Collision/PSEnvColTests.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "PhysicsTestWorld.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "ShapeTestHelpers.h"

namespace {

// Global because the probes are created by the logic factory from a class name, which leaves the
// test no direct handle on them. It outlives a test, so each test clears it before the part it
// measures.
std::vector<uint32_t> gContactMessages;

// Records the messages its object receives.
class ContactMessageProbe : public BaseObject {
public:
    // The constructor must take just the data pointer, since the object is built by the factory
    // and not by the test.
    explicit ContactMessageProbe(void* data) : BaseObject(2, data, false) {}
    int32_t HandleMessage(uint32_t message, void*) override {
        gContactMessages.push_back(message);
        return 0;
    }
};

// Provides the function that the tests pass to GLAddLogicClass.
GL_LOGIC_FACTORY(ContactMessageProbe)

uint32_t PassCount(uint32_t message) {
    uint32_t n = 0;
    for (uint32_t m : gContactMessages) n += m == message ? 1 : 0;
    return n;
}

// A collision map fixture registered with the world.
std::unique_ptr<PSCollisionMap> PassMap(PSPhysicMgr& mgr, const char* fixture) {
    tools::ColMapData d;
    tools::MakeColMapFixture(fixture, d);
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    // The buffer dies when this function returns while the map lives on, so the loaded map must
    // not depend on these bytes.
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    auto map = std::make_unique<PSCollisionMap>(7u);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void. A failed load therefore still returns a map, and the caller has to notice it.
    EXPECT_TRUE(chunk.Read(s));
    EXPECT_TRUE(map->Load(chunk, s));
    // The world receives a raw pointer and the caller keeps ownership. The caller must unregister
    // the map before its unique_ptr goes out of scope.
    mgr.Register(map.get());
    return map;
}

// A unit box of mass 1 owned by o, awake, at pos, registered.
PSRigidBodyGO* PassOwnedBox(test::PhysicsTestWorld& world, GOGameObj* o, const BUVector3& pos, uint32_t primFlags) {
    auto* b = new PSRigidBodyGO;
    // The order matters: the box has to exist before its flags can be set and before
    // InitMassFromPrimitives can derive the body's mass from it.
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->GetColModel().GetPrim(0)->uiFlags |= primFlags;
    b->InitMassFromPrimitives();
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    // Object and body are given the same matrix, so they agree on the position before the first
    // step. The body's transform is set after ResetTransform, so the reset cannot replace it.
    o->SetPos(m, true, true, false);
    o->SetPhysic(b);
    b->ResetTransform();
    b->SetBodyTransform(m);
    // Makes the body active explicitly, so the result does not depend on the state a new body
    // starts in.
    b->OverrideActivationState(kPSActivationState_Active);
    world.Mgr().Register(static_cast<PSCollidable*>(b), true);
    return b;
}

TEST(PSContactPass, OctreeGivesEachNearTriangleOnce) {
    test::PhysicsTestWorld world;
    auto floor = PassMap(world.Mgr(), "flat");
    ASSERT_NE(floor->GetOctree(), nullptr);
    // The rows cover a box cutting the floor, one above it, one beside it at the same height, and
    // one enclosing it. The two empty cases miss along different axes.
    struct Row {
        const char* name;
        BUVector3 lo, hi;
        bool some;
    } rows[] = {{"on the floor", BUVector3(-0.5f, -0.1f, -0.5f), BUVector3(0.5f, 1.0f, 0.5f), true},
                {"above it", BUVector3(-0.5f, 5.0f, -0.5f), BUVector3(0.5f, 6.0f, 0.5f), false},
                {"beside it", BUVector3(100.0f, -1.0f, 100.0f), BUVector3(101.0f, 1.0f, 101.0f), false},
                {"the whole floor", BUVector3(-100.0f, -1.0f, -100.0f), BUVector3(100.0f, 1.0f, 100.0f), true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<PSEnvColTriangle*> out;
        const uint32_t n = PSCollisionSolverBC::GatherEnvTriangles(floor.get(), r.lo, r.hi, out);
        EXPECT_EQ(n, uint32_t(out.size()));
        EXPECT_EQ(n > 0, r.some);
        EXPECT_LE(n, floor->GetTriangleCount());
        // An octree can list a triangle in several leaves when it crosses cell borders, so the
        // gathered list is compared pair by pair for repeats.
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t j = i + 1; j < out.size(); ++j) EXPECT_NE(out[i], out[j]) << "each triangle once";
        // Asked again: the same answer (the stamps of the first query do not hide triangles).
        std::vector<PSEnvColTriangle*> again;
        EXPECT_EQ(PSCollisionSolverBC::GatherEnvTriangles(floor.get(), r.lo, r.hi, again), n);
    }
    std::vector<PSEnvColTriangle*> all;
    // A box far larger than the map must return all its triangles, which shows that removing
    // repeats loses none.
    PSCollisionSolverBC::GatherEnvTriangles(floor.get(), BUVector3(-1e4f, -1e4f, -1e4f), BUVector3(1e4f, 1e4f, 1e4f),
                                            all);
    EXPECT_EQ(all.size(), size_t(floor->GetTriangleCount()));
    // floor is declared after world and so is destroyed first. Without this call the manager would
    // still hold a pointer to a dead map.
    world.Mgr().Unregister(floor.get());
}

// A box with flag 0x40 landing on the floor reports the environment once: the manifold holds
// its points from then on.
TEST(PSContactPass, EnvironmentReportSentOnceThroughTheWorldStep) {
    // The class must be registered before MakeObject looks it up by name.
    GLAddLogicClass("ContactMessageProbe", &GLInstanciateContactMessageProbe);
    test::LogicTestEnv env;
    test::PhysicsTestWorld world;
    auto floor = PassMap(world.Mgr(), "flat");
    GOGameObj* o = env.MakeObject("lander", "ContactMessageProbe");
    PSRigidBodyGO* b = PassOwnedBox(world, o, BUVector3(0.0f, 1.0f, 0.0f), PSObjColPrim::kFlag_ReportEnvToSelf);
    gContactMessages.clear();
    // Two seconds of simulation. The box starts with its underside 0.5 above the floor, so this
    // covers the fall, the landing and a long rest during which repeated reports would show up.
    for (int f = 0; f < 120; ++f) world.Mgr().Update(1.0f / 60.0f);
    // Resting height is the half extent, 0.5, with 0.03 allowed for penetration and slop.
    EXPECT_NEAR(b->GetPosition().y, 0.5f, 0.03f);
    EXPECT_GT(b->GetEnvContactCount(), 0u);
    // Exactly one message, although the box stays in contact over many of the 120 steps.
    EXPECT_EQ(PassCount(PSColModelBC::kMsg_PhysicPrimCollisionWithEnv), 1u);
    // Take the body out of the world before detaching it from its object, and unregister the floor
    // last, while its map is still alive.
    world.Mgr().Unregister(static_cast<PSCollidable*>(b));
    o->SetPhysic(nullptr);
    world.Mgr().Unregister(floor.get());
}

// Message 7 goes out when a contact enters an empty manifold, not for the points after it;
// emptied, the manifold reports again.
TEST(PSContactPass, FirstContactMessageOncePerEmptyManifold) {
    GLAddLogicClass("ContactMessageProbe", &GLInstanciateContactMessageProbe);
    test::LogicTestEnv env;
    test::PhysicsTestWorld world;
    GOGameObj* oa = env.MakeObject("upper", "ContactMessageProbe");
    PSRigidBodyGO* a = PassOwnedBox(world, oa, BUVector3(0.0f, 1.0f, 0.0f), PSObjColPrim::kFlag_ReportObjToSelf);
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    // No world step runs in this test, so the primitives' cached data is prepared by hand before
    // the manifold uses them.
    a->GetColModel().PreCalcData(&a->GetTransform());
    b->GetColModel().PreCalcData(&b->GetTransform());
    PSManifold* m = world.Mgr().GetManifoldMgr().GetNewManifold(a, b);
    ASSERT_NE(m, nullptr);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gContactMessages.clear();
    // The points lie on the shared face at y = 0.5, the top of the lower box and the underside of
    // the upper one. They are 0.8 apart along the sides, far enough not to be merged as one
    // contact.
    const BUVector3 corners[4] = {BUVector3(-0.4f, 0.5f, -0.4f), BUVector3(0.4f, 0.5f, -0.4f),
                                  BUVector3(0.4f, 0.5f, 0.4f), BUVector3(-0.4f, 0.5f, 0.4f)};
    for (const BUVector3& c : corners) ASSERT_EQ(m->AddContactPoint(up, c, -0.01f, false, 0, 0, nullptr, false), 1);
    EXPECT_EQ(m->GetNbContactPoints(), 4u);
    EXPECT_EQ(PassCount(7), 1u) << "four points, one message";
    // Emptying the manifold is what allows the next message; the same first corner is used again,
    // so the position plays no part in it.
    m->Clear();
    ASSERT_EQ(m->AddContactPoint(up, corners[0], -0.01f, false, 0, 0, nullptr, false), 1);
    EXPECT_EQ(PassCount(7), 2u) << "empty again: reported again";
    // A contact refused by the threshold sends nothing.
    m->Clear();
    // A separation of 1.0 is too large to be accepted. The manifold is empty at this moment, so an
    // accepted point would have sent a third message.
    EXPECT_EQ(m->AddContactPoint(up, corners[0], 1.0f, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(PassCount(7), 2u);
    world.Mgr().GetManifoldMgr().ReleaseManifold(m);
    world.Mgr().Unregister(static_cast<PSCollidable*>(a));
    oa->SetPhysic(nullptr);
}

// Boxes placed so that planes pass exactly through their corners and edges (turned by
// multiples of 45 degrees, centred on an interior edge, a vertex or the plane): more pierce
// points or face contacts than the array holds can arise; never more than 8 come out, each a
// finite contact.
TEST(PSContactPass, DegeneratePlacementsNeverOverflowTheContactArray) {
    // Three bits for the edges and three for the vertices: all of them are marked as interior.
    const uint32_t allInterior = (7u << PSEnvColTriangle::kInteriorEdgeShift) |
                                 (7u << PSEnvColTriangle::kInteriorVertexShift);
    // The first two triangles share their geometry and differ only in the interior flags. The
    // third covers half the footprint of an unrotated unit box, with its long edge through the
    // origin. The last is two-sided and far larger than the box.
    const PSEnvColTriangle tris[] = {
        test::MakeEnvTriangle(BUVector3(0, 0, 2), BUVector3(0, 0, -2), BUVector3(-4, 0, 0), allInterior),
        test::MakeEnvTriangle(BUVector3(0, 0, 2), BUVector3(0, 0, -2), BUVector3(-4, 0, 0), 0),
        test::MakeEnvTriangle(BUVector3(-0.5f, 0, 0.5f), BUVector3(0.5f, 0, 0.5f), BUVector3(0.5f, 0, -0.5f), allInterior),
        test::MakeEnvTriangle(BUVector3(-50, 0, 50), BUVector3(50, 0, 50), BUVector3(0, 0, -50), PSEnvColTriangle::kTwoSided)};
    const float q = 0.78539816f;
    const float angles[] = {0.0f, q, 2.0f * q, -q};
    // 0.70710678 is half the diagonal of a unit face, where a box turned by 45 degrees touches the
    // plane with an edge. 0.8660254 is half the space diagonal, sqrt(0.75), the most a corner can
    // reach. 0.5 puts a face exactly on the plane and 0.45 sinks it by 0.05.
    const float heights[] = {-0.5f, 0.0f, 0.5f, 0.70710678f, 0.8660254f, 0.45f};
    const float offsets[] = {0.0f, 0.5f, -0.5f, 0.70710678f};
    uint32_t most = 0, runs = 0;
    for (uint32_t t = 0; t < 4; ++t)
        for (float ax : angles)
            for (float ay : angles)
                for (float az : angles)
                    for (float h : heights)
                        for (float x : offsets) {
                            BUMatrix rx, ry, rz, tmp, world;
                            rx.SetIdentity();
                            ry.SetIdentity();
                            rz.SetIdentity();
                            // Rotations are written for row vectors, matching the translation kept
                            // in row 3.
                            rx.m[1][1] = std::cos(ax), rx.m[1][2] = std::sin(ax), rx.m[2][1] = -std::sin(ax),
                            rx.m[2][2] = std::cos(ax);
                            ry.m[0][0] = std::cos(ay), ry.m[0][2] = -std::sin(ay), ry.m[2][0] = std::sin(ay),
                            ry.m[2][2] = std::cos(ay);
                            rz.m[0][0] = std::cos(az), rz.m[0][1] = std::sin(az), rz.m[1][0] = -std::sin(az),
                            rz.m[1][1] = std::cos(az);
                            rx.Multiply(tmp, ry);
                            tmp.Multiply(world, rz);
                            // Set after the products, because Multiply writes the whole of world.
                            world.SetRow(3, BUVector3(x, h, 0.0f));
                            TestBoxStaticColWithEnvData in;
                            PSMakeBoxEnvTestData(in, BUVector3(0.5f, 0.5f, 0.5f), world, &tris[t], 0.1f);
                            // One entry more than the test may fill. The ninth holds a marker
                            // value that must survive the call.
                            PSColTestContactInfo out[9];
                            out[8].fDistance = 12345.0f;
                            const uint32_t n = TestBoxStaticColWithEnv(in, out);
                            ++runs;
                            // Fatal on purpose: the loop below indexes out[i], and a count above 9
                            // would read past the array. The message prints the placement that
                            // failed.
                            ASSERT_LE(n, 8u) << t << " " << ax << " " << ay << " " << az << " " << h << " " << x;
                            EXPECT_EQ(out[8].fDistance, 12345.0f) << "nothing written past the eighth";
                            for (uint32_t i = 0; i < n; ++i) {
                                EXPECT_TRUE(std::isfinite(out[i].fDistance));
                                EXPECT_NEAR(out[i].vNormal.Length(), 1.0f, 1e-3f);
                            }
                            if (n > most) most = n;
                        }
    // 4 triangles, 64 rotations, 6 heights and 4 offsets make 6144 runs; a sweep that was cut down
    // by an edit fails here.
    EXPECT_EQ(runs, 4u * 4u * 4u * 4u * 6u * 4u);
    // Guards against a sweep that passes because hardly any contacts arise.
    EXPECT_GE(most, 4u) << "the sweep reaches the face case";
}

}  // namespace
