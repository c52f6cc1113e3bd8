// The collidable's environment primitive cache: fill, reuse, sub-caches and rays.
#include "Engine/Physic/Collision/PSColPrimCache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSEnvColPrim.h"
#include "Engine/Physic/Collision/PSShape.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Platform/Os/Log.h"

// Keeps short lists of the environment triangles and primitives near one body and runs rays
// against them. Update compares a request with the stored sphere, key and map removal count; on a
// mismatch it queries the physics manager, copies the triangle pointers and has FillColPrims build
// one block holding the primitive list and the placed instance shapes. UpdateSubCache filters a
// parent's triangles but borrows its primitive list, which is valid only until the parent refills
// or releases its block. The ray methods carry one fraction f from the triangles on to the
// primitives. A count of -1 means unfilled, 0 a filled but empty list.
static_assert(sizeof(PSColBox) <= PSColPrimCache::kShapeRoom, "a box copy fits an instance's room");
static_assert(sizeof(PSColSphere) <= PSColPrimCache::kShapeRoom, "a sphere copy fits an instance's room");

namespace {

constexpr size_t kAlign = 16;

// Works because kAlign is a power of two: 20 gives 35 & ~15 = 32, and 32 stays 32.
size_t AlignUp(size_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }

// A primitive without a material passes any mask. With one, the no-collision flag rejects it, and
// otherwise at least one mask bit must be shared, so a mask of 0 rejects it too.
bool MaterialPasses(const PSEnvColMaterial* m, uint32_t mask) {
    if (!m) return true;
    return !(m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) && (m->mAttrib.uiCollisionMask & mask) != 0;
}

}  // namespace

void PSColPrimCache::Release() {
    FreeBlock();
    std::free(mppTriangles);
    mppTriangles = nullptr;
    muiTriangleCapacity = 0;
    miTriangleCount = miInstanceCount = miStaticCount = -1;
}

// Destroys and frees the block only when this cache built it; a sub-cache merely drops its
// borrowed list. The loop uses the block's own counts because Reset sets the list counts to -1
// while the block is still alive.
void PSColPrimCache::FreeBlock() {
    if (mbOwnsPrims && mpBlock) {
        for (uint32_t j = 0; j < muiBlockInstances; ++j) {
            PSEnvColPrim* p = mppPrims[muiBlockStatics + j];
            // Shape and primitive live inside the block, so their destructors are called by hand,
            // the shape first because its pointer is read from the primitive. The single free
            // below returns the memory of them all.
            if (p->pShape) p->pShape->~PSShape();
            p->~PSEnvColPrim();
        }
        std::free(mpBlock);
    }
    mpBlock = nullptr;
    mppPrims = nullptr;
    muiBlockSize = 0;
    muiBlockStatics = muiBlockInstances = 0;
    mbOwnsPrims = true;
}

// The -1 makes the next Update refill; the old block is destroyed by that fill, not here.
void PSColPrimCache::Reset() { miTriangleCount = miInstanceCount = miStaticCount = -1; }

void PSColPrimCache::SetExtraRadius(float r) {
    mfExtraRadius = r;
    // The next Update sees a stamp that differs from the removal count and refills. Until then the
    // old lists and counts stay readable.
    muiEnvStamp = 0xFFFFFFFFu;
}

// Reallocates when the array is too small or more than 64 slots too large. A count of 100 gives
// 132 slots, kept for later counts from 68 to 132. The old array is freed before the copy, so src
// must not point into it.
bool PSColPrimCache::SetTriangles(PSEnvColTriangle* const* src, uint32_t count) {
    if (count > muiTriangleCapacity || muiTriangleCapacity > count + 64) {
        std::free(mppTriangles);
        muiTriangleCapacity = 0;
        mppTriangles = static_cast<PSEnvColTriangle**>(std::malloc(sizeof(PSEnvColTriangle*) * (count + 32)));
        if (!mppTriangles) {
            VK_LOG("physics", "primitive cache: no memory for %u triangles", count);
            miTriangleCount = 0;
            return false;
        }
        muiTriangleCapacity = count + 32;
    }
    // UpdateSubCache may pass a null src with a count of 0, so the copy is skipped then.
    if (count) std::memcpy(mppTriangles, src, sizeof(PSEnvColTriangle*) * count);
    miTriangleCount = int32_t(count);
    return true;
}

