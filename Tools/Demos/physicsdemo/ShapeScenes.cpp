// physicsdemo's scenarios of capsules and convex hulls on the flat floor: a lying and a standing
// capsule that settle and sleep, and three hulls (a cube, a wedge, a rounded hull of 32 vertices)
// dropped on the floor.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSColSweptSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/Lib/colmapwriter/HullWriter.h"

namespace physicsdemo {

namespace {

std::string ShapeNum(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.4g", v);
    return b;
}

// A body of one collision volume at pose m, registered and awake; rotation as asked, the
// default physics parameters unless others are given.
PSRigidBodyGO* MakeVolumeBody(const char* name, const tools::ColVolume& v, const BUMatrix& m, bool rotation,
                              const PSPhysicParams* given = nullptr) {
    std::vector<uint8_t> bytes;
    tools::AppendColVolume(bytes, v);
    auto* b = new PSRigidBodyGO;
    b->SetDebugName(name);
    if (b->GetColModel().InitCollisionVolumes(1, bytes.data(), bytes.size(), nullptr, 0) != bytes.size())
        std::fprintf(stderr, "physicsdemo: %s: its collision volume was refused\n", name);
    PSPhysicParams params;
    b->SetPhysicParams(given ? given : &params);
    if (rotation) b->AddFlags(PSRigidBody::kPhys_Rotation);
    b->InitMassFromPrimitives();
    b->SetBodyTransform(m);
    b->OverrideActivationState(kPSActivationState_Active);
    gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
    return b;
}

BUMatrix Pose(const BUVector3& pos, float angleZ) {
    BUMatrix m;
    m.SetIdentity();
    const float c = std::cos(angleZ), s = std::sin(angleZ);
    m.SetRow(0, BUVector3(c, s, 0.0f));
    m.SetRow(1, BUVector3(-s, c, 0.0f));
    m.SetRow(3, pos);
    return m;
}

// capsules: radius 0.3, half length 0.7; one lying on its side, one standing upright.
void CapsulesBuild(std::vector<DemoBody>& bodies) {
    LoadFloorFixture("flat");
    tools::ColVolume cap;
    cap.type = 1;
    cap.a = 0.3f;
    cap.b = 0.7f;
    bodies.push_back({"capsule_lying", MakeVolumeBody("capsule_lying", cap, Pose(BUVector3(-2, 0.5f, 0), 1.5707964f), true),
                      {220, 90, 60}});
    bodies.push_back({"capsule_standing", MakeVolumeBody("capsule_standing", cap, Pose(BUVector3(2, 1.2f, 0), 0.0f), false),
                      {70, 150, 220}});
}

void CapsulesCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                   std::vector<CheckResult>& out) {
    const FrameRecord& last = frames.back();
    const BodySample& lying = last.bodies[0];
    const BodySample& standing = last.bodies[1];
    (void)bodies;
    out.push_back({"capsule-lying-rests", lying.state == 1 && lying.contacts == 2 && std::fabs(lying.pos.y - 0.3f) < 0.05f,
                   "state " + std::to_string(lying.state) + ", " + std::to_string(lying.contacts) + " contacts, y " +
                       ShapeNum(lying.pos.y)});
    out.push_back({"capsule-standing-rests",
                   standing.state == 1 && standing.contacts == 1 && std::fabs(standing.pos.y - 1.0f) < 0.05f,
                   "state " + std::to_string(standing.state) + ", " + std::to_string(standing.contacts) + " contacts, y " +
                       ShapeNum(standing.pos.y)});
}

// hulls: a cube, a wedge and a rounded hull dropped from 2 units.
void HullsBuild(std::vector<DemoBody>& bodies) {
    LoadFloorFixture("flat");
    tools::ColVolume cube, wedge, round;
    cube.type = wedge.type = round.type = 3;
    cube.hull = tools::MakeHullFromPoints(tools::CubePoints(0.5f));
    wedge.hull = tools::MakeHullFromPoints(tools::WedgePoints(0.6f, 0.4f, 0.5f));
    round.hull = tools::MakeHullFromPoints(tools::RoundPoints(0.5f));
    bodies.push_back({"hull_cube", MakeVolumeBody("hull_cube", cube, Pose(BUVector3(-2.5f, 2, 0), 0.3f), true),
                      {220, 90, 60}});
    bodies.push_back({"hull_wedge", MakeVolumeBody("hull_wedge", wedge, Pose(BUVector3(0, 2, 0), 0.0f), true),
                      {70, 150, 220}});
    bodies.push_back({"hull_round", MakeVolumeBody("hull_round", round, Pose(BUVector3(2.5f, 2, 0), 0.0f), true),
                      {90, 200, 90}});
}

void HullsCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                std::vector<CheckResult>& out) {
    std::string why;
    float lowest = 1e9f;
    for (const FrameRecord& f : frames)
        for (const BodySample& s : f.bodies) lowest = std::fmin(lowest, s.pos.y);
    for (size_t b = 0; b < bodies.size(); ++b) {
        const BodySample& s = frames.back().bodies[b];
        if (s.contacts == 0) why += std::string(bodies[b].name) + " without contacts; ";
        if (s.vel.Length() > 0.05f) why += std::string(bodies[b].name) + " still moving; ";
    }
    out.push_back({"hulls-rest", why.empty(), why});
    out.push_back({"hulls-above-floor", lowest > 0.2f, "lowest centre " + ShapeNum(lowest)});
}

