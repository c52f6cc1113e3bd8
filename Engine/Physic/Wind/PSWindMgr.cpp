// Winds: parameters, the three-sine waves, and the manager's array.
#include "Engine/Physic/Wind/PSWindMgr.h"

#include <cmath>
#include <cstring>

namespace {
// Simulates winds whose strength and direction wander with time. SetWindParams turns a description
// into a mean, an amplitude and two base angles, and Update combines these with sine waves of the
// wind's own running time to give the wind vector. The manager steps one global wind and an array
// of further winds, found by a linear search for their identifier. New parameters therefore show
// in the vector only after the next Update.
constexpr float kTwoPi = 6.2831855f;

bool Finite(float f) { return std::isfinite(f); }
}  // namespace

// Clearing overrides the default values of PSWindParams. With the mean and amplitude also 0, a
// wind that never received parameters has no strength.
PSWind::PSWind() { std::memset(static_cast<void*>(&mParams), 0, sizeof(mParams)); }

// The parameters come by value, so the corrections below do not reach the caller's copy. The
// running time is kept, so a wind given new parameters goes on from its current phase.
bool PSWind::SetWindParams(PSWindParams p) {
    if (!Finite(p.fMinStrength) || !Finite(p.fMaxStrength) || !Finite(p.fStrengthRate) || !Finite(p.vDirection.x) ||
        !Finite(p.vDirection.y) || !Finite(p.vDirection.z) || !Finite(p.fYawSwing) || !Finite(p.fPitchSwing) ||
        !Finite(p.fDirectionRate))
        return false;
    if (p.fMaxStrength == 0.0f) p.fMaxStrength = 1.0f;
    if (p.vDirection.x == 0.0f && p.vDirection.y == 0.0f && p.vDirection.z == 0.0f) p.vDirection = BUVector3(1, 0, 0);
    BUVector3 d = p.vDirection;
    d *= 1.0f / std::sqrt(d.Dot(d));
    p.vDirection = d;
    mParams = p;
    mvWind = BUVector3(0, 0, 0);
    // Strengths 1 and 10 give a mean of 5.5 and an amplitude of 4.5, so mean plus or minus
    // amplitude spans the range.
    mfMean = (p.fMaxStrength + p.fMinStrength) * 0.5f;
    mfAmplitude = mfMean - p.fMinStrength;
    float cy = d.y / d.Length();
    // Rounding can push the ratio just past 1, where acos would return NaN.
    cy = cy > 1.0f ? 1.0f : (cy < -1.0f ? -1.0f : cy);
    mfBasePitch = std::acos(cy);
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    if (h == 0.0f) {
        // Straight up or down: no yaw, the pitch keeps the direction.
        mfBaseYaw = 0.0f;
    } else {
        float cx = d.x / h;
        cx = cx > 1.0f ? 1.0f : (cx < -1.0f ? -1.0f : cx);
        // acos covers only half a turn, so a negative z takes the other half. Direction (0, 0, -1)
        // gives acos(0), a quarter turn, and so a yaw of three quarters.
        mfBaseYaw = d.z >= 0.0f ? std::acos(cx) : kTwoPi - std::acos(cx);
    }
    return true;
}

void PSWind::Update(float dt) {
    if (mucPaused) return;
    mfTime += dt;
    const float T = mfTime;
    const float rs = mParams.fStrengthRate, rd = mParams.fDirectionRate;
    // The weights 0.5, 0.3 and 0.2 add up to 1, so the sum of the waves stays within -1 and 1 and
    // the strength within its limits, apart from rounding.
    const float s = mfMean + mfAmplitude * (0.5f * std::sin(rs * T * 0.133f) + 0.3f * std::sin(rs * T * 0.3145f) +
                                            0.2f * std::sin(rs * T * 0.6798f));
    const float phi = mfBasePitch + mParams.fPitchSwing * (0.5f * std::sin(rd * T * 0.264f) +
                                                           0.3f * std::sin(rd * T * 0.851f) +
                                                           0.2f * std::sin(rd * T * 0.125f));
    float theta = mfBaseYaw + mParams.fYawSwing * (0.5f * std::sin(rd * T * 0.876f) + 0.3f * std::sin(rd * T * 0.132f) +
                                                   0.2f * std::sin(rd * T * 0.465f));
    // Spherical coordinates with the pitch measured from +y: pitch 0 blows straight up, a quarter
    // turn blows level.
    mvWind = BUVector3(std::sin(phi) * s * std::cos(theta), std::cos(phi) * s, std::sin(phi) * s * std::sin(theta));
    mfStrength = s;
    if (std::isfinite(theta)) {
        // Only the stored yaw is wrapped to one turn; the vector above used the raw angle. fmod
        // keeps the sign, so a negative angle still needs a turn added.
        theta = std::fmod(theta, kTwoPi);
        while (theta > kTwoPi) theta -= kTwoPi;
        while (theta < 0.0f) theta += kTwoPi;
    } else {
        theta = 0.0f;
    }
    mfYaw = theta;
}

PSWindMgr::PSWindMgr() { mWinds.SetGrowth(2, 1, false); }

uint32_t PSWindMgr::CreateWind(const PSWindParams* p) {
    if (!p) return 0xFFFFFFFFu;
    // The wind is built and checked on the side, so refused parameters neither grow the array nor
    // use up an identifier.
    PSWind w;
    if (!w.SetWindParams(*p)) return 0xFFFFFFFFu;
    const uint32_t n = mWinds.GetCount();
    if (!mWinds.SetCount(n + 1)) return 0xFFFFFFFFu;
    const uint32_t id = muiNextId++;
    w.SetId(id);
    mWinds[n] = w;
    return id;
}

void PSWindMgr::RemoveWind(uint32_t id) {
    const uint32_t n = mWinds.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mWinds[i].GetId() != id) continue;
        // The last wind moves into the gap, so the order changes, and a pointer or index obtained
        // earlier may now refer to a different wind.
        mWinds[i] = mWinds[n - 1];
        mWinds.SetCount(n - 1);
        return;
    }
}

PSWind* PSWindMgr::GetWind(uint32_t id) {
    for (uint32_t i = 0; i < mWinds.GetCount(); ++i)
        if (mWinds[i].GetId() == id) return &mWinds[i];
    return nullptr;
}

const PSWind* PSWindMgr::GetWind(uint32_t id) const { return const_cast<PSWindMgr*>(this)->GetWind(id); }

void PSWindMgr::UpdateWinds(float dt) {
    ++muiUpdates;
    // The manager's time runs on even while single winds are paused; each wind's own time stops
    // with it.
    mfTime += dt;
    mGlobal.Update(dt);
    for (uint32_t i = 0; i < mWinds.GetCount(); ++i) mWinds[i].Update(dt);
}

// The next identifier is not reset, so winds created afterwards still get new ones.
void PSWindMgr::Release() { mWinds.SetCount(0); }
