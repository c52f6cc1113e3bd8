// Soft bodies: link projection, pins, damping, anchors; particle contacts with primitives;
// ropes, cloths and meshes through the soft-body manager's handles; winds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPISoftBody.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"
#include "Engine/Physic/SoftBody/SBSpringSystems.h"
#include "Engine/Physic/Wind/PSWindMgr.h"
#include "PhysicsTestWorld.h"
#include "Support/LogicTestEnv.h"

namespace {

// A physics world and a soft-body manager of their own, published as the engine's.
struct SoftWorld {
    // Declared as a member, so it is built before the constructor body creates the soft-body
    // manager and is destroyed only after the destructor body has ended that manager.
    test::PhysicsTestWorld world;
    SBSoftBodyMgr* mgr;
    SoftWorld() {
        // Built in place in the engine's static buffer, not on the heap. Only one SoftWorld may
        // therefore exist at a time, and the manager must be ended by an explicit destructor call
        // instead of delete.
        mgr = new (guiSoftBodyMgrBuf) SBSoftBodyMgr;
        gpSoftBodyMgrPtr = mgr;
    }
    ~SoftWorld() {
        // The global pointer is cleared only after the destructor has run, so code reached from it
        // can still find the manager.
        mgr->~SBSoftBodyMgr();
        gpSoftBodyMgrPtr = nullptr;
    }
};

// Makes a soft body that no manager knows about: it has no handle, the world does not step it, and
// the test that asked for it must delete it.
PSSoftBody* NewPlain(uint32_t flags = 0) {
    PSSoftBody::StaticInit();
    return new PSSoftBody(flags, kSBSpringSystem_Plain);
}

// Reads the current parameters, changes two and writes all of them back, so the rest keep their
// values. The ASSERT leaves only this helper when it fails; the calling test goes on.
void NoGravity(PSSoftBody* sb, float damping = 0.005f) {
    SBSpringSystemParams p;
    sb->GetParams(p);
    p.vGravity = BUVector3(0, 0, 0);
    p.fDamping = damping;
    ASSERT_TRUE(sb->SetParams(p));
}

}  // namespace

// A single solver pass does not restore the rest length but overshoots it. The factor g is (rest²
// - length²) / (0.0001 + weight x (rest² + length²)) = -3 / 10.0001, about -0.3. Each particle
// moves by 0.3 x 2 = 0.6 towards the other, from 0 and 2 to 0.6 and 1.4, which leaves a gap of
// 0.8.
TEST(PSSoftBody, StretchedLinkProjectsToPointEight) {
    PSSoftBody* sb = NewPlain();
    ASSERT_TRUE(sb->AllocSpringParticles(2));
    sb->SetParticle(0, BUVector3(0, 0, 0), 1.0f);
    sb->SetParticle(1, BUVector3(1, 0, 0), 1.0f);
    ASSERT_TRUE(sb->CreateNewLink(0, 1));
    NoGravity(sb);
    sb->PredictMotion(0.0f, 1.0f);  // refreshes rest length 1, weight 2
    EXPECT_FLOAT_EQ(sb->GetLink(0).fRestLengthSq, 1.0f);
    EXPECT_FLOAT_EQ(sb->GetLink(0).fWeight, 2.0f);
    // Written straight into the particle after the refresh, so the link keeps its rest length of 1
    // while its ends are 2 apart.
    sb->GetParticle(1)->vPosition = BUVector3(2, 0, 0);
    sb->SolveLinks();
    const float g = (1.0f - 4.0f) / (0.0001f + 2.0f * 5.0f);
    EXPECT_NEAR(g, -0.3f, 1e-4f);
    EXPECT_NEAR(sb->GetParticle(0)->vPosition.x, 0.6f, 1e-4f);
    EXPECT_NEAR(sb->GetParticle(1)->vPosition.x - sb->GetParticle(0)->vPosition.x, 0.8f, 1e-3f);
    // -1 keeps a link, any other length sets it.
    const float keep[1] = {-1.0f};
    sb->SetLinkDistance(keep, 1);
    EXPECT_FLOAT_EQ(sb->GetLink(0).fRestLengthSq, 1.0f);
    const float two[1] = {2.0f};
    sb->SetLinkDistance(two, 1);
    // The length is handed over plain but stored squared, so 2 becomes 4.
    EXPECT_FLOAT_EQ(sb->GetLink(0).fRestLengthSq, 4.0f);
    // Links to particles that do not exist are refused.
    EXPECT_FALSE(sb->CreateNewLink(0, 2));
    EXPECT_EQ(sb->GetLinkCount(), 1u);
    delete sb;
}

