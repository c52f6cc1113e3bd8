// The emitter's draw hook and the stand-in recorder of the particle renderer.
#include "Engine/GameObj/3ds/GOEmitterImp.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/Containers/BUArray.h"
#include "Engine/Resources/RZParticleType.h"
#include "Platform/Os/Log.h"

namespace {

// Turns an emitter's particle groups into indexed quads for one camera and passes them to the
// installed sink, or to a shared recorder that keeps copies for inspection. For each group, Render
// works out the orientation, marks the slots to draw, fetches indices and vertices, then submits
// the draw. Both buffers are cached by camera and frame, and an instance may borrow either from
// its source emitter. Indices and vertices both number quads by counting the unskipped slots in
// order, so the two passes must keep walking the pre-pass list the same way.
GOEmitterRenderRecorder sRecorder;
GOEmitterRenderSink* spSink = nullptr;

GOEmitterRenderSink& Sink() { return spSink ? *spSink : sRecorder; }

}  // namespace

// The pointer is stored without taking ownership, so the sink must outlive its use here; null
// brings the recorder back.
void GOEmitterImp::SetRenderSink(GOEmitterRenderSink* sink) { spSink = sink; }

GOEmitterRenderRecorder& GOEmitterImp::GetRecorder() { return sRecorder; }

void GOEmitterImp::CalculateOrientation(const GOEmitterData* g, const BUMatrix& c, BUVector3& right, BUVector3& up,
                                        BUVector3& forward, BUVector3& cameraPos, BUMatrix& m) const {
    const uint32_t typeFlags = g->pType ? g->pType->GetFlags() : 0;
    if ((g->uiFlags & kGroupFlag_Local) || (typeFlags & kPTFlag_DrawnInGroupFrame)) m = GroupWorld(g);
    else m.SetIdentity();
    cameraPos = c.GetPosition();
    // Particles of a local group are stored in the group's frame, so the camera is moved into that
    // frame too. Without this the squared distances in the pre-pass would mix two spaces.
    if (g->uiFlags & kGroupFlag_Local) {
        BUMatrix inverse;
        m.Invert(inverse);
        inverse.TransformPoint(cameraPos, cameraPos);
    }
    right = (typeFlags & kPTFlag_CameraRight) ? c.GetRow(0) * 0.5f : BUVector3(0.5f, 0.0f, 0.0f);
    up = (typeFlags & kPTFlag_CameraUp) ? c.GetRow(1) * 0.5f : BUVector3(0.0f, 0.5f, 0.0f);
    forward = c.GetRow(2);
}

uint32_t GOEmitterImp::BuildPrepass(const GOEmitterData* g, const BUVector3& cameraPos,
                                    std::vector<PrecalcParticles3DS>& out) {
    // Each slot starts as skipped, so the slots left unvisited when the loop stops at the draw
    // limit need no further handling, and the list has an entry per slot even when there are no
    // particles.
    out.assign(g->uiMaxParticles, PrecalcParticles3DS{1, 0.0f});
    if (g->pParticles == nullptr) return 0;
    const float nearSq = g->fNearDistance * g->fNearDistance;
    uint32_t count = 0;
    for (uint32_t i = 0; i < g->uiMaxParticles && count < kMaxDrawnParticles; ++i) {
        const APIParticleData& p = g->pParticles[i];
        // An age equal to the life still draws. The negated form also rejects a NaN age or life,
        // which a plain out-of-range test would let through.
        if (!(p.fAge >= 0.0f && p.fAge <= p.fLife)) continue;
        const float d = (p.vPosition - cameraPos).LengthSq();
        // Squared values are compared to avoid a root: with a near distance of 2, a particle 1.5
        // away gives 2.25 against 4 and is skipped, while one exactly 2 away is kept.
        if (d < nearSq) continue;
        out[i].ucSkip = 0;
        out[i].fDistanceSq = d;
        ++count;
    }
    return count;
}

