// Emission: a group's timer with start delay, duration and looping, the catch-up limit, and
// the birth of one particle into the group's ring of slots.
#include <cmath>
#include <cstring>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOEmitterBC.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/Resources/RZParticleType.h"

namespace {

// A random value in [a, b).
float RandomIn(float a, float b) { return a + BURandUnit() * (b - a); }

// v scaled to `length`, a zero v standing for (0, 1, 0).
BUVector3 ScaledTo(BUVector3 v, float length) {
    float len = v.Length();
    // The replacement has length 1, so the division below cannot be by zero and the result still
    // has the requested length.
    if (len == 0.0f) {
        v = BUVector3(0.0f, 1.0f, 0.0f);
        len = 1.0f;
    }
    return v * (length / len);
}

}  // namespace

// An early return leaves fTimer and fTimeLeft untouched, so a stopped or finished group keeps its
// timing. Otherwise the step is taken off here, and PostUpdateEmitterType later turns a negative
// fTimer into births.
bool GOEmitterBC::RunEmissionTiming(GOEmitterData* g, float step) {
    if ((muiEmitterFlags & kEmitterFlag_Stopped) || (g->uiFlags & kGroupFlag_Finished) || step < 0.0f) return false;
    bool finishedNow = false;
    g->fTimer -= step;
    if (g->fDuration > 0.0f) {
        g->fTimeLeft -= step;
        if (g->fTimeLeft <= 0.0f) {
            // fTimeLeft is zero or negative here, so this gives back the part of the step past the
            // end: with 0.04 left and a step of 0.1, fTimer loses only 0.04.
            g->fTimer -= g->fTimeLeft;
            if (g->uiFlags & kGroupFlag_Loop) {
                g->fTimer += g->fStartDelay;
                // The overshoot is carried into the next cycle so that loops do not drift: delay
                // 1, duration 2 and an overshoot of 0.06 leave 2.94.
                g->fTimeLeft = g->fStartDelay + g->fDuration + g->fTimeLeft;
            } else {
                g->uiFlags |= kGroupFlag_Finished;
                finishedNow = true;
            }
        }
    }
    ++miUpdateCounter;
    return finishedNow;
}

void GOEmitterBC::PostUpdateEmitterType(GOEmitterData* g, unsigned index, float step, bool hasLogic,
                                        bool finishedNow) {
    // Births come either from the logic or from the timer, not both. A group that finished in this
    // step already carries the finished flag, so it gets no timed births.
    if ((g->uiFlags & kGroupFlag_LogicEmits) && hasLogic) {
        EmitterEmit_MsgData msg{index, step, g->uiNextSlot, g->uiMaxParticles, g->uiLiveCount, g->pParticles};
        SendToLogic(kMsg_EmitterEmitParticles, &msg);
        // The logic's answers are held to the array.
        g->uiNextSlot = msg.uiNextSlot < g->uiMaxParticles ? msg.uiNextSlot : 0;
        // With 64 slots an answered live count of 70 becomes 64; without an array it becomes 0.
        const uint32_t limit = g->pParticles ? g->uiMaxParticles : 0;
        g->uiLiveCount = msg.uiLiveCount < limit ? msg.uiLiveCount : limit;
        mauiLiveCounts[index] = g->uiLiveCount;
    } else if ((g->uiFlags & kGroupFlag_Finished) == 0 && (muiEmitterFlags & kEmitterFlag_Stopped) == 0 &&
               g->fTimer < 0.0f && g->fInterval > 0.0f) {
        float t = g->fTimer;
        const float interval = g->fInterval;
        const float m = float(g->uiMaxParticles);
        // Counts the births due. With interval 0.1 and t = -0.25, n is 3 (at -0.25, -0.15 and
        // -0.05); with only 2 slots t moves to -0.15, which drops the oldest.
        const float n = std::floor(1.0f - t / interval);
        if (n > m) t += interval * (n - m);
        // At most one emission per slot, whatever the rounding of t does.
        for (uint32_t emitted = 0; t < 0.0f && emitted <= g->uiMaxParticles; ++emitted) {
            // Emit reads fTimer as the particle's lateness, so it is set before each call.
            // kAllGroups resolves to muiCurrentGroup, which must already be this group.
            g->fTimer = t;
            Emit(step, kAllGroups, nullptr, nullptr);
            t += interval;
        }
        if (t < 0.0f) t = 0.0f;
        g->fTimer = t;
    }
    if (finishedNow) {
        g->fTimer = g->fStartDelay;
        g->fTimeLeft = g->fStartDelay + g->fDuration;
    }
    // Done after the births, so Emit still sees the points of the two previous steps. The first
    // time both are made equal, or the path would start at the far-away default.
    if (g->uiFlags & kGroupFlag_Interpolate) {
        g->vPrevWorldPoint = g->vWorldPoint;
        GroupWorld(g).TransformPoint(g->vWorldPoint, g->vPosition);
        if ((g->uiFlags & kGroupFlag_WorldPointSet) == 0) {
            g->uiFlags |= kGroupFlag_WorldPointSet;
            g->vPrevWorldPoint = g->vWorldPoint;
        }
    }
}

