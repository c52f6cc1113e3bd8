// Facade entries of collision: the materials of a level environment, the collision primitives of
// an object (its own body's primitives, then one per ragdoll part), the key primitive, the ray
// against chosen objects, the environment triangles in a view and the sphere-on-wall register.
#include <cfloat>
#include <cstring>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Math/BUPlane.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Graphics/GRCameraBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

// Serialises the facade's requests to drop contact points of a primitive whose flags changed.
BUCriticalSection sRefreshManifoldCS;

// Upper bound for the package half of an environment handle. That half is 16 bits wide and could
// reach 65535, so values from 4096 up are refused before any package lookup.
constexpr uint32_t kMaxEnvPackageIndex = 4095;
// Answer of ColPrimGetShape when no match has the primitive with a shape attached.
constexpr uint32_t kNoPrimShape = 5;
// Answer of ColPrimGetParentBoneID when there is no primitive to read. A frame index whose low
// byte is 255 reads the same to the caller.
constexpr uint32_t kNoBone = 255;

// The collision map of an environment handle (package in the high 16 bits), or null.
PSCollisionMapBC* MapOf(EnvironmentHandle env) {
    // A handle of 0x00030002 splits into package 3 and map index 2. The all-ones handle gives
    // package 65535 and ends as null at the range check.
    const uint32_t package = env >> 16;
    if (package > kMaxEnvPackageIndex || gpPackageMgrPtr == nullptr) return nullptr;
    PKPackage* pkg = gpPackageMgrPtr->GetPackage(package);
    return pkg != nullptr ? pkg->GetCollisionMap(env & 0xFFFFu) : nullptr;
}

// Null stands for each failed step alike: package out of range, no package, no map, no material.
// Callers need a single test before they use the material.
PSEnvColMaterial* ColMaterialOf(EnvironmentHandle env, uint32_t material) {
    PSCollisionMapBC* m = MapOf(env);
    return m != nullptr ? m->GetMaterial(material) : nullptr;
}

// One primitive by its combined index: below the own body's count a primitive of the own body,
// from there the first primitive of ragdoll part (index - count).
struct ColPrimRef {
    // The body that holds pPrim, either the own body or a ragdoll part. Marks, mass and the broad
    // phase handle are taken from this one, not from the object.
    PSRigidBody* pBody = nullptr;
    PSObjColPrim* pPrim = nullptr;
    // Index inside pBody, not the combined index the caller gave. It is 0 for a ragdoll part,
    // since only the first primitive of a part can be reached.
    uint32_t uiInBody = 0;
    // Separates own body from ragdoll part after the lookup, because some flag changes refresh
    // contacts for the own body alone.
    bool bOwn = false;
};

// With 3 primitives on the own body, index 2 is own primitive 2 and index 4 is the first primitive
// of part 1. Without an own body the count is 0, so index 0 already means part 0. Use r only after
// a true result: it may have been filled with a null primitive when the answer is false.
bool ResolveColPrim(GOGameObj& o, uint32_t index, ColPrimRef& r) {
    PSRigidBodyGO* own = o.GetPhysic();
    const uint32_t n = own != nullptr ? own->GetColModel().GetNbPrim() : 0;
    if (index < n) {
        r = ColPrimRef{own, own->GetColModel().GetPrim(index), index, true};
        return r.pPrim != nullptr;
    }
    const PSPrimGroup* group = o.GetPrimGroup();
    if (group == nullptr) return false;
    // The own-body branch has returned for index < n, so this subtraction cannot wrap below zero.
    PSRigidBodyPrim* part = group->GetMember(index - n);
    // A part without primitives fails the lookup but keeps its place in the numbering, so the
    // parts after it do not shift down.
    if (part == nullptr || part->GetColModel().GetNbPrim() == 0) return false;
    r = ColPrimRef{part, part->GetColModel().GetPrim(0), 0, false};
    return r.pPrim != nullptr;
}

// A primitive of the own body only.
PSObjColPrim* OwnPrim(GOGameObj& o, uint32_t index) {
    PSRigidBodyGO* b = o.GetPhysic();
    return b != nullptr ? b->GetColModel().GetPrim(index) : nullptr;
}

