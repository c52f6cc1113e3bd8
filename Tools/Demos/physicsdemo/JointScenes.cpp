// physicsdemo's scenarios of joints and modules: a pendulum, a door on a limited hinge, a chain
// of cone-twist links, a wave platform with a rider, a body following a moving target, root
// motion from a scripted animation record, logic stubs answering a damper and a redirector, and
// a four-wheel vehicle settling on its springs and driving over a bump.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/Constraints/PSConstraintJoints.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/Modules/PSModuleTypes.h"
#include "Engine/Physic/Modules/PSVehicleSuspension.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace physicsdemo {

namespace {

// Builds and judges scenes in which joints and modules move bodies. Each row of kJointScenarios
// names a build function that creates bodies, joints and modules, a check over the recorded frames
// or the live bodies, and for some a function run before each frame that feeds in targets, root
// motion or speed. File-level variables carry state between these steps, such as the pivots to
// draw, the message counts and the ragdoll. Builds that need rays call NeedRaycast, which fills
// the engine's global pointer only when it is empty and keeps its own manager alive here.
std::unique_ptr<PSRaycastMgrBC> gOwnRaycast;
// Set by BumpFloor so that JsFloorDecor draws the bump as well.
bool gBump = false;

std::string JsNum(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.4g", v);
    return b;
}

// Rays of the wheels and the damper need a ray-cast manager: the engine's, or one of the scene's own.
void NeedRaycast() {
    // A manager that is already there is kept, so calling this more than once changes nothing.
    if (gpRaycastMgrPtr) return;
    gOwnRaycast = std::make_unique<PSRaycastMgrBC>();
    gpRaycastMgrPtr = gOwnRaycast.get();
}

void JsFlatFloor() { LoadFloorFixture("flat", 0x101u); }

// The height of the bump floor along x: level, then a bump 0.15 high from x = 4 to x = 7.
float BumpHeight(float x) {
    // The bump has a slope of 0.15 per unit on both sides and a flat top from 5 to 6. x = 4.5
    // gives 0.075.
    if (x <= 4.0f || x >= 7.0f) return 0.0f;
    if (x < 5.0f) return 0.15f * (x - 4.0f);
    if (x > 6.0f) return 0.15f * (7.0f - x);
    return 0.15f;
}

void BumpFloor() {
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{0x1000u, 1, 0, 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f});
    // The strip borders are the points where BumpHeight bends, so two triangles per strip follow
    // the profile exactly. A new bend in BumpHeight needs a new border here.
    const float xs[] = {-12.0f, 4.0f, 5.0f, 6.0f, 7.0f, 20.0f};
    const float za = -6.0f, zb = 6.0f;
    for (size_t i = 0; i + 1 < sizeof(xs) / sizeof(xs[0]); ++i) {
        const float xa = xs[i], xb = xs[i + 1], ha = BumpHeight(xa), hb = BumpHeight(xb);
        d.tris.push_back(tools::ColMapTri{{{xa, ha, za}, {xa, ha, zb}, {xb, hb, zb}}, 0, 0});
        d.tris.push_back(tools::ColMapTri{{{xa, ha, za}, {xb, hb, zb}, {xb, hb, za}}, 0, 0});
    }
    gBump = true;
    LoadSceneFloor(d, 0x101u);
}

void JsFloorDecor(std::vector<tools::FlatBatch>& out) {
    const float grey[3] = {120, 125, 115};
    BUMatrix m;
    m.SetIdentity();
    // Spans x from -12 to 20, the length of the bump floor, with its top at y = 0.
    m.SetRow(3, BUVector3(4.0f, -0.05f, 0.0f));
    tools::AddBox(out, m, BUVector3(16.0f, 0.05f, 6.0f), grey);
    if (gBump) {
        const float dark[3] = {90, 80, 70};
        // Drawn as a plain box from x = 4 to 7 with its top at 0.15. The slopes exist in the
        // collision map only.
        m.SetRow(3, BUVector3(5.5f, 0.07f, 0.0f));
        tools::AddBox(out, m, BUVector3(1.5f, 0.08f, 6.0f), dark);
    }
}

// The pivots of the hanging scenes, drawn as small dark cubes.
std::vector<BUVector3> gPivots;
// Draws whatever gPivots holds at the time. The builds set it once, while FollowBefore replaces it
// each frame, so that the cube shows the moving target.
void PivotDecor(std::vector<tools::FlatBatch>& out) {
    const float dark[3] = {40, 40, 40};
    for (const BUVector3& p : gPivots) {
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, p);
        tools::AddBox(out, m, BUVector3(0.1f, 0.1f, 0.1f), dark);
    }
}

// The door's surroundings, so that the swinging box reads as a door: the floor it stands on
// and a frame round its opening (posts on both sides, a lintel), drawn only; the hinge marked.
void DoorDecor(std::vector<tools::FlatBatch>& out) {
    const float floorGrey[3] = {120, 125, 115}, wood[3] = {90, 60, 35};
    struct Part {
        BUVector3 centre, half;
        const float* colour;
    };
    // Sizes follow the door built in DoorBuild, which covers x 0 to 1 and y 0.5 to 1.5. The posts
    // begin 0.06 beyond its edges, and the lintel's underside is at 1.6, 0.1 above it. None of
    // these parts has a collision body, so the door cannot touch them.
    const Part parts[] = {
        {BUVector3(0.5f, 0.45f, 0.0f), BUVector3(2.5f, 0.05f, 2.0f), floorGrey},    // floor (the door's foot at 0.5)
        {BUVector3(-0.12f, 1.05f, 0.0f), BUVector3(0.06f, 0.55f, 0.12f), wood},     // hinge post
        {BUVector3(1.12f, 1.05f, 0.0f), BUVector3(0.06f, 0.55f, 0.12f), wood},      // latch post
        {BUVector3(0.5f, 1.66f, 0.0f), BUVector3(0.68f, 0.06f, 0.12f), wood},       // lintel
    };
    for (const Part& part : parts) {
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, part.centre);
        tools::AddBox(out, m, part.half, part.colour);
    }
    PivotDecor(out);
}

// Lets the body turn and computes the inertia its rotation needs. The hanging scenes and the car
// call it on bodies from MakeBox; DemoRagdoll::Add takes the same two steps for its members.
void Spin(PSRigidBodyGO* b) {
    b->AddFlags(PSRigidBody::kPhys_Rotation);
    b->CalculateInertiaTensor();
}

