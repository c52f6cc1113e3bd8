// The crawl sphere's object cache: registrations and the once-a-frame box-face triangles.
#include "Engine/Physic/ObjEnvPrimCache.h"

#include <cmath>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

namespace {
ObjEnvPrimCache sObjPrimCache;

// A zero-length vector gives a zero normal instead of a division by zero, so a collapsed triangle
// ends up with zero planes.
BUVector3 SafeNormal(const BUVector3& v) {
    const float l = v.Length();
    return l > 0.0f ? v * (1.0f / l) : BUVector3(0.0f, 0.0f, 0.0f);
}
}  // namespace

ObjEnvPrimCache* gpSphereOnWallObjs = &sObjPrimCache;

const uint32_t ObjEnvPrimCache::suiFaceDef[6][4] = {
    {6, 7, 3, 2}, {4, 0, 1, 5}, {3, 7, 5, 1}, {6, 2, 0, 4}, {2, 3, 1, 0}, {7, 6, 4, 5},
};

// Each triangle points at the material inside its own entry for good, so Register only has to
// change the mask there. These pointers into the object are a reason it must not be copied.
ObjEnvPrimCache::ObjEnvPrimCache() {
    for (ObjEnvPrimEntry& e : maEntries) {
        for (PSEnvColTriangle& t : e.aTriangles) t.pMaterial = &e.mMaterial;
    }
}

// 0x80000001 stands for the owner of the current logic instance, so its result depends on when it
// is asked. Null means that the handle has no object now.
GOGameObj* ObjEnvPrimCache::Resolve(uint32_t handle) {
    if (handle == 0x80000001u) {
        GLLogicInstance* li = GLLogicMgrBC::GetCurrentLogicInstance();
        return li ? li->GetOwner() : nullptr;
    }
    if (handle == 0x80000006u || handle == kNoObject) return nullptr;
    return GOGameObjMgrBC::GetObjEx(handle, nullptr, nullptr, GameObjectTypes_e(0x108), true, true);
}

void ObjEnvPrimCache::FreeEntry(ObjEnvPrimEntry& e) {
    e.hObject = kNoObject;
    e.uiTriangleCount = 0;
    // The guard keeps the unsigned count from wrapping below zero.
    if (muiRegistered) --muiRegistered;
}

// Dead entries are purged only when the count has reached the maximum; the count is then rebuilt
// from the survivors, so 3 dead out of 32 leave 29.
void ObjEnvPrimCache::Register(GOGameObj* object, uint32_t mask, uint32_t faces) {
    if (!object) return;
    Lock();
    if (muiRegistered == kMaxEntries) {
        uint32_t alive = 0;
        for (ObjEnvPrimEntry& e : maEntries) {
            if (e.hObject == kNoObject) continue;
            if (Resolve(e.hObject)) ++alive;
            else e.hObject = kNoObject;
        }
        muiRegistered = alive;
        if (alive == kMaxEntries) {
            VK_LOG("wallcrawl", "object cache full: %08X not registered", object->GetHandle());
            Unlock();
            return;
        }
    }
    const uint32_t h = object->GetHandle();
    ObjEnvPrimEntry* free = nullptr;
    for (ObjEnvPrimEntry& e : maEntries) {
        if (e.hObject == h) {
            Unlock();
            return;
        }
        // The scan goes on after the first free slot, because the same handle may still stand in a
        // later one.
        if (!free && e.hObject == kNoObject) free = &e;
    }
    if (free) {
        free->hObject = h;
        free->mMaterial.mAttrib.uiCollisionMask = mask;
        free->uiFaceMask = faces;
        // The entry offers no triangles until the next refresh; if this frame's refresh has
        // already run, that is in a later frame.
        free->uiTriangleCount = 0;
        ++muiRegistered;
        VK_LOG("wallcrawl", "object %08X registered: mask %08X faces %08X, %u objects", h, mask, faces, muiRegistered);
    }
    Unlock();
}

void ObjEnvPrimCache::Unregister(GOGameObj* object) {
    if (!object) return;
    Lock();
    const uint32_t h = object->GetHandle();
    for (ObjEnvPrimEntry& e : maEntries) {
        if (e.hObject != h) continue;
        FreeEntry(e);
        VK_LOG("wallcrawl", "object %08X unregistered, %u objects", h, muiRegistered);
        // Register keeps a handle from standing twice, so the first match is the only one.
        break;
    }
    Unlock();
}

// Takes no lock itself. The result points into the fixed entry array, and the slot can later be
// freed or given to another object.
const ObjEnvPrimCache::ObjEnvPrimEntry* ObjEnvPrimCache::Find(GOGameObj* object) {
    if (!object) return nullptr;
    const uint32_t h = object->GetHandle();
    for (const ObjEnvPrimEntry& e : maEntries)
        if (e.hObject == h) return &e;
    return nullptr;
}

