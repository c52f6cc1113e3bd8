// Convex hulls: definitions from hull blocks, the convex pair test (GJK and EPA), the hull's
// ray and sphere-overlap tests, its contacts with environment triangles, planes, and hull
// records in collision models.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Engine/Physic/Collision/CMConvexHullDef.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSEnvColHullTests.h"
#include "Engine/Physic/Collision/PSGJK.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "PhysicsTestWorld.h"
#include "ShapeTestHelpers.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/Lib/colmapwriter/HullWriter.h"

namespace {

// A definition loaded from the writer's block (released with the returned holder).
struct HullDef {
    // Holds one reference, given back in the destructor. Pass it by reference or pointer: a copy
    // would release the same data twice.
    PSConvexHullDefData* data = nullptr;
    explicit HullDef(const std::vector<tools::HullPoint>& pts) {
        // The block is gone after the constructor, while the definition is used afterwards, so
        // loading must not keep pointers into it.
        const std::vector<uint8_t> bytes = tools::MakeHullFromPoints(pts);
        data = new PSConvexHullDefData;
        const char* why = nullptr;
        EXPECT_TRUE(data->LoadBlock(bytes.data(), bytes.size(), &why)) << (why ? why : "");
    }
    ~HullDef() { data->Release(); }
    const CMConvexHullDef* Def() const { return &data->Def(); }
};

// The definition has to be set before InitVerticesData, which works from it, and the shape is
// placed last. A hull can be placed again this way, as the pair test does when it moves b. Declare
// the HullDef before the shape so that it outlives it.
void PlaceHull(PSColConvexHull& h, const HullDef& def, const BUMatrix& m) {
    h.SetHullDefData(def.data);
    h.InitVerticesData();
    test::Place(h, m);
}

}  // namespace

