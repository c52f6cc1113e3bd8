// The particle update of an emitter: the per-group order, the batch pipeline (fields,
// integration, ageing, animation frames), logic-driven groups and the group boxes.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameObj/GOEmitterBC.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOEmitterUpdate.h"
#include "Engine/Resources/RZParticleType.h"

namespace {

// Advances the particles of each group by one step and derives the group's live count and bounding
// box from the result. UpdateParticles picks the step, then either UpdateType or the logic
// instance moves the particles; whenever logic was messaged, RecalculateBoundingBoxAndAnim
// rebuilds count, box and frames from the buffer. UpdateType works in batches: fields change
// velocities, BatchStdUpdate integrates and ages, then animation frames are chosen. The helpers
// share a lo/hi pair that starts as the emission region and is widened by living particles, with
// lo.x equal to FLT_MAX meaning an empty box. The current group index must be set before the
// per-group methods run.
void Widen(BUVector3& lo, BUVector3& hi, const BUVector3& p) {
    lo.x = p.x < lo.x ? p.x : lo.x;
    lo.y = p.y < lo.y ? p.y : lo.y;
    lo.z = p.z < lo.z ? p.z : lo.z;
    hi.x = p.x > hi.x ? p.x : hi.x;
    hi.y = p.y > hi.y ? p.y : hi.y;
    hi.z = p.z > hi.z ? p.z : hi.z;
}

uint32_t ClampCount(uint32_t value, uint32_t limit) { return value > limit ? limit : value; }

// The fields that act on group `index` this step, in slot order, initialised for the step.
uint32_t CollectFields(GOEmitterBaseField* const* slots, uint32_t mask, uint32_t index, GOEmitterData* group,
                       const RZParticleType* type, float step, const BUMatrix& w, bool stopped,
                       GOEmitterBaseField** active) {
    uint32_t n = 0;
    for (uint32_t s = 0; s < GOEmitterBC::kMaxFields; ++s) {
        GOEmitterBaseField* f = slots[s];
        // A field takes part only if its slot is filled, its bit is set in the emitter's field
        // mask and the group's bit is set in its own group mask. With uiGroupMask 0x5 it acts on
        // groups 0 and 2, not on group 1.
        if (f == nullptr || ((mask >> s) & 1u) == 0 || ((f->GetData().uiGroupMask >> index) & 1u) == 0) continue;
        // This overwrites the field's per-step values, so they hold for this group and step only
        // and the fields must be used before the next collection.
        f->InitUpdate(group, type, step, w, stopped);
        active[n++] = f;
    }
    return n;
}

}  // namespace

uint32_t BatchStdUpdate(APIParticleData* particles, unsigned n, BUVector3& lo, BUVector3& hi, float step,
                        unsigned& deaths) {
    deaths = 0;
    uint32_t alive = 0;
    for (unsigned i = 0; i < n; ++i) {
        APIParticleData& p = particles[i];
        // Written as a negated comparison so that a NaN age is passed over along with the negative
        // ages of dead particles.
        if (!(p.fAge >= 0.0f)) continue;
        float a = p.fAge + step;
        // A particle whose age exactly reaches its life still lives. With age 0.9, life 1.0 and
        // step 0.2 the new age 1.1 fails the test, so the particle is counted as a death, its slot
        // is marked free, and it neither moves nor widens the box.
        if (a >= 0.0f && a <= p.fLife) {
            ++alive;
            // The velocity already contains this step's field changes, because UpdateType runs the
            // fields first.
            p.vPosition += p.vVelocity * step;
            Widen(lo, hi, p.vPosition);
        } else {
            ++deaths;
            a = kParticleFree;
        }
        p.fAge = a;
    }
    return alive;
}

// Picks the frame from the current age and life, so it has to follow the ageing step; slots freed
// there are skipped. Without a frame table the existing UVs stay.
void BatchTypeAnimsUpdate(APIParticleData* particles, unsigned n, const RZParticleTypeBC* type) {
    const CMParticleAnimFrame* frames = type->GetFrames();
    if (frames == nullptr) return;
    for (unsigned i = 0; i < n; ++i) {
        APIParticleData& p = particles[i];
        if (!(p.fAge >= 0.0f)) continue;
        std::memcpy(p.afUV, frames[type->ChooseFrame(p.fAge, p.fLife)].afUV, sizeof(p.afUV));
    }
}

