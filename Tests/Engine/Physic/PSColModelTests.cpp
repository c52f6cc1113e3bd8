// The collision model built from collision-volume records: shapes and shapeless primitives, the
// 32 active bits, the CRC lookup, release, the environment manifold of a contact normal, and the
// mass and inertia a body takes from the primitives, copies, and the contacts between models and
// with environment primitives.
#include <gtest/gtest.h>

#include <vector>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSEnvColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PhysicsTestWorld.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

// Turns collision-volume records into the byte stream a model is built from, then checks the
// primitives, masses and contacts that result. Data runs from Records through
// InitCollisionVolumes, which returns the number of bytes it consumed or 0 when it refuses, to
// PreCalcData, which places the shapes for a matrix, and on to the contact checks, which write
// into manifolds owned by the test. A model has to be empty before it is built, so tests that
// reuse one release it first. Where a PhysicsTestWorld is declared, it comes before the models and
// so outlives them.
std::vector<uint8_t> Records(const std::vector<tools::ColVolume>& vs) {
    std::vector<uint8_t> d;
    for (const tools::ColVolume& v : vs) tools::AppendColVolume(d, v);
    return d;
}

TEST(PSColModel, RecordsBecomePrimitives) {
    test::PhysicsTestWorld world;
    tools::ColVolume box;
    // Half extent under the minimum: 0.01 comes out as 0.05 below, while the 2.0 on z passes
    // through unchanged.
    box.a = 0.01f;
    box.b = 1.0f;
    box.c = 2.0f;
    // Element 12 is the x of the matrix's translation row, so this 3.0 is what GetBodyOffset().x
    // returns.
    box.local[12] = 3.0f;
    tools::ColVolume none;
    none.type = 4;
    none.crc = true;
    tools::ColVolume sphere;
    sphere.type = 0;
    sphere.a = 0.75f;
    // A record without a mass block yields a primitive of mass weight 0, so it adds nothing to the
    // body's mass.
    sphere.mass = false;
    tools::ColVolume capsule;
    capsule.type = 1;
    const std::vector<uint8_t> d = Records({box, none, sphere, capsule});
    PSColModelBC model;
    // Comparing with the full size proves that the four records, which differ in length, were each
    // stepped over exactly. A wrong step would also misread the records that follow.
    ASSERT_EQ(model.InitCollisionVolumes(4, d.data(), d.size(), nullptr, 0), d.size());
    ASSERT_EQ(model.GetNbPrim(), 4u);
    EXPECT_GT(model.GetBlockSize(), 0u) << "several primitives live in one block";
    ASSERT_EQ(model.GetPrim(0)->GetShapeType(), kCMColPrimType_Box);
    const PSColBox* b = static_cast<const PSColBox*>(model.GetPrim(0)->GetShape());
    EXPECT_FLOAT_EQ(b->GetHalfExtents().x, 0.05f);
    EXPECT_FLOAT_EQ(b->GetHalfExtents().z, 2.0f);
    EXPECT_FLOAT_EQ(model.GetPrim(0)->GetBodyOffset().x, 3.0f);
    // No frames were passed to the build, so the primitive has no frame index and points at the
    // manager's shared identity frame. The next check compares addresses, not matrix contents.
    EXPECT_EQ(model.GetPrim(0)->uiFrameIndex, PSObjColPrim::kNoFrameIndex);
    EXPECT_EQ(model.GetPrim(0)->GetFrame(), &world.Mgr().GetIdentityFrame());
    EXPECT_EQ(model.GetPrim(1)->GetShape(), nullptr) << "type 4: a primitive without shape";
    EXPECT_EQ(model.GetPrim(1)->GetShapeType(), kCMColPrimType_None);
    ASSERT_EQ(model.GetPrim(3)->GetShapeType(), kCMColPrimType_SweptSphere) << "capsules get their shape";
    EXPECT_NE(model.GetPrim(3)->GetShape(), nullptr);
    ASSERT_EQ(model.GetPrim(2)->GetShapeType(), kCMColPrimType_Sphere);
    EXPECT_FLOAT_EQ(static_cast<const PSColSphere*>(model.GetPrim(2)->GetShape())->GetRadius(), 0.75f);
    EXPECT_EQ(model.GetPrim(2)->fMassWeight, 0.0f);
    // One bit per primitive, bits 0 to 3. The shapeless primitive 1 has its bit too, so a set bit
    // does not promise a shape, and GetShape() can still be null.
    EXPECT_EQ(model.GetActiveBits(), 0xFu);
    // A second build on a full model does nothing; a damaged one builds nothing.
    EXPECT_EQ(model.InitCollisionVolumes(4, d.data(), d.size(), nullptr, 0), 0u);
    // Releasing is what makes the model buildable again. It also brings the bounding sphere back
    // to a radius of 0.5 instead of leaving the bounds of the old primitives.
    model.ReleaseCollisionVolumes();
    EXPECT_EQ(model.GetNbPrim(), 0u);
    EXPECT_EQ(model.GetSphere().radius, 0.5f);
    // One byte short, so the last record is incomplete. The three good records before it must not
    // stay behind as a partial model, and the next build relies on the model still being empty.
    EXPECT_EQ(model.InitCollisionVolumes(4, d.data(), d.size() - 1, nullptr, 0), 0u);
    EXPECT_EQ(model.GetNbPrim(), 0u);
    // One type-4 record takes exactly its 100 bytes plus its blocks.
    const std::vector<uint8_t> one = Records({none});
    EXPECT_EQ(one.size(), 100u + 16u + 4u);
    EXPECT_EQ(model.InitCollisionVolumes(1, one.data(), one.size(), nullptr, 0), one.size());
    EXPECT_EQ(model.GetBlockSize(), 0u) << "one primitive comes from the pool";
}