// Drops the contact points of the primitive that its new flags no longer allow.
void RefreshManifolds(const ColPrimRef& r) {
    // The lock is released by hand at the end. A return added in between would leave it held and
    // block the next flag change that needs a refresh.
    sRefreshManifoldCS.Enter();
    void* handle = r.pBody->GetRigidBodyBroadPhaseHandle();
    // A body without a broad phase handle is passed over, and the lock is still released below.
    if (handle != nullptr && gpPhysicMgrPtr != nullptr)
        gpPhysicMgrPtr->GetBroadPhase().RefreshPhysicManifolds(static_cast<PSBroadPhaseHandle*>(handle), r.uiInBody,
                                                                r.pPrim);
    sRefreshManifoldCS.Leave();
}

// The body rebuilds its primitive data before its next use.
void MarkBody(PSRigidBody& b) { b.AddFlags(PSRigidBody::kPhys_TransformChanged); }

// After a primitive's bit 0 changed: active bits, placement and mass anew.
void RenewActivePrims(PSRigidBody& b) {
    // Works from the flags as they now stand, so callers write uiFlags first and call this
    // afterwards.
    b.GetColModel().CalculateBitFields();
    MarkBody(b);
    // The total stays the same and is only spread anew over the primitives. A mass of zero or
    // less, or of FLT_MAX and above, is left as it is.
    const float m = b.GetMass();
    if (m > 0.0f && m < FLT_MAX) b.DistributeMassOverPrimitives(m);
}

// The first match that has primitive index: fn(reference) answers the getter.
template <class Fn>
uint32_t FirstPrimWord(GameObjHandle h, GetObjParams* p, uint32_t index, Fn&& fn) {
    // Passing null starts the walk over the matches, and passing the last object continues it.
    // Objects where the index leads to no primitive are passed over. The final 0 cannot be told
    // apart from a primitive whose word is 0.
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        ColPrimRef r;
        if (ResolveColPrim(*o, index, r)) return fn(*r.pPrim);
    }
    return 0u;
}

// Every match that has primitive index.
template <class Fn>
void EachPrim(GameObjHandle h, GetObjParams* p, uint32_t index, Fn&& fn) {
    // Hands over the whole reference and not just the primitive, because the setters also need the
    // body to mark and the index for the contact refresh. Matches without the primitive are
    // skipped silently.
    ForEach<GOGameObj>(h, p, [&](GOGameObj& o) {
        ColPrimRef r;
        if (ResolveColPrim(o, index, r)) fn(r);
    });
}

// The refresh rules of the flag families.
enum class Refresh { kNever, kAlways, kOwnWhenChanged };

// word |= flags or word &= ~flags on the primitive's word `field`; marks when changed.
void ChangeWord(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags, uint32_t PSObjColPrim::*field,
                bool add, bool mark, Refresh refresh) {
    // The member pointer selects which flag word of the primitive is edited, so the object,
    // environment and disable families share this one routine.
    EachPrim(h, p, index, [&](const ColPrimRef& r) {
        uint32_t& w = r.pPrim->*field;
        const uint32_t before = w;
        // With a word of 0x6 and flags of 0x3, adding gives 0x7 and removing gives 0x4.
        w = add ? (w | flags) : (w & ~flags);
        // Setting bits that are already set, or clearing bits that are already clear, counts as no
        // change and does not mark the body.
        const bool changed = w != before;
        if (mark && changed) MarkBody(*r.pBody);
        // kAlways refreshes even when the word stayed the same, and for ragdoll parts too.
        // kOwnWhenChanged needs both a real change and a primitive of the own body. The refresh
        // comes after the word is written, so contacts are judged by the new flags.
        if (refresh == Refresh::kAlways || (refresh == Refresh::kOwnWhenChanged && changed && r.bOwn))
            RefreshManifolds(r);
    });
}

}  // namespace

// Materials.

