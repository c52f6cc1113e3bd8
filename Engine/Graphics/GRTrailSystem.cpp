// The trail system: the frame ring, sampling, interpolation, ageing, box and length.
#include "Engine/Graphics/GRTrailSystem.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "Engine/Resources/RZMotionTrail.h"

namespace {

// Keeps a ring of trail frames, each with one row of points, and turns bone and world matrices
// into a smoothed trail that ages away. Update drives it: the sample clock decides when AddFrame
// stores a new key frame with interpolated frames before it, the newest frame is moved to the
// present pose, UpdateFrames ages the ring and reshapes the latest curve, and the box and length
// are measured. Points live in an array beside the ring, so AllocRing has to succeed before a
// frame can be added.
constexpr float kMinLife = 0.00001f;
constexpr float kCubicEpsilon = 0.0001f;

// p x (bone x world), the point of an offset in a bone's space.
BUVector3 TrailPointOf(const BUVector3& offset, const BUMatrix& bone, const BUMatrix& world) {
    BUMatrix m;
    bone.Multiply(m, world);
    BUVector3 out;
    m.TransformPoint(out, offset);
    return out;
}

}  // namespace

GRTrailDef GRTrailDefFromRez(const RZMotionTrail& rez) {
    GRTrailDef d;
    d.fLife = rez.GetDuration();
    d.fFreq = rez.GetSampleRate();
    d.uiInterp = rez.GetSubdivisions();
    // A ring needs two slots at least, one newest and one oldest; AllocFrames applies the same
    // floor.
    d.uiCapacity = rez.GetPointCount() < 2 ? 2 : rez.GetPointCount();
    d.fPeriod = rez.GetTexturePeriod();
    return d;
}

// ---- Ring ----

bool MTFrameBuffer::AllocFrames(unsigned capacity) {
    if (capacity < 2) capacity = 2;
    // Existing frames are kept as they are, so a caller that wants a larger ring has to free the
    // old one first, as AllocRing does on reset.
    if (!mpFrames) {
        mpFrames = new (std::nothrow) GRMotionTrailFrame[capacity];
        if (!mpFrames) return false;
        for (unsigned i = 0; i < capacity; ++i) {
            GRMotionTrailFrame& f = mpFrames[i];
            f.fLife = 0.0f;
            f.fTexCoord = 0.0f;
            f.uiFlags = 0;
            f.fDistance = 0.0f;
            // Slot 0 starts as the newest frame and slot 1 as the oldest. With a capacity of 4,
            // pNewer runs 1, 2, 3, 0. The loop closes the circle, and the lines after it cut it
            // open between 0 and 1.
            f.pNewer = i + 1 < capacity ? &mpFrames[i + 1] : &mpFrames[0];
            f.pOlder = i > 1 ? &mpFrames[i - 1] : nullptr;
        }
        mpFrames[0].pNewer = nullptr;
        mpFrames[0].pOlder = &mpFrames[capacity - 1];
        mpFrames[1].pOlder = nullptr;
        muiHead = 0;
        muiLive = 0;
    }
    muiCapacity = capacity;
    return true;
}

GRMotionTrailFrame* MTFrameBuffer::AddFrame(uint32_t& vertexCount, unsigned verticesPerFrame) {
    if (!mpFrames) return nullptr;
    GRMotionTrailFrame* old = &mpFrames[muiHead];
    muiHead = (muiHead + 1) % muiCapacity;
    GRMotionTrailFrame* head = &mpFrames[muiHead];
    head->pNewer = nullptr;
    head->pOlder = old;
    old->pNewer = head;
    // The slot after the head is now the oldest. Its link back is cut, or a walk along pOlder
    // would run round the ring for ever.
    mpFrames[(muiHead + 1) % muiCapacity].pOlder = nullptr;
    // A slot that is still live is being overwritten and is already counted. A dead one is counted
    // here, so the caller has to set its live flag.
    if (!(head->uiFlags & kMTFrame_Live)) {
        ++muiLive;
        vertexCount += verticesPerFrame;
    }
    return head;
}

void MTFrameBuffer::FreeFrames() {
    delete[] mpFrames;
    mpFrames = nullptr;
    muiLive = 0;
}

