// physicsdemo's soft-body scenarios: a rope hanging between two pins, a cloth draping over a
// box, the same cloth in a wind, a rope dragging a crate and the spring-system limit. Soft
// bodies write one CSV row per particle (body NAME#I); ropes are drawn as thin rods and cloths
// as shaded triangles.
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace physicsdemo {
namespace {

// Builds, tracks, judges and draws five soft-body scenarios on one shared soft-body manager. Each
// build function resets the file's globals through EnsureManager and appends its ropes or cloth to
// gSoft. After each step SoftAfterFrame writes the particle rows and updates the tracked values,
// and the check turns these and the final particle positions into results. The check ends with
// ReleaseSoft, so anything it needs from gSoft has to be read before that call. As the state is
// global, one scenario must be checked and released before another is built.
struct SoftItem {
    std::string name;
    SoftBodyHandle handle;
    uint32_t columns;  // 0: a rope
};

std::vector<SoftItem> gSoft;
bool gFloorShown = false;
// Tracked over the frames for the checks.
float gEndDrift = 0.0f;
// The start value 1e9 means that no particle has been inside yet; ClothCheck reports it as 0.
float gDeepest = 1e9f;  // the deepest a cloth particle's centre went into the box (signed)
// Overwritten on every frame, so the checks see the mean of the last frame, not of the run.
float gMeanX = 0.0f;
BUVector3 gRopeEnds[2];
// Also tells the anchor scene from the rope scene in SoftAfterFrame, since both name their rope
// "rope".
GOGameObj* gCrate = nullptr;
uint32_t gRefused = 0;
bool gOwnMgr = false;

std::string SoftNum(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.4g", v);
    return b;
}

// A manager that already exists is reused and left alive at the end; otherwise one is constructed
// in the static buffer and gOwnMgr makes ReleaseSoft destroy it. The tracked values are reset in
// both cases.
void EnsureManager() {
    if (!gpSoftBodyMgrPtr) {
        gpSoftBodyMgrPtr = new (guiSoftBodyMgrBuf) SBSoftBodyMgr;
        gOwnMgr = true;
    }
    gSoft.clear();
    gEndDrift = 0.0f;
    gDeepest = 1e9f;
    gMeanX = 0.0f;
    gCrate = nullptr;
    gRefused = 0;
    gFloorShown = false;
}

void Floor() {
    LoadFloorFixture("flat");
    gFloorShown = true;
}

// Gives null for an index past the end as well as for a handle that does not resolve, so callers
// test the result before use.
PSSoftBody* Soft(size_t i) { return i < gSoft.size() ? SBSoftBodyMgr::Resolve(gSoft[i].handle) : nullptr; }

// The entry goes into gSoft even when the manager refuses the rope; a caller that expects refusals
// has to take it out again, as LimitBuild does.
SoftBodyHandle AddRope(const char* name, const BUVector3& a, const BUVector3& b, uint32_t flags, uint32_t n) {
    SBRopeParams p{a, b, flags, n};
    const SoftBodyHandle h = gpSoftBodyMgrPtr->CreateSpringSystem(kSBSpringSystem_Rope, &p, 0);
    if (PSSoftBody* sb = SBSoftBodyMgr::Resolve(h)) sb->SetObjCollisionMask(0xFFFFFFFFu);
    gSoft.push_back({name, h, 0});
    return h;
}

// A 16 x 16 cloth 4 units wide at height 2.2, pinned at its two corners of row 0.
PSSoftBody* AddCloth() {
    // 14 inner particles plus the two edge ones give 16 per side, so neighbours start 4 / 15,
    // about 0.27, apart.
    SBClothParams p{BUVector3(-2, 2.2f, -2), BUVector3(-2, 2.2f, 2), BUVector3(2, 2.2f, -2), BUVector3(2, 2.2f, 2),
                    0x1 | 0x4 | 0x10, 14, 14, 0};
    const SoftBodyHandle h = gpSoftBodyMgrPtr->CreateSpringSystem(kSBSpringSystem_Cloth, &p, 0);
    // The 16 must match the particles per row made above: SoftDecor uses it to find a particle's
    // neighbours.
    gSoft.push_back({"cloth", h, 16});
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(h);
    if (sb) sb->SetObjCollisionMask(0xFFFFFFFFu);
    return sb;
}

// A unit box that gravity leaves where it is (the cloth only wakes it).
void AddTable(std::vector<DemoBody>& bodies) {
    PSPhysicParams p;
    p.vGravity = BUVector3(0, 0, 0);
    // The centre at y = 0.5 puts the top face at y = 1. SoftAfterFrame and ClothCheck repeat these
    // numbers, so moving or resizing the table means changing them too.
    bodies.push_back({"table", MakeBox("table", BUVector3(0, 0.5f, 0), p), {150, 110, 70}});
}

void RopeBuild(std::vector<DemoBody>&) {
    EnsureManager();
    AddRope("rope", BUVector3(-2, 5, 0), BUVector3(2, 5, 0), 3, 20);
    // The same coordinates as the rope's ends above. RopeCheck accepts no drift at all, so the two
    // pairs must stay identical.
    gRopeEnds[0] = BUVector3(-2, 5, 0);
    gRopeEnds[1] = BUVector3(2, 5, 0);
}

void ClothBuild(std::vector<DemoBody>& bodies) {
    EnsureManager();
    // The table has to be the first body, because ClothCheck reads bodies[0] as the table.
    AddTable(bodies);
    AddCloth();
}

void WindBuild(std::vector<DemoBody>& bodies) {
    ClothBuild(bodies);
    PSWindParams w;
    w.fMinStrength = 3.0f;
    w.fMaxStrength = 6.0f;
    w.fStrengthRate = 2.0f;
    // WindCheck relies on this direction: it expects the cloth's mean x to become positive.
    w.vDirection = BUVector3(1, 0, 0);
    w.fYawSwing = 0.2f;
    w.fPitchSwing = 0.2f;
    w.fDirectionRate = 1.0f;
    const uint32_t id = gpPhysicMgrPtr->GetWinds().CreateWind(&w);
    if (PSSoftBody* sb = Soft(0)) sb->SetWind(int32_t(id));
}

void AnchorBuild(std::vector<DemoBody>& bodies) {
    EnsureManager();
    Floor();
    GOGameObj::StaticInit();
    gCrate = new GOGameObj(0, kGOType_GameObj);
    gCrate->AddFlags(kGOFlag_Running);
    auto* b = new PSRigidBodyGO;
    b->SetDebugName("crate");
    // The shape comes before InitMassFromPrimitives, which works out the mass from the primitives
    // present.
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0, 0, 0), 1.0f);
    PSPhysicParams p;
    b->SetPhysicParams(&p);
    b->InitMassFromPrimitives();
    gCrate->SetPhysic(b);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0, 0.5f, 0));
    gCrate->SetPos(m, false, true, false);
    b->ResetTransform();
    b->OverrideActivationState(kPSActivationState_Active);
    gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
    bodies.push_back({"crate", b, {190, 140, 60}});
    // The rope starts on the middle of the crate's top: centre height 0.5 plus half height 0.5 is
    // 1.0. The anchor offset below names the same point in the crate's own space, so the rope
    // starts without a jerk.
    AddRope("rope", BUVector3(0, 1.0f, 0), BUVector3(-3, 4, 0), 2, 10);
    if (PSSoftBody* sb = Soft(0)) {
        // Undoes the full mask set by AddRope, so the rope does not collide with the crate it is
        // tied to.
        sb->SetObjCollisionMask(0);
        sb->AddAnchor(0, gCrate, BUVector3(0, 0.5f, 0), PSSoftBody::kNoBone, 0);
    }
}