// The third argument of SetParticle at 0 pins a particle: its inverse mass is zero, so neither
// gravity nor links may move it, and the comparison after 50 steps is exact. The linked free
// particle swings down but must stay within 0.05 of the link length 1.
TEST(PSSoftBody, PinnedParticleNeverMovesAndDampingKeeps995) {
    PSSoftBody* sb = NewPlain();
    ASSERT_TRUE(sb->AllocSpringParticles(3));
    sb->SetParticle(0, BUVector3(0, 5, 0), 0.0f);  // pinned
    sb->SetParticle(1, BUVector3(1, 5, 0), 1.0f);
    sb->SetParticle(2, BUVector3(9, 9, 9), 1.0f);
    sb->CreateNewLink(0, 1);
    sb->FinalizeInit();
    for (int i = 0; i < 50; ++i) {
        sb->PredictMotion(1.0f / 60.0f, 1.0f);
        sb->SolveConstraints();
    }
    EXPECT_EQ(sb->GetParticle(0)->vPosition, BUVector3(0, 5, 0));
    EXPECT_LT(sb->GetParticle(1)->vPosition.y, 5.0f) << "the free end falls";
    EXPECT_NEAR((sb->GetParticle(1)->vPosition - sb->GetParticle(0)->vPosition).Length(), 1.0f, 0.05f);

    // Damping without gravity: a lone particle keeps 99.5 % of its speed per step.
    PSSoftBody* lone = NewPlain();
    lone->AllocSpringParticles(1);
    lone->SetParticle(0, BUVector3(0, 0, 0), 1.0f);
    NoGravity(lone);
    lone->GetParticle(0)->vVelocity = BUVector3(1, 0, 0);
    // The damping of 0.005 is taken once per step and not scaled by time: 1 x (1 - 0.005) = 0.995,
    // although the step lasts 0.1.
    lone->PredictMotion(0.1f, 1.0f);
    lone->SolveConstraints();
    EXPECT_NEAR(lone->GetParticle(0)->vVelocity.x, 0.995f, 1e-5f);
    // Flag bit 1: a falling particle's vertical speed is not damped.
    PSSoftBody* fall = NewPlain(PSSoftBody::kFlag_NoFallDamping);
    fall->AllocSpringParticles(1);
    fall->SetParticle(0, BUVector3(0, 0, 0), 1.0f);
    NoGravity(fall);
    // Moves sideways and down at once, so one step shows both cases: x is damped to 0.995 while
    // the falling y keeps its full -1.
    fall->GetParticle(0)->vVelocity = BUVector3(1, -1, 0);
    fall->PredictMotion(0.1f, 1.0f);
    fall->SolveConstraints();
    EXPECT_NEAR(fall->GetParticle(0)->vVelocity.x, 0.995f, 1e-5f);
    EXPECT_NEAR(fall->GetParticle(0)->vVelocity.y, -1.0f, 1e-5f);
    delete sb;
    delete lone;
    delete fall;
}

// An object without a rigid body can still hold a particle. The anchor point is the owner's
// position plus the offset, (0, 10, 0) + (1, 0, 0) = (1, 10, 0), and one solver iteration closes
// 0.7 of the way to it.
TEST(PSSoftBody, AnchorToBodylessObjectMovesByE) {
    test::LogicTestEnv env;
    SoftWorld w;
    GOGameObj* o = env.MakeObject("hook", "");
    ASSERT_NE(o, nullptr);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0, 10, 0));
    o->SetPos(m, false, true, false);
    PSSoftBody* sb = NewPlain();
    sb->AllocSpringParticles(1);
    sb->SetParticle(0, BUVector3(0, 0, 0), 1.0f);
    NoGravity(sb);
    SBSpringSystemParams p;
    sb->GetParams(p);
    // With one iteration the correction is applied a single time, so the expected (0.7, 7, 0) can
    // be worked out by hand.
    p.uiIterations = 1;
    sb->SetParams(p);
    SBParticleChildParams c{};
    c.uiObject = 0x80000001u;
    c.pSelf = o;
    c.uiParticle = 0;
    c.uiBone = PSSoftBody::kNoBone;
    c.vOffset = BUVector3(1, 0, 0);
    EXPECT_EQ(sb->ParticleAddChild(&c), 1u);
    EXPECT_EQ(sb->GetParticle(0)->usAnchorCount, 1u);
    c.uiParticle = 7;
    // A refused child returns 0 and leaves no anchor behind, which is why a single removal below
    // brings the count back to zero.
    EXPECT_EQ(sb->ParticleAddChild(&c), 0u) << "no particle 7";
    sb->PredictMotion(0.5f, 1.0f);
    sb->SolveConstraints();
    // e = 0 - 0 + ((1, 10, 0) - (0, 0, 0)) x 0.7
    const BUVector3 q = sb->GetParticle(0)->vPosition;
    EXPECT_NEAR(q.x, 0.7f, 1e-4f);
    EXPECT_NEAR(q.y, 7.0f, 1e-4f);
    // Set back to the particle that really has the anchor, because the removal takes the same
    // parameters as the addition.
    c.uiParticle = 0;
    sb->ParticleRemoveChild(&c);
    EXPECT_EQ(sb->GetAnchorCount(), 0u);
    EXPECT_EQ(sb->GetParticle(0)->usAnchorCount, 0u);
    delete sb;
}

