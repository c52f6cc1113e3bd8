// Joints: hinge, cone-twist and point-to-point rows, limits, angles and chains that hold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/Constraints/PSConstraintJoints.h"
#include "Engine/Physic/PSConstraintSolver.h"
#include "PhysicsTestWorld.h"

namespace joint_tests {

// Checks joints in two ways. The row, limit and angle tests pose two bodies, build a joint on the
// stack and query it without stepping the world, so the results depend only on the pose. The other
// world tests create joints through AddJoint, step at this interval and measure how far the pivots
// drift apart. Bodies have to be in place before their joint is built, because a joint to the
// world takes its anchor from the pose at that moment.
constexpr float k60 = 1.0f / 60.0f;
constexpr float kPi = 3.14159265358979f;

// Also serves as a joint frame: pos is then the pivot in the body's space, and the joint's axes
// run along the body's own.
BUMatrix Identity(const BUVector3& pos = BUVector3(0.0f, 0.0f, 0.0f)) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    return m;
}

// Rows turned by angle about z, exact library sine and cosine.
BUMatrix TurnZ(float angle, const BUVector3& pos) {
    // Row 0 is the turned x axis and row 1 the turned y axis. Because the input is exact, any
    // error the hinge tests see comes from the joint's own angle.
    BUMatrix m = Identity(pos);
    const float c = std::cos(angle), s = std::sin(angle);
    m.SetRow(0, BUVector3(c, s, 0.0f));
    m.SetRow(1, BUVector3(-s, c, 0.0f));
    return m;
}

// A box that turns (physic flag rotation).
PSRigidBodyGO* Turning(test::PhysicsTestWorld& w, const BUVector3& pos) {
    PSRigidBodyGO* b = w.Box(pos);
    // The flag is set before the inertia is worked out; without it the box would keep its axes
    // fixed.
    b->AddFlags(PSRigidBody::kPhys_Rotation);
    b->CalculateInertiaTensor();
    return b;
}

// Adds a joint to the world and to its bodies' references, as the facade does.
template <class J>
J* AddJoint(test::PhysicsTestWorld& w, J* j) {
    // The list is held by reference and grown by one, so n is the index of the new last slot. A
    // joint to the world has the static environment body as body B, so both references can be
    // added without a check. The concrete type is returned, so callers keep getters such as
    // GetPivotB.
    BUArray<PSConstraint*>& cs = w.Mgr().GetWorldConstraints();
    const uint32_t n = cs.GetCount();
    EXPECT_TRUE(cs.SetCount(n + 1));
    cs[n] = j;
    j->GetBodyA()->AddConstraintReference(j);
    j->GetBodyB()->AddConstraintReference(j);
    return j;
}

