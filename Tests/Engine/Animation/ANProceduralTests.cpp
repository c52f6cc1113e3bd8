// Procedural animation: the post-physics pass, targets and reaction speed, cone constraints,
// bone tracks, user-driven bones, two-bone IK and banking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "AnimTestEnv.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/Procedural/ANConstraint.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/Animation/Procedural/ANProceduralBanking.h"
#include "Engine/Animation/Procedural/ANProceduralBoneTrack.h"
#include "Engine/Animation/Procedural/ANProceduralInertia.h"
#include "Engine/Animation/Procedural/ANProceduralUser.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Resources/RZHierarchy.h"

namespace {

constexpr uint32_t kProcLibHier = 5;
// The values are indices into the skeleton built below, so they must follow the order of its bone
// table; the tests use them directly on Transforms(), IsWritten() and the hierarchy's constraint
// group.
enum : uint32_t {
    kRoot = 0, kHip = 1, kKnee = 2, kFoot = 3, kNeck = 4, kHead = 5, kJaw = 6, kHip2 = 7, kKnee2 = 8, kFoot2 = 9,
    kTail0 = 10, kTail1 = 11, kTail2 = 12, kTail3 = 13
};
constexpr float kPi = 3.14159265f;

// The offsets are relative to the parent, so rest positions are sums along the chain. The head
// rests at 3 + 0.5 = 3.5 above the root, which is why the aim targets use y = 3.5. The foot comes
// back to (0, 0, 0). Knee and foot are shifted by 0.1 and -0.1 in z so that the legs start
// slightly bent, while the four tail bones lie on one straight line.
tools::ModelHierarchy ProcSkeleton() {
    tools::ModelHierarchy h;
    struct B {
        const char* name;
        int32_t parent;
        float x, y, z;
    };
    const B bones[] = {{"Root", -1, 0, 0, 0},     {"Hip", 0, 0, 2, 0},      {"Knee", 1, 0, -1, 0.1f},
                       {"Foot", 2, 0, -1, -0.1f}, {"Neck", 0, 0, 3, 0},     {"Head", 4, 0, 0.5f, 0},
                       {"Jaw", 5, 0.3f, 0, 0},    {"Hip2", 0, 0.5f, 2, 0},  {"Knee2", 7, 0, -1, 0.1f},
                       {"Foot2", 8, 0, -1, -0.1f}, {"Tail0", 0, 0, 1, -0.5f}, {"Tail1", 10, 0, 0, -0.3f},
                       {"Tail2", 11, 0, 0, -0.3f}, {"Tail3", 12, 0, 0, -0.3f}};
    // Bones are appended in table order, which is what makes the parent numbers and the enum above
    // valid. Inserting a row in the middle means renumbering both.
    for (const B& b : bones) {
        tools::ModelBone m;
        m.name = b.name;
        m.parent = b.parent;
        m.local = tools::ModelMatrix::Translation(b.x, b.y, b.z);
        h.bones.push_back(m);
    }
    // Group 0: cones of full angle 1 rad (half angle 0.5) and twist 0.5 on neck and head.
    h.groups.push_back(tools::ConeConstraintGroup(0x1234u, {kNeck, kHead}, 1.0f, 0.5f));
    return h;
}

// One animated object with its own skeleton, work memory, owner matrix and message log. The table
// tests build a new rig for each case, so poses, slots and messages of one case cannot reach the
// next.
struct ProcRig {
    test::TexResEnv e;
    RZHierarchy* skel = nullptr;
    ANAnimationHandler h;
    MMWorkBuffer work;
    ANAnimCue cue;
    BUMatrix owner;
    std::vector<std::vector<uint8_t>> msgs;
    std::function<void(AnimCueProcUser_MsgData&)> logic;

    // Fatal assertions cannot be used in a constructor, so a failed load is only recorded here and
    // skel may stay null. Tests therefore start with ASSERT_TRUE(rig.skel) before touching the
    // handler.
    ProcRig() {
        tools::PakResource r;
        r.name = "ProcSkel";
        r.body = tools::HierarchyBody(ProcSkeleton());
        tools::PakWriter w;
        tools::WriteLibrary(w, kProcLibHier, {r});
        EXPECT_TRUE(e.env.LoadChunkBytes(w.Data(), 3));
        skel = e.Find<RZHierarchy>(kRes_Hierarchy, "ProcSkel");
        work.Init(256 * 1024);
        h.pWork = &work;
        if (skel) h.SetSkeleton(skel);
        owner.SetIdentity();
        h.pOwnerLocal = &owner;
        // Pins the frame number, so a test decides by itself whether the tree update and the
        // post-physics update fall in the same frame.
        ANProcedural::SetFrameOverride(7);
    }
    // The handler is terminated while the skeleton, work buffer and owner matrix it points to
    // still exist. The frame override is shared by the slots and not held by the rig, so it is put
    // back here or the pinned number would carry over into later tests.
    ~ProcRig() {
        h.Terminate();
        ANProcedural::SetFrameOverride(-1);
    }
    // Routes the handler's messages to this rig through its address, so the rig must not be moved
    // afterwards. The bytes are copied before the logic runs, hence msgs shows what was sent even
    // if the logic changes the data. The logic runs only for message 131, synchronously inside the
    // slot's update.
    void AttachLogic() {
        h.pMessageUser = this;
        h.pfnMessage = [](void* u, uint32_t id, const void* data, uint32_t size) {
            ProcRig* rig = static_cast<ProcRig*>(u);
            const uint8_t* p = static_cast<const uint8_t*>(data);
            rig->msgs.emplace_back(p, p + size);
            if (id == 131 && rig->logic) rig->logic(*static_cast<AnimCueProcUser_MsgData*>(const_cast<void*>(data)));
        };
    }
    // Gives a buffer holding the skeleton's rest pose. Like the one from Empty(), it must be
    // handed back with Free().
    ANAnimBuffer* Pose() {
        ANAnimBuffer* b = Buffer::GetBufferFromMemory(h, false);
        Buffer::ResetToModel(h, b);
        return b;
    }
    // Gives a buffer without a pose in it, used as a destination. Its transforms mean something
    // only for bones an update has written, which is what the IsWritten checks rely on.
    ANAnimBuffer* Empty() {
        ANAnimBuffer* b = Buffer::GetBufferFromMemory(h, false);
        return b;
    }
    void Free(ANAnimBuffer* b) { Buffer::ReleaseBuffer(h, b); }
    // Plays one record, or an array of count records of the same type, and returns the slot. The
    // result is null when the record is refused; otherwise the caller owns it and must pass it to
    // Kill().
    template <class R>
    ANProcedural* Make(R* records, uint32_t count = 1) {
        return ANProcedural::Create(h, cue, records, count);
    }
    // Stop comes before delete because a slot may be registered with the handler and in the global
    // post-physics count; deleting it first would leave the handler pointing at freed memory. Null
    // is accepted.
    void Kill(ANProcedural* s) {
        if (!s) return;
        s->Stop(h);
        delete s;
    }
    // The position includes the owner matrix, so moving rig.owner moves the results for an
    // unchanged pose.
    BUVector3 WorldPos(const ANAnimBuffer* b, uint32_t bone) {
        BUMatrix m;
        ANUtils::ComputeWorldMatrix(h, b, bone, &m);
        return m.GetPosition();
    }
};

// Returns the size of a turn in 0 to pi. The absolute value makes q and -q, which are the same
// rotation, give one answer, and the clamp keeps rounding above 1 from turning acos into NaN. The
// side is lost, so tests that care about it look at the components. Near zero it is coarse: w one
// rounding step below 1 (about 6e-8) already reads as 7e-4 rad.
float RotAngle(const BUQuaternion& q) { return 2.0f * std::acos(std::fmin(std::fabs(q.w), 1.0f)); }

// In world mode vOffset is the target point itself. Constraint set 0 selects the cones of the
// skeleton's group 0, while the tests pass -1 to aim without limits.
AnimCueProcBoneTrack HeadTrack(const BUVector3& point, uint32_t flags, int32_t set = 0) {
    AnimCueProcBoneTrack r;
    r.uiFlags = flags;
    r.iConstraintSet = set;
    r.uiBone = kHead;
    r.mTarget.uiMode = ProceduralTarget::kMode_World;
    r.mTarget.vOffset = point;
    return r;
}

// Builds a new full-weight record for one direct UpdateAnim call. Tests call it again before each
// step instead of reusing the old record, so nothing an update stored in it is carried along.
ANProcUpdate Work(ANAnimBuffer* src, ANAnimBuffer* dst, float dt) {
    ANProcUpdate u;
    u.uiPass = ANProcUpdate::kPass_Tree;
    u.fDt = dt;
    u.fWeight = 1.0f;
    u.pSource = src;
    u.pDest = dst;
    return u;
}

}  // namespace

