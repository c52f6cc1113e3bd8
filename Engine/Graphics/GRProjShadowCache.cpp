// Projected shadow caches: validation, level-2 and level-1 generation, the walk over the
// tree of octrees.
#include "Engine/Graphics/GRProjShadowCache.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GROctreeProjection.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

namespace {

// Marks a vertex that has no place yet in the level-2 or level-1 list; AddL2Tri and ProjectInCache
// give it one on first use.
constexpr uint16_t kNoIndex = 0xFFFF;
// One bit for each side of a box. If the codes of three vertices share a bit, the whole triangle
// lies beyond that side and can be dropped. The same bits serve the texture space and, in
// UpdateClipping, the view's clip space.
constexpr uint32_t kPsOut_UNeg = 0x2000000, kPsOut_UPos = 0x1000000, kPsOut_VNeg = 0x8000000,
                   kPsOut_VPos = 0x4000000, kPsOut_WNeg = 0x20000000, kPsOut_WPos = 0x10000000;
constexpr uint32_t kPsMaxPrims = 2048, kPsMaxInstances = 768;
constexpr uint32_t kPsMatFlag_TwoSided = 0x1, kPsMatFlag_NoProjShadows = 0x4;

// A value counts as negative by its sign bit (-0.0 too).
uint32_t PsOutcode(float u, float v, float w) {
    uint32_t code = 0;
    if (std::signbit(u)) code |= kPsOut_UNeg;
    // A coordinate of exactly 1 gives +0 and stays inside. For u = 1.25, v = 0.5, w = -0.1 the
    // code is UPos | WNeg, 0x21000000.
    if (std::signbit(1.0f - u)) code |= kPsOut_UPos;
    if (std::signbit(v)) code |= kPsOut_VNeg;
    if (std::signbit(1.0f - v)) code |= kPsOut_VPos;
    if (std::signbit(w)) code |= kPsOut_WNeg;
    if (std::signbit(1.0f - w)) code |= kPsOut_WPos;
    return code;
}

// Row vector times matrix, with the translation in row 3. There is no perspective divide and the
// fourth column is not read, so the matrix has to be affine. The depth w only feeds the outcode.
// Both list indices are reset, so a projected vertex starts as not stored.
void PsProjectVertex(GRProjShadowCacheL2Vtx& v, const BUMatrix& t) {
    const float x = v.afPos[0], y = v.afPos[1], z = v.afPos[2];
    v.fU = x * t.m[0][0] + y * t.m[1][0] + z * t.m[2][0] + t.m[3][0];
    v.fV = x * t.m[0][1] + y * t.m[1][1] + z * t.m[2][1] + t.m[3][1];
    const float w = x * t.m[0][2] + y * t.m[1][2] + z * t.m[2][2] + t.m[3][2];
    v.uiOutcode = PsOutcode(v.fU, v.fV, w);
    v.usL2Index = kNoIndex;
    v.usL1Index = kNoIndex;
}

// The strip's index k (8- or 16-bit); the caller checked the range.
uint32_t PsStripIndex(const uint8_t* base, bool wide, uint32_t k) { return wide ? RZReadLE16(base + 2 * k) : base[k]; }

// The strip (index count - 2 triangles, alternate ones turned) of a prim or mesh; calls
// fn(a, b, c) for each triangle without repeated or out-of-range indices until fn says stop.
template <class Fn>
void PsForEachStripTriangle(const GROctree& t, uint32_t ib, uint32_t offset, uint32_t count, uint32_t format,
                            uint32_t vertexCount, Fn fn) {
    if (ib >= t.GetIdxBuffers().size() || count < 3) return;
    const std::vector<uint8_t>& data = t.GetIdxBuffers()[ib];
    const bool wide = (format & 0x10) != 0;
    // The sum is taken in 64 bits, so a large offset or count cannot wrap round and pass the
    // check.
    if (uint64_t(offset) + uint64_t(count) * (wide ? 2 : 1) > data.size()) return;
    const uint8_t* base = data.data() + offset;
    for (uint32_t j = 0; j + 2 < count; ++j) {
        const uint32_t s0 = PsStripIndex(base, wide, j), s1 = PsStripIndex(base, wide, j + 1),
                       s2 = PsStripIndex(base, wide, j + 2);
        // Skipped triangles still advance j, so the alternation of the winding stays in step with
        // the strip.
        if (s0 == s1 || s1 == s2 || s0 == s2) continue;
        if (s0 >= vertexCount || s1 >= vertexCount || s2 >= vertexCount) continue;
        // The swap on even steps gives all triangles the same turn: the strip 0, 1, 2, 3 yields
        // (0, 2, 1) and (1, 2, 3), which run along their shared edge in opposite directions. A
        // false from fn ends the walk.
        const bool go = (j & 1) ? fn(s0, s1, s2) : fn(s0, s2, s1);
        if (!go) return;
    }
}

// The vertex data of a prim or mesh, or null when it does not lie inside its buffer.
const uint8_t* PsVertexData(const GROctree& t, uint32_t vb, uint32_t offset, uint32_t stride, uint32_t count) {
    // A position is three floats, hence at least 12 bytes a vertex. Refusing a count of 0 also
    // keeps count - 1 below from wrapping.
    if (vb >= t.GetVtxBuffers().size() || count == 0 || stride < 12) return nullptr;
    const std::vector<uint8_t>& data = t.GetVtxBuffers()[vb];
    // The last vertex needs only its position inside the buffer: 10 vertices of stride 32 need 9 *
    // 32 + 12 = 300 bytes after the offset.
    if (uint64_t(offset) + uint64_t(count - 1) * stride + 12 > data.size()) return nullptr;
    return data.data() + offset;
}

// The third column of the texture matrix is the direction in which the projected depth grows. It
// is returned with unit length, which the angle test in IsTriangleValid relies on; a zero column
// falls back to straight down.
BUVector3 PsLightDirection(const GRProjShadowCasterInfos* infos) {
    const BUMatrix& t = infos->mTextureMatrix;
    BUVector3 l(t.m[0][2], t.m[1][2], t.m[2][2]);
    const float len = l.Length();
    return len > 0.0f ? l / len : BUVector3(0.0f, -1.0f, 0.0f);
}

}  // namespace