TEST(PSColModel, FramesFromTheOwnerAndTheirBounds) {
    test::PhysicsTestWorld world;
    BUFrame frames[2];
    for (BUFrame& f : frames) {
        f.mMatrix.SetIdentity();
        f.mLocalMatrix.SetIdentity();
    }
    // The offset goes into the local matrix alone and mMatrix stays identity, so the 2.0 found in
    // the body offset below can come from nowhere but mLocalMatrix.
    frames[1].mLocalMatrix.SetRow(3, BUVector3(0.0f, 2.0f, 0.0f));
    tools::ColVolume v;
    v.frame = 1;
    const std::vector<uint8_t> d = Records({v, v});
    // Each entry is a CRC followed by a primitive index, so CRC 5 names primitive 1 and CRC 9
    // names primitive 0.
    const PSColModelBC::CRCEntry table[2] = {{5, 1}, {9, 0}};
    // Receives one frame index per primitive, so it needs as many elements as there are records.
    // Zeros at the start make the expected 1s a real write.
    uint32_t frameOut[2] = {0, 0};
    PSColModelBC model;
    ASSERT_EQ(model.InitCollisionVolumes(2, d.data(), d.size(), table, 2, frames, 2, frameOut), d.size());
    EXPECT_EQ(model.GetPrim(0)->GetFrame(), &frames[1]);
    EXPECT_EQ(frameOut[0], 1u);
    EXPECT_EQ(frameOut[1], 1u);
    EXPECT_FLOAT_EQ(model.GetPrim(1)->GetBodyOffset().y, 2.0f) << "the frame's rest translation";
    PSColModelBC refused;
    // Same records, but with a frame count of 1 the valid indices end at 0. The record's frame 1
    // is out of range, and the build is refused as a whole.
    EXPECT_EQ(refused.InitCollisionVolumes(2, d.data(), d.size(), table, 2, frames, 1), 0u) << "frame 1 of 1";
    EXPECT_EQ(refused.GetNbPrim(), 0u);
}

TEST(PSColModel, ModelBeyondItsBlockIsRefused) {
    test::PhysicsTestWorld world;
    // The records are well formed and their byte size is right, so the count is what gets them
    // refused. The next test builds 33 primitives, which puts the limit above that.
    const uint32_t n = 200;
    const std::vector<uint8_t> d = Records(std::vector<tools::ColVolume>(n));
    PSColModelBC model;
    EXPECT_EQ(model.InitCollisionVolumes(n, d.data(), d.size(), nullptr, 0), 0u);
    EXPECT_EQ(model.GetNbPrim(), 0u);
}

