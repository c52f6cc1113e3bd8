// The game math's table of edge cases (math types, math utilities, Hermite curves), each with
// the expected numbers and ours, shared by mathcheck and the game math tests; and the writer of
// curve data blocks the tests, the fuzz seeds and mathcheck use.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace gamemath {

struct MathCase {
    std::string name;
    std::vector<float> expected;
    std::vector<float> ours;
    float tolerance = 0.0f;  // 0: exact
};

// True when every number of ours is within the tolerance of the expected one.
bool Agrees(const MathCase& c);

// Every case, evaluated now. Draws random numbers from the engine's generator (through the
// facade's table when it is up, else through a table of its own for the call). Main thread.
std::vector<MathCase> EvaluateCases();

// A random direction of unit length, evenly spread (seeded samples of the tests and benchmark).
BXVector3 RandomUnit(std::mt19937& rng);

// One key of a curve data block.
struct CurveKeyData {
    float time;
    float value;
    float inTangent;
    float outTangent;
    uint32_t kind;  // of the section the key starts: 0 cubic, 1 constant
};

// A curve data block: key count, kind before, kind after, then the keys (little-endian). Kinds:
// 0 hold, 1 loop, 2 loop with offset, 3 ping-pong, 4 linear. Loop with offset adds, per loop,
// (first value - last value) before the first key but the last value itself after the last key
// (the curves are authored against this): an accumulating curve after its end starts at 0.
std::vector<uint8_t> WriteCurveData(uint32_t kindBefore, uint32_t kindAfter, const std::vector<CurveKeyData>& keys);

}  // namespace gamemath