GRProjShadowCache::~GRProjShadowCache() {
    FreeL2();
    delete[] pL1Block;
}

// Vertices and triangles share one block, so only the block is deleted. The zeroed counts make
// GenerateCache skip level 1 when no new level 2 follows.
void GRProjShadowCache::FreeL2() {
    delete[] pL2Block;
    pL2Block = nullptr;
    pL2Vertices = nullptr;
    pL2Triangles = nullptr;
    uiL2TriangleCount = uiL2VertexCount = 0;
}

// Expects an array of kSlots pointers. Every pointer is nulled after its delete, so a repeated
// call does nothing and VerifyCache can fill the slots anew.
void GRFreeObjectShadowRecords(GRProjShadowCache** caches, GR3dObjShadowCasterInfos*& casterInfos) {
    for (unsigned i = 0; i < GRProjShadowCache::kSlots; ++i) {
        delete caches[i];
        caches[i] = nullptr;
    }
    delete casterInfos;
    casterInfos = nullptr;
}

// ---- Validation ----

GRProjShadowCache* GRProjShadowsMgrBC::VerifyCache(GRProjShadowCache** caches, const BUSphere& s,
                                                   const GROctree* octree, float factor) {
    // The frame number is cut to 16 bits and only compared for equality, so its wrapping round
    // does not upset any ordering.
    const uint16_t frame = uint16_t(muiCacheFrame);
    GRProjShadowCache* cache = nullptr;
    // Slots fill from the front, so the first empty one ends the search for this octree.
    for (unsigned i = 0; i < GRProjShadowCache::kSlots && !cache; ++i) {
        if (!caches[i]) {
            caches[i] = new (std::nothrow) GRProjShadowCache();
            if (!caches[i]) return nullptr;  // nothing cached for this octree this frame
            cache = caches[i];
        } else if (caches[i]->pOctree == octree) {
            // Already validated this frame: returned untouched, so neither the age nor the
            // statistics count it twice.
            if (caches[i]->usFrame == frame) return caches[i];
            cache = caches[i];
        }
    }
    // Every slot is taken by another octree here. The last one not used this frame is taken over;
    // those used this frame have to keep their data.
    if (!cache) {
        for (unsigned i = GRProjShadowCache::kSlots; i-- > 0;) {
            if (caches[i]->usFrame != frame) {
                cache = caches[i];
                break;
            }
        }
    }
    if (!cache) {
        ++mStats.uiNoSlot;
        return nullptr;
    }
    ++mStats.uiValidations;
    bool l2Valid = false, l1Valid = false;
    // A slot that held another octree keeps both flags false, so the steps below discard its old
    // levels.
    if (cache->pOctree != octree) {
        cache->pOctree = octree;
    } else {
        const float d2 = (s.center - cache->mL2Sphere.center).LengthSq();
        const float m2 = cache->mL2Sphere.radius - s.radius;
        // The object's sphere must lie inside the cached one, that is, the centre distance must be
        // below the difference of the radii. With cached radius 15 and object radius 10 the margin
        // is 5: a move of 4 passes (16 < 25), a move of 6 does not. The sign check is needed
        // because squaring would hide a negative margin.
        l2Valid = m2 >= 0.0f && d2 < m2 * m2;
        const float d1 = (s.center - cache->mL1Sphere.center).LengthSq();
        const float m1 = cache->mL1Sphere.radius - s.radius;
        l1Valid = l2Valid && m1 >= 0.0f && d1 < m1 * m1;
    }
    // The level 2 is refreshed after kMaxAge validations; level 1 is rebuilt from it then.
    if (!l2Valid || cache->usAge >= GRProjShadowCache::kMaxAge) {
        cache->FreeL2();
        cache->usFlags &= uint16_t(~GRProjShadowCache::kFlag_L2Valid);
        // The factor sets how far the object may move before level 2 is gathered again. At factor
        // 1 and an unchanged radius the margin is 0, and the strict comparison above fails every
        // time.
        cache->mL2Sphere = BUSphere(s.center, s.radius * factor);
        // Level 1 is copied out of level 2, so it cannot outlive it.
        l1Valid = false;
    }
    if (!l1Valid) {
        // The age counts successive validations that kept level 1; any reset of level 1 starts it
        // again.
        cache->usAge = 0;
        cache->usFlags &= uint16_t(~GRProjShadowCache::kFlag_L1Valid);
        // Only the counts are cleared. The level-1 block stays allocated for GenerateL1Cache to
        // reuse, and that function relies on the counts being 0 when it returns early.
        cache->uiL1TriangleCount = cache->uiL1VertexCount = 0;
        cache->mL1Sphere = BUSphere(s.center, s.radius * 1.01f);
    } else {
        ++cache->usAge;
    }
    cache->usFrame = frame;
    return cache;
}