TEST(ANProcedural, BaseValuesAndAngle) {
    ANProceduralBanking b;
    EXPECT_FLOAT_EQ(b.GetDuration(), 3.4028235e38f);
    // A quaternion holds half the angle, so 0.3 in the sine and cosine is a turn of 0.6 rad.
    const BUQuaternion id(0, 0, 0, 1), q(0, std::sin(0.3f), 0, std::cos(0.3f));
    EXPECT_NEAR(ANProcedural::GetAngle(id, q), 0.6f, 1e-5f);
    EXPECT_NEAR(ANProcedural::GetAngle(q, q), 0.0f, 1e-3f);
}

// Follows one slot through a frame: the tree pass only hands over weight and time and returns 0,
// then UpdatePostPhysic, which is given no weight, blends by the one received earlier and writes
// to the active tree's buffer. With a limit of 0.5 rad, weight 0.5 must give 0.25 rad, and weight
// 2 must not overshoot 0.5.
TEST(ANProcedural, PostPhysicTrackByWeight) {
    struct Case {
        const char* name;
        float weight;
        int expectWrote;
        float expectFraction;  // of the full turn
    };
    const Case cases[] = {{"weight 0: untouched", 0.0f, 0, 0.0f},
                          {"weight 0.5: halfway", 0.5f, 1, 0.5f},
                          {"weight 1: replaced", 1.0f, 1, 1.0f},
                          {"weight 2: replaced", 2.0f, 1, 1.0f}};
    float full = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        // A target to the side: the head turns to its twist limit (0.5 rad).
        AnimCueProcBoneTrack r = HeadTrack(BUVector3(10, 3.5f, 0), 0x400 | 0x800);
        ANProcedural* s = rig.Make(&r);
        ASSERT_TRUE(s);
        // The count is static and not per rig, so this also shows that earlier cases left nothing
        // registered.
        EXPECT_EQ(ANProcedural::GetPostPhysicAnimCount(), 1u);
        ANUpdateNode node;
        node.fWeight = c.weight;
        node.fDeltaT = 0.1f;
        ANAnimBuffer* nb = rig.Pose();
        node.pDest = nb;
        EXPECT_EQ(s->Update(rig.h, node), 0);  // after physics only
        ANAnimBuffer* tree = rig.h.GetActiveTree()->GetBuffer(rig.h);
        ASSERT_TRUE(tree);
        // The post-physics pass blends with what is already in the tree's buffer, so it is first
        // set to the rest pose; the angle read afterwards is then entirely the slot's doing.
        Buffer::ResetToModel(rig.h, tree);
        EXPECT_EQ(s->UpdatePostPhysic(rig.h, 0.1f), c.expectWrote);
        const float angle = RotAngle(tree->Transforms()[kHead].qRotation);
        if (c.weight == 1.0f) full = angle;
        if (c.weight == 1.0f) EXPECT_NEAR(angle, 0.5f, 1e-3f);
        else if (c.weight == 0.5f) EXPECT_NEAR(angle, 0.25f, 2e-3f);
        else if (c.weight == 0.0f) EXPECT_NEAR(angle, 0.0f, 1e-5f);
        else EXPECT_NEAR(angle, 0.5f, 1e-3f);
        // A slot the tree did not reach this frame stays still.
        ANProcedural::SetFrameOverride(8);
        EXPECT_EQ(s->UpdatePostPhysic(rig.h, 0.1f), 0);
        rig.Free(nb);
        rig.Kill(s);
        EXPECT_EQ(ANProcedural::GetPostPhysicAnimCount(), 0u);
    }
    (void)full;
}

// The count is of objects with post-physics slots, not of slots: two slots on one handler count as
// 1. The handler's pointer names the slot made last. Removing the older one first checks that the
// newer stays in place, and removing the last one must clear both pointer and count.
TEST(ANProcedural, StoppingPostPhysicSlotsUnregisters) {
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    AnimCueProcBoneTrack r = HeadTrack(BUVector3(10, 3.5f, 0), 0x400);
    ANProcedural* a = rig.Make(&r);
    ANProcedural* b = rig.Make(&r);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(rig.h.pPostPhysic, b);
    EXPECT_EQ(ANProcedural::GetPostPhysicAnimCount(), 1u);
    rig.Kill(a);
    EXPECT_EQ(ANProcedural::GetPostPhysicAnimCount(), 1u);  // one of two keeps the object
    EXPECT_EQ(rig.h.pPostPhysic, b);
    rig.Kill(b);
    EXPECT_EQ(ANProcedural::GetPostPhysicAnimCount(), 0u);
    EXPECT_EQ(rig.h.pPostPhysic, nullptr);
}