TEST(PSColModel, PrimitivesBeyondThirtyTwoHaveNoActiveBit) {
    test::PhysicsTestWorld world;
    std::vector<tools::ColVolume> vs(33);
    for (uint32_t i = 0; i < 33; ++i) {
        vs[i].type = 0;
        // Centres sit at x = 0, 1, ... 32 with the default radius of 0.5, so neighbours just touch
        // and a primitive's index can be read from its position.
        vs[i].local[12] = float(i);
    }
    const std::vector<uint8_t> d = Records(vs);
    PSColModelBC model;
    ASSERT_EQ(model.InitCollisionVolumes(33, d.data(), d.size(), nullptr, 0), d.size());
    // 33 primitives but 32 bits: the mask is full with primitives 0 to 31, and primitive 32 exists
    // without a bit.
    EXPECT_EQ(model.GetActiveBits(), 0xFFFFFFFFu);
    BUMatrix m;
    m.SetIdentity();
    model.PreCalcData(&m);
    BUVector3 lo, hi;
    ASSERT_TRUE(model.GetAabb(m, lo, hi));
    // Primitive 31 ends at 31 + 0.5 = 31.5. Had primitive 32 been counted, the bound would be
    // 32.5.
    EXPECT_LT(hi.x, 32.0f) << "primitive 32 (at x = 32) takes no part in the bounds";
    model.GetAabb(lo, hi, BUVector3(0.0f, 0.0f, 0.0f));
    EXPECT_LT(hi.x, 32.0f);
    // The middle of -0.5 to 31.5 is 15.5. With primitive 32 included it would be exactly 16, which
    // this strict comparison rejects.
    EXPECT_LT(model.GetSphere().center.x, 16.0f);

    // A one-sphere model placed on primitive 32 touches nothing.
    tools::ColVolume probe;
    probe.type = 0;
    probe.local[12] = 32.5f;  // 0.5 beyond touching primitive 31
    const std::vector<uint8_t> pd = Records({probe});
    PSColModelBC other;
    ASSERT_NE(other.InitCollisionVolumes(1, pd.data(), pd.size(), nullptr, 0), 0u);
    other.PreCalcData(&m);
    PSQueryManifold manifold;
    manifold.SetContactBreakingThreshold(0.1f);
    // The probe is 0.5 from the centre of primitive 32, well inside the radius sum of 1.0, so it
    // would be reported if that primitive were tested. The gap of 0.5 to primitive 31 is beyond
    // the 0.1 threshold.
    model.CheckRBObjCol(other, &manifold);
    EXPECT_EQ(manifold.GetNbContactPoints(), 0u);
    EXPECT_EQ(manifold.GetNotificationCount(), 0u);
    // Moved onto primitive 31 it touches.
    BUMatrix back = m;
    // Shifts the probe from 32.5 to 31.5. It now overlaps primitive 31 by 0.5, while primitive 30
    // is 1.5 away and out of reach, so the first contact has to name part 31.
    back.SetRow(3, BUVector3(-1.0f, 0.0f, 0.0f));
    // The shapes keep their earlier placement until PreCalcData runs again, so the new matrix has
    // no effect on the contact check without this call.
    other.PreCalcData(&back);
    model.CheckRBObjCol(other, &manifold);
    EXPECT_GT(manifold.GetNbContactPoints(), 0u);
    EXPECT_EQ(manifold.GetContact(0).uiPartA, 31u);
}

TEST(PSColModel, ObjectContactResponseFromNoResponseFlags) {
    test::PhysicsTestWorld world;
    tools::ColVolume a;
    a.type = 0;
    tools::ColVolume b = a;
    // Set on one side alone: a single no-response flag in the pair is enough to suppress the
    // contact, even though the other model asks for a response.
    b.objNoResponse = 0x1;
    const std::vector<uint8_t> da = Records({a}), db = Records({b});
    PSColModelBC ma, mb;
    ASSERT_NE(ma.InitCollisionVolumes(1, da.data(), da.size(), nullptr, 0), 0u);
    ASSERT_NE(mb.InitCollisionVolumes(1, db.data(), db.size(), nullptr, 0), 0u);
    BUMatrix m;
    m.SetIdentity();
    ma.PreCalcData(&m);
    // 0.8 apart against a radius sum of 1.0 gives an overlap of 0.2, so the missing contact point
    // cannot be put down to distance.
    m.SetRow(3, BUVector3(0.8f, 0.0f, 0.0f));
    mb.PreCalcData(&m);
    PSQueryManifold manifold;
    ma.CheckRBObjCol(mb, &manifold);
    EXPECT_EQ(manifold.GetNbContactPoints(), 0u);
    EXPECT_EQ(manifold.GetNotificationCount(), 1u) << "no response: notified only";
}

