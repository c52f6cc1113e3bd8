// physicsdemo's scenarios of boxes on a level floor: a stack that settles and sleeps, two boxes
// on a 20 degree ramp, a heap of 100 boxes, a thrown box waking a sleeping stack, two islands
// apart and a bouncing box.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace physicsdemo {

// Builds, drives and judges six box scenes, each a row of kContactScenarios holding its build,
// check and optional before-frame functions. A build function loads a floor first, then creates
// bodies and pushes them in an order that its check function relies on by index. The check reads
// the recorded frames and appends named results with a text that says what went wrong. gSceneFloor
// keeps the collision map alive, and gRampAngle ties the ramp's triangles, box poses and drawn
// floor together. The contact counters stand apart from the scenes: one walks the manifolds once,
// the other looks a body up in that result.
std::unordered_map<const PSRigidBody*, unsigned> ObjectContactCounts() {
    std::unordered_map<const PSRigidBody*, unsigned> n;
    if (!gpPhysicMgrPtr) return n;
    const PSRigidBody* env = &gpPhysicMgrPtr->GetStaticEnvBody();
    for (const PSManifold* m = gpPhysicMgrPtr->GetManifoldMgr().GetFirstManifold(); m; m = m->pNext) {
        // Points against the static body are added by BodyContactCount from the body's own
        // counter, so counting them here too would double them.
        if (m->pBodyB == env) continue;
        n[m->pBodyA] += m->GetNbContactPoints();
        // A manifold of a body with itself adds its points once only.
        if (m->pBodyB != m->pBodyA) n[m->pBodyB] += m->GetNbContactPoints();
    }
    return n;
}

// Adds the body's contacts with the static world to those with other bodies. A body missing from
// the map touches no other body and adds 0; one with 4 floor points and 4 points under its
// neighbour gives 8.
unsigned BodyContactCount(const PSRigidBodyGO* body, const std::unordered_map<const PSRigidBody*, unsigned>& objects) {
    const auto it = objects.find(body);
    return body->GetEnvContactCount() + (it == objects.end() ? 0u : it->second);
}

namespace {

// Owns the floor's map. The physics manager is given only a raw pointer to it, so the map has to
// live as long as it is registered.
std::unique_ptr<PSCollisionMap> gSceneFloor;

}  // namespace

// Writes the triangles as a collision map chunk in memory and loads that chunk as if it came from
// a file, so the scene goes through the same loading code. The physics manager must exist before
// the call. Returns false, with a line on stderr and nothing registered, when the chunk does not
// load.
bool LoadSceneFloor(const tools::ColMapData& d, uint32_t key) {
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    // The stream is opened over this vector's memory, so the vector must stay alive and unchanged
    // until Load is done.
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    gSceneFloor = std::make_unique<PSCollisionMap>(key);
    // The chunk header is read first because Load needs it; a failed header read skips Load.
    if (!chunk.Read(s) || !gSceneFloor->Load(chunk, s)) {
        std::fprintf(stderr, "physicsdemo: the floor's collision map did not load\n");
        return false;
    }
    gSceneFloor->SetRegistered(true);
    gpPhysicMgrPtr->Register(gSceneFloor.get());
    return true;
}

// Looks the name up among the writer's fixtures and hands the triangles to LoadSceneFloor. An
// unknown name fails before any map is made.
bool LoadFloorFixture(const char* name, uint32_t key) {
    tools::ColMapData d;
    if (!tools::MakeColMapFixture(name, d)) {
        std::fprintf(stderr, "physicsdemo: no floor fixture '%s'\n", name);
        return false;
    }
    return LoadSceneFloor(d, key);
}

void AddFlatFloorDecor(std::vector<tools::FlatBatch>& out) {
    const float grey[3] = {120, 125, 115};
    BUMatrix m;
    m.SetIdentity();
    // The centre lies half a thickness down, so the drawn top is at y = 0, where the boxes rest.
    m.SetRow(3, BUVector3(0.0f, -0.05f, 0.0f));
    tools::AddBox(out, m, BUVector3(12.0f, 0.05f, 12.0f), grey);
}

