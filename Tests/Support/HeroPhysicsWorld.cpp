// The hero in a small real physics world.
#include "Support/HeroPhysicsWorld.h"

#include <cstring>
#include <utility>

#include "BaseUtils/Math/BUFrame.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Input/INInputMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "API/BaseObject.h"
#include "Engine/Physic/PhysicsTestWorld.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace test {

namespace {

// The input manager with its logic inputs written by the world.
struct HeroWorldInput : INInputMgr {
    // Runs both halves of the input update back to back. Frame writes its values after this, so
    // they are what the logic reads.
    void Pass() {
        PreUpdate();
        PostUpdate();
    }
};

constexpr uint32_t kHeroWorldOffLimit = 0x8000000;
constexpr uint32_t kHeroWorldEnvMaterial = 0x2000001;
// The hero's parameter block offsets and stick inputs (the hero's headers hold the game's
// message table, which the support library, one unity source with the engine's messages,
// cannot include).
constexpr uint32_t kHeroWorldMaxGroundSpeed = 0x1C, kHeroWorldRunCycleSpeed = 0x34, kHeroWorldMinGroundSpeed = 0x38,
                   kHeroWorldGravity = 0x3C, kHeroWorldWalkCycleSpeed = 0x50, kHeroWorldGroundedDistance = 0x9C,
                   kHeroWorldAirborneDistance = 0xA4, kHeroWorldLeanRate = 0x134, kHeroWorldLeanMaxTurnRate = 0x138;
// Indices into the logic inputs, below the 64 that the constructor sets up.
constexpr uint32_t kHeroWorldStickX = 35, kHeroWorldStickY = 36;
// The game's activation message (its message table is not included here: the support library
// is one unity source with the engine's messages).
constexpr uint32_t kHeroWorldActivate = 0x705598E1;

}  // namespace

// Members are destroyed in reverse order, so the map goes before the world that may still list it;
// the destructor therefore unregisters it first.
struct HeroPhysicsWorld::Impl {
    LogicTestEnv env;
    PhysicsTestWorld world;
    HeroWorldInput input;
    INInputMgr* savedInput = nullptr;
    std::unique_ptr<PSCollisionMap> map;
    GOGameObj* hero = nullptr;
    PSRigidBodyGO* body = nullptr;
    std::vector<GOGameObj*> props;
    float stick[2] = {0.0f, 0.0f};
    std::vector<std::pair<uint32_t, float>> inputs;  // other logic inputs: index and value
    float footOffset = 0.5f;                          // the body's origin above its feet
    // Ray casts (the hero's ground probe) answer from this world's maps and bodies.
    PSRaycastMgrBC raycast;
    PSRaycastMgrBC* savedRaycast = nullptr;
};

// Tuning for a hero whose origin is half a unit above its feet. Top ground speed equals the run
// cycle speed, and the lowest equals the walk cycle speed. The constructor puts the size word in
// front.
std::vector<uint8_t> HeroPhysicsWorld::DemoTuning() {
    tools::ParamBlockBuilder b(0x300);
    b.F32(kHeroWorldMaxGroundSpeed, 7.0f);
    b.F32(kHeroWorldRunCycleSpeed, 7.0f);
    b.F32(kHeroWorldMinGroundSpeed, 1.5f);
    b.F32(kHeroWorldWalkCycleSpeed, 1.5f);
    b.F32(kHeroWorldGravity, 20.0f);
    b.F32(kHeroWorldGroundedDistance, 0.25f);
    b.F32(kHeroWorldAirborneDistance, 1.0f);
    b.F32(0x0C, 20.0f);
    b.F32(0x10, 50.0f);
    b.F32(0x14, 90.0f);
    b.F32(0x18, 720.0f);
    b.F32(kHeroWorldLeanRate, 4.0f);
    b.F32(kHeroWorldLeanMaxTurnRate, 180.0f);
    return b.Bytes();
}