bool GRProjShadowsMgrBC::IsTriangleValid(const GRProjShadowCacheL2Vtx* a, const GRProjShadowCacheL2Vtx* b,
                                         const GRProjShadowCacheL2Vtx* c, bool twoSided, const BUVector3& l,
                                         bool* front) {
    // All three vertices lie beyond the same side of the projection volume. A triangle that merely
    // crosses a side is kept whole. The front flag is not written on this path, so callers
    // initialise it.
    if (a->uiOutcode & b->uiOutcode & c->uiOutcode) return false;
    // Twice the signed area in texture space; negative means front. For a (0, 0), b (0, 1), c (1,
    // 0) it is 0 * -1 - 1 * 1 = -1, a front face. An area near 0 counts as not front.
    const float area = (b->fU - a->fU) * (c->fV - b->fV) - (c->fU - b->fU) * (b->fV - a->fV);
    *front = area <= -1e-6f;
    if (!twoSided && !*front) return false;
    const float* A = a->afPos;
    const float* B = b->afPos;
    const float* C = c->afPos;
    const BUVector3 n((A[1] - B[1]) * (A[2] - C[2]) - (A[2] - B[2]) * (A[1] - C[1]),
                      (A[2] - B[2]) * (A[0] - C[0]) - (A[0] - B[0]) * (A[2] - C[2]),
                      (A[0] - B[0]) * (A[1] - C[1]) - (A[1] - B[1]) * (A[0] - C[0]));
    const float len2 = n.LengthSq();
    // Drops triangles with almost no area and keeps the division below away from zero.
    if (len2 < 1e-6f) return false;
    // Compares the cosine between face normal and light, regardless of sign, with 0.25: faces more
    // than about 75.5 degrees off the light are too grazing to receive a shadow.
    return std::fabs(n.Dot(l) / std::sqrt(len2)) >= 0.25f;
}

