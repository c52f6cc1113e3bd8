// physicsdemo --scene material: two crates fall asleep on a floor that a package environment
// holds. At frame 60 game code switches the floor material's collision off through the physics
// facade; the crate that asked for collision-map changes (entity flag 0x10) wakes and falls
// through the floor, the other one sleeps on where it was.
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Package/PKEnvironment.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace physicsdemo {

namespace {

constexpr uint32_t kFloorPackage = 41;
// The package number sits above bit 16 and the environment index in the low bits: 41 << 16 is
// 2686976, and environment 1 would be 2686977. It has to name the environment that MaterialBuild
// activates.
constexpr uint32_t kFloorEnvironment = kFloorPackage << 16;  // environment 0 of the package
constexpr uint32_t kSwitchFrame = 60;

// Fixed three decimals, so 0.5f becomes "0.500"; snprintf cuts text longer than 31 characters
// instead of overrunning the buffer.
std::string JsNumber(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", double(v));
    return b;
}

void MaterialBuild(std::vector<DemoBody>& bodies) {
    // The floor: environment 0 of a package built in memory, its collision map the flat fixture.
    if (!gpPackageMgrPtr->GetPackage(kFloorPackage)) {
        // Built only when the manager has no package 41 yet; a later build finds the existing one
        // and goes straight to the crates.
        tools::PakEnvironment env;
        env.name = "MaterialFloor";
        env.collisionFixture = "flat";
        // The optional parts stay out because the activation below asks for the collision map
        // alone.
        env.octree = false;
        env.soundOcclusion = false;
        env.navMesh = false;
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, kFloorPackage, "physicsdemo", "material floor");
        tools::WriteEnvironments(w, {env});
        tools::WriteStreamedDataStart(w);
        const std::vector<uint8_t> bytes = w.Data();
        PKPackage* p = gpPackageMgrPtr->InstallPackageFromMemory(kFloorPackage, bytes.data(), bytes.size(),
                                                                 PKPackageMgrBC::kInstall_Active);
        if (!p) {
            std::fprintf(stderr, "physicsdemo: the floor's package did not install\n");
            return;
        }
        p->ActivateEnvironment(0, PKEnvironment::kPart_CollisionMap);
    }
    // Both crates share these parameters, and the deactivation time is short because MaterialCheck
    // wants them asleep by frame 59.
    PSPhysicParams p;
    p.fDeactivationTime = 0.25f;
    PSRigidBodyGO* asks = MakeBox("asks", BUVector3(-1.0f, 0.5f, 0.0f), p);
    // This flag is the only setting that differs between the crates, apart from name and x
    // position, so a different outcome can be put down to it.
    static_cast<PSCollidable*>(asks)->AddEntityFlags(PSCollidable::kEntity_MapChanges);
    PSRigidBodyGO* stays = MakeBox("stays", BUVector3(1.0f, 0.5f, 0.0f), p);
    // MaterialCheck finds the crates by index, so "asks" must stay at 0 and "stays" at 1.
    bodies.push_back({"asks", asks, {200, 60, 60}});
    bodies.push_back({"stays", stays, {60, 60, 200}});
}

// The equality test makes the switch on one frame only; material 0 of the floor environment is the
// one changed.
void MaterialBeforeFrame(uint32_t frame, std::vector<DemoBody>&) {
    if (frame == kSwitchFrame)
        GLAPIPhysic::ColMaterialAddFlags(kFloorEnvironment, 0, PSEnvColMaterial::kFlag_NoCollision);
}

void MaterialCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>& frames,
                   std::vector<CheckResult>& out) {
    // Sixty records end at index 59, before the switch, so at least 61 are needed. Returning here
    // also protects the indexing and back() below.
    if (frames.size() <= kSwitchFrame) {
        out.push_back({"material-frames", false, "the run ends before frame 60"});
        return;
    }
    // Record 59 is the last one taken before the switch.
    const BodySample& a0 = frames[kSwitchFrame - 1].bodies[0];
    const BodySample& b0 = frames[kSwitchFrame - 1].bodies[1];
    // If a crate were still awake here, its later movement would not show that the switch woke it.
    out.push_back({"material-asleep",
                   a0.state == kPSActivationState_Sleeping && b0.state == kPSActivationState_Sleeping, "states before the switch " + std::to_string(a0.state) + " and " + std::to_string(b0.state)});
    const BodySample& a = frames.back().bodies[0];
    const BodySample& b = frames.back().bodies[1];
    const float floorY = 0.0f;
    std::printf("material: frame %zu: crate with flag 0x10 at y %s, crate without it at y %s, floor at y %s\n",
                frames.size() - 1, JsNumber(a.pos.y).c_str(), JsNumber(b.pos.y).c_str(), JsNumber(floorY).c_str());
    // The crate was placed at y 0.5, so a small sag does not pass: y has to drop below 0.
    out.push_back({"material-falls", a.pos.y < floorY,
                   "crate with flag 0x10 at y " + JsNumber(a.pos.y) + ", floor at y " + JsNumber(floorY)});
    // Height alone is not enough: 0.498 while sleeping passes, but 0.498 while awake fails, as
    // does a sleeping crate at 0.45 or lower.
    out.push_back({"material-stays", b.pos.y > 0.45f && b.state == kPSActivationState_Sleeping,
                   "crate without the flag at y " + JsNumber(b.pos.y) + ", state " + std::to_string(b.state)});
}

}  // namespace

// The values are matched to Scenario's members by position, so reordering those members means
// reordering this list.
const Scenario kMaterialScenario = {
    "material",
    "the floor material's collision is switched off at frame 60: the crate with entity flag 0x10 falls through",
    120,
    EverySixtieth,
    NeverPaused,
    FullSpeed,
    MaterialBuild,
    MaterialCheck,
    MaterialBeforeFrame,
    AddFlatFloorDecor,
    BUVector3(0.0f, 3.0f, -9.0f),
    BUVector3(0.0f, 0.0f, 0.0f),
    nullptr,
    true,
};

}  // namespace physicsdemo