TEST(PSColModel, CopyKeepsPrimitivesShapesAndTable) {
    test::PhysicsTestWorld world;
    tools::ColVolume box;
    box.a = 1.5f;
    tools::ColVolume sphere;
    sphere.type = 0;
    sphere.a = 0.25f;
    sphere.local[13] = 4.0f;
    const std::vector<uint8_t> d = Records({box, sphere});
    const PSColModelBC::CRCEntry table[2] = {{7, 1}, {8, 0}};
    PSColModelBC model;
    ASSERT_NE(model.InitCollisionVolumes(2, d.data(), d.size(), table, 2), 0u);
    PSColModelBC copy;
    ASSERT_TRUE(model.Copy(copy));
    EXPECT_FALSE(model.Copy(copy)) << "into an empty model only";
    ASSERT_EQ(copy.GetNbPrim(), 2u);
    EXPECT_EQ(copy.GetBlockSize(), model.GetBlockSize());
    // Different addresses show that the shape was duplicated. The values are compared next, since
    // a fresh shape with default sizes would pass this check as well.
    EXPECT_NE(copy.GetPrim(0)->GetShape(), model.GetPrim(0)->GetShape());
    EXPECT_FLOAT_EQ(static_cast<const PSColBox*>(copy.GetPrim(0)->GetShape())->GetHalfExtents().x, 1.5f);
    EXPECT_FLOAT_EQ(static_cast<const PSColSphere*>(copy.GetPrim(1)->GetShape())->GetRadius(), 0.25f);
    EXPECT_FLOAT_EQ(copy.GetPrim(1)->GetBodyOffset().y, 4.0f);
    // The CRC table travels with the copy: 7 still leads to primitive 1, not to its table position
    // 0.
    EXPECT_EQ(copy.FindColPrimIndexFromCRC(7), 1);
    EXPECT_EQ(copy.GetActiveBits(), 0x3u);
    // The source goes first, on purpose. A shape or table pointer in the copy that still led into
    // the source's memory would dangle from here on.
    model.ReleaseCollisionVolumes();
    BUMatrix m;
    m.SetIdentity();
    copy.PreCalcData(&m);  // the copy stands alone
    // The box alone reaches 1.5 along x, so a radius above 1.0 shows bounds computed from the
    // copied shapes, not the 0.5 of an empty model.
    EXPECT_GT(copy.GetSphere().radius, 1.0f);
    // A lone primitive comes from the pool and has no block, so Copy has to handle it apart from
    // the block case above.
    PSColModelBC single, singleCopy;
    ASSERT_TRUE(single.AddSphere(0.5f, BUVector3(0.0f, 1.0f, 0.0f), 1.0f));
    ASSERT_TRUE(single.Copy(singleCopy));
    EXPECT_EQ(singleCopy.GetPrim(0)->GetShapeType(), kCMColPrimType_Sphere);
}

TEST(PSColModel, CRCLookupOverSmallTables) {
    for (uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        std::vector<PSColModelBC::CRCEntry> table;
        // CRCs ascend while indices descend: for n = 3 the table is {10,2}, {20,1}, {30,0}.
        // Returning the table position in place of the stored index would give 0 for CRC 10, where
        // 2 is expected.
        for (uint32_t i = 0; i < n; ++i) table.push_back({10u * (i + 1), n - 1 - i});
        const std::vector<uint8_t> d = Records(std::vector<tools::ColVolume>(n));
        PSColModelBC model;
        ASSERT_NE(model.InitCollisionVolumes(n, d.data(), d.size(), table.data(), n), 0u);
        EXPECT_EQ(model.FindColPrimIndexFromCRC(10u), int32_t(n - 1));
        EXPECT_EQ(model.FindColPrimIndexFromCRC(10u * n), 0);
        // 15 falls between the first two entries, or past the end when n is 1, and 0 lies before
        // the first entry. A miss must give -1, because 0 is a valid primitive index.
        EXPECT_EQ(model.FindColPrimIndexFromCRC(15u), -1);
        EXPECT_EQ(model.FindColPrimIndexFromCRC(0u), -1);
    }
}