void GetTypeBaseBBox(const GOEmission* g, const BUMatrix& w, BUVector3& lo, BUVector3& hi) {
    if (g->uiFlags & kGroupFlag_LogicEmits) {
        // An inverted box: the first particle widened into it sets both corners, and if none
        // follows, lo.x stays FLT_MAX and marks the box as empty.
        lo = BUVector3(FLT_MAX, FLT_MAX, FLT_MAX);
        hi = BUVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        return;
    }
    // Local groups keep particle positions in the group's frame, so their region is centred on the
    // origin here and moved to world space later.
    const BUVector3 p = (g->uiFlags & kGroupFlag_Local) ? BUVector3(0.0f, 0.0f, 0.0f) : w.GetPosition();
    BUVector3 e(0.0f, 0.0f, 0.0f);
    if (g->uiFlags & kGroupFlag_Sphere) {
        e = BUVector3(g->vExtents.x, g->vExtents.x, g->vExtents.x);
    } else if (g->uiFlags & kGroupFlag_Box) {
        const BUVector3& x = g->vExtents;
        // Half extents of the axis-aligned box around the rotated one: each axis sums the absolute
        // contributions of the three rows. For a quarter turn about z with extents (2, 1, 0), rows
        // (0, 1, 0) and (-1, 0, 0) give e = (1, 2, 0).
        e.x = std::fabs(w.m[0][0] * x.x) + std::fabs(w.m[1][0] * x.y) + std::fabs(w.m[2][0] * x.z);
        e.y = std::fabs(w.m[0][1] * x.x) + std::fabs(w.m[1][1] * x.y) + std::fabs(w.m[2][1] * x.z);
        e.z = std::fabs(w.m[0][2] * x.x) + std::fabs(w.m[1][2] * x.y) + std::fabs(w.m[2][2] * x.z);
    }
    lo = p - e;
    hi = p + e;
}

void CalculateNewBoundingBox(uint32_t flags, BUVector3& lo, BUVector3& hi, const BUMatrix& w) {
    // World-space boxes need no conversion, and an empty box must keep its FLT_MAX marker for
    // UpdateBoundingBox to recognise.
    if ((flags & kGroupFlag_Local) == 0 || lo.x == FLT_MAX) return;
    BUVector3 a, b;
    w.TransformVector(a, lo);
    w.TransformVector(b, hi);
    const BUVector3 t = w.GetPosition();
    // Rotation can swap the order of the corners, so minimum and maximum are taken again per
    // component. A half turn about z sends hi (1, 1, 1) to (-1, -1, 1), which makes its x and y
    // the new minimum.
    lo = BUVector3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z) + t;
    hi = BUVector3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z) + t;
}

void UpdateBoundingBox(GOEmitterData* g, const RZParticleTypeBC* type, const BUVector3& lo, const BUVector3& hi) {
    // An empty box leaves the group's previous box and margin in place.
    if (lo.x == FLT_MAX || type == nullptr) return;
    const GOParticleType& t = type->GetParams();
    float k = FLT_MIN;
    for (float v : t.afSizeCurve) k = v > k ? v : k;
    // Positions are particle centres, so the box grows by half the largest size. With size 2,
    // curve peak 1.5 and scale 1 the margin is 1.5, and a span from 0 to 4 gets half extent 3.5
    // around centre 2.
    const float margin = t.fSizeMax * k * g->fScale * 0.5f;
    g->vBoxHalf = (hi - lo) * 0.5f + BUVector3(margin, margin, margin);
    g->vBoxCentre = (lo + hi) * 0.5f;
    g->fBoxMargin = margin;
}