// ---- Generation ----

void GRProjShadowsMgrImp::GenerateCache(GROctree* octree, GRProjShadowCache* cache,
                                        const GRProjShadowCasterInfos* infos) {
    // Works from the flags that VerifyCache left: a cleared flag means the level must be built.
    // Level 2 comes first because level 1 selects from it.
    if (cache->usFlags & GRProjShadowCache::kFlag_L1Valid) return;
    if (!(cache->usFlags & GRProjShadowCache::kFlag_L2Valid)) GenerateL2Cache(octree, cache, infos);
    if (cache->uiL2VertexCount != 0) GenerateL1Cache(cache, infos);
    // Set even when nothing was found, so an empty result is kept as well and not searched for
    // again on the next call.
    cache->usFlags |= GRProjShadowCache::kFlag_L1Valid;
}

void GRProjShadowsMgrImp::GenerateL2Cache(GROctree* octree, GRProjShadowCache* cache,
                                          const GRProjShadowCasterInfos* infos) {
    mL2Vertices.resize(kMaxL2Vertices);
    mL2Triangles.resize(kMaxL2Triangles * 3);
    mPrims.resize(kPsMaxPrims);
    mInstances.resize(kPsMaxInstances);
    // The two counters are shared by both generation steps. Each step resets them first and copies
    // them into the cache at its end.
    muiTriangleCount = muiVertexCount = 0;
    // Must be set before the two projection calls, which pass it to IsTriangleValid.
    mvLightDirection = PsLightDirection(infos);
    uint32_t instanceCount = 0;
    const uint32_t primCount = octree->GetPrimList(mPrims.data(), kPsMaxPrims, mInstances.data(), kPsMaxInstances,
                                                   infos->maReceiverPlanes, instanceCount, true);
    if (primCount || instanceCount) {
        ProjectInOctree(octree, mPrims.data(), primCount, infos);
        ProjectInOctreeInstances(octree, mInstances.data(), instanceCount, infos);
    }
    cache->FreeL2();
    if (muiTriangleCount) {
        // One block of exact size, vertices first and 6 bytes of indices per triangle after them.
        // The large working arrays stay with the manager for the next octree.
        const size_t vBytes = size_t(muiVertexCount) * sizeof(GRProjShadowCacheL2Vtx);
        const size_t tBytes = size_t(muiTriangleCount) * 6;
        uint8_t* block = new (std::nothrow) uint8_t[vBytes + tBytes];
        // If the allocation fails, the counts stay 0 from FreeL2 and the cache simply holds no
        // triangles.
        if (block) {
            std::memcpy(block, mL2Vertices.data(), vBytes);
            std::memcpy(block + vBytes, mL2Triangles.data(), tBytes);
            cache->pL2Block = block;
            cache->pL2Vertices = reinterpret_cast<GRProjShadowCacheL2Vtx*>(block);
            cache->pL2Triangles = reinterpret_cast<uint16_t*>(block + vBytes);
            cache->uiL2VertexCount = muiVertexCount;
            cache->uiL2TriangleCount = muiTriangleCount;
        } else {
            VK_LOG("shadow", "cache: no memory for %u level-2 triangles", muiTriangleCount);
        }
    }
    ++mStats.uiL2Rebuilds;
    mStats.uiL2Triangles += cache->uiL2TriangleCount;
    cache->pOctree = octree;
    // Set without regard to the outcome, so the octree query is not repeated until VerifyCache
    // clears the flag.
    cache->usFlags |= GRProjShadowCache::kFlag_L2Valid;
}

