// A hero for the cameras' sandbox rigs: a plain logic object that answers the cameras'
// questions as the arena's hero does (no target bone, no external controller, the nearest
// DemoDummy within 8 m as the combat target, the aerial attack point 4 m ahead and 3 m up in
// its frame). Spawn it by its class name after AddCameraHeroForTest().
#pragma once

#include <cstdint>

namespace camtest {

constexpr const char* kCameraHeroClass = "CameraHeroForTest";

// Registers the class with the logic class registry (once per process; later calls do nothing).
void AddCameraHeroForTest();

}  // namespace camtest
