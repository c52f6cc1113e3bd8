// Convex pair tests beside Bullet: GJK distances and EPA depths between hulls, a capsule and a
// hull against a triangle, and a sphere swept against triangles, on the same random cases.
// Before timing, the hull distances and depths are cross-checked against Bullet's; more than
// 1% of pairs apart by over 1e-3 aborts.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/CMConvexHullDef.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSEnvColSphereTests.h"
#include "Engine/Physic/Collision/PSGJK.h"
#include "Engine/Physic/Collision/PSSphereSweep.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Tools/Lib/ShapeCases/ShapeCases.h"
#include "Tools/Lib/colmapwriter/HullWriter.h"

namespace {

using shapecases::Lcg;
using shapecases::RandomPose;

// One benchmark iteration runs all 1000 cases, so a reported time in microseconds reads directly
// as nanoseconds per case: 500 us for the batch is 500 ns a pair.
constexpr int kPairs = 1000;
constexpr int kHulls = 64;

// BUMatrix keeps its axes in rows 0-2 and the position in row 3, while Bullet multiplies column
// vectors, so the 3x3 part is transposed: m[0][1] lands in row 1, column 0. Passed straight
// through, every rotation would be inverted.
btTransform ToBullet(const BUMatrix& m) {
    btMatrix3x3 b(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2], m.m[2][2]);
    return btTransform(b, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

PSEnvColTriangle MakeTriangle(const BUVector3& a, const BUVector3& b, const BUVector3& c) {
    return shapecases::EnvTriangle(a, b, c, PSEnvColTriangle::kTwoSided);
}

// Random hulls (12 points each), ours and Bullet's over the same support points and margin.
struct Hulls {
    // The deleter is a function pointer because the definitions are given back through Release()
    // rather than delete. Entry i here, in bt and in size is the same hull.
    std::vector<std::unique_ptr<PSConvexHullDefData, void (*)(PSConvexHullDefData*)>> defs;
    std::vector<std::unique_ptr<btConvexHullShape>> bt;
    // Half the diagonal of each hull's box, which HullPairs uses as a radius when it spaces two
    // hulls.
    std::vector<float> size;
    Hulls() {
        // Runs before any definition is attached to a primitive, since users get their definitions
        // through SharedHulls().
        PSColConvexHull::StaticInit();
        Lcg r{4242};
        // Counts accepted hulls, not attempts: a point cloud that gives no hull, or a block that
        // fails to load, is skipped and the next random cloud is tried. The three arrays grow only
        // once a hull has passed both tests, which keeps their indices in step.
        while (defs.size() < size_t(kHulls)) {
            std::vector<tools::HullPoint> pts;
            const float s = r.Range(0.4f, 1.0f);
            for (int i = 0; i < 12; ++i) pts.push_back({r.Range(-s, s), r.Range(-s, s), r.Range(-s, s)});
            const std::vector<uint8_t> block = tools::MakeHullFromPoints(pts);
            if (block.empty()) continue;
            PSConvexHullDefData* d = new PSConvexHullDefData;
            if (!d->LoadBlock(block.data(), block.size(), nullptr)) {
                d->Release();
                continue;
            }
            defs.emplace_back(d, [](PSConvexHullDefData* p) { p->Release(); });
            auto b = std::make_unique<btConvexHullShape>();
            // Bullet gets the support vertices of the loaded definition, not the 12 random points,
            // so both sides test what the writer and loader made of the cloud. Passing false puts
            // off the bounding box, which is then computed once after the last point.
            for (uint32_t i = 0; i < d->Def().uiVertexCount; ++i) {
                const BUVector3& v = d->Def().pSupportVertices[i];
                b->addPoint(btVector3(v.x, v.y, v.z), false);
            }
            b->recalcLocalAabb();
            b->setMargin(PSColConvexHull::kMargin);
            bt.push_back(std::move(b));
            size.push_back(d->Def().vBoxHalfExtents.Length());
        }
    }
};

// HullPairs calls this from its constructor, so the hulls are complete before any static HullPairs
// is. Statics are destroyed in reverse order, so the definitions outlive the pairs that point at
// them.
Hulls& SharedHulls() {
    static Hulls h;
    return h;
}

// Hull pairs: separated (gap > 0) or overlapping (gap < 0).
struct HullPairs {
    std::vector<PSColConvexHull> a, b;
    std::vector<int> ia, ib;
    // Only the sign of a negative gap matters. With sizes 1.0 and 0.8, a gap of 0.5 puts the
    // origins 2.3 apart, while -1 draws a distance of 5% to 30% of 1.8, that is 0.09 to 0.54. The
    // seed is fixed, so two objects built with the same gap hold the same pairs.
    explicit HullPairs(float gap) : a(kPairs), b(kPairs) {
        Hulls& h = SharedHulls();
        Lcg r{4242};
        for (int i = 0; i < kPairs; ++i) {
            // The modulo folds an index of 64 back to 0 should the product ever reach it. Both
            // indices may name the same hull, which is fine because each side has a pose of its
            // own.
            const int x = int(r.Next() * kHulls) % kHulls, y = int(r.Next() * kHulls) % kHulls;
            BUVector3 dir(r.Range(-1, 1), r.Range(-1, 1), r.Range(-1, 1));
            dir.Normalize();
            const float d = gap > 0 ? h.size[x] + h.size[y] + gap : r.Range(0.05f, 0.3f) * (h.size[x] + h.size[y]);
            ia.push_back(x);
            ib.push_back(y);
            a[i].SetHullDef(&h.defs[x]->Def());
            b[i].SetHullDef(&h.defs[y]->Def());
            BUFrame fa, fb;
            fa.mMatrix = RandomPose(r, BUVector3(0, 0, 0));
            // The first hull sits at the origin, so d is the distance between the two origins
            // along a random direction.
            fb.mMatrix = RandomPose(r, dir * d);
            fa.mLocalMatrix.SetIdentity();
            fb.mLocalMatrix.SetIdentity();
            BUMatrix id;
            id.SetIdentity();
            // OurDistance and BulletDistance both read the pose back through GetTransform() after
            // this call, so Bullet is given the very transform the engine tests with.
            a[i].PrecalcData(&fa, nullptr, id, false);
            b[i].PrecalcData(&fb, nullptr, id, false);
        }
    }
};

// Serves the separated and the overlapping pairs alike. The huge squared limit keeps distant pairs
// from being cut off, and the distance is taken from the pair object, not from the contact record.
float OurDistance(PSColConvexHull& a, PSColConvexHull& b, bool& ok) {
    PSGJKClosesPointInput in;
    in.fMaximumDistanceSquared = 1e30f;
    in.mTransformA = a.GetTransform();
    in.mTransformB = b.GetTransform();
    PSGJKPair pair(&a, &b);
    PSCheckColPrimVsPrim rec;
    ok = pair.GetClosestPoints(in, rec, nullptr, false);
    return pair.mfDistance;
}

// The penetration solver is there for overlapping pairs, whose depth Bullet reports as a negative
// distance. Solver, simplex and collector are made anew for each call, so no pair starts from the
// state of the one before.
float BulletDistance(btConvexHullShape* a, btConvexHullShape* b, const BUMatrix& ta, const BUMatrix& tb, bool& ok) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector det(a, b, &simplex, &epa);
    btDiscreteCollisionDetectorInterface::ClosestPointInput in;
    in.m_transformA = ToBullet(ta);
    in.m_transformB = ToBullet(tb);
    btPointCollector out;
    det.getClosestPoints(in, out, nullptr);
    ok = out.m_hasResult;
    return float(out.m_distance);
}

void CrossCheck(HullPairs& p, const char* what) {
    Hulls& h = SharedHulls();
    int bad = 0;
    for (int i = 0; i < kPairs; ++i) {
        bool o1 = false, o2 = false;
        const float d1 = OurDistance(p.a[i], p.b[i], o1);
        const float d2 = BulletDistance(h.bt[p.ia[i]].get(), h.bt[p.ib[i]].get(), p.a[i].GetTransform(),
                                        p.b[i].GetTransform(), o2);
        // A pair also counts as different when just one side reports a result, whatever the two
        // distances say.
        if (o1 != o2 || std::fabs(d1 - d2) > 1e-3f) {
            // Prints no more than the first five differing pairs, and only when the variable is
            // set. The count goes on regardless.
            if (bad < 5 && std::getenv("VK_BENCH_VERBOSE"))
                std::fprintf(stderr, "%s pair %d: ours %d %g, Bullet %d %g\n", what, i, int(o1), double(d1), int(o2),
                             double(d2));
            ++bad;
        }
    }
    // In whole numbers, 10 bad pairs of 1000 still pass (1000 > 1000 is false) and 11 abort.
    if (bad * 100 > kPairs) {
        std::fprintf(stderr, "bench_Convex: %s: %d of %d pairs differ from Bullet by more than 1e-3\n", what, bad,
                     kPairs);
        std::abort();
    }
}

void BM_Ours_GJKDistance(benchmark::State& st) {
    static HullPairs p(0.5f);
    // The benchmark library may call this function several times while it settles the iteration
    // count. As the initialiser of a static, the check runs on the first call only, and ahead of
    // the timed loop.
    static bool checked = (CrossCheck(p, "GJK distance"), true);
    (void)checked;
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            bool ok;
            benchmark::DoNotOptimize(OurDistance(p.a[i], p.b[i], ok));
        }
}
void BM_Bullet_GJKDistance(benchmark::State& st) {
    // A separate object from the one in the engine's benchmark, but the same gap and seed give it
    // the same pairs.
    static HullPairs p(0.5f);
    Hulls& h = SharedHulls();
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            bool ok;
            // The conversion of both transforms happens inside BulletDistance and is therefore
            // timed with the query.
            benchmark::DoNotOptimize(BulletDistance(h.bt[p.ia[i]].get(), h.bt[p.ib[i]].get(), p.a[i].GetTransform(),
                                                    p.b[i].GetTransform(), ok));
        }
}
void BM_Ours_EPA(benchmark::State& st) {
    // The negative gap selects overlapping pairs, so the same OurDistance call now has to find a
    // depth.
    static HullPairs p(-1.0f);
    static bool checked = (CrossCheck(p, "EPA depth"), true);
    (void)checked;
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            bool ok;
            benchmark::DoNotOptimize(OurDistance(p.a[i], p.b[i], ok));
        }
}
void BM_Bullet_EPA(benchmark::State& st) {
    // Same sign and seed as the engine's run, hence the same overlapping pairs.
    static HullPairs p(-1.0f);
    Hulls& h = SharedHulls();
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            bool ok;
            benchmark::DoNotOptimize(BulletDistance(h.bt[p.ia[i]].get(), h.bt[p.ib[i]].get(), p.a[i].GetTransform(),
                                                    p.b[i].GetTransform(), ok));
        }
}