// spheres: three balls of radius 0.4 rolling across the seams floor (an 8 x 8 grid whose
// inner edges and vertices are interior).
void SpheresBuild(std::vector<DemoBody>& bodies) {
    LoadFloorFixture("seams");
    tools::ColVolume ball;
    ball.type = 0;
    ball.a = 0.4f;
    const char* names[3] = {"ball0", "ball1", "ball2"};
    const float colours[3][3] = {{220, 90, 60}, {70, 150, 220}, {90, 200, 90}};
    for (int i = 0; i < 3; ++i) {
        PSRigidBodyGO* b = MakeVolumeBody(names[i], ball, Pose(BUVector3(-12.0f, 0.4f, -3.0f + 3.0f * float(i)), 0.0f), true);
        b->SetLinearVelocity(BUVector3(4.0f + float(i), 0.0f, 0.3f * float(i)));
        bodies.push_back({names[i], b, {colours[i][0], colours[i][1], colours[i][2]}});
    }
}

void SpheresCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                  std::vector<CheckResult>& out) {
    // Rolling over the seams neither bumps a ball up nor stops it before it has crossed them.
    float high = 0.0f, low = 1e9f;
    std::string why;
    for (size_t b = 0; b < bodies.size(); ++b) {
        for (const FrameRecord& f : frames) {
            high = std::fmax(high, f.bodies[b].pos.y);
            low = std::fmin(low, f.bodies[b].pos.y);
        }
        const float travelled = frames.back().bodies[b].pos.x - frames.front().bodies[b].pos.x;
        if (travelled < 10.0f) why += std::string(bodies[b].name) + " travelled " + ShapeNum(travelled) + "; ";
    }
    out.push_back({"spheres-cross-the-seams", why.empty(), why});
    out.push_back({"spheres-stay-on-the-floor", high < 0.45f && low > 0.35f,
                   "centre between " + ShapeNum(low) + " and " + ShapeNum(high)});
}


// capsule_ramp: the ramp-seams floor rises along +x with slope 0.25 over a 16 x 16 grid of
// 2.5-unit cells whose inner edges and vertices are interior. One capsule lies across the slope
// and rolls down it; one lies along it with little friction and slides down. Both cross the
// grid's seams (edges along z and diagonals) and must keep their distance from the ramp's plane.
constexpr float kRampSlope = 0.25f;
constexpr float kRampCell = 2.5f;
constexpr float kCapsuleRadius = 0.3f;