int GOEmitterBC::UpdateParticles(float dt, bool) {
    // The parent's animation gate waits for 3D objects; every parent counts as animated.
    const bool parentAnimated = true;
    muiFieldCount = uint32_t(__builtin_popcount(muiFieldMask));
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        GOEmitterData* g = mapGroups[i];
        if (g == nullptr) continue;
        float s = dt;
        if (g->uiFlags & kGroupFlag_ParentAnimSync) {
            s = mfParentSyncTime + dt;
            if (!parentAnimated) continue;
        }
        // While the update counter is 0 the warm-up time replaces the step, whichever step was
        // chosen above.
        if (miUpdateCounter == 0) s = g->fWarmUp;
        if (g->pType == nullptr || ((g->uiFlags & kGroupFlag_WaitRegistration) && miUpdateCounter < 0)) continue;
        // UpdateType and RecalculateBoundingBoxAndAnim read this index for field masks, death
        // messages and live counts, so it is set before either can run.
        muiCurrentGroup = i;
        mauiLiveCounts[i] = 0;
        const bool logic = mpLogicInstance != nullptr;
        bool viaMessage = false;
        bool withAnims = true;
        EmitterParticles_MsgData msg{i, s, g->uiMaxParticles, g->uiLiveCount, g->pParticles};
        // Without a logic instance a logic-driven group falls through to the built-in update.
        if ((g->uiFlags & (kGroupFlag_LogicUpdatesNoAnims | kGroupFlag_LogicUpdates)) && logic) {
            withAnims = (g->uiFlags & kGroupFlag_LogicUpdatesNoAnims) == 0;
            SendToLogic(kMsg_EmitterUpdateParticles, &msg);
            // The count comes back from logic, so it is held to the buffer's capacity, or to 0
            // when there is no buffer.
            g->uiLiveCount = ClampCount(msg.uiLiveCount, g->pParticles ? g->uiMaxParticles : 0);
            viaMessage = true;
        } else {
            UpdateType(g, g->pType, s);
        }
        if ((g->uiFlags & kGroupFlag_NotifyUpdated) && logic) {
            // The message was filled before the update, so its count has to be refreshed.
            msg.uiLiveCount = g->uiLiveCount;
            SendToLogic(kMsg_EmitterParticlesUpdated, &msg);
            g->uiLiveCount = ClampCount(msg.uiLiveCount, g->pParticles ? g->uiMaxParticles : 0);
            viaMessage = true;
        }
        // Logic may have changed ages and positions, so count and box are taken from the particles
        // again. Groups flagged for no animations keep their UVs as they are.
        if (viaMessage) RecalculateBoundingBoxAndAnim(g, withAnims, g->pType);
        const bool finishedNow = RunEmissionTiming(g, s);
        PostUpdateEmitterType(g, i, s, logic, finishedNow);
    }
    if (parentAnimated) mfParentSyncTime = 0.0f;
    else mfParentSyncTime += dt;
    return 1;
}

void GOEmitterBC::UpdateType(GOEmitterData* g, RZParticleType* type, float s) {
    const BUMatrix w = GroupWorld(g);
    BUVector3 lo, hi;
    GetTypeBaseBBox(g, w, lo, hi);
    if (g->pParticles != nullptr && g->uiLiveCount != 0) {
        // CollectFields adds at most one entry per slot, so kMaxFields entries suffice.
        GOEmitterBaseField* active[kMaxFields];
        const uint32_t nFields = CollectFields(mapFields, muiFieldMask, muiCurrentGroup, g, type, s, w,
                                               (muiEmitterFlags & kEmitterFlag_Stopped) != 0, active);
        uint32_t masks[kBatchSize / 32];
        uint32_t total = 0;
        // Live particles can sit in any slot, so the walk covers the full capacity rather than the
        // live count; the last batch takes the remainder.
        for (uint32_t start = 0; start < g->uiMaxParticles; start += kBatchSize) {
            const uint32_t n = g->uiMaxParticles - start < kBatchSize ? g->uiMaxParticles - start : kBatchSize;
            APIParticleData* batch = g->pParticles + start;
            for (uint32_t f = 0; f < nFields; ++f) {
                // The masks are shared by all fields and start uninitialised, so each field must
                // fill them just before it processes the batch.
                active[f]->CheckBounds(batch, n, masks);
                active[f]->BatchProcess(batch, n, masks);
            }
            unsigned deaths = 0;
            total += BatchStdUpdate(batch, n, lo, hi, s, deaths);
            // Deaths are counted per batch, so one step can send several messages for the same
            // group.
            if ((muiEmitterFlags & kEmitterFlag_NotifyDeaths) && deaths != 0 && mpLogicInstance) {
                EmitterDied_MsgData died{muiCurrentGroup, deaths};
                SendToLogic(kMsg_EmitterParticlesDied, &died);
            }
            if (type->GetFrameCount() != 0) BatchTypeAnimsUpdate(batch, n, type);
        }
        g->uiLiveCount = total;
    }
    mauiLiveCounts[muiCurrentGroup] = g->uiLiveCount;
    // The box goes to world space first; the size margin is added afterwards and is therefore not
    // rotated.
    CalculateNewBoundingBox(g->uiFlags, lo, hi, w);
    UpdateBoundingBox(g, type, lo, hi);
}

