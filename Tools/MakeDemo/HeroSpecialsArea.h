// The hero's special moves (area HeroSpecials, a yard of its own facing +Z): five training
// dummies of health 200 along the way, DummyL 5 m, DummyG 15 m, DummyE 25 m, DummyC 35 m and
// DummyW 52 m ahead; the bullet manager and the web shot's stand-in bullet (the template
// "DemoWebBullet", a small bright box parked under the ground, which the hero's web-shot data
// has the manager copy 4 times).
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace herospecialsarea {

// From the area's start, metres ahead.
constexpr float kDummyLZ = 5.0f, kDummyGZ = 15.0f, kDummyEZ = 25.0f, kDummyCZ = 35.0f, kDummyWZ = 52.0f;
constexpr uint32_t kDummyHealth = 200;
constexpr float kBulletSize = 0.3f;

void AddHeroSpecialsGround(tools::ColMapData& map);
void AddHeroSpecialsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace herospecialsarea