// The depth is the signed distance from the particle's centre to the surface minus the particle
// radius 0.15, so negative means overlap. For the plane that is 0.1 - 0.15 = -0.05.
TEST(PSSoftBodyContacts, PrimitiveShapes) {
    struct Row {
        const char* name;
        SBContactShape shape;
        BUVector3 p;
        bool hit;
        BUVector3 normal;
        float depth;
    };
    std::vector<Row> rows;
    {
        Row r{"plane 0.1 above", {}, BUVector3(0, 0.1f, 0), true, BUVector3(0, 1, 0), -0.05f};
        r.shape.ucType = kCMColPrimType_Plane;
        rows.push_back(r);
    }
    {
        // A particle exactly on the centre has no direction to leave by, so the normal falls back
        // to +y. The depth is 0 - 1 - 0.15 = -1.15.
        Row r{"sphere centre", {}, BUVector3(2, 3, 4), true, BUVector3(0, 1, 0), -1.15f};
        r.shape.ucType = kCMColPrimType_Sphere;
        r.shape.vCentre = BUVector3(2, 3, 4);
        r.shape.fRadius = 1.0f;
        rows.push_back(r);
    }
    {
        // The point lies on the capsule's axis, again without an outward direction. Here the
        // fallback is z, which is at right angles to the axis, and the depth is 0 - 0.5 - 0.15 =
        // -0.65.
        Row r{"capsule axis ties to z", {}, BUVector3(0, 0.5f, 0), true, BUVector3(0, 0, 1), -0.65f};
        r.shape.ucType = kCMColPrimType_SweptSphere;
        r.shape.vAxis = BUVector3(0, 1, 0);
        r.shape.fRadius = 0.5f;
        rows.push_back(r);
    }
    {
        // From x = 0.8 the face at x = 1 is 0.2 away, nearer than any other face, so the depth is
        // -0.2 - 0.15 = -0.35.
        Row r{"box inside, nearest face +x", {}, BUVector3(0.8f, 0, 0), true, BUVector3(1, 0, 0), -0.35f};
        r.shape.ucType = kCMColPrimType_Box;
        r.shape.mWorld.SetIdentity();
        r.shape.mInvWorld.SetIdentity();
        r.shape.vHalf = BUVector3(1, 1, 1);
        rows.push_back(r);
    }
    {
        Row r{"hull never", {}, BUVector3(0, 0, 0), false, BUVector3(0, 0, 0), 0.0f};
        r.shape.ucType = kCMColPrimType_ConvexHull;
        rows.push_back(r);
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BUVector3 n(0, 0, 0);
        float d = 0.0f;
        ASSERT_EQ(PSSoftBody::TestParticleShape(r.shape, r.p, 0.15f, n, d), r.hit);
        // On a miss only the result itself is checked; the normal and the depth are not compared.
        if (!r.hit) continue;
        EXPECT_NEAR(n.x, r.normal.x, 1e-5f);
        EXPECT_NEAR(n.y, r.normal.y, 1e-5f);
        EXPECT_NEAR(n.z, r.normal.z, 1e-5f);
        EXPECT_NEAR(d, r.depth, 1e-5f);
    }
    // Pushed out by the contact: up 0.05 from the plane, R + r from the sphere's centre.
    PSSoftBody* sb = NewPlain();
    sb->AllocSpringParticles(1);
    sb->SetParticle(0, BUVector3(0, 0.1f, 0), 1.0f);
    SBRigidCollision c{0, nullptr, nullptr, 0.15f, BUVector3(0, 1, 0), -0.05f};
    sb->ResolveContact(c, rows[0].shape);
    EXPECT_NEAR(sb->GetParticle(0)->vPosition.y, 0.15f, 1e-5f);
    sb->GetParticle(0)->vPosition = BUVector3(2, 3, 4);
    // The contact still holds the plane's normal and depth of -0.05, which alone would lift the
    // particle only to 3.05. The expected 4.15 shows that resolving tests the particle against the
    // given shape again.
    sb->ResolveContact(c, rows[1].shape);
    EXPECT_NEAR(sb->GetParticle(0)->vPosition.y, 3.0f + 1.15f, 1e-5f);
    delete sb;
}