bool MTFrameBuffer::Validate() const {
    if (!mpFrames) return muiLive == 0;
    if (muiCapacity < 2 || muiHead >= muiCapacity) return false;
    const GRMotionTrailFrame* f = Oldest();
    if (f->pOlder) return false;
    uint32_t steps = 0, live = 0;
    for (;;) {
        if (f->uiFlags & kMTFrame_Live) ++live;
        if (!f->pNewer) break;
        if (f->pNewer->pOlder != f) return false;
        f = f->pNewer;
        // Bounds the walk when the links form a loop. A sound ring of 4 frames takes exactly 3
        // steps from oldest to head.
        if (++steps >= muiCapacity) return false;
    }
    return f == Head() && steps == muiCapacity - 1 && live == muiLive;
}

// ---- Trail system ----

GRTrailSystem::GRTrailSystem() {
    mStoredWorld.SetIdentity();
    mRelative.SetIdentity();
}

GRTrailSystem::~GRTrailSystem() { FreeRing(); }

bool GRTrailSystem::AllocRing(unsigned capacity, bool reset) {
    if (capacity < 2) capacity = 2;
    if (reset) {
        mFrames.FreeFrames();
        mfSampleClock = 0.0f;
        muiPrevFlags = 0;
        muiVertexCount = 0;
        muiSuperSampleCount = 0;
        // These pointers lead into the frames just freed.
        for (auto& p : mapSuperSampleFrames) p = nullptr;
    }
    if (!mFrames.AllocFrames(capacity)) return false;
    if (reset || !mpPositions) {
        delete[] mpPositions;
        // One row of PointCount() positions per ring slot, so the array has to be remade whenever
        // the capacity or the point count changes.
        mpPositions = new (std::nothrow) BUVector3[size_t(capacity) * PointCount()];
        if (!mpPositions) return false;
        for (size_t i = 0; i < size_t(capacity) * PointCount(); ++i) mpPositions[i] = BUVector3(0, 0, 0);
    }
    return true;
}

void GRTrailSystem::FreeRing() {
    delete[] mpPositions;
    mpPositions = nullptr;
    mFrames.FreeFrames();
    muiVertexCount = 0;
    muiSuperSampleCount = 0;
    for (auto& p : mapSuperSampleFrames) p = nullptr;
}

void GRTrailSystem::Update(GRMotionTrailUpdateParams& params, const GRTrailDef& def) {
    const unsigned points = PointCount();
    mfSampleClock += params.fStep;
    if (def.fFreq > 0.0f) {
        const float period = 1.0f / def.fFreq;
        if (mfSampleClock >= period) {
            // A huge step would loop for long: reduce it first (same result below 1,000 periods).
            if (mfSampleClock > period * 1000.0f) mfSampleClock = std::fmod(mfSampleClock, period);
            while (mfSampleClock >= period) mfSampleClock -= period;
            if (!mbPaused && !params.bPausedByDistance) {
                // Has to come before AddFrame, which interpolates from the last super sample and
                // needs its corrected position. The step passed to AddFrame leaves out the time
                // the super samples already covered.
                DistributeLatestSuperSamples(def, params);
                AddFrame(def, params.bPausedByDistance, params.aBones, def.fLife, params.fStep - mfSuperSampledTime,
                         false);
                mfSuperSampledTime = 0.0f;
                muiSuperSampleCount = 0;
            }
        }
    }
    // Drops what AddFrame counted; UpdateFrames counts the live frames afresh.
    muiVertexCount = 0;
    if (mFrames.GetLiveCount() != 0 && mpPositions) {
        GRMotionTrailFrame* head = mFrames.Head();
        if (!mbPaused) {
            BUVector3* p = GetPos(head);
            // AddFrame placed the head with the stored world matrix. This moves it to the current
            // one, and between samples it keeps the trail attached to the object.
            for (unsigned i = 0; i < points; ++i) p[i] = TrailPointOf(mSettings.avOffsets[i], params.aBones[i], params.mWorld);
        }
        if (mbPaused || params.bPausedByDistance) head->uiFlags |= kMTFrame_Paused;
        UpdateFrames(def, params.fStep);
    }
    WrapTexCoords(def);
    UpdateClippingBBoxAndMotionTrailLength(params.mBox, params.mWorld.GetPosition(), params.fSourceLength, nullptr);
    muiPrevFlags = mSettings.uiFlags;
    // Stored last, because the super-sample correction and AddFrame both need the previous
    // update's matrix.
    mStoredWorld = params.mWorld;
}

