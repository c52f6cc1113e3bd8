// What the boss-fight hero modules share: their arguments (a spline object, a speed and the hero
// animations they play) read through the bounded reader, and the step that keeps the held hero on
// the spline while the stick moves it. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class BaseHeroVK;

namespace vkspline {

// A module's argument record as the level data holds it (offsets from the record's start):
//   0 spline object (name CRC, -1 none)   4 speed (m/s, 0 … 20)
//   8 hero animation of the module's run (CRC, type 5)   12 hurt animation   16 end animation
struct Args {
    static constexpr uint32_t kSize = 20;
    uint32_t uiSplineCRC = 0xFFFFFFFFu;
    float fSpeed = 0.0f;
    uint32_t uiRunAnimCRC = 0xFFFFFFFFu;
    uint32_t uiHurtAnimCRC = 0xFFFFFFFFu;
    uint32_t uiEndAnimCRC = 0xFFFFFFFFu;
    // The record at `record` inside [begin, end): false (defaults kept) when it does not fit.
    static bool Read(const void* record, const void* begin, const void* end, Args& out);
};

// The resolved arguments: the spline object and the animations (-1 when missing).
struct Resolved {
    GameObjHandle hSpline = kInvalidGameObjHandle;
    float fSpeed = 0.0f;
    uint32_t hRunAnim = 0xFFFFFFFFu, hHurtAnim = 0xFFFFFFFFu, hEndAnim = 0xFFFFFFFFu;
    void From(const Args& args);
};

// One step of the held hero: turned and moved by the stick at the speed, then put back on the
// nearest point of the spline (when there is one), facing `faceTo` when it is a valid object.
void Follow(BaseHeroVK* hero, GameObjHandle heroObj, const Resolved& r, GameObjHandle faceTo, float dt);

}  // namespace vkspline