// The ramp's unit normal and its downhill direction (along -x).
BUVector3 RampNormal() {
    BUVector3 n(-kRampSlope, 1.0f, 0.0f);
    n.Normalize();
    return n;
}
BUVector3 RampDownhill() {
    BUVector3 d(-1.0f, -kRampSlope, 0.0f);
    d.Normalize();
    return d;
}
// Signed distance of a point from the ramp's plane y = 0.25 (x + 20).
float RampDistance(const BUVector3& p) { return (p.y - kRampSlope * (p.x + 20.0f)) / std::sqrt(1.0f + kRampSlope * kRampSlope); }

BUMatrix RampPose(const BUVector3& row0, const BUVector3& row1, const BUVector3& row2, float x, float z) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(0, row0);
    m.SetRow(1, row1);
    m.SetRow(2, row2);
    const BUVector3 surface(x, kRampSlope * (x + 20.0f), z);
    m.SetRow(3, surface + RampNormal() * (kCapsuleRadius + 0.01f));
    return m;
}

void CapsuleRampBuild(std::vector<DemoBody>& bodies) {
    LoadFloorFixture("ramp-seams");
    tools::ColVolume cap;
    cap.type = 1;
    cap.a = kCapsuleRadius;
    cap.b = 0.7f;
    // Rolling: the capsule's axis (local y) along z.
    bodies.push_back({"capsule_ramp",
                      MakeVolumeBody("capsule_ramp", cap,
                                     RampPose(BUVector3(1, 0, 0), BUVector3(0, 0, 1), BUVector3(0, -1, 0), 17.5f, -4.0f),
                                     true),
                      {220, 90, 60}});
    // Sliding: the axis up the slope, friction 0.2 against the floor's 0.5 (combined 0.1).
    const BUVector3 up = RampDownhill() * -1.0f;
    PSPhysicParams slippery;
    slippery.fFriction = 0.2f;
    bodies.push_back({"capsule_slide",
                      MakeVolumeBody("capsule_slide", cap,
                                     RampPose(BUVector3(up.y, -up.x, 0), up, BUVector3(0, 0, 1), 17.5f, 4.0f), true,
                                     &slippery),
                      {70, 150, 220}});
}

void CapsuleRampCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                      std::vector<CheckResult>& out) {
    const BUVector3 down = RampDownhill();
    for (size_t b = 0; b < bodies.size(); ++b) {
        // From frame 10 on (both have landed) while on the ramp (its low end at x = -20): the
        // centre's distance from the ramp's plane, its change from frame to frame, and the speed
        // down the slope, which may only grow.
        float lo = 1e9f, hi = -1e9f, jump = 0.0f, slowdown = 0.0f;
        uint32_t slowFrame = 0;
        size_t end = 10;
        for (size_t f = 10; f < frames.size(); ++f) {
            const BodySample& s = frames[f].bodies[b];
            const BodySample& p = frames[f - 1].bodies[b];
            if (s.pos.x < -18.5f) break;
            end = f;
            const float h = RampDistance(s.pos);
            lo = std::fmin(lo, h);
            hi = std::fmax(hi, h);
            jump = std::fmax(jump, std::fabs(h - RampDistance(p.pos)));
            const float drop = p.vel.Dot(down) - s.vel.Dot(down);
            if (drop > slowdown) {
                slowdown = drop;
                slowFrame = uint32_t(f);
            }
        }
        const float x0 = frames.front().bodies[b].pos.x, x1 = frames[end].bodies[b].pos.x;
        const int seams = int(std::floor((x0 + 20.0f) / kRampCell)) - int(std::floor((x1 + 20.0f) / kRampCell));
        const std::string name = bodies[b].name;
        out.push_back({name + "-on-the-ramp", lo > kCapsuleRadius - 0.01f && hi < kCapsuleRadius + 0.01f,
                       "distance from the plane between " + ShapeNum(lo) + " and " + ShapeNum(hi)});
        out.push_back({name + "-no-jumps", jump < 0.002f, "largest change of the distance in a frame " + ShapeNum(jump)});
        out.push_back({name + "-never-slows", slowdown < 0.01f,
                       "speed down the slope fell by " + ShapeNum(slowdown) + " at frame " + std::to_string(slowFrame)});
        out.push_back({name + "-crosses-seams", seams >= 8,
                       "crossed " + std::to_string(seams) + " seams along x, from x " + ShapeNum(x0) + " to " + ShapeNum(x1)});
    }
}