const void* GOEmitterImp::GetIdxBuffer(const ParticlesIdxBufParams3DS& params, bool* sixteenBit) {
    GroupCache& cache = maCaches[params.uiGroup < kMaxGroups ? params.uiGroup : 0];
    // The key holds only camera and frame, so the first call for a group decides the contents and
    // later calls in that frame get the same buffer, whatever list they pass.
    if (cache.mIndexKey.Matches(*params.pView)) {
        *sixteenBit = cache.bSixteenBit;
        return cache.mIndices.data();
    }
    const uint32_t count = params.uiCount < kMaxDrawnParticles ? params.uiCount : kMaxDrawnParticles;
    // The width follows from the highest vertex number: 63 particles end at index 251, which fits
    // a byte, and the cap of 16384 ends at 65535, which still fits 16 bits.
    const bool wide = count > kMaxEightBitParticles;
    const GOEmitterData* g = params.pGroup;
    BUArray<SortPair> order;
    order.SetGrowth(0, 64, false);
    order.SetCount(count);
    uint32_t q = 0;
    const bool sorted = g->pType && (g->pType->GetFlags() & kPTFlag_DepthSorted);
    BUVector3 axis = params.pView->mCameraWorld.GetRow(2);
    // Local positions need the view axis in the group's frame, or the dot products would not
    // measure depth along the camera's axis. It is a direction, so it is transformed as a vector,
    // without translation.
    if (sorted && (g->uiFlags & kGroupFlag_Local)) {
        BUMatrix inverse;
        params.mParticleSpace.Invert(inverse);
        inverse.TransformVector(axis, axis);
    }
    for (uint32_t i = 0; i < g->uiMaxParticles && q < count; ++i) {
        if (params.pPrepass[i].ucSkip) continue;
        // The quad number counts drawn particles, not slots, because the vertex buffer is packed
        // the same way. If slots 0 and 2 are drawn, they become quads 0 and 1.
        order[q].uiQuad = q;
        order[q].fKey = sorted ? g->pParticles[i].vPosition.Dot(axis) : 0.0f;
        ++q;
    }
    // Largest key first. Only the order of the indices changes; the vertices stay in slot order,
    // so the sort never has to move vertex data.
    if (sorted) order.QuickSort([](const SortPair& a, const SortPair& b) { return a.fKey > b.fKey; }, 0, int(q) - 1);
    cache.mIndices.resize(size_t(q) * 6 * (wide ? 2 : 1));
    for (uint32_t k = 0; k < q; ++k) {
        const uint32_t b = 4 * order[k].uiQuad;
        // Two triangles share the diagonal between the first and third corners: quad 2 has b = 8
        // and gives 8, 9, 10 and 10, 11, 8.
        const uint32_t idx[6] = {b, b + 1, b + 2, b + 2, b + 3, b};
        for (uint32_t j = 0; j < 6; ++j) {
            if (wide) {
                const uint16_t v = uint16_t(idx[j]);
                std::memcpy(&cache.mIndices[(6 * k + j) * 2], &v, 2);
            } else {
                cache.mIndices[6 * k + j] = uint8_t(idx[j]);
            }
        }
    }
    cache.bSixteenBit = wide;
    cache.mIndexKey.Set(*params.pView);
    *sixteenBit = wide;
    // The pointer leads into the cache's vector, so it holds only until this group is rebuilt for
    // another camera or frame.
    return cache.mIndices.data();
}

