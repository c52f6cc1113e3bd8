// The game's hero in a small real physics world, for its physics-callback tests and its frame
// benchmark: a flat 40 m floor, a hero body (a sphere of radius 0.5 standing on the floor) run by
// DemoHeroVK with the demo's ground tuning, a kinematic platform, a dynamic crate and an
// off-limit wall, each placed on request, and the stick as the logic inputs 35 and 36. Frames run
// the logic passes, then the physics step. Main thread; one world at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class BaseObject;
class GOGameObj;
class PSCollisionMap;
class PSRigidBodyGO;

namespace test {

class HeroPhysicsWorld {
public:
    // The demo tuning (without its size word): ground speeds 1.5 and 7.0, cycle speeds 1.5 and
    // 7.0.
    static std::vector<uint8_t> DemoTuning();

    // offLimitWall: the map also holds a wall of the off-limit surface (flag 0x8000000) across
    // x = 3 (a box from x 3 to 4, y 0 to 2, z -5 to 5). originAtFeet: the hero object's origin
    // is at its feet (the sphere above it), as the ground probe of the airborne states measures
    // from it, and the tuning also holds the airborne words (AirTuning).
    // crawlWall: the map also holds a crawlable wall (material mask 0x280101) across z = 8 (a box
    // from x 0 to 10, y 0 to 4, z 8 to 9).
    explicit HeroPhysicsWorld(bool offLimitWall = false, bool originAtFeet = false, bool crawlWall = false);
    // The demo tuning with the airborne words: probe length 3, landing look-ahead 0.1 s and 0.5,
    // jump speed factor 1, air turn 360 degrees per second.
    static std::vector<uint8_t> AirTuning();
    ~HeroPhysicsWorld();
    HeroPhysicsWorld(const HeroPhysicsWorld&) = delete;
    HeroPhysicsWorld& operator=(const HeroPhysicsWorld&) = delete;

    // The hero's logic object (a DemoHeroVK).
    BaseObject& Hero();
    GameObjHandle HeroHandle() const;
    PSRigidBodyGO& HeroBody();
    // The stick in pad values (up is negative y).
    void SetStick(float x, float y);
    // Another logic input's value (the jump is 56), written each frame until changed.
    void SetInput(uint32_t input, float value);
    // One frame: input pass, logic passes, physics step.
    void Frame(float dt = 1.0f / 30.0f);
    // A kinematic 4 x 0.2 x 4 platform whose top is at `top`, centred at x, z, moving at
    // `velocity` (the hero placed on it when asked).
    PSRigidBodyGO* AddPlatform(float x, float z, float top, const BUVector3& velocity);
    // A dynamic unit crate of mass 1 at pos.
    PSRigidBodyGO* AddCrate(const BUVector3& pos);
    // Moves the hero's body (feet at pos).
    void PlaceHero(const BUVector3& feet);
    BUVector3 HeroPos();
    BUVector3 HeroVelocity();

private:
    struct Impl;
    std::unique_ptr<Impl> mpImpl;
};

}  // namespace test