// The ramp's cells in two shades, so the seams show.
void CapsuleRampDecor(std::vector<tools::FlatBatch>& out) {
    tools::ColMapData d;
    tools::MakeColMapFixture("ramp-seams", d);
    const float light[3] = {150, 155, 140}, dark[3] = {110, 115, 105};
    for (size_t t = 0; t < d.tris.size(); ++t) {
        const size_t cell = t / 2;
        const bool odd = ((cell / 16) + (cell % 16)) & 1;
        BUVector3 tri[3];
        for (int k = 0; k < 3; ++k) tri[k] = BUVector3(d.tris[t].v[k][0], d.tris[t].v[k][1] - 0.01f, d.tris[t].v[k][2]);
        tools::AddShaded(out, tri, odd ? dark : light);
    }
}

// mixed: sixteen bodies, four of each kind (unit boxes, balls of radius 0.4, capsules of radius
// 0.25 and half length 0.45, hulls: cube, wedge, rounded, cube), dropped in four layers over a
// 2 x 2 square so that they land on one another and settle into a heap. Balls and capsules
// carry some damping (a rolling resistance the contacts do not give), so they stop near the heap
// instead of rolling away across the floor.
void MixedBuild(std::vector<DemoBody>& bodies) {
    LoadFloorFixture("flat");
    static const char* const kNames[16] = {"box0",  "ball0", "capsule0", "hull0", "ball1", "capsule1", "hull1", "box1",
                                           "capsule2", "hull2", "box2", "ball2", "hull3", "box3", "ball3", "capsule3"};
    const float colours[4][3] = {{190, 140, 60}, {220, 90, 60}, {70, 150, 220}, {90, 200, 90}};
    tools::ColVolume ball, cap, hulls[3];
    ball.type = 0;
    ball.a = 0.4f;
    cap.type = 1;
    cap.a = 0.25f;
    cap.b = 0.45f;
    for (tools::ColVolume& h : hulls) h.type = 3;
    hulls[0].hull = tools::MakeHullFromPoints(tools::CubePoints(0.45f));
    hulls[1].hull = tools::MakeHullFromPoints(tools::WedgePoints(0.6f, 0.4f, 0.5f));
    hulls[2].hull = tools::MakeHullFromPoints(tools::RoundPoints(0.45f));
    const float spots[4][2] = {{-0.55f, -0.5f}, {0.6f, -0.45f}, {-0.5f, 0.6f}, {0.55f, 0.55f}};
    PSPhysicParams rolling;
    rolling.fLinearDamping = 0.3f;
    rolling.fAngularDamping = 0.8f;
    uint32_t hullsMade = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t layer = i / 4, spot = i % 4;
        const BUVector3 pos(spots[spot][0], 0.8f + 1.3f * float(layer), spots[spot][1]);
        const float angle = 0.35f * float(i % 5) - 0.6f;
        const char* name = kNames[i];
        PSRigidBodyGO* b = nullptr;
        uint32_t kind = 0;
        if (name[0] == 'b' && name[1] == 'o') {
            PSPhysicParams p;
            b = MakeBox(name, pos, p);
            b->SetBodyTransform(Pose(pos, angle));
        } else if (name[0] == 'b') {
            b = MakeVolumeBody(name, ball, Pose(pos, angle), true, &rolling);
            kind = 1;
        } else if (name[0] == 'c') {
            b = MakeVolumeBody(name, cap, Pose(pos, angle + 1.2f), true, &rolling);
            kind = 2;
        } else {
            b = MakeVolumeBody(name, hulls[hullsMade % 3], Pose(pos, angle), true);
            ++hullsMade;
            kind = 3;
        }
        bodies.push_back({name, b, {colours[kind][0], colours[kind][1], colours[kind][2]}});
    }
}