// Each record breaks a different rule, and Make must return null for it, so there is nothing to
// kill. The bone tracks reuse a record that other tests play successfully, changing one thing at a
// time so that the refusal has a single cause.
TEST(ANProcedural, RefusedRecords) {
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    AnimCueProcBoneTrack five[5];
    for (auto& f : five) f = HeadTrack(BUVector3(1, 3, 1), 0);
    EXPECT_EQ(rig.Make(five, 5), nullptr);  // at most 4 bones
    AnimCueProcBoneTrack badBone = HeadTrack(BUVector3(1, 3, 1), 0);
    // The skeleton has 14 bones, so valid indices end at 13.
    badBone.uiBone = 200;
    EXPECT_EQ(rig.Make(&badBone), nullptr);
    AnimCueProcBoneTrack badSize = HeadTrack(BUVector3(1, 3, 1), 0);
    badSize.uiSize = 90;
    EXPECT_EQ(rig.Make(&badSize), nullptr);
    AnimCueProcBoneTrack noTarget = HeadTrack(BUVector3(1, 3, 1), 0);
    noTarget.mTarget.uiMode = ProceduralTarget::kMode_Position;  // no object, mode 0
    EXPECT_EQ(rig.Make(&noTarget), nullptr);
    AnimCueProcIK ik;
    // A chain needs the end bone, its parent and its grandparent. The neck hangs directly from the
    // root, so there is no third bone.
    ik.uiEndBone = kNeck;  // one ancestor only
    ik.mTarget.uiMode = ProceduralTarget::kMode_World;
    EXPECT_EQ(rig.Make(&ik), nullptr);
    AnimCueParams inertia{kTag_ProcInertia, 64};
    EXPECT_EQ(rig.Make(&inertia), nullptr);
    AnimCueProcAutoAdd autoAdd;
    autoAdd.uiOriginBone = 200;  // not in the skeleton
    EXPECT_EQ(rig.Make(&autoAdd), nullptr);
    AnimCuePlayParams rigidBody;
    rigidBody.uiTag = kTag_ProcRigidBody;
    EXPECT_EQ(rig.Make(&rigidBody), nullptr);  // accepted as procedural, creates nothing
}

// The allowed turn in one update is speed times time: pi rad/s * 0.1 s = 0.31416 rad. Moving the
// target from +x to +z asks for 1.57 rad, so the first step must stop at the limit. The lower
// bound of 0.2 catches a head that hardly moves.
TEST(ANProcTargetInfo, ReactionSpeedLimitsTheTurn) {
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    // Free aim (no constraint set): the head's x axis points at the target.
    AnimCueProcBoneTrack r = HeadTrack(BUVector3(10, 3.5f, 0), 0, -1);
    r.mTarget.fReactionSpeed = kPi;
    ANProcedural* s = rig.Make(&r);
    ASSERT_TRUE(s);
    ANAnimBuffer* src = rig.Pose();
    ANAnimBuffer* dst = rig.Empty();
    ANProcUpdate u = Work(src, dst, 0.1f);
    // This first update gives the slot a previous aim along x. Without it the limited turn below
    // would have no known starting direction.
    ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
    EXPECT_NEAR(RotAngle(dst->Transforms()[kHead].qRotation), 0.0f, 1e-3f);  // already along x
    AnimCueProcBoneTrack moved = HeadTrack(BUVector3(0, 3.5f, 10), 0, -1);
    moved.mTarget.fReactionSpeed = kPi;
    // The slot takes the new target while playing and returns 1, because the number of records is
    // the one it was created with.
    EXPECT_EQ(s->UpdateTarget(rig.h, &moved, 1), 1);
    u = Work(src, dst, 0.1f);
    ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
    const float turn = RotAngle(dst->Transforms()[kHead].qRotation);
    EXPECT_LE(turn, 0.3142f);
    EXPECT_GT(turn, 0.2f);
    // dt 0 keeps aiming at the last point.
    const BUQuaternion before = dst->Transforms()[kHead].qRotation;
    u = Work(src, dst, 0.0f);
    ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
    EXPECT_NEAR(RotAngle(dst->Transforms()[kHead].qRotation), RotAngle(before), 1e-4f);
    rig.Free(src);
    rig.Free(dst);
    rig.Kill(s);
}