// Appends the joint to the world's constraint array and tells both bodies about it. GetBodyB is
// dereferenced for one-body joints too, so these must also have a second body. The joint comes
// back with its own type so that the caller can go on to set limits. If the array cannot grow,
// neither body gets a reference.
template <class J>
J* AddJoint(J* j) {
    BUArray<PSConstraint*>& cs = gpPhysicMgrPtr->GetWorldConstraints();
    const uint32_t n = cs.GetCount();
    if (!cs.SetCount(n + 1)) return j;
    cs[n] = j;
    j->GetBodyA()->AddConstraintReference(j);
    j->GetBodyB()->AddConstraintReference(j);
    return j;
}

// Builds a joint frame: rows 0 to 2 are the axes and row 3 is the pivot, in the space of the body
// it is for. For the static body that is world space.
BUMatrix Frame(const BUVector3& r0, const BUVector3& r1, const BUVector3& r2, const BUVector3& pivot) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(0, r0);
    m.SetRow(1, r1);
    m.SetRow(2, r2);
    m.SetRow(3, pivot);
    return m;
}

// Adds a module of the type to a body with context 1.
PSModule* AddModule(PSRigidBodyGO* b, uint32_t type, const void* params) {
    // Returns null when no module of the type can be made, so callers test the result before they
    // use it.
    PSModule* m = PSPhysicMgr::CreateModule(type);
    if (!m) return nullptr;
    // Refused parameters are only reported; the module is still added, with the parameters it had.
    if (params && !m->SetParams(params)) std::fprintf(stderr, "physicsdemo: module parameters refused\n");
    // Body and module get the same context number.
    b->SetContext(1);
    b->AddModule(m);
    m->SetContext(1);
    return m;
}

// pendulum: a one-body point-to-point joint at the world pivot (0, 5, 0), the bob starting at
// rest at (2, 5, 0).
void PendulumBuild(std::vector<DemoBody>& bodies) {
    PSPhysicParams p;
    PSRigidBodyGO* bob = MakeBox("bob", BUVector3(2.0f, 5.0f, 0.0f), p);
    Spin(bob);
    // The pivot is given in the bob's space: (2, 5, 0) + (-2, 0, 0) is the world point (0, 5, 0).
    AddJoint(new PSConstraintPointToPoint(bob, BUVector3(-2.0f, 0.0f, 0.0f)));
    gPivots = {BUVector3(0.0f, 5.0f, 0.0f)};
    bodies.push_back({"bob", bob, {220, 80, 60}});
}

void PendulumCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames,
                   std::vector<CheckResult>& out) {
    // The start values are the bob's own start, so a bob that never moves fails the swing check.
    double worst = 0.0, lowest = 5.0, leftmost = 2.0;
    for (const FrameRecord& r : frames) {
        const BUVector3 d = r.bodies[0].pos - BUVector3(0.0f, 5.0f, 0.0f);
        worst = std::fmax(worst, std::fabs(d.Length() - 2.0));
        lowest = std::fmin(lowest, r.bodies[0].pos.y);
        leftmost = std::fmin(leftmost, r.bodies[0].pos.x);
    }
    out.push_back({"pendulum-length", worst <= 0.05, "largest distance error " + JsNum(worst)});
    // With an arm of 2 the lowest point is y = 3, so 3.2 asks for nearly the full fall, and a
    // negative x shows that the bob passed under the pivot.
    out.push_back({"pendulum-swings", lowest < 3.2 && leftmost < 0.0,
                   "lowest y " + JsNum(lowest) + ", leftmost x " + JsNum(leftmost)});
}

// door: a panel (1 x 1 x 0.1) hinged at (0, 1, 0) about y with limits of 45 degrees each way,
// its centre at (0.5, 1, 0), pushed once along z.
void DoorBuild(std::vector<DemoBody>& bodies) {
    PSPhysicParams p;
    PSRigidBodyGO* door = MakeBox("door", BUVector3(0.5f, 1.0f, 0.0f), p, BUVector3(0.5f, 0.5f, 0.05f));
    Spin(door);
    // Rows 0 and 1 span the plane of rotation, row 2 is the hinge axis (y).
    const BUMatrix frame = Frame(BUVector3(0, 0, 1), BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(-0.5f, 0, 0));
    PSConstraintHinge* h = AddJoint(new PSConstraintHinge(door, frame, false));
    // A quarter of pi to each side, 45 degrees.
    h->SetLimit(-0.7853982f, 0.7853982f);
    door->SetLinearVelocity(BUVector3(0.0f, 0.0f, 3.0f));
    // Matches the linear push: at 0.5 from the hinge, 6 radians a second give a speed of 3 along
    // +z at the centre and 0 at the hinge. With other values the first step would have to correct
    // a pivot that is being pulled away.
    door->SetAngularVelocity(BUVector3(0.0f, -6.0f, 0.0f));
    gPivots = {BUVector3(0.0f, 1.0f, 0.0f)};
    bodies.push_back({"door", door, {160, 110, 60}});
}

void DoorCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames, std::vector<CheckResult>& out) {
    double most = 0.0, pivot = 0.0;
    for (const FrameRecord& r : frames) {
        const BUVector3 d = r.bodies[0].pos - BUVector3(0.0f, 1.0f, 0.0f);
        // The angle of the line from hinge to centre, 0 for the closed door. The absolute value
        // treats both swing directions alike.
        const double a = std::fabs(std::atan2(double(d.z), double(d.x))) * 180.0 / 3.14159265358979;
        most = std::fmax(most, a);
        pivot = std::fmax(pivot, std::fabs(d.Length() - 0.5));
    }
    // Allows 3 degrees past the limit of 45. The lower bound of 30 catches a door that hardly
    // opened.
    out.push_back({"door-limit", most <= 48.0 && most > 30.0, "largest angle " + JsNum(most) + " degrees"});
    out.push_back({"door-pivot", pivot <= 0.05, "largest pivot error " + JsNum(pivot)});
}

// chain: ten cone-twist links hanging from the static body, released sideways.
constexpr uint32_t kLinks = 10;
const char* const kLinkNames[kLinks] = {"link0", "link1", "link2", "link3", "link4",
                                        "link5", "link6", "link7", "link8", "link9"};
// The two pivots lie at opposite ends of a diagonal through the link. They are half the step of
// 0.84 used in ChainBuild, so neighbouring pivots meet exactly at the start: link 0 has its centre
// at (0.42, 11.58, 0) and its upper pivot at (0, 12, 0).
const BUVector3 kLinkUp(-0.42f, 0.42f, 0.0f), kLinkDown(0.42f, -0.42f, 0.0f);

