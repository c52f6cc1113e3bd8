// The camera holder's animation data in the game ROM's main package: a two-bone skeleton whose
// second bone carries the lens, the holder's blend tree (the idle node and the shake node layered
// under the shake blender), the clips and the cues the holder plays: DemoCamIdle (the lens at
// rest), DemoShakeSide (additive: the lens 0.15 m to either side at 3 Hz for 1 s) and
// DemoShakeRest (additive, no offset: what the holder plays when a shake stops), DemoStageSweep
// (a boss stage's 3 s camera sweep); the stunned
// hero's screen animation DemoStunSway (the lens sways and rolls slowly, easing in and out),
// whose cue the hero names by CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace camholder {

// The names the holder's object record and parameter block use.
inline constexpr const char* kSkeleton = "CamHolderSkeleton";
inline constexpr const char* kTree = "CamHolderTree";
inline constexpr const char* kIdle = "DemoCamIdle";
inline constexpr const char* kShakeSide = "DemoShakeSide";
inline constexpr const char* kShakeRest = "DemoShakeRest";
inline constexpr const char* kStunSway = "DemoStunSway";
// The CRC the stunned hero plays the stun screen animation's cue by.
inline constexpr uint32_t kStunSwayCueCRC = 0x467A846Cu;
// The sway: its reach to either side (metres), its roll (radians), its period (seconds) and the
// clip's length (the stun's 4.0 s after the 0.5 s the cue starts into it).
inline constexpr float kStunSwayAmplitude = 0.3f;
inline constexpr float kStunSwayRoll = 0.1f;
inline constexpr float kStunSwayPeriod = 2.0f;
inline constexpr float kStunSwayLength = 4.5f;
// The boss stage's camera sweep (its cue named as the clip): the lens rises and pulls back by
// `kStageSweepRise` metres over its length.
inline constexpr const char* kStageSweep = "DemoStageSweep";
inline constexpr float kStageSweepLength = 3.0f;
inline constexpr float kStageSweepRise = 2.0f;
// The shake's reach (metres to either side), frequency (Hz) and length (seconds).
inline constexpr float kShakeAmplitude = 0.15f;
inline constexpr float kShakeFrequency = 3.0f;
inline constexpr float kShakeLength = 1.0f;

struct Written {
    std::vector<tools::PakStreamedEntry> clips;
    std::vector<size_t> patches;
};

// Writes the skeleton, clip, cue and tree libraries (before the package's game objects); the
// clips' key data follows with WriteStreamed once the streamed data area started.
Written WriteLibraries(tools::PakWriter& w);
void WriteStreamed(tools::PakWriter& w, const Written& written);

}  // namespace camholder
