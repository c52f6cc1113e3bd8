// Bounding shapes: plane, box, sphere, rectangle, and the cubic Bezier curve.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "BaseUtils/Math/BUAABB.h"
#include "BaseUtils/Math/BUBezier.h"
#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BURect.h"
#include "MathExpect.h"

namespace {

// Checks small geometric helpers on inputs whose answers can be worked out by hand: planes, boxes,
// spheres, rectangles and Bezier curves. Most tests run a table of cases that sit on or next to a
// boundary, such as a sphere just touching a box. The enclosing sphere and the curve's derivative
// are tested by a property instead, on point sets and along the curve.
TEST(BUPlane, FromPointNormalAndNormalize) {
    BUPlane p;
    p.FromPointNormal(BUVector3(1, 2, 3), BUVector3(0, 0, 2));
    EXPECT_EQ(p.normal, BUVector3(0, 0, 1));
    EXPECT_EQ(p.d, -3.0f);
    BUPlane q(BUVector3(3, 0, 4), 10);
    q.Normalize();
    EXPECT_TRUE(Near(q.normal, BUVector3(0.6f, 0, 0.8f), 1e-7f));
    EXPECT_FLOAT_EQ(q.d, 2.0f);
}

TEST(BUAABB, InsertPoint) {
    struct Case {
        const char* name;
        BUVector3 p;
        BUVector3 lo, hi;
    };
    // Each axis grows on its own: the point (2, 0.5, 3) moves the maximum in x and z and leaves y
    // at 1.
    const Case cases[] = {
        {"inside changes nothing", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},
        {"on the corner", {1, 0, 1}, {0, 0, 0}, {1, 1, 1}},
        {"beyond the maximum", {2, 0.5f, 3}, {0, 0, 0}, {2, 1, 3}},
        {"below the minimum", {-1, -2, 0.5f}, {-1, -2, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUAABB box(BUVector3(0, 0, 0), BUVector3(1, 1, 1));
        box.InsertPoint(c.p);
        EXPECT_EQ(box.min, c.lo);
        EXPECT_EQ(box.max, c.hi);
    }
    // Grown from a single point, the box takes in every point.
    BUAABB box(BUVector3(5, 5, 5), BUVector3(5, 5, 5));
    const BUVector3 pts[] = {{1, 9, 5}, {7, 2, 8}, {6, 6, -1}};
    for (const BUVector3& p : pts) box.InsertPoint(p);
    // The starting point counts as well; it lies inside the final box, whose limits all come from
    // the three added points.
    EXPECT_EQ(box.min, BUVector3(1, 2, -1));
    EXPECT_EQ(box.max, BUVector3(7, 9, 8));
}

TEST(BUAABB, IntersectWithSphere) {
    const BUAABB box(BUVector3(0, 0, 0), BUVector3(2, 2, 2));
    struct Case {
        const char* name;
        BUSphere s;
        bool expected;
    };
    // The sphere hits when the nearest point of the box is within its radius, limit included. From
    // (3, 3, 3) that point is (2, 2, 2), about 1.73205 away, so 1.7 misses and 1.7321 reaches. The
    // edge case adds 1e-6 as room for rounding.
    const Case cases[] = {
        {"centre inside", {{1, 1, 1}, 0.1f}, true},
        {"touching a face", {{3, 1, 1}, 1}, true},
        {"just off a face", {{3.001f, 1, 1}, 1}, false},
        {"touching an edge", {{3, 3, 1}, std::sqrt(2.0f) + 1e-6f}, true},
        {"off a corner", {{3, 3, 3}, 1.7f}, false},
        {"reaching a corner", {{3, 3, 3}, 1.7321f}, true},
        {"below the minimum", {{-0.5f, 1, 1}, 0.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box.IntersectWithSphere(c.s), c.expected);
    }
}

TEST(BUSphere, MostSeparatedPoints) {
    struct Case {
        const char* name;
        std::vector<BUVector3> pts;
        uint32_t min, max;
    };
    // Each axis offers the points with its smallest and largest coordinate, and the pair farthest
    // apart wins. Neither y nor z wins a tie between them, so the x pair is returned; with all x
    // equal both of its indices stay at 0.
    const Case cases[] = {
        {"x widest", {{0, 0, 0}, {10, 1, 1}, {5, 2, 0}}, 0, 1},
        {"y widest", {{0, 0, 0}, {1, 10, 0}, {2, -1, 1}}, 2, 1},
        {"z widest", {{0, 0, 5}, {1, 0.5f, -5}, {2, 1, 0}}, 1, 0},
        {"equal spreads: x", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 1},
        {"y equal to z: x pair even if shorter", {{0, 0, 0}, {0, 2, 0}, {0, 0, 2}}, 0, 0},
        {"first of equal minima kept", {{1, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is no valid index in any case, so an output left unwritten would show.
        uint32_t lo = 99, hi = 99;
        BUSphere::MostSeparatedPointsOnAABB(lo, hi, c.pts.data(), uint32_t(c.pts.size()));
        EXPECT_EQ(lo, c.min);
        EXPECT_EQ(hi, c.max);
    }
}

TEST(BUSphere, FromPointsContainsEveryPoint) {
    BUSphere s;
    const BUVector3 one(3, -4, 5);
    s.FromPoints(&one, 1);
    EXPECT_EQ(s.center, one);
    EXPECT_EQ(s.radius, 0.0f);

    std::vector<BUVector3> cube;
    // The three low bits of i give x, y and z, which yields the eight corners of the unit cube.
    for (int i = 0; i < 8; ++i) cube.push_back(BUVector3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    std::vector<std::vector<BUVector3>> sets = {cube};
    // The fixed seed keeps the point sets the same from run to run with one C library.
    std::srand(7);
    for (int n : {2, 5, 50, 500}) {
        std::vector<BUVector3> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back(BUVector3(std::rand() % 2000 / 10.0f - 100, std::rand() % 2000 / 100.0f, std::rand() % 200 - 50.0f));
        sets.push_back(pts);
    }
    for (const auto& pts : sets) {
        SCOPED_TRACE(pts.size());
        s.FromPoints(pts.data(), uint32_t(pts.size()));
        // Only containment is checked, not that the sphere is the smallest. The slack has a
        // relative part for large radii and an absolute one for tiny ones.
        for (const BUVector3& p : pts) EXPECT_LE((p - s.center).Length(), s.radius * (1 + 1e-5f) + 1e-5f);
    }
}

TEST(BURect, UnionRect) {
    struct Case {
        const char* name;
        BURect a, b, expected;
    };
    // The fields are x, y, width and height. In the disjoint case the far edges are 5 + 2 = 7 and
    // 6 + 2 = 8, measured from 0. In the last case x runs from 1 to 7, which gives width 6.
    const Case cases[] = {
        {"itself", {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"disjoint", {0, 0, 1, 1}, {5, 6, 2, 2}, {0, 0, 7, 8}},
        {"contained", {0, 0, 10, 10}, {2, 2, 1, 1}, {0, 0, 10, 10}},
        {"left and above", {5, 5, 2, 2}, {1, 0, 1, 1}, {1, 0, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BURect r = c.a;
        r.UnionRect(c.b);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(BUBezier, EndPointsAndDerivative) {
    const BUVector3 p0(0.1f, 0.2f, 0.3f), p1(1, 2, 0), p2(3, -1, 2), p3(4.7f, 0.9f, -1.3f);
    BUVector3 out;
    BUBezierInterpolate(out, p0, p1, p2, p3, 0.0f);
    // The ends must be exact, so that curves joined at a shared point leave no gap.
    EXPECT_EQ(out, p0);
    BUBezierInterpolate(out, p0, p1, p2, p3, 1.0f);
    EXPECT_EQ(out, p3);
    BUBezierInterpolateDerivate(out, p0, p1, p2, p3, 0.0f);
    // At its ends the derivative of a cubic Bezier is three times the first or last control leg.
    EXPECT_TRUE(Near(out, (p1 - p0) * 3.0f, 1e-6f));
    BUBezierInterpolateDerivate(out, p0, p1, p2, p3, 1.0f);
    EXPECT_TRUE(Near(out, (p3 - p2) * 3.0f, 1e-5f));
    // The derivative matches a central difference along the curve.
    for (float t = 0.1f; t < 1.0f; t += 0.2f) {
        SCOPED_TRACE(t);
        BUVector3 a, b, d;
        // For a cubic the central difference is off by the t^3 coefficient times h * h. The
        // largest one here is y, 0.9 + 3 + 6 - 0.2 = 9.7, so the error is about 0.00097, under the
        // 2e-3 allowed. A larger h would break that bound, and a much smaller one would let float
        // rounding dominate.
        const float h = 1e-2f;
        BUBezierInterpolate(a, p0, p1, p2, p3, t - h);
        BUBezierInterpolate(b, p0, p1, p2, p3, t + h);
        BUBezierInterpolateDerivate(d, p0, p1, p2, p3, t);
        EXPECT_TRUE(Near(d, (b - a) / (2 * h), 2e-3f));
    }
}

}  // namespace