// The pinned end of the anchor scene's rope is pulled along -x at 1.5 units per second.
void AnchorBeforeFrame(uint32_t frame, std::vector<DemoBody>&) {
    PSSoftBody* sb = Soft(0);
    if (!sb) return;
    const uint32_t last = sb->GetParticleCount() - 1;
    SBSpringParticleInfo info;
    // The particle is read, changed and written back, so the fields not set here keep their
    // values.
    sb->GetParticleInfo(last, info);
    // Frame 0 gives x = -3, frame 60 gives -4.5, and from frame 120 on the end stays at -6.
    const float x = -3.0f - 1.5f * float(frame < 120 ? frame : 120) / 60.0f;
    // Must come before the new position is stored, or the old one would be lost.
    info.vPrevPosition = info.vPosition;
    info.vPosition = BUVector3(x, 4, 0);
    info.vVelocity = BUVector3(0, 0, 0);
    sb->SetParticleInfo(last, info);
}

void LimitBuild(std::vector<DemoBody>&) {
    EnsureManager();
    static const char* const kNames[33] = {
        "r0",  "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "r7",  "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "r16",
        "r17", "r18", "r19", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r30", "r31", "r32"};
    // One more than the 32 systems LimitCheck expects to live, so the last request is the one to
    // be refused.
    for (uint32_t i = 0; i < 33; ++i) {
        const float x = -8.0f + 0.5f * float(i);
        if (AddRope(kNames[i], BUVector3(x, 6, 0), BUVector3(x, 3, 0), 1, 4) == kSoftBodyHandle_Invalid) {
            ++gRefused;
            // Removes the entry AddRope has just pushed, so gSoft holds created ropes and its size
            // can be compared with 32.
            gSoft.pop_back();
            std::printf("spring system %u refused\n", i + 1);
        }
    }
}

// One CSV row per particle and the tracked values.
void SoftAfterFrame(uint32_t frame, uint32_t substeps, std::FILE* csv) {
    float sumX = 0.0f;
    uint32_t count = 0;
    for (size_t k = 0; k < gSoft.size(); ++k) {
        PSSoftBody* sb = Soft(k);
        if (!sb) continue;
        for (uint32_t i = 0; i < sb->GetParticleCount(); ++i) {
            const SBSpringParticle& p = *sb->GetParticle(i);
            // Without a CSV file the tracked values below are still updated, as the checks depend
            // on them. The last column, contacts, is written as 0 to fit the header shared with
            // the rigid bodies.
            if (csv)
                std::fprintf(csv, "%u,%u,%s#%u,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%u,%u\n", frame, substeps,
                             gSoft[k].name.c_str(), i, p.vPosition.x, p.vPosition.y, p.vPosition.z, p.vVelocity.x,
                             p.vVelocity.y, p.vVelocity.z, unsigned(sb->GetActivationState()), 0u);
            if (gSoft[k].columns) {
                sumX += p.vPosition.x;
                ++count;
                // Signed distance of the centre from the table's faces (negative inside).
                const BUVector3 l = p.vPosition - BUVector3(0, 0.5f, 0);
                const float dx = std::fabs(l.x) - 0.5f, dy = std::fabs(l.y) - 0.5f, dz = std::fabs(l.z) - 0.5f;
                // The largest of the three is the distance to the nearest face when all are
                // negative. A centre at (0.2, 0.97, 0) gives -0.3, -0.03 and -0.5, so it is 0.03
                // deep.
                const float inside = std::fmax(dx, std::fmax(dy, dz));
                if (inside < 0.0f && inside < gDeepest) gDeepest = inside;
            }
        }
        // Only the rope scene sets gRopeEnds, so the anchor scene (gCrate set) and the limit scene
        // (names r0 to r32) are left out.
        if (!gSoft[k].columns && gSoft[k].name == "rope" && sb->GetType() == kSBSpringSystem_Rope && !gCrate) {
            const uint32_t last = sb->GetParticleCount() - 1;
            // Keeps the maximum over all frames, so an end that moves and comes back still fails
            // the check.
            gEndDrift = std::fmax(gEndDrift, (sb->GetParticle(0)->vPosition - gRopeEnds[0]).Length());
            gEndDrift = std::fmax(gEndDrift, (sb->GetParticle(last)->vPosition - gRopeEnds[1]).Length());
        }
    }
    gMeanX = count ? sumX / float(count) : 0.0f;
}

// After the checks: the scene's spring systems end (and the manager when the tool made it).
void ReleaseSoft() {
    for (const SoftItem& item : gSoft) gpSoftBodyMgrPtr->DestroySpringSystem(item.handle);
    gSoft.clear();
    if (gOwnMgr) {
        // The manager was made with placement new in a static buffer, so its destructor is called
        // directly instead of delete, and after its spring systems have ended.
        gpSoftBodyMgrPtr->~SBSoftBodyMgr();
        gpSoftBodyMgrPtr = nullptr;
        gOwnMgr = false;
    }
}

void RopeCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    PSSoftBody* sb = Soft(0);
    // 20 inner particles and two ends make 22, so index 11 is one of the two in the middle. The
    // limit of 4.8 is the starting height 5 less the sag of 0.2.
    const float mid = sb ? sb->GetParticle(11)->vPosition.y : 0.0f;
    out.push_back({"rope middle sags more than 0.2", sb && mid < 4.8f, "middle y " + SoftNum(mid)});
    out.push_back({"rope ends stay pinned", sb && gEndDrift == 0.0f, "ends moved " + SoftNum(gEndDrift)});
    ReleaseSoft();
}

void ClothCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    PSSoftBody* sb = Soft(0);
    float lowest = 1e9f;
    // Without a cloth the loop does not run, and the null test in the first check below makes it
    // fail.
    for (uint32_t i = 0; sb && i < sb->GetParticleCount(); ++i)
        lowest = std::fmin(lowest, sb->GetParticle(i)->vPosition.y);
    const float deepest = gDeepest > 1e8f ? 0.0f : gDeepest;
    out.push_back({"cloth drapes (lowest particle below the table top)", sb && lowest < 1.0f, "lowest y " + SoftNum(lowest)});
    // Allows a centre up to 0.05 inside the box.
    out.push_back({"no cloth particle sinks into the table", deepest > -0.05f, "deepest " + SoftNum(deepest)});
    const BUVector3 t = bodies.empty() ? BUVector3(0, 0, 0) : bodies[0].body->GetPosition();
    out.push_back({"table stays", (t - BUVector3(0, 0.5f, 0)).Length() < 1e-3f, "table at y " + SoftNum(t.y)});
    out.push_back({"cloth mean x stays near 0 without wind", std::fabs(gMeanX) < 0.1f, "mean x " + SoftNum(gMeanX)});
    ReleaseSoft();
}

void WindCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    // A missing cloth leaves the mean at 0 and fails. The calm cloth must stay within 0.1, so no
    // single result can satisfy both scenes.
    out.push_back({"wind blows the cloth along +x", gMeanX > 0.3f, "mean x " + SoftNum(gMeanX)});
    ReleaseSoft();
}

void AnchorCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    // The crate starts at x = 0, so the fallback for an empty list fails the check just as an
    // unmoved crate does.
    const BUVector3 c = bodies.empty() ? BUVector3(0, 0, 0) : bodies[0].body->GetPosition();
    out.push_back({"crate dragged along -x", c.x < -0.5f, "crate x " + SoftNum(c.x)});
    ReleaseSoft();
}

void LimitCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    // The live count covers the whole manager, so a soft body created elsewhere would fail this
    // too.
    out.push_back({"limit", gRefused == 1 && gSoft.size() == 32 && SBSoftBodyMgr::GetLiveCount() == 32,
                   "refused " + SoftNum(gRefused) + ", live " + SoftNum(SBSoftBodyMgr::GetLiveCount())});
    ReleaseSoft();
}

// A thin rod between two points.
void AddRod(std::vector<tools::FlatBatch>& out, const BUVector3& a, const BUVector3& b, const float c[3]) {
    BUVector3 d = b - a;
    const float len = d.Length();
    // Coinciding points have no direction, and the division below would be by zero.
    if (len < 1e-5f) return;
    d *= 1.0f / len;
    // The cross product with the y axis vanishes for a vertical rod, such as those of the limit
    // scene, so steep rods use the x axis instead.
    BUVector3 side = std::fabs(d.y) < 0.9f ? BUVector3(0, 1, 0) ^ d : BUVector3(1, 0, 0) ^ d;
    side.Normalize();
    const BUVector3 up = d ^ side;
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(0, d);
    m.SetRow(1, up);
    m.SetRow(2, side);
    m.SetRow(3, (a + b) * 0.5f);
    // Row 0 of the matrix is the rod's direction, so the half length goes in x; the rod is 0.08
    // thick.
    tools::AddBox(out, m, BUVector3(len * 0.5f, 0.04f, 0.04f), c);
}