// The targets lie at the head's own height, so the wanted motion is a pure turn about y, starting
// from z. tan(0.3) * 10 = 3.09 aside at distance 10 gives exactly 0.3 rad, inside the limit. The
// point (10, -3) needs about 1.86 rad and must stop at 0.5.
TEST(ANProcTargetInfo, ReactionZeroSnapsAndConeStops) {
    struct Case {
        const char* name;
        BUVector3 target;
        float expectAngle;
    };
    const Case cases[] = {{"straight ahead: unchanged", BUVector3(0, 3.5f, 10), 0.0f},
                          {"slightly aside: snaps to it", BUVector3(std::tan(0.3f) * 10, 3.5f, 10), 0.3f},
                          {"far aside: stops at the twist limit", BUVector3(10, 3.5f, -3), 0.5f},
                          {"straight behind: turns to the twist limit", BUVector3(0, 3.5f, -10), 0.5f},
                          {"behind, a little aside: turns to that side's limit", BUVector3(1, 3.5f, -10), 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        AnimCueProcBoneTrack r = HeadTrack(c.target, 0);
        ANProcedural* s = rig.Make(&r);
        ASSERT_TRUE(s);
        ANAnimBuffer* src = rig.Pose();
        ANAnimBuffer* dst = rig.Empty();
        ANProcUpdate u = Work(src, dst, 0.1f);
        ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
        const BUQuaternion& q = dst->Transforms()[kHead].qRotation;
        EXPECT_NEAR(RotAngle(q), c.expectAngle, 2e-3f);
        // A turn about the vertical, toward the target's side (the head stays upright).
        EXPECT_NEAR(std::fabs(q.y), std::sin(c.expectAngle / 2), 2e-3f);
        // A positive turn about y carries +z toward +x, so q.y and the target's x share their
        // sign. With x = 0 the target is straight ahead or straight behind and neither side is
        // preferred, so the sign is not checked.
        if (c.target.x != 0.0f) EXPECT_GT(q.y * c.target.x, 0.0f);
        EXPECT_TRUE(dst->IsWritten(kHead));
        // The tracked bone alone is written; its parent must stay free for other animation.
        EXPECT_FALSE(dst->IsWritten(kNeck));
        rig.Free(src);
        rig.Free(dst);
        rig.Kill(s);
    }
}

// Works on the cone alone, with an identity rest matrix, so angles are measured directly from the
// y axis for the cone and from the z axis for the twist.
TEST(ANConstraintCone, BoundaryAndClamps) {
    ANConstraintCone cone;
    cone.uiAxis = 1;
    cone.fA = cone.fB = cone.fInner = 0.5f;
    cone.fTwistLimit = 0.5f;
    BUMatrix rest;
    rest.SetIdentity();
    // a = b: a circle of the half angle around y.
    for (float phi : {0.0f, 0.7f, 1.5707964f, 2.5f, 4.0f}) {
        SCOPED_TRACE(phi);
        BUVector3 p;
        cone.GetPointForAngle(phi, p, 1.0f);
        // The point is asked for with length 1, so its y component is the cosine of its angle to
        // the cone's axis.
        EXPECT_NEAR(std::acos(p.y), 0.5f, 1e-4f);
    }
    struct Case {
        const char* name;
        BUVector3 desired;
        float expectAngle;
        float expectSignX, expectSignZ;
    };
    // Unit directions 1.2 and 0.3 rad away from y. The first lies well outside the 0.5 cone, the
    // second inside it.
    const float s12 = std::sin(1.2f), c12 = std::cos(1.2f), s3 = std::sin(0.3f), c3 = std::cos(0.3f);
    const Case cases[] = {{"inside the inner angle: unchanged", BUVector3(s3, c3, 0), 0.3f, 1, 0},
                          {"beyond toward +x", BUVector3(s12, c12, 0), 0.5f, 1, 0},
                          {"beyond toward -x", BUVector3(-s12, c12, 0), 0.5f, -1, 0},
                          {"beyond toward +z", BUVector3(0, c12, s12), 0.5f, 0, 1},
                          {"beyond toward -z", BUVector3(0, c12, -s12), 0.5f, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ANConstraintUpdate u;
        u.uiAxis = 1;
        u.vDesired = c.desired;
        cone.ComputeCone(rest, u);
        EXPECT_NEAR(u.fConeAngle, c.expectAngle, 1e-3f);
        // Clamping must keep the direction's own side. A direction at 1.2 rad toward +x ends at
        // 0.5 rad with x = sin(0.5) = 0.48, well above the 0.1 asked for.
        if (c.expectSignX != 0) EXPECT_GT(u.vDesired.x * c.expectSignX, 0.1f);
        if (c.expectSignZ != 0) EXPECT_GT(u.vDesired.z * c.expectSignZ, 0.1f);
    }
    // Twist: 0.005 over the limit is left, 0.02 over is clamped to the limit on its own side.
    for (float over : {0.005f, 0.02f}) {
        SCOPED_TRACE(over);
        for (float side : {1.0f, -1.0f}) {
            ANConstraintUpdate u;
            u.uiAxis = 1;
            const float a = (0.5f + over) * side;
            // The aim lies in the plane across the cone's axis, turned by a from z. acos(z) below
            // returns only the size of that turn, so the sign of x is checked separately for each
            // side.
            u.vAim = BUVector3(std::sin(a), 0, std::cos(a));
            cone.ComputeTwist(rest, u);
            const float expect = over < 0.01f ? 0.5f + over : 0.5f;
            EXPECT_NEAR(std::acos(u.vAim.z), expect, 1e-4f);
            EXPECT_GT(u.vAim.x * side, 0.0f);
        }
    }
    // Summing: axes must match.
    ANConstraintCone sum, other;
    other.uiAxis = 0;
    other.fA = 0.2f;
    EXPECT_TRUE(sum.Add(cone));
    // A refused cone must leave the sum as it was: fA stays 0.5 and does not become 0.7.
    EXPECT_FALSE(sum.Add(other));
    EXPECT_FLOAT_EQ(sum.fA, 0.5f);
}

// The boundary point is (length, 0, 0) turned by the ellipse's radius r about
// (0, cos phi, -sin phi), carried from x to y for a cone around y: checked against that
// construction with quaternions, for both axes, a circle and an ellipse.
TEST(ANConstraintCone, BoundaryPointIsTheTurnedAxis) {
    struct Case {
        uint32_t axis;
        float a, b;
    };
    const Case cases[] = {{1, 0.5f, 0.5f}, {1, 0.3f, 0.7f}, {0, 0.5f, 0.5f}, {0, 0.7f, 0.3f}};
    for (const Case& k : cases) {
        ANConstraintCone cone;
        cone.uiAxis = k.axis;
        cone.fA = k.a;
        cone.fB = k.b;
        cone.fInner = std::min(k.a, k.b);
        for (float phi : {0.0f, 0.4f, 1.5707964f, 2.2f, 3.14159265f, 4.0f, 5.5f}) {
            SCOPED_TRACE(testing::Message() << "axis " << k.axis << " a " << k.a << " b " << k.b << " phi " << phi);
            const float c = std::cos(phi), s = std::sin(phi);
            float r = k.a;
            // The radius of an ellipse at angle phi, from 1/r² = cos²/b² + sin²/a², divided
            // through by cos². For a = 0.3, b = 0.7, phi = 0.4: t = 0.1788, so r = sqrt(1.1788 /
            // (1.9862 + 2.0408)) = 0.541. Near pi/2 the cosine vanishes and t would blow up, so r
            // keeps its limit value a there.
            if (std::fabs(c) > 1.1920929e-7f) {
                const float t = (s * s) / (c * c);
                r = std::sqrt((t + 1.0f) / (t / (k.a * k.a) + 1.0f / (k.b * k.b)));
            }
            // A turn by r about the unit axis (0, c, -s), written with half angles. It tips the x
            // axis away from itself by exactly r.
            BUQuaternion q(0.0f, c * std::sin(r * 0.5f), -s * std::sin(r * 0.5f), std::cos(r * 0.5f));
            if (k.axis == 1) {
                BUQuaternion arc;
                arc.ShortestArcQuat(BUVector3(1, 0, 0), BUVector3(0, 1, 0));
                // The product turns by q first and by the arc second: the boundary is built around
                // x and then carried to y. The other order would turn about the wrong axis.
                q = arc * q;
            }
            BUVector3 expect, p;
            // Length 2 is used here and in GetPointForAngle, so a point that ignored its length
            // would not match. The angle check further down divides by the same 2.
            q.Rotate(expect, BUVector3(2.0f, 0, 0));
            cone.GetPointForAngle(phi, p, 2.0f);
            EXPECT_NEAR(p.x, expect.x, 1e-5f);
            EXPECT_NEAR(p.y, expect.y, 1e-5f);
            EXPECT_NEAR(p.z, expect.z, 1e-5f);
            // Half angle b at phi = 0 and a at phi = pi/2, measured from the cone's axis.
            const float fromAxis = std::acos((k.axis == 1 ? p.y : p.x) / 2.0f);
            if (phi == 0.0f) EXPECT_NEAR(fromAxis, k.b, 1e-4f);
            if (phi == 1.5707964f) EXPECT_NEAR(fromAxis, k.a, 1e-4f);
        }
    }
}

// At a distance of 0.00005 there is no usable direction from bone to target. Both ways of aiming,
// free and constrained, must return false, and the free one must leave the transform's rotation at
// identity.
TEST(ANProcTargetInfo, TargetOnTheBoneFails) {
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    ANAnimBuffer* src = rig.Pose();
    ANProcTargetInfo info(rig.h, kHead, src);
    info.vTarget = rig.WorldPos(src, kHead) + BUVector3(0.00005f, 0, 0);
    CMTransforms t{BUVector3(0, 0, 0), BUQuaternion(0, 0, 0, 1), BUVector3(1, 1, 1)};
    EXPECT_FALSE(info.RotateToTarget(rig.h, t, 0));
    EXPECT_FLOAT_EQ(t.qRotation.w, 1.0f);
    ANConstraint c;
    EXPECT_TRUE(c.Init(rig.h, kHead, 0, false));
    EXPECT_FALSE(info.RotateAt(rig.h, c, t));
    rig.Free(src);
}

// Playing the record succeeds and the mismatch shows only in the update. The limits of the tracked
// bones have to be summed, and cones around different axes cannot be added, so the update returns
// 0 and leaves the destination unmarked.
TEST(ANProceduralMultiBoneTrack, DifferingConeAxesWriteNothing) {
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    AnimCueProcBoneTrack r = HeadTrack(BUVector3(10, 3.5f, 0), 0);
    r.uiTag = kTag_ProcMultiBoneTrack;
    r.uiPointerBone = 2;  // neck (cone around y) and head (its child lies along x)
    ANProcedural* s = rig.Make(&r);
    ASSERT_TRUE(s);
    ANAnimBuffer* src = rig.Pose();
    ANAnimBuffer* dst = rig.Empty();
    ANProcUpdate u = Work(src, dst, 0.1f);
    EXPECT_EQ(s->UpdateAnim(rig.h, u), 0);
    EXPECT_FALSE(dst->IsWritten(kHead));
    rig.Free(src);
    rig.Free(dst);
    rig.Kill(s);
}

// A session lives inside one UpdateAnim: the slot sends its message, the logic opens the session
// with UserInit, reads and writes matrices, and closes it with UserTerminate, whose argument
// decides whether the changes are kept. The 48-byte record is given id 77 but is too short to
// carry it, so the message must report 0.
TEST(ANProceduralUser, SessionReadsWritesAndApplies) {
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t userId;
        bool apply;
        uint32_t expectMsgSize;
        uint32_t expectUserId;
    };
    const Case cases[] = {{"48-byte record: user id 0, long form, applied", 48, 77, true, 24, 0},
                          {"56-byte record with id -1: short form, discarded", 56, 0xFFFFFFFFu, false, 20, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        rig.AttachLogic();
        BUVector3 jawBefore, jawAfter, headSet;
        uint32_t available = 0;
        // The lambda runs during UpdateAnim and fills the locals above by reference. An ASSERT in
        // it leaves only the lambda, so the checks after the update still run.
        rig.logic = [&](AnimCueProcUser_MsgData& m) {
            ANProceduralUser* s = m.pSlot;
            ASSERT_TRUE(s);
            // The available count is the last entry plus one, 12 + 1 = 13. That is why the jaw (6)
            // can be read although it is not listed.
            const uint32_t list[] = {kHead, 3, kTail2};
            ASSERT_TRUE(s->UserInit(list, 3));
            available = s->mpUserData->muiCount;
            jawBefore = s->UserGetWorldMat(kJaw)->GetPosition();
            // This is a copy; moving it has no effect on the session until UserSetWorldMat hands
            // it back.
            BUMatrix w = *s->UserGetWorldMat(kHead);
            w.SetRow(3, w.GetPosition() + BUVector3(1, 0, 0));
            headSet = w.GetPosition();
            s->UserSetWorldMat(kHead, w);
            // The jaw is read again after the head was set, so the getter has to account for the
            // parent's new matrix and cannot answer with the one read earlier.
            jawAfter = s->UserGetWorldMat(kJaw)->GetPosition();
            s->UserTerminate(c.apply);
        };
        AnimCueProcUser r;
        r.uiSize = c.size;
        r.uiUserId = c.userId;
        ANProcedural* s = rig.Make(&r);
        ASSERT_TRUE(s);
        ANAnimBuffer* src = rig.Pose();
        ANAnimBuffer* dst = rig.Empty();
        ANProcUpdate u = Work(src, dst, 0.1f);
        // A discarded session returns 0, yet the destination still holds the source pose, as the
        // head position below shows.
        EXPECT_EQ(s->UpdateAnim(rig.h, u), c.apply ? 1 : 0);
        ASSERT_EQ(rig.msgs.size(), 1u);
        AnimCueProcUser_MsgData m;
        std::memcpy(&m, rig.msgs[0].data(), sizeof(m));
        EXPECT_EQ(m.uiTag, 0xD4E50014u);
        EXPECT_EQ(m.uiSize, c.expectMsgSize);
        EXPECT_EQ(m.uiUserId, c.expectUserId);
        EXPECT_EQ(available, 13u);  // the list's last entry is 12
        EXPECT_NEAR(jawAfter.x - jawBefore.x, 1.0f, 1e-5f);  // the child moved with its parent
        const BUVector3 head = rig.WorldPos(dst, kHead);
        if (c.apply) {
            EXPECT_NEAR(head.x, headSet.x, 1e-4f);
            EXPECT_NEAR(rig.WorldPos(dst, kJaw).x, jawAfter.x, 1e-4f);
        } else {
            EXPECT_NEAR(head.x, 0.0f, 1e-5f);  // the copied source pose
        }
        rig.Free(src);
        rig.Free(dst);
        rig.Kill(s);
    }
}

// A bone set before an ancestor keeps its own turn relative to its parent: its local matrix is the
// one its set gave, and its world matrix follows the ancestor set afterwards, also once applied.
TEST(ANProceduralUser, ChildSetBeforeParentKeepsItsLocal) {
    enum class How { World, ObjSpace, Local };
    struct Case {
        const char* name;
        How child, parent;
        uint32_t ancestor;  // set second; the child (the foot) is set first
    };
    const Case cases[] = {{"child world, parent world", How::World, How::World, kKnee},
                          {"child object space, parent world", How::ObjSpace, How::World, kKnee},
                          {"child world, parent local", How::World, How::Local, kKnee},
                          {"child world, grandparent world", How::World, How::World, kHip}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        // The owner is moved off the origin so that object space and world space differ; at
        // identity a mix-up of the two would go unnoticed.
        rig.owner.SetRow(3, BUVector3(0.25f, 0, -1));
        rig.AttachLogic();
        const uint32_t child = kFoot, parent = c.ancestor;
        BUMatrix localSet, localRead, worldRead, kneeWorld;
        rig.logic = [&](AnimCueProcUser_MsgData& m) {
            ANProceduralUser* s = m.pSlot;
            const uint32_t list[] = {kFoot};
            ASSERT_TRUE(s->UserInit(list, 1));
            BUMatrix w = c.child == How::ObjSpace ? *s->UserGetObjSpaceMat(child) : *s->UserGetWorldMat(child);
            w.Rotate(BUVector3(1, 0, 0), 0.7f);
            GLAPIMatrix3 rot;
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) rot.m[r][k] = w.m[r][k];
            if (c.child == How::ObjSpace) s->UserSetObjSpaceMat(child, &rot, nullptr);
            else s->UserSetWorldMat(child, w);
            // The local the set implies, from the knee as it stands (the foot's own local is not read).
            BUMatrix kneeInv;
            (c.child == How::ObjSpace ? *s->UserGetObjSpaceMat(kKnee) : *s->UserGetWorldMat(kKnee)).Invert(kneeInv);
            w.Multiply(localSet, kneeInv);
            // The position is read before the turn and passed back with the new rotation, so the
            // ancestor turns in place.
            const BUVector3 pos = s->UserGetWorldMat(parent)->GetPosition();
            BUMatrix p = c.parent == How::Local ? *s->UserGetLocalMat(parent) : *s->UserGetWorldMat(parent);
            p.Rotate(BUVector3(0, 0, 1), -0.9f);
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) rot.m[r][k] = p.m[r][k];
            if (c.parent == How::Local) s->UserSetLocalMat(parent, &rot, nullptr);
            else s->UserSetWorldMat(parent, &rot, &pos);
            localRead = *s->UserGetLocalMat(child);
            worldRead = *s->UserGetWorldMat(child);
            // The expectation uses the knee even when the hip was the bone set, because the knee
            // is the foot's direct parent and already carries the hip's turn by now.
            kneeWorld = *s->UserGetWorldMat(kKnee);
            s->UserTerminate(true);
        };
        AnimCueProcUser r;
        ANProcedural* s = rig.Make(&r);
        ASSERT_TRUE(s);
        ANAnimBuffer* src = rig.Pose();
        ANAnimBuffer* dst = rig.Empty();
        ANProcUpdate u = Work(src, dst, 0.1f);
        ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
        BUMatrix expectWorld;
        localSet.Multiply(expectWorld, kneeWorld);
        Buffer::Copy(*src, *dst);
        BUMatrix applied;
        ANUtils::ComputeWorldMatrix(rig.h, dst, child, &applied);
        // Three checks on all 16 elements. The applied matrix gets the wider tolerance because it
        // has passed through the buffer's separate rotation, translation and scale and been put
        // together again.
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(localRead.m[i][k], localSet.m[i][k], 1e-5f) << i << "," << k;
                EXPECT_NEAR(worldRead.m[i][k], expectWorld.m[i][k], 1e-5f) << i << "," << k;
                EXPECT_NEAR(applied.m[i][k], expectWorld.m[i][k], 1e-4f) << i << "," << k;
            }
        rig.Free(src);
        rig.Free(dst);
        rig.Kill(s);
    }
}

