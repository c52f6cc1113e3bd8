// The 3150 hero's demo (area Hero3150, a straight way north facing +Z): the only stretch of the
// arena where the hero's shield is on. The level's shield manager HeroShield (capacity 100,
// regrowing 20 a second after 2 s without damage) is stopped 0.1 s after the level starts
// (ShieldOff) and started again when the hero crosses ShieldOn (z 3..4). RunStartPad (z 1..2)
// triggers RunStart, a running start trigger. ShieldPad (z 6..8) hits twice 0.5 s apart (30,
// then a type 6 hit of 40 from another attacker), ShieldPad2 (z 12..14) once (50). At the sense
// point (z 20) three crates stand 4, 8 and 14 m from it, registered with the sense object
// HeroSense when the level starts (colour indices 2, 3 and 0); the d-pad's down posts HeroSense
// its activation request (the touch screen's sense button in the demo's controls). TeleportPit
// (z 40..42) sends the hero back to PitReturn, a teleport zone standing at z 30. The hero's wind
// (its speed's sound) is heard only here: WindHush hushes it 0.1 s after the level starts and
// arms WindZone, over the whole area, which lifts the hush while the hero is inside.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace hero3150area {

// From the area's start, metres ahead.
constexpr float kRunStartZ0 = 1.0f, kRunStartZ1 = 2.0f;
constexpr float kShieldOnZ0 = 3.0f, kShieldOnZ1 = 4.0f;
constexpr float kShieldPadZ0 = 6.0f, kShieldPadZ1 = 8.0f;
constexpr float kShieldPad2Z0 = 12.0f, kShieldPad2Z1 = 14.0f;
constexpr float kSensePointZ = 20.0f;
constexpr float kTeleportPitZ0 = 40.0f, kTeleportPitZ1 = 42.0f;
constexpr float kTeleportReturnZ = 30.0f;
// The crates: east of the way's line and ahead of the sense point, at these distances from it.
struct SenseCrate {
    const char* name;
    float distance;
    float east;
    uint32_t colour;
};
constexpr SenseCrate kSenseCrates[3] = {{"SenseCrateNear", 4.0f, -2.5f, 2}, {"SenseCrateMid", 8.0f, 2.5f, 3},
                                        {"SenseCrateFar", 14.0f, -4.0f, 0}};
// The shield manager's figures.
constexpr uint32_t kShieldCapacity = 100, kShieldRegen = 20;
constexpr float kShieldRegenDelay = 2.0f;
// The sense object's figures: range (a diameter), reveal and fade times; the colour table's hold.
constexpr float kSenseRange = 20.0f, kSenseReveal = 1.0f, kSenseFade = 0.5f, kSenseHold = 1.0f;
// The d-pad's vertical axis, the sense button's stand-in.
constexpr uint32_t kSenseButtonIndex = 9;

void AddHero3150Ground(tools::ColMapData& map);
void AddHero3150Objects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The sense colour table.
void AddHero3150Blocks(std::vector<tools::PakParamEntry>& entries);

}  // namespace hero3150area
