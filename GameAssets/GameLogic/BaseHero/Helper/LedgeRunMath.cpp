// The ledge run's arithmetic.
#include "GameAssets/GameLogic/BaseHero/Helper/LedgeRunMath.h"

#include <algorithm>
#include <cmath>

namespace ledgerun {

namespace {
constexpr float kLedgeEndMargin = 0.025f;
constexpr float kDropPush = 0.4f;
constexpr float kDropTime = 0.4f;

float LrFinite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

float ClampLedgePos(float s, float L, float margin, bool closed) {
    if (!(L > 0.0f) || !std::isfinite(L)) return 0.0f;
    s = LrFinite(s, 0.0f);
    if (!closed) {
        const float lo = margin, hi = L - margin;
        // A path shorter than two margins has no valid range, and std::clamp needs lo <= hi, so
        // the middle is used: L = 0.04 with margin 0.025 gives 0.02.
        if (hi < lo) return 0.5f * L;
        return std::clamp(s, lo, hi);
    }
    float w = s;
    if (s < 0.0f) {
        // Adds one length beyond the whole laps removed: s = -3 on L = 10 gives 7, while s = -10
        // gives 10, which the test below turns into 0.
        w = s - L * (std::trunc(s / L) - 1.0f);
    } else if (s > L) {
        w = s - L * std::trunc(s / L);
    }
    // The formula gives L for a negative exact multiple, and rounding can land on L: both are 0.
    if (!(w < L) || w < 0.0f) w = 0.0f;
    return w;
}

float LedgeSpeed(float m, float walkSpeed, float runSpeed) {
    // The factor is about 1 / 0.9: walk 2, run 6 and m = 0.55 give 4. Nothing is clamped, so m
    // below 0.1 gives less than walkSpeed.
    return walkSpeed + (runSpeed - walkSpeed) * ((m - 0.1f) * 1.111111f);
}

LedgeMoveChoice ChooseLedgeMove(float D, float L, float a, float m, bool pushed, const LedgeFlags& flags,
                                float dropTimer, float dt) {
    LedgeMoveChoice out;
    out.uiNext = 76;
    out.fDropTimer = dropTimer;
    if (kLedgeEndMargin < D && D < L - kLedgeEndMargin && a >= 0.5f && pushed) out.uiNext = 77;
    // A push across the ledge must last 0.4 s without a break: with dt 0.25 the second frame
    // reaches 0.5 and drops. A frame that fails this test resets the timer.
    if (flags.bHasBlock && flags.bDropOff && m > kDropPush && a < kDropPush) {
        out.fDropTimer += dt;
        if (out.fDropTimer >= kDropTime) {
            out.bDropped = true;
            out.uiNext = 43;
        }
    } else {
        out.fDropTimer = 0.0f;
        if (!flags.bHasBlock) return out;
    }
    // Tested last, so leaving at an end wins over the drop state.
    if (((D <= kLedgeEndMargin && flags.bLeaveAtStart) || (D >= L - kLedgeEndMargin && flags.bLeaveAtEnd))) {
        out.uiNext = 5;
    }
    return out;
}

bool ChooseLedgeEntry(float r, float L, bool nearStart, bool nearEnd, float startDot, float endDot,
                      const LedgeFlags& flags, float* distance) {
    const float at = r * L;
    // A refusal at the start is not final: on a short path with both ends near, the end test can
    // still accept. A refused entry leaves *distance unwritten.
    bool refused = false;
    if (flags.bLeaveAtStart && nearStart) {
        if (startDot > 0.5f && at > 0.01f) {
            if (distance != nullptr) *distance = std::max(at, 0.02f);
            return true;
        }
        refused = true;
    }
    if (flags.bLeaveAtEnd && nearEnd) {
        if (endDot > 0.5f && at < L - 0.01f) {
            if (distance != nullptr) *distance = std::min(at, L - 0.02f);
            return true;
        }
        refused = true;
    }
    if (refused) return false;
    if (distance != nullptr) *distance = at;
    return true;
}

float LedgeBlendTarget(float v, float runReference) {
    if (v < kLedgeWalkReference) return 0.0f;
    if (v >= runReference) return 1.0f;
    const float span = runReference - kLedgeWalkReference;
    return span > 0.0f ? (v - kLedgeWalkReference) / span : 1.0f;
}

// With positive speed and durations, the branches keep dW / fWalk equal to dR / fRun, so both
// cycles end together and the blend stays in step. For dW = 1, dR = 0.6 and blend 0.5 the shared
// period is 0.8, giving speeds 1.25 and 0.75.
LedgeAnimSpeeds LedgeRunAnimSpeeds(float v, float runReference, float dW, float dR, float blend) {
    LedgeAnimSpeeds out;
    if (v < kLedgeWalkReference) {
        out.fWalk = v / kLedgeWalkReference;
        out.fRun = out.fWalk > 0.0f && dW > 0.0f ? dR / (dW / out.fWalk) : 1.0f;
    } else if (v < runReference) {
        const float period = dW + (dR - dW) * blend;
        out.fWalk = period > 0.0f ? dW / period : 1.0f;
        out.fRun = period > 0.0f ? dR / period : 1.0f;
    } else {
        out.fRun = runReference > 0.0f ? v / runReference : 1.0f;
        out.fWalk = out.fRun > 0.0f && dR > 0.0f ? dW / (dR / out.fRun) : 1.0f;
    }
    out.fWalk = LrFinite(out.fWalk, 1.0f);
    out.fRun = LrFinite(out.fRun, 1.0f);
    return out;
}

}  // namespace ledgerun