void GRTrailSystem::WrapTexCoords(const GRTrailDef& def) {
    if (!(def.fPeriod > 0.0f) || !(mfTexCounter < 0.0f)) return;
    // The counter and every live frame shift by the same amount, so the differences between frames
    // stay. With a life of 2, a counter of -0.1 becomes 1.9 and a frame at 0 becomes 2.
    mfTexCounter += def.fLife;
    for (GRMotionTrailFrame* f = mFrames.Head(); f; f = f->pOlder) {
        if (f->uiFlags & kMTFrame_Live) f->fTexCoord += def.fLife;
    }
}

void GRTrailSystem::AddFrame(const GRTrailDef& def, bool pausedByDistance, const BUMatrix* matrices, float life,
                             float step, bool superSample) {
    if (superSample && !mbFirstFrameAdded) return;
    if (!mFrames.Frames() || !mpPositions) return;
    const unsigned points = PointCount();
    const unsigned perFrame = VerticesPerFrame();
    GRMotionTrailFrame* prev = mFrames.Head();
    // The previous sample's positions, copied: with a ring of exactly n + 1 frames the last
    // interpolated frame takes the previous head's slot.
    BUVector3 prevPos[GRMotionTrailLoadInfo::kMaxPoints];
    const BUVector3* pp = GetPos(prev);
    for (unsigned i = 0; i < points; ++i) prevPos[i] = pp[i];
    const uint32_t prevFlags = prev->uiFlags;
    const bool prevLive = (prevFlags & kMTFrame_Live) != 0;
    GRMotionTrailFrame* nf = mFrames.AddFrame(muiVertexCount, perFrame);
    unsigned n = 0;
    float fraction = 1.0f, sub = 0.0f, baseLife = life;
    // Only a live predecessor gives something to interpolate from; otherwise a single frame with
    // the full life is added. With uiInterp 3, a step of 0.04 and a previous life of 1.0, the four
    // new frames get 1.01, 1.02, 1.03 and 1.04. When UpdateFrames then takes off 0.04, they
    // continue evenly from the previous frame's 0.96, and the head is set back to full life.
    if (prevLive) {
        n = def.uiInterp;
        fraction = 1.0f / float(n + 1);
        sub = step * fraction;
        baseLife = prev->fLife;
    }
    const bool paused = mbPaused || pausedByDistance;
    nf->fLife = std::fmax(baseLife + sub, kMinLife);
    nf->uiFlags = kMTFrame_Live | kMTFrame_Interpolated;
    if (superSample) {
        // A super sample counts as paused only when the frame before it was paused too.
        if (paused && (prevFlags & kMTFrame_Paused)) nf->uiFlags |= kMTFrame_Paused;
        nf->uiFlags |= kMTFrame_SuperSample;
    } else if (paused) {
        nf->uiFlags |= kMTFrame_Paused;
    }
    nf->fTexCoord = mfTexCounter;
    if (def.fPeriod > 0.0f) mfTexCounter -= sub / def.fPeriod;
    BUVector3* np = GetPos(nf);
    for (unsigned i = 0; i < points; ++i) np[i] = TrailPointOf(mSettings.avOffsets[i], matrices[i], mStoredWorld);
    if (n > 0) {
        BUVector3 delta[GRMotionTrailLoadInfo::kMaxPoints];
        for (unsigned i = 0; i < points; ++i) {
            delta[i] = (np[i] - prevPos[i]) * fraction;
            // The first new frame moves back to one fraction of the way; the loop below fills the
            // rest, and its last frame lands on the sampled position.
            np[i] = prevPos[i] + delta[i];
        }
        const GRMotionTrailFrame first = *nf;
        for (unsigned k = 0; k < n; ++k) {
            GRMotionTrailFrame* f = mFrames.AddFrame(muiVertexCount, perFrame);
            f->fLife = first.fLife;
            f->uiFlags = first.uiFlags;
            f->fTexCoord = first.fTexCoord;
            f->fDistance = first.fDistance;
            f->fLife = std::fmax(baseLife + sub * float(k + 2), kMinLife);
            f->uiFlags |= kMTFrame_Live;
            f->fTexCoord = mfTexCounter;
            if (def.fPeriod > 0.0f) mfTexCounter -= sub / def.fPeriod;
            BUVector3* fp = GetPos(f);
            for (unsigned i = 0; i < points; ++i) fp[i] = prevPos[i] + delta[i] * float(k + 2);
        }
    }
    GRMotionTrailFrame* head = mFrames.Head();
    // Super samples beyond the limit stay in the ring but get no later correction.
    if (superSample && muiSuperSampleCount < kMaxSuperSamples) mapSuperSampleFrames[muiSuperSampleCount++] = head;
    // A cleared flag marks a key frame. UpdateFrames and ReshapeAt build their curve windows from
    // key frames alone.
    head->uiFlags &= ~uint32_t(kMTFrame_Interpolated);
    mbFirstFrameAdded = true;
}