void GLAPIPhysic::ColMaterialAddFlags(EnvironmentHandle env, uint32_t material, uint32_t flags) {
    PSCollisionMapBC* m = MapOf(env);
    if (m == nullptr) return;
    // A material that is not found counts as having no flags yet, and the request still goes on to
    // the map. ColMaterialRemoveFlags returns in that case.
    const PSEnvColMaterial* mat = m->GetMaterial(material);
    // The changed bit belongs to the map, which sets it itself.
    m->ColMaterialSetFlags(material, (flags & ~PSEnvColMaterial::kFlag_Changed) | (mat ? mat->mAttrib.uiFlags : 0u));
}

// The map's setter takes the complete new word, so the current flags are read here first and the
// reduced word is handed back.
void GLAPIPhysic::ColMaterialRemoveFlags(EnvironmentHandle env, uint32_t material, uint32_t flags) {
    PSCollisionMapBC* m = MapOf(env);
    const PSEnvColMaterial* mat = m != nullptr ? m->GetMaterial(material) : nullptr;
    if (mat == nullptr) return;
    // The changed bit is taken out of the removal mask, so a caller who passes it cannot clear it:
    // the word given to the map keeps the bit as it was.
    m->ColMaterialSetFlags(material, mat->mAttrib.uiFlags & ~(flags & ~PSEnvColMaterial::kFlag_Changed));
}

// Writes straight into the material, while the flag entries go through the map's own setters. An
// unknown material is ignored.
void GLAPIPhysic::ColMaterialSetParams(EnvironmentHandle env, uint32_t material, const PSColMaterialParams& params) {
    PSEnvColMaterial* mat = ColMaterialOf(env, material);
    if (mat == nullptr) return;
    mat->fFriction = params.fFriction;
    mat->fRestitution = params.fRestitution;
    mat->fRestitutionWeight = params.fRestitutionWeight;
    // Only the low 16 bits are kept: 0x12345 is stored as 0x2345, and ColMaterialGetParams then
    // returns 0x2345.
    mat->uiSurfaceId = uint16_t(params.uiSurfaceId);
}

// When the material is not found, params keeps what the caller had in it, so preset it if the
// lookup may fail.
void GLAPIPhysic::ColMaterialGetParams(EnvironmentHandle env, uint32_t material, PSColMaterialParams& params) {
    const PSEnvColMaterial* mat = ColMaterialOf(env, material);
    if (mat == nullptr) return;
    params.fFriction = mat->fFriction;
    params.fRestitution = mat->fRestitution;
    params.fRestitutionWeight = mat->fRestitutionWeight;
    params.uiSurfaceId = mat->uiSurfaceId;
}

int32_t GLAPIPhysic::ColMaterialFindIndexFromCRC(EnvironmentHandle env, uint32_t crc) {
    const uint32_t package = env >> 16;
    // The value 0xFFFFFFFF is answered as not found without a search. The package test matches the
    // one in MapOf, but here the package itself does the lookup, with the low 16 bits of the
    // handle as map index.
    if (crc == 0xFFFFFFFFu || package > kMaxEnvPackageIndex || gpPackageMgrPtr == nullptr) return -1;
    const PKPackage* pkg = gpPackageMgrPtr->GetPackage(package);
    return pkg != nullptr ? pkg->FindColMatIndexFromCRC(env & 0xFFFFu, crc) : -1;
}

void GLAPIPhysic::ColMaterialAddCollisionFlags(EnvironmentHandle env, uint32_t material, uint32_t flags) {
    PSCollisionMapBC* m = MapOf(env);
    const PSEnvColMaterial* mat = m != nullptr ? m->GetMaterial(material) : nullptr;
    if (mat == nullptr) return;
    // The setter replaces the whole mask, so the existing bits are merged in here. Passing flags
    // alone would drop them.
    m->ColMaterialSetCollisionFlags(material, mat->mAttrib.uiCollisionMask | flags);
}

void GLAPIPhysic::ColMaterialRemoveCollisionFlags(EnvironmentHandle env, uint32_t material, uint32_t flags) {
    PSCollisionMapBC* m = MapOf(env);
    const PSEnvColMaterial* mat = m != nullptr ? m->GetMaterial(material) : nullptr;
    if (mat == nullptr) return;
    // With a mask of 0xF, removing 0x5 leaves 0xA.
    m->ColMaterialSetCollisionFlags(material, mat->mAttrib.uiCollisionMask & ~flags);
}