void ChainBuild(std::vector<DemoBody>& bodies) {
    PSPhysicParams p;
    const BUVector3 top(0.0f, 12.0f, 0.0f);
    gPivots = {top};
    for (uint32_t i = 0; i < kLinks; ++i) {
        // The links start in a straight line going down at 45 degrees, so the chain swings when
        // released.
        const BUVector3 at = top + BUVector3(0.84f, -0.84f, 0.0f) * (float(i) + 0.5f);
        PSRigidBodyGO* link = MakeBox(kLinkNames[i], at, p);
        Spin(link);
        BUMatrix fa = Frame(BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), kLinkUp);
        // Body A is the new link and body B is what it hangs from. The first link hangs from the
        // static body, whose frame holds the world point itself.
        PSConstraintCone* c;
        if (i == 0)
            c = new PSConstraintCone(link, &gpPhysicMgrPtr->GetStaticEnvBody(), fa,
                                     Frame(BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), top));
        else
            c = new PSConstraintCone(link, bodies.back().body, fa,
                                     Frame(BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), kLinkDown));
        c->SetLimit(1.0f, 1.0f, 0.6f);
        AddJoint(c);
        // Pushed after the joint is made, because the next link takes bodies.back() as the one
        // above it.
        bodies.push_back({kLinkNames[i], link, {float(60 + 18 * i), 120.0f, float(220 - 15 * i)}});
    }
}

void ChainCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    // Each link's upper pivot meets the lower pivot of the link above (the world point for the
    // first) at the end.
    double worst = 0.0;
    // Works on the bodies as they are after the run, not on the recorded frames.
    for (size_t i = 0; i < bodies.size(); ++i) {
        BUVector3 up, down(0.0f, 12.0f, 0.0f);
        bodies[i].body->GetTransform().TransformPoint(up, kLinkUp);
        // For link 0 the lower pivot stays at the world point that down was set to.
        if (i > 0) bodies[i - 1].body->GetTransform().TransformPoint(down, kLinkDown);
        worst = std::fmax(worst, (up - down).Length());
    }
    out.push_back({"chain-holds", worst <= 0.1, "largest pivot gap " + JsNum(worst)});
    const float bottom = bodies.back().body->GetPosition().y;
    // The last link starts at y = 4.02, just above the limit of 4, so the chain has to swing down
    // to pass. Hanging straight, it would be near 0.7.
    out.push_back({"chain-hangs", bottom < 12.0f - 8.0f, "last link at y " + JsNum(bottom)});
}

// wave: a platform ping-ponging between (-3, 1, 0) and (3, 1, 0), a box riding it.
void WaveBuild(std::vector<DemoBody>& bodies) {
    JsFlatFloor();
    PSPhysicParams still;
    // Without gravity the platform stays at its height with nothing under it, so only the module
    // has to move it.
    still.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    still.fDeactivationTime = 0.0f;
    PSRigidBodyGO* platform = MakeBox("platform", BUVector3(-3.0f, 1.0f, 0.0f), still);
    platform->SetMass(20.0f);
    PSWaveParams w;
    w.vPointA = BUVector3(-3.0f, 1.0f, 0.0f);
    w.vPointB = BUVector3(3.0f, 1.0f, 0.0f);
    w.fTopSpeed = 3.0f;
    w.fAccelTime = 0.5f;
    AddModule(platform, kPSModule_Wave, &w);
    PSPhysicParams p;
    p.fFriction = 1.0f;
    // The platform's top is at 1.5, so the rider starts resting on it. Friction is what carries it
    // along.
    PSRigidBodyGO* rider = MakeBox("rider", BUVector3(-3.0f, 2.0f, 0.0f), p);
    bodies.push_back({"platform", platform, {90, 90, 200}});
    bodies.push_back({"rider", rider, {220, 180, 60}});
}

void WaveCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames, std::vector<CheckResult>& out) {
    // The start values lie outside the travel of 3 to each side, so the first frame replaces them.
    float minX = 9, maxX = -9, riderMin = 9, riderMax = -9, riderLow = 9, platformDrift = 0;
    for (const FrameRecord& r : frames) {
        minX = std::fmin(minX, r.bodies[0].pos.x);
        maxX = std::fmax(maxX, r.bodies[0].pos.x);
        platformDrift = std::fmax(platformDrift, std::fabs(r.bodies[0].pos.y - 1.0f));
        riderMin = std::fmin(riderMin, r.bodies[1].pos.x);
        riderMax = std::fmax(riderMax, r.bodies[1].pos.x);
        riderLow = std::fmin(riderLow, r.bodies[1].pos.y);
    }
    out.push_back({"wave-ends", minX < -2.9f && maxX > 2.9f && platformDrift < 0.1f,
                   "platform x from " + JsNum(minX) + " to " + JsNum(maxX) + ", height drift " + JsNum(platformDrift)});
    // Riding means a centre near y = 2, while on the floor it would be 0.5. The x range must
    // exceed 4 of the platform's 6 units, which leaves room for some slipping.
    out.push_back({"wave-rider", riderLow > 1.8f && riderMax - riderMin > 4.0f,
                   "rider lowest y " + JsNum(riderLow) + ", x range " + JsNum(riderMax - riderMin)});
}

// follow: a body follows a target going round a circle of radius 3 at height 2.
BUVector3 FollowTarget(uint32_t f) {
    // 0.05 radians a frame on a radius of 3 moves the target by about 0.15 a frame. 240 frames
    // make 12 radians, almost two rounds.
    const float a = float(f) * 0.05f;
    return BUVector3(3.0f * std::cos(a), 2.0f, 3.0f * std::sin(a));
}
// Kept from the build so that FollowBefore can send the module a new target. Null when the module
// was not made.
PSModule* gFollow = nullptr;

void FollowBuild(std::vector<DemoBody>& bodies) {
    PSPhysicParams p;
    PSRigidBodyGO* chaser = MakeBox("chaser", BUVector3(0.0f, 2.0f, 0.0f), p);
    // Added without parameters; the first target arrives in FollowBefore ahead of frame 0.
    gFollow = AddModule(chaser, kPSModule_FollowPosition, nullptr);
    bodies.push_back({"chaser", chaser, {60, 200, 120}});
}

// Sets the target for the frame about to run, which is why FollowCheck compares frame f with
// FollowTarget(f) and not with the one before.
void FollowBefore(uint32_t f, std::vector<DemoBody>&) {
    PSFollowPositionParams p;
    p.uiSize = PSFollowPositionParams::kShortSize;
    p.vTarget = FollowTarget(f);
    if (gFollow) gFollow->SetParams(&p);
    gPivots = {p.vTarget};
}

void FollowCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames, std::vector<CheckResult>& out) {
    // The target of a frame is reached within the frame (less the fall of one substep).
    double worst = 0.0;
    // Frame 0 is left out: the body starts at the centre of the circle, 3 units from the first
    // target.
    for (uint32_t f = 1; f < frames.size(); ++f)
        worst = std::fmax(worst, (frames[f].bodies[0].pos - FollowTarget(f)).Length());
    out.push_back({"follow-reaches", worst < 0.05, "largest distance to the target " + JsNum(worst)});
}

// moveanim: root motion of 0.05 along the body's x per frame for two seconds from a scripted
// animation record, then none: the residual velocity (0, 0, 1) is applied once.
uint32_t gRootFlags = 0;
// The module is given the addresses of the flags, this move and the turn, so they must outlive it.
// MoveAnimBefore writes the flags and the move between frames.
BUVector3 gRootMove(0.0f, 0.0f, 0.0f);
BUQuaternion gRootTurn(0.0f, 0.0f, 0.0f, 1.0f);

void MoveAnimBuild(std::vector<DemoBody>& bodies) {
    BumpFloor();
    PSPhysicParams p;
    // Without friction the floor does not slow the walker, so its advance shows the module's
    // motion alone.
    p.fFriction = 0.0f;
    // From x = -11 the walk of about 3 units ends near -8, far from the bump at 4.
    PSRigidBodyGO* walker = MakeBox("walker", BUVector3(-11.0f, 0.5f, 0.0f), p);
    PSMoveByAnimationParams m;
    m.uiFlags = 1 | 0x8;  // keep the body's y velocity: the animation does not move along y
    m.vResidualLinear = BUVector3(0.0f, 0.0f, 1.0f);
    auto* mba = static_cast<PSMoveByAnimation*>(AddModule(walker, kPSModule_MoveByAnimation, &m));
    if (mba) mba->SetRootMotionSource(&gRootFlags, &gRootMove, &gRootTurn);
    bodies.push_back({"walker", walker, {200, 120, 200}});
}

void MoveAnimBefore(uint32_t f, std::vector<DemoBody>&) {
    // Both bits are cleared before each frame, and one is set again while the animation moves.
    // From frame 120 on neither is set, which ends the root motion. The old value in gRootMove
    // stays but is no longer announced.
    gRootFlags &= ~0x60u;
    if (f >= 120) return;
    gRootFlags |= 0x40u;
    gRootMove = BUVector3(0.05f, 0.0f, 0.0f);
}

void MoveAnimCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames,
                   std::vector<CheckResult>& out) {
    // The velocity spreads each frame's motion over the planned substeps: in steady frames the
    // world plans two (the accumulator holds two steps before the one substep that runs), so
    // the body covers half the animation's 0.05 per frame.
    const float dx = frames[120].bodies[0].pos.x - frames[1].bodies[0].pos.x;
    // 119 frames at 0.025 give 2.975. The frame indices used here need a run of more than 120
    // frames.
    out.push_back({"moveanim-walks", std::fabs(dx - 119 * 0.025f) < 0.05f,
                   "x advanced " + JsNum(dx) + " over 119 frames"});
    const float dz = frames.back().bodies[0].pos.z;
    // The residual points along z, so z must have grown, while the small final x velocity shows
    // that the walk has stopped.
    out.push_back({"moveanim-residual", dz > 0.05f && frames.back().bodies[0].vel.x < 0.5f,
                   "z after the residual " + JsNum(dz) + ", final vx " + JsNum(frames.back().bodies[0].vel.x)});
}

// damper and redirector: logic stubs answering the modules' messages.
struct StubCounts {
    // One counter per message number. The damper and redirector builds set them back to zero, so a
    // check sees its own run only.
    uint32_t m100 = 0, m101 = 0, m102 = 0, m105 = 0, m109 = 0;
} gStub;

// Stands in for game logic behind both modules. It counts each message and writes its answer into
// the message data, since the return value is always 0. Messages it does not know are ignored.
int32_t StubLogic(void*, PSModule*, uint32_t message, void* data) {
    switch (message) {
        case kMsg_PSRedirectorPreUpdate: ++gStub.m100; break;
        case kMsg_PSRedirectorPostUpdate: ++gStub.m102; break;
        case kMsg_PSRedirectorFinalUpdate: ++gStub.m109; break;
        case kMsg_PSRedirectorUpdate: {
            ++gStub.m101;
            auto* d = static_cast<PSRedirector_Update_MsgData*>(data);
            // Contacts with other bodies are ignored: the box passes through them.
            const PSRigidBody* env = &gpPhysicMgrPtr->GetStaticEnvBody();
            // A result of 1 is given only when neither body is the static one. Contacts with the
            // floor get 0 and keep working, so the ghost still lands there.
            d->cResult = (d->pManifold->pBodyA != env && d->pManifold->pBodyB != env) ? 1 : 0;
            break;
        }
        case kMsg_PSDamperUpdate: {
            ++gStub.m105;
            auto* d = static_cast<PSDamper_Update_MsgData*>(data);
            // Asks the damper to act and gives it a factor of one half.
            d->ucAct = 1;
            d->fDampingFactor = 0.5f;
            break;
        }
        default: break;
    }
    return 0;
}

void DamperBuild(std::vector<DemoBody>& bodies) {
    // The push-out is checked by a ray from inside the pushed body.
    NeedRaycast();
    JsFlatFloor();
    gStub = StubCounts{};
    PSPhysicParams p;
    PSRigidBodyGO* owner = MakeBox("owner", BUVector3(0.0f, 0.5f, 0.0f), p);
    // The centres are 0.8 apart while the boxes are 1 wide, so they start 0.2 deep in each other,
    // and the damper has something to push out.
    PSRigidBodyGO* other = MakeBox("other", BUVector3(0.0f, 0.5f, 0.8f), p);
    auto* d = static_cast<PSCollisionDamper*>(AddModule(owner, kPSModule_CollisionDamper, nullptr));
    // The sink is set after the module is added. Without it StubLogic gets no messages and
    // damper-asked fails.
    if (d) d->SetMessageSink(StubLogic, nullptr);
    bodies.push_back({"owner", owner, {200, 60, 60}});
    bodies.push_back({"other", other, {60, 60, 200}});
}

void DamperCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames, std::vector<CheckResult>& out) {
    const float gap = frames.back().bodies[1].pos.z - frames.back().bodies[0].pos.z;
    out.push_back({"damper-asked", gStub.m105 > 0, std::to_string(gStub.m105) + " messages 105"});
    // Touching boxes have their centres 1 apart, so 0.95 leaves 0.05 of overlap.
    out.push_back({"damper-pushes", gap > 0.95f, "centres " + JsNum(gap) + " apart"});
}

