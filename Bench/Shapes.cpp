// Collision shapes beside Bullet: box-box contacts (touching and separated), sphere-box and
// ray-box, on the same 1,000 random pairs. Before timing, a sample of the touching pairs is
// cross-checked against Bullet (same depth within 1e-4, same normal); a mismatch aborts.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <LinearMath/btAabbUtil2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Tools/Lib/ShapeCases/ShapeCases.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"

namespace {

using shapecases::Lcg;
using shapecases::RandomPose;

// Times the engine's box-box, sphere-box and ray-box queries against Bullet's on the same input.
// Scene builds the shapes, poses and rays; Touching and Separated each keep one Scene, built on
// first use and shared by the benchmarks that ask for it, with CrossCheck run before Touching
// first returns. The engine's side queries shapes prepared inside the Scene, while Bullet's side
// rebuilds its shapes and transforms from the saved extents and matrices before its timed loop.
// One timed iteration runs kPairs queries, so a reported 50,000 ns means 50 ns per query.
constexpr int kPairs = 1000;

// Transposes the rotation while copying it. A first row (0, 1, 0) puts its 1 in Bullet's row 1,
// column 0, so column 0 becomes (0, 1, 0), the same axis. The input must be a rigid pose without
// scale, because BM_Bullet_RayBox calls inverse() on the result and btTransform inverts by
// transposing.
btTransform ToBullet(const BUMatrix& m) {
    // Our rows are the axes; Bullet's basis columns are.
    btMatrix3x3 b(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2], m.m[2][2]);
    return btTransform(b, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

// Parallel arrays: index i means the same pair in each of them. The matrices and extents are what
// Bullet's side is built from, so they must stay in step with the prepared shapes.
struct Scene {
    std::vector<PSColBox> a, b;  // box pairs
    std::vector<PSColSphere> s;  // spheres beside the a boxes
    std::vector<BUMatrix> ma, mb, msph;
    std::vector<BUVector3> ha, hb;
    std::vector<float> rs;
    std::vector<PSRayIntersectIn> rays;
    // The sign of gap picks the layout, and its size counts only when it is not negative.
    // Touching: smallest half extents 0.5 and 0.4 give a distance of 0.18 to 0.81, below 0.9, so
    // the inscribed spheres overlap and the boxes must too. Separated: two boxes of half extents
    // (1, 1, 1) and gap 0.2 stand 1.732 + 1.732 + 0.2 = 3.664 apart, so no rotation can bring them
    // together.
    explicit Scene(float gap) : a(kPairs), b(kPairs), s(kPairs) {
        PSColBox::StaticInit();
        PSColSphere::StaticInit();
        Lcg r;
        BUMatrix id;
        id.SetIdentity();
        for (int i = 0; i < kPairs; ++i) {
            const BUVector3 h1(r.Range(0.3f, 1), r.Range(0.3f, 1), r.Range(0.3f, 1));
            const BUVector3 h2(r.Range(0.3f, 1), r.Range(0.3f, 1), r.Range(0.3f, 1));
            BUVector3 dir(r.Range(-1, 1), r.Range(-1, 1), r.Range(-1, 1));
            // Unit length makes d below the true distance between the centres.
            dir.Normalize();
            // Touching pairs: centres closer than the inner radii sum; separated: farther than
            // the bounding radii sum.
            const float d = gap < 0 ? r.Range(0.2f, 0.9f) * (std::min(h1.x, std::min(h1.y, h1.z)) +
                                                               std::min(h2.x, std::min(h2.y, h2.z)))
                                    : h1.Length() + h2.Length() + gap;
            // Box a stays at the origin, which the sphere placement and the rays below rely on.
            ma.push_back(RandomPose(r, BUVector3(0, 0, 0)));
            mb.push_back(RandomPose(r, dir * d));
            ha.push_back(h1);
            hb.push_back(h2);
            const float rad = r.Range(0.2f, 0.8f);
            rs.push_back(rad);
            // The sphere reaches the box whatever the gap. With a smallest half extent of 0.4 and
            // a radius of 0.5, its centre lies 0.4 to 0.9 from the origin, so the box's inscribed
            // sphere is at most 0.5 away.
            msph.push_back(RandomPose(r, dir * (std::min(h1.x, std::min(h1.y, h1.z)) + r.Range(0.0f, rad))));
            // One frame serves three shapes in turn and dies at the end of the pass, so the shapes
            // must not depend on reading it after PrecalcData returns.
            BUFrame f;
            f.mLocalMatrix.SetIdentity();
            f.mMatrix = ma[i];
            a[i].SetHalfExtents(h1);
            // The timed queries pass no transform, so the pose has to be given here. Changing ma
            // later would move Bullet's box and leave this one behind.
            a[i].PrecalcData(&f, nullptr, id, false);
            f.mMatrix = mb[i];
            b[i].SetHalfExtents(h2);
            b[i].PrecalcData(&f, nullptr, id, false);
            f.mMatrix = msph[i];
            s[i].SetRadius(rad);
            s[i].PrecalcData(&f, nullptr, id, false);
            PSRayIntersectIn ray;
            // The segment runs from z = -4 to z = 4, past both sides of a box that reaches at most
            // 1.732 from the origin. Some rays miss: x going from 2.8 to 1.8 stays outside that
            // reach.
            ray.vOrigin = BUVector3(r.Range(-3, 3), r.Range(-3, 3), -4.0f);
            ray.vDelta = BUVector3(r.Range(-1, 1), r.Range(-1, 1), 8.0f);
            rays.push_back(ray);
        }
    }
};

// Receives Bullet's contacts through its callback and keeps the deepest. The normal has no value
// until a contact arrives, so check count before reading it.
struct Result : btDiscreteCollisionDetectorInterface::Result {
    float depth = 1e30f;
    btVector3 normal;
    int count = 0;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3& n, const btVector3&, btScalar d) override {
        ++count;
        // Penetration is a negative distance, so the smallest is the deepest: -0.1, -0.3, -0.2
        // leaves -0.3 with the second normal. On a tie the first contact stays.
        if (d < depth) {
            depth = d;
            normal = n;
        }
    }
};

// Deepest contact of ours beside Bullet's on the first 100 touching pairs.
void CrossCheck(Scene& sc) {
    // checked counts the pairs for which both sides report a contact, and bad those among them
    // that disagree.
    int checked = 0, bad = 0;
    for (int i = 0; i < 100; ++i) {
        PSQueryManifold m;
        m.SetContactBreakingThreshold(0.0f);
        PSCheckColPrimVsPrim info;
        info.pManifold = &m;
        // A pair without a contact on our side is skipped rather than counted as bad; the minimum
        // of 50 below catches a routine that finds too few.
        if (!sc.a[i].CheckCollisionRB(&sc.b[i], info) || m.GetNbContactPoints() == 0) continue;
        float d = 1e30f;
        BUVector3 n;
        // Same choice as in Result, smallest distance first, so the two deepest contacts are
        // compared.
        for (uint32_t k = 0; k < m.GetNbContactPoints(); ++k)
            if (m.GetContact(k).fDistance < d) {
                d = m.GetContact(k).fDistance;
                n = m.GetContact(k).vNormal;
            }
        btBoxShape ba(btVector3(sc.ha[i].x, sc.ha[i].y, sc.ha[i].z)), bb(btVector3(sc.hb[i].x, sc.hb[i].y, sc.hb[i].z));
        // Bullet keeps a box's outer size when its margin changes, so the extents still match
        // ours.
        ba.setMargin(0);
        bb.setMargin(0);
        btBoxBoxDetector det(&ba, &bb);
        btDiscreteCollisionDetectorInterface::ClosestPointInput in;
        in.m_transformA = ToBullet(sc.ma[i]);
        in.m_transformB = ToBullet(sc.mb[i]);
        Result r;
        det.getClosestPoints(in, r, nullptr);
        if (r.count == 0) continue;
        // The normals are compared by the sum of their component differences, so an opposite
        // normal fails clearly: (0, 0, 1) against (0, 0, -1) gives 2.
        ++checked;
        // Bullet's normal points from B toward A as ours does.
        if (std::fabs(r.depth - d) > 1e-4f ||
            std::fabs(r.normal.x() - n.x) + std::fabs(r.normal.y() - n.y) + std::fabs(r.normal.z() - n.z) > 1e-3f)
            ++bad;
    }
    // 60 checked pairs without a difference pass; 49 fail even if they all agree, since so few
    // comparisons prove little.
    if (checked < 50 || bad) {
        std::fprintf(stderr, "bench_Shapes: box-box cross-check failed (%d of %d differ)\n", bad, checked);
        std::abort();
    }
}

// Callers fetch the scene before their timed loop, which keeps its construction and the
// cross-check out of the measurements.
Scene& Touching() {
    static Scene s(-1.0f);
    static bool checked = false;
    if (!checked) {
        CrossCheck(s);
        checked = true;
    }
    return s;
}
Scene& Separated() {
    static Scene s(0.2f);
    return s;
}

void OursBoxBox(benchmark::State& st, Scene& sc) {
    PSQueryManifold m;
    m.SetContactBreakingThreshold(0.0f);
    PSCheckColPrimVsPrim info;
    info.pManifold = &m;
    for (auto _ : st) {
        for (int i = 0; i < kPairs; ++i) {
            // The manifold is reused, so contacts of the previous pair must go first. The cost of
            // clearing is part of the measured time.
            m.Clear();
            benchmark::DoNotOptimize(sc.a[i].CheckCollisionRB(&sc.b[i], info));
        }
    }
}

// Shapes and transforms are converted beforehand; the detector, its input and the Result are made
// per pair and are timed.
void BulletBoxBox(benchmark::State& st, Scene& sc) {
    std::vector<btBoxShape> sa, sb;
    std::vector<btTransform> ta, tb;
    for (int i = 0; i < kPairs; ++i) {
        sa.emplace_back(btVector3(sc.ha[i].x, sc.ha[i].y, sc.ha[i].z));
        sb.emplace_back(btVector3(sc.hb[i].x, sc.hb[i].y, sc.hb[i].z));
        ta.push_back(ToBullet(sc.ma[i]));
        tb.push_back(ToBullet(sc.mb[i]));
    }
    for (auto _ : st) {
        for (int i = 0; i < kPairs; ++i) {
            btBoxBoxDetector det(&sa[i], &sb[i]);
            btDiscreteCollisionDetectorInterface::ClosestPointInput in;
            in.m_transformA = ta[i];
            in.m_transformB = tb[i];
            Result r;
            det.getClosestPoints(in, r, nullptr);
            benchmark::DoNotOptimize(r.count);
        }
    }
}

void BM_Ours_BoxBoxTouching(benchmark::State& st) { OursBoxBox(st, Touching()); }
void BM_Bullet_BoxBoxTouching(benchmark::State& st) { BulletBoxBox(st, Touching()); }
void BM_Ours_BoxBoxSeparated(benchmark::State& st) { OursBoxBox(st, Separated()); }
void BM_Bullet_BoxBoxSeparated(benchmark::State& st) { BulletBoxBox(st, Separated()); }

void BM_Ours_SphereBox(benchmark::State& st) {
    Scene& sc = Touching();
    PSQueryManifold m;
    m.SetContactBreakingThreshold(0.0f);
    PSCheckColPrimVsPrim info;
    info.pManifold = &m;
    for (auto _ : st) {
        for (int i = 0; i < kPairs; ++i) {
            m.Clear();
            benchmark::DoNotOptimize(sc.s[i].CheckCollisionRB(&sc.a[i], info));
        }
    }
}

// Calls getSphereDistance directly, so the time covers the distance query without Bullet filling a
// manifold, whereas our side is handed one.
void BM_Bullet_SphereBox(benchmark::State& st) {
    Scene& sc = Touching();
    std::vector<btBoxShape> boxes;
    std::vector<btSphereShape> spheres;
    for (int i = 0; i < kPairs; ++i) {
        boxes.emplace_back(btVector3(sc.ha[i].x, sc.ha[i].y, sc.ha[i].z));
        spheres.emplace_back(sc.rs[i]);
    }
    // The collision objects keep pointers to the shapes, so both shape vectors must be complete
    // first: growing them could move the elements.
    std::vector<btCollisionObject> ob(kPairs), os(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        ob[i].setCollisionShape(&boxes[i]);
        ob[i].setWorldTransform(ToBullet(sc.ma[i]));
        os[i].setCollisionShape(&spheres[i]);
        os[i].setWorldTransform(ToBullet(sc.msph[i]));
    }
    btCollisionAlgorithmConstructionInfo ci;
    // A manifold of our own: the algorithm then asks no dispatcher for one.
    btPersistentManifold manifold;
    btCollisionObjectWrapper w0(nullptr, &spheres[0], &os[0], os[0].getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, &boxes[0], &ob[0], ob[0].getWorldTransform(), -1, -1);
    // Pair 0 merely serves to construct the algorithm; the loop passes each pair's box and sphere
    // centre itself.
    btSphereBoxCollisionAlgorithm alg(&manifold, ci, &w0, &w1, false);
    for (auto _ : st) {
        for (int i = 0; i < kPairs; ++i) {
            btCollisionObjectWrapper ws(nullptr, &spheres[i], &os[i], os[i].getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, &boxes[i], &ob[i], ob[i].getWorldTransform(), -1, -1);
            btVector3 p, n;
            btScalar d;
            benchmark::DoNotOptimize(alg.getSphereDistance(&wb, p, n, d, ws.getWorldTransform().getOrigin(),
                                                           sc.rs[i], 0.0f));
        }
    }
}

void BM_Ours_RayBox(benchmark::State& st) {
    Scene& sc = Touching();
    for (auto _ : st) {
        for (int i = 0; i < kPairs; ++i) {
            PSRayIntersectOut out;
            float t = 1.0f;
            benchmark::DoNotOptimize(sc.a[i].TestColPrimRayIntersection(sc.rays[i], out, t));
        }
    }
}

void BM_Bullet_RayBox(benchmark::State& st) {
    Scene& sc = Touching();
    // btRayAabb on the boxes in their local space: the ray taken into box space first.
    std::vector<btTransform> inv;
    // Inverting the poses is left out of the timing, but moving both ray ends into box space is
    // timed, as it is part of each query.
    for (int i = 0; i < kPairs; ++i) inv.push_back(ToBullet(sc.ma[i]).inverse());
    for (auto _ : st) {
        for (int i = 0; i < kPairs; ++i) {
            const PSRayIntersectIn& r = sc.rays[i];
            const btVector3 from = inv[i](btVector3(r.vOrigin.x, r.vOrigin.y, r.vOrigin.z));
            const btVector3 to =
                inv[i](btVector3(r.vOrigin.x + r.vDelta.x, r.vOrigin.y + r.vDelta.y, r.vOrigin.z + r.vDelta.z));
            const btVector3 h(sc.ha[i].x, sc.ha[i].y, sc.ha[i].z);
            // Starts at the whole segment, and btRayAabb lowers it to the hit fraction. For an
            // unrotated box with half extent 0.5 in z, a ray along z from -4 to 4 enters at 3.5 /
            // 8 = 0.4375.
            btScalar lambda = 1.0f;
            btVector3 n;
            benchmark::DoNotOptimize(btRayAabb(from, to, -h, h, lambda, n));
        }
    }
}

BENCHMARK(BM_Ours_BoxBoxTouching);
BENCHMARK(BM_Bullet_BoxBoxTouching);
BENCHMARK(BM_Ours_BoxBoxSeparated);
BENCHMARK(BM_Bullet_BoxBoxSeparated);
BENCHMARK(BM_Ours_SphereBox);
BENCHMARK(BM_Bullet_SphereBox);
BENCHMARK(BM_Ours_RayBox);
BENCHMARK(BM_Bullet_RayBox);

}  // namespace