void SoftDecor(std::vector<tools::FlatBatch>& out) {
    const float ropeColour[3] = {200, 60, 40};
    const float clothColour[3] = {70, 130, 210};
    if (gFloorShown) AddFlatFloorDecor(out);
    for (size_t k = 0; k < gSoft.size(); ++k) {
        PSSoftBody* sb = Soft(k);
        if (!sb) continue;
        const uint32_t C = gSoft[k].columns;
        if (!C) {
            // Written as i + 1 < count because count - 1 would wrap round for an unsigned count of
            // 0.
            for (uint32_t i = 0; i + 1 < sb->GetParticleCount(); ++i)
                AddRod(out, sb->GetParticle(i)->vPosition, sb->GetParticle(i + 1)->vPosition, ropeColour);
            continue;
        }
        const uint32_t R = sb->GetParticleCount() / C;
        for (uint32_t i = 0; i + 1 < R; ++i) {
            for (uint32_t j = 0; j + 1 < C; ++j) {
                // Particles are stored row by row: with 16 columns, row 1 and column 2 is index
                // 18. A 16 x 16 cloth has 15 x 15 cells.
                const BUVector3 a = sb->GetParticle(i * C + j)->vPosition, b = sb->GetParticle(i * C + j + 1)->vPosition;
                const BUVector3 c = sb->GetParticle((i + 1) * C + j)->vPosition,
                                d = sb->GetParticle((i + 1) * C + j + 1)->vPosition;
                // Both faces, so the cloth shows from either side.
                const BUVector3 t[4][3] = {{a, b, d}, {a, d, c}, {a, d, b}, {a, c, d}};
                for (const auto& tri : t) tools::AddShaded(out, tri, clothColour);
            }
        }
    }
}

}  // namespace

// The fields are filled by position: the entry between the check and SoftDecor is the hook run
// before each step, which only the anchor scene uses.
const Scenario kSoftScenarios[] = {
    {"rope", "a rope of 20 inner particles pinned at both ends 4 apart at height 5", 180, EverySixtieth, NeverPaused, FullSpeed,
     RopeBuild, RopeCheck, nullptr, SoftDecor, BUVector3(0, 4, -6), BUVector3(0, 4, 0), SoftAfterFrame},
    {"cloth", "a 16 x 16 cloth pinned at two corners draping over a box", 240, EverySixtieth, NeverPaused, FullSpeed, ClothBuild,
     ClothCheck, nullptr, SoftDecor, BUVector3(3, 3.5f, -4.5f), BUVector3(0, 1, 0), SoftAfterFrame},
    {"wind", "the same cloth in a wind along +x", 240, EverySixtieth, NeverPaused, FullSpeed, WindBuild, WindCheck, nullptr, SoftDecor,
     BUVector3(3, 3.5f, -4.5f), BUVector3(0, 1, 0), SoftAfterFrame},
    {"anchor", "a rope anchored to a crate on the floor, its other end pinned high and pulled", 240, EverySixtieth, NeverPaused,
     FullSpeed, AnchorBuild, AnchorCheck, AnchorBeforeFrame, SoftDecor, BUVector3(-2, 4, -11), BUVector3(-3, 1.5f, 0),
     SoftAfterFrame},
    {"limit", "33 spring systems asked for: the 33rd is refused", 10, EverySixtieth, NeverPaused, FullSpeed, LimitBuild, LimitCheck,
     nullptr, SoftDecor, BUVector3(0, 4, -14), BUVector3(0, 4, 0), SoftAfterFrame},
};
const size_t kSoftScenarioCount = sizeof(kSoftScenarios) / sizeof(kSoftScenarios[0]);

}  // namespace physicsdemo