void RedirectorBuild(std::vector<DemoBody>& bodies) {
    JsFlatFloor();
    gStub = StubCounts{};
    PSPhysicParams p;
    // Starts straight above the block, so it can reach the floor only by falling through it.
    PSRigidBodyGO* ghost = MakeBox("ghost", BUVector3(0.0f, 3.0f, 0.0f), p);
    PSRigidBodyGO* block = MakeBox("block", BUVector3(0.0f, 0.5f, 0.0f), p);
    auto* r = static_cast<PSRedirector*>(AddModule(ghost, kPSModule_Redirector, nullptr));
    if (r) r->SetMessageSink(StubLogic, nullptr);
    bodies.push_back({"ghost", ghost, {200, 200, 220}});
    bodies.push_back({"block", block, {120, 80, 40}});
}

void RedirectorCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames,
                     std::vector<CheckResult>& out) {
    const float y = frames.back().bodies[0].pos.y;
    out.push_back({"redirector-messages", gStub.m100 > 0 && gStub.m101 > 0 && gStub.m102 > 0 && gStub.m109 > 0,
                   std::to_string(gStub.m100) + "/" + std::to_string(gStub.m101) + "/" + std::to_string(gStub.m102) +
                       "/" + std::to_string(gStub.m109) + " messages 100/101/102/109"});
    // Landing on the block would leave the ghost at y = 1.5, while 0.5 is its height on the floor,
    // in the same place as the block.
    out.push_back({"redirector-passes", std::fabs(y - 0.5f) < 0.05f, "the ghost rests at y " + JsNum(y)});
}

// vehicle: a body `car` on four wheels settles on its springs on the flat part of the floor,
// then is driven along +x over a bump.
constexpr uint32_t kSettleFrames = 180;

void VehicleBuild(std::vector<DemoBody>& bodies) {
    // The car starts at x = 0, on the level part, and meets the bump only when it is driven.
    BumpFloor();
    NeedRaycast();
    PSPhysicParams p;
    PSRigidBodyGO* car = MakeBox("car", BUVector3(0.0f, 1.6f, 0.0f), p);
    Spin(car);
    auto* v = static_cast<PSVehicleSuspension*>(AddModule(car, kPSModule_VehicleSuspension, nullptr));
    PSWheelData wheels[4];
    // The rays start just below the body's box, 0.2 above the attachment.
    const BUVector3 at[4] = {BUVector3(0.45f, -0.75f, 0.45f), BUVector3(-0.45f, -0.75f, 0.45f),
                             BUVector3(0.45f, -0.75f, -0.45f), BUVector3(-0.45f, -0.75f, -0.45f)};
    // The offsets are in the car's space: two wheels at each end in x, one at each side in z.
    // CreateWheels is skipped when the module was not made.
    if (v && !v->CreateWheels(4, wheels, at)) std::fprintf(stderr, "physicsdemo: the wheels were refused\n");
    bodies.push_back({"car", car, {220, 40, 40}});
}

void VehicleBefore(uint32_t f, std::vector<DemoBody>& bodies) {
    // The car is left alone for three seconds so that VehicleCheck can see it settle on its
    // springs.
    if (f < kSettleFrames) return;
    PSRigidBodyGO* car = bodies[0].body;
    BUVector3 v = car->GetLinearVelocity();
    // Only x is overwritten. The y and z velocities stay as the springs and the bump made them, so
    // the car can still rise and sink.
    v.x = 3.0f;
    car->SetLinearVelocity(v);
    // The car may have fallen asleep while settling, and a sleeping body would not drive off.
    car->WakeUp();
}

void VehicleCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames,
                  std::vector<CheckResult>& out) {
    // Both parts below index frames around the end of the settling, so a shorter run is reported
    // as a failure and not read.
    if (frames.size() <= kSettleFrames) {
        out.push_back({"vehicle-frames", false, "needs more than " + std::to_string(kSettleFrames) + " frames"});
        return;
    }
    float lo = 1e9f, hi = -1e9f;
    // Looks at the last second of settling, frames 120 to 179. The height may vary by less than
    // 0.02, and a centre above 1 means that the body hangs on its springs: lying on the floor it
    // would be at 0.5.
    for (uint32_t f = kSettleFrames - 60; f < kSettleFrames; ++f) {
        lo = std::fmin(lo, frames[f].bodies[0].pos.y);
        hi = std::fmax(hi, frames[f].bodies[0].pos.y);
    }
    out.push_back({"vehicle-settles", hi - lo < 0.02f && lo > 1.0f,
                   "height from " + JsNum(lo) + " to " + JsNum(hi) + " over the last 60 settle frames"});
    const float dx = frames.back().bodies[0].pos.x - frames[kSettleFrames - 1].bodies[0].pos.x;
    float top = 0.0f;
    for (uint32_t f = kSettleFrames; f < frames.size(); ++f)
        if (frames[f].bodies[0].pos.x > 4.5f && frames[f].bodies[0].pos.x < 6.5f) top = std::fmax(top, frames[f].bodies[0].pos.y);
    // The bump ends at x = 7 and the rear wheels sit 0.45 behind the centre, so 7.5 means that the
    // whole car is across. The height over the bump is only reported.
    out.push_back({"vehicle-crosses", dx > 3.0f && frames.back().bodies[0].pos.x > 7.5f,
                   "x advanced " + JsNum(dx) + ", highest over the bump " + JsNum(top)});
}