TEST(PSConvexHull, DefinitionFromPoints) {
    HullDef cube(tools::CubePoints(0.5f));
    EXPECT_EQ(cube.Def()->uiVertexCount, 8u);
    EXPECT_EQ(cube.Def()->uiFaceCount, 6u);
    // Each face has its own ring, so 6 faces of 4 corners give 24 records although the cube has
    // only 8 vertices.
    EXPECT_EQ(cube.Def()->uiRingCount, 24u);
    HullDef wedge(tools::WedgePoints(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(wedge.Def()->uiVertexCount, 6u);
    EXPECT_EQ(wedge.Def()->uiFaceCount, 5u);
    HullDef round(tools::RoundPoints(0.5f));
    EXPECT_EQ(round.Def()->uiVertexCount, 32u);
    // Every ring record's neighbour shares its edge; every face's start faces lie in range.
    for (const HullDef* h : {&cube, &wedge, &round}) {
        const CMConvexHullDef& d = *h->Def();
        for (uint32_t f = 0; f < d.uiFaceCount; ++f) {
            const CMConvexHullFace& face = d.pFaces[f];
            for (uint32_t k = 0; k < face.uiRingLength; ++k) {
                const CMConvexHullRing& r = d.pRings[face.uiFirstRing + k];
                // The neighbour is the face across the edge; a face that names itself would lead a
                // walk over the surface nowhere.
                EXPECT_NE(r.uiNeighbourFace, f);
                // The plane is stored so that normal . vertex + D = 0, and each vertex of a ring
                // must lie on its face's plane.
                EXPECT_NEAR(face.vNormal.Dot(d.pVertices[r.uiVertex]) + face.fD, 0.0f, 1e-5f);
            }
        }
    }
    PSColConvexHull h;
    PlaceHull(h, cube, test::At(BUVector3(0, 0, 0)));
    EXPECT_NEAR(h.GetBoundingRadius(), std::sqrt(0.75f), 1e-5f) << "|half extents|, not the radius";
}

TEST(PSConvexHull, BadBlocksAreRefused) {
    const std::vector<uint8_t> good = tools::MakeHullFromPoints(tools::CubePoints(0.5f));
    struct Row {
        const char* name;
        // Byte to overwrite, its new value, and the block size handed to the loader. A row with
        // both at and value 0 changes no byte and only shortens the block.
        size_t at;
        uint8_t value;
        size_t size;
    };
    // Faces start at 72 + 24 * 8; rings after the 6 faces of 20 bytes.
    const size_t faces = 72 + 24 * 8, rings = faces + 20 * 6;
    const Row rows[] = {
        {"truncated", 0, 0, good.size() - 1},
        {"vertex count past the data", 0, 200, good.size()},
        {"start face out of range", 8, 9, good.size()},
        {"face ring past the ring records", faces + 18, 30, good.size()},
        {"ring vertex out of range", rings + 16, 8, good.size()},
        {"neighbour face out of range", rings + 18, 6, good.size()},
    };
    // The limits are tight: ring vertex 8 and neighbour face 6 are the first invalid indices of
    // the cube. A vertex count of 200 would need 4800 bytes, where the three arrays together take
    // 792.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> bad(good.begin(), good.begin() + long(r.size));
        if (r.at || r.value) bad[r.at] = r.value;
        PSConvexHullDefData d;
        const char* why = nullptr;
        EXPECT_FALSE(d.LoadBlock(bad.data(), bad.size(), &why));
        EXPECT_NE(why, nullptr);
    }
}

TEST(PSConvexHull, PairTestAgainstOtherShapes) {
    test::InitShapePools();
    HullDef cube(tools::CubePoints(0.5f));
    struct Row {
        const char* name;
        BUVector3 boxAt;
        bool contact;
        float distance;
        BUVector3 normal;
    };
    // Against a box of half size 0.5: the faces 0.02 apart, touching, overlapping by 0.1, far.
    const Row rows[] = {
        {"near", {1.02f, 0, 0}, true, 0.02f, {-1, 0, 0}},
        {"overlapping", {0.9f, 0, 0}, true, -0.1f, {-1, 0, 0}},
        {"deep", {0.2f, 0.0f, 0}, true, -0.8f, {-1, 0, 0}},
        {"far", {3, 0, 0}, false, 0, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColConvexHull h;
        PlaceHull(h, cube, test::At(BUVector3(0, 0, 0)));
        PSColBox b;
        b.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
        test::Place(b, test::At(r.boxAt));
        PSQueryManifold m;
        // Contacts are kept up to this separation, which is why the box 0.02 away still produces
        // one while the box with a gap of 2 does not.
        m.SetContactBreakingThreshold(0.05f);
        PSCheckColPrimVsPrim info;
        info.pManifold = &m;
        // The cast selects the general shape overload, which dispatches on the other shape's type.
        h.CheckCollisionRB(static_cast<PSShape*>(&b), info);
        ASSERT_EQ(m.GetNbContactPoints(), r.contact ? 1u : 0u);
        if (!r.contact) continue;
        EXPECT_NEAR(m.GetContact(0).fDistance, r.distance, 2e-3f);
        EXPECT_TRUE(test::Near(m.GetContact(0).vNormal, r.normal, 2e-3f));
    }
}

TEST(PSConvexHull, GJKCodesAndEPA) {
    HullDef cube(tools::CubePoints(0.5f));
    PSColConvexHull a, b;
    PlaceHull(a, cube, test::At(BUVector3(0, 0, 0)));
    PlaceHull(b, cube, test::At(BUVector3(5, 0, 0)));
    PSGJKClosesPointInput in;
    // The limit is given squared. The hulls start 5 apart, a gap of 4 against a limit of 0.1, so
    // the query gives up early with code 10.
    in.fMaximumDistanceSquared = 0.1f * 0.1f;
    in.mTransformA = a.GetTransform();
    in.mTransformB = b.GetTransform();
    PSGJKPair far(&a, &b);
    PSCheckColPrimVsPrim rec;
    EXPECT_FALSE(far.GetClosestPoints(in, rec, nullptr, true));
    EXPECT_EQ(far.miDegenerateCode, 10);
    // Overlapping by 0.3 along x: EPA depth, distance -depth, normal from B to A, point on B.
    PlaceHull(b, cube, test::At(BUVector3(0.7f, 0, 0)));
    // The input carries its own transforms, so moving b has no effect on the query until this is
    // refreshed.
    in.mTransformB = b.GetTransform();
    PSGJKPair deep(&a, &b);
    ASSERT_TRUE(deep.GetClosestPoints(in, rec, nullptr, true));
    // Depth is 0.5 + 0.5 - 0.7 = 0.3, reported as a negative distance. B's near face lies at 0.7 -
    // 0.5 = 0.2, the x of the point on B.
    EXPECT_NEAR(deep.mfDistance, -0.3f, 2e-3f);
    EXPECT_TRUE(test::Near(deep.mvNormal, BUVector3(-1, 0, 0), 2e-3f));
    EXPECT_NEAR(deep.mvPointOnB.x, 0.2f, 2e-3f);
    // A one-sided triangle with A behind it: false at once.
    const PSEnvColTriangle tri = test::MakeEnvTriangle(BUVector3(-5, 1, -5), BUVector3(0, 1, 5), BUVector3(5, 1, -5));
    // The transforms are those of the overlapping case that just returned true, so the false
    // result can only come from the triangle. Its normal points up from y = 1 and A sits at y = 0,
    // behind it.
    PSGJKPair behind(&a, &b);
    PSEnvColTriangle t2 = tri;
    EXPECT_FALSE(behind.GetClosestPoints(in, rec, &t2, true));
}

TEST(PSConvexHull, ProjectOriginOfAFlatTetrahedron) {
    float w[4];
    uint32_t m = 0;
    // All four points lie in the plane z = 0, so the tetrahedron has no volume and the function
    // answers -1 instead of a distance.
    EXPECT_EQ(PSGJK::ProjectOrigin(BUVector3(0, 0, 0), BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(1, 1, 0), w, m),
              -1.0f);
    // The nearest point of this segment is (1, 0, 0), halfway along it. Both end points
    // contribute, so bits 0 and 1 of the mask are set, which gives 3.
    EXPECT_NEAR(PSGJK::ProjectOrigin(BUVector3(1, -1, 0), BUVector3(1, 1, 0), w, m), 1.0f, 1e-6f);
    EXPECT_EQ(m, 3u);
}

TEST(PSConvexHull, RayTest) {
    HullDef cube(tools::CubePoints(0.5f));
    PSColConvexHull h;
    PlaceHull(h, cube, test::At(BUVector3(0, 0, 0)));
    struct Row {
        const char* name;
        BUVector3 origin, delta;
        float radius;
        bool hit;
        float t;
        BUVector3 normal;
    };
    // The result is a fraction of the delta. The surface is 4.5 away on a ray of length 10, giving
    // 0.45; a radius of 0.5 moves the hit forward to 0.4. From inside, the hit is at 0 and the
    // normal opposes the ray, whichever face is nearer.
    const Row rows[] = {
        // The support vertices grown by the margin give the cube's own faces.
        {"onto the +x face", {5, 0.1f, 0.1f}, {-10, 0, 0}, 0, true, (5.0f - 0.5f) / 10.0f, {1, 0, 0}},
        {"fat ray", {5, 0.1f, 0.1f}, {-10, 0, 0}, 0.5f, true, (5.0f - 1.0f) / 10.0f, {1, 0, 0}},
        {"inside, going +x", {0.1f, 0, 0}, {1, 0, 0}, 0, true, 0.0f, {-1, 0, 0}},
        {"inside, going -x", {0.1f, 0, 0}, {-1, 0, 0}, 0, true, 0.0f, {1, 0, 0}},
        {"miss", {5, 3, 0}, {-10, 0, 0}, 0, false, 1.0f, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in;
        in.vOrigin = r.origin;
        in.vDelta = r.delta;
        in.fRadius = r.radius;
        PSRayIntersectOut out;
        // Starts at 1, the end of the ray, and a miss must leave it there.
        float t = 1.0f;
        EXPECT_EQ(h.TestColPrimRayIntersection(in, out, t), r.hit);
        EXPECT_NEAR(t, r.t, 2e-3f);
        if (r.hit) EXPECT_TRUE(test::Near(out.vNormal, r.normal, 2e-2f)) << out.vNormal.x << " " << out.vNormal.y;
    }
}

TEST(PSConvexHull, SphereOverlap) {
    HullDef cube(tools::CubePoints(0.5f));
    PSColConvexHull h;
    PlaceHull(h, cube, test::At(BUVector3(0, 0, 0)));
    PSSphereCastIn in;
    // The centre is 0.3 from the face at x = 0.5, less than the radius of 0.4, so they overlap by
    // 0.1.
    in.vCentre = BUVector3(0.8f, 0, 0);
    in.fRadius = 0.4f;
    EXPECT_TRUE(h.TestColPrimSphereCast(in, nullptr));
    // The plain yes or no query above passes no output record; the contact is filled in only when
    // this flag asks for it.
    in.uiFlags = PSSphereCastIn::kFlag_WantContact;
    PSSphereCastOut out;
    ASSERT_TRUE(h.TestColPrimSphereCast(in, &out));
    EXPECT_TRUE(test::Near(out.vNormal, BUVector3(1, 0, 0), 2e-3f));
    EXPECT_NEAR(out.vPoint.x, 0.5f + 0.4f, 2e-3f) << "the hull's surface pushed out by the query radius";
    in.uiFlags = 0;
    in.vCentre = BUVector3(2, 0, 0);
    // The gap is now 1.5, well beyond the radius.
    EXPECT_FALSE(h.TestColPrimSphereCast(in, nullptr));
}

TEST(PSConvexHull, TriangleContacts) {
    HullDef cube(tools::CubePoints(0.5f));
    HullDef round(tools::RoundPoints(0.5f));
    // The winding makes the normal point up, so a hull below y = 0 is behind the triangle and gets
    // no contacts.
    const PSEnvColTriangle floor = test::MakeEnvTriangle(BUVector3(-10, 0, -10), BUVector3(0, 0, 20), BUVector3(10, 0, -10));
    struct Row {
        const char* name;
        const HullDef* def;
        BUMatrix at;
        uint32_t count;
        float distance;
    };
    // A face gives its four corners and an edge its two ends. The turned cube's lowest edge is
    // 0.7071 below its centre, so at height 0.7 it sinks by 0.0071. The round hull is placed by
    // the height of its lowest ring, so that ring sinks by 0.01.
    const Row rows[] = {
        {"face resting on the triangle", &cube, test::At(BUVector3(0, 0.49f, 0)), 4, -0.01f},
        {"on an edge, turned: both ends of the edge", &cube, test::RotAt(BUVector3(0, 0, 1), 0.7853982f, BUVector3(0, 0.7f, 0)), 2,
         0.7f - 0.7071068f},
        {"round hull", &round, test::At(BUVector3(0, 0.5f * std::sin(0.9f) - 0.01f, 0)), 4, -0.01f},
        {"above", &cube, test::At(BUVector3(0, 2, 0)), 0, 0},
        {"behind a one-sided triangle", &cube, test::At(BUVector3(0, -2, 0)), 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColConvexHull h;
        PlaceHull(h, *r.def, r.at);
        PSEnvColTriangle tri = floor;
        PSColTestContactInfo out[8];
        // 0.04 is the distance up to which contacts are kept; the hull at height 2 is 1.5 above
        // the floor.
        const uint32_t n = h.CheckEnvColRB(&tri, 0.04f, out);
        ASSERT_EQ(n, r.count);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(out[i].fDistance, r.distance, 3e-3f);
            // The normal must point from the floor to the hull, including for the turned cube,
            // whose own faces lean by 45 degrees.
            EXPECT_GT(out[i].vNormal.y, 0.7f);
        }
    }
}

TEST(PSConvexHull, PlaneShape) {
    PSColPlane p;
    test::Place(p, test::At(BUVector3(0, 2, 0)));
    // For an upward normal and a plane through y = 2, normal . point + d = 0 gives d = -2.
    EXPECT_NEAR(p.GetPlane().d, -2.0f, 1e-6f);
    // Filled with ones first, so a zero box shows that the call wrote both corners.
    BUVector3 lo(1, 1, 1), hi(1, 1, 1);
    p.CalculateAabb(p.GetTransform(), lo, hi);
    EXPECT_TRUE(test::Near(lo, BUVector3(0, 0, 0), 0) && test::Near(hi, BUVector3(0, 0, 0), 0));
    PSColSphere s;
    s.SetRadius(5);
    PSCheckColPrimVsPrim info;
    // Neither order of the pair supports a plane, so both calls must report no collision.
    EXPECT_FALSE(p.CheckCollisionRB(&s, info));
    EXPECT_FALSE(s.CheckCollisionRB(static_cast<PSShape*>(&p), info));
}

TEST(PSConvexHull, HullRecordsInCollisionModels) {
    test::PhysicsTestWorld world;
    tools::ColVolume hull;
    hull.type = 3;
    hull.hull = tools::MakeHullFromPoints(tools::WedgePoints(0.5f, 0.5f, 0.5f));
    tools::ColVolume plane;
    plane.type = 5;
    std::vector<uint8_t> d;
    tools::AppendColVolume(d, hull);
    tools::AppendColVolume(d, plane);
    PSColModelBC model;
    // Returns the number of bytes consumed, so equality with d.size() shows that the plane was
    // found right after the variable-length hull.
    ASSERT_EQ(model.InitCollisionVolumes(2, d.data(), d.size(), nullptr, 0), d.size());
    ASSERT_EQ(model.GetPrim(0)->GetShapeType(), kCMColPrimType_ConvexHull);
    const PSColConvexHull* h = static_cast<const PSColConvexHull*>(model.GetPrim(0)->GetShape());
    ASSERT_NE(h->GetHullDef(), nullptr);
    EXPECT_EQ(h->GetHullDef()->uiVertexCount, 6u);
    // The size covers the three arrays without the 72-byte head. A wedge has two triangles and
    // three quads, so 18 ring records: 144 + 100 + 360 = 604 bytes.
    EXPECT_EQ(h->GetDefDataSize(), 24u * 6 + 20u * 5 + 20u * h->GetHullDef()->uiRingCount);
    EXPECT_EQ(model.GetPrim(1)->GetShapeType(), kCMColPrimType_Plane);
    // A hull whose ring names a vertex it does not have refuses the whole model.
    std::vector<uint8_t> bad;
    tools::ColVolume broken = hull;
    const size_t rings = 72 + 24 * 6 + 20 * 5;
    broken.hull[rings + 16] = 0;
    broken.hull[rings + 17] = 0;
    // At least 255 ring records of 20 bytes would take 5100 bytes, far more than the hull and the
    // plane behind it supply.
    broken.hull[4] = 0xFF;  // more ring records than the data holds
    tools::AppendColVolume(bad, broken);
    tools::AppendColVolume(bad, plane);
    PSColModelBC refused;
    EXPECT_EQ(refused.InitCollisionVolumes(2, bad.data(), bad.size(), nullptr, 0), 0u);
    // The refusal covers the whole set: the intact plane after the hull is not added either, and
    // the model is left without primitives.
    EXPECT_EQ(refused.GetNbPrim(), 0u);
}