TEST(PSJoint, HingeLimitRows) {
    // A hinge leaves one turn free and so needs five rows; a limit in force adds a sixth. A lower
    // limit above the upper one, as in the defaults, means no limit. The limits of the sixth row
    // tell which way it may push: only up from below, only down from above, both ways when the two
    // are equal.
    struct Row {
        const char* name;
        float low, high, turn;
        uint32_t rows;
        float lower, upper;  // of the limit row when present
    };
    const std::vector<Row> rows = {
        {"default limits never limit", 1e30f, -1e30f, 3.0f, 5, 0, 0},
        {"inside the range", -1.0f, 1.0f, 0.5f, 5, 0, 0},
        {"equal limits two-sided", 0.0f, 0.0f, 0.3f, 6, -FLT_MAX, FLT_MAX},
        // B turned +0.8 about z reads -0.8: below the lower limit, the row pushes up.
        {"below the lower limit", -0.5f, 0.5f, 0.8f, 6, 0.0f, FLT_MAX},
        {"above the upper limit", -0.5f, 0.5f, -0.8f, 6, -FLT_MAX, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld w;
        PSRigidBodyGO* a = Turning(w, BUVector3(0.0f, 0.0f, 0.0f));
        PSRigidBodyGO* b = Turning(w, BUVector3(0.0f, 0.0f, 0.0f));
        b->SetBodyTransform(TurnZ(r.turn, BUVector3(0.0f, 0.0f, 0.0f)));
        PSConstraintHinge h(a, b, Identity(), Identity(), false);
        h.SetLimit(r.low, r.high);
        EXPECT_EQ(h.GetNbConstraintRows(), r.rows);
        // Only a hinge at its limit has a sixth row to look at.
        if (r.rows != 6) continue;
        PSSolverConstraint out[6];
        PSConstraintInfo info;
        // The caller supplies the storage, and its size must match the number of rows reported
        // above.
        info.pRows = out;
        info.uiRowCount = 6;
        h.GetConstraintInfo(&info);
        EXPECT_EQ(out[5].fLowerLimit, r.lower);
        EXPECT_EQ(out[5].fUpperLimit, r.upper);
        // Body A is not turned, so the limit row acts about the plain z axis.
        EXPECT_FLOAT_EQ(out[5].vRelPos1CrossNormal.z, 1.0f);
    }
}

TEST(PSJoint, HingeAngleExactAtEighthTurns) {
    test::PhysicsTestWorld w;
    PSRigidBodyGO* a = Turning(w, BUVector3(0.0f, 0.0f, 0.0f));
    PSRigidBodyGO* b = Turning(w, BUVector3(0.0f, 0.0f, 0.0f));
    PSConstraintHinge h(a, b, Identity(), Identity(), false);
    // The last argument swaps the direction in which the angle is read: with B turned by +0.785
    // the first hinge gives -0.785 and this one +0.785.
    PSConstraintHinge ref(a, b, Identity(), Identity(), true);
    // Stops at three eighths to either side, because at a half turn plus and minus pi are the same
    // pose.
    for (int k = -3; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const float turn = float(k) * kPi / 4.0f;
        b->SetBodyTransform(TurnZ(turn, BUVector3(0.0f, 0.0f, 0.0f)));
        EXPECT_NEAR(h.GetHingeAngle(), -turn, 2e-6f);
        EXPECT_NEAR(ref.GetHingeAngle(), turn, 2e-6f);
    }
    b->SetBodyTransform(TurnZ(kPi / 2.0f, BUVector3(0.0f, 0.0f, 0.0f)));
    // Checks the size alone, with a tighter bound than in the loop.
    EXPECT_NEAR(std::fabs(h.GetHingeAngle()), kPi / 2.0f, 1e-6f);
    // Between the eighth turns the approximation stays within 0.08.
    b->SetBodyTransform(TurnZ(0.3f, BUVector3(0.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(h.GetHingeAngle(), -0.3f, 0.08f);
}

TEST(PSJoint, MotorFactor) {
    // The speed 2 over the factor 20 gives a braking zone of 0.1 before the limit. At 0.95 there
    // is 0.05 left to the limit of 1, so the factor is 0.05 / 0.1 = 0.5. Well inside the range it
    // is 1, beyond the limit 0.
    EXPECT_NEAR(PSConstraint::GetMotorFactor(0.95f, 0.0f, 1.0f, 2.0f, 20.0f), 0.5f, 1e-5f);
    EXPECT_EQ(PSConstraint::GetMotorFactor(1.5f, 0.0f, 1.0f, 2.0f, 20.0f), 0.0f);
    EXPECT_EQ(PSConstraint::GetMotorFactor(0.5f, 0.0f, 1.0f, 2.0f, 20.0f), 1.0f);
    // A negative speed brakes towards the lower limit instead: 0.05 left of 0.1 is again 0.5.
    EXPECT_NEAR(PSConstraint::GetMotorFactor(0.05f, 0.0f, 1.0f, -2.0f, 20.0f), 0.5f, 1e-5f);
    EXPECT_EQ(PSConstraint::GetMotorFactor(-0.5f, 0.0f, 1.0f, -2.0f, 20.0f), 0.0f);
    // Limits in reverse order mean a free motor, equal limits a locked one, and a speed of zero
    // gives 0.
    EXPECT_EQ(PSConstraint::GetMotorFactor(0.5f, 1.0f, 0.0f, 2.0f, 20.0f), 1.0f);
    EXPECT_EQ(PSConstraint::GetMotorFactor(0.5f, 1.0f, 1.0f, 2.0f, 20.0f), 0.0f);
    EXPECT_EQ(PSConstraint::GetMotorFactor(0.5f, 0.0f, 1.0f, 0.0f, 20.0f), 0.0f);
}

TEST(PSJoint, ConeLimitsOnlyBeyondHalfTheSpan) {
    // A span covers both sides, so a span of 1 limits at 0.5: a turn of 0.4 is free and 0.6 is
    // not. Very small or negative spans switch the limit off instead of locking the joint.
    struct Row {
        const char* name;
        float swing1, swing2, twist, swingTurn, twistTurn;
        bool swing, twistSolved;
    };
    const std::vector<Row> rows = {
        {"inside half the span", 1.0f, 1.0f, 1.0f, 0.4f, 0.0f, false, false},
        {"beyond half the span", 1.0f, 1.0f, 1.0f, 0.6f, 0.0f, true, false},
        {"span below 0.05 never limits", 0.04f, 1.0f, 1.0f, 1.5f, 0.0f, false, false},
        {"twist beyond half", 1.0f, 1.0f, 1.0f, 0.0f, 0.6f, false, true},
        {"twist span -1 never limits", 1.0f, 1.0f, -1.0f, 0.0f, 2.0f, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld w;
        PSRigidBodyGO* a = Turning(w, BUVector3(0.0f, 0.0f, 0.0f));
        PSRigidBodyGO* b = Turning(w, BUVector3(0.0f, 0.0f, 0.0f));
        // Swing about z turns the twist axis x; twist is about x itself.
        BUMatrix ma = TurnZ(r.swingTurn, BUVector3(0.0f, 0.0f, 0.0f));
        // This overwrites two rows of the swing matrix, so a table row may set a swing or a twist
        // but not both.
        if (r.twistTurn != 0.0f) {
            const float c = std::cos(r.twistTurn), s = std::sin(r.twistTurn);
            ma.SetRow(1, BUVector3(0.0f, c, s));
            ma.SetRow(2, BUVector3(0.0f, -s, c));
        }
        a->SetBodyTransform(ma);
        PSConstraintCone cone(a, b, Identity(), Identity());
        cone.SetLimit(r.swing1, r.swing2, r.twist);
        // The row count is asked for before the limit states are read: three rows hold the pivot,
        // and each limit in force adds one.
        const uint32_t n = cone.GetNbConstraintRows();
        EXPECT_EQ(cone.IsSwingLimitSolved(), r.swing);
        EXPECT_EQ(cone.IsTwistLimitSolved(), r.twistSolved);
        EXPECT_EQ(n, 3u + (r.swing ? 1u : 0u) + (r.twistSolved ? 1u : 0u));
        // The swing is reported as the part beyond the limit, 0.6 - 0.5 = 0.1, but the twist below
        // as the full angle.
        if (r.swing) EXPECT_NEAR(cone.GetSwingCorrection(), r.swingTurn - 0.5f, 1e-4f);
        if (r.twistSolved) EXPECT_NEAR(cone.GetTwistAngle(), r.twistTurn, 1e-4f);
    }
}

TEST(PSJoint, OneBodyPointToPointHoldsItsWorldPivot) {
    test::PhysicsTestWorld w;
    PSRigidBodyGO* bob = Turning(w, BUVector3(2.0f, 5.0f, 0.0f));
    // The pivot lies outside the box, 2 units to its left. With the body at (2, 5, 0) that is the
    // world point (0, 5, 0), which becomes the fixed pivot B.
    auto* j = AddJoint(w, new PSConstraintPointToPoint(bob, BUVector3(-2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(j->GetBodyB(), &w.Mgr().GetStaticEnvBody());
    EXPECT_EQ(j->GetPivotB(), BUVector3(0.0f, 5.0f, 0.0f));
    float lowest = 5.0f;
    for (int f = 0; f < 240; ++f) {
        w.Mgr().Update(k60);
        BUVector3 pivot;
        bob->GetTransform().TransformPoint(pivot, BUVector3(-2.0f, 0.0f, 0.0f));
        ASSERT_LT((pivot - BUVector3(0.0f, 5.0f, 0.0f)).Length(), 0.05f) << "frame " << f;
        const float d = (bob->GetPosition() - BUVector3(0.0f, 5.0f, 0.0f)).Length();
        ASSERT_NEAR(d, 2.0f, 0.05f) << "frame " << f;
        if (bob->GetPosition().y < lowest) lowest = bob->GetPosition().y;
    }
    // The lowest possible point is y = 3, so this asks for at least three quarters of the full
    // drop.
    EXPECT_LT(lowest, 3.5f);  // it swung down
}

TEST(PSJoint, JointWithoutActivePrimitivesIsInactive) {
    test::PhysicsTestWorld w;
    PSRigidBodyGO* a = Turning(w, BUVector3(0.0f, 5.0f, 0.0f));
    PSRigidBodyGO* b = Turning(w, BUVector3(0.0f, 6.2f, 0.0f));
    // The pivots meet at y = 5.6, halfway between the boxes, so the joint starts without any
    // error.
    auto* j = AddJoint(w, new PSConstraintPointToPoint(a, b, BUVector3(0.0f, 0.6f, 0.0f), BUVector3(0.0f, -0.6f, 0.0f)));
    w.Mgr().Update(k60);
    w.Mgr().Update(k60);
    EXPECT_EQ(j->GetActive(), 1u);
    EXPECT_NE(j->GetIslandTag(), 0xFFFF);
    for (PSRigidBodyGO* body : {a, b}) {
        body->GetColModel().GetPrim(0)->uiFlags &= ~PSObjColPrim::kFlag_Active;
        // The model keeps bit fields derived from its primitives, so they are worked out again
        // after a flag changes.
        body->GetColModel().CalculateBitFields();
    }
    w.Mgr().Update(k60);
    EXPECT_EQ(j->GetActive(), 0u);
    EXPECT_EQ(j->GetIslandTag(), 0xFFFF);
    // Disabling a joint that is already inactive must leave it without an island.
    j->SetEnabled(0);
    EXPECT_EQ(j->GetIslandTag(), 0xFFFF);
}

// A chain of boxes hanging from the world: every pivot pair stays together.
enum class Kind { Hinge, Cone, Point };

// Places the links on a falling diagonal, joins each to the one before it and the first to the
// world, then steps for 3 s. The largest gap seen between two matching pivots is what counts, so a
// short separation is caught even if it closes again.
void HangChain(Kind kind, int links) {
    test::PhysicsTestWorld w;
    std::vector<PSRigidBodyGO*> bodies;
    std::vector<PSConstraint*> joints;
    const float gap = 1.2f;
    for (int i = 0; i < links; ++i) {
        // Start swung sideways so the chain moves.
        bodies.push_back(Turning(w, BUVector3(gap * float(i + 1) * 0.7f, 10.0f - gap * float(i + 1) * 0.7f, 0.0f)));
    }
    auto top = [&](PSRigidBodyGO* b) {
        BUVector3 p;
        b->GetTransform().TransformPoint(p, BUVector3(-0.6f * 0.7f, 0.6f * 0.7f, 0.0f));
        return p;
    };
    for (int i = 0; i < links; ++i) {
        const BUVector3 pa(-0.6f * 0.7f, 0.6f * 0.7f, 0.0f), pb(0.6f * 0.7f, -0.6f * 0.7f, 0.0f);
        PSRigidBodyGO* child = bodies[size_t(i)];
        PSConstraint* j = nullptr;
        switch (kind) {
            case Kind::Hinge:
                j = i == 0 ? static_cast<PSConstraint*>(new PSConstraintHinge(child, Identity(pa), false))
                           : new PSConstraintHinge(child, bodies[size_t(i - 1)], Identity(pa), Identity(pb), false);
                break;
            case Kind::Cone: {
                // The cone has no separate form for the world here: the environment body is passed
                // in, and its frame is the child's pivot in world space.
                PSConstraintCone* c = new PSConstraintCone(
                    child, i == 0 ? &w.Mgr().GetStaticEnvBody() : bodies[size_t(i - 1)], Identity(pa),
                    i == 0 ? Identity(top(child)) : Identity(pb));
                c->SetLimit(1.2f, 1.2f, 0.5f);
                j = c;
                break;
            }
            case Kind::Point:
                j = i == 0 ? new PSConstraintPointToPoint(child, pa)
                           : new PSConstraintPointToPoint(child, bodies[size_t(i - 1)], pa, pb);
                break;
        }
        joints.push_back(AddJoint(w, j));
    }
    // Read before the first step, while the first link is still where its joint was built.
    const BUVector3 anchor = top(bodies[0]);
    float worst = 0.0f;
    for (int f = 0; f < 180; ++f) {
        w.Mgr().Update(k60);
        for (int i = 0; i < links; ++i) {
            BUVector3 up = top(bodies[size_t(i)]), down = anchor;
            // The offset 0.42 is 0.6 * 0.7 and must stay equal to pb above, or the gap would be
            // measured at the wrong point.
            if (i > 0) bodies[size_t(i - 1)]->GetTransform().TransformPoint(down, BUVector3(0.42f, -0.42f, 0.0f));
            const float e = (up - down).Length();
            if (e > worst) worst = e;
        }
    }
    EXPECT_LT(worst, 0.1f);
    // It swung: the last link moved well below its start.
    EXPECT_LT(bodies.back()->GetPosition().y, 10.0f - gap * float(links) * 0.7f - 0.5f);
}

TEST(PSJoint, ChainsHold) {
    {
        // Each kind runs in its own block, so that its trace ends before the next chain begins.
        SCOPED_TRACE("hinge");
        HangChain(Kind::Hinge, 6);
    }
    {
        SCOPED_TRACE("cone");
        HangChain(Kind::Cone, 6);
    }
    {
        SCOPED_TRACE("point");
        HangChain(Kind::Point, 6);
    }
}

}  // namespace joint_tests
