// The hazards' yard (area Hazards, 24 x 50 m, start facing +Z). SteamVent, a damage zone over the
// 4 x 4 m zone SteamVentZone 8 to 12 m ahead, warns for 1 s, scalds for 2 s (damage 5 every
// 0.5 s), rests for 1 s and starts again while the hero stands in it; the time trigger VentOn
// switches it on 0.5 s into the level. HotFloor2, a strip of the ground 18 to 21 m ahead, burns
// (damage 5 every 0.5 s) through the damage surface HotFloor2. Barrier, a cyan force field 6 x 3 m
// 30 m ahead, blocks the way until the hero pulls BarrierLever, a switch on a 1 m post beside the
// way 26 m ahead (its front facing him), whose Off position at the end of its 1 s pull switches
// it off: the field's cyan fades to black over 1 s, then it is gone.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace hazardsarea {

// Where the yard's pieces stand, from the area's start (metres ahead).
constexpr float kVentZ0 = 8.0f, kVentZ1 = 12.0f, kVentHalfWidth = 2.0f;
constexpr float kHotZ0 = 18.0f, kHotZ1 = 21.0f;
constexpr float kLeverAhead = 26.0f, kLeverEast = 0.7f;
constexpr float kBarrierAhead = 30.0f;
// The vent's cycle and damage, the hot floor's damage.
constexpr float kVentTick = 0.5f, kVentDamageTime = 2.0f, kVentRest = 1.0f, kVentWarning = 1.0f;
constexpr uint32_t kVentDamage = 5;
constexpr float kVentOnAfter = 0.5f;
constexpr float kHotTick = 0.5f, kHotLinger = 0.2f;
constexpr uint32_t kHotDamage = 5;

// A floor material of the collision map that a damage surface makes damaging: its surface
// identifier is its material index (what the damage surface registers, and what contacts
// report), its flags an environment floor's marked damaging. Its index.
uint32_t AddDamagingMaterial(tools::ColMapData& map, const char* name, uint32_t queryMask);
// A damage surface's block: one element, the material `material` of the environment
// `environment` with its own damage (type 2, subtype 1, force 1) of `damage` every `tick`
// seconds, lingering `linger` seconds, the effect `fxCRC` on a hit victim.
std::vector<uint8_t> OwnDamageSurfaceBlock(uint32_t material, uint32_t environment, uint32_t damage, float tick, float linger,
                                           uint32_t fxCRC);

// The tuning block the barrier's geometry carries: its material and its 1 s switch-off fade,
// "BarrierFade".
std::vector<uint8_t> BarrierGeometryBlock();
// The barrier's switch-off fade: its material's colour from cyan to black in this time.
constexpr float kBarrierFadeTime = 1.0f;

// The yard's ground with the hot strip (its surface identifier is its material index, which the
// damage surface registers).
void AddHazardsGround(tools::ColMapData& map);
// The vent, its zone and trigger, the hot floor's surface, the barrier and its lever.
void AddHazardsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace hazardsarea