// Shapes against triangles: each case a triangle under the shape, touching or near.
struct TriangleCases {
    std::vector<PSEnvColTriangle> tris;
    std::vector<std::unique_ptr<btTriangleShape>> bt;
    std::vector<BUMatrix> poses;
    TriangleCases() {
        Lcg r{4242};
        for (int i = 0; i < kPairs; ++i) {
            // The corners lie on three sides of the origin at heights within 0.3 of zero. The pose
            // below sits 0.3 to 0.8 up and at most 0.5 off to each side, which keeps the shapes
            // close to the face.
            const BUVector3 a(r.Range(-3, -1), r.Range(-0.3f, 0.3f), r.Range(-3, -1));
            const BUVector3 b(r.Range(-1, 1), r.Range(-0.3f, 0.3f), r.Range(1, 3));
            const BUVector3 c(r.Range(1, 3), r.Range(-0.3f, 0.3f), r.Range(-3, -1));
            tris.push_back(MakeTriangle(a, b, c));
            bt.push_back(std::make_unique<btTriangleShape>(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z),
                                                            btVector3(c.x, c.y, c.z)));
            // Bullet's default margin would thicken the triangle and shorten each distance by that
            // amount.
            bt.back()->setMargin(0.0f);
            poses.push_back(RandomPose(r, BUVector3(r.Range(-0.5f, 0.5f), r.Range(0.3f, 0.8f), r.Range(-0.5f, 0.5f))));
        }
    }
};