// ragdoll: a group of seven primitive bodies built here (nothing in the engine builds one),
// joined by hinges and cones, starting with its right arm through a wall and thrown away from
// it as it falls onto the floor, where its members come to rest. The builder's
// collidable stands for the whole group in the world: it integrates its members, places their
// primitives and mirrors its island to them. The arm without a line of sight to its shoulder is
// cut off ("ragdoll: cut <limb>") and comes back once the sight is free ("ragdoll: free <limb>").
class DemoRagdoll : public PSCollidable {
public:
    // The group points back at this collidable, which takes part in collisions with all flags set.
    DemoRagdoll() : PSCollidable(kKind_PrimGroup) {
        SetCollisionFlags(0xFFFFFFFFu, 0xFFFFFFFFu);
        mGroup.SetCollidable(this);
    }
    // The members are made with new in Add and deleted here through the group.
    ~DemoRagdoll() override { mGroup.DeletePrims(); }
    // Creates a box-shaped member at a world position and hangs it under the parent, or under
    // nothing for the root. The member's index is the count so far, so the order of the Add calls
    // must match kLimbNames and the fixed indices used in RagdollDecor and RagdollCheck.
    PSRigidBodyPrim* Add(const BUVector3& at, const BUVector3& half, PSRigidBodyPrim* parent) {
        PSRigidBodyPrim::StaticInit();
        auto* b = new PSRigidBodyPrim(&mGroup, uint16_t(mGroup.GetNbMembers()));
        b->GetColModel().AddBox(half, BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
        PSPhysicParams p;
        b->SetPhysicParams(&p);
        // The box has to be in the collision model by now, as the mass is worked out from it. The
        // inertia follows once rotation is switched on.
        b->InitMassFromPrimitives();
        b->AddFlags(PSRigidBody::kPhys_Rotation);
        b->CalculateInertiaTensor();
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, at);
        b->SetBodyTransform(m);
        // The derived data is refreshed after the pose is set, as UpdateTransform does after each
        // move.
        b->RigidBodyPrecalcData();
        b->OverrideActivationState(kPSActivationState_AlwaysActive);
        mGroup.AddMember(b);
        if (parent) parent->AddChild(b);
        return b;
    }
    PSPrimGroup& Group() { return mGroup; }

    PSPrimGroup* GetPrimGroup() override { return &mGroup; }
    void ApplyAndIntegrateForces(float dt) override {
        for (uint32_t i = 0; i < mGroup.GetNbMembers(); ++i) {
            PSRigidBodyPrim* m = mGroup.GetMember(i);
            // The members are not registered one by one, so the island tag that the world gives
            // this collidable is copied to each before its forces are integrated.
            m->SetIslandTagCopy(GetIslandTag());
            m->RigidBodyApplyAndIntegrateForces(dt);
        }
    }
    void UpdateTransform(float dt) override {
        for (uint32_t i = 0; i < mGroup.GetNbMembers(); ++i) {
            PSRigidBodyPrim* m = mGroup.GetMember(i);
            m->RigidBodyUpdateTransform(dt);
            m->RigidBodyPrecalcData();
        }
        // The sphere comes last, because it has to enclose the members at their new places.
        mGroup.UpdateColModelBSphere();
    }
    void ResetForces() override {
        for (uint32_t i = 0; i < mGroup.GetNbMembers(); ++i) mGroup.GetMember(i)->ClearForceAccumulators();
    }
    bool HasInfiniteMass() const override { return false; }
    void SetSolverBodyId(int) override {}
    uint32_t GetCollisionFlagsObj() const override { return 0xFFFFFFFFu; }
    uint32_t GetDisableCollisionFlags() const override { return 0; }
    // The group reports itself active whatever happens and ignores requests to change that, in
    // line with the state Add gives the members. It never sleeps, which is why the check for rest
    // looks at speeds and not at a state.
    bool IsActive() const override { return true; }
    void UpdateActivationState(float, float) override {}
    void SetActivationState(PSActivationState_e, bool) override {}
    PSActivationState_e GetActivationState() const override { return kPSActivationState_AlwaysActive; }
    bool IsStatic() const override { return false; }
    void GetAabb(BUVector3& min, BUVector3& max) override {
        // Starts inside out, so the first member sets both corners and the others widen the box. A
        // group without members would return it inside out.
        min = BUVector3(1e30f, 1e30f, 1e30f);
        max = BUVector3(-1e30f, -1e30f, -1e30f);
        for (uint32_t i = 0; i < mGroup.GetNbMembers(); ++i) {
            BUVector3 lo, hi;
            const PSRigidBodyPrim* b = mGroup.GetMember(i);
            b->GetColModel().GetAabb(lo, hi, b->GetPosition());
            min = BUVector3(std::fmin(min.x, lo.x), std::fmin(min.y, lo.y), std::fmin(min.z, lo.z));
            max = BUVector3(std::fmax(max.x, hi.x), std::fmax(max.y, hi.y), std::fmax(max.z, hi.z));
        }
    }

private:
    PSPrimGroup mGroup;
};

// The scene's only ragdoll, made in RagdollBuild and destroyed at the end of RagdollCheck. The
// functions in between test it for null.
std::unique_ptr<DemoRagdoll> gRagdoll;
const char* const kLimbNames[7] = {"pelvis", "spine", "head", "arm_l", "arm_r", "leg_l", "leg_r"};
// The cut state of each member at the last call of RagdollBefore, needed to tell a change from a
// state that lasts.
std::vector<bool> gWasCut;
std::vector<std::string> gCuts;
std::vector<std::string> gFreed;
float gRagdollLowest = 1e9f;  // the lowest centre of a member not cut off, over the run

void WallFloor() {
    // A wall across x = 1.2 from the floor up to y = 8.
    tools::ColMapData d;
    // One material serves both wall and floor, and each triangle below refers to it by index 0.
    d.materials.push_back(tools::ColMapMaterial{0x1000u, 1, 0, 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f});
    const float x = 1.2f, y0 = 0.0f, y1 = 8.0f, za = -4.0f, zb = 4.0f;
    // The wall is two triangles, each given twice with opposite winding, so that it has a face
    // towards both sides: the body is on one side and the right arm on the other.
    d.tris.push_back(tools::ColMapTri{{{x, y0, za}, {x, y1, za}, {x, y1, zb}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{x, y0, za}, {x, y1, zb}, {x, y0, zb}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{x, y0, za}, {x, y1, zb}, {x, y1, za}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{x, y0, za}, {x, y0, zb}, {x, y1, zb}}, 0, 0});
    // The floor at y = 0, facing up.
    d.tris.push_back(tools::ColMapTri{{{-8.0f, 0.0f, -8.0f}, {-8.0f, 0.0f, 8.0f}, {8.0f, 0.0f, 8.0f}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{-8.0f, 0.0f, -8.0f}, {8.0f, 0.0f, 8.0f}, {8.0f, 0.0f, -8.0f}}, 0, 0});
    LoadSceneFloor(d, 0x101u);
}

