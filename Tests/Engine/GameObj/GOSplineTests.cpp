// Spline objects: sample and segment counts, queries against a dense brute-force evaluation of
// the same curves (position at a distance with and without a cursor, nearest point with axis
// weights, first sphere contact, tangents), editing, copies, run-time splines and the guards
// against empty splines and coincident nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/Package/PKPackage.h"
#include "GOTestWorld.h"
#include "Tools/Lib/GameObjFixtures/SplineReference.h"

namespace {

using tools::SplineReference;

// Builds a spline from control nodes and hands it to the caller, who must delete it. Several tests
// pass a temporary vector that dies right after this call, so they rely on LoadDynamic keeping no
// pointer into the nodes.
GOSpline* Build(const std::vector<BSplinePoint>& nodes, bool looped, uint32_t subdivisions,
                const BUVector3& at = BUVector3(0, 0, 0)) {
    GOSpline::StaticInit();
    auto* s = new GOSpline(0);
    BSplineDefinition d;
    d.pPoints = nodes.data();
    d.uiPointCount = uint32_t(nodes.size());
    d.uiSubdivisions = subdivisions;
    d.uiFlags = looped ? BSplineDefinition::kFlag_Looped : 0u;
    // Entries 9 to 11 hold the translation. The world-space flag is not set, so the nodes count as
    // local points and `at` shifts the whole curve.
    d.afTransform[9] = at.x;
    d.afTransform[10] = at.y;
    d.afTransform[11] = at.z;
    EXPECT_TRUE(s->LoadDynamic(d, 0));
    return s;
}

// An L-shaped test path in the plane y = 0. Each node gives its position, then the handle before
// it and the handle after it, all one unit away. The handle after the corner points along x while
// the path turns towards z, so the second segment is curved.
std::vector<BSplinePoint> Line3() {
    return {{BUVector3(0, 0, 0), BUVector3(-1, 0, 0), BUVector3(1, 0, 0)},
            {BUVector3(10, 0, 0), BUVector3(9, 0, 0), BUVector3(11, 0, 0)},
            {BUVector3(10, 0, 10), BUVector3(10, 0, 9), BUVector3(10, 0, 11)}};
}

// Rejects both NaN and infinity, the usual results of normalising a step of length 0.
bool Finite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Checks the sampling on the three-node path, open and looped, together with the bookkeeping of
// distances.
TEST(GOSpline, SamplesSegmentsAndLengths) {
    struct Case {
        const char* name;
        bool looped;
        uint32_t subdivisions;
        uint32_t samples;
        uint32_t segments;
    };
    // Each node gives a sample and each segment adds its subdivisions. Open with 2 subdivisions: 3
    // + 2 * 2 = 7 samples; looped, with a third segment back to the start: 3 + 3 * 2 = 9. Without
    // subdivisions both have 3 samples, but the loop still counts 3 segments.
    const Case cases[] = {
        {"open, 3 nodes, 2 subdivisions", false, 2, 7, 2},
        {"looped, 3 nodes, 2 subdivisions", true, 2, 9, 3},
        {"open, no subdivisions", false, 0, 3, 2},
        {"looped, no subdivisions", true, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOSpline* s = Build(Line3(), c.looped, c.subdivisions);
        EXPECT_EQ(s->GetSampleCount(), c.samples);
        EXPECT_EQ(s->GetSegmentCount(), c.segments);
        const GOSplineSample* samples = s->GetSamples();
        float sumNodes = 0.0f;
        for (uint32_t i = 0; i < s->GetNodeCount(); ++i) sumNodes += s->GetNodes()[i].fLength;
        const float last = samples[c.samples - 1].fDistance;
        // The step from the last sample back to the first is in no sample's distance and in no
        // node's length. A loop adds it to the total length alone: without subdivisions it runs
        // from (10, 0, 10) to the origin, about 14.14.
        const float closing = (samples[0].vPosition - samples[c.samples - 1].vPosition).Length();
        EXPECT_FLOAT_EQ(sumNodes, last) << "node lengths add up to the last sample's distance";
        EXPECT_FLOAT_EQ(s->GetTotalLength(), c.looped ? last + closing : last);
        EXPECT_TRUE(s->Validate());
        delete s;
    }
}

// Walks each curve in 201 steps and compares position and tangent with the dense reference, once
// searching from scratch and once with a cursor.
TEST(GOSpline, PositionAtDistanceMatchesTheDenseCurve) {
    struct Case {
        const char* name;
        std::vector<BSplinePoint> nodes;
        bool looped;
        uint32_t subdivisions;
        float tolerance;  // chord error of the sampling
    };
    // The sampled curve is a chain of chords, whose error shrinks with the square of the step.
    // Four times the subdivisions cut it to about a sixteenth, so the 64-step row can ask for a
    // tolerance ten times tighter.
    const Case cases[] = {
        {"demo loop, 16 subdivisions", tools::DemoSplineNodes(), true, 16, 0.02f},
        {"demo loop, 64 subdivisions", tools::DemoSplineNodes(), true, 64, 0.002f},
        {"wavy open, 16 subdivisions", tools::WavySplineNodes(20), false, 16, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference is built from the untransformed nodes, so the offset has to be added to
        // its positions. Tangents are not affected by it.
        const BUVector3 offset(5, -2, 3);
        GOSpline* s = Build(c.nodes, c.looped, c.subdivisions, offset);
        EXPECT_TRUE(s->Validate());
        const SplineReference ref(c.nodes, c.looped);
        EXPECT_NEAR(s->GetTotalLength(), ref.Length(), ref.Length() * 0.01);
        // One cursor serves the whole walk, so each query starts from what the previous one left
        // behind.
        BSplineCursor cursor;
        for (int i = 0; i <= 200; ++i) {
            SCOPED_TRACE(i);
            const float f = float(i) / 200.0f;
            BUVector3 p, pc, t, tc;
            const uint32_t plain = s->GetPosAbsolute(f * s->GetTotalLength(), &p, &t, nullptr);
            const uint32_t cursored = s->GetPosAbsolute(f * s->GetTotalLength(), &pc, &tc, &cursor);
            EXPECT_EQ(plain, cursored);
            EXPECT_EQ(p, pc) << "a cursor changes the search, not the answer";
            // Both curves are asked at the same fraction of their own length. The chords are
            // slightly shorter than the true curve, and using the same absolute distance would let
            // that difference build up towards the end.
            const BUVector3 q = ref.PositionAt(double(f) * ref.Length()) + offset;
            EXPECT_LT((p - q).Length(), c.tolerance);
            const BUVector3 rt = ref.TangentAt(double(f) * ref.Length());
            EXPECT_NEAR(t.Length(), 1.0f, 1e-4f);
            EXPECT_GT(t.Dot(rt), 0.95f) << "tangent within about 18 degrees of the curve's";
        }
        delete s;
    }
}

TEST(GOSpline, CursorSequencesGiveThePlainAnswers) {
    struct Case {
        const char* name;
        bool looped;
        std::vector<float> fractions;
    };
    // The rows drive the cursor through small steps, long jumps and reversals, and through
    // fractions outside 0 to 1, where the query is answered from an end of the spline. After such
    // an end the next query must find its way back into the middle.
    const Case cases[] = {
        {"forward", false, {0.01f, 0.02f, 0.2f, 0.21f, 0.5f, 0.9f, 0.99f}},
        {"backward", false, {0.99f, 0.8f, 0.79f, 0.3f, 0.05f, 0.0f}},
        {"jumps", false, {0.5f, 0.1f, 0.9f, 0.0001f, 0.6f, 0.59f}},
        {"past the end and back", false, {0.9f, 1.5f, 0.7f, 1.0f, 0.95f}},
        {"looped wrap then middle", true, {0.9f, 1.2f, 0.6f, 0.61f, 0.3f}},
        {"looped start then far", true, {-1.0f, 0.75f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOSpline* s = Build(tools::WavySplineNodes(30), c.looped, 6);
        // The cursor lives for the whole row. Making a new one for each fraction would test
        // nothing beyond the first lookup.
        BSplineCursor cursor;
        for (float f : c.fractions) {
            SCOPED_TRACE(f);
            const float x = f * s->GetTotalLength();
            BUVector3 p, pc;
            // The plain query takes no cursor and so leaves the sequence alone. Its result is the
            // expected value, compared exactly.
            EXPECT_EQ(s->GetPosAbsolute(x, &p, nullptr, nullptr), s->GetPosAbsolute(x, &pc, nullptr, &cursor));
            EXPECT_EQ(p, pc);
        }
        delete s;
    }
}

// Queries before the start and past the end, for both kinds of spline, and what they leave in the
// cursor.
TEST(GOSpline, EndsOfOpenAndLoopedSplines) {
    for (bool looped : {false, true}) {
        SCOPED_TRACE(looped ? "looped" : "open");
        GOSpline* s = Build(Line3(), looped, 4);
        const GOSplineSample* samples = s->GetSamples();
        const uint32_t m = s->GetSampleCount();
        BUVector3 p;
        BSplineCursor cursor;
        // A distance below 0 is held at the start: the answer is sample 0, and the cursor stores
        // 0, not -3.
        EXPECT_EQ(s->GetPosAbsolute(-3.0f, &p, nullptr, &cursor), 0u);
        EXPECT_EQ(p, samples[0].vPosition);
        EXPECT_EQ(cursor.fLastDistance, 0.0f);
        const uint32_t r = s->GetPosAbsolute(s->GetTotalLength() + 5.0f, &p, nullptr, &cursor);
        // Past the end an open spline stays on its last sample: 3 + 2 * 4 = 11 samples give index
        // 10. A loop answers with its first sample. It does not wrap the distance, which would
        // land 5 units into the loop.
        EXPECT_EQ(r, looped ? 0u : m - 1);
        EXPECT_EQ(p, looped ? samples[0].vPosition : samples[m - 1].vPosition);
        EXPECT_EQ(cursor.pSpline, s);
        // The cursor records the spline and its update stamp. These two values let a later query
        // tell whether the cursor still applies.
        EXPECT_EQ(cursor.iUpdateStamp, s->GetUpdateStamp());
        delete s;
    }
}

// Two splines with equal nodes share one cursor, and then one of them is rebuilt. In both cases a
// query with the outdated cursor must give the same answer as one without.
TEST(GOSpline, CursorOfAnotherSplineOrRebuildIsIgnored) {
    GOSpline* a = Build(tools::WavySplineNodes(10), false, 4);
    GOSpline* b = Build(tools::WavySplineNodes(10), false, 4);
    BSplineCursor cursor;
    // Leaves the cursor near the end of `a`, far from the distance 0.1 asked of `b`, so a position
    // wrongly reused would be a long way off. Both output pointers may be null.
    a->GetPosAbsolute(a->GetTotalLength() * 0.9f, nullptr, nullptr, &cursor);
    BUVector3 p, q;
    const float x = b->GetTotalLength() * 0.1f;
    EXPECT_EQ(b->GetPosAbsolute(x, &p, nullptr, &cursor), b->GetPosAbsolute(x, &q, nullptr, nullptr));
    EXPECT_EQ(p, q);
    EXPECT_EQ(cursor.pSpline, b) << "the cursor now belongs to b";
    const int32_t stamp = b->GetUpdateStamp();
    // Moving a node rebuilds the samples and changes the stamp, which outdates the cursor although
    // it still names `b`. The same x is then asked again on the changed curve.
    b->SetNodePosition(3, BUVector3(12, 5, 0), BUVector3(11, 5, 0), BUVector3(13, 5, 0), false, true);
    EXPECT_NE(b->GetUpdateStamp(), stamp);
    EXPECT_EQ(b->GetPosAbsolute(x, &p, nullptr, &cursor), b->GetPosAbsolute(x, &q, nullptr, nullptr));
    EXPECT_EQ(p, q);
    delete a;
    delete b;
}

// Compares the nearest point on the sampled loop with a dense search over the same curve. A weight
// of 0 removes that axis from the distance, so (1, 0, 1) searches in the ground plane.
TEST(GOSpline, NearestPointWithAxisWeights) {
    struct Case {
        const char* name;
        BUVector3 weights;
        BUVector3 point;
    };
    const Case cases[] = {
        {"above the loop", BUVector3(1, 1, 1), BUVector3(3, 9, 2)},
        {"below and outside", BUVector3(1, 1, 1), BUVector3(-12, -4, 7)},
        {"outside the loop", BUVector3(1, 1, 1), BUVector3(20, 1, -3)},
        {"ground plane, high above", BUVector3(1, 0, 1), BUVector3(-10, 50, 9)},
        {"ground plane, low below", BUVector3(1, 0, 1), BUVector3(-10, -50, 9)},
        {"x only", BUVector3(1, 0, 0), BUVector3(-14, 0, 0)},
        {"on a node", BUVector3(1, 1, 1), BUVector3(0, 4, 15)},
    };
    const std::vector<BSplinePoint> nodes = tools::DemoSplineNodes();
    GOSpline* s = Build(nodes, true, 32);
    const SplineReference ref(nodes, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUVector3 nearest, tangent;
        const float frac = s->GetNearestPoint(c.weights, c.point, &nearest, &tangent);
        const double dense = ref.NearestDistance(c.weights, c.point);
        const BUVector3 onCurve = ref.PositionAt(dense);
        // Same weighted distance to the point (the nearest point may differ where the
        // distance is flat, so compare the distances, not the places).
        auto weighted = [&](const BUVector3& q) {
            const BUVector3 d = c.point - q;
            return std::sqrt(d.x * d.x * c.weights.x * c.weights.x + d.y * d.y * c.weights.y * c.weights.y +
                             d.z * d.z * c.weights.z * c.weights.z);
        };
        EXPECT_NEAR(weighted(nearest), weighted(onCurve), 0.02f);
        // GetNearestPoint returns a fraction of the total length, while the reference returns a
        // distance along its own, slightly longer curve. The reference value is scaled to the
        // spline's length before the two are compared.
        EXPECT_NEAR(frac * s->GetTotalLength(), float(dense) * s->GetTotalLength() / float(ref.Length()), 0.5f);
        EXPECT_NEAR(tangent.Length(), 1.0f, 1e-4f);
    }
    // Just behind the start of the loop, on its closing step: the distance wraps to the end and
    // the tangent is the closing segment's near its end.
    {
        const double back = ref.Length() - 0.3;
        // The point sits 0.3 before the end of the loop and is raised by 0.5. An answer close to 1
        // shows that the closing step belongs to the search; without it the nearest place could be
        // no later than the last sample.
        const BUVector3 q = ref.PositionAt(back) + BUVector3(0.0f, 0.5f, 0.0f);
        BUVector3 nearest, tangent;
        const float frac = s->GetNearestPoint(BUVector3(1, 1, 1), q, &nearest, &tangent);
        EXPECT_GT(frac, 0.99f);
        EXPECT_GT(tangent.Dot(ref.TangentAt(back)), 0.95f);
    }
    // Weights (1, 0, 1) ignore height: the same answer at any height.
    const float low = s->GetNearestPoint(BUVector3(1, 0, 1), BUVector3(5, -100, 5), nullptr, nullptr);
    const float high = s->GetNearestPoint(BUVector3(1, 0, 1), BUVector3(5, 100, 5), nullptr, nullptr);
    EXPECT_EQ(low, high);
    delete s;
}

// Checks where the curve first meets a sphere. The result is a fraction of the total length, or
// exactly -1 if there is no contact.
TEST(GOSpline, FirstContactWithASphere) {
    const std::vector<BSplinePoint> nodes = tools::WavySplineNodes(12);
    GOSpline* s = Build(nodes, false, 16);
    const SplineReference ref(nodes, false);
    struct Case {
        const char* name;
        float fraction;   // centre near the curve point at this fraction
        BUVector3 shift;  // moved off the curve by this
        float radius;
    };
    // The shift decides how the sphere meets the nearby curve: 0.2 against radius 0.8 lets the
    // curve pass through, 1.0 against 1.5 cuts it off centre, and 6.0 against 1.0 is meant to
    // miss. The last two rows put the centre on an end of the curve, so that end lies inside the
    // sphere.
    const Case cases[] = {
        {"small sphere on the curve", 0.3f, BUVector3(0, 0.2f, 0), 0.8f},
        {"large sphere", 0.6f, BUVector3(0, 0, 0), 5.0f},
        {"sphere beside the curve", 0.45f, BUVector3(0, 0, 1.0f), 1.5f},
        {"sphere that misses", 0.5f, BUVector3(0, 0, 6.0f), 1.0f},
        {"sphere around the start", 0.0f, BUVector3(0, 0, 0), 2.0f},
        {"sphere around the end", 1.0f, BUVector3(0, 0, 0), 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BUVector3 centre = ref.PositionAt(double(c.fraction) * ref.Length()) + c.shift;
        const float got = s->GetContactWithSphere(BUSphere(centre, c.radius));
        const double entry = ref.FirstEntry(centre, c.radius);
        // The reference reports a miss with a negative number, and that value decides which check
        // applies, not the name of the row.
        if (entry < 0.0) {
            EXPECT_EQ(got, -1.0f);
        } else {
            // The fraction is turned into a distance and the reference entry scaled to the
            // spline's length, since the two curves differ a little in length.
            EXPECT_NEAR(got * s->GetTotalLength(), float(entry) * s->GetTotalLength() / float(ref.Length()), 0.15f);
        }
    }
    EXPECT_EQ(s->GetContactWithSphere(BUSphere(BUVector3(0, 500, 0), 3.0f)), -1.0f);
    delete s;
}

// Moving the object marks the spline as dirty and leaves the samples for later; the next query
// refreshes them before it answers.
TEST(GOSpline, MovingTheObjectMovesTheQueries) {
    GOSpline* s = Build(Line3(), false, 4);
    BUVector3 before;
    s->GetPosAbsolute(5.0f, &before, nullptr, nullptr);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0, 7, 0));
    s->SetPos(m, false, true, false);
    EXPECT_TRUE(s->GetSplineFlags() & GOSpline::kSplineFlag_Dirty);
    BUVector3 after;
    // This query does the refresh, so the dirty flag is gone afterwards and the point found at
    // distance 5 has risen by 7.
    s->GetPosAbsolute(5.0f, &after, nullptr, nullptr);
    EXPECT_FALSE(s->GetSplineFlags() & GOSpline::kSplineFlag_Dirty);
    EXPECT_NEAR(after.y - before.y, 7.0f, 1e-5f);
    // The path lies in the plane y = 0, so the bounding sphere's centre started at height 0 and
    // must now be at 7.
    EXPECT_NEAR(s->GetSphereCentre().y, 7.0f, 1e-5f);
    delete s;
}

// Covers splines without nodes and splines of length 0, where fractions and tangents would
// otherwise be worked out by dividing by 0.
TEST(GOSpline, EmptySplinesAreRefusedAndCoincidentNodesStayFinite) {
    GOSpline::StaticInit();
    GOSpline empty(0);
    BSplineDefinition none;
    EXPECT_FALSE(empty.LoadDynamic(none, 0)) << "no points";
    EXPECT_FALSE(empty.UpdateSpline(0, 4)) << "0 nodes";
    EXPECT_EQ(empty.GetSampleCount(), 0u);
    BUVector3 p(1, 2, 3);
    // Queries on an empty spline return fixed values: index 0, fraction 0 and -1 for no contact.
    // Callers can therefore ask before any nodes exist.
    EXPECT_EQ(empty.GetPosAbsolute(1.0f, &p, nullptr, nullptr), 0u);
    EXPECT_EQ(empty.GetNearestPoint(BUVector3(1, 1, 1), p, nullptr, nullptr), 0.0f);
    EXPECT_EQ(empty.GetContactWithSphere(BUSphere(p, 1.0f)), -1.0f);

    struct Case {
        const char* name;
        uint32_t count;
        bool looped;
    };
    const Case cases[] = {
        {"two coincident nodes", 2, false},
        {"three coincident nodes looped", 3, true},
        {"one node", 1, false},
        {"one node looped", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BUVector3 q(4, 4, 4);
        // Position and both handles are the same point, so all samples coincide and not just the
        // nodes.
        std::vector<BSplinePoint> nodes(c.count, BSplinePoint{q, q, q});
        GOSpline* s = Build(nodes, c.looped, 3);
        EXPECT_EQ(s->GetTotalLength(), 0.0f);
        BUVector3 pos(0, 0, 0), tan(0, 0, 0), nearest(0, 0, 0), ntan(0, 0, 0);
        BSplineCursor cursor;
        // With a total length of 0 these distances lie before, exactly at and past the end. Each
        // must give the one point there is, and a finite tangent although no step has a direction.
        for (float x : {-1.0f, 0.0f, 0.5f, 10.0f}) {
            s->GetPosAbsolute(x, &pos, &tan, &cursor);
            EXPECT_TRUE(Finite(pos));
            EXPECT_TRUE(Finite(tan));
            EXPECT_EQ(pos, q);
        }
        // The returned fraction is a distance over the total length, which would be 0 / 0 here;
        // the check asks for a finite number.
        const float f = s->GetNearestPoint(BUVector3(1, 1, 1), BUVector3(0, 0, 0), &nearest, &ntan);
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_TRUE(Finite(nearest));
        EXPECT_TRUE(Finite(ntan));
        const float contact = s->GetContactWithSphere(BUSphere(q, 1.0f));
        EXPECT_TRUE(std::isfinite(contact));
        delete s;
    }
    // Two coincident nodes inside a longer spline: the queries around them stay finite.
    std::vector<BSplinePoint> nodes = tools::WavySplineNodes(5);
    // Copies the whole node including its handles, so two neighbours share their position while
    // the rest of the spline keeps its length.
    nodes[2] = nodes[1];
    GOSpline* s = Build(nodes, false, 4);
    for (int i = 0; i <= 50; ++i) {
        BUVector3 pos, tan;
        // Steps through the spline in fiftieths, both ends included, so queries fall before,
        // around and behind the doubled node.
        s->GetPosAbsolute(s->GetTotalLength() * float(i) / 50.0f, &pos, &tan, nullptr);
        EXPECT_TRUE(Finite(pos) && Finite(tan)) << i;
        BUVector3 nearest, ntan;
        // The point asked for was just taken from the curve, so this also covers a distance of
        // about 0 between point and curve.
        EXPECT_TRUE(std::isfinite(s->GetNearestPoint(BUVector3(1, 1, 1), pos, &nearest, &ntan)));
        EXPECT_TRUE(Finite(nearest) && Finite(ntan)) << i;
    }
    delete s;
}

TEST(GOSpline, HugeSubdivisionsAreRefused) {
    GOSpline::StaticInit();
    // Set up by hand because Build expects loading to succeed.
    auto* s = new GOSpline(0);
    const std::vector<BSplinePoint> nodes = Line3();
    BSplineDefinition d;
    d.pPoints = nodes.data();
    d.uiPointCount = 3;
    // In 32 bits the sample count 3 + 2 * 0xFFFFFFFF would wrap around to 1, which looks like a
    // small valid number. The size therefore has to be refused before such a product is trusted,
    // and no samples may be left behind.
    d.uiSubdivisions = 0xFFFFFFFFu;
    EXPECT_FALSE(s->LoadDynamic(d, 0));
    EXPECT_EQ(s->GetSampleCount(), 0u);
    delete s;
}

TEST(GOSpline, EditingNodes) {
    GOSpline* s = Build(Line3(), false, 2);
    const BSplinePoint extra{BUVector3(20, 0, 10), BUVector3(19, 0, 10), BUVector3(21, 0, 10)};
    struct Case {
        const char* name;
        int op;  // 0 add, 1 remove
        unsigned index;
        bool ok;
        uint32_t nodes;
    };
    // The rows depend on their order: all work on one spline, and each starts with the node count
    // the previous one left. Adding accepts an index up to the count itself, removing needs an
    // index below it, and an open spline keeps at least 2 nodes.
    const Case cases[] = {
        {"add past the end is refused", 0, 4, false, 3},
        {"add at the count appends", 0, 3, true, 4},
        {"add at the front", 0, 0, true, 5},
        {"remove past the end is refused", 1, 5, false, 5},
        {"remove the front", 1, 0, true, 4},
        {"remove down to 3", 1, 1, true, 3},
        {"remove down to 2", 1, 1, true, 2},
        {"remove from 2 nodes is refused", 1, 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ok = c.op == 0 ? s->AddNode(c.index, extra, false) : s->RemoveNode(c.index);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(s->GetNodeCount(), c.nodes);
        // Each edit must resample at once. With 2 subdivisions an open spline of n nodes has n + 2
        // * (n - 1) samples: 5 nodes give 13 and 2 nodes give 4. After a refused edit the old
        // count must still hold.
        EXPECT_EQ(s->GetSampleCount(), c.nodes + 2 * (c.nodes - 1));
        EXPECT_TRUE(s->Validate());
    }
    // With the path as A, B, C and the extra node X, the accepted edits lead to ABCX, XABCX, ABCX,
    // ACX and finally AX. X must be last.
    EXPECT_EQ(s->GetNodes()[s->GetNodeCount() - 1].vPosition, BUVector3(20, 0, 10));
    delete s;
}

class GOSplineWorldTest : public GOTestWorld {};

// Creates splines through the manager, first into the scene package and then into one that is
// still loading, and compares how far each gets in its initialisation.
TEST_F(GOSplineWorldTest, RunTimeSplinesJoinTheSceneOrTheirLoadingPackage) {
    const std::vector<BSplinePoint> nodes = tools::WavySplineNodes(4);
    BSplineDefinition d;
    d.pPoints = nodes.data();
    d.uiPointCount = 4;
    d.uiSubdivisions = 3;
    d.uiParamBlockSize = 16;
    d.uiFlags = BSplineDefinition::kFlag_WorldSpace;
    d.afTransform[9] = 100.0f;  // placed at x = 100, points given in world space
    GOSpline* s = Mgr().CreateDynamicGOSpline(d, kScenePackage);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetIdentifier(), 0u);
    EXPECT_TRUE(s->GetFlags() & kGOFlag_InGOMgrList);
    EXPECT_TRUE(s->GetFlags() & kGOFlag_InitDone);
    EXPECT_TRUE(s->GetFlags() & kGOFlag_PostInitDone);
    EXPECT_FALSE(s->GetFlags() & kGOFlag_Active) << "not activated";
    EXPECT_EQ(s->GetNodes()[1].vPosition.x, nodes[1].vPosition.x - 100.0f) << "converted into local space";
    BUVector3 p;
    // The stored nodes are local, but the query applies the transform again and returns the world
    // position that was given.
    s->GetPosAbsolute(0.0f, &p, nullptr, nullptr);
    EXPECT_EQ(p, nodes[0].vPosition);
    for (uint32_t i = 0; i < 4; ++i) {
        GLParamBlock* block = s->GetNodes()[i].pParamBlock;
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetSize(), 16u);
    }
    // The first four bytes read as 16 in little-endian order, which is the size of the array. Byte
    // 4 is the first one behind them and serves as the marker in the checks below.
    uint8_t data[16] = {16, 0, 0, 0, 9, 9, 9, 9};
    s->SetNodeParamBlock(2, data);
    EXPECT_EQ(static_cast<uint8_t*>(s->GetNodes()[2].pParamBlock->GetData())[4], 9);
    // The next node's block still holds 0 at that place, so the nodes do not share one block.
    EXPECT_EQ(static_cast<uint8_t*>(s->GetNodes()[1].pParamBlock->GetData())[4], 0);

    // A copy is deep: its blocks are its own.
    GOGameObj* copy = Mgr().Copy(s, nullptr, kScenePackage, false, false);
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<GOSpline*>(copy);
    EXPECT_EQ(c->GetNodeCount(), 4u);
    EXPECT_EQ(c->GetSampleCount(), s->GetSampleCount());
    // Different pointers with the same marker byte show that the contents were copied and not the
    // reference. Shared blocks would let an edit of one spline change the other.
    EXPECT_NE(c->GetNodes()[2].pParamBlock, s->GetNodes()[2].pParamBlock);
    EXPECT_EQ(static_cast<uint8_t*>(c->GetNodes()[2].pParamBlock->GetData())[4], 9);
    EXPECT_FLOAT_EQ(c->GetTotalLength(), s->GetTotalLength());

    // Puts the second package into its loading state. A spline created for it is initialised, but
    // it is neither in the manager's list nor through its post-init step.
    mpHeld->ClearStateFlags(kPackageState_Active);
    mpHeld->AddStateFlags(kPackageState_Loading);
    GOSpline* held = Mgr().CreateDynamicGOSpline(d, kHeldPackage);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->GetFlags() & kGOFlag_InGOMgrList) << "the loading package holds it";
    EXPECT_TRUE(held->GetFlags() & kGOFlag_InitDone);
    EXPECT_FALSE(held->GetFlags() & kGOFlag_PostInitDone);
    EXPECT_EQ(Mgr().CreateDynamicGOSpline(d, 77), nullptr) << "no such package";
    // A definition without points yields null, so callers have to check the result even when the
    // package exists.
    BSplineDefinition empty;
    EXPECT_EQ(Mgr().CreateDynamicGOSpline(empty, kScenePackage), nullptr);
}

// Shows the other way a dirty spline is refreshed: the manager's update does it without any query
// being made.
TEST_F(GOSplineWorldTest, SplinesRefreshInTheirUpdatePass) {
    GOSpline* s = static_cast<GOSpline*>(MakeObj(kGOType_Spline));
    const std::vector<BSplinePoint> nodes = Line3();
    // The object starts without nodes, so index i equals the current count each time and the nodes
    // are appended in order.
    for (uint32_t i = 0; i < 3; ++i) s->AddNode(i, nodes[i], false);
    SetPosition(s, BUVector3(0, 3, 0));
    EXPECT_TRUE(s->GetSplineFlags() & GOSpline::kSplineFlag_Dirty);
    Mgr().Update(1.0f / 30.0f);
    // One spline was handled in this update, the one made above. Its path lies at y = 0, so after
    // the move the sphere centre must be at height 3.
    EXPECT_EQ(Mgr().GetLastUpdateCount(GOTypeIndex(kGOType_Spline)), 1u);
    EXPECT_FALSE(s->GetSplineFlags() & GOSpline::kSplineFlag_Dirty) << "the spline pass refreshed it";
    EXPECT_NEAR(s->GetSphereCentre().y, 3.0f, 1e-5f);
}

}  // namespace