TriangleCases& SharedTriangles() {
    static TriangleCases t;
    return t;
}

void BM_Ours_CapsuleTriangle(benchmark::State& st) {
    TriangleCases& t = SharedTriangles();
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            // Rows of the pose are its axes, so row 1 times 0.5 is half the capsule's core segment
            // along its own Y. That matches Bullet's capsule of radius 0.3 and height 1.0, where
            // the height runs between the cap centres and leaves out the caps: 1.6 from end to
            // end.
            TestSweptSphereStaticColWithEnvData in{t.poses[i].GetPosition(), t.poses[i].GetRow(1) * 0.5f, 0.3f,
                                                   &t.tris[i], 0.04f};
            PSColTestContactInfo out[8];
            benchmark::DoNotOptimize(TestSweptSphereStaticColWithEnv(in, out));
        }
}
void BM_Bullet_CapsuleTriangle(benchmark::State& st) {
    TriangleCases& t = SharedTriangles();
    // One capsule serves all cases because only the transform changes. The triangles' corners are
    // already in world space, so their transform is the identity.
    btCapsuleShape capsule(0.3f, 1.0f);
    btTransform id;
    id.setIdentity();
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver epa;
            btGjkPairDetector det(&capsule, t.bt[i].get(), &simplex, &epa);
            btDiscreteCollisionDetectorInterface::ClosestPointInput in;
            in.m_transformA = ToBullet(t.poses[i]);
            in.m_transformB = id;
            btPointCollector out;
            det.getClosestPoints(in, out, nullptr);
            benchmark::DoNotOptimize(out.m_distance);
        }
}
void BM_Ours_HullTriangle(benchmark::State& st) {
    TriangleCases& t = SharedTriangles();
    Hulls& h = SharedHulls();
    std::vector<PSColConvexHull> hulls(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        // Hulls are reused in turn, so case 64 takes hull 0 again. The Bullet run uses the same
        // index, and so puts the same hull against the same triangle.
        hulls[i].SetHullDef(&h.defs[i % kHulls]->Def());
        BUFrame f;
        f.mMatrix = t.poses[i];
        f.mLocalMatrix.SetIdentity();
        BUMatrix id;
        id.SetIdentity();
        // Done before the loop, so preparing the hull for its pose is not in the engine's figure.
        hulls[i].PrecalcData(&f, nullptr, id, false);
    }
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            PSColTestContactInfo out[8];
            benchmark::DoNotOptimize(hulls[i].CheckEnvColRB(&t.tris[i], 0.04f, out));
        }
}
void BM_Bullet_HullTriangle(benchmark::State& st) {
    TriangleCases& t = SharedTriangles();
    Hulls& h = SharedHulls();
    btTransform id;
    id.setIdentity();
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver epa;
            btGjkPairDetector det(h.bt[i % kHulls].get(), t.bt[i].get(), &simplex, &epa);
            btDiscreteCollisionDetectorInterface::ClosestPointInput in;
            // Unlike the engine's hulls, which are posed beforehand, the transform is converted
            // here within the timed loop.
            in.m_transformA = ToBullet(t.poses[i]);
            in.m_transformB = id;
            btPointCollector out;
            det.getClosestPoints(in, out, nullptr);
            benchmark::DoNotOptimize(out.m_distance);
        }
}