// Prim positions are stored relative to an origin, for which ProjectInOctree passes the prim's box
// centre. A count over the limit returns false before anything is written, and the caller then
// skips the whole prim.
bool GRProjShadowsMgrImp::TransformVertices(const BUVector3& origin, GRProjShadowCacheL2Vtx* out,
                                            const uint8_t* positions, unsigned count, unsigned stride,
                                            const GRProjShadowCasterInfos* infos) {
    if (count > kMaxTransformVertices) return false;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* p = positions + size_t(i) * stride;
        GRProjShadowCacheL2Vtx& v = out[i];
        v.afPos[0] = RZReadLEF32(p) + origin.x;
        v.afPos[1] = RZReadLEF32(p + 4) + origin.y;
        v.afPos[2] = RZReadLEF32(p + 8) + origin.z;
        PsProjectVertex(v, infos->mTextureMatrix);
    }
    return true;
}

bool GRProjShadowsMgrImp::TransformInstanceVertices(GRProjShadowCacheL2Vtx* out, const uint8_t* positions,
                                                    unsigned count, unsigned stride, const float* m,
                                                    const GRProjShadowCasterInfos* infos) {
    if (count > kMaxTransformVertices) return false;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* p = positions + size_t(i) * stride;
        const float q[3] = {RZReadLEF32(p), RZReadLEF32(p + 4), RZReadLEF32(p + 8)};
        float w = q[0] * m[3] + q[1] * m[7] + q[2] * m[11] + m[15];
        // The position is divided by w below; a w of 0 is replaced by 1 so that the division stays
        // defined.
        if (w == 0.0f) w = 1.0f;
        GRProjShadowCacheL2Vtx& v = out[i];
        for (int c = 0; c < 3; ++c) v.afPos[c] = (q[0] * m[c] + q[1] * m[4 + c] + q[2] * m[8 + c] + m[12 + c]) / w;
        PsProjectVertex(v, infos->mTextureMatrix);
    }
    return true;
}

bool GRProjShadowsMgrImp::AddL2Tri(GRProjShadowCacheL2Vtx* a, GRProjShadowCacheL2Vtx* b, GRProjShadowCacheL2Vtx* c) {
    // Both limits are checked before anything is written, so a refused triangle leaves no stray
    // vertices. The false travels back through the strip walk and ends it.
    if (muiVertexCount + 2 > kMaxTransformVertices || muiTriangleCount > kMaxL2Triangles - 1) return false;
    GRProjShadowCacheL2Vtx* v[3] = {a, b, c};
    for (GRProjShadowCacheL2Vtx* x : v) {
        if (x->usL2Index != kNoIndex) continue;
        // The index is set before the copy, and on the caller's vertex. A later triangle that
        // passes the same vertex finds the index and adds no second copy.
        x->usL2Index = uint16_t(muiVertexCount);
        mL2Vertices[muiVertexCount++] = *x;
    }
    uint16_t* t = &mL2Triangles[size_t(muiTriangleCount++) * 3];
    t[0] = a->usL2Index;
    // b and c change places, which undoes the swap of the strip walk: the strip 0, 1, 2, 3 is
    // stored as (0, 1, 2) and (1, 3, 2).
    t[1] = c->usL2Index;
    t[2] = b->usL2Index;
    return true;
}

