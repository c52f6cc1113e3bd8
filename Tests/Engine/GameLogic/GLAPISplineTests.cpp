// The curve and spline tables: percents held to the curve's ends, node indices held to the
// last node, and spline objects read and edited by handle.
#include <gtest/gtest.h>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/Resources/RZCurve.h"
#include "Tools/Lib/GameObjFixtures/SplineReference.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// A curve resource and a four-node spline are read and edited here through static calls that take
// a handle. The fixture builds the spline from nodes it keeps as a member, and the tests pass the
// resulting handle to each call. Out-of-range input gets one of two answers: some calls hold it to
// the nearest end, while others refuse it with zero, null, -1 or an invalid handle.
class APISplineTables : public GO3dObjTestWorld {
protected:
    GOSpline* MakeSpline(uint32_t subdivisions = 3) {
        mNodes = tools::WavySplineNodes(4);
        BSplineDefinition d;
        // The definition holds only a pointer and a count, so the nodes sit in the fixture rather
        // than in a local, and the pointer is taken after the vector is filled.
        d.pPoints = mNodes.data();
        d.uiPointCount = 4;
        d.uiSubdivisions = subdivisions;
        GOSpline* s = Mgr().CreateDynamicGOSpline(d, kScenePackage);
        return s;
    }
    std::vector<BSplinePoint> mNodes;
};

TEST_F(APISplineTables, CurvePercentAndNodeIndexAreHeld) {
    tools::PakCurve c;
    c.samples = {{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 4.0f}, {3.0f, 8.0f}};
    for (uint32_t i = 0; i < 4; ++i) c.values.push_back(100 + i);
    RZCurve* curve = Load<RZCurve>(57, kRes_Curve, "Curve4", tools::CurveBody(c));
    ASSERT_NE(curve, nullptr);
    const ResourceHandle h = curve->GetHandle();
    struct Case {
        float percent, want;
    };
    // The samples run from x = 0 to x = 3. Percent 1.5 is held to 1, which is x = 3 and so y = 8;
    // percent -1 is held to 0 and gives y = 1.
    const Case cases[] = {{1.5f, 8.0f}, {-1.0f, 1.0f}, {1.0f, 8.0f}, {0.0f, 1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.percent);
        EXPECT_FLOAT_EQ(GLAPICurve::GetYFromXPercent(h, k.percent), k.want);
    }
    BUVector2 node(-1, -1);
    // Index 1000 is held to the last node, 3, whose sample is (3, 8). GetNodeData below does not
    // hold its index: 4, one past the end, gives null.
    GLAPICurve::GetNode(h, 1000, node);
    EXPECT_EQ(node.x, 3.0f);
    EXPECT_EQ(node.y, 8.0f);
    EXPECT_EQ(GLAPICurve::GetNodesCount(h), 4u);
    EXPECT_EQ(GLAPICurve::GetNodeData(h, 4), nullptr);
    // A handle of another type of resource is no curve.
    RZHierarchy* other = Hierarchy("NotACurve", tools::SampleChain(2));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GLAPICurve::GetNodesCount(other->GetHandle()), 0u);
    EXPECT_EQ(GLAPICurve::GetYFromXPercent(other->GetHandle(), 0.5f), 0.0f);
}

TEST_F(APISplineTables, SplineReadsAndEdits) {
    GOSpline* s = MakeSpline();
    ASSERT_NE(s, nullptr);
    const GameObjHandle h = s->GetHandle();
    EXPECT_EQ(GLAPIBSpline::GetNodeCount(h, nullptr), 4u);
    EXPECT_GT(GLAPIBSpline::GetLength(h, nullptr), 0.0f);
    EXPECT_EQ(GLAPIBSpline::GetLOD(h, nullptr), 3u);

    // The same level and the same circular flag change nothing.
    const int32_t stamp = s->GetUpdateStamp();
    GLAPIBSpline::SetLOD(h, nullptr, 3);
    GLAPIBSpline::SetCircular(h, nullptr, false);
    EXPECT_EQ(s->GetUpdateStamp(), stamp);
    GLAPIBSpline::SetCircular(h, nullptr, true);
    EXPECT_TRUE(GLAPIBSpline::GetCircular(h, nullptr));
    // The spline is opened again before the node checks, which expect node 3 to lie at the very
    // end, 1.0.
    GLAPIBSpline::SetCircular(h, nullptr, false);
    GLAPIBSpline::SetLOD(h, nullptr, 5);
    EXPECT_EQ(GLAPIBSpline::GetLOD(h, nullptr), 5u);

    // Node positions: index = count writes nothing.
    struct Case {
        uint32_t index;
        uint32_t want;
    };
    const Case cases[] = {{0, 1}, {3, 1}, {4, 0}, {1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The -7 marker shows whether a refused index left the output alone.
        BUVector3 pos(-7, -7, -7);
        EXPECT_EQ(GLAPIBSpline::GetNodePosition(h, nullptr, c.index, pos, nullptr, nullptr), c.want);
        if (c.want == 0) EXPECT_EQ(pos.x, -7.0f);
        const float f = GLAPIBSpline::GetNodePosInSpline(h, nullptr, c.index);
        if (c.index == 3) EXPECT_FLOAT_EQ(f, 1.0f);
        if (c.index >= 4) EXPECT_EQ(f, 0.0f) << "past the samples: nothing";
    }

    // Axes 3: bit 0 wins, only Z is dropped.
    const BUVector3 probe = mNodes[2].vPosition + BUVector3(0, 0, 50);
    BUVector3 nearXY, nearZ;
    const float fXY = GLAPIBSpline::GetNearestPoint(h, nullptr, 3, probe, &nearXY, nullptr);
    const float fZ = GLAPIBSpline::GetNearestPoint(h, nullptr, 1, probe, &nearZ, nullptr);
    EXPECT_FLOAT_EQ(fXY, fZ);
    EXPECT_EQ(GLAPIBSpline::ContactWithSphere(kInvalidGameObjHandle, nullptr, probe, 1, 1), -1.0f);

    BUVector3 end;
    // Percent 2 is held to the end of the spline, so the point must meet the last node within a
    // small tolerance.
    GLAPIBSpline::GetPos(h, nullptr, 2.0f, &end, nullptr, nullptr);
    BUVector3 last;
    ASSERT_EQ(GLAPIBSpline::GetNodePosition(h, nullptr, 3, last, nullptr, nullptr), 1u);
    EXPECT_NEAR(end.x, last.x, 1e-3f);
    // A definition without nodes creates no spline.
    EXPECT_EQ(GLAPIBSpline::Create(BSplineDefinition{}), kInvalidGameObjHandle);
}

}  // namespace