void GRTrailSystem::UpdateFrames(const GRTrailDef& def, float step) {
    // A lone live frame forms no strip, so it neither ages nor adds vertices.
    if (mFrames.GetLiveCount() == 1 || !mFrames.Frames()) return;
    const unsigned perFrame = VerticesPerFrame();
    GRMotionTrailFrame* head = mFrames.Head();
    GRMotionTrailFrame* w[4] = {};
    for (GRMotionTrailFrame* f = mFrames.Oldest(); f; f = f->pNewer) {
        if (!(f->uiFlags & kMTFrame_Live)) {
            // A curve must not span a dead frame, so the window of key frames starts again.
            w[0] = w[1] = w[2] = w[3] = nullptr;
            continue;
        }
        if (f != head) {
            f->fLife -= step;
            if (f->fLife <= 0.0f) {
                f->fLife = 0.0f;
                f->uiFlags = 0;
                --mFrames.muiLive;
                w[0] = w[1] = w[2] = w[3] = nullptr;
                continue;
            }
        } else if (f->uiFlags & kMTFrame_Paused) {
            f->fLife -= step;
            if (f->fLife <= 0.0f) {
                f->fLife = 0.0f;
                f->uiFlags = 0;
                --mFrames.muiLive;
            }
        } else {
            // An unpaused head is held at full life, so the trail starts to age only behind it.
            // This has to precede AdjustInterpolation, which reads the head's life.
            f->fLife = def.fLife;
            f->uiFlags |= kMTFrame_Live;
        }
        muiVertexCount += perFrame;
        if (!(f->uiFlags & kMTFrame_Interpolated) && def.uiInterp > 0) {
            // The window slides by one key frame, oldest in w[0] and latest in w[3]. Only the
            // curve that ends at the head is reshaped, because older key frames no longer move.
            w[0] = w[1], w[1] = w[2], w[2] = w[3], w[3] = f;
            if (f == head && w[2]) AdjustInterpolation(def, w);
        }
    }
}

// Walks from the oldest frame to rebuild the key-frame window that ends at target, with the same
// restart at dead frames as UpdateFrames. Nothing happens when target has no live key frame before
// it.
void GRTrailSystem::ReshapeAt(const GRTrailDef& def, GRMotionTrailFrame* target) {
    GRMotionTrailFrame* w[4] = {};
    for (GRMotionTrailFrame* f = mFrames.Oldest(); f; f = f->pNewer) {
        if (!(f->uiFlags & kMTFrame_Live)) {
            w[0] = w[1] = w[2] = w[3] = nullptr;
            continue;
        }
        if (!(f->uiFlags & kMTFrame_Interpolated)) {
            w[0] = w[1], w[1] = w[2], w[2] = w[3], w[3] = f;
            if (f == target) {
                if (w[2]) AdjustInterpolation(def, w);
                return;
            }
        }
    }
}

void GRTrailSystem::DistributeLatestSuperSamples(const GRTrailDef& def, const GRMotionTrailUpdateParams& params) {
    const uint32_t c = muiSuperSampleCount;
    if (c == 0 || !(muiPrevFlags & 1) || !mpPositions) return;
    for (uint32_t j = 0; j < c; ++j) {
        // A single paused or missing super sample cancels the whole correction, before any
        // position has changed.
        if (!mapSuperSampleFrames[j] || (mapSuperSampleFrames[j]->uiFlags & kMTFrame_Paused)) return;
    }
    const unsigned points = PointCount();
    BUVector3 corr[GRMotionTrailLoadInfo::kMaxPoints];
    for (unsigned i = 0; i < points; ++i) {
        const BUVector3 now = TrailPointOf(mSettings.avOffsets[i], params.aBones[i], params.mWorld);
        const BUVector3 before = TrailPointOf(mSettings.avOffsets[i], params.aBones[i], mStoredWorld);
        // Super samples were placed with the previous world matrix. Both points use the current
        // bones, so the difference is the movement of the world matrix alone. With 3 super samples
        // and a movement of 4 units they shift by 1, 2 and 3, and the head takes the full 4 in
        // Update.
        corr[i] = (now - before) / float(c + 1);
    }
    for (uint32_t j = 1; j <= c; ++j) {
        GRMotionTrailFrame* f = mapSuperSampleFrames[j - 1];
        BUVector3* p = GetPos(f);
        for (unsigned i = 0; i < points; ++i) p[i] += corr[i] * float(j);
        if (def.uiInterp > 0) ReshapeAt(def, f);
    }
}