void GRProjShadowsMgrImp::ProjectInOctree(const GROctree* octree, const GROctreePrim* const* prims, unsigned count,
                                          const GRProjShadowCasterInfos* infos) {
    for (unsigned i = 0; i < count; ++i) {
        const GROctreePrim& p = *prims[i];
        const uint32_t mat = octree->GetMaterialFlags(p.uiMaterial);
        if (mat & kPsMatFlag_NoProjShadows) continue;
        const bool twoSided = (mat & kPsMatFlag_TwoSided) != 0;
        const bool transparent = (p.uiFlags & 0x1) != 0;
        if (!GRIsBoxVisible(p.afCentre, p.afHalf, infos->maReceiverPlanes)) continue;
        const uint8_t* data = PsVertexData(*octree, p.uiVtxBuffer, p.uiVtxOffset, p.uiVtxStride, p.uiVtxCount);
        if (!data) continue;
        // The scratch array is reused from prim to prim; its contents hold only until the next
        // resize and transform.
        mScratch.resize(p.uiVtxCount);
        const BUVector3 origin(p.afCentre[0], p.afCentre[1], p.afCentre[2]);
        if (!TransformVertices(origin, mScratch.data(), data, p.uiVtxCount, p.uiVtxStride, infos)) continue;
        PsForEachStripTriangle(*octree, p.uiIdxBuffer, p.uiIdxOffset, p.uiIdxCount, p.uiVtxFormat, p.uiVtxCount,
                               [&](uint32_t ia, uint32_t ib, uint32_t ic) {
                                   // Vertices are not shared between the triangles of a prim.
                                   GRProjShadowCacheL2Vtx a = mScratch[ia], b = mScratch[ib], c = mScratch[ic];
                                   a.usL2Index = b.usL2Index = c.usL2Index = kNoIndex;
                                   bool front = false;
                                   // True means go on with the next triangle, so a rejected one
                                   // does not end the strip. Only a full list returns false.
                                   if (!IsTriangleValid(&a, &b, &c, twoSided, mvLightDirection, &front)) return true;
                                   if (!twoSided) return AddL2Tri(&a, &b, &c);
                                   // For two-sided materials a transparent prim stores both
                                   // windings, an opaque one only the winding that faces front: as
                                   // it is when front, turned when not. The second winding reuses
                                   // the three vertices just stored, so both together cost 3
                                   // vertices and 2 triangles.
                                   if ((transparent || front) && !AddL2Tri(&a, &b, &c)) return false;
                                   if (!(front && !transparent) && !AddL2Tri(&c, &b, &a)) return false;
                                   return true;
                               });
    }
}

void GRProjShadowsMgrImp::ProjectInOctreeInstances(const GROctree* octree, const GROctreeObjInstance* const* instances,
                                                   unsigned count, const GRProjShadowCasterInfos* infos) {
    for (unsigned i = 0; i < count; ++i) {
        const GROctreeObjInstance& in = *instances[i];
        if (!GRIsBoxVisible(in.afCentre, in.afHalf, infos->maReceiverPlanes)) continue;
        if (in.uiObject >= octree->GetObjs().size()) continue;
        const GROctreeObj& obj = octree->GetObjs()[in.uiObject];
        if (obj.uiLODCount == 0) continue;
        // LOD 0 is used at any distance; it is also the one whose materials GetPrimList examined.
        const GROctreeObjLOD& lod = obj.aLODs[0];
        const bool lodTexture = in.aiLODTexture[0] >= 0;
        for (uint32_t k = 0; k < lod.uiMeshCount; ++k) {
            if (size_t(lod.uiFirstMesh) + k >= octree->GetMeshes().size()) break;
            const GROctreeObjMesh& m = octree->GetMeshes()[lod.uiFirstMesh + k];
            const uint32_t mat = octree->GetMaterialFlags(m.uiMaterial);
            // GetPrimList keeps an instance as soon as one mesh can receive shadows, so each mesh
            // has to be tested again here.
            if (mat & kPsMatFlag_NoProjShadows) continue;
            const bool twoSided = (mat & kPsMatFlag_TwoSided) != 0;
            const bool transparent = (m.uiFlags & 0x1) != 0;
            uint32_t stride = m.uiVtxStride;
            // In this case the vertices are read with a shorter stride: 28 bytes without format
            // bit 0x2000 become 20, with it 24. The check leaves room for the 12 bytes of the
            // position.
            if (lodTexture && (m.uiFlags & 0x4)) {
                const uint32_t cut = (m.uiVtxFormat & 0x2000) ? 4 : 8;
                if (stride >= 12 + cut) stride -= cut;
            }
            const uint8_t* data = PsVertexData(*octree, m.uiVtxBuffer, m.uiVtxOffset, stride, m.uiVtxCount);
            if (!data) continue;
            mScratch.resize(m.uiVtxCount);
            if (!TransformInstanceVertices(mScratch.data(), data, m.uiVtxCount, stride, in.afMatrix, infos)) continue;
            // Vertices are shared within a mesh.
            PsForEachStripTriangle(*octree, m.uiIdxBuffer, m.uiIdxOffset, m.uiIdxCount, m.uiVtxFormat, m.uiVtxCount,
                                   [&](uint32_t ia, uint32_t ib, uint32_t ic) {
                                       // Pointers into the scratch array, so the index AddL2Tri
                                       // sets on a vertex lasts for the whole mesh. Two triangles
                                       // of a 4-vertex strip store 4 vertices here, against 6 for
                                       // a prim.
                                       GRProjShadowCacheL2Vtx* a = &mScratch[ia];
                                       GRProjShadowCacheL2Vtx* b = &mScratch[ib];
                                       GRProjShadowCacheL2Vtx* c = &mScratch[ic];
                                       bool front = false;
                                       if (!IsTriangleValid(a, b, c, twoSided, mvLightDirection, &front)) return true;
                                       if (!twoSided) return AddL2Tri(a, b, c);
                                       if ((transparent || front) && !AddL2Tri(a, b, c)) return false;
                                       if (!(front && !transparent) && !AddL2Tri(c, b, a)) return false;
                                       return true;
                                   });
        }
    }
}