// The members are not pushed as demo bodies, so the recorded frames do not hold them. That is why
// RagdollBefore samples the group itself and RagdollDecor draws it.
void RagdollBuild(std::vector<DemoBody>&) {
    WallFloor();
    NeedRaycast();
    gRagdoll = std::make_unique<DemoRagdoll>();
    DemoRagdoll& r = *gRagdoll;
    const BUVector3 small(0.15f, 0.15f, 0.15f), limb(0.1f, 0.25f, 0.1f);
    PSRigidBodyPrim* pelvis = r.Add(BUVector3(0.9f, 5.0f, 0.0f), small, nullptr);
    PSRigidBodyPrim* spine = r.Add(BUVector3(0.9f, 5.5f, 0.0f), small, pelvis);
    PSRigidBodyPrim* head = r.Add(BUVector3(0.9f, 6.0f, 0.0f), small, spine);
    PSRigidBodyPrim* armL = r.Add(BUVector3(0.4f, 5.5f, 0.0f), limb, spine);
    // The arm covers x from 1.3 to 1.5 and is wholly behind the wall at 1.2, while its shoulder at
    // 1.15 is in front. The wall therefore blocks the sight between them from the start.
    PSRigidBodyPrim* armR = r.Add(BUVector3(1.4f, 5.5f, 0.0f), limb, spine);
    PSRigidBodyPrim* legL = r.Add(BUVector3(0.7f, 4.4f, 0.0f), limb, pelvis);
    PSRigidBodyPrim* legR = r.Add(BUVector3(1.1f, 4.4f, 0.0f), limb, pelvis);
    // Member 0 is the pelvis, the one added without a parent.
    r.Group().SetRootIndex(0);
    // Joins a to b with the pivot given in the space of each. Both must name the same world point
    // at the start: the spine at y 5.5 less 0.25 and the pelvis at 5 plus 0.25 meet at 5.25.
    auto cone = [](PSRigidBodyPrim* a, PSRigidBodyPrim* b, const BUVector3& onA, const BUVector3& onB) {
        auto* c = new PSConstraintCone(a, b, Frame(BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), onA),
                                       Frame(BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), onB));
        c->SetLimit(1.2f, 1.2f, 0.5f);
        AddJoint(c);
    };
    auto hinge = [](PSRigidBodyPrim* a, PSRigidBodyPrim* b, const BUVector3& onA, const BUVector3& onB) {
        AddJoint(new PSConstraintHinge(a, b, Frame(BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), onA),
                                       Frame(BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), onB), false));
    };
    cone(spine, pelvis, BUVector3(0.0f, -0.25f, 0.0f), BUVector3(0.0f, 0.25f, 0.0f));
    cone(head, spine, BUVector3(0.0f, -0.25f, 0.0f), BUVector3(0.0f, 0.25f, 0.0f));
    cone(armL, spine, BUVector3(0.25f, 0.0f, 0.0f), BUVector3(-0.25f, 0.0f, 0.0f));
    cone(armR, spine, BUVector3(-0.25f, 0.0f, 0.0f), BUVector3(0.25f, 0.0f, 0.0f));
    // The hip: the leg at (0.7, 4.4) plus 0.35 in y and the pelvis at (0.9, 5) plus (-0.2, -0.25)
    // both give (0.7, 4.75).
    hinge(legL, pelvis, BUVector3(0.0f, 0.35f, 0.0f), BUVector3(-0.2f, -0.25f, 0.0f));
    hinge(legR, pelvis, BUVector3(0.0f, 0.35f, 0.0f), BUVector3(0.2f, -0.25f, 0.0f));
    // It starts with its right arm through the wall and is thrown away from it as it falls.
    for (uint32_t i = 0; i < r.Group().GetNbMembers(); ++i)
        r.Group().GetMember(i)->SetLinearVelocity(BUVector3(-3.0f, 1.0f, 0.0f));
    // Registered only when members, joints and velocities are complete. The group and the
    // collidable that stands for it are registered separately, and RagdollCheck has to undo both.
    gpPhysicMgrPtr->RegisterPrimGroup(&r.Group(), true);
    gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(&r), true);
    // The records start afresh with each build, with no limb cut.
    gWasCut.assign(7, false);
    gCuts.clear();
    gFreed.clear();
    gRagdollLowest = 1e9f;
}

// Compares each member's cut flag with the one seen before the previous frame, and prints and
// stores only the changes. An arm cut for fifty frames gives one cut line and later one free line.
void RagdollBefore(uint32_t, std::vector<DemoBody>&) {
    if (!gRagdoll) return;
    PSPrimGroup& g = gRagdoll->Group();
    for (uint32_t i = 0; i < g.GetNbMembers() && i < 7; ++i) {
        const bool cut = (g.GetMember(i)->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_CutOff) != 0;
        if (cut && !gWasCut[i]) {
            std::printf("ragdoll: cut %s\n", kLimbNames[i]);
            gCuts.push_back(kLimbNames[i]);
        }
        if (!cut && gWasCut[i]) {
            std::printf("ragdoll: free %s\n", kLimbNames[i]);
            gFreed.push_back(kLimbNames[i]);
        }
        // Stored after both comparisons, which need the old value.
        gWasCut[i] = cut;
        // A cut limb is left out, because it may be behind the wall or away from the body while it
        // is cut.
        if (!cut) gRagdollLowest = std::fmin(gRagdollLowest, g.GetMember(i)->GetPosition().y);
    }
}

void RagdollDecor(std::vector<tools::FlatBatch>& out) {
    const float wall[3] = {120, 125, 115};
    BUMatrix m;
    m.SetIdentity();
    // The drawn wall begins at x = 1.2, the collision plane, and is 0.1 thick on the far side.
    m.SetRow(3, BUVector3(1.25f, 4.0f, 0.0f));
    tools::AddBox(out, m, BUVector3(0.05f, 4.0f, 4.0f), wall);
    const float floor[3] = {95, 110, 90};
    m.SetRow(3, BUVector3(-2.0f, -0.05f, 0.0f));
    tools::AddBox(out, m, BUVector3(6.0f, 0.05f, 4.0f), floor);
    // After RagdollCheck has destroyed the ragdoll, only the wall and the floor are drawn.
    if (!gRagdoll) return;
    PSPrimGroup& g = gRagdoll->Group();
    for (uint32_t i = 0; i < g.GetNbMembers(); ++i) {
        const PSRigidBodyPrim* b = g.GetMember(i);
        const bool cut = (b->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_CutOff) != 0;
        const float colour[3] = {cut ? 230.0f : 200.0f, cut ? 40.0f : 170.0f, cut ? 40.0f : 120.0f};
        // Members 0 to 2 are pelvis, spine and head with the small box, the rest are arms and
        // legs. The half sizes repeat those of RagdollBuild and must change with them.
        const bool limb = i >= 3;
        tools::AddBox(out, b->GetTransform(), limb ? BUVector3(0.1f, 0.25f, 0.1f) : BUVector3(0.15f, 0.15f, 0.15f),
                      colour);
    }
}

void RagdollCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    bool armCut = false, armFreed = false;
    std::string list;
    for (const std::string& c : gCuts) {
        armCut = armCut || c == "arm_r";
        list += c + " ";
    }
    for (const std::string& c : gFreed) armFreed = armFreed || c == "arm_r";
    // Wants exactly one cut in the whole run, and of the right arm. A second cut fails the check,
    // even of the same arm.
    out.push_back({"ragdoll-cut", armCut && gCuts.size() == 1, "cut: " + list});
    out.push_back({"ragdoll-free", armFreed, armFreed ? "" : "arm_r never freed"});
    if (!gRagdoll) return;
    // The joints hold the members together: the head stays near the pelvis.
    PSPrimGroup& g = gRagdoll->Group();
    // Members 2 and 0 are head and pelvis. They start 1.0 apart, so 1.2 leaves 0.2 for bending and
    // joint error.
    const float d = (g.GetMember(2)->GetPosition() - g.GetMember(0)->GetPosition()).Length();
    out.push_back({"ragdoll-holds", d < 1.2f, "head " + JsNum(d) + " from the pelvis"});
    // The members land on the floor and come to rest there, on the near side of the wall.
    float top = -1e9f, fastest = 0.0f, right = -1e9f;
    for (uint32_t i = 0; i < g.GetNbMembers(); ++i) {
        const PSRigidBodyPrim* b = g.GetMember(i);
        BUVector3 lo, hi;
        b->GetColModel().GetAabb(lo, hi, b->GetPosition());
        // Takes the highest of the box bottoms, so a single member left hanging in the air fails
        // the check. The right edge must stay short of the wall at 1.2.
        top = std::fmax(top, lo.y);
        right = std::fmax(right, hi.x);
        fastest = std::fmax(fastest, b->GetLinearVelocity().Length());
    }
    // (Boxes carry the 0.04 contact margin; the thinnest member is 0.2 across.)
    out.push_back({"ragdoll-on-floor", gRagdollLowest > 0.05f && top < 0.35f && right < 1.2f,
                   "lowest centre " + JsNum(gRagdollLowest) + ", highest box bottom at the end " + JsNum(top) +
                       ", rightmost " + JsNum(right)});
    out.push_back({"ragdoll-rests", fastest < 0.1f, "fastest member " + JsNum(fastest)});
    // The manager was given raw pointers to both, so they are taken out before the ragdoll is
    // destroyed.
    gpPhysicMgrPtr->Unregister(static_cast<PSCollidable*>(gRagdoll.get()));
    gpPhysicMgrPtr->UnregisterPrimGroup(&g);
    gRagdoll.reset();
}

}  // namespace

// The frame counts fit the checks: vehicle has 180 frames to settle and 240 to drive, and moveanim
// runs well past frame 120, where its motion ends. Follow, moveanim, vehicle and ragdoll have a
// function that runs before each frame.
const Scenario kJointScenarios[] = {
    {"pendulum", "a one-body point-to-point joint at (0, 5, 0) holds the bob 2 away while it swings", 240, EverySixtieth,
     NeverPaused, FullSpeed, PendulumBuild, PendulumCheck, nullptr, PivotDecor, BUVector3(0.0f, 3.0f, -12.0f),
     BUVector3(0.0f, 3.5f, 0.0f)},
    {"door", "a door hinged about y at (0, 1, 0), limited to 45 degrees each way, pushed once", 180, EverySixtieth,
     NeverPaused, FullSpeed, DoorBuild, DoorCheck, nullptr, DoorDecor, BUVector3(2.2f, 2.8f, -3.4f),
     BUVector3(0.5f, 1.0f, 0.0f)},
    {"chain", "ten cone-twist links hanging from the world swing down and hold together", 300, EverySixtieth, NeverPaused,
     FullSpeed, ChainBuild, ChainCheck, nullptr, PivotDecor, BUVector3(0.0f, 6.0f, -26.0f), BUVector3(0.0f, 6.0f, 0.0f)},
    {"wave", "a wave platform ping-pongs between two points carrying a box", 360, EverySixtieth, NeverPaused, FullSpeed,
     WaveBuild, WaveCheck, nullptr, JsFloorDecor, BUVector3(0.0f, 5.0f, -12.0f), BUVector3(0.0f, 1.0f, 0.0f)},
    {"follow", "a follow-position module chases a target going round a circle", 240, EverySixtieth, NeverPaused, FullSpeed,
     FollowBuild, FollowCheck, FollowBefore, PivotDecor, BUVector3(0.0f, 8.0f, -10.0f), BUVector3(0.0f, 2.0f, 0.0f)},
    {"moveanim", "root motion from a scripted animation record walks a box, then its residual velocity once", 240,
     EverySixtieth, NeverPaused, FullSpeed, MoveAnimBuild, MoveAnimCheck, MoveAnimBefore, JsFloorDecor,
     BUVector3(-9.0f, 5.0f, -12.0f), BUVector3(-9.0f, 0.5f, 0.0f)},
    {"damper", "a collision damper whose logic answers message 105 pushes the other box out", 120, EverySixtieth, NeverPaused,
     FullSpeed, DamperBuild, DamperCheck, nullptr, JsFloorDecor, BUVector3(4.0f, 3.0f, -6.0f), BUVector3(0.0f, 0.5f, 0.5f)},
    {"redirector", "a redirector whose logic answers message 101 lets a box fall through another", 180, EverySixtieth,
     NeverPaused, FullSpeed, RedirectorBuild, RedirectorCheck, nullptr, JsFloorDecor, BUVector3(4.0f, 3.0f, -8.0f),
     BUVector3(0.0f, 1.0f, 0.0f)},
    {"vehicle", "a four-wheel car settles on its springs on the flat floor, then drives over a bump", 420, EverySixtieth,
     NeverPaused, FullSpeed, VehicleBuild, VehicleCheck, VehicleBefore, JsFloorDecor, BUVector3(4.0f, 5.0f, -12.0f),
     BUVector3(4.0f, 1.0f, 0.0f)},
    {"ragdoll", "a group of seven primitive bodies reaching through a wall: its arm is cut off, then freed; it lands on the floor", 240,
     EverySixtieth, NeverPaused, FullSpeed, RagdollBuild, RagdollCheck, RagdollBefore, RagdollDecor,
     BUVector3(-2.0f, 5.0f, -9.0f), BUVector3(-1.2f, 2.5f, 0.0f)},
};
const size_t kJointScenarioCount = sizeof(kJointScenarios) / sizeof(kJointScenarios[0]);

}  // namespace physicsdemo