// An answer of 0 means either an empty mask or a material that could not be found.
uint32_t GLAPIPhysic::ColMaterialGetCollisionFlags(EnvironmentHandle env, uint32_t material) {
    const PSEnvColMaterial* mat = ColMaterialOf(env, material);
    return mat != nullptr ? mat->mAttrib.uiCollisionMask : 0u;
}

// Primitives.

uint32_t GLAPIPhysic::ColPrimGetFlags(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return FirstPrimWord(h, p, index, [](const PSObjColPrim& c) { return c.uiFlags; });
}

// Counts the primitives of the first match that has an own body. Ragdoll parts are not included,
// yet they can be addressed from this number on: after an answer of 3, index 3 names the first
// part.
uint32_t GLAPIPhysic::ColPrimGetNb(GameObjHandle h, GetObjParams* p) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o))
        if (const PSRigidBodyGO* b = o->GetPhysic()) return b->GetColModel().GetNbPrim();
    return 0u;
}

void GLAPIPhysic::ColPrimGetDim(GameObjHandle h, GetObjParams* p, uint32_t index, BUVector3& dim) {
    // Cleared before the search, so the caller reads zeros when no match has a sphere or box at
    // this index.
    dim = BUVector3(0.0f, 0.0f, 0.0f);
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        ColPrimRef r;
        if (!ResolveColPrim(*o, index, r)) continue;
        const PSShape* s = r.pPrim->GetShape();
        if (s == nullptr) continue;
        if (s->GetType() == kCMColPrimType_Sphere) {
            // A sphere fills x only: a radius of 0.5 comes back as (0.5, 0, 0).
            dim.x = static_cast<const PSColSphere*>(s)->GetRadius();
            return;
        }
        if (s->GetType() == kCMColPrimType_Box) {
            // These are half extents, so a box 2 units wide reports 1 on that axis.
            dim = static_cast<const PSColBox*>(s)->GetHalfExtents();
            return;
        }
        // Planes and the shapes without dimension values here move on to the next match.
    }
}

void GLAPIPhysic::ColPrimGetWorldPos(GameObjHandle h, GetObjParams* p, uint32_t index, BUVector3& position) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        ColPrimRef r;
        if (!ResolveColPrim(*o, index, r)) continue;
        // The first match that has the primitive ends the search even if it is inactive or has no
        // shape. In that case position keeps the caller's value; the zero vector is written only
        // when no match has the primitive.
        if (r.pPrim->IsActive() && r.pPrim->GetShape() != nullptr)
            position = r.pPrim->GetShape()->GetTransform().GetPosition();
        return;
    }
    position = BUVector3(0.0f, 0.0f, 0.0f);
}

void GLAPIPhysic::ColPrimFlagsAdd(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    EachPrim(h, p, index, [flags](const ColPrimRef& r) {
        // Taken before the write, because the renewal depends on the step from inactive to active.
        // Adding other flags, or adding to a primitive that is already active, changes the word
        // and nothing else.
        const bool was = r.pPrim->IsActive();
        r.pPrim->uiFlags |= flags;
        if (!was && r.pPrim->IsActive()) RenewActivePrims(*r.pBody);
    });
}

void GLAPIPhysic::ColPrimFlagsRemove(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    EachPrim(h, p, index, [flags](const ColPrimRef& r) {
        const bool was = r.pPrim->IsActive();
        r.pPrim->uiFlags &= ~flags;
        // Goes on only if this call switched the primitive off. One that was inactive before, or
        // is still active, needs no new mass spread.
        if (!was || r.pPrim->IsActive()) return;
        RenewActivePrims(*r.pBody);
        // Runs after the flags are cleared, so that contact points are checked against the
        // inactive state. Ragdoll parts are left out.
        if (r.bOwn) RefreshManifolds(r);
    });
}

uint32_t GLAPIPhysic::ColPrimCollisionFlagsObjGet(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return FirstPrimWord(h, p, index, [](const PSObjColPrim& c) { return c.uiObjColFlags; });
}

uint32_t GLAPIPhysic::ColPrimDisableCollisionFlagsGet(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return FirstPrimWord(h, p, index, [](const PSObjColPrim& c) { return c.uiDisableFlags; });
}