// The demo tuning with five more values, used when the hero's origin is at its feet.
std::vector<uint8_t> HeroPhysicsWorld::AirTuning() {
    std::vector<uint8_t> bytes = DemoTuning();
    // (Offsets from the block's start; the bytes leave its size word out.)
    auto f = [&bytes](uint32_t offset, float v) { std::memcpy(bytes.data() + offset - 4, &v, 4); };
    // Offset 0xA0 lands at byte 0x9C here and is back at 0xA0 once the size word is inserted.
    f(0xA0, 3.0f);
    f(0x6C, 0.1f);
    f(0x70, 0.5f);
    f(0xCC, 1.0f);
    f(0xD0, 360.0f);
    return bytes;
}

// Sets up in dependency order: the global managers, the collision map, the hero with its body, the
// physics modules, then activation. The hero starts with its feet at the origin, and the
// constructor has already run three frames when it returns.
HeroPhysicsWorld::HeroPhysicsWorld(bool offLimitWall, bool originAtFeet, bool crawlWall)
    : mpImpl(std::make_unique<Impl>()) {
    Impl& w = *mpImpl;
    w.footOffset = originAtFeet ? 0.0f : 0.5f;
    w.savedRaycast = gpRaycastMgrPtr;
    // The previous manager comes back in the destructor, as does the input manager. Worlds that
    // overlap in time must end in reverse order, or a global would be set back to a destroyed
    // world's manager.
    gpRaycastMgrPtr = &w.raycast;
    // Input: 64 logic inputs, every mask applied.
    w.savedInput = gpInputMgrPtr;
    gpInputMgrPtr = &w.input;
    // Frame checks extra input indices against this same count.
    w.input.SetNbLogicInput(64);
    w.input.AddInputMask(0xFFFFFFFFu);
    w.input.Pass();
    w.input.Pass();
    // The floor (and the wall).
    tools::ColMapData d;
    tools::MakeColMapFixture("flat", d);
    d.materials[0].flags = kHeroWorldEnvMaterial;
    if (offLimitWall) {
        d.materials.push_back(tools::ColMapMaterial{0x2000u, 2, kHeroWorldOffLimit | kHeroWorldEnvMaterial, 0xFFFFFFFFu,
                                                    0.5f, 0.0f, 0.0f});
        // The wall's near face is at x = 3, so the hero's sphere of radius 0.5 meets it with its
        // centre at x = 2.5.
        const float lo[3] = {3.0f, 0.0f, -5.0f}, hi[3] = {4.0f, 2.0f, 5.0f};
        // The box takes the material just appended, hence the last index.
        tools::AddColMapBox(d, lo, hi, uint32_t(d.materials.size() - 1));
    }
    if (crawlWall) {
        d.materials.push_back(tools::ColMapMaterial{0x2001u, 3, kHeroWorldEnvMaterial, 0x00280101u, 0.5f, 0.0f, 0.0f});
        // Stands across +z with its near face at z = 8 and rises to 4, twice the height of the
        // other wall.
        const float lo[3] = {0.0f, 0.0f, 8.0f}, hi[3] = {10.0f, 4.0f, 9.0f};
        tools::AddColMapBox(d, lo, hi, uint32_t(d.materials.size() - 1));
    }
    tools::PakWriter pw;
    tools::WriteColMapChunk(pw, d);
    // A local copy that stays alive while the stream opened over it is read.
    std::vector<uint8_t> bytes = pw.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    w.map = std::make_unique<PSCollisionMap>(7u);
    // Only a map that loaded is registered; otherwise the hero has no floor.
    if (chunk.Read(s) && w.map->Load(chunk, s)) w.world.Mgr().Register(w.map.get());
    // The hero: its body first, so that its set-up finds it, then its logic and activation.
    std::vector<uint8_t> blob = originAtFeet ? AirTuning() : DemoTuning();
    // The size word counts itself: n bytes of tuning are stored as n + 4.
    const uint32_t size = uint32_t(blob.size() + 4);
    blob.insert(blob.begin(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
    w.hero = w.env.MakeObject("Hero", "DemoHeroVK", true, blob);
    w.body = new PSRigidBodyGO;
    // The centre is relative to the body's origin: 0.5 up when the origin is at the feet, 0 when
    // it is half a unit above them. Either way the sphere's lowest point is at foot level.
    w.body->GetColModel().AddSphere(0.5f, BUVector3(0.0f, 0.5f - w.footOffset, 0.0f), 1.0f);
    w.body->InitMassFromPrimitives();
    w.hero->SetPhysic(w.body);
    // Needs both the hero and its body, and gives the body its start transform before the world
    // registers it.
    PlaceHero(BUVector3(0.0f, 0.0f, 0.0f));
    w.body->OverrideActivationState(kPSActivationState_Active);
    w.world.Mgr().Register(static_cast<PSCollidable*>(w.body), true);
    // (The body came after the logic's set-up: its modules are made here as the set-up makes them.)
    const GameObjHandle h = w.hero->GetHandle();
    const PSModuleTypes_e types[4] = {kPSModule_MoveByAnimation, kPSModule_Redirector, kPSModule_CollisionDamper,
                                      kPSModule_FollowPosition};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t module = gpAPIPhysic->ModuleCreate(h, nullptr, types[i]);
        if (module == 0) continue;
        // The four modules get the contexts 1, 2, 4 and 8 by their place in the list, so
        // reordering types changes them.
        gpAPIPhysic->ModuleSetContext(module, 1u << i);
        if (types[i] == kPSModule_Redirector) {
            PSRedirectorParams redirector;
            // Reads the current parameters first, so that only the active flags change.
            gpAPIPhysic->ModuleGetParams(module, &redirector);
            redirector.uiActiveFlags = 7;
            gpAPIPhysic->ModuleSetParams(module, &redirector);
        }
    }
    // One frame passes before the activation message and two after it, so callers receive a hero
    // that has already run while activated.
    Frame();
    uint8_t on = 1;
    gpAPILogic->SendMessage(h, nullptr, kHeroWorldActivate, &on);
    Frame();
    Frame();
}

// Takes every body out of the world before detaching it from its object, then the map, and last
// restores the globals. The members themselves are destroyed after all this.
HeroPhysicsWorld::~HeroPhysicsWorld() {
    Impl& w = *mpImpl;
    w.world.Mgr().Unregister(static_cast<PSCollidable*>(w.body));
    w.hero->SetPhysic(nullptr);
    for (GOGameObj* o : w.props) {
        // A prop that no longer has a body is skipped.
        if (PSRigidBodyGO* b = static_cast<PSRigidBodyGO*>(o->GetPhysic())) {
            w.world.Mgr().Unregister(static_cast<PSCollidable*>(b));
            o->SetPhysic(nullptr);
        }
    }
    if (w.map != nullptr) w.world.Mgr().Unregister(w.map.get());
    gpInputMgrPtr = w.savedInput;
    gpRaycastMgrPtr = w.savedRaycast;
}

// Requires the logic instance made in the constructor; the reference is good only while this world
// lives.
BaseObject& HeroPhysicsWorld::Hero() { return *mpImpl->hero->GetLogicInstance()->GetLogicObj(); }

GameObjHandle HeroPhysicsWorld::HeroHandle() const { return mpImpl->hero->GetHandle(); }

PSRigidBodyGO& HeroPhysicsWorld::HeroBody() { return *mpImpl->body; }

// Held until changed: each later Frame writes the same position again.
void HeroPhysicsWorld::SetStick(float x, float y) { mpImpl->stick[0] = x, mpImpl->stick[1] = y; }

// Keeps one entry per index, the latest value winning. Entries stay for the world's life, so an
// input is let go by setting it to 0. Indices of 64 and above are stored but never written.
void HeroPhysicsWorld::SetInput(uint32_t input, float value) {
    for (auto& [index, v] : mpImpl->inputs) {
        if (index == input) {
            v = value;
            return;
        }
    }
    mpImpl->inputs.emplace_back(input, value);
}

// Input, then logic, then physics: a velocity that the logic sets is stepped within the same
// frame. Swapping the last two would delay it by one.
void HeroPhysicsWorld::Frame(float dt) {
    Impl& w = *mpImpl;
    w.input.Pass();
    if (float* inputs = w.input.GetCurrentLogicInputs()) {
        inputs[kHeroWorldStickX] = w.stick[0];
        inputs[kHeroWorldStickY] = w.stick[1];
        // Written after the stick, so an entry for index 35 or 36 replaces the stick's value.
        for (const auto& [index, v] : w.inputs) {
            if (index < 64) inputs[index] = v;
        }
    }
    w.env.Frame(dt);
    w.world.Mgr().Update(dt);
}

// Adds a thin moving slab whose upper face is at height top. The box sizes are half extents, so
// top 1.0 puts the centre at 0.9. The prop count in the name keeps names distinct.
PSRigidBodyGO* HeroPhysicsWorld::AddPlatform(float x, float z, float top, const BUVector3& velocity) {
    Impl& w = *mpImpl;
    GOGameObj* o = w.env.MakeObject("Platform" + std::to_string(w.props.size()), "");
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(2.0f, 0.1f, 2.0f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->InitMassFromPrimitives();
    // Comes after the mass is worked out from the box, which would otherwise replace the zero.
    b->SetMass(0.0f);  // kinematic: infinite mass
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(x, top - 0.1f, z));
    o->SetPos(m, true, true, false);
    o->SetPhysic(b);
    b->ResetTransform();
    b->SetBodyTransform(m);
    b->SetLinearVelocity(velocity);
    b->OverrideActivationState(kPSActivationState_Active);
    w.world.Mgr().Register(static_cast<PSCollidable*>(b), true);
    // Recorded so that the destructor can unregister and detach the body.
    w.props.push_back(o);
    return b;
}

// Adds a box one unit on a side that keeps the mass from its shape. The position is its centre, so
// a crate resting on a floor at 0 needs y = 0.5.
PSRigidBodyGO* HeroPhysicsWorld::AddCrate(const BUVector3& pos) {
    Impl& w = *mpImpl;
    GOGameObj* o = w.env.MakeObject("Crate" + std::to_string(w.props.size()), "");
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->InitMassFromPrimitives();
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    o->SetPos(m, true, true, false);
    o->SetPhysic(b);
    b->ResetTransform();
    b->SetBodyTransform(m);
    b->OverrideActivationState(kPSActivationState_Active);
    w.world.Mgr().Register(static_cast<PSCollidable*>(b), true);
    w.props.push_back(o);
    return b;
}

// Moves the object and its body together so that they agree. With an offset of 0.5, feet at y = 0
// put the origin at 0.5. The linear velocity is not set here.
void HeroPhysicsWorld::PlaceHero(const BUVector3& feet) {
    Impl& w = *mpImpl;
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(feet.x, feet.y + w.footOffset, feet.z));
    w.hero->SetPos(m, true, true, false);
    w.body->ResetTransform();
    w.body->SetBodyTransform(m);
}

// Reads the body, not the game object, and undoes the offset that PlaceHero adds, so both speak of
// the feet.
BUVector3 HeroPhysicsWorld::HeroPos() {
    const BUVector3 p = mpImpl->body->GetPosition();
    return BUVector3(p.x, p.y - mpImpl->footOffset, p.z);
}

BUVector3 HeroPhysicsWorld::HeroVelocity() { return mpImpl->body->GetLinearVelocity(); }

}  // namespace test