// Constant hooks for the scenario tables: they ignore the frame number, so each frame of a run
// advances by the same step, unpaused and at full speed.
float EverySixtieth(uint32_t) { return 1.0f / 60.0f; }
bool NeverPaused(uint32_t) { return false; }
float FullSpeed(uint32_t) { return 1.0f; }

namespace {

// The slope in radians, set by RampFloor. RampBox and FloorDecor read it, and 0 means the flat
// floor is drawn.
float gRampAngle = 0.0f;

void FlatFloor() { LoadFloorFixture("flat"); }

// A plane rising along x at the angle, 20 x 10 units, one material of friction 1.
void RampFloor(float angle) {
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{0x1000u, 1, 0, 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f});
    // Height per unit of x. At 20 degrees it is about 0.364, so the ramp runs from y = -3.64 at x
    // = -10 to y = 3.64 at x = 10.
    const float t = std::tan(angle);
    auto h = [t](float x) { return t * x; };
    const float xa = -10.0f, xb = 10.0f, za = -5.0f, zb = 5.0f;
    // Both triangles are wound so that the cross product of their first two edges from the first
    // corner points up out of the slope.
    d.tris.push_back(tools::ColMapTri{{{xa, h(xa), za}, {xa, h(xa), zb}, {xb, h(xb), zb}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{xa, h(xa), za}, {xb, h(xb), zb}, {xb, h(xb), za}}, 0, 0});
    gRampAngle = angle;
    LoadSceneFloor(d);
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.4g", v);
    return b;
}

void FloorDecor(std::vector<tools::FlatBatch>& out) {
    const float grey[3] = {120, 125, 115};
    BUMatrix m;
    m.SetIdentity();
    // The box is turned so that its rows are the slope direction, the normal and z. Its centre is
    // moved 0.05 against the normal, which puts the top face on the collision plane. The half
    // length is 10 / cos, about 10.64 at 20 degrees, because the slope is longer than its extent
    // in x.
    if (gRampAngle != 0.0f) {
        const float c = std::cos(gRampAngle), s = std::sin(gRampAngle);
        m.SetRow(0, BUVector3(c, s, 0.0f));
        m.SetRow(1, BUVector3(-s, c, 0.0f));
        m.SetRow(3, BUVector3(0.05f * s, -0.05f * c, 0.0f));
        tools::AddBox(out, m, BUVector3(10.0f / c, 0.05f, 5.0f), grey);
        return;
    }
    AddFlatFloorDecor(out);
}

const char* const kBoxNames[10] = {"box0", "box1", "box2", "box3", "box4", "box5", "box6", "box7", "box8", "box9"};

// Spreads the indices over colour values from 40 to 239, with another multiplier and offset for
// each channel k. For i = 1 the channels are 183, 53 and 123.
float Colour(uint32_t i, uint32_t k) { return float((i * (53 + 40 * k) + 90 + 30 * k) % 200 + 40); }

// stack: ten unit boxes one on another at x = z = 0.
void StackBuild(std::vector<DemoBody>& bodies) {
    FlatFloor();
    PSPhysicParams p;
    // Centres at 0.5, 1.5 and so on up to 9.5 put each box exactly on the one below, so the stack
    // starts at rest without a drop.
    for (uint32_t i = 0; i < 10; ++i)
        bodies.push_back({kBoxNames[i],
                          MakeBox(kBoxNames[i], BUVector3(0.0f, 0.5f + float(i), 0.0f), p),
                          {Colour(i, 0), Colour(i, 1), Colour(i, 2)}});
}