uint32_t GLAPIPhysic::ColPrimNoCRFlagsObjGet(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return FirstPrimWord(h, p, index, [](const PSObjColPrim& c) { return c.uiObjNoResponseFlags; });
}

void GLAPIPhysic::ColPrimCollisionFlagsObjAdd(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    // New collision bits mark the body when the word changes, but ask for no refresh: the refresh
    // only drops points, and widening what may collide gives it nothing to drop.
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiObjColFlags, true, true, Refresh::kNever);
}

void GLAPIPhysic::ColPrimDisableCollisionFlagsAdd(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    // Disable bits can forbid a contact that already exists, so the refresh runs on each call. The
    // body is not marked for this word, whether bits are added or removed.
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiDisableFlags, true, false, Refresh::kAlways);
}

void GLAPIPhysic::ColPrimNoCRFlagsObjAdd(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    // Unlike the disable bits, these refresh only when the word really changed and the primitive
    // belongs to the own body.
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiObjNoResponseFlags, true, true, Refresh::kOwnWhenChanged);
}

void GLAPIPhysic::ColPrimCollisionFlagsObjRemove(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    // Taking collision bits away narrows what may touch, so existing contact points are checked
    // again each time, even if the bits were already clear.
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiObjColFlags, false, true, Refresh::kAlways);
}

void GLAPIPhysic::ColPrimDisableCollisionFlagsRemove(GameObjHandle h, GetObjParams* p, uint32_t index,
                                                     uint32_t flags) {
    // Lifting a disable bit edits the word alone, with neither a mark nor a refresh.
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiDisableFlags, false, false, Refresh::kNever);
}

void GLAPIPhysic::ColPrimNoCRFlagsObjRemove(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiObjNoResponseFlags, false, true, Refresh::kNever);
}

void GLAPIPhysic::ColPrimFlagsAddToAllPrimitives(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    // Covers the primitives of the own body. Ragdoll parts keep their flags, and an object without
    // an own body is skipped.
    ForEach<GOGameObj>(h, p, [flags](GOGameObj& o) {
        PSRigidBodyGO* b = o.GetPhysic();
        if (b == nullptr) return;
        // Gathers the result over the loop so that bit fields and mass are renewed once per body,
        // after the last primitive has its new flags, and not once per primitive.
        bool switchedOn = false;
        for (uint32_t i = 0; i < b->GetColModel().GetNbPrim(); ++i) {
            PSObjColPrim* c = b->GetColModel().GetPrim(i);
            const bool was = c->IsActive();
            c->uiFlags |= flags;
            switchedOn = switchedOn || (!was && c->IsActive());
        }
        if (switchedOn) RenewActivePrims(*b);
    });
}

void GLAPIPhysic::ColPrimFlagsRemoveFromAllPrimitives(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    ForEach<GOGameObj>(h, p, [flags](GOGameObj& o) {
        PSRigidBodyGO* b = o.GetPhysic();
        if (b == nullptr) return;
        bool switchedOff = false;
        for (uint32_t i = 0; i < b->GetColModel().GetNbPrim(); ++i) {
            PSObjColPrim* c = b->GetColModel().GetPrim(i);
            const bool was = c->IsActive();
            c->uiFlags &= ~flags;
            // Only a primitive that was active and now is not counts here. If none was switched
            // off, the body is neither marked nor given a new mass spread.
            switchedOff = switchedOff || (was && !c->IsActive());
        }
        if (switchedOff) RenewActivePrims(*b);
    });
}

uint32_t GLAPIPhysic::ColPrimCollisionFlagsEnvGet(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return FirstPrimWord(h, p, index, [](const PSObjColPrim& c) { return c.uiEnvColFlags; });
}

uint32_t GLAPIPhysic::ColPrimNoCRFlagsEnvGet(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return FirstPrimWord(h, p, index, [](const PSObjColPrim& c) { return c.uiEnvNoResponseFlags; });
}

void GLAPIPhysic::ColPrimCollisionFlagsEnvAdd(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    // The environment words follow the same rules as the object words: adding collision bits marks
    // a changed body and skips the refresh.
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiEnvColFlags, true, true, Refresh::kNever);
}

