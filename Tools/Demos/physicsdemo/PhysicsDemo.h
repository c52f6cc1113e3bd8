// physicsdemo's scenario records, shared by the tool's scenario files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Tools/Lib/FlatScene/FlatScene.h"

class PSRigidBody;
class PSRigidBodyGO;

namespace tools {
struct ColMapData;
}

namespace physicsdemo {

// One body's state at the end of a frame.
struct BodySample {
    BUVector3 pos, vel;
    unsigned state = 0;
    unsigned contacts = 0;
};

struct FrameRecord {
    float dt = 0.0f;
    float timeScale = 1.0f;
    bool paused = false;
    uint32_t substeps = 0;
    float step = 0.0f;
    std::vector<BodySample> bodies;
};

struct DemoBody {
    const char* name;
    PSRigidBodyGO* body;
    float colour[3];
};

struct CheckResult {
    std::string name;
    bool ok;
    std::string why;
};

// A scenario: its frames' times, its bodies and its checks; optionally a hook before each
// frame, static scenery to draw and the camera (used when the scenery is given).
struct Scenario {
    const char* name;
    const char* description;
    uint32_t frames;
    float (*frameTime)(uint32_t frame);
    bool (*paused)(uint32_t frame);
    float (*timeScale)(uint32_t frame);
    void (*build)(std::vector<DemoBody>& bodies);
    void (*check)(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                  std::vector<CheckResult>& out);
    void (*beforeFrame)(uint32_t frame, std::vector<DemoBody>& bodies) = nullptr;
    void (*decor)(std::vector<tools::FlatBatch>& out) = nullptr;
    BUVector3 eye{0.0f, 0.0f, 0.0f};
    BUVector3 target{0.0f, 0.0f, 0.0f};
    // After each frame's bodies: more CSV rows (csv may be null) and tracked values.
    void (*afterFrame)(uint32_t frame, uint32_t substeps, std::FILE* csv) = nullptr;
    // The scenario needs the engine (its package and resource managers) even without --png.
    bool needsEngine = false;
};

// A unit box of mass 1 at pos, awake and registered with the engine's physics manager.
PSRigidBodyGO* MakeBox(const char* name, const BUVector3& pos, const PSPhysicParams& params,
                       const BUVector3& half = BUVector3(0.5f, 0.5f, 0.5f));
// Object contact points per body over every object manifold (one walk of the manifold list).
std::unordered_map<const PSRigidBody*, unsigned> ObjectContactCounts();
// Contact points of the body: its environment manifolds and, from the counts above, its object
// manifolds.
unsigned BodyContactCount(const PSRigidBodyGO* body, const std::unordered_map<const PSRigidBody*, unsigned>& objects);

// The scene's level floor: the map loaded and registered with the physics manager under the
// key (kept until the next floor or the program's end; the manager unregisters it when it
// goes). False, with a line on stderr, when the map does not load.
bool LoadSceneFloor(const tools::ColMapData& d, uint32_t key = 0x100u);
// The named colmapwriter fixture as the scene's floor.
bool LoadFloorFixture(const char* name, uint32_t key = 0x100u);
// A grey slab 24 x 24 whose top is the level floor y = 0.
void AddFlatFloorDecor(std::vector<tools::FlatBatch>& out);
// The common frame sequence: 1/60 s frames, never paused, time scale 1.
float EverySixtieth(uint32_t frame);
bool NeverPaused(uint32_t frame);
float FullSpeed(uint32_t frame);

// The scenarios of boxes resting on a level floor (stack, ramp, pile, scatter, islands).
extern const Scenario kContactScenarios[];
extern const size_t kContactScenarioCount;
// 500 tilted boxes dropped in a heap that must come to rest and sleep.
extern const Scenario kHeapScenario;
// A key-physics sphere fired at a thin wall.
extern const Scenario kTunnelScenario;
// The soft-body scenarios (rope, cloth, wind, anchor, limit).
extern const Scenario kSoftScenarios[];
extern const size_t kSoftScenarioCount;
// A mesh soft body on the walking demo walker's skin.
extern const Scenario kMeshScenario;
// The scenarios of capsules and convex hulls on the flat floor.
extern const Scenario kShapeScenarios[];
extern const size_t kShapeScenarioCount;
// Draws a capsule or hull body by its shape; false for other bodies (drawn as unit boxes).
bool AddBodyShape(std::vector<tools::FlatBatch>& out, const DemoBody& d);

// Two sleeping crates on a package environment's floor whose material stops colliding at run time.
extern const Scenario kMaterialScenario;

// The scenarios of joints and physics modules (pendulum, door, chain, wave, follow, moveanim,
// damper, redirector, vehicle, ragdoll).
extern const Scenario kJointScenarios[];
extern const size_t kJointScenarioCount;

}  // namespace physicsdemo
