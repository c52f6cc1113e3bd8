// Zip splines: the view-space choice of the best segment and point, and the node table's edge
// cases a spline's registration meets.
#include <gtest/gtest.h>

#include <cmath>

#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipSpline.h"

namespace {

constexpr float kTan = 1.0f;  // a 90-degree view both ways

TEST(WebZipSplineMath, DepthCutRejectsSegmentsWhollyTooNearOrTooFar) {
    struct Row {
        const char* what;
        BXVector3 a, b;
        bool kept;
    } rows[] = {
        {"both nearer than 1", {0, 0, 0.2f}, {1, 0, 0.9f}, false},
        {"both beyond 40", {0, 0, 41}, {1, 0, 60}, false},
        {"one end inside", {0, 0, 0.5f}, {0, 0, 2}, true},
        {"spanning the band", {0, 0, -5}, {0, 0, 50}, true},
        {"inside", {-1, 0, 5}, {1, 0, 6}, true},
    };
    for (const Row& row : rows) {
        BXVector3 point;
        float t = -1.0f;
        EXPECT_EQ(WebZipSpline::GetBestPoint(row.a, row.b, 1.0f, 40.0f, point, t), row.kept) << row.what;
        EXPECT_EQ(WebZipSpline::GetBestPoint(row.b, row.a, 1.0f, 40.0f, point, t), row.kept) << row.what << " reversed";
    }
}

TEST(WebZipSplineMath, BestPointIsNearestTheViewAxisClampedToTheSegment) {
    struct Row {
        BXVector3 a, b;
        float t;
        BXVector3 point;
    } rows[] = {
        {{-4, 2, 10}, {4, 2, 10}, 0.5f, {0, 2, 10}},
        {{1, 0, 10}, {3, 0, 10}, 0.0f, {1, 0, 10}},     // the axis before a: a
        {{-3, 0, 10}, {-1, 0, 10}, 1.0f, {-1, 0, 10}},  // beyond b: b
        {{2, 1, 5}, {2, 1, 9}, 1.0f, {2, 1, 9}},        // along the view: no screen length, t 1
    };
    for (const Row& row : rows) {
        BXVector3 point;
        float t = -1.0f;
        ASSERT_TRUE(WebZipSpline::GetBestPoint(row.a, row.b, 1.0f, 40.0f, point, t));
        EXPECT_FLOAT_EQ(t, row.t);
        EXPECT_NEAR((point - row.point).Length(), 0.0f, 1e-5f);
    }
}

TEST(WebZipSplineMath, ScoreIsTheDistanceFromTheUpperMiddleAndSkipsTheViewPlane) {
    EXPECT_FLOAT_EQ(WebZipSpline::ScorePoint({0, 5, 10}, kTan, kTan), 0.0f) << "(0, 0.5) on screen";
    EXPECT_FLOAT_EQ(WebZipSpline::ScorePoint({10, 0, 10}, kTan, kTan), 1.25f);
    EXPECT_EQ(WebZipSpline::ScorePoint({1, 1, 0}, kTan, kTan), WebZipSpline::kNoScore);
    EXPECT_EQ(WebZipSpline::ScorePoint({1, 1, 5e-5f}, kTan, kTan), WebZipSpline::kNoScore);
}

TEST(WebZipSplineMath, ASegmentThroughTheViewPlaneNeverWinsByADivisionByZero) {
    // The first segment crosses z = 0: its best point (t 0.5) lies on the view plane. The second
    // is an ordinary segment up and to the side.
    const BXVector3 nodes[] = {{-2, 1, -5}, {2, 1, 5}, {8, 3, 10}};
    BXVector3 onPlane;
    float planeT = 0.0f;
    ASSERT_TRUE(WebZipSpline::GetBestPoint(nodes[0], nodes[1], 1.0f, 40.0f, onPlane, planeT));
    EXPECT_EQ(onPlane.z, 0.0f);
    uint32_t segment = 99;
    float t = -1.0f;
    ASSERT_TRUE(WebZipSpline::ChooseSegment(nodes, 3, false, kTan, kTan, segment, t));
    EXPECT_EQ(segment, 1u);
    EXPECT_TRUE(std::isfinite(t));
}

TEST(WebZipSplineMath, LowestScoreWinsTheFirstOfEqualsStaysAndTheClosingSegmentMustBeLower) {
    // Two segments at the same place on screen: the first stays.
    const BXVector3 twins[] = {{-1, 5, 10}, {1, 5, 10}, {-1, 5, 10}};
    uint32_t segment = 99;
    float t = 0.0f;
    ASSERT_TRUE(WebZipSpline::ChooseSegment(twins, 3, false, kTan, kTan, segment, t));
    EXPECT_EQ(segment, 0u);
    // Closed: the closing segment from node 2 back to node 0 equals segment 0's score: not taken.
    ASSERT_TRUE(WebZipSpline::ChooseSegment(twins, 3, true, kTan, kTan, segment, t));
    EXPECT_EQ(segment, 0u);
    // Closed, and the closing segment is the best one: it counts as segment n - 1.
    const BXVector3 ring[] = {{-6, 0, 10}, {-6, -6, 10}, {6, 5, 10}};
    ASSERT_TRUE(WebZipSpline::ChooseSegment(ring, 3, true, kTan, kTan, segment, t));
    EXPECT_EQ(segment, 2u);
    ASSERT_TRUE(WebZipSpline::ChooseSegment(ring, 3, false, kTan, kTan, segment, t));
    EXPECT_NE(segment, 2u) << "open: no closing segment";
}

TEST(WebZipSplineMath, NoUsableSegmentGivesSegmentZeroAtItsStart) {
    const BXVector3 one[] = {{0, 0, 10}};
    uint32_t segment = 99;
    float t = -1.0f;
    EXPECT_FALSE(WebZipSpline::ChooseSegment(one, 1, false, kTan, kTan, segment, t)) << "one node: no segment";
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(t, 0.0f);
    const BXVector3 far[] = {{0, 0, 50}, {1, 0, 60}};
    EXPECT_FALSE(WebZipSpline::ChooseSegment(far, 2, false, kTan, kTan, segment, t)) << "beyond 40 only";
    const BXVector3 behind[] = {{0, 0, 0.5f}, {1, 0, -3}};
    EXPECT_FALSE(WebZipSpline::ChooseSegment(behind, 2, false, kTan, kTan, segment, t)) << "nearer than 1 only";
}

}  // namespace