void GLAPIPhysic::ColPrimNoCRFlagsEnvAdd(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiEnvNoResponseFlags, true, true, Refresh::kOwnWhenChanged);
}

void GLAPIPhysic::ColPrimCollisionFlagsEnvRemove(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    // As with the object bits, removal checks existing contact points on each call, for ragdoll
    // parts as well.
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiEnvColFlags, false, true, Refresh::kAlways);
}

void GLAPIPhysic::ColPrimNoCRFlagsEnvRemove(GameObjHandle h, GetObjParams* p, uint32_t index, uint32_t flags) {
    ChangeWord(h, p, index, flags, &PSObjColPrim::uiEnvNoResponseFlags, false, true, Refresh::kNever);
}

uint32_t GLAPIPhysic::ColPrimGetParentBoneID(GameObjHandle h, GetObjParams* p, uint32_t index) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        if (o->GetPhysic() == nullptr) continue;
        const PSObjColPrim* c = OwnPrim(*o, index);
        // The first match with an own body decides, even when it lacks this primitive, and then
        // answers 255. Only the low byte of the frame index is returned: 0x0102 reads as 2.
        return c != nullptr ? (c->uiFrameIndex & 0xFFu) : kNoBone;
    }
    return kNoBone;
}

void GLAPIPhysic::ColPrimGetLocalPosWithParentBone(GameObjHandle h, GetObjParams* p, uint32_t index, BUVector3* axisX,
                                                   BUVector3* axisY, BUVector3* axisZ, BUVector3* position) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        const PSObjColPrim* c = OwnPrim(*o, index);
        if (c == nullptr) continue;
        // The order matches the rows of the local matrix: 0 to 2 are the axes, 3 is the position.
        // A null pointer means the caller does not want that row. If no match has the primitive,
        // nothing is written.
        BUVector3* rows[4] = {axisX, axisY, axisZ, position};
        for (int i = 0; i < 4; ++i)
            if (rows[i] != nullptr) *rows[i] = c->mLocal.GetRow(i);
        return;
    }
}

uint32_t GLAPIPhysic::ColPrimGetShape(GameObjHandle h, GetObjParams* p, uint32_t index) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        ColPrimRef r;
        // A primitive without a shape does not end the search, so a later match can still answer.
        // Ragdoll parts are reached here through the combined index.
        if (ResolveColPrim(*o, index, r) && r.pPrim->GetShape() != nullptr) return r.pPrim->GetShape()->GetType();
    }
    return kNoPrimShape;
}

// The first match with an own body answers with its stored key index; -1 is also the answer when
// no match has a body.
int32_t GLAPIPhysic::GetKeyColPrimID(GameObjHandle h, GetObjParams* p) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o))
        if (const PSRigidBodyGO* b = o->GetPhysic()) return b->GetKeyPrimitiveIndex();
    return -1;
}

void GLAPIPhysic::SetKeyColPrimID(GameObjHandle h, GetObjParams* p, uint32_t index) {
    // Applies to the matches in turn. If one ends the call by its range check, those already
    // handled keep the new key and the later ones keep their old one.
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        PSRigidBodyGO* b = o->GetPhysic();
        if (b == nullptr) continue;
        // An index out of range ends the call at this object.
        if (index != 0xFFFFFFFFu && index >= b->GetColModel().GetNbPrim()) return;
        // 0xFFFFFFFF is let through by the range check and becomes -1 here, while other values are
        // below the primitive count.
        b->SetKeyPrimitiveIndex(int32_t(index));
        b->AddFlags(PSRigidBody::kPhys_Copied | PSRigidBody::kPhys_TransformChanged);
    }
}

int32_t GLAPIPhysic::ColPrimFindIndexFromCRC(GameObjHandle h, GetObjParams* p, uint32_t crc) {
    // This value is answered as not found before the matches are walked. For other values the
    // first match with an own body gives the answer, and later matches are not searched.
    if (crc == 0xFFFFFFFFu) return -1;
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o))
        if (const PSRigidBodyGO* b = o->GetPhysic()) return b->GetColModel().FindColPrimIndexFromCRC(crc);
    return -1;
}

