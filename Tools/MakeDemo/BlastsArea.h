// The area blasts demo (area Blasts, 20 x 30 m): the area damage manager, the marker
// BlastCentre 12 m ahead of the start, posts PostA, PostB and PostC 2, 4.5 and 7 m east of it;
// RingPad (3 to 5 m ahead) starts a growing ring of radius 8 round BlastCentre, PulsePad (20 to
// 22 m ahead) a single cast of radius 1.5 round PostC (its marker PulseCentre).
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace blasts {

// The area damage manager's object name CRC (fixed; not the CRC of a spelling of ours).
constexpr uint32_t kAoeManagerCRC = 0x10EE7642u;
// Places along the way, from the area's start (x east, z ahead).
constexpr float kCentreZ = 12.0f;
constexpr float kPostEast[3] = {2.0f, 4.5f, 7.0f};
constexpr float kRingPadZ0 = 3.0f, kRingPadZ1 = 5.0f;
constexpr float kPulsePadZ0 = 20.0f, kPulsePadZ1 = 22.0f;
// The ring: start radius 1, radius 8 over 1 s, type 2, damage 10 at the edge to 30 at the centre.
constexpr float kRingStart = 1.0f, kRingRadius = 8.0f, kRingSeconds = 1.0f;
constexpr uint32_t kRingMin = 10, kRingMax = 30;
// The pulse: radius 1.5, one cast, damage 5.
constexpr float kPulseRadius = 1.5f;
constexpr uint32_t kPulseDamage = 5;

void AddBlastsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace blasts