// The index is twice the dominant axis, plus one when that component is positive: (0, 0.5, -0.6)
// picks z, negative, so 2 * 2 + 0 = 4. On a tie x wins, as in (-0.5, -0.5, 0.1), which gives 0.
// The zero normal has no positive component and lands in 0 as well.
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

// A sphere body resting on environment sphere primitives: contacts go to the manifold of their
// normal's axis; a material without a shared mask bit or with the no-collision flag is skipped;
// instance primitives are placed once per cache content.
TEST(PSColModel, EnvironmentPrimitiveContactsByManifold) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* body = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    // Swaps the box for a sphere: release, add, then recompute the mass. Without the last step the
    // body would keep the mass derived from the box.
    body->GetColModel().ReleaseCollisionVolumes();
    ASSERT_TRUE(body->GetColModel().AddSphere(0.5f, BUVector3(0.0f, 0.0f, 0.0f), 1.0f));
    body->InitMassFromPrimitives();
    BUMatrix m;
    m.SetIdentity();
    body->GetColModel().PreCalcData(&m);
    PSQueryManifold env[6];
    PSManifold* manifolds[6];
    for (int i = 0; i < 6; ++i) {
        env[i].pBodyA = body;
        env[i].SetContactBreakingThreshold(0.1f);
        manifolds[i] = &env[i];
    }
    PSEnvColMaterial solid, other, off;
    solid.mAttrib.uiCollisionMask = 0x1;
    // Each skipped material fails for one reason. This one shares no bit with the mask 1 passed to
    // the check, while the next has the right bit and is stopped by its flag.
    other.mAttrib.uiCollisionMask = 0;
    off.mAttrib.uiCollisionMask = 0x1;
    off.mAttrib.uiFlags = PSEnvColAttrib::kFlag_NoCollision;
    // The primitive stores a pointer to the shape beside it. A copied Placed would still refer to
    // the shape of the original, so these are filled in place by reference.
    struct Placed {
        PSColSphere shape;
        PSEnvColPrim prim;
    } below, side, skipped, offPrim, instance;
    const auto place = [](Placed& p, const BUVector3& at, PSEnvColMaterial* mat) {
        p.shape.SetRadius(0.5f);
        BUMatrix t;
        t.SetIdentity();
        t.SetRow(3, at);
        p.shape.SetTransform(t);
        p.prim.pShape = &p.shape;
        p.prim.pMaterial = mat;
    };
    // Each sphere sits 0.9 from the body on an axis direction of its own. Radii of 0.5 + 0.5 give
    // an overlap of 0.1, so the five would all produce a contact if none were skipped.
    place(below, BUVector3(0.0f, -0.9f, 0.0f), &solid);
    place(side, BUVector3(-0.9f, 0.0f, 0.0f), &solid);
    place(skipped, BUVector3(0.0f, 0.0f, 0.9f), &other);
    place(offPrim, BUVector3(0.0f, 0.0f, -0.9f), &off);
    place(instance, BUVector3(0.9f, 0.0f, 0.0f), &solid);
    // Order matters: the counts 4 and 1 passed below split this array into four ordinary
    // primitives followed by one instance.
    PSEnvColPrim* prims[5] = {&below.prim, &side.prim, &skipped.prim, &offPrim.prim, &instance.prim};
    // Starts clear, meaning no instance is placed yet. The check sets bit 0 after placing the
    // instance.
    uint32_t bits = 0;
    ASSERT_TRUE(body->GetColModel().CheckRBEnvCol(nullptr, 0, prims, 4, 1, bits, manifolds));
    EXPECT_EQ(bits, 0x1u) << "instance 0 placed and marked";
    const uint32_t expected[6] = {0, 1, 0, 1, 0, 0};  // +x from the side sphere is manifold 1, -x instance 0
    EXPECT_EQ(env[1].GetNbContactPoints(), expected[1]) << "normal +x: pushed away from the sphere at -x";
    EXPECT_EQ(env[0].GetNbContactPoints(), 1u) << "normal -x: from the instance at +x";
    EXPECT_EQ(env[3].GetNbContactPoints(), expected[3]) << "normal +y: resting on the sphere below";
    EXPECT_EQ(env[4].GetNbContactPoints() + env[5].GetNbContactPoints(), 0u) << "masks and no-collision skip";
    ASSERT_EQ(env[3].GetNbContactPoints(), 1u);
    // The environment side has no part index of its own, so part B holds 0xFFFF.
    EXPECT_EQ(env[3].GetContactPoint(0).usPartB, 0xFFFFu);
}