// Replaces the texture-space codes in the cached level-2 vertices with codes for the view.
// Comparing against w avoids a division: x and y must lie in -w..w, z in 0..w. The level-1 indices
// are reset too, since those of an earlier rebuild refer to a list that is being replaced.
void GRProjShadowsMgrImp::UpdateClipping(GRProjShadowCacheL2Vtx* vertices, const GRProjShadowCasterInfos* infos,
                                         unsigned count) {
    const BUMatrix& m = infos->mViewProj;
    for (unsigned i = 0; i < count; ++i) {
        GRProjShadowCacheL2Vtx& v = vertices[i];
        const float p[3] = {v.afPos[0], v.afPos[1], v.afPos[2]};
        float r[4];
        for (int c = 0; c < 4; ++c) r[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
        const float x = r[0], y = r[1], z = r[2], w = r[3];
        uint32_t code = 0;
        // The bit names do not tell the side here: x = 3 with w = 2 sets UNeg. That does no harm,
        // as only a bit common to all three vertices counts.
        if (std::signbit(w - x)) code |= kPsOut_UNeg;
        if (std::signbit(w + x)) code |= kPsOut_UPos;
        if (std::signbit(w - y)) code |= kPsOut_VNeg;
        if (std::signbit(w + y)) code |= kPsOut_VPos;
        if (std::signbit(z)) code |= kPsOut_WNeg;
        if (std::signbit(w - z)) code |= kPsOut_WPos;
        v.uiOutcode = code;
        v.usL1Index = kNoIndex;
    }
}

void GRProjShadowsMgrImp::ProjectInCache(uint16_t* triangles, GRProjShadowCacheL2Vtx* vertices, unsigned vertexCount,
                                         unsigned triangleCount, const GRProjShadowCasterInfos* infos) {
    // Has to come first: the loop depends on the new outcodes and on the cleared level-1 indices.
    UpdateClipping(vertices, infos, vertexCount);
    for (unsigned t = 0; t < triangleCount; ++t) {
        const uint16_t* tri = triangles + size_t(t) * 3;
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) continue;
        GRProjShadowCacheL2Vtx* v[3] = {&vertices[tri[0]], &vertices[tri[1]], &vertices[tri[2]]};
        if (v[0]->uiOutcode & v[1]->uiOutcode & v[2]->uiOutcode) continue;
        // Leaves room for the three vertices a triangle may add. When the lists are full the loop
        // ends, and the triangles gathered so far are still used.
        if (!(muiVertexCount + 2 < kMaxL1Vertices && muiTriangleCount < kMaxL1Triangles)) break;
        uint16_t* out = &mL1Triangles[size_t(muiTriangleCount++) * 3];
        for (int k = 0; k < 3; ++k) {
            if (v[k]->usL1Index == kNoIndex) {
                v[k]->usL1Index = uint16_t(muiVertexCount);
                GRProjShadowCacheL1Vtx& o = mL1Vertices[muiVertexCount++];
                // Level 1 keeps the position alone; texture coordinates and outcodes stay in level
                // 2.
                std::memcpy(o.afPos, v[k]->afPos, sizeof(o.afPos));
            }
            out[k] = v[k]->usL1Index;
        }
    }
}

