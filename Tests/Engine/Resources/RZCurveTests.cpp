// Curve resources: evaluation against a brute-force reference, tangents, node access, and
// the data that used to divide by zero or read out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/Resources/RZCurve.h"
#include "TexResTestEnv.h"

namespace {

constexpr uint32_t kCurveLib = 57;

using Samples = std::vector<std::pair<float, float>>;

// y at x by a linear scan: clamped to the ends, the first segment whose end reaches x.
float Reference(const Samples& s, float x) {
    if (s.empty()) return 0.0f;
    if (x <= s.front().first) return s.front().second;
    if (x >= s.back().first) return s.back().second;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (x == s[i].first) return s[i].second;
        if (x < s[i + 1].first) {
            const float f = (x - s[i].first) / (s[i + 1].first - s[i].first);
            return s[i].second + (s[i + 1].second - s[i].second) * f;
        }
    }
    return s.back().second;
}

RZCurve* LoadCurve(test::TexResEnv& e, const std::string& name, const Samples& samples, int64_t nodes = -1,
                  bool loads = true) {
    tools::PakCurve c;
    c.samples = samples;
    const size_t n = nodes < 0 ? samples.size() : size_t(nodes);
    for (size_t i = 0; i < n; ++i) c.values.push_back(uint32_t(100 + i));
    EXPECT_EQ(e.LoadOne(kCurveLib, name, 1, tools::CurveBody(c)), loads);
    return e.Find<RZCurve>(kRes_Curve, name);
}

}  // namespace

TEST(RZCurve, ValuesMatchTheBruteForceReference) {
    const Samples shapes[] = {
        {{0, 0}, {5, 20}, {10, 10}},
        {{-3, 1}, {-1, -2}, {0.5f, 4}, {2, 4}, {7, 0}, {7.5f, 9}, {20, -5}},
        {{0, 1}, {1, 2}},
        {{0, 0}, {0.001f, 1}, {1000, 2}, {1000.5f, 3}},
    };
    for (size_t k = 0; k < sizeof(shapes) / sizeof(shapes[0]); ++k) {
        SCOPED_TRACE("shape " + std::to_string(k));
        test::TexResEnv e;
        RZCurve* c = LoadCurve(e, "C", shapes[k]);
        ASSERT_NE(c, nullptr);
        const Samples& s = shapes[k];
        const float lo = s.front().first - 5.0f, hi = s.back().first + 5.0f;
        for (int i = 0; i <= 2000; ++i) {
            const float x = lo + (hi - lo) * float(i) / 2000.0f;
            EXPECT_NEAR(c->GetYFromXAbs(x), Reference(s, x), 1e-4f) << "x " << x;
        }
        for (const auto& p : s) EXPECT_EQ(c->GetYFromXAbs(p.first), p.second) << "on node " << p.first;
    }
}

TEST(RZCurve, EdgeCases) {
    test::TexResEnv e;
    RZCurve* c = LoadCurve(e, "Bump", {{0, 0}, {5, 20}, {10, 10}});
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->GetYFromXAbs(-1), 0.0f);
    EXPECT_FLOAT_EQ(c->GetYFromXAbs(11), 10.0f);
    EXPECT_FLOAT_EQ(c->GetYFromXPercent(0.5f), 20.0f);
    EXPECT_FLOAT_EQ(c->GetYFromXAbs(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    BUVector2 t(9, 9);
    c->GetTangentFromXAbs(5.0f, t);  // on the inner node: its neighbours' difference
    EXPECT_NEAR(t.x, 10.0f / std::sqrt(200.0f), 1e-6f);
    EXPECT_NEAR(t.y, 10.0f / std::sqrt(200.0f), 1e-6f);
    c->GetSampleNodeTangent(0, t);
    EXPECT_NEAR(t.x, 5.0f / std::sqrt(425.0f), 1e-6f);
    c->GetSampleNodeTangent(2, t);
    EXPECT_NEAR(t.y, -10.0f / std::sqrt(125.0f), 1e-6f);
    BUVector2 keep(7, 7);
    c->GetSampleNodeTangent(3, keep);
    EXPECT_EQ(keep.x, 7.0f);
    EXPECT_EQ(c->GetNodeData(0), nullptr);
    EXPECT_EQ(c->GetNodes()[1].uiValue, 101u);
    float first = 0, last = 0;
    ASSERT_TRUE(c->GetRange(first, last));
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(last, 10.0f);
    BUVector2 n;
    ASSERT_TRUE(c->GetNode(99, n));
    EXPECT_EQ(n.x, 10.0f);
}

TEST(RZCurve, DegenerateData) {
    struct Case {
        const char* name;
        Samples samples;
        int64_t nodes;
        float x, expectedY;
        bool loads = true;  // false: the body is refused, which fails its library as damaged
    };
    const Case cases[] = {
        {"no sample", {}, 0, 3.0f, 0.0f},
        {"one sample", {{2, 7}}, 1, 3.0f, 7.0f},
        {"one sample, x below", {{2, 7}}, 1, -3.0f, 7.0f},
        {"all x equal", {{2, 1}, {2, 5}, {2, 9}}, 3, 2.0f, 1.0f},
        {"equal neighbours, x on them", {{0, 0}, {1, 4}, {1, 8}, {2, 8}}, 4, 1.0f, 4.0f},
        {"equal neighbours, x after", {{0, 0}, {1, 4}, {1, 8}, {2, 8}}, 4, 1.5f, 8.0f},
        {"more nodes than samples", {{0, 0}, {1, 1}}, 5, 0.5f, 0.5f},
        {"fewer nodes than samples", {{0, 0}, {1, 1}, {2, 0}}, 1, 1.5f, 0.5f},
        {"samples out of order", {{0, 0}, {5, 5}, {2, 2}, {10, 10}}, 4, 4.0f, std::numeric_limits<float>::infinity()},
        {"infinite x: refused", {{0, 1}, {1, 2}, {std::numeric_limits<float>::infinity(), 3}}, 3, 0.5f, 0.0f, false},
        {"NaN y: refused", {{0, 1}, {1, std::numeric_limits<float>::quiet_NaN()}}, 2, 0.5f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TexResEnv e;
        RZCurve* curve = LoadCurve(e, "D", c.samples, c.nodes, c.loads);
        ASSERT_NE(curve, nullptr);
        const float y = curve->GetYFromXAbs(c.x);
        EXPECT_TRUE(std::isfinite(y));
        if (std::isfinite(c.expectedY)) {
            EXPECT_FLOAT_EQ(y, c.expectedY);
        }
        BUVector2 t(3, 3);
        curve->GetTangentFromXAbs(c.x, t);
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y));
        for (uint32_t i = 0; i < 6; ++i) {
            curve->GetSampleNodeTangent(i, t);
            EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y));
            BUVector2 n(0, 0);
            if (curve->GetNode(i, n)) {
                EXPECT_TRUE(std::isfinite(n.x));
            }
        }
        EXPECT_TRUE(std::isfinite(curve->GetYFromXPercent(0.7f)));
    }
}