void GOEmitterImp::Render(const GOEmitterRenderView& view) {
    GOEmitterImp* source = static_cast<GOEmitterImp*>(mpSource);
    const bool instance = (muiEmitterFlags & kEmitterFlag_Instance) && source != nullptr;
    std::vector<PrecalcParticles3DS> own, theirs;
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        GOEmitterData* g = mapGroups[i];
        if (g == nullptr || g->pType == nullptr || (g->pType->GetFlags() & kPTFlag_NotDrawn)) continue;
        const uint32_t typeFlags = g->pType->GetFlags();
        bool idxFromSource = false, vtxFromSource = false;
        GOEmitterData* sg = instance && i < source->muiGroupCount ? source->mapGroups[i] : nullptr;
        if (sg != nullptr) {
            // Borrowing needs a result that does not depend on where the instance stands. A near
            // distance makes the set of drawn particles depend on the camera's distance, and depth
            // sorting makes the index order depend on the view, so either one forces the instance
            // to build its own indices.
            idxFromSource = !(g->fNearDistance > 0.0f) && !(typeFlags & kPTFlag_DepthSorted);
            vtxFromSource = !(g->fNearDistance > 0.0f) && !(typeFlags & (kPTFlag_VelocityAligned | kPTFlag_DrawnInGroupFrame));
        }
        BUVector3 right, up, forward, camPos;
        BUMatrix m;
        CalculateOrientation(g, view.mCameraWorld, right, up, forward, camPos, m);
        uint32_t count = 0;
        // The group's own list is needed as soon as one of the two buffers is its own; it is
        // skipped only when both are borrowed, and count then stays 0 and is not used.
        if (!(idxFromSource && vtxFromSource)) {
            count = BuildPrepass(g, camPos, own);
            if (count == 0) continue;
        }
        BUMatrix particleSpace = m;
        uint32_t sourceCount = 0;
        BUVector3 sRight = right, sUp = up, sForward = forward;
        if (sg != nullptr) {
            BUVector3 sCamPos;
            BUMatrix sm;
            source->CalculateOrientation(sg, view.mCameraWorld, sRight, sUp, sForward, sCamPos, sm);
            if (idxFromSource || vtxFromSource) {
                sourceCount = BuildPrepass(sg, sCamPos, theirs);
                if (sourceCount == 0) continue;
            }
            BUMatrix inverse;
            sm.Invert(inverse);
            inverse.Multiply(particleSpace, m);
        }
        GOEmitterImp* idxOwner = idxFromSource ? source : this;
        ParticlesIdxBufParams3DS ip{&view, idxFromSource ? sg : g, i, idxFromSource ? theirs.data() : own.data(),
                                    idxFromSource ? sourceCount : count, particleSpace};
        bool wide = false;
        const void* indices = idxOwner->GetIdxBuffer(ip, &wide);

        GOEmitterImp* vtxOwner = vtxFromSource ? source : this;
        // The cache entry belongs to the owner of the vertices, so whichever of the source and its
        // borrowing instances draws first fills it and the others reuse it for that camera and
        // frame.
        GroupCache& vc = vtxOwner->maCaches[i];
        const uint32_t drawn = (vtxFromSource ? sourceCount : count) < kMaxDrawnParticles
                                   ? (vtxFromSource ? sourceCount : count)
                                   : kMaxDrawnParticles;
        if (!vc.mVertexKey.Matches(view)) {
            vc.pVertices = Sink().GenerateVtxBuffer(drawn, vtxFromSource ? sg : g,
                                                    vtxFromSource ? theirs.data() : own.data(),
                                                    vtxFromSource ? sRight : right, vtxFromSource ? sUp : up,
                                                    vtxFromSource ? sForward : forward, particleSpace,
                                                    view.mCameraWorld);
            vc.mVertexKey.Set(view);
        }
        GRRenderEmitterParams rp;
        rp.pType = g->pType;
        rp.pIndices = indices;
        rp.pVertices = vc.pVertices;
        rp.ucDepth = (typeFlags & kPTFlag_Depth) && view.uiCameraKind != 5 ? 1 : 0;
        rp.uiCount = drawn;
        // This points at a local of the loop body, so a sink that needs the matrix after its
        // Render call returns must copy it, as the recorder does.
        rp.pMatrix = &particleSpace;
        rp.pCamera = view.pCamera;
        Sink().Render(rp);
    }
}