void ObjEnvPrimCache::Clear() {
    Lock();
    for (ObjEnvPrimEntry& e : maEntries) {
        e.hObject = kNoObject;
        e.uiTriangleCount = 0;
    }
    muiRegistered = 0;
    muiTriangleCount = 0;
    // Resetting the frame lets the next Update rebuild even within the frame already handled.
    muiLastUpdateFrame = 0xFFFFFFFFu;
    Unlock();
}

// Without an engine the frame stays 0, so after the first refresh further calls do nothing until
// Clear.
void ObjEnvPrimCache::Update() { Update(gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : 0u); }

// Only equality with the last frame skips the work, so a lower number also rebuilds. The flat list
// is refilled from its start; entries beyond muiTriangleCount may be stale and must not be read.
void ObjEnvPrimCache::Update(uint32_t frame) {
    if (frame == muiLastUpdateFrame) return;
    muiLastUpdateFrame = frame;
    uint32_t n = 0;
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        ObjEnvPrimEntry& e = maEntries[i];
        if (e.hObject == kNoObject) continue;
        GOGameObj* o = Resolve(e.hObject);
        PSRigidBodyGO* body = o ? o->GetPhysic() : nullptr;
        PSObjColPrim* box = nullptr;
        if (body) {
            PSColModelBC& model = body->GetColModel();
            for (uint32_t k = 0; k < model.GetNbPrim() && !box; ++k) {
                PSObjColPrim* p = model.GetPrim(k);
                if (p && p->GetShape() && p->GetShape()->GetType() == kCMColPrimType_Box) box = p;
            }
        }
        if (!box) {
            // An object that is gone, has no body or has no box primitive loses its registration
            // here, and must be registered again to come back.
            FreeEntry(e);
            continue;
        }
        ComputeEntryPrims(i, box, o->GetWorldMatrix());
        // At most 12 triangles from each of 32 entries, so n cannot pass kMaxTriangles.
        for (uint32_t t = 0; t < e.uiTriangleCount; ++t) mapTriangles[n++] = &e.aTriangles[t];
    }
    muiTriangleCount = n;
    VK_LOG("wallcrawl", "object cache refresh frame %u: %u objects, %u triangles", frame, muiRegistered, n);
}

void ObjEnvPrimCache::ComputeEntryPrims(uint32_t entry, PSObjColPrim* box, const BUMatrix& M) {
    if (entry >= kMaxEntries || !box || !box->GetShape() || box->GetShape()->GetType() != kCMColPrimType_Box) return;
    ObjEnvPrimEntry& e = maEntries[entry];
    BUMatrix frame;
    if (box->GetFrame()) frame = box->GetFrame()->mMatrix;
    else frame.SetIdentity();
    BUMatrix w;
    // The box's local placement is applied first, then its frame, or identity if it has none, and
    // the object's matrix M last.
    box->mLocal.Multiply(w, frame);
    w.Multiply(w, M);
    const BUVector3 h = static_cast<const PSColBox*>(box->GetShape())->GetHalfExtents();
    BUVector3 corners[8];
    for (uint32_t k = 0; k < 8; ++k) {
        // The bits of k choose the signs: k = 5 has bits 0 and 2 set and gives (+h.x, -h.y, +h.z).
        const BUVector3 local((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z);
        w.TransformPoint(corners[k], local);
    }
    uint32_t t = 0;
    for (uint32_t j = 0; j < 6; ++j) {
        // Only bits 0 to 5 count. A mask of 0x5 picks +y and +x and yields 4 triangles; 0 yields
        // none but keeps the entry registered.
        if (!(e.uiFaceMask & (1u << j))) continue;
        const uint32_t* c = suiFaceDef[j];
        // The two triangles split the face along the diagonal from its first to its third corner
        // and keep the face's winding.
        ComputePrimFromPoints(e.aTriangles[t++], corners[c[0]], corners[c[1]], corners[c[2]]);
        ComputePrimFromPoints(e.aTriangles[t++], corners[c[0]], corners[c[2]], corners[c[3]]);
    }
    e.uiTriangleCount = t;
}

void ObjEnvPrimCache::ComputePrimFromPoints(PSEnvColTriangle& t, const BUVector3& a, const BUVector3& b,
                                            const BUVector3& c) {
    t.av[0] = a;
    t.av[1] = b;
    t.av[2] = c;
    // The corner order decides which side the triangle faces; swapping two corners flips the
    // normal.
    t.vNormal = SafeNormal((a - b) ^ (a - c));
    // Points on the plane satisfy vNormal.Dot(p) + fD = 0; the edge planes below use the same
    // form.
    t.fD = -t.vNormal.Dot(a);
    for (uint32_t i = 0; i < 3; ++i) {
        const BUVector3& vi = t.av[i];
        // For normal (0, 1, 0) and an edge from (-1, 1, 1) to (1, 1, 1) the difference is (-2, 0,
        // 0) and the cross product points to +z, away from a third corner at z = -1.
        const BUVector3 n = SafeNormal(t.vNormal ^ (vi - t.av[(i + 1) % 3]));
        t.aEdgePlanes[i] = BUPlane(n, -n.Dot(vi));
    }
}