// AttachLogic is not called, so nothing opens a session. The update must then report 0 and not
// pass off an unedited pose as a result.
TEST(ANProceduralUser, NoLogicWritesNothing) {
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    AnimCueProcUser r;
    ANProcedural* s = rig.Make(&r);
    ASSERT_TRUE(s);
    ANAnimBuffer* src = rig.Pose();
    ANAnimBuffer* dst = rig.Empty();
    ANProcUpdate u = Work(src, dst, 0.1f);
    EXPECT_EQ(s->UpdateAnim(rig.h, u), 0);
    rig.Free(src);
    rig.Free(dst);
    rig.Kill(s);
}

// Each leg spans two segments of sqrt(1 + 0.01) = 1.005, about 2.01 in total. The first near
// target is 1.66 from its hip and the second leg's 1.84, so both can be reached. The far target is
// 6.08 away: that leg can only straighten, and the second leg must still arrive.
TEST(ANProceduralIK, ChainsReachTheirTargets) {
    struct Case {
        const char* name;
        BUVector3 target1, target2;
        bool reach1;
    };
    const Case cases[] = {
        {"both within reach", BUVector3(0, 0.6f, 0.9f), BUVector3(0.5f, 0.3f, -0.7f), true},
        {"first out of reach: straightened toward it", BUVector3(0, -4, 1), BUVector3(0.5f, 0.3f, -0.7f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        AnimCueProcIK r[2];
        r[0].uiEndBone = kFoot;
        r[0].mTarget.uiMode = ProceduralTarget::kMode_World;
        r[0].mTarget.vOffset = c.target1;
        r[1].uiEndBone = kFoot2;
        r[1].mTarget.uiMode = ProceduralTarget::kMode_World;
        r[1].mTarget.vOffset = c.target2;
        ANProcedural* s = rig.Make(r, 2);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->muiFlags & ANProcedural::kFlag_PostPhysic);
        ANAnimBuffer* src = rig.Pose();
        ANAnimBuffer* dst = rig.Empty();
        ANProcUpdate u = Work(src, dst, 0.1f);
        ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
        // Completes the destination with the bones the solver did not write. Those it did write
        // must survive the copy, or both feet would be read at rest.
        Buffer::Copy(*src, *dst);  // the result, read with every bone
        const BUVector3 foot1 = rig.WorldPos(dst, kFoot), foot2 = rig.WorldPos(dst, kFoot2);
        EXPECT_NEAR((foot2 - c.target2).Length(), 0.0f, 2e-3f);
        if (c.reach1) {
            EXPECT_NEAR((foot1 - c.target1).Length(), 0.0f, 2e-3f);
        } else {
            const BUVector3 hip = rig.WorldPos(dst, kHip);
            BUVector3 toT = c.target1 - hip, toF = foot1 - hip;
            toT.Normalize();
            const float len = toF.Length();
            toF.Normalize();
            // Both vectors are unit length, so a dot product of 1 means that hip, foot and target
            // lie in one direction.
            EXPECT_NEAR(toT.Dot(toF), 1.0f, 1e-4f);
            EXPECT_NEAR(len, 1.005f + 1.005f, 2e-3f);  // the chain's full length
        }
        rig.Free(src);
        rig.Free(dst);
        rig.Kill(s);
    }
}

// The solver on bare positions: a bent arm (upper 0.5, lower 0.4) and targets within reach, beyond
// it, on the end and on a straight chain.
TEST(ANProceduralIK, SolverOnPositions) {
    struct Case {
        const char* name;
        BUVector3 M, E, T;
        bool solves;
        float endToTarget;  // after both turns; negative: the end lies on the line R to T
    };
    const BUVector3 R(0, 0, 0), x(1, 0, 0);
    const Case cases[] = {
        {"within reach", BUVector3(0.5f, 0, 0), BUVector3(0.5f, -0.4f, 0), BUVector3(0.3f, -0.5f, 0.2f), true, 0.0f},
        {"beyond reach", BUVector3(0.5f, 0, 0), BUVector3(0.5f, -0.4f, 0), BUVector3(0, -3.0f, 0), true, -1.0f},
        {"end on the target", BUVector3(0.5f, 0, 0), BUVector3(0.5f, -0.4f, 0), BUVector3(0.5f, -0.4005f, 0), false, 0.0f},
        {"straight chain", BUVector3(0, 0.5f, 0), BUVector3(0, 0.9f, 0), BUVector3(0, 0.6f, 0), true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUQuaternion q1, q2;
        float Y = 0.0f;
        ASSERT_EQ(ANProceduralIK::SolveUpper(R, c.M, c.E, c.T, x, q1, Y), c.solves);
        // A false result means there is nothing to turn, so q1 and Y are not read any further.
        if (!c.solves) continue;
        EXPECT_NEAR(Y, (c.E - c.M).Length(), 1e-6f);
        BUVector3 M2, E2, v;
        q1.Rotate(M2, c.M - R);
        q1.Rotate(E2, c.E - R);
        M2 += R;
        E2 += R;
        // The upper part may only rotate; a changed distance would mean the bone was stretched.
        EXPECT_NEAR((M2 - R).Length(), (c.M - R).Length(), 1e-5f);
        ASSERT_TRUE(ANProceduralIK::SolveMiddle(M2, E2, c.T, Y, q2));
        q2.Rotate(v, E2 - M2);
        const BUVector3 end = M2 + v;
        if (c.endToTarget >= 0.0f) {
            EXPECT_NEAR((end - c.T).Length(), c.endToTarget, 1e-4f);
        } else {
            const BUVector3 dir = ANProcUnit(c.T - R);
            EXPECT_NEAR(ANProcUnit(end - R).Dot(dir), 1.0f, 1e-5f);
            // Beyond reach the arm lies straight toward the target at its full length, 0.5 + 0.4 =
            // 0.9.
            EXPECT_NEAR((end - R).Length(), 0.9f, 1e-4f);
        }
    }
}

// Covers a target already met, a target update with the wrong count, and a chain with no bend.
TEST(ANProceduralIK, EdgeCases) {
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    ANAnimBuffer* src = rig.Pose();
    const BUVector3 foot = rig.WorldPos(src, kFoot);
    // End already within 0.001 of the target: left as it is.
    AnimCueProcIK r;
    r.uiEndBone = kFoot;
    r.mTarget.uiMode = ProceduralTarget::kMode_World;
    r.mTarget.vOffset = foot + BUVector3(0.0005f, 0, 0);
    ANProcedural* s = rig.Make(&r);
    ASSERT_TRUE(s);
    ANAnimBuffer* dst = rig.Empty();
    ANProcUpdate u = Work(src, dst, 0.1f);
    ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
    // The update counts as done and returns 1 although nothing moves. The tolerance is below one
    // rounding step of w, so the hip's rotation has to be exactly the identity, not a tiny
    // correction.
    EXPECT_NEAR(RotAngle(dst->Transforms()[kHip].qRotation), 0.0f, 1e-6f);
    // Another record count changes nothing.
    AnimCueProcIK two[2] = {r, r};
    two[0].mTarget.vOffset = BUVector3(5, 5, 5);
    // The slot holds one chain and is offered two targets. It must refuse the whole update, not
    // take the first one, so its target still has the old x.
    EXPECT_EQ(s->UpdateTarget(rig.h, two, 2), 0);
    EXPECT_EQ(static_cast<ANProceduralIK*>(s)->maTargets[0].vOffset.x, r.mTarget.vOffset.x);
    rig.Kill(s);
    // A straight chain (tail bones in a line) within reach: no division by zero.
    AnimCueProcIK t;
    t.uiEndBone = kTail3;
    t.mTarget.uiMode = ProceduralTarget::kMode_World;
    // The tail segments are 0.3 each, so the reach from Tail1 is 0.6. The target is about 0.316
    // away, so the straight chain has to fold and cannot simply swing toward it.
    t.mTarget.vOffset = rig.WorldPos(src, kTail1) + BUVector3(0, 0.1f, -0.3f);
    s = rig.Make(&t);
    ASSERT_TRUE(s);
    u = Work(src, dst, 0.1f);
    ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
    for (uint32_t b : {uint32_t(kTail1), uint32_t(kTail2)}) {
        const BUQuaternion& q = dst->Transforms()[b].qRotation;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    }
    rig.Free(src);
    rig.Free(dst);
    rig.Kill(s);
}

TEST(ANProceduralBanking, TiltTurnRateAndRest) {
    struct Case {
        const char* name;
        uint32_t flags;
        BUVector3 move;  // per update
        float dt;
        float startTilt;  // about x, before the update
        float expectAngle;
        bool atMost;
    };
    const Case cases[] = {
        {"0.005 move: no tilt, a quarter back to rest", 3, BUVector3(0, 0, 0.005f), 0.1f, 0.2f, 0.15f, false},
        {"fast sideways: at most 0.0327 per 1/6 s", 3, BUVector3(1, 0, 0), 1.0f / 6.0f, 0.0f, 0.03273f, true},
        {"flags 1: forward motion does not pitch", 1, BUVector3(0, 0, 1), 0.1f, 0.0f, 0.0f, false},
        {"dt 0: no change", 3, BUVector3(0, 0, 1), 0.0f, 0.1f, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        AnimCueProcBanking r;
        r.uiBone = kNeck;
        r.uiBankFlags = c.flags;
        ANProcedural* s = rig.Make(&r);
        ASSERT_TRUE(s);
        ANProceduralBanking* b = static_cast<ANProceduralBanking*>(s);
        // Plants the previous tilt directly in the slot, as a half-angle quaternion about x, so
        // that one update is enough to see how it changes.
        b->mqLast = BUQuaternion(std::sin(c.startTilt / 2), 0, 0, std::cos(c.startTilt / 2));
        // The owner moves after the slot was created and before its first update, so that update
        // sees exactly c.move as the distance travelled.
        rig.owner.SetRow(3, rig.owner.GetPosition() + c.move);
        ANAnimBuffer* dst = rig.Empty();
        // There is no source pose: banking works from the owner's movement and its own last
        // rotation.
        ANProcUpdate u = Work(nullptr, dst, c.dt);
        ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
        const float angle = RotAngle(dst->Transforms()[kNeck].qRotation);
        if (c.atMost) {
            EXPECT_LE(angle, c.expectAngle);
            // The upper bound alone would also hold for a bone that never tilts, so a minimum is
            // asked for too.
            EXPECT_GT(angle, 0.02f);
        } else {
            EXPECT_NEAR(angle, c.expectAngle, 1e-3f);
        }
        rig.Free(dst);
        rig.Kill(s);
    }
}

TEST(ANProceduralInertia, WeightsLeashAndLastBone) {
    const uint32_t bones[] = {kTail0, kTail1, kTail2, kTail3};
    const uint32_t* chains[] = {bones};
    const uint32_t counts[] = {4};
    // One leash length per bone. Tail2's 0.05 is below the chain radius of 0.1, which pins it even
    // against the strong gravity. A leash of 0 does not hold a bone: Tail3 has one and is expected
    // to lag.
    const float leash[] = {0, 0, 0.05f, 0};
    const float* leashes[] = {leash};
    const float radius[] = {0.1f};
    const BUVector3 gravity[] = {BUVector3(0, -30, 0)};
    struct Case {
        const char* name;
        float weight;
    };
    for (const Case& c : {Case{"w 0 snaps to the animation", 0.0f}, Case{"w 1: springs and leash", 1.0f}}) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        AnimCueProcInertia r;
        r.uiChainCount = 1;
        r.pBoneCounts = counts;
        r.ppBones = chains;
        r.ppLeashes = leashes;
        r.pRadius = radius;
        r.pGravity = gravity;
        ANProcedural* s = rig.Make(&r);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->muiFlags & ANProcedural::kFlag_PostPhysic);
        ANProceduralInertia* in = static_cast<ANProceduralInertia*>(s);
        ANAnimBuffer* src = rig.Pose();
        ANAnimBuffer* dst = rig.Empty();
        // Five steps of 0.2 in 1/30 s each, 6 units per second. That is fast enough for a free
        // particle to fall visibly behind.
        for (int k = 0; k < 5; ++k) {
            rig.owner.SetRow(3, BUVector3(0.2f * float(k + 1), 0, 0));
            ANProcUpdate u = Work(src, dst, 1.0f / 30.0f);
            u.fWeight = c.weight;
            ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
        }
        // This test installs no soft body manager and reads the particles from the chain's own
        // pSim, where they are indexed like the bones. The next test installs a manager and looks
        // at the soft body behind hSpring instead.
        const ANInertiaChainSim& sim = *in->mpChains[0].pSim;
        // The object now stands at x = 1 (the world positions include it).
        const BUVector3 tail1 = rig.WorldPos(src, kTail1);
        if (c.weight == 0.0f) {
            EXPECT_NEAR((sim.avPos[1] - tail1).Length(), 0.0f, 1e-4f);
        } else {
            // A leash shorter than the radius pins the particle at the bone's rest place.
            const BUVector3 rest = rig.WorldPos(src, kTail2);
            EXPECT_NEAR((sim.avPos[2] - rest).Length(), 0.0f, 1e-4f);
            // The free end lags behind the moving object.
            EXPECT_LT(sim.avPos[3].x, rig.WorldPos(src, kTail3).x - 0.01f);
        }
        // The last bone copies its predecessor.
        const CMTransforms& a = dst->Transforms()[kTail3];
        const CMTransforms& b = dst->Transforms()[kTail2];
        EXPECT_TRUE(dst->IsWritten(kTail3));
        // The last bone has no following particle to point at, so it takes over the transform of
        // the bone before it.
        EXPECT_FLOAT_EQ(a.qRotation.w, b.qRotation.w);
        EXPECT_FLOAT_EQ(a.vTranslation.z, b.vTranslation.z);
        rig.Free(src);
        rig.Free(dst);
        rig.Kill(s);
    }
    // A chain longer than the link limit is refused at play.
    ProcRig rig;
    ASSERT_TRUE(rig.skel);
    // The same valid bone is repeated 66 times, so the length is what the refusal is about and not
    // an unknown index.
    std::vector<uint32_t> longChain(66, uint32_t(kTail1));
    const uint32_t* longChains[] = {longChain.data()};
    const uint32_t longCounts[] = {66};
    AnimCueProcInertia r;
    r.uiChainCount = 1;
    r.pBoneCounts = longCounts;
    r.ppBones = longChains;
    EXPECT_EQ(rig.Make(&r), nullptr);
}

TEST(ANProceduralInertia, ChainsAreSpringSystemsSteppedByThePhysics) {
    // The manager is built in a static buffer, so it is ended by an explicit destructor call and
    // never by delete. It must be installed before the record is played, since the chain's soft
    // body is created at that moment.
    SBSoftBodyMgr* mgr = new (guiSoftBodyMgrBuf) SBSoftBodyMgr;
    gpSoftBodyMgrPtr = mgr;
    // Live bodies are compared with this starting value, so the test does not depend on what
    // already exists.
    const uint32_t liveBefore = SBSoftBodyMgr::GetLiveCount();
    struct Case {
        const char* name;
        bool tailInPose;   // else the animation leaves the chain's bones to the skeleton
        float startJump;   // the object moves this far along z between the play and the first step
    };
    for (const Case& c : {Case{"chain in the pose", true, 0.0f}, Case{"chain left to the skeleton", false, 0.0f},
                          Case{"chain left to the skeleton, object moved before the first step", false, 1.0f}}) {
        SCOPED_TRACE(c.name);
        ProcRig rig;
        ASSERT_TRUE(rig.skel);
        const uint32_t bones[] = {kTail0, kTail1, kTail2, kTail3};
        const uint32_t* chains[] = {bones};
        const uint32_t counts[] = {4};
        const float radius[] = {0.05f};
        const float damping[] = {0.2f};
        const BUVector3 gravity[] = {BUVector3(0, 0, 0)};
        AnimCueProcInertia r;
        r.uiChainCount = 1;
        r.pBoneCounts = counts;
        r.ppBones = chains;
        r.pRadius = radius;
        r.pSettingA = damping;
        r.pGravity = gravity;
        ANProcedural* s = rig.Make(&r);
        ASSERT_TRUE(s);
        ANProceduralInertia* in = static_cast<ANProceduralInertia*>(s);
        EXPECT_EQ(SBSoftBodyMgr::GetLiveCount(), liveBefore + 1);
        PSSoftBody* sb = SBSoftBodyMgr::Resolve(in->mpChains[0].hSpring);
        ASSERT_TRUE(sb);
        ASSERT_EQ(sb->GetParticleCount(), 4u);
        EXPECT_EQ(sb->GetLinkCount(), 5u);  // (0,1), then (1,2) (0,2), (2,3) (1,3)
        // An inverse mass of 0 means the solver cannot move the particle: the chain's root is
        // carried by the animation alone, which is why its final position is checked to 1e-4 while
        // the others get 0.05.
        EXPECT_EQ(sb->GetParticle(0)->fInvMass, 0.0f);
        EXPECT_FLOAT_EQ(sb->GetParticle(3)->fMass, 5.0f);
        EXPECT_FLOAT_EQ(sb->GetParticle(1)->fMass, 1.0f);
        // Rest pose with its bones marked. For the skeleton cases the low bit of the chain bones'
        // marks is then cleared, so the animation no longer supplies them.
        ANAnimBuffer* src = rig.Pose();
        if (!c.tailInPose)
            for (uint32_t b : bones) src->Marks()[b] &= uint8_t(~1u);
        ANAnimBuffer* dst = rig.Empty();
        const float dt = 1.0f / 30.0f;
        const BUVector3 start(0, 0, c.startJump);
        float lag = 0.0f;
        // 150 frames of 1/30 s are 5 seconds: 1.5 units of running in the first third of a second,
        // then more than 4 seconds of standing in which the springs must come to rest.
        for (int k = 0; k < 150; ++k) {
            // The object runs along x for 10 frames, then stands.
            rig.owner.SetRow(3, start + BUVector3(0.15f * float(std::min(k + 1, 10)), 0, 0));
            ANProcUpdate u = Work(src, dst, dt);
            ASSERT_EQ(s->UpdateAnim(rig.h, u), 1);
            // The test takes the place of the physics here. UpdateAnim comes first because it
            // gives the soft body the current animation to follow; prediction and constraint
            // solving then move the particles, and the next update sees the result.
            sb->PredictMotion(dt, 1.0f);
            sb->SolveConstraints();
            // Measured on the last running frame, where the object has reached x = 1.5 and the
            // tail has not yet had time to catch up.
            if (k == 9) lag = rig.WorldPos(src, kTail3).x - sb->GetParticle(3)->vPosition.x;
        }
        EXPECT_GT(lag, 0.05f);  // the free end trails the running object
        // Standing still, the chain settles back onto the animation (or the skeleton's rest).
        for (uint32_t i = 1; i < 4; ++i)
            EXPECT_NEAR((sb->GetParticle(i)->vPosition - rig.WorldPos(src, bones[i])).Length(), 0.0f, 0.05f) << i;
        EXPECT_NEAR((sb->GetParticle(0)->vPosition - rig.WorldPos(src, kTail0)).Length(), 0.0f, 1e-4f);
        rig.Free(src);
        rig.Free(dst);
        rig.Kill(s);
        // Stopping the slot must release its soft body, and this has to happen while the manager
        // still exists.
        EXPECT_EQ(SBSoftBodyMgr::GetLiveCount(), liveBefore);
    }
    mgr->~SBSoftBodyMgr();
    // Cleared so that tests running later do not find a pointer to the destroyed manager.
    gpSoftBodyMgrPtr = nullptr;
}
