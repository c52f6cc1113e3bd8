// The hero's button-mashing soak: seeded input scripts that press random buttons and push the
// circle pad every frame in an area of the game (START now and then, closed again a few frames
// later; SELECT now and then), and the checks of a run's hero log (channels hero and heroframe).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct MashOptions {
    std::string area;      // the area the run starts in ("# start" of the script)
    uint32_t seed = 1;
    uint32_t frames = 1000;  // mashing frames after the start-up
};

// A game input script: the start-up part of `base` (its lines before the "# offset" frame, and
// that offset line; the base's own "# start" line is replaced) followed by `frames` frames of
// mashing. Empty, with *error set, when the base has no "# offset" line or no start-up lines.
std::string WriteMashScript(const std::string& base, const MashOptions& options, std::string* error);

struct SoakLimits {
    float maxHeldSeconds = 10.0f;  // one state while the input changes
    float maxJump = 5.0f;          // metres in one frame without a logged placement or refusal
    float frameSeconds = 2.0f / 59.83f;
    bool hasKillHeight = false;    // else read from a "kill height <y>" line of the log, if any
    float killHeight = 0.0f;
    // The rectangle of the area's fence (x and z); the hero's position may pass its rim by
    // fenceMargin (the fence's own thickness) at most.
    bool hasFence = false;
    float fenceMinX = 0.0f, fenceMaxX = 0.0f, fenceMinZ = 0.0f, fenceMaxZ = 0.0f;
    float fenceMargin = 0.5f;
};

struct SoakReport {
    uint32_t heroFrames = 0;        // heroframe lines read
    uint32_t states = 0;            // state changes
    uint32_t refused = 0;           // refused jumps
    uint32_t placed = 0;            // placements
    uint32_t timedOut = 0;          // states that timed out
    bool killHeightKnown = false;
    float killHeight = 0.0f;
    // Without a known kill height: frames more than 10 m below the lowest floor the hero stood
    // on (idle or running), where the game's kill height would have taken him; a state held
    // there is left to the kill-height check.
    uint32_t outOfLevelFrames = 0;
    long firstOutOfLevel = -1;
    uint32_t outsideFenceFrames = 0;  // frames past the fence (with a fence given)
    std::vector<std::string> findings;  // empty: the run passed
};

// Checks the text of a run's log (lines "[hero] F<n> ..." and "[heroframe] F<n> <name> <state>
// pos x y z vel x y z ..."): no position or velocity that is not finite, no state held longer
// than the limit, no unlogged move above the limit in one frame, no two frames running below the
// kill height (when it is known; else the frames below the estimated one are only counted), and
// with a fence given, no position past it (one finding for each time the hero got out).
SoakReport CheckHeroLog(const std::string& log, const SoakLimits& limits);

}  // namespace tools