// Judges the last frame only, except for the top box, whose position is compared with the first
// frame. There must be at least one frame.
void StackCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                std::vector<CheckResult>& out) {
    const FrameRecord& last = frames.back();
    std::string why;
    for (size_t b = 0; b < bodies.size(); ++b) {
        const BodySample& s = last.bodies[b];
        // State 1 is read as asleep, here and in the other checks.
        if (s.state != 1) why += std::string(bodies[b].name) + " state " + std::to_string(s.state) + "; ";
        if (s.contacts == 0) why += std::string(bodies[b].name) + " without contacts; ";
    }
    out.push_back({"stack-asleep", why.empty(), why});
    // The top box is the one pushed last by StackBuild.
    const BodySample& top = last.bodies[bodies.size() - 1];
    const BodySample& top0 = frames.front().bodies[bodies.size() - 1];
    const double dx = std::fabs(top.pos.x - top0.pos.x), dz = std::fabs(top.pos.z - top0.pos.z);
    // The top box starts at y = 9.5, so a height above 9 means that no box has slipped out from
    // under it.
    out.push_back({"stack-top-in-place", dx < 0.05 && dz < 0.05 && top.pos.y > 9.0f,
                   "top moved " + Num(dx) + " in x, " + Num(dz) + " in z, y " + Num(top.pos.y)});
}

// ramp: two boxes resting on a 20 degree ramp.
PSRigidBodyGO* RampBox(const char* name, float x, float friction) {
    PSPhysicParams p;
    p.fFriction = friction;
    const float a = gRampAngle, c = std::cos(a), s = std::sin(a);
    // The ramp's unit normal: the slope direction (c, s, 0) turned by 90 degrees.
    const BUVector3 n(-s, c, 0.0f);
    const BUVector3 surface(x, std::tan(a) * x, 0.0f);
    // Half the box is 0.5, so 0.52 along the normal leaves a gap of 0.02 and the box starts just
    // above the slope, not inside it.
    PSRigidBodyGO* b = MakeBox(name, surface + n * 0.52f, p);
    BUMatrix m;
    m.SetIdentity();
    // MakeBox takes no rotation, so the pose is set again with the box aligned to the slope. Row 2
    // stays z from the identity.
    m.SetRow(0, BUVector3(c, s, 0.0f));
    m.SetRow(1, n);
    m.SetRow(3, surface + n * 0.52f);
    b->SetBodyTransform(m);
    return b;
}

void RampBuild(std::vector<DemoBody>& bodies) {
    // The floor comes first because RampBox reads the angle it stores. The slope's tangent, 0.364,
    // lies between the two box frictions 0.1 and 0.75.
    RampFloor(20.0f * 3.14159265f / 180.0f);
    bodies.push_back({"sticky", RampBox("sticky", 2.0f, 0.75f), {220, 90, 60}});
    // On the lower half, z apart from the other.
    PSRigidBodyGO* slip = RampBox("slippery", 4.0f, 0.1f);
    // Only z is changed, so the box keeps its tilt and height over the slope. At z = 2 there is a
    // gap of 1 between the two boxes.
    BUMatrix m = slip->GetTransform();
    BUVector3 p = m.GetPosition();
    p.z = 2.0f;
    m.SetRow(3, p);
    slip->SetBodyTransform(m);
    bodies.push_back({"slippery", slip, {70, 150, 220}});
}

void RampCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames, std::vector<CheckResult>& out) {
    // Movement is measured from frame 30, half a second in, so that the small drop onto the ramp
    // does not count. A run of 30 frames or fewer measures from its last frame, which gives 0, so
    // the sliding check then fails.
    const uint32_t land = frames.size() > 30 ? 30 : uint32_t(frames.size()) - 1;
    auto moved = [&](size_t b) {
        const BUVector3 d = frames.back().bodies[b].pos - frames[land].bodies[b].pos;
        return double(d.Length());
    };
    const double sticky = moved(0), slippery = moved(1);
    out.push_back({"ramp-sticky-stays", sticky < 0.05, "sticky moved " + Num(sticky)});
    out.push_back({"ramp-slippery-slides", slippery > 1.0, "slippery moved " + Num(slippery)});
}