// The lowest point of a body's shape in the world (a body without a drawn shape is a unit box).
float LowestPoint(const DemoBody& d) {
    const BUMatrix& m = d.body->GetTransform();
    const BUVector3 c = m.GetRow(3);
    const PSColModelBC& model = d.body->GetColModel();
    const PSShape* s = model.GetNbPrim() ? model.GetPrim(0)->GetShape() : nullptr;
    if (s && s->GetType() == kCMColPrimType_Sphere) return c.y - static_cast<const PSColSphere*>(s)->GetRadius();
    if (s && s->GetType() == kCMColPrimType_SweptSphere) {
        const PSColSweptSphere* cap = static_cast<const PSColSweptSphere*>(s);
        return c.y - std::fabs(m.GetRow(1).y) * cap->GetHalfLength() - cap->GetRadius();
    }
    if (s && s->GetType() == kCMColPrimType_ConvexHull) {
        const CMConvexHullDef* def = static_cast<const PSColConvexHull*>(s)->GetHullDef();
        float low = c.y;
        for (uint32_t v = 0; def && v < def->uiVertexCount; ++v) {
            const BUVector3& p = def->pVertices[v];
            low = std::fmin(low, m.GetRow(0).y * p.x + m.GetRow(1).y * p.y + m.GetRow(2).y * p.z + c.y);
        }
        return low;
    }
    return c.y - 0.5f * (std::fabs(m.GetRow(0).y) + std::fabs(m.GetRow(1).y) + std::fabs(m.GetRow(2).y));
}

void MixedCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                std::vector<CheckResult>& out) {
    std::string moving, loose, sunk;
    float lowest = 1e9f, highest = 0.0f;
    for (size_t b = 0; b < bodies.size(); ++b) {
        const BodySample& s = frames.back().bodies[b];
        if (s.state != 1 || s.vel.Length() > 0.05f) moving += std::string(bodies[b].name) + " (state " + std::to_string(s.state) + "); ";
        if (s.contacts == 0) loose += std::string(bodies[b].name) + "; ";
        const float low = LowestPoint(bodies[b]);
        lowest = std::fmin(lowest, low);
        highest = std::fmax(highest, s.pos.y);
        if (low < -0.05f) sunk += std::string(bodies[b].name) + " at " + ShapeNum(low) + "; ";
    }
    out.push_back({"mixed-all-asleep", moving.empty(), "still moving: " + moving});
    out.push_back({"mixed-all-touching", loose.empty(), "without contacts: " + loose});
    out.push_back({"mixed-none-below-the-floor", sunk.empty(), "below the floor: " + sunk});
    // A heap: some bodies rest on others.
    out.push_back({"mixed-heap", highest > 1.0f, "highest centre " + ShapeNum(highest) + ", lowest point " + ShapeNum(lowest)});
}

}  // namespace