TEST(RZCurve, InvalidChunks) {
    struct Case {
        const char* name;
        int64_t declaredNodes;
        bool loads;
    };
    const Case cases[] = {
        {"node count the chunk cannot hold", 1000000, false},
        {"one node sub-chunk missing", 3, false},
        {"matching", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TexResEnv e;
        tools::PakCurve pc;
        pc.samples = {{0, 0}, {1, 1}};
        pc.values = {1, 2};
        pc.declaredNodes = c.declaredNodes;
        e.LoadOne(kCurveLib, "Bad", 1, tools::CurveBody(pc));
        RZCurve* curve = e.Find<RZCurve>(kRes_Curve, "Bad");
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->GetSampleCount() != 0, c.loads);
        EXPECT_EQ(curve->GetNodeCount(), c.loads ? 2u : 0u);
    }
}

TEST(GLAPICurve, EntriesByHandle) {
    test::TexResEnv e;
    RZCurve* c = LoadCurve(e, "Bump", {{0, 0}, {5, 20}, {10, 10}});
    ASSERT_NE(c, nullptr);
    const ResourceHandle h = c->GetHandle();
    ASSERT_NE(h, kInvalidResourceHandle);
    GLAPICurve api;
    api.Init();
    APICurve& t = *api.GetTable();
    struct Case {
        const char* name;
        ResourceHandle handle;
        bool valid;
    };
    // A stale handle (same slot, other serial) and a handle of a resource of another type.
    ASSERT_TRUE(e.LoadOne(36, "Trail", 5, tools::TrailBody(tools::PakTrail())));
    RZResource* trail = e.Find<RZResource>(kRes_MotionTrail, "Trail");
    ASSERT_NE(trail, nullptr);
    const Case cases[] = {{"curve", h, true}, {"none", kInvalidResourceHandle, false}, {"stale", h ^ 0x1, false},
                          {"not a curve", trail->GetHandle(), false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FLOAT_EQ(t.GetYFromXAbs(k.handle, 2.5f), k.valid ? 10.0f : 0.0f);
        EXPECT_FLOAT_EQ(t.GetYFromXPercent(k.handle, 7.0f), k.valid ? 10.0f : 0.0f);   // held to 1
        EXPECT_FLOAT_EQ(t.GetYFromXPercent(k.handle, -1.0f), 0.0f);                    // held to 0
        EXPECT_EQ(t.GetNodesCount(k.handle), k.valid ? 3u : 0u);
        BUVector2 out(-1, -1);
        t.GetNode(k.handle, 9, out);
        EXPECT_EQ(out.x, k.valid ? 10.0f : -1.0f);
        BUVector2 tangent(-1, -1);
        t.GetTangentFromXAbs(k.handle, 5.0f, tangent);
        EXPECT_EQ(tangent.x > 0.0f, k.valid);
        EXPECT_EQ(t.GetNodeData(k.handle, 0), nullptr);
        float first = -1, last = -1;
        t.GetRange(k.handle, first, last);
        EXPECT_EQ(last, k.valid ? 10.0f : -1.0f);
        EXPECT_EQ(c->GetRefCount(), 1);  // the reference of each call is given back
    }
}