bool GLAPIPhysic::ColPrimGetTransform(GameObjHandle h, GetObjParams* p, uint32_t index, GLAPIMatrix4& transform) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        ColPrimRef r;
        if (!ResolveColPrim(*o, index, r) || r.pPrim->GetShape() == nullptr) continue;
        // An inactive primitive still ends the search with true but leaves transform untouched, so
        // the caller should not take true as proof that the matrix was written.
        if (r.pPrim->IsActive())
            std::memcpy(transform.af, r.pPrim->GetShape()->GetTransform().m, sizeof transform.af);
        return true;
    }
    return false;
}

// Queries.

uint32_t GLAPIPhysic::RayIntersectVsGameObject(GameObjHandle h, GetObjParams* p, const PSRayIntersectionVsGOIn& in,
                                               PSRayIntersectionVsGOOut& out) {
    // Either of the two input tags will do, and it is not paired with the tag of the result
    // record. The size may be larger than 52 but not smaller.
    if ((in.uiTag != PSRayIntersectionVsGOIn::kTag && in.uiTag != PSRayIntersectionVsGOIn::kTagBeam) ||
        in.uiSize < PSRayIntersectionVsGOIn::kSize) {
        VK_LOG("raycast", "object ray refused: tag 0x%08X size %u", in.uiTag, in.uiSize);
        return 0;
    }
    // The result record is checked before it is filled, so the caller must set its tag and size
    // beforehand; the defaults of the struct do that.
    if ((out.uiTag != PSRayIntersectionVsGOOut::kTag && out.uiTag != PSRayIntersectionVsGOOut::kTagBeam) ||
        out.uiSize < PSRayIntersectionVsGOOut::kSize) {
        VK_LOG("raycast", "object ray result refused: tag 0x%08X size %u", out.uiTag, out.uiSize);
        return 0;
    }
    if (gpRaycastMgrPtr == nullptr) return 0;
    // The game's record is copied field by field into the request of the ray manager. Its tag and
    // size serve only the checks above and are not passed on.
    PSRayIntersectIn req;
    req.vOrigin = in.vOrigin;
    req.vDelta = in.vDelta;
    req.fRadius = in.fRadius;
    req.uiObjMask = in.uiObjMask;
    req.uiFlags = in.uiFlags;
    req.uiDisableMask = in.uiDisableMask;
    req.uiExcludedMask = in.uiExcludedMask;
    req.hIgnored = 0xFFFFFFFFu;
    req.uiUser = 0;
    // One fraction for every test: each finds only hits nearer than the best so far.
    float f = 1.0f;
    // Stays 0 if no object is hit, and out then keeps its earlier contents.
    uint32_t answer = 0;
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        PSRayIntersectOut hit;
        // With objects hit at 0.8 and then 0.3, the second result replaces the first. In the
        // reverse order the test at 0.8 reports no hit, as f already stands at 0.3. Either way out
        // ends with the nearest hit.
        if (gpRaycastMgrPtr->TestRayIntersectionVsObj(req, hit, o, f) != 2) continue;
        out.vPoint = hit.vPoint;
        out.vNormal = hit.vNormal;
        out.hObject = hit.hObject;
        out.iPrimitive = hit.iPrimitive;
        out.fFraction = hit.fFraction;
        out.ucResult = 2;
        answer = 2;
        // Stops at the first object hit in the order of the matches, which need not be the nearest
        // one.
        if (in.uiFlags & PSRayIntersectionVsGOIn::kFlag_FirstHit) break;
    }
    return answer;
}

namespace {

// A plain copy of 16 floats with no reordering or transposing; both types must keep the same
// element order.
void ToMatrix(const GLAPIMatrix4& in, BUMatrix& out) { std::memcpy(out.m, in.af, sizeof in.af); }

// The six clip planes of a view and the eye (translation of the view matrix).
void ViewPlanes(const GLAPIMatrix4& view, const GLAPIMatrix4& projection, BUPlane* planes, BUVector3& eye) {
    BUMatrix v, pr;
    ToMatrix(view, v);
    ToMatrix(projection, pr);
    GRCameraBC::ComputeClipPlane(&v, &pr, planes, false, nullptr, nullptr);
    eye = v.GetPosition();
}

}  // namespace