void GOEmitterBC::SetParticleAxes(const GOEmitterData* g, const BUMatrix& w, APIParticleData& p) const {
    if (g->pType == nullptr) return;
    const GOParticleType& type = g->pType->GetParams();
    const bool own = (muiEmitterFlags & kEmitterFlag_OwnAxes) != 0;
    const BUVector3 first = own ? mvAxis1 : type.vFirstAxis;
    const BUVector3 second = own ? mvAxis2 : type.vSecondAxis;
    // An axis whose camera flag is set is not written, so the slot keeps its old value.
    if ((type.uiFlags & kPTFlag_CameraRight) == 0) {
        BUVector3 a = first;
        if (type.uiFlags & kPTFlag_AxesInGroupFrame) w.TransformVector(a, a);
        p.vFirstHalfAxis = a * 0.5f;
    }
    if ((type.uiFlags & kPTFlag_CameraUp) == 0) {
        BUVector3 a = second;
        if (type.uiFlags & kPTFlag_AxesInGroupFrame) w.TransformVector(a, a);
        p.vSecondHalfAxis = a * 0.5f;
    }
}

void GOEmitterBC::Emit(float dt, unsigned group, const BUVector3* position, const BUVector3* velocity) {
    if (group == kAllGroups) group = muiCurrentGroup;
    GOEmitterData* g = GetGroup(group);
    if (g == nullptr || g->pParticles == nullptr || g->pType == nullptr || g->uiNextSlot >= g->uiMaxParticles) return;
    APIParticleData& p = g->pParticles[g->uiNextSlot];
    // Only the next slot is tried. While it is in use nothing is emitted and the index stays, so a
    // full ring drops births instead of overwriting live particles.
    if (!IsFreeSlot(p)) return;
    const GOParticleType& type = g->pType->GetParams();
    const float life = RandomIn(type.fLifeMin, type.fLifeMax);
    const float t = g->fTimer;
    // A birth due 0.25 ago with a life of 0.2 is already over. Leaving before the counts rise
    // avoids counting a slot that was not filled.
    if (-t >= life) return;
    ++g->uiLiveCount;
    ++mauiLiveCounts[group];
    p.fLife = life;
    p.fSize = RandomIn(type.fSizeMin * g->fScale, type.fSizeMax * g->fScale);
    const BUMatrix w = GroupWorld(g);
    const uint32_t f = g->uiFlags;
    const float scale = g->fScale;

    if (position) {
        p.vPosition = *position;
    } else {
        BUVector3 point;
        if (f & kGroupFlag_Local) {
            point = g->vPosition;
        } else if ((f & kGroupFlag_Interpolate) == 0) {
            w.TransformPoint(point, g->vPosition);
        } else {
            // u is the birth's place in the step: t = -dt gives 0 and t = 0 gives 1, so dt = 0.1
            // and t = -0.025 give 0.75. The cubic below yields the last stored point at u = 0 and
            // the present one at u = 1, with the older point bending the path between.
            const float u = dt > 0.0f ? (t + dt) / dt : 0.0f;
            BUVector3 now;
            w.TransformPoint(now, g->vPosition);
            const BUVector3 c = g->vWorldPoint, q = g->vPrevWorldPoint;
            point = c + (now - q) * u + (q - c) * (2.0f * u * u) + (c - q) * (u * u * u);
        }
        if (g->pSpline == nullptr || (f & kGroupFlag_Spline) == 0) {
            if (f & (kGroupFlag_Sphere | kGroupFlag_Box | kGroupFlag_Ring)) {
                BUVector3 v;
                v.x = 2.0f * BURandUnit() - 1.0f;
                v.y = 2.0f * BURandUnit() - 1.0f;
                v.z = 2.0f * BURandUnit() - 1.0f;
                const BUVector3& ext = g->vExtents;
                // Sphere wins over box, and box over ring, when several flags are set.
                if (f & kGroupFlag_Sphere) {
                    const float r = (f & kGroupFlag_Surface) ? ext.x : RandomIn(0.0f, ext.x);
                    point += ScaledTo(v, r * scale);
                } else {
                    if (f & kGroupFlag_Box) {
                        BUVector3 o(v.x * ext.x * scale, v.y * ext.y * scale, v.z * ext.z * scale);
                        if (f & kGroupFlag_Surface) {
                            uint32_t x = uint32_t(BURand());
                            x ^= x >> 16;
                            x ^= x >> 8;
                            x ^= x >> 4;
                            x ^= x >> 2;
                            // Picks the axis to push out to a face, keeping its sign. With extents
                            // (1, 2, 3), scale 1 and v = (0.2, -0.5, 0.9), k = 1 turns (0.2, -1,
                            // 2.7) into (0.2, -2, 2.7).
                            const uint32_t k = x % 3;
                            float* comps[3] = {&o.x, &o.y, &o.z};
                            const float* vs[3] = {&v.x, &v.y, &v.z};
                            const float* es[3] = {&ext.x, &ext.y, &ext.z};
                            *comps[k] = (*vs[k] >= 0.0f ? 1.0f : -1.0f) * *es[k] * scale;
                        }
                        v = o;
                    } else {
                        v.y = 0.0f;
                        // The two extents are the inner and outer radius. The surface flag keeps
                        // births inside that band; without it they also fill the middle.
                        const float radius = RandomIn(ext.x, ext.y);
                        const float r = (f & kGroupFlag_Surface) ? radius : RandomIn(0.0f, radius);
                        v = ScaledTo(v, r * scale);
                    }
                    if (f & kGroupFlag_Local) point += v;
                    else w.TransformPoint(point, g->vPosition + v);
                }
            }
        } else {
            float s = BURandUnit();
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
            // The spline position replaces the point computed above. The extents then act as a
            // one-sided offset from 0 to the full value, not as plus or minus.
            g->pSpline->GetPosAbsolute(s * g->pSpline->GetTotalLength(), &point, nullptr, nullptr);
            BUVector3 offset = g->vExtents;
            if ((f & kGroupFlag_Surface) == 0) {
                offset.x *= BURandUnit();
                offset.y *= BURandUnit();
                offset.z *= BURandUnit();
            }
            point += offset + g->vPosition;
        }
        p.vPosition = point;
    }
    p.vEmitUp = w.GetRow(1);

    if (velocity) {
        p.vVelocity = *velocity;
    } else {
        const float pitch = RandomIn(g->fPitchMin, g->fPitchMax);
        const float yaw = RandomIn(g->fYawMin, g->fYawMax);
        BUMatrix r;
        r.SetIdentity();
        r.SetYawPitchRoll(yaw, pitch, 0.0f);
        // Row 1 of an unrotated matrix is (0, 1, 0), so zero pitch and yaw fire along the group's
        // own Y axis.
        BUVector3 d = r.GetRow(1);
        if ((f & kGroupFlag_Local) == 0) w.TransformVector(d, d);
        const float speed = RandomIn(g->fSpeedMin * scale, g->fSpeedMax * scale);
        p.vVelocity = d * speed;
    }
    // The age must be 0 before the catch-up update below, which starts from it.
    p.fAge = 0.0f;
    // A particle that was due earlier in the step has already aged by then (never backwards).
    UpdateTypeSinglePart(g, g->pType, -t > 0.0f ? -t : 0.0f, &p);

    SetParticleAxes(g, w, p);
    if (const CMParticleAnimFrame* frames = g->pType->GetFrames()) {
        std::memcpy(p.afUV, frames[0].afUV, sizeof(p.afUV));
    } else {
        const float corners[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        std::memcpy(p.afUV, corners, sizeof(corners));
    }
    // Sent once the particle is complete but before the ring moves on; the message points into the
    // array, so the logic sees the real slot.
    if ((muiEmitterFlags & kEmitterFlag_NotifyEmission) && mpLogicInstance) {
        EmitterEmitted_MsgData msg{group, &p};
        SendToLogic(kMsg_EmitterParticleEmitted, &msg);
    }
    g->uiNextSlot = (g->uiNextSlot + 1) % g->uiMaxParticles;
}