TEST(PSColModel, BodyMassAndInertiaFromRecords) {
    test::PhysicsTestWorld world;
    struct Row {
        const char* name;
        std::vector<tools::ColVolume> vs;
        bool equal;  // all three inertia components equal
    };
    tools::ColVolume long6;
    // Half extents 3, 0.5, 0.5: the long side is 6 times the short ones, which is enough for the
    // inertia to be taken from a cube of the longest side.
    long6.a = 3.0f;
    long6.massWeight = 2.0f;
    tools::ColVolume long49 = long6;
    // 2.45 / 0.5 = 4.9 times as long, still treated as the box it is. Together with long6 this
    // brackets the switch between 4.9 and 6.
    long49.a = 2.45f;
    tools::ColVolume left = long49, right = long49;
    // Two unit cubes centred at x = -1 and x = 1. Their weights of 1 add up to the same total mass
    // of 2 as the other rows, so one mass check serves the three.
    left.a = right.a = 0.5f;
    left.local[12] = -1.0f;
    right.local[12] = 1.0f;
    left.massWeight = 1.0f;
    right.massWeight = 1.0f;
    const Row rows[] = {{"long6: a cube of side 6 in one box", {long6}, true},
                        {"long49", {long49}, false},
                        {"pair: offsets add m d^2 to y and z", {left, right}, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<uint8_t> d = Records(r.vs);
        PSRigidBodyGO* body = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
        body->GetColModel().ReleaseCollisionVolumes();
        ASSERT_NE(body->GetColModel().InitCollisionVolumes(uint32_t(r.vs.size()), d.data(), d.size(), nullptr, 0), 0u);
        body->InitMassFromPrimitives();
        EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
        body->AddFlags(PSRigidBody::kPhys_Rotation);
        body->CalculateInertiaTensor();
        const BUMatrix3& i = body->GetLocalInertia();
        if (r.equal) {
            EXPECT_FLOAT_EQ(i.m[0][0], i.m[1][1]);
            EXPECT_FLOAT_EQ(i.m[1][1], i.m[2][2]);
            // m / 12 * (6² + 6²) = 2 / 12 * 72 = 12. The real box would have just 2 / 12 * (1 +
            // 1), about 0.33, about x.
            EXPECT_FLOAT_EQ(i.m[0][0], 2.0f / 12.0f * 72.0f);
        } else if (r.vs.size() == 1) {
            // About x: 2 / 12 * (1 + 1), about 0.33. About y and z: 2 / 12 * (4.9² + 1), about
            // 4.17.
            EXPECT_LT(i.m[0][0], i.m[1][1]);
            EXPECT_FLOAT_EQ(i.m[1][1], i.m[2][2]);
        } else {
            EXPECT_FLOAT_EQ(i.m[0][0], 2.0f * (1.0f / 12.0f * 2.0f));
            // Each cube is 1 away from the y axis and adds 1 * 1² to its own 1 / 12 * 2, hence the
            // extra 2 in total. The x axis runs through both centres, so nothing is added there.
            EXPECT_FLOAT_EQ(i.m[1][1], 2.0f * (1.0f / 12.0f * 2.0f) + 2.0f);
        }
    }
}

}  // namespace