TEST(SBSoftBodyMgr, RopesAndCloths) {
    SoftWorld w;
    // The last field counts the particles between the two ends, so 0 leaves just the ends and one
    // link.
    SBRopeParams rp{BUVector3(0, 5, 0), BUVector3(4, 5, 0), 3, 0};
    const SoftBodyHandle r = w.mgr->CreateSpringSystem(kSBSpringSystem_Rope, &rp, 0);
    ASSERT_NE(r, kSoftBodyHandle_Invalid);
    PSSoftBody* rope = SBSoftBodyMgr::Resolve(r);
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->GetParticleCount(), 2u);
    EXPECT_EQ(rope->GetLinkCount(), 1u);
    EXPECT_EQ(rope->GetParticle(0)->fInvMass, 0.0f);
    EXPECT_EQ(rope->GetParticle(1)->vPosition, BUVector3(4, 5, 0));

    struct Row {
        const char* name;
        uint32_t flags;
        uint32_t bend;
        std::vector<std::pair<uint32_t, uint32_t>> links;
    };
    // A cloth with only its corners: grid point (i, j) is particle 2i + j, so (0,1) is 1 and (1,0)
    // is 2. Links are compared one by one in creation order. The shear flag 0x10 puts its diagonal
    // among the structural links, while bend 2 appends its two diagonals at the end.
    const Row rows[] = {
        {"no shear, no bend", 0, 0, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
        {"shear: (0,1)-(1,0) in cell (0,0)", 0x10, 0, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}},
        {"bend 2: (1,1)-(0,0) then (1,0)-(0,1)", 0, 2, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 0}, {2, 1}}},
        {"bend 1: nothing", 0, 1, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SBClothParams cp{BUVector3(0, 0, 0), BUVector3(0, 0, 1), BUVector3(1, 0, 0), BUVector3(1, 0, 1),
                         row.flags, 0, 0, row.bend};
        const SoftBodyHandle h = w.mgr->CreateSpringSystem(kSBSpringSystem_Cloth, &cp, 0);
        PSSoftBody* cloth = SBSoftBodyMgr::Resolve(h);
        ASSERT_NE(cloth, nullptr);
        EXPECT_EQ(cloth->GetParticleCount(), 4u);
        // Stops here when the count differs, because the loop would otherwise read links that do
        // not exist.
        ASSERT_EQ(cloth->GetLinkCount(), row.links.size());
        for (size_t i = 0; i < row.links.size(); ++i) {
            EXPECT_EQ(cloth->GetLink(uint32_t(i)).uiFirst, row.links[i].first);
            EXPECT_EQ(cloth->GetLink(uint32_t(i)).uiSecond, row.links[i].second);
        }
        w.mgr->DestroySpringSystem(h);
        w.mgr->DestroySpringSystem(h);  // harmless
        // A destroyed handle resolves to null, also after it was destroyed twice.
        EXPECT_EQ(SBSoftBodyMgr::Resolve(h), nullptr);
    }
    EXPECT_EQ(w.mgr->CreateSpringSystem(SBSpringSystemTypes_e(4), &rp, 0), kSoftBodyHandle_Invalid);
    // With the two ends added, this count would wrap around to 1 in 32 bits, so it has to be
    // refused before anything is allocated from it.
    SBRopeParams huge{BUVector3(0, 0, 0), BUVector3(1, 0, 0), 0, 0xFFFFFFFFu};
    EXPECT_EQ(w.mgr->CreateSpringSystem(kSBSpringSystem_Rope, &huge, 0), kSoftBodyHandle_Invalid);
    w.mgr->DestroySpringSystem(r);
    // Also shows that the two refused creations did not keep a slot.
    EXPECT_EQ(w.mgr->GetHandleCount(), 0u);
}

// The manager has room for 32 systems. The next request gets the invalid handle and leaves the
// count at 32 instead of pushing out an existing system.
TEST(SBSoftBodyMgr, TheThirtyThirdSystemIsRefused) {
    SoftWorld w;
    std::vector<SoftBodyHandle> hs;
    for (int i = 0; i < 32; ++i) {
        hs.push_back(w.mgr->CreateSpringSystem(kSBSpringSystem_Plain, nullptr, 0));
        ASSERT_NE(hs.back(), kSoftBodyHandle_Invalid);
    }
    EXPECT_EQ(w.mgr->CreateSpringSystem(kSBSpringSystem_Plain, nullptr, 0), kSoftBodyHandle_Invalid);
    EXPECT_EQ(w.mgr->GetHandleCount(), 32u);
    // A freed slot is reused with the next serial.
    const SoftBodyHandle old = hs[5];
    w.mgr->DestroySpringSystem(old);
    const SoftBodyHandle again = w.mgr->CreateSpringSystem(kSBSpringSystem_Plain, nullptr, 0);
    // The upper 16 bits of a handle name the slot and the lower 16 bits carry its serial. Reuse
    // keeps the slot and raises the serial by one, so the old handle no longer matches and
    // resolves to null.
    EXPECT_EQ(again >> 16, old >> 16);
    EXPECT_EQ(again & 0xFFFF, (old & 0xFFFF) + 1);
    EXPECT_EQ(SBSoftBodyMgr::Resolve(old), nullptr);
    // The list must hold the live handle, or the clean-up below would miss the system now in that
    // slot.
    hs[5] = again;
    for (SoftBodyHandle h : hs) w.mgr->DestroySpringSystem(h);
    EXPECT_EQ(SBSoftBodyMgr::GetLiveCount(), 0u);
}