void PSColPrimCache::Update(const BUSphere& sphere, const uint32_t* mask, uint32_t key) {
    ++muiUpdates;
    // The lists point at data kept elsewhere, so a change in the number of removed maps forces a
    // refill.
    const uint32_t stamp = gpPhysicMgrPtr ? gpPhysicMgrPtr->GetMapRemovalCount() : 0u;
    // Only the key is compared, not *mask, so a caller that passes a mask needs a key that changes
    // with it.
    if (miTriangleCount != -1 && key == muiFillKey && muiEnvStamp == stamp) {
        // r is how far the requested sphere may drift inside the stored one. A request of radius 1
        // with no extra radius is stored as 1.5, so it is reused while its centre has moved less
        // than 0.5. A larger request makes r negative, which must be ruled out before squaring.
        const float r = mSphere.radius - sphere.radius;
        if (r >= 0.0f && (mSphere.center - sphere.center).LengthSq() < r * r) return;
    }
    ++muiFills;
    muiFillKey = key;
    mSphere = BUSphere(sphere.center, sphere.radius + mfExtraRadius + kMargin);
    muiEnvStamp = stamp;

    // One more room than kept in each list tells a truncated fill from a full one.
    PSEnvColTriangle* tris[kMaxTriangles + 1];
    PSEnvColPrimInstances* insts[kMaxInstances + 1];
    PSEnvColPrim* prims[kMaxPrims + 1];
    PSGetPrimInSphere q;
    q.sphere = mSphere;
    q.uiMask = mask ? *mask : key;
    q.ppTriangles = tris;
    q.uiTriangleCapacity = kMaxTriangles + 1;
    q.ppInstances = insts;
    q.uiInstanceCapacity = kMaxInstances + 1;
    q.ppPrims = prims;
    q.uiPrimCapacity = kMaxPrims + 1;
    uint32_t nT = 0, nP = 0, nI = 0;
    if (gpPhysicMgrPtr) gpPhysicMgrPtr->GetPrimitivesInSphere(q, 8, nT, nP, nI);
    if (nT > kMaxTriangles || nP > kMaxPrims || nI > kMaxInstances)
        VK_LOG("physics", "primitive cache at (%.2f %.2f %.2f) r %.2f full: kept %u of %u+ triangles, %u of %u+ "
               "primitives, %u of %u+ instances", double(mSphere.center.x), double(mSphere.center.y),
               double(mSphere.center.z), double(mSphere.radius), kMaxTriangles < nT ? kMaxTriangles : nT, nT,
               kMaxPrims < nP ? kMaxPrims : nP, nP, kMaxInstances < nI ? kMaxInstances : nI, nI);
    // The extra slot served only to detect overflow, so its entry is dropped here.
    if (nT > kMaxTriangles) nT = kMaxTriangles;
    if (nP > kMaxPrims) nP = kMaxPrims;
    if (nI > kMaxInstances) nI = kMaxInstances;
    SetTriangles(tris, nT);
    FreeBlock();
    // FillColPrims takes no counts but reads them through the getters, so both must be set before
    // the call.
    miStaticCount = int32_t(nP);
    miInstanceCount = int32_t(nI);
    FillColPrims(insts, prims);
}