const GRParticleVertex3DS* GOEmitterRenderRecorder::GenerateVtxBuffer(unsigned count, const GOEmitterData* g,
                                                                      const PrecalcParticles3DS* prepass,
                                                                      const BUVector3& right, const BUVector3& up,
                                                                      const BUVector3&, const BUMatrix&,
                                                                      const BUMatrix&) {
    std::unique_ptr<GRParticleVertex3DS[]> buffer(new GRParticleVertex3DS[size_t(count) * 4 + 1]);
    const uint32_t typeFlags = g->pType ? g->pType->GetFlags() : 0;
    const auto& pivot = RZParticleTypeBC::sfPivotOffset[RZParticleTypeBC::GetParticlePivot(typeFlags)];
    // The particle's own half axes apply only when neither camera flag is set; with just one of
    // them set, both axes still come from the caller.
    const bool ownAxes = (typeFlags & (kPTFlag_CameraRight | kPTFlag_CameraUp)) == 0;
    const float k = g->fNearDistance, fade = g->fNearFade;
    uint32_t q = 0;
    for (uint32_t i = 0; i < g->uiMaxParticles && q < count; ++i) {
        if (prepass[i].ucSkip) continue;
        const APIParticleData& p = g->pParticles[i];
        float alpha = 1.0f;
        // Alpha rises linearly from the near distance to the fade distance: with 2 and 6, a
        // particle 4 away gets (4 - 2) / (6 - 2) = 0.5. Requiring fade > k also keeps the divisor
        // above zero.
        if (prepass[i].fDistanceSq < fade * fade && fade > k) alpha = (std::sqrt(prepass[i].fDistanceSq) - k) / (fade - k);
        const BUVector3 u = ownAxes ? p.vSecondHalfAxis : up;
        const BUVector3 r = ownAxes ? p.vFirstHalfAxis : right;
        for (uint32_t c = 0; c < 4; ++c) {
            GRParticleVertex3DS& v = buffer[4 * q + c];
            // All four corners carry the particle's centre; what tells them apart is the texture
            // coordinate and the pivot offset scaled by size.
            v.afPosition[0] = p.vPosition.x;
            v.afPosition[1] = p.vPosition.y;
            v.afPosition[2] = p.vPosition.z;
            v.afPosition[3] = p.fLife > 0.0f ? p.fAge / p.fLife : 0.0f;
            v.afUV[0] = p.afUV[2 * c];
            v.afUV[1] = p.afUV[2 * c + 1];
            v.afUV[2] = pivot[c][0] * p.fSize;
            v.afUV[3] = pivot[c][1] * p.fSize;
            v.afUp[0] = u.x, v.afUp[1] = u.y, v.afUp[2] = u.z;
            v.afRight[0] = r.x, v.afRight[1] = r.y, v.afRight[2] = r.z;
            v.fAlpha = alpha;
        }
        ++q;
    }
    ++muiGenerated;
    // Growing the list moves only the owning pointers, not the arrays, so buffers returned earlier
    // stay valid until Clear.
    mBuffers.push_back(std::move(buffer));
    return mBuffers.back().get();
}

void GOEmitterRenderRecorder::Render(const GRRenderEmitterParams& params) {
    Draw d;
    d.pType = params.pType;
    d.uiCount = params.uiCount;
    // The parameters carry no index width, so it is derived from the count with the same threshold
    // GetIdxBuffer uses. The two must change together, or the indices would be read at the wrong
    // width.
    d.bSixteenBit = params.uiCount > GOEmitterImp::kMaxEightBitParticles;
    d.ucDepth = params.ucDepth;
    d.pVertices = params.pVertices;
    if (params.pMatrix) d.mParticleSpace = *params.pMatrix;
    else d.mParticleSpace.SetIdentity();
    d.mIndices.resize(size_t(params.uiCount) * 6);
    for (size_t j = 0; j < d.mIndices.size(); ++j) {
        if (d.bSixteenBit) {
            uint16_t v;
            std::memcpy(&v, static_cast<const uint8_t*>(params.pIndices) + 2 * j, 2);
            d.mIndices[j] = v;
        } else {
            d.mIndices[j] = static_cast<const uint8_t*>(params.pIndices)[j];
        }
    }
    mDraws.push_back(std::move(d));
}

// Vertex pointers handed out earlier dangle after this, including those in the emitters' group
// caches, so call it only once no more draws will be made for the current frame number.
void GOEmitterRenderRecorder::Clear() {
    mDraws.clear();
    mBuffers.clear();
    muiGenerated = 0;
}