namespace {
// Writes the lowest byte first: 0xABCD becomes CD AB 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies the float's bits through memcpy, so the value is stored exactly as it lies in memory and
// not converted to an integer.
void PutF(std::vector<uint8_t>& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
}
// Mesh data: one entry, no words, one static vertex, the given dynamic masses, a chain of links.
std::vector<uint8_t> MeshData(const std::vector<float>& masses, uint16_t badVertex = 0) {
    // Builds the byte layout by hand. The dynamic count lies at offset 8 + 4 + 4 + 44 = 60, and
    // after it come 40 bytes for each dynamic vertex: position, mass and 24 zero bytes. Tests that
    // damage the data rely on these offsets.
    std::vector<uint8_t> b(8, 0);
    Put32(b, 0);
    Put32(b, 1);
    b.insert(b.end(), 44, 0);
    Put32(b, uint32_t(masses.size()));
    for (size_t i = 0; i < masses.size(); ++i) {
        // Particle i starts at (i, 0, 0), which lets later tests recognise it by its x.
        PutF(b, float(i));
        PutF(b, 0);
        PutF(b, 0);
        PutF(b, masses[i]);
        b.insert(b.end(), 24, 0);
    }
    // The test for more than one mass also protects the subtraction: size() is unsigned, and an
    // empty list would give a huge link count.
    const uint32_t links = masses.size() > 1 ? uint32_t(masses.size() - 1) : 0;
    Put32(b, links);
    for (uint32_t i = 0; i < links; ++i) {
        // Link vertices are numbered with the static vertex first, so the first dynamic one is 1.
        // A badVertex other than 0 replaces the second end of all links.
        const uint16_t a = uint16_t(1 + i), c = badVertex ? badVertex : uint16_t(2 + i);
        b.push_back(uint8_t(a));
        b.push_back(uint8_t(a >> 8));
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    Put32(b, 0);
    Put32(b, 0xABCD);
    return b;
}
}  // namespace

// Masses up to 0.0001 and negative ones pin their particle, while 0.00011 gives a normal inverse
// mass of about 9091.
TEST(SBSoftBodyMgr, MeshDataPinsAndRefusals) {
    SoftWorld w;
    std::vector<uint8_t> data = MeshData({0.0001f, 0.00011f, -1.0f});
    SBMeshParams mp{1, 0, 7, data.data(), uint32_t(data.size())};
    const SoftBodyHandle h = w.mgr->CreateSpringSystem(kSBSpringSystem_Mesh, &mp, 0);
    PSSoftBody* mesh = SBSoftBodyMgr::Resolve(h);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetParticleCount(), 3u);
    EXPECT_EQ(mesh->GetParticle(0)->fInvMass, 0.0f);
    EXPECT_FLOAT_EQ(mesh->GetParticle(1)->fInvMass, 1.0f / 0.00011f);
    EXPECT_EQ(mesh->GetParticle(2)->fInvMass, 0.0f);
    EXPECT_EQ(mesh->GetLinkCount(), 2u);
    // The data names vertices 2 and 3 for this link. Taking off the one static vertex gives
    // particles 1 and 2.
    EXPECT_EQ(mesh->GetLink(1).uiFirst, 1u);
    EXPECT_EQ(mesh->GetLink(1).uiSecond, 2u);
    // The pinned particles are kept as a lowest and a highest index. The range may contain free
    // ones, as particle 1 does here.
    EXPECT_EQ(mesh->GetMeshFields().uiLowestPinned, 0u);
    EXPECT_EQ(mesh->GetMeshFields().uiHighestPinned, 2u);
    EXPECT_EQ(mesh->GetMeshFields().uiFinalWord, 0xABCDu);
    w.mgr->DestroySpringSystem(h);

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = data;
    // Ends inside the last word, so a reader must check the remaining bytes for the final field
    // too.
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> big = data;
    // Together the two changed bytes make the count 0x7F0000FF. At 40 bytes each that is about 85
    // billion bytes, more than 32 bits can hold, so the size check must not be fooled by a product
    // that wraps.
    big[8 + 4 + 4 + 44] = 0xFF;  // dynamic count
    big[8 + 4 + 4 + 44 + 3] = 0x7F;
    const Row rows[] = {
        {"cut short", cut},
        {"dynamic count beyond the data", big},
        {"link vertex below the static count", MeshData({1, 1}, 0xFFFF)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SBMeshParams bad{1, 0, 0, r.bytes.data(), uint32_t(r.bytes.size())};
        EXPECT_EQ(w.mgr->CreateSpringSystem(kSBSpringSystem_Mesh, &bad, 0), kSoftBodyHandle_Invalid);
    }
    std::vector<uint8_t> under = MeshData({1, 1});
    // The last 12 bytes are the only link and two closing words, so this is the low byte of the
    // link's first vertex. It changes from 1 to 0, the static vertex, which has no particle. The
    // row with 0xFFFF covers the other end, past the last vertex.
    under[under.size() - 12] = 0;  // first link's first vertex 0: below S
    SBMeshParams u{1, 0, 0, under.data(), uint32_t(under.size())};
    EXPECT_EQ(w.mgr->CreateSpringSystem(kSBSpringSystem_Mesh, &u, 0), kSoftBodyHandle_Invalid);
    EXPECT_EQ(w.mgr->GetHandleCount(), 0u);
}

// The procedural-inertia use: a plain soft body created, filled, finalised, re-lengthened,
// stepped by the world and destroyed.
TEST(SBSoftBodyMgr, PlainSystemLifeCycleInTheWorld) {
    SoftWorld w;
    const SoftBodyHandle h = w.mgr->CreateSpringSystem(kSBSpringSystem_Plain, nullptr, 0);
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(h);
    ASSERT_NE(sb, nullptr);
    ASSERT_TRUE(sb->AllocSpringParticles(3));
    sb->SetParticle(0, BUVector3(0, 2, 0), 0.0f);
    sb->SetParticle(1, BUVector3(0, 1, 0), 1.0f);
    sb->SetParticle(2, BUVector3(0, 0, 0), 1.0f);
    sb->CreateNewLink(0, 1);
    sb->CreateNewLink(1, 2);
    sb->FinalizeInit();
    // A step of no time moves nothing but gives both links their rest length of 1 from the
    // positions. It has to come before SetLinkDistance, so that the -1 has a length to keep.
    sb->PredictMotion(0.0f, 1.0f);
    const float lengths[2] = {-1.0f, 0.5f};
    sb->SetLinkDistance(lengths, 2);
    EXPECT_FLOAT_EQ(sb->GetLink(0).fRestLengthSq, 1.0f);
    EXPECT_FLOAT_EQ(sb->GetLink(1).fRestLengthSq, 0.25f);
    // Steps the body through the world for one second instead of calling its solver, so the link
    // from the manager to the soft body is tested as well.
    for (int i = 0; i < 30; ++i) w.world.Mgr().Update(1.0f / 30.0f);
    EXPECT_EQ(sb->GetParticle(0)->vPosition, BUVector3(0, 2, 0));
    // The world stepped it: the shortened link pulled its end to 0.5 from the middle particle.
    EXPECT_NEAR((sb->GetParticle(2)->vPosition - sb->GetParticle(1)->vPosition).Length(), 0.5f, 0.02f);
    EXPECT_NEAR(sb->GetParticle(1)->vPosition.y, 1.0f, 0.02f);
    w.mgr->DestroySpringSystem(h);
    EXPECT_EQ(SBSoftBodyMgr::Resolve(h), nullptr);
}

// Pitch is measured from +y, so up is 0, horizontal is pi / 2 and down is pi. Yaw turns from +x in
// the xz plane, with -x at pi and -z at 3 pi / 2, and is 0 for a vertical wind, where it has no
// meaning. The default strengths 1 and 10 give the mean 5.5 and the amplitude 4.5.
TEST(PSWind, ParametersAndUpdates) {
    struct Row {
        const char* name;
        BUVector3 dir;
        float basePitch;
        float baseYaw;
    };
    const Row rows[] = {
        {"+x", BUVector3(1, 0, 0), std::numbers::pi_v<float> / 2, 0.0f},
        {"-z", BUVector3(0, 0, -1), std::numbers::pi_v<float> / 2, 3 * std::numbers::pi_v<float> / 2},
        {"-x", BUVector3(-1, 0, 0), std::numbers::pi_v<float> / 2, std::numbers::pi_v<float>},
        {"up", BUVector3(0, 3, 0), 0.0f, 0.0f},
        {"down", BUVector3(0, -1, 0), std::numbers::pi_v<float>, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSWindParams p;
        p.vDirection = r.dir;
        PSWind w;
        ASSERT_TRUE(w.SetWindParams(p));
        EXPECT_FLOAT_EQ(w.GetMeanStrength(), 5.5f);
        EXPECT_FLOAT_EQ(w.GetAmplitude(), 4.5f);
        EXPECT_NEAR(w.GetBasePitch(), r.basePitch, 1e-5f);
        EXPECT_NEAR(w.GetBaseYaw(), r.baseYaw, 1e-5f);
        w.Update(0.0f);
        EXPECT_TRUE(std::isfinite(w.GetWindVector().x) && std::isfinite(w.GetWindVector().y));
        const BUVector3 v = w.GetWindVector();
        // The direction is brought to length 1 first, so (0, 3, 0) blows no harder than a unit
        // vector would.
        const BUVector3 d = r.dir * (5.5f / r.dir.Length());
        EXPECT_NEAR(v.x, d.x, 1e-4f);
        EXPECT_NEAR(v.y, d.y, 1e-4f);
        EXPECT_NEAR(v.z, d.z, 1e-4f);
    }
    PSWindParams zero;
    zero.fMinStrength = 4.0f;
    // A maximum of 0 is raised to 1, but it is not lifted to the minimum of 4. The mean is (4 + 1)
    // / 2 = 2.5 and the amplitude (1 - 4) / 2 = -1.5, so the amplitude can be negative.
    zero.fMaxStrength = 0.0f;
    PSWind z;
    z.SetWindParams(zero);
    EXPECT_FLOAT_EQ(z.GetMeanStrength(), 2.5f);
    EXPECT_FLOAT_EQ(z.GetAmplitude(), -1.5f);
    // Pause freezes time and vector; yaw stays in [0, 2 pi).
    z.Update(0.3f);
    const BUVector3 v = z.GetWindVector();
    z.SetPaused(true);
    z.Update(1.0f);
    EXPECT_EQ(z.GetWindVector(), v);
    EXPECT_FLOAT_EQ(z.GetTime(), 0.3f);
    z.SetPaused(false);
    // Runs for 74 units of time so that the yaw has many chances to leave its range. The upper
    // check allows 2 pi itself as rounded to a float.
    for (int i = 0; i < 200; ++i) {
        z.Update(0.37f);
        ASSERT_GE(z.GetYaw(), 0.0f);
        ASSERT_LE(z.GetYaw(), 6.2831855f);
    }
}

TEST(PSWindMgr, IdentifiersAreNeverReused) {
    PSWindMgr m;
    PSWindParams p;
    EXPECT_EQ(m.CreateWind(&p), 0u);
    EXPECT_EQ(m.CreateWind(&p), 1u);
    EXPECT_EQ(m.CreateWind(&p), 2u);
    m.RemoveWind(0);
    ASSERT_EQ(m.GetWindCount(), 2u);
    // Removal fills the gap with the last wind, so position 0 now holds id 2. Positions can change
    // in this way, and callers must keep the id and look it up with GetWind.
    EXPECT_EQ(m.GetWindAt(0).GetId(), 2u);
    EXPECT_EQ(m.CreateWind(&p), 3u);
    EXPECT_EQ(m.GetWind(0), nullptr);
    m.RemoveWind(99);
    EXPECT_EQ(m.GetWindCount(), 3u);
    PSWindParams bad;
    // Parameters that are not finite are refused with 0xFFFFFFFF, and no wind is added.
    bad.fStrengthRate = NAN;
    EXPECT_EQ(m.CreateWind(&bad), 0xFFFFFFFFu);
    m.Release();
}

TEST(SoftBodyFacade, SpringSystemsPauseAndWinds) {
    SoftWorld w;
    SBRopeParams rp{BUVector3(0, 5, 0), BUVector3(4, 5, 0), 3, 20};
    const uint32_t h = GLAPISoftBody::SpringSysCreate(kSBSpringSystem_Rope, &rp, 0);
    ASSERT_NE(SBSoftBodyMgr::Resolve(h), nullptr);
    EXPECT_EQ(SBSoftBodyMgr::Resolve(h)->GetParticleCount(), 22u);
    // Both an unknown type and null parameters come back as the invalid handle, so callers need to
    // test only one value.
    EXPECT_EQ(GLAPISoftBody::SpringSysCreate(9, &rp, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GLAPISoftBody::SpringSysCreate(kSBSpringSystem_Cloth, nullptr, 0), 0xFFFFFFFFu);
    GLAPISoftBody::PauseAllSoftBodies(true);
    EXPECT_TRUE(w.world.Mgr().GetFlags() & 0x40);
    // A particle in the middle of the rope, away from its ends, would sag in a running step, so an
    // exactly equal position shows that the pause worked.
    const BUVector3 before = SBSoftBodyMgr::Resolve(h)->GetParticle(10)->vPosition;
    w.world.Mgr().Update(1.0f / 30.0f);
    EXPECT_EQ(SBSoftBodyMgr::Resolve(h)->GetParticle(10)->vPosition, before) << "paused";
    GLAPISoftBody::PauseAllSoftBodies(false);
    EXPECT_FALSE(w.world.Mgr().GetFlags() & 0x40);

    PSWindParams wp;
    const uint32_t id = GLAPIPhysic::WindCreate(&wp);
    PSWindParams got;
    GLAPIPhysic::WindParamsGet(id, &got);
    EXPECT_FLOAT_EQ(got.fMaxStrength, 10.0f);
    wp.fMaxStrength = 0.0f;
    GLAPIPhysic::WindParamsSet(id, &wp);
    GLAPIPhysic::WindParamsGet(id, &got);
    // Setting goes through the same correction as creation, so reading back gives 1 and not the 0
    // that was written.
    EXPECT_FLOAT_EQ(got.fMaxStrength, 1.0f);
    GLAPIPhysic::WindPause(id, true);
    EXPECT_TRUE(w.world.Mgr().GetWinds().GetWind(id)->IsPaused());
    GLAPIPhysic::WindRemove(id);
    EXPECT_EQ(w.world.Mgr().GetWinds().GetWind(id), nullptr);
    GLAPIPhysic::WindPause(id, true);  // unknown: nothing
    GLAPISoftBody::SpringSysDestroy(h);
    // The second call meets a dead handle and must do nothing; the count below stays at 0.
    GLAPISoftBody::SpringSysDestroy(h);
    EXPECT_EQ(w.mgr->GetHandleCount(), 0u);
}

TEST(PSSoftBody, ImpulseMatrixOfALeverArm) {
    BUMatrix3 I;
    I.SetIdentity();
    BUMatrix3 out;
    // K = 2 I - [r]^2 = diag(2, 3, 3) for r = (1, 0, 0): its inverse over dt = 0.5.
    PSSoftBody::ImpulseMatrix(out, 1.0f, 1.0f, I, BUVector3(1, 0, 0), 0.5f);
    // The inverse of diag(2, 3, 3) divided by 0.5: 1 / (2 x 0.5) = 1 and 1 / (3 x 0.5) = 2/3.
    const float want[3] = {1.0f, 2.0f / 3.0f, 2.0f / 3.0f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(out.m[i][j], i == j ? want[i] : 0.0f, 1e-5f) << i << "," << j;
    // A pinned particle on a body-less object: singular, zero.
    BUMatrix3 zero;
    std::memset(&zero, 0, sizeof(zero));
    // With no inverse mass and no inverse inertia the matrix to invert is all zero. The output
    // still holds the earlier result, so the zeros must be written and not just left in place.
    PSSoftBody::ImpulseMatrix(out, 0.0f, 0.0f, zero, BUVector3(1, 2, 3), 0.5f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(out.m[i][j], 0.0f);
}

// The world's narrow phase hands the soft body its overlapping rigid bodies: a rope dropped on a
// box rests on its top instead of passing through; a quick rope is stepped once a frame outside
// the broad phase.
TEST(SBSoftBodyMgr, RopeRestsOnABoxAndQuickRopesStepOncePerFrame) {
    SoftWorld w;
    PSPhysicParams still;
    // Without gravity the box hovers with its top at y = 1, so any movement of it could only come
    // from the rope.
    still.vGravity = BUVector3(0, 0, 0);
    PSRigidBodyGO* box = w.world.Box(BUVector3(0, 0.5f, 0), still);
    // Nothing is pinned: the six particles start at y = 2 above the box and fall freely.
    SBRopeParams rp{BUVector3(-0.3f, 2, 0), BUVector3(0.3f, 2, 0), 0, 4};
    const SoftBodyHandle h = w.mgr->CreateSpringSystem(kSBSpringSystem_Rope, &rp, 0);
    PSSoftBody* rope = SBSoftBodyMgr::Resolve(h);
    ASSERT_NE(rope, nullptr);
    EXPECT_NE(rope->GetBroadPhaseHandle(), nullptr);
    // All bits are set, so the mask excludes no object and the box can be hit.
    rope->SetObjCollisionMask(0xFFFFFFFFu);
    // Only the first end is held. Two inner particles make four in all, so particle 3 is the free
    // end.
    SBRopeParams qp{BUVector3(5, 2, 0), BUVector3(6, 2, 0), 1, 2};
    const SoftBodyHandle q = w.mgr->CreateSpringSystem(kSBSpringSystem_Rope, &qp, PSSoftBody::kFlag_Quick);
    PSSoftBody* quick = SBSoftBodyMgr::Resolve(q);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->GetBroadPhaseHandle(), nullptr);
    for (int i = 0; i < 120; ++i) w.world.Mgr().Update(1.0f / 60.0f);
    for (uint32_t i = 0; i < rope->GetParticleCount(); ++i) {
        SCOPED_TRACE(i);
        // At rest a particle's centre lies its radius 0.15 above the top at 1.0, with 0.02 allowed
        // for sinking in. The upper limit shows that the rope really came down from 2.
        EXPECT_GT(rope->GetParticle(i)->vPosition.y, 1.0f + 0.15f - 0.02f);
        EXPECT_LT(rope->GetParticle(i)->vPosition.y, 1.3f);
    }
    EXPECT_LT((box->GetPosition() - BUVector3(0, 0.5f, 0)).Length(), 1e-4f) << "one-way: the box is not pushed";
    EXPECT_LT(quick->GetParticle(3)->vPosition.y, 1.5f) << "the quick rope's free end fell";
    EXPECT_EQ(quick->GetParticle(0)->vPosition, BUVector3(5, 2, 0));
    w.mgr->DestroySpringSystem(h);
    w.mgr->DestroySpringSystem(q);
}

// A mesh follows its owner's skin: without skeleton data the skin is the origin, so the pinned
// particles go there with a pinned-only synchronisation and every particle with a full one.
TEST(SBSoftBodyMgr, MeshSynchronisationMovesPinnedParticlesOnly) {
    test::LogicTestEnv env;
    SoftWorld w;
    GO3dObj::StaticInit();
    GO3dObj* o = new GO3dObj(77);
    // Masses of 0 pin particles 1 and 3 and leave 0 and 2 free.
    std::vector<uint8_t> data = MeshData({1.0f, 0.0f, 1.0f, 0.0f});
    SBMeshParams mp{1, 0, 0, data.data(), uint32_t(data.size())};
    const SoftBodyHandle h = w.mgr->CreateSpringSystem(kSBSpringSystem_Mesh, &mp, 0);
    PSSoftBody* mesh = SBSoftBodyMgr::Resolve(h);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetMeshFields().uiLowestPinned, 1u);
    EXPECT_EQ(mesh->GetMeshFields().uiHighestPinned, 3u);
    mesh->SynchParticlePositionFromGO(true);  // no owner: nothing moves
    EXPECT_EQ(mesh->GetParticle(1)->vPosition, BUVector3(1, 0, 0));
    mesh->SetOwnerObject(o);
    mesh->SynchParticlePositionFromGO(true);
    // Particle 2 is the telling one: free, it stays at x = 2. Particle 0 is free as well but
    // started at the origin, so its place proves nothing.
    const BUVector3 want[4] = {BUVector3(0, 0, 0), BUVector3(0, 0, 0), BUVector3(2, 0, 0), BUVector3(0, 0, 0)};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh->GetParticle(i)->vPosition, want[i]);
    }
    mesh->SynchParticlePositionFromGO(false);
    EXPECT_EQ(mesh->GetParticle(2)->vPosition, BUVector3(0, 0, 0));
    // The owner's end ends the systems it owns.
    delete o;
    // The handle died with its owner, so the test needs no DestroySpringSystem and the count is
    // already 0.
    EXPECT_EQ(SBSoftBodyMgr::Resolve(h), nullptr);
    EXPECT_EQ(w.mgr->GetHandleCount(), 0u);
}