// The block starts with the pointer list, statics first and then instances, rounded up to 16
// bytes. One slot per instance follows: a primitive and kShapeRoom bytes for its shape. Statics
// stay pointers to the originals, while instances become private copies placed in the world.
void PSColPrimCache::FillColPrims(PSEnvColPrimInstances** instances, PSEnvColPrim** statics) {
    // The bits belong to the old instance shapes; the new ones have not been precalculated yet.
    muiPrecalcBits = 0;
    FreeBlock();
    const uint32_t ns = GetStaticPrimCount(), ni = GetInstancePrimCount();
    if (ns == 0 && ni == 0) return;
    const size_t listBytes = AlignUp(sizeof(PSEnvColPrim*) * (ns + ni));
    const size_t slot = AlignUp(sizeof(PSEnvColPrim)) + kShapeRoom;
    const size_t size = listBytes + slot * ni;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding.
    mpBlock = static_cast<unsigned char*>(std::aligned_alloc(kAlign, AlignUp(size)));
    if (!mpBlock) {
        VK_LOG("physics", "primitive cache: no memory for %u primitives", ns + ni);
        // Zero counts keep callers from walking the null list.
        miStaticCount = miInstanceCount = 0;
        return;
    }
    muiBlockSize = uint32_t(size);
    mbOwnsPrims = true;
    mppPrims = reinterpret_cast<PSEnvColPrim**>(mpBlock);
    for (uint32_t i = 0; i < ns; ++i) mppPrims[i] = statics[i];
    uint32_t made = 0;
    for (uint32_t j = 0; j < ni; ++j) {
        unsigned char* at = mpBlock + listBytes + slot * j;
        PSEnvColPrim* p = new (at) PSEnvColPrim;
        const PSEnvColPrim* tmpl = instances[j] ? instances[j]->pPrim : nullptr;
        if (tmpl && tmpl->pShape) {
            // Copy builds the shape in the room behind the primitive. The asserts at the top check
            // that room for boxes and spheres; another shape type used here must fit it as well.
            p->pShape = tmpl->pShape->Copy(nullptr, at + AlignUp(sizeof(PSEnvColPrim)));
            if (p->pShape) p->pShape->SetTransform(instances[j]->mWorld);
        }
        if (tmpl) p->pMaterial = tmpl->pMaterial;
        // An instance without a template or shape still gets an entry, so entry ns + j matches
        // instance j. The ray loop skips entries with no shape.
        mppPrims[ns + made++] = p;
    }
    miInstanceCount = int32_t(made);
    muiBlockStatics = ns;
    muiBlockInstances = made;
}

void PSColPrimCache::UpdateSubCache(const PSColPrimCache& parent) {
    const float r = mSphere.radius + mfExtraRadius + kMargin;
    const BUVector3 c = mSphere.center;
    // Kept triangles are gathered in the parent's order; at most the parent's count.
    const uint32_t n = parent.GetTriangleCount();
    PSEnvColTriangle** kept = n ? static_cast<PSEnvColTriangle**>(std::malloc(sizeof(PSEnvColTriangle*) * n)) : nullptr;
    uint32_t k = 0;
    // If the allocation failed, kept is null and the sub-cache ends up with no triangles.
    for (uint32_t i = 0; kept && i < n; ++i)
        if (PSRequestUtils::TestSphereVsTriangle(*parent.mppTriangles[i], c, r)) kept[k++] = parent.mppTriangles[i];
    SetTriangles(kept, k);
    std::free(kept);
    // Must come before the borrowing below, since it clears the list pointer and sets the
    // ownership flag back to true.
    FreeBlock();
    mppPrims = parent.mppPrims;
    mbOwnsPrims = false;
    miInstanceCount = parent.miInstanceCount;
    miStaticCount = parent.miStaticCount;
    // This is a snapshot: bits that either cache sets later do not show in the other.
    muiPrecalcBits = parent.muiPrecalcBits;
}

bool PSColPrimCache::CheckRayIntersectionWithEnvColPrim(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& f) {
    const uint32_t ns = GetStaticPrimCount(), total = ns + GetInstancePrimCount();
    bool hit = false;
    BUMatrix identity;
    identity.SetIdentity();
    const BUFrame* frame = gpPhysicMgrPtr ? &gpPhysicMgrPtr->GetIdentityFrame() : nullptr;
    // f is both limit and result, so a shape tested later has to respect the fraction already
    // found.
    for (uint32_t i = 0; mppPrims && i < total; ++i) {
        PSEnvColPrim* p = mppPrims[i];
        if (!p || !p->pShape || !MaterialPasses(p->pMaterial, in.uiEnvMask)) continue;
        if (i >= ns) {
            const uint32_t j = i - ns;
            // Instance shapes are precalculated on the first ray that reaches them, with one bit
            // each for the first 32. Any beyond that would be precalculated on each ray.
            if (j >= 32 || !(muiPrecalcBits & (1u << j))) {
                // Taken as a copy because PrecalcData writes the shape's own transform while
                // reading this one as the parent.
                const BUMatrix world = p->pShape->GetTransform();
                p->pShape->PrecalcData(frame, &world, identity, false);
                if (j < 32) muiPrecalcBits |= 1u << j;
            }
        }
        if (!p->pShape->TestColPrimRayIntersection(in, out, f)) continue;
        hit = true;
        out.iPrimitive = -1;
        out.uiMask = p->pMaterial ? p->pMaterial->mAttrib.uiCollisionMask : 0u;
        out.iMaterial = -1;
        out.hEnvironment = 0xFFFFFFFFu;
        if (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) break;
    }
    return hit;
}