void GRTrailSystem::AdjustInterpolation(const GRTrailDef& def, GRMotionTrailFrame* const w[4]) {
    const unsigned points = PointCount();
    if (!w[1]) {
        // Two key frames define no curve, so the frames between them go on a straight line.
        PlaceLinear(def, GetPos(w[2]), GetPos(w[3]), w[2]);
        InterpolateLifeTime(def, w[2], w[3]);
        return;
    }
    BUVector3 p0[GRMotionTrailLoadInfo::kMaxPoints], p4[GRMotionTrailLoadInfo::kMaxPoints];
    const BUVector3* p1 = GetPos(w[1]);
    const BUVector3* p2 = GetPos(w[2]);
    const BUVector3* p3 = GetPos(w[3]);
    for (unsigned i = 0; i < points; ++i) {
        // Missing neighbours are mirrored: p1 = 2 and p2 = 3 give p0 = 1. The point after the
        // newest key frame is always made this way.
        p0[i] = w[0] ? GetPos(w[0])[i] : p1[i] * 2.0f - p2[i];
        p4[i] = p3[i] * 2.0f - p2[i];
    }
    // The earlier segment is placed again because its far neighbour, only mirrored last time, is
    // now a real key frame.
    PlaceCubic(def, p0, p1, p2, p3, w[1]);
    PlaceCubic(def, p1, p2, p3, p4, w[2]);
    InterpolateLifeTime(def, w[1], w[2]);
    InterpolateLifeTime(def, w[2], w[3]);
}

void GRTrailSystem::PlaceLinear(const GRTrailDef& def, const BUVector3* a, const BUVector3* b, GRMotionTrailFrame* start) {
    const unsigned points = PointCount();
    const unsigned n = def.uiInterp;
    GRMotionTrailFrame* f = start->pNewer;
    // Relies on exactly n interpolated frames after start, so uiInterp has to be the value the
    // frames were added with; a larger one would overwrite the next key frame. With n = 3, t is
    // 0.25, 0.5 and 0.75.
    for (unsigned k = 1; k <= n && f; ++k, f = f->pNewer) {
        const float t = float(k) / float(n + 1);
        BUVector3* p = GetPos(f);
        for (unsigned i = 0; i < points; ++i) p[i] = a[i] * (1.0f - t) + b[i] * t;
    }
}

BUVector3 GRTrailCubicPoint(const BUVector3& p0, const BUVector3& p1, const BUVector3& p2, const BUVector3& p3, float t) {
    const float l01 = (p1 - p0).Length();
    const BUVector3 d12 = p2 - p1, d23 = p3 - p2;
    const float l12 = d12.Length(), l23 = d23.Length();
    const BUVector3 u12 = l12 < kCubicEpsilon ? BUVector3(0, 0, 0) : d12 / l12;
    const BUVector3 u23 = l23 < kCubicEpsilon ? BUVector3(0, 0, 0) : d23 / l23;
    // When p0 and p1 coincide the ratio is 0 and the result is p1 for every t, which avoids a
    // division by zero.
    const float ratio = l01 < kCubicEpsilon ? 0.0f : l12 / l01;
    // The curve is built as if all three segments were as long as the first, keeping only the
    // directions of the later two, so uneven key-frame spacing does not distort the tangents.
    const BUVector3 q1 = p1 + u12 * l01;
    const BUVector3 q2 = q1 + u23 * l01;
    const BUVector3 m1 = ((p1 - p0) + (q1 - p1)) * 0.5f;
    const BUVector3 m2 = ((q1 - p1) + (q2 - q1)) * 0.5f;
    const float t2 = t * t, t3 = t2 * t;
    const BUVector3 h = p1 * (2 * t3 - 3 * t2 + 1) + m1 * (t3 - 2 * t2 + t) + m2 * (t3 - t2) + q1 * (-2 * t3 + 3 * t2);
    // Scales the curve about p1 so that it ends on p2. On a line with p0 = 0, p1 = 2 and p2 = 3,
    // q1 is 4 and the ratio 0.5, so t = 1 gives 2 + (4 - 2) * 0.5 = 3.
    return p1 + (h - p1) * ratio;
}