// A sphere of radius 0.3 swept 4 units down onto each triangle.
void BM_Ours_SphereSweep(benchmark::State& st) {
    TriangleCases& t = SharedTriangles();
    // Called before the first sphere is constructed.
    PSColSphere::StaticInit();
    std::vector<PSColSphere> spheres(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        BUMatrix m;
        m.SetIdentity();
        // Poses lie 0.3 to 0.8 up, so the centre starts at 2.3 to 2.8 and the motion of -4 ends it
        // at -1.7 to -1.2. Triangle heights stay within 0.3 of zero, so the sphere begins wholly
        // above and ends wholly below them.
        m.SetRow(3, t.poses[i].GetPosition() + BUVector3(0, 2, 0));
        spheres[i].SetTransform(m);
        spheres[i].SetRadius(0.3f);
    }
    PSCheckColIn in;
    in.vMotion = BUVector3(0, -4, 0);
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            // A fresh result for each case keeps a hit on one triangle from carrying over to the
            // next.
            PSCheckColOut out;
            benchmark::DoNotOptimize(spheres[i].CheckEnvCol(&t.tris[i], in, out));
        }
}
void BM_Bullet_SphereSweep(benchmark::State& st) {
    TriangleCases& t = SharedTriangles();
    btSphereShape sphere(0.3f);
    btTransform id;
    id.setIdentity();
    for (auto _ : st)
        for (int i = 0; i < kPairs; ++i) {
            btVoronoiSimplexSolver simplex;
            // Bullet's cast takes start and end transforms where the engine takes a start and a
            // motion. The points 2 above and 2 below the pose give the same path, and the triangle
            // stands still because both of its transforms are the identity.
            btGjkConvexCast cast(&sphere, t.bt[i].get(), &simplex);
            btTransform from, to;
            from.setIdentity();
            to.setIdentity();
            const BUVector3 p = t.poses[i].GetPosition();
            from.setOrigin(btVector3(p.x, p.y + 2, p.z));
            to.setOrigin(btVector3(p.x, p.y - 2, p.z));
            btConvexCast::CastResult res;
            benchmark::DoNotOptimize(cast.calcTimeOfImpact(from, to, id, id, res));
        }
}

}  // namespace

// Each engine benchmark is registered just ahead of its Bullet counterpart, so the two figures to
// compare come out on neighbouring lines.
BENCHMARK(BM_Ours_GJKDistance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_GJKDistance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_EPA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_EPA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_CapsuleTriangle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_CapsuleTriangle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_HullTriangle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_HullTriangle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_SphereSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_SphereSweep)->Unit(benchmark::kMicrosecond);