bool AddBodyShape(std::vector<tools::FlatBatch>& out, const DemoBody& d) {
    const PSColModelBC& model = d.body->GetColModel();
    if (model.GetNbPrim() == 0 || !model.GetPrim(0)->GetShape()) return false;
    const PSShape* s = model.GetPrim(0)->GetShape();
    const BUMatrix& m = d.body->GetTransform();
    if (s->GetType() == kCMColPrimType_Box) {
        tools::AddBox(out, m, static_cast<const PSColBox*>(s)->GetHalfExtents(), d.colour);
        return true;
    }
    if (s->GetType() == kCMColPrimType_Sphere) {
        // A ball as three crossed boxes.
        const float r = static_cast<const PSColSphere*>(s)->GetRadius();
        tools::AddBox(out, m, BUVector3(r, 0.6f * r, 0.6f * r), d.colour);
        tools::AddBox(out, m, BUVector3(0.6f * r, r, 0.6f * r), d.colour);
        tools::AddBox(out, m, BUVector3(0.6f * r, 0.6f * r, r), d.colour);
        return true;
    }
    if (s->GetType() == kCMColPrimType_SweptSphere) {
        // A rounded bar: two crossed boxes along the axis, each as long as the capsule.
        const PSColSweptSphere* c = static_cast<const PSColSweptSphere*>(s);
        const float r = c->GetRadius(), h = c->GetHalfLength();
        tools::AddBox(out, m, BUVector3(r, h + 0.7f * r, 0.7f * r), d.colour);
        tools::AddBox(out, m, BUVector3(0.7f * r, h + r, 0.7f * r), d.colour);
        tools::AddBox(out, m, BUVector3(0.7f * r, h + 0.7f * r, r), d.colour);
        return true;
    }
    if (s->GetType() == kCMColPrimType_ConvexHull) {
        const CMConvexHullDef* def = static_cast<const PSColConvexHull*>(s)->GetHullDef();
        if (!def) return false;
        auto world = [&m](const BUVector3& p) {
            return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z + m.GetRow(3);
        };
        for (uint32_t f = 0; f < def->uiFaceCount; ++f) {
            const CMConvexHullFace& face = def->pFaces[f];
            const BUVector3 v0 = world(def->pVertices[def->pRings[face.uiFirstRing].uiVertex]);
            for (uint32_t k = 1; k + 1 < face.uiRingLength; ++k) {
                const BUVector3 tri[3] = {v0, world(def->pVertices[def->pRings[face.uiFirstRing + k].uiVertex]),
                                          world(def->pVertices[def->pRings[face.uiFirstRing + k + 1].uiVertex])};
                tools::AddShaded(out, tri, d.colour);
            }
        }
        return true;
    }
    return false;
}

const Scenario kShapeScenarios[] = {
    {"spheres", "three balls roll across the seams of an 8 x 8 floor without bumping or stopping", 300,
     EverySixtieth, NeverPaused, FullSpeed, SpheresBuild, SpheresCheck, nullptr, AddFlatFloorDecor,
     BUVector3(0.0f, 6.0f, -14.0f), BUVector3(0.0f, 0.0f, 0.0f)},
    {"capsules", "a lying and a standing capsule settle on the flat floor and fall asleep", 600, EverySixtieth,
     NeverPaused, FullSpeed, CapsulesBuild, CapsulesCheck, nullptr, AddFlatFloorDecor, BUVector3(0.0f, 4.0f, -9.0f),
     BUVector3(0.0f, 0.5f, 0.0f)},
    {"capsule_ramp", "a rolling and a sliding capsule go down a ramp of 512 triangles across its seams", 480,
     EverySixtieth, NeverPaused, FullSpeed, CapsuleRampBuild, CapsuleRampCheck, nullptr, CapsuleRampDecor,
     BUVector3(-2.0f, 11.0f, -17.0f), BUVector3(2.0f, 4.0f, 0.0f)},
    {"mixed", "four boxes, balls, capsules and hulls dropped in a heap on the flat floor settle and sleep", 660,
     EverySixtieth, NeverPaused, FullSpeed, MixedBuild, MixedCheck, nullptr, AddFlatFloorDecor,
     BUVector3(3.0f, 4.5f, -7.0f), BUVector3(0.0f, 0.8f, 0.0f)},
    {"hulls", "a cube, a wedge and a rounded hull dropped on the flat floor come to rest on it", 600, EverySixtieth,
     NeverPaused, FullSpeed, HullsBuild, HullsCheck, nullptr, AddFlatFloorDecor, BUVector3(0.0f, 4.0f, -9.0f),
     BUVector3(0.0f, 0.5f, 0.0f)},
};
const size_t kShapeScenarioCount = sizeof(kShapeScenarios) / sizeof(kShapeScenarios[0]);

}  // namespace physicsdemo