// pile: 100 boxes dropped in a heap.
std::vector<std::string> gNames;

void PileBuild(std::vector<DemoBody>& bodies) {
    FlatFloor();
    gNames.clear();
    // All names are stored before the first c_str is taken: a growing vector could move the
    // strings and leave earlier pointers dangling.
    for (uint32_t i = 0; i < 100; ++i) gNames.push_back("pile" + std::to_string(i));
    PSPhysicParams p;
    for (uint32_t i = 0; i < 100; ++i) {
        // Four layers of 5 x 5 boxes, 1.15 apart and centred on the origin, with shifts per layer
        // so that the columns do not line up. Box 37 is in layer 1 with k = 12, which gives x =
        // 0.3, z = 0.2 and y = 2.6.
        const uint32_t layer = i / 25, k = i % 25;
        const float x = float(k % 5) * 1.15f - 2.3f + 0.3f * float(layer % 2);
        const float z = float(k / 5) * 1.15f - 2.3f + 0.2f * float(layer % 3);
        const float y = 1.0f + 1.6f * float(layer);
        PSRigidBodyGO* b = MakeBox(gNames[i].c_str(), BUVector3(x, y, z), p);
        BUMatrix m = b->GetTransform();
        // A turn about y of 0 to 0.6 radians. Only rows 0 and 2 change, so the position set by
        // MakeBox is kept.
        const float a = 0.1f * float(i % 7), c = std::cos(a), s = std::sin(a);
        m.SetRow(0, BUVector3(c, 0.0f, -s));
        m.SetRow(2, BUVector3(s, 0.0f, c));
        b->SetBodyTransform(m);
        bodies.push_back({gNames[i].c_str(), b, {Colour(i, 0), Colour(i, 1), Colour(i, 2)}});
    }
}

void PileCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
               std::vector<CheckResult>& out) {
    std::string why;
    for (size_t b = 0; b < bodies.size(); ++b) {
        const BodySample& s = frames.back().bodies[b];
        // A box lying on the floor has its centre at 0.5, so 0.4 allows 0.1 of sinking.
        if (s.pos.y < 0.4f) why += std::string(bodies[b].name) + " sank to " + Num(s.pos.y) + "; ";
        if (std::fabs(s.pos.x) > 15.0f || std::fabs(s.pos.z) > 15.0f)
            why += std::string(bodies[b].name) + " flew off; ";
    }
    out.push_back({"pile-on-floor", why.empty(), why});
}

// scatter: a stack of four sleeps, then a box thrown from the left hits it.
constexpr uint32_t kThrowFrame = 300;

void ScatterBuild(std::vector<DemoBody>& bodies) {
    FlatFloor();
    PSPhysicParams p;
    for (uint32_t i = 0; i < 4; ++i)
        bodies.push_back({kBoxNames[i],
                          MakeBox(kBoxNames[i], BUVector3(0.0f, 0.5f + float(i), 0.0f), p),
                          {Colour(i, 0), Colour(i, 1), Colour(i, 2)}});
    // Must be pushed last: ScatterBeforeFrame throws the last body, and ScatterCheck leaves it out
    // of the stack.
    bodies.push_back({"thrown", MakeBox("thrown", BUVector3(-8.0f, 0.5f, 0.0f), p), {240, 60, 60}});
}

void ScatterBeforeFrame(uint32_t f, std::vector<DemoBody>& bodies) {
    // Acts once. Until then the box lies on the floor at x = -8, clear of the stack.
    if (f != kThrowFrame) return;
    PSRigidBodyGO* b = bodies.back().body;
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(-5.0f, 2.6f, 0.0f));
    b->SetBodyTransform(m);
    // After 300 frames at rest the box may be asleep, so it is made active before it is given its
    // velocity.
    b->OverrideActivationState(kPSActivationState_Active);
    b->SetLinearVelocity(BUVector3(12.0f, 1.0f, 0.0f));
}

void ScatterCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                  std::vector<CheckResult>& out) {
    // Also guards the index kThrowFrame - 1 used below.
    if (frames.size() <= kThrowFrame + 10) {
        out.push_back({"scatter-frames", false, "needs more than " + std::to_string(kThrowFrame + 10) + " frames"});
        return;
    }
    std::string why;
    for (size_t b = 0; b + 1 < bodies.size(); ++b)
        if (frames[kThrowFrame - 1].bodies[b].state != 1)
            why += std::string(bodies[b].name) + " awake before the throw; ";
    out.push_back({"scatter-stack-asleep", why.empty(), why});
    uint32_t woken = 0;
    for (size_t b = 0; b + 1 < bodies.size(); ++b) {
        bool awake = false;
        // One awake frame at or after the throw is enough for a box to count as woken, even if it
        // sleeps again later.
        for (size_t f = kThrowFrame; f < frames.size(); ++f)
            if (frames[f].bodies[b].state != 1) awake = true;
        woken += awake ? 1 : 0;
    }
    out.push_back({"scatter-stack-woken", woken > 0, std::to_string(woken) + " stack boxes woke"});
}

// islands: a resting stack of three on the left falls asleep while three boxes dropped on the
// right are still settling: two islands, the sleeping one not solved.
const char* const kIslandNames[6] = {"left0", "left1", "left2", "right0", "right1", "right2"};

void IslandsBuild(std::vector<DemoBody>& bodies) {
    FlatFloor();
    PSPhysicParams p;
    for (uint32_t i = 0; i < 3; ++i)
        bodies.push_back(
            {kIslandNames[i], MakeBox(kIslandNames[i], BUVector3(-4.0f, 0.5f + float(i), 0.0f), p), {70, 150, 220}});
    // Starting at heights 4, 6 and 8, these boxes are still falling and settling when the left
    // stack, built at rest, can already sleep.
    for (uint32_t i = 0; i < 3; ++i)
        bodies.push_back({kIslandNames[3 + i],
                          MakeBox(kIslandNames[3 + i], BUVector3(4.0f, 4.0f + 2.0f * float(i), 0.0f), p),
                          {220, 90, 60}});
}

void IslandsCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                  std::vector<CheckResult>& out) {
    // The first frame where the left stack sleeps while the right pile is awake.
    const size_t n = frames.size();
    size_t found = n;
    // The bound f + 10 < n keeps the later look at frame found + 10 inside the recording. The loop
    // ends at the first match.
    for (size_t f = 0; f + 10 < n && found == n; ++f) {
        bool leftAsleep = true, rightAwake = false;
        for (size_t b = 0; b < 3; ++b) leftAsleep = leftAsleep && frames[f].bodies[b].state == 1;
        for (size_t b = 3; b < 6; ++b) rightAwake = rightAwake || frames[f].bodies[b].state != 1;
        if (leftAsleep && rightAwake) found = f;
    }
    if (found == n) {
        out.push_back({"islands-apart", false, "never one stack asleep beside an awake one"});
        return;
    }
    std::string why;
    // The comparison is exact on purpose: a sleeping island is not solved, so its positions must
    // not change by even a rounding error in ten frames.
    for (size_t b = 0; b < 3; ++b)
        if (!(frames[found].bodies[b].pos == frames[found + 10].bodies[b].pos))
            why += std::string(bodies[b].name) + " moved while its island slept; ";
    bool rightMoved = false;
    // One moving box is enough here, since some of the right boxes may already lie still.
    for (size_t b = 3; b < 6; ++b)
        rightMoved = rightMoved || !(frames[found].bodies[b].pos == frames[found + 10].bodies[b].pos);
    if (!rightMoved) why += "the awake island did not move; ";
    out.push_back({"islands-apart", why.empty(), "from frame " + std::to_string(found) + ": " + why});
    std::string end;
    for (size_t b = 0; b < bodies.size(); ++b)
        if (frames.back().bodies[b].state != 1) end += std::string(bodies[b].name) + " awake at the end; ";
    out.push_back({"islands-asleep", end.empty(), end});
}