// Runs one particle through the same order of fields, integration and frame choice as UpdateType.
// The box computed on the way is discarded and the group's live count is left alone, even if the
// particle dies. The fields are initialised again with this step.
void GOEmitterBC::UpdateTypeSinglePart(GOEmitterData* g, RZParticleType* type, float s, APIParticleData* p) {
    const BUMatrix w = GroupWorld(g);
    BUVector3 lo, hi;
    GetTypeBaseBBox(g, w, lo, hi);
    GOEmitterBaseField* active[kMaxFields];
    const uint32_t nFields = CollectFields(mapFields, muiFieldMask, muiCurrentGroup, g, type, s, w,
                                           (muiEmitterFlags & kEmitterFlag_Stopped) != 0, active);
    // One word holds the mask bits of up to 32 particles, enough for the single one here.
    uint32_t mask = 0;
    for (uint32_t f = 0; f < nFields; ++f) {
        active[f]->CheckBounds(p, 1, &mask);
        active[f]->BatchProcess(p, 1, &mask);
    }
    unsigned deaths = 0;
    BatchStdUpdate(p, 1, lo, hi, s, deaths);
    if ((muiEmitterFlags & kEmitterFlag_NotifyDeaths) && deaths != 0 && mpLogicInstance) {
        EmitterDied_MsgData died{muiCurrentGroup, deaths};
        SendToLogic(kMsg_EmitterParticlesDied, &died);
    }
    if (type->GetFrameCount() != 0) BatchTypeAnimsUpdate(p, 1, type);
}

void GOEmitterBC::RecalculateBoundingBoxAndAnim(GOEmitterData* g, bool withAnims, const RZParticleType* type) {
    const BUMatrix w = GroupWorld(g);
    BUVector3 lo, hi;
    GetTypeBaseBBox(g, w, lo, hi);
    uint32_t count = 0;
    // A live count of 0 is taken at its word and the buffer is not scanned; any other value only
    // opens the scan and is replaced by the number of slots with a non-negative age.
    if (g->uiLiveCount != 0 && g->pParticles != nullptr) {
        for (uint32_t i = 0; i < g->uiMaxParticles; ++i) {
            const APIParticleData& p = g->pParticles[i];
            if (!(p.fAge >= 0.0f)) continue;
            ++count;
            Widen(lo, hi, p.vPosition);
        }
        if (withAnims && type && type->GetFrameCount() != 0) UpdateTypeAnims(g, type);
    }
    g->uiLiveCount = count;
    mauiLiveCounts[muiCurrentGroup] = count;
    if ((g->uiFlags & kGroupFlag_Local) && lo.x != FLT_MAX) {
        lo += w.GetPosition();
        hi += w.GetPosition();
    }
    UpdateBoundingBox(g, type, lo, hi);
}

void GOEmitterBC::UpdateTypeAnims(GOEmitterData* g, const RZParticleType* type) {
    // Handles the whole buffer in one call, since no field masks of batch size are involved.
    if (g->pParticles && type) BatchTypeAnimsUpdate(g->pParticles, g->uiMaxParticles, type);
}