void GRTrailSystem::PlaceCubic(const GRTrailDef& def, const BUVector3* p0, const BUVector3* p1, const BUVector3* p2,
                               const BUVector3* p3, GRMotionTrailFrame* start) {
    const unsigned points = PointCount();
    const unsigned n = def.uiInterp;
    // The end points may live in frames this loop writes: take copies.
    BUVector3 a[4], b[4], c[4], d[4];
    for (unsigned i = 0; i < points; ++i) a[i] = p0[i], b[i] = p1[i], c[i] = p2[i], d[i] = p3[i];
    GRMotionTrailFrame* f = start->pNewer;
    for (unsigned k = 1; k <= n && f; ++k, f = f->pNewer) {
        const float t = float(k) / float(n + 1);
        BUVector3* p = GetPos(f);
        for (unsigned i = 0; i < points; ++i) p[i] = GRTrailCubicPoint(a[i], b[i], c[i], d[i], t);
    }
}

void GRTrailSystem::InterpolateLifeTime(const GRTrailDef& def, GRMotionTrailFrame* f1, GRMotionTrailFrame* f2) {
    const unsigned n = def.uiInterp;
    const float l1 = f1->fLife, l2 = f2->fLife;
    GRMotionTrailFrame* f = f1->pNewer;
    for (unsigned k = 1; k <= n && f; ++k, f = f->pNewer) {
        const float t = float(k) / float(n + 1);
        const float life = l1 + (l2 - l1) * t;
        if (!(life > 0.0f)) continue;
        f->fLife = life;
        // A dead frame that is given life again goes back into both counts, which keeps them in
        // step with the flags.
        if (!(f->uiFlags & kMTFrame_Live)) {
            f->uiFlags |= kMTFrame_Live;
            ++mFrames.muiLive;
            muiVertexCount += VerticesPerFrame();
        }
    }
}

void GRTrailSystem::UpdateClippingBBoxAndMotionTrailLength(GRMotionTrailBox& out, const BUVector3& position,
                                                           float sourceLength, const GRMotionTrailBox* sourceBox) {
    if (sourceBox) {
        const BUMatrix& r = mRelative;
        r.TransformPoint(out.vCenter, sourceBox->vCenter);
        const BUVector3& e = sourceBox->vHalf;
        // Absolute matrix entries give the axis-aligned box around the turned one. A quarter turn
        // about Z makes half sizes (1, 2, 3) into (2, 1, 3).
        out.vHalf.x = std::fabs(r.m[0][0]) * e.x + std::fabs(r.m[1][0]) * e.y + std::fabs(r.m[2][0]) * e.z;
        out.vHalf.y = std::fabs(r.m[0][1]) * e.x + std::fabs(r.m[1][1]) * e.y + std::fabs(r.m[2][1]) * e.z;
        out.vHalf.z = std::fabs(r.m[0][2]) * e.x + std::fabs(r.m[1][2]) * e.y + std::fabs(r.m[2][2]) * e.z;
        mfLength = sourceLength;
        return;
    }
    out.vCenter = position;
    out.vHalf = BUVector3(0, 0, 0);
    GRMotionTrailFrame* head = mFrames.Head();
    if (!head || !mpPositions || !(head->uiFlags & kMTFrame_Live)) return;
    const unsigned points = PointCount();
    // Starts from the given position, so the box contains it even when the trail lies elsewhere.
    BUVector3 lo = position, hi = position;
    float length = 0.0f;
    const BUVector3* last = nullptr;
    for (GRMotionTrailFrame* f = head; f; f = f->pOlder) {
        if (!(f->uiFlags & kMTFrame_Live)) continue;
        const BUVector3* p = GetPos(f);
        for (unsigned i = 0; i < points; ++i) {
            lo.x = std::fmin(lo.x, p[i].x), lo.y = std::fmin(lo.y, p[i].y), lo.z = std::fmin(lo.z, p[i].z);
            hi.x = std::fmax(hi.x, p[i].x), hi.y = std::fmax(hi.y, p[i].y), hi.z = std::fmax(hi.z, p[i].z);
        }
        // Length follows the first point of each row from the head backwards, so fDistance is 0 at
        // the head and grows towards the oldest live frame.
        if (last) length += (p[0] - *last).Length();
        f->fDistance = length;
        last = p;
    }
    mfLength = length;
    out.vCenter = (lo + hi) * 0.5f;
    out.vHalf = (hi - lo) * 0.5f;
}