void GRProjShadowsMgrImp::GenerateL1Cache(GRProjShadowCache* cache, const GRProjShadowCasterInfos* infos) {
    mL1Vertices.resize(kMaxL2Vertices);
    mL1Triangles.resize(kMaxL2Triangles * 3);
    muiTriangleCount = muiVertexCount = 0;
    ProjectInCache(cache->pL2Triangles, cache->pL2Vertices, cache->uiL2VertexCount, cache->uiL2TriangleCount, infos);
    ++mStats.uiL1Rebuilds;
    // Nothing is in view: the counts stay 0 as VerifyCache left them, and the block is kept for a
    // later rebuild.
    if (!muiTriangleCount) return;
    const uint32_t vBytes = muiVertexCount * 12;
    const uint32_t need = vBytes + muiTriangleCount * 6;
    // The block only grows. 300 vertices and 200 triangles need 3600 + 1200 = 4800 bytes, so a
    // block of 5000 is reused as it is.
    if (cache->uiL1BlockSize < need) {
        delete[] cache->pL1Block;
        cache->pL1Block = new (std::nothrow) uint8_t[need];
        // A failed allocation records size 0, so the next rebuild tries again and does not write
        // to a null block.
        cache->uiL1BlockSize = cache->pL1Block ? need : 0;
        if (!cache->pL1Block) {
            VK_LOG("shadow", "cache: no memory for %u level-1 triangles", muiTriangleCount);
            cache->pL1Vertices = nullptr;
            cache->pL1Triangles = nullptr;
            return;
        }
    }
    std::memcpy(cache->pL1Block, mL1Vertices.data(), vBytes);
    std::memcpy(cache->pL1Block + vBytes, mL1Triangles.data(), size_t(muiTriangleCount) * 6);
    cache->pL1Vertices = reinterpret_cast<GRProjShadowCacheL1Vtx*>(cache->pL1Block);
    cache->pL1Triangles = reinterpret_cast<uint16_t*>(cache->pL1Block + vBytes);
    // The counts are set last, after the data and both pointers are in place.
    cache->uiL1VertexCount = muiVertexCount;
    cache->uiL1TriangleCount = muiTriangleCount;
    mStats.uiL1Triangles += muiTriangleCount;
}

// ---- Walk over the tree of octrees ----

void GRProjShadowsMgr::ProcessCache(GRProjShadowCache** caches, const BUSphere& sphere,
                                    const BUDynBoundingVolumeTree<GROctree>* octrees,
                                    const GRProjShadowCasterInfos* infos, float factor) {
    // Without a tree, or with an empty one, the caches are left as they are.
    const BUDbvtNode<GROctree>* root = octrees ? octrees->GetRoot() : nullptr;
    if (!root) return;
    // A growable stack: a deep tree loses no subtree.
    std::vector<const BUDbvtNode<GROctree>*> stack;
    stack.reserve(64);
    stack.push_back(root);
    while (!stack.empty()) {
        const BUDbvtNode<GROctree>* n = stack.back();
        stack.pop_back();
        const BUAABB& b = n->mBox;
        // The box is turned from corners into centre and half extents, the form GRIsBoxVisible
        // takes. A node that fails the test drops its whole subtree.
        const float c[3] = {(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
        const float e[3] = {(b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f};
        if (!GRIsBoxVisible(c, e, infos->maReceiverPlanes)) continue;
        if (!n->IsLeaf()) {
            stack.push_back(n->mpChildren[0]);
            stack.push_back(n->mpChildren[1]);
            continue;
        }
        if (n->mpUserObject && !ProcessCacheLeaf(caches, sphere, n->mpUserObject, infos, factor)) break;
    }
}

// VerifyCache has to run before GenerateCache: it picks the slot, sets the spheres and clears the
// flags of the levels to rebuild. Every path returns true, also when no slot was free, so the walk
// goes on to the remaining octrees. Octrees without flag bit 0 take no slot.
bool GRProjShadowsMgr::ProcessCacheLeaf(GRProjShadowCache** caches, const BUSphere& sphere, GROctree* octree,
                                        const GRProjShadowCasterInfos* infos, float factor) {
    if (!(octree->GetFlags() & 0x1)) return true;
    GRProjShadowCache* cache = VerifyCache(caches, sphere, octree, factor);
    if (cache) GenerateCache(octree, cache, infos);
    return true;
}