// bounce: a box of restitution 0.5 dropped on the floor (restitution 0) leaves it once.
void BounceBuild(std::vector<DemoBody>& bodies) {
    FlatFloor();
    PSPhysicParams p;
    p.fRestitution = 0.5f;
    bodies.push_back({"bouncer", MakeBox("bouncer", BUVector3(0.0f, 3.0f, 0.0f), p), {240, 200, 60}});
}

void BounceCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames, std::vector<CheckResult>& out) {
    // Times the box rises through 0.1 above its resting height after first touching the floor.
    bool landed = false, above = true;
    uint32_t leaves = 0;
    float peak = 0.0f;
    for (const FrameRecord& r : frames) {
        const float y = r.bodies[0].pos.y;
        // The resting height is 0.5, so 0.6 is the line for both landing and leaving. Frames of
        // the first fall are skipped and do not count as being above it.
        if (!landed && y < 0.6f) landed = true;
        if (!landed) continue;
        const bool now = y > 0.6f;
        // Counts upward crossings only. Heights 0.55, 0.7, 0.8, 0.55 give one, however many frames
        // the box stays up.
        if (now && !above) ++leaves;
        if (leaves > 0 && y > peak) peak = y;
        above = now;
    }
    out.push_back(
        {"bounce-once", leaves == 1, "left the floor " + std::to_string(leaves) + " times, peak " + Num(peak)});
}

}  // namespace

// Frame counts are in sixtieths of a second, so 600 is ten seconds. Scatter needs more than 310
// frames for its check, and it alone has a before-frame function.
const Scenario kContactScenarios[] = {
    {"stack", "ten unit boxes stacked on the flat floor settle and fall asleep", 600, EverySixtieth, NeverPaused,
     FullSpeed, StackBuild, StackCheck, nullptr, FloorDecor, BUVector3(9.0f, 7.0f, -16.0f),
     BUVector3(0.0f, 4.5f, 0.0f)},
    {"ramp", "on a 20 degree ramp a box of friction 0.75 stays, one of friction 0.1 slides", 240, EverySixtieth,
     NeverPaused, FullSpeed, RampBuild, RampCheck, nullptr, FloorDecor, BUVector3(2.0f, 6.0f, -18.0f),
     BUVector3(0.0f, 0.0f, 0.0f)},
    {"pile", "100 boxes dropped in a heap on the flat floor", 600, EverySixtieth, NeverPaused, FullSpeed, PileBuild,
     PileCheck, nullptr, FloorDecor, BUVector3(10.0f, 9.0f, -16.0f), BUVector3(0.0f, 1.5f, 0.0f)},
    {"scatter", "a box thrown at a sleeping stack wakes it", 480, EverySixtieth, NeverPaused, FullSpeed, ScatterBuild,
     ScatterCheck, ScatterBeforeFrame, FloorDecor, BUVector3(2.0f, 5.0f, -14.0f), BUVector3(-1.0f, 2.0f, 0.0f)},
    {"islands", "a sleeping stack beside a settling pile: two islands, the sleeping one not solved", 480, EverySixtieth,
     NeverPaused, FullSpeed, IslandsBuild, IslandsCheck, nullptr, FloorDecor, BUVector3(0.0f, 5.0f, -16.0f),
     BUVector3(0.0f, 2.0f, 0.0f)},
    {"bounce", "a box of restitution 0.5 leaves the floor once", 240, EverySixtieth, NeverPaused, FullSpeed,
     BounceBuild, BounceCheck, nullptr, FloorDecor, BUVector3(3.0f, 3.0f, -10.0f), BUVector3(0.0f, 1.0f, 0.0f)},
};
const size_t kContactScenarioCount = sizeof(kContactScenarios) / sizeof(kContactScenarios[0]);

}  // namespace physicsdemo