void PSColPrimCache::CheckRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& f,
                                          PSEnvColMaterial*& material, RayIntersectResults_e& kind,
                                          BUVector3& scratch) {
    auto test = in.fRadius > 0.0f ? &PSRequestUtils::CheckRayIntersectionWithRadius
                                  : &PSRequestUtils::CheckRayIntersectionNoRadius;
    const uint32_t n = GetTriangleCount();
    if (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) {
        for (uint32_t i = 0; i < n; ++i) {
            if (test(*mppTriangles[i], in, out, f, material, scratch)) {
                kind = kRayResult_Env;
                return;
            }
        }
        // A hit that the caller already recorded is enough in this mode, so the primitives are not
        // tested.
        if (kind == kRayResult_Env) return;
        if (CheckRayIntersectionWithEnvColPrim(in, out, f)) kind = kRayResult_Env;
        return;
    }
    if (in.uiFlags & PSRayIntersectIn::kFlag_ReportEnv) {
        GOGameObj* target = PSRaycastMgrBC::ResolveRequester(in.hRequester, false);
        if (target && target->GetLogicInstance()) {
            for (uint32_t i = 0; i < n; ++i) {
                PSEnvColTriangle* tri = mppTriangles[i];
                // Starts null for each triangle so that a hit without a material does not report
                // the previous one's.
                PSEnvColMaterial* hitMaterial = nullptr;
                if (!test(*tri, in, out, f, hitMaterial, scratch)) continue;
                kind = kRayResult_Env;
                PSRayIntersectionOut msg;
                msg.vPoint = out.vPoint;
                msg.vNormal = out.vNormal;
                msg.iPrimitive = out.iPrimitive;
                msg.uiMask = out.uiMask;
                msg.fFraction = f;
                msg.iResult = 2;
                msg.uiRequest = in.uiRequest;
                msg.uiUser = in.uiUser;
                msg.uiTriangle = i;
                if (hitMaterial) {
                    material = hitMaterial;
                    if (hitMaterial->pMap) {
                        PSCollisionMap* map = static_cast<PSCollisionMap*>(hitMaterial->pMap);
                        msg.hEnvironment = map->hEnvironment;
                        msg.iMaterial = map->GetMaterialIndex(hitMaterial);
                        // Replaces the index in this cache, which changes with each fill, by the
                        // triangle's index in its map.
                        msg.uiTriangle = map->GetTriangleIndex(tri);
                    }
                    msg.hObject = 0xFFFFFFFFu;
                }
                target->GetLogicInstance()->SendMessage(kMsg_RayHitEnvPrim, &msg);
                // Restores the full ray so that farther triangles are reported too. Messages
                // therefore follow list order, not distance.
                f = 1.0f;
            }
        }
    } else {
        for (uint32_t i = 0; i < n; ++i)
            if (test(*mppTriangles[i], in, out, f, material, scratch)) kind = kRayResult_Env;
    }
    if (CheckRayIntersectionWithEnvColPrim(in, out, f)) kind = kRayResult_Env;
}

bool PSColPrimCache::CheckRayIntersectionNoRadius(const PSRayIntersectIn& in, PSRayIntersectOut& out,
                                                  PSEnvColMaterial*& material, BUVector3& scratch) {
    float f = 1.0f;
    out.hObject = 0xFFFFFFFFu;
    bool hit = false;
    const uint32_t n = GetTriangleCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (!PSRequestUtils::CheckRayIntersectionNoRadius(*mppTriangles[i], in, out, f, material, scratch)) continue;
        hit = true;
        // An index into this cache's list, good until the next fill. A later primitive hit
        // overwrites it with -1.
        out.iPrimitive = int32_t(i);
        if (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) return true;
    }
    if (CheckRayIntersectionWithEnvColPrim(in, out, f)) hit = true;
    return hit;
}