bool GLAPIPhysic::GetEnvPrimitiveFromView(const GLAPIMatrix4& view, const GLAPIMatrix4& projection, uint32_t mask,
                                          uint32_t capacity, PSEnvColTriangle** triangles, uint32_t* extra,
                                          uint32_t& count) {
    // Set before the checks, so a refused call also leaves the caller with a count of 0.
    count = 0;
    if (triangles == nullptr || gpPhysicMgrPtr == nullptr) return false;
    BUPlane planes[6];
    BUVector3 eye;
    ViewPlanes(view, projection, planes, eye);
    uint32_t remaining = capacity;
    for (PSCollisionMap* m = gpPhysicMgrPtr->GetCollisionMaps(); m != nullptr && remaining > 0; m = m->mpNextMap) {
        // Each map appends behind the results of the earlier ones. With a capacity of 100 and 70
        // triangles from the first map, the second starts at entry 70 and has room for 30.
        uint32_t found = 0;
        m->GetEnvPrimitiveFromView(planes, 6, eye, found, remaining, triangles + count,
                                   extra != nullptr ? extra + count : nullptr, mask);
        // Holds a map's reported number to the room it was given. Without this the unsigned
        // subtraction below could wrap and the next map would write past the caller's arrays.
        if (found > remaining) found = remaining;
        count += found;
        remaining -= found;
    }
    return count > 0;
}

bool GLAPIPhysic::GetEnvPrimitiveFromView_Deprecated(const GLAPIMatrix4& view, const GLAPIMatrix4& projection, uint32_t mask,
                                                     uint32_t capacity, PSEnvColTriangle** triangles,
                                                     uint32_t& count) {
    // The older form: the same walk, with the per-triangle words thrown away.
    // No walk can find more triangles than the maps hold: the scratch words are bounded by that.
    uint64_t held = 0;
    // The sum is 64 bits wide, so adding the counts of many maps does not wrap before it is
    // compared with the capacity.
    if (gpPhysicMgrPtr != nullptr)
        for (PSCollisionMap* m = gpPhysicMgrPtr->GetCollisionMaps(); m != nullptr; m = m->mpNextMap)
            held += m->GetTriangleCount();
    // With 500 triangles held and a capacity of 4000, 500 scratch words are enough. The cast loses
    // nothing, because held is below a 32-bit value when it is chosen.
    const uint32_t room = held < capacity ? uint32_t(held) : capacity;
    std::vector<uint32_t> scratch(room);
    // Passes room and not capacity, since the scratch words are written in step with the triangles
    // and must not be overrun. With room at 0 no map is walked.
    return GetEnvPrimitiveFromView(view, projection, mask, room, triangles, scratch.data(), count);
}

// Wall crawl.

void GLAPIPhysic::WallCrawlRegisterObj(GameObjHandle h, GetObjParams* p, uint32_t value1, uint32_t value2) {
    // Each match is flagged before it is registered, and all of them get the same two values.
    ForEach<GOGameObj>(h, p, [value1, value2](GOGameObj& o) {
        o.AddFlags(kGOFlag_SphereOnWall);
        gpSphereOnWallObjs->Register(&o, value1, value2);
    });
}

void GLAPIPhysic::WallCrawlUnregisterObj(GameObjHandle h, GetObjParams* p) {
    // The flag is cleared: the deactivation pass must not register the object again.
    ForEach<GOGameObj>(h, p, [](GOGameObj& o) {
        // Cleared before the object is taken out, the mirror of the order used when registering.
        o.RemoveFlags(kGOFlag_SphereOnWall);
        gpSphereOnWallObjs->Unregister(&o);
    });
}

int32_t GLAPIPhysic::WallCrawlSphereMoveOnWall(const SphereMoveOnWallInputData& in, SphereMoveOnWallOutputData& out) {
    // The candidates come from the requester's cache and the object cache only.
    PSSphereMoveOnWall mover(in);
    mover.SetTriangles(nullptr, 0);
    // The mover exists for this one call. Its triangle list is set before the move starts, and the
    // result code of the move is returned unchanged.
    return mover.Move(out);
}
