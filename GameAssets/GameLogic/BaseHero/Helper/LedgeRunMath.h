// The arithmetic of the hero's ledge run, apart from the engine so that tests can drive it
// directly: a distance kept on an open ledge or wrapped round a closed one, the ledge speed from
// the stick, the choice between the ledge states, Run and the drop-off, the ledge taken at a
// node's ends, and the walk/run animation speeds.
//
// Every division has a guard: a zero-length path gives distance 0, equal reference speeds and
// zero durations give the limiting value instead of a non-finite one.
#pragma once

#include <cstdint>

namespace ledgerun {

// A distance s on a path of length L: clamped to [margin, L - margin] on an open path, wrapped
// into [0, L) on a closed one (an exact multiple, negative or not, wraps to 0). L <= 0 gives 0.
float ClampLedgePos(float s, float L, float margin, bool closed);

// The ledge speed (units per second) for stick magnitude m: walk at 0.1, run at 1.
float LedgeSpeed(float m, float walkSpeed, float runSpeed);

// The three flags of a ledge node's block (leaving at the start and end, dropping off).
struct LedgeFlags {
    bool bHasBlock = false;
    bool bLeaveAtStart = false;
    bool bLeaveAtEnd = false;
    bool bDropOff = false;
};

// The ledge state choice's outcome: the next state and the drop-off timer after this frame.
struct LedgeMoveChoice {
    uint32_t uiNext = 76;
    float fDropTimer = 0.0f;
    bool bDropped = false;  // the re-entry delay starts
};
// D the ledge distance, L its length, a = |stick . tangent|, m the stick magnitude, pushed:
// a stick axis beyond 0.1.
LedgeMoveChoice ChooseLedgeMove(float D, float L, float a, float m, bool pushed, const LedgeFlags& flags,
                                float dropTimer, float dt);

// A node met while running: r its position parameter along a path of length L; whether the
// path's first and last nodes lie within reach; the hero front's dot with the tangent at the
// start and with the reversed tangent at the end. True when the ledge is taken, at *distance.
bool ChooseLedgeEntry(float r, float L, bool nearStart, bool nearEnd, float startDot, float endDot,
                      const LedgeFlags& flags, float* distance);

// The walk and run node speeds for ledge speed v with the walk reference 1.35, the run
// reference speed, the two durations and the current blend.
struct LedgeAnimSpeeds {
    float fWalk = 1.0f;
    float fRun = 1.0f;
};
constexpr float kLedgeWalkReference = 1.35f;
float LedgeBlendTarget(float v, float runReference);
LedgeAnimSpeeds LedgeRunAnimSpeeds(float v, float runReference, float walkDuration, float runDuration, float blend);

}  // namespace ledgerun
