// Facade table API3dObj: the entry bodies.
#include "Engine/GameLogic/GLAPI3dObj.h"

// Carries out the game's requests on 3D objects, which are named by a handle and an optional
// query. Setters mostly run on every match through ForEach; getters mostly answer from the first
// match through ForFirst, whose third argument is the answer when nothing matches. Resource
// handles are turned into counted references that are released before the entry returns or handed
// over to the object. Where the renderer keeps its own lists, as for halos and light shadows, an
// entry compares the state before and after and updates the list only on a change. The service
// name must be defined before the table header is included.
#define VK_API_SERVICE 3dObj
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClipCam.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GRMotionTrail.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// Serves two purposes: the answer of a trail search that found nothing, and the index by which the
// trail setters address all trails of an object.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
// The render flags live in the word read by Get3dFlags, the shadow flags below in
// GOShadowSourceParams::uiFlags. The same value, such as 0x200, therefore means different things
// in the two groups.
constexpr uint32_t kRenderFlag_RenderHeat = 0x100;
constexpr uint32_t kRenderFlag_NoLODTransition = 0x200;
constexpr uint32_t kRenderFlag_LightGrid = 0x800;
constexpr uint32_t kShadowFlag_LightShadow = 0x1000;
constexpr uint32_t kShadowFlag_ShadowMap = 0x10000;
constexpr uint32_t kShadowFlag_Casts = 0x1;
constexpr uint32_t kShadowFlag_Receives = 0x2;
constexpr uint32_t kShadowFlag_G = 0x4;
constexpr uint32_t kShadowFlag_C = 0x80;
// The range covers 0x1000 and 0x10000, so Shadow3dObjParamsSet rebuilds the other bits without
// losing what LightShadowParamsSet and ShadowMapShadowParamsSet stored.
constexpr uint32_t kShadowKeptBits = 0x1FFFFC00u;  // bits 10 to 28
// Indexed by the record's orientation; the field takes bits 3 and 4 (mask 0x18), and
// Shadow3dObjParamsGet must undo the same mapping.
constexpr uint32_t kOrientationBits[3] = {0x08, 0x10, 0x18};
// Bits 5 and 6, and not in numeric order: mode 0 is 0x40, mode 1 is 0x20 and mode 2 is 0x60.
// Shadow3dObjParamsGet decodes it in the same order.
constexpr uint32_t kRenderingModeBits[3] = {0x40, 0x20, 0x60};
constexpr uint32_t kBlendBits[2] = {0x100, 0x200};

// An 8-bit channel from a component in [0, 1].
uint8_t ToByte(float c) {
    // Scaling by 256 would turn 1.0 into 256, which wraps to 0 in a byte, so the top of the range
    // is caught first. Below it the result is truncated: 0.5 gives 128.
    if (c >= 0.99999f) return 255;
    // Written as a negated test so that NaN ends here as 0 and does not reach the integer
    // conversion.
    if (!(c > 0.0f)) return 0;
    return uint8_t(c * 256.0f);
}
float FromByte(uint8_t b) { return float(b) / 255.0f; }

// Drawn this frame: both the active and the in-range flag.
bool IsDrawn(const GO3dObj& o) {
    // Compared with the whole mask, because a plain nonzero test would accept an object that has
    // just one of the two flags.
    return (o.GetFlags() & kGOFlag_Running) == kGOFlag_Running;
}

// The resource a handle names, referenced, when it has the type; handles 0 and -1 name none.
RZResource* AcquireResource(ResourceHandle h, uint32_t type) {
    if (h == 0 || h == kInvalidResourceHandle || gpResourceMgrPtr == nullptr) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(h);
    // A resource of another type gives its reference back here, so callers release only what they
    // receive, and a non-null result may be cast to the class of the requested type.
    if (r != nullptr && r->GetType() != type) {
        r->Release();
        r = nullptr;
    }
    return r;
}

// Resets the cached camera distances of a clip part after a change.
void ClearDistances(GRClippableObj& c) {
    // FLT_MAX in both slots marks the distances as not yet measured for the present cameras. A
    // part without a clip entry has nothing cached and is left alone.
    if (GRClipObjEntry* e = c.GetClipEntry()) e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

// The shared source info instance-type-0 objects write their LOD overrides into.
GO3dObjSourceInfo& SharedDefaultSourceInfo() {
    // Made on first use and never deleted, so the returned reference stays valid for the rest of
    // the run.
    static GO3dObjSourceInfo* info = new GO3dObjSourceInfo();
    return *info;
}
GO3dObjSourceInfo* SourceInfoForLOD(GO3dObj& o) {
    // Instances are sent to the shared info, so writing an override through one of them does not
    // touch a source info of its own. Other objects use their own, which may be null, so callers
    // test the result.
    if (o.Get3dFlags() & GO3dObj::k3dFlag_Instance) return &SharedDefaultSourceInfo();
    return o.GetSourceInfo();
}

// The material of the object's geometry, or null when the index is out of range.
GRMaterial* MaterialOf(GO3dObj& o, uint32_t m) {
    RZGeometry* g = o.GetGeometry();
    // Besides the index, this covers an object without geometry and a geometry whose material
    // table is absent. Many entries below use it as their range check before they touch the
    // per-object MaterialInfo.
    if (g == nullptr || m >= g->GetMaterialCount() || g->GetMaterials() == nullptr) return nullptr;
    return &g->GetMaterials()[m];
}

// The 3D text of a material, for an index in range with a text already set.
GO3dObjText* TextOf(GO3dObj& o, uint32_t m) {
    // The index is checked against the geometry first, so GetMaterialInfo is asked only for
    // materials that exist.
    if (MaterialOf(o, m) == nullptr) return nullptr;
    MaterialInfo* mi = o.GetMaterialInfo(m);
    return mi != nullptr ? mi->pText : nullptr;
}

GOShadowSourceParams* ShadowParamsOf(GO3dObj& o) {
    // Points into the object's run-time info, not to a copy: what is read through it changes once
    // SetShadowSourceParams has run. Null means there are no parameters to read or change, and
    // callers skip the object.
    GO3dObjSourceInfo* info = o.GetRunTimeSourceInfo();
    return info != nullptr ? &info->mShadow : nullptr;
}

// A copy of the object's shadow parameters whose texture reference is the copy's own.
GOShadowSourceParams CopyShadowParams(const GOShadowSourceParams& s) {
    GOShadowSourceParams c = s;
    // The plain struct copy duplicates the pointer without counting it. The extra reference is
    // needed because SetShadowSourceParams takes over the reference held by the block it is given.
    if (c.pTexture != nullptr) c.pTexture->Get();
    return c;
}

bool IsRegisteredWithRenderer(const GO3dObj& o) { return (o.GetFlags() & kGOFlag_Registered) != 0; }

void SetRenderFlag(GO3dObj& o, uint32_t bit, bool on) {
    if (on) {
        o.Add3dFlags(bit);
    } else {
        o.Remove3dFlags(bit);
    }
}

void WriteBoneRows(const BUMatrix* m, BUVector3* side, BUVector3* up, BUVector3* at, BUVector3* position,
                   bool identity) {
    BUVector3 rows[4];
    // Matrix rows 0 to 3 are side, up, at and position. Without a matrix the caller chooses the
    // substitute: unit axes at the origin for world queries, all zeros for local ones.
    if (m != nullptr) {
        for (int r = 0; r < 4; ++r) rows[r] = BUVector3(m->m[r][0], m->m[r][1], m->m[r][2]);
    } else if (identity) {
        rows[0] = BUVector3(1, 0, 0);
        rows[1] = BUVector3(0, 1, 0);
        rows[2] = BUVector3(0, 0, 1);
        rows[3] = BUVector3(0, 0, 0);
    } else {
        for (BUVector3& v : rows) v = BUVector3(0, 0, 0);
    }
    // Each output is optional, so a caller can ask for the position alone by passing null for the
    // three axes.
    if (side) *side = rows[0];
    if (up) *up = rows[1];
    if (at) *at = rows[2];
    if (position) *position = rows[3];
}

}  // namespace

// --- Objects ---

void GLAPI3dObj::AddChild(GameObjHandle h, GetObjParams* p, GameObjHandle child, GetObjParams* childQuery,
                          uint32_t flags) {
    // Only the first match becomes the parent, while every object matched by the child handle is
    // attached to it.
    GO3dObj* parent = GLAPINext<GO3dObj>(h, p, nullptr);
    if (parent == nullptr) return;
    if (child == kGameObjHandle_Held && childQuery != nullptr) childQuery->mpHeldObj = nullptr;
    ForEach<GOGameObj>(child, childQuery, [parent, flags](GOGameObj& c) {
        // A child query may also match the parent, which must not become its own child.
        if (&c != parent) parent->AddChild(&c, flags);
    });
}

bool GLAPI3dObj::IsVisible(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, false, [](GO3dObj& o) {
        // Without a camera manager the mask is 0, so no object counts as visible.
        const uint32_t active = gpCameraMgrPtr != nullptr ? gpCameraMgrPtr->GetMainClipCamMask() : 0u;
        // Clip visibility holds one bit per clip camera, so a single bit shared with the main
        // cameras' mask is enough.
        return IsDrawn(o) && (o.GetClipVisibility() & active) != 0;
    });
}

void GLAPI3dObj::SetFaceCamera(GameObjHandle h, GetObjParams* p, bool on) {
    ForEach<GO3dObj>(h, p, [on](GO3dObj& o) { SetRenderFlag(o, GO3dObj::k3dFlag_FaceCamera, on); });
}

uint32_t GLAPI3dObj::GetLightEffectMask(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 0u, [](GO3dObj& o) { return o.GetLightMask(); });
}

void GLAPI3dObj::AddLightEffectMask(GameObjHandle h, GetObjParams* p, uint32_t mask) {
    ForEach<GO3dObj>(h, p, [mask](GO3dObj& o) { o.SetLightMask(o.GetLightMask() | mask); });
}

void GLAPI3dObj::RemoveLightEffectMask(GameObjHandle h, GetObjParams* p, uint32_t mask) {
    ForEach<GO3dObj>(h, p, [mask](GO3dObj& o) { o.SetLightMask(o.GetLightMask() & ~mask); });
}

void GLAPI3dObj::SetRenderCamMask(GameObjHandle h, GetObjParams* p, uint32_t mask) {
    ForEach<GO3dObj>(h, p, [mask](GO3dObj& o) {
        // The body, its shadow and each motion trail are separate clip parts with their own masks,
        // and all of them must get the new one. Their cached distances are reset each time, since
        // they were measured for the former set of cameras.
        o.GRClippableObj::SetRenderCamMask(mask);
        ClearDistances(o);
        GO3dObjShadow& shadow = o.GetShadowClippable();
        shadow.SetRenderCamMask(mask);
        ClearDistances(shadow);
        const uint32_t n = o.GetMotionTrailCount();
        for (uint32_t i = 0; i < n; ++i) {
            // A trail slot can be empty, so the count alone does not guarantee a trail.
            if (GRMotionTrail* t = o.GetMotionTrail(i)) {
                t->SetRenderCamMask(mask);
                ClearDistances(*t);
            }
        }
    });
}

uint32_t GLAPI3dObj::GetRenderCamMask(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 0u, [](GO3dObj& o) { return o.GetRenderCameraMask(); });
}

void GLAPI3dObj::SetClipDistance(GameObjHandle h, GetObjParams* p, float d) {
    // A distance of 0 stands for no limit and is kept as FLT_MAX.
    const float clip = d == 0.0f ? FLT_MAX : d;
    ForEach<GO3dObj>(h, p, [clip](GO3dObj& o) {
        // A fade distance equal to the clip distance follows it. With clip 50 and fade 50, a new
        // clip of 80 gives 80 and 80; with fade 30, the fade stays 30. The second fade range is
        // passed back unchanged because SetClipDistances writes all four values.
        const float fade = o.GetFadeDistance() == o.GetClipDistance() ? clip : o.GetFadeDistance();
        o.SetClipDistances(clip, fade, o.GetSecondFadeStart(), o.GetSecondFadeEnd());
    });
}

void GLAPI3dObj::SetFadeDistance(GameObjHandle h, GetObjParams* p, float d) {
    ForEach<GO3dObj>(h, p, [d](GO3dObj& o) {
        // A fade of 0 is stored as the clip distance itself, which SetClipDistance later
        // recognises and keeps equal.
        o.SetClipDistances(o.GetClipDistance(), d == 0.0f ? o.GetClipDistance() : d, o.GetSecondFadeStart(),
                           o.GetSecondFadeEnd());
    });
}

void GLAPI3dObj::SetFadeAndClipDistance(GameObjHandle h, GetObjParams* p, float fade, float clip) {
    const float newClip = clip == 0.0f ? FLT_MAX : clip;
    ForEach<GO3dObj>(h, p, [fade, newClip](GO3dObj& o) {
        // Read before the change, because the fade is judged against the former clip distance.
        const float oldClip = o.GetClipDistance();
        float newFade = fade == 0.0f ? oldClip : fade;
        // With an old clip of 50 and a new clip of 80, a fade argument of 0 first becomes 50 and
        // then 80, and so does an explicit 50. A fade of 30 is stored as 30.
        if (newFade == oldClip) newFade = newClip;
        o.SetClipDistances(newClip, newFade, o.GetSecondFadeStart(), o.GetSecondFadeEnd());
    });
}

float GLAPI3dObj::GetClipDistance(GameObjHandle h, GetObjParams* p) {
    // With no match the answer equals that of an object without a clip limit.
    return ForFirst<GO3dObj>(h, p, FLT_MAX, [](GO3dObj& o) { return o.GetClipDistance(); });
}

float GLAPI3dObj::GetFadeDistance(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, FLT_MAX, [](GO3dObj& o) { return o.GetFadeDistance(); });
}

void GLAPI3dObj::SetGeometry(GameObjHandle h, GetObjParams* p, ResourceHandle geometry) {
    RZResource* r = nullptr;
    // AcquireResource is not used here because it returns null both for a stale handle and for one
    // that names nothing, and the two differ: 0 or the invalid handle passes a null geometry on to
    // the objects, a stale handle leaves them as they are.
    if (geometry != 0 && geometry != kInvalidResourceHandle) {
        if (gpResourceMgrPtr == nullptr) return;
        r = gpResourceMgrPtr->GetResourceByHandle(geometry);
        if (r == nullptr) return;  // a stale handle changes nothing
        // A resource of another type is treated like handle 0, so the objects are given a null
        // geometry.
        if (r->GetType() != kRes_Geometry) {
            r->Release();
            r = nullptr;
        }
    }
    RZGeometry* g = static_cast<RZGeometry*>(r);
    ForEach<GO3dObj>(h, p, [g](GO3dObj& o) { o.AllocateGeometryHierarchy(g, GO3dObj::kKeepHierarchy); });
    // The lookup's reference is held until each match has been served, so the geometry cannot go
    // away during the loop.
    if (r != nullptr) r->Release();
}

ResourceHandle GLAPI3dObj::GeometryGet(GameObjHandle h, GetObjParams* p) {
    // Goes on past matches without a geometry, so the answer comes from the first object that has
    // one and not just from the first match.
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        if (RZGeometry* g = o->GetGeometry()) return g->GetHandle();
    }
    return kInvalidResourceHandle;
}

ResourceHandle GLAPI3dObj::HierarchyGet(GameObjHandle h, GetObjParams* p) {
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        if (RZHierarchy* r = o->GetHierarchy()) return r->GetHandle();
    }
    return kInvalidResourceHandle;
}

GameObjHandle GLAPI3dObj::CopyAndSetHierarchy(GameObjHandle h, GetObjParams* p, const void* data,
                                              ResourceHandle hierarchy, uint32_t flags) {
    GO3dObj* source = GLAPINext<GO3dObj>(h, p, nullptr);
    if (source == nullptr) return kInvalidGameObjHandle;
    // Only the first match is copied, through its own handle and with no query. The cast is needed
    // because Copy takes its data pointer as non-const.
    const GameObjHandle copyHandle =
        GLAPIGameObj::Copy(source->GetHandle(), nullptr, const_cast<void*>(data), flags);
    if (copyHandle == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    // Looked up again as a 3D object, which the cast below depends on.
    GOGameObj* copy = GOGameObjMgrBC::GetObj(copyHandle, nullptr, nullptr, kGOType_3dObj);
    // Acquired apart from the test of the copy, so the release further down balances it in every
    // case.
    RZResource* r = AcquireResource(hierarchy, kRes_Hierarchy);
    if (copy != nullptr && r != nullptr) {
        GO3dObj* c = static_cast<GO3dObj*>(copy);
        RZHierarchy* hr = static_cast<RZHierarchy*>(r);
        // The hierarchy must be in place before the collision volumes are set up from it.
        c->AllocateGeometryHierarchy(GO3dObj::kKeepGeometry, hr);
        // The body's collision volumes follow the new hierarchy.
        if (c->GetPhysic() != nullptr) hr->InitColVolumes(c->GetPhysic());
    }
    if (r != nullptr) r->Release();
    // The copy exists by now, so its handle is returned even when the hierarchy handle named
    // nothing usable; the copy then keeps the hierarchy it was made with.
    return copyHandle;
}

void GLAPI3dObj::HierarchyReset(GameObjHandle h, GetObjParams* p, bool clearModified) {
    ForEach<GO3dObj>(h, p, [clearModified](GO3dObj& o) { o.ResetHierarchy(clearModified); });
}

void GLAPI3dObj::LODSetDistanceOverride(GameObjHandle h, GetObjParams* p, uint32_t index, float distance) {
    // An object has four override slots; a higher index would write past the array.
    if (index >= 4) return;
    ForEach<GO3dObj>(h, p, [index, distance](GO3dObj& o) {
        if (GO3dObjSourceInfo* info = SourceInfoForLOD(o)) info->afLODOverrides[index] = distance;
    });
}

void GLAPI3dObj::LODClearDistanceOverrides(GameObjHandle h, GetObjParams* p) {
    ForEach<GO3dObj>(h, p, [](GO3dObj& o) {
        if (GO3dObjSourceInfo* info = SourceInfoForLOD(o)) {
            // -1 is the value of a slot without an override.
            for (float& f : info->afLODOverrides) f = -1.0f;
        }
    });
}

void GLAPI3dObj::GeometryLODSetDistance(ResourceHandle geometry, uint32_t lod, float distance) {
    RZResource* r = AcquireResource(geometry, kRes_Geometry);
    if (r == nullptr) return;
    RZGeometry* g = static_cast<RZGeometry*>(r);
    // The distance belongs to the geometry resource, so the change reaches every object that shows
    // this geometry. A level the geometry lacks is ignored.
    if (lod < g->GetLODCount()) g->SetLODDistance(lod, distance);
    r->Release();
}

uint32_t GLAPI3dObj::GetNbLODs(GameObjHandle h, GetObjParams* p) {
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        if (RZGeometry* g = o->GetGeometry()) return g->GetLODCount();
    }
    return 0u;
}

void GLAPI3dObj::SetEnableLodTransition(GameObjHandle h, GetObjParams* p, bool enable) {
    // The bit means that there is no transition, so enabling clears it and disabling sets it.
    ForEach<GO3dObj>(h, p, [enable](GO3dObj& o) { SetRenderFlag(o, kRenderFlag_NoLODTransition, !enable); });
}

void GLAPI3dObj::ResetLODTransition(GameObjHandle h, GetObjParams* p) {
    ForEach<GO3dObj>(h, p, [](GO3dObj& o) {
        o.ResetTransition(0);
        o.ResetTransition(1);
    });
}

void GLAPI3dObj::GetBSphere(GameObjHandle h, GetObjParams* p, BUVector3* centre, float* radius) {
    // ForFirst needs a result to hand back, and the 0 is only a filler. With no match neither
    // output is written.
    ForFirst<GO3dObj>(h, p, 0, [centre, radius](GO3dObj& o) {
        o.GetBoundingSphere(centre, radius);
        return 0;
    });
}

void GLAPI3dObj::SetAccurateBSphereComputation(GameObjHandle h, GetObjParams* p, bool on) {
    ForEach<GO3dObj>(h, p, [on](GO3dObj& o) { o.BSphereActivate(on); });
}

bool GLAPI3dObj::IsAccurateBSphereComputation(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, false,
                             [](GO3dObj& o) { return (o.Get3dFlags() & GO3dObj::k3dFlag_AccurateSphere) != 0; });
}

void GLAPI3dObj::InstanceUninstanciate(GameObjHandle h, GetObjParams* p) {
    ForEach<GO3dObj>(h, p, [](GO3dObj& o) { o.Uninstanciate(); });
}

void GLAPI3dObj::InstanciateFrom(GameObjHandle h, GetObjParams* p, GameObjHandle source, GetObjParams* sourceQuery) {
    // The model is resolved once the first pair has a match, so a pair naming nothing leaves
    // the model's query alone.
    GO3dObj* model = nullptr;
    bool looked = false;
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        // The flag is needed besides the pointer, because a null model can also mean that the
        // search was made and found nothing.
        if (!looked) {
            looked = true;
            model = GLAPINext<GO3dObj>(source, sourceQuery, nullptr);
        }
        if (model == nullptr) return;
        // The model may itself be among the matches and must not become an instance of itself.
        if (o != model) o->InstanciateFrom(model);
    }
}

uint32_t GLAPI3dObj::GetInstanceType(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 2u, [](GO3dObj& o) {
        const uint32_t f = o.Get3dFlags();
        // 0 is an instance, 1 an object others are instanced from, 2 neither, or no match. The
        // instance bit is tested first, so an object with both bits reads as 0.
        return (f & GO3dObj::k3dFlag_Instance) ? 0u : (f & GO3dObj::k3dFlag_InstanceSource) ? 1u : 2u;
    });
}

void GLAPI3dObj::SetObjectOpacity(GameObjHandle h, GetObjParams* p, float opacity) {
    // Limits the value to [0, 1]; NaN fails the first comparison and becomes 0.
    const float v = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
    ForEach<GO3dObj>(h, p, [v](GO3dObj& o) { o.SetOpacity(v); });
}

float GLAPI3dObj::GetObjectOpacity(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 1.0f, [](GO3dObj& o) { return o.GetOpacity(); });
}

void GLAPI3dObj::SeeThroughEnvParamsGet(GameObjHandle, GetObjParams*, SeeThroughEnvParams&) {}
void GLAPI3dObj::SeeThroughEnvParamsSet(GameObjHandle, GetObjParams*, const SeeThroughEnvParams&) {}

void GLAPI3dObj::HaloParamsGet(GameObjHandle h, GetObjParams* p, HaloParams& params) {
    // Only 3D objects carry a halo: another type reads as no object.
    HaloParams out;
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    if (o != nullptr) {
        const uint8_t* halo = o->GetHaloParams();
        for (int i = 0; i < 3; ++i) {
            // The fourth halo byte packs the three flags into bits 0 to 2: a value of 5 gives 1,
            // 0, 1.
            out.aucFlags[i] = (halo[3] >> i) & 1u;
            out.afColour[i] = FromByte(halo[i]);
        }
        out.fValue = o->GetHaloIntensity();
    }
    // Written even without an object, so the caller then receives the default record and not its
    // own old values.
    params = out;
}

void GLAPI3dObj::HaloParamsSet(GameObjHandle h, GetObjParams* p, const HaloParams& params) {
    HaloParams in;
    if (!GLRecordRead(&params, in, "API3dObj.HaloParamsSet")) return;
    uint8_t word[4];
    // Scaled by 255 and truncated, unlike ToByte: 0.5 gives 127 here. Zero, negative and NaN
    // components become 0.
    for (int i = 0; i < 3; ++i) word[i] = uint8_t(in.afColour[i] > 0.0f ? (in.afColour[i] < 1.0f ? in.afColour[i] * 255.0f : 255.0f) : 0.0f);
    // Any nonzero flag counts as set, and the bit order is the one HaloParamsGet unpacks.
    word[3] = uint8_t((in.aucFlags[0] ? 1u : 0u) | (in.aucFlags[1] ? 2u : 0u) | (in.aucFlags[2] ? 4u : 0u));
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        // Must be read before SetHaloParams overwrites the word. Only bits 0 and 1 decide whether
        // the renderer lists the object; the third flag alone does not.
        const bool was = (o.GetHaloParams()[3] & 0x3u) != 0;
        const bool now = (word[3] & 0x3u) != 0;
        o.SetHaloParams(word, in.fValue);
        // Acting only on a change keeps an object from being added twice or removed when it was
        // not listed. Objects not registered with the renderer just keep the new parameters.
        if (IsRegisteredWithRenderer(o) && gpGraphicsMgrPtr != nullptr && was != now) {
            if (now) {
                gpGraphicsMgrPtr->AddHaloedObj(&o);
            } else {
                gpGraphicsMgrPtr->RemoveHaloedObj(&o);
            }
        }
    });
}

uint32_t GLAPI3dObj::GetNbSubModel(ResourceHandle geometry) {
    RZResource* r = AcquireResource(geometry, kRes_Geometry);
    if (r == nullptr) return 0u;
    // Read while the reference is held; after the release the geometry may be gone.
    const uint32_t n = static_cast<RZGeometry*>(r)->GetSubModelCount();
    r->Release();
    return n;
}

bool GLAPI3dObj::GetSubModelInfo(ResourceHandle geometry, uint32_t index, SubModelInfo& info) {
    RZResource* r = AcquireResource(geometry, kRes_Geometry);
    if (r == nullptr) return false;
    const RZGeometry* g = static_cast<RZGeometry*>(r);
    // The index is bounded: one past the sub-models reads nothing.
    const bool ok = g->GetSubModels() != nullptr && index < g->GetSubModelCount();
    if (ok) {
        const SubModelInfo& s = g->GetSubModels()[index];
        uint32_t size = 0;
        // The word at byte 4 of the caller's record tells how much the record can take, so it is
        // read before anything is written. memcpy avoids forming a typed pointer to that position.
        std::memcpy(&size, reinterpret_cast<const uint8_t*>(&info) + 4, sizeof(size));
        // 72 gets the whole structure. Any other value gets only the four transform rows and the
        // three CRCs, so the rest of a smaller record is not written.
        if (size == 72) {
            info = s;
        } else {
            for (int i = 0; i < 4; ++i) info.avTransform[i] = s.avTransform[i];
            info.uiGeometryCRC = s.uiGeometryCRC;
            info.uiHierarchyCRC = s.uiHierarchyCRC;
            info.uiAttachmentCRC = s.uiAttachmentCRC;
        }
    }
    // The source entry lies inside the geometry, so the release comes after the copy.
    r->Release();
    return ok;
}

float GLAPI3dObj::GetCamDistance(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, FLT_MAX, [](GO3dObj& o) {
        // FLT_MAX also stands for an object that is not drawn or has no clip record, so in a
        // nearest-object search it loses to any measured distance.
        return IsDrawn(o) && o.HasClipRecord() ? o.GetClipCamDistance() : FLT_MAX;
    });
}

float GLAPI3dObj::GetVisibleCamDistance(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, FLT_MAX, [](GO3dObj& o) {
        return IsDrawn(o) && o.HasClipRecord() ? o.GetVisibleCamDistance() : FLT_MAX;
    });
}

bool GLAPI3dObj::IsVisibleInCam(GameObjHandle h, GetObjParams* p, GameObjHandle camera, GetObjParams* cameraQuery) {
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    // Only the first match is tested, and without either manager no visibility is known, so the
    // answer is false.
    if (o == nullptr || !IsDrawn(*o) || gpCameraMgrPtr == nullptr || gpClippingMgrPtr == nullptr) return false;
    GOCamera* cam = GLAPINext<GOCamera>(camera, cameraQuery, nullptr);
    if (cam == nullptr) return false;
    // Only the game cameras in render slots 0 and 1 are accepted; any other camera answers false,
    // whatever the object's visibility word holds.
    if (cam != gpCameraMgrPtr->GetRenderGameCamera(0) && cam != gpCameraMgrPtr->GetRenderGameCamera(1)) return false;
    GRCamera* rc = gpCameraMgrPtr->FindGRCamera(cam, kCameraType_Any);
    if (rc == nullptr) return false;
    GRClipCam* clip = gpClippingMgrPtr->GetClipCam(rc->muiClipCamHandle);
    // The visibility word has 32 bits, and shifting by 32 or more is undefined.
    if (clip == nullptr || clip->muiIndex >= 32) return false;
    // A clip camera with index 3 is tested with mask 0x8.
    return (o->GetClipVisibility() & (1u << clip->muiIndex)) != 0;
}

void GLAPI3dObj::SetObjectLightGridEnable(GameObjHandle h, GetObjParams* p, bool on) {
    ForEach<GO3dObj>(h, p, [on](GO3dObj& o) { SetRenderFlag(o, kRenderFlag_LightGrid, on); });
}

bool GLAPI3dObj::GetObjectLightGridEnable(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, false, [](GO3dObj& o) { return (o.Get3dFlags() & kRenderFlag_LightGrid) != 0; });
}

int32_t GLAPI3dObj::FindConstraintGroupIndexFromCRC(GameObjHandle h, GetObjParams* p, uint32_t crc) {
    return ForFirst<GO3dObj>(h, p, -1, [crc](GO3dObj& o) { return o.FindConstraintGroupIDFromCRC(crc); });
}

// --- Shadows ---

void GLAPI3dObj::Shadow3dObjParamsGet(GameObjHandle h, GetObjParams* p, Shadow3dObjParams& params) {
    Shadow3dObjParams out;
    bool any = false;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        const GOShadowSourceParams* s = ShadowParamsOf(o);
        if (s == nullptr) return;
        any = true;
        // Started afresh for each object, so with several matches the record describes the last
        // one that has shadow parameters and never mixes two.
        out = Shadow3dObjParams();
        const uint32_t f = s->uiFlags;
        out.bReceives = (f & kShadowFlag_Receives) ? 1 : 0;
        out.bCasts = (f & kShadowFlag_Casts) ? 1 : 0;
        out.uiFlagC = (f & kShadowFlag_C) ? 1u : 0u;
        out.uiFlagG = (f & kShadowFlag_G) ? 1u : 0u;
        const uint32_t orient = f & 0x18u;
        // Undoes kOrientationBits: 0x10 is 1, 0x18 is 2, and both 0x08 and an empty field read as
        // 0.
        out.ucOrientation = orient == 0x10 ? 1 : orient == 0x18 ? 2 : 0;
        const uint32_t mode = f & 0x60u;
        out.uiRenderingMode = mode == 0x20 ? 1u : mode == 0x60 ? 2u : 0u;
        out.uiBlend = (f & 0x200u) ? 1u : 0u;
        // The top three bits; the word is unsigned, so the shift brings in zeros and no mask is
        // needed.
        out.uiThreeBits = f >> 29;
        out.uiWordA = s->uiWord;
        out.uiWordB = s->auiWords[0];
        out.uiWordD = s->auiWords[1];
        out.uiByteValue = s->ucByteA;
        out.hTexture = s->hTexture;
        out.fValueE = s->afValues[0];
        out.fValueF = s->afValues[1];
        // The first two floats went to their own fields, so these six come from slots 2 to 7.
        for (int i = 0; i < 6; ++i) out.afWordsH[i] = s->afValues[2 + i];
    });
    // When no match has shadow parameters, the caller's record is left untouched.
    if (any) GLRecordWrite(&params, out, "API3dObj.Shadow3dObjParamsGet");
}

void GLAPI3dObj::Shadow3dObjParamsSet(GameObjHandle h, GetObjParams* p, const Shadow3dObjParams& params) {
    Shadow3dObjParams in;
    if (!GLRecordRead(&params, in, "API3dObj.Shadow3dObjParamsSet")) return;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        const GOShadowSourceParams* cur = ShadowParamsOf(o);
        if (cur == nullptr) return;
        GOShadowSourceParams s = *cur;
        // The struct copy carried the old pointer along without a reference of its own, so it must
        // not be handed on.
        s.pTexture = nullptr;  // the texture is taken below
        // Everything outside bits 10 to 28 is rebuilt from the record. A flag the caller left at 0
        // is thereby cleared, not kept.
        uint32_t f = s.uiFlags & kShadowKeptBits;
        if (in.bReceives) f |= kShadowFlag_Receives;
        if (in.bCasts) f |= kShadowFlag_Casts;
        if (in.uiFlagC) f |= kShadowFlag_C;
        if (in.uiFlagG) f |= kShadowFlag_G;
        // An orientation, mode or blend outside its table falls back to entry 0, so a bad record
        // cannot read past the arrays.
        f |= kOrientationBits[in.ucOrientation < 3 ? in.ucOrientation : 0];
        f |= kRenderingModeBits[in.uiRenderingMode < 3 ? in.uiRenderingMode : 0];
        f |= kBlendBits[in.uiBlend < 2 ? in.uiBlend : 0];
        // Masked to three bits before it moves to bits 29 to 31: 9 is stored as 1.
        f |= (in.uiThreeBits & 7u) << 29;
        s.uiFlags = f;
        s.uiWord = in.uiWordA;
        s.auiWords[0] = in.uiWordB;
        s.auiWords[1] = in.uiWordD;
        // Only the low 8 bits are kept, so 300 would be stored as 44.
        s.ucByteA = uint8_t(in.uiByteValue);
        s.afValues[0] = in.fValueE;
        s.afValues[1] = in.fValueF;
        for (int i = 0; i < 6; ++i) s.afValues[2 + i] = in.afWordsH[i];
        const bool hasShadowClip = o.GetShadowClippable().GetClipEntry() != nullptr;
        // Must come before SetShadowSourceParams, which replaces the block cur points to. The
        // streamed data is given back only when the shadow has a clip entry, the same condition
        // under which it is acquired for the new texture below.
        if (cur->pTexture != nullptr && hasShadowClip && gpResourceMgrPtr != nullptr) {
            gpResourceMgrPtr->ReleaseDiscardableData(cur->hTexture, false);
        }
        s.hTexture = kInvalidResourceHandle;
        // Looked up once per object, so each one owns a separate reference. A handle that is not a
        // texture leaves the pointer null and the handle invalid, which keeps the two in step.
        if (RZResource* t = AcquireResource(in.hTexture, kRes_Texture)) {
            s.pTexture = t;  // the object takes the reference over
            s.hTexture = in.hTexture;
            if (hasShadowClip) gpResourceMgrPtr->AcquireDiscardableData(in.hTexture, false, kResPriority_Normal);
        }
        o.SetShadowSourceParams(s);
        // Runs after the new parameters are stored.
        o.UpdateShadowClipping();
        // Objects not registered with the renderer only store the setting; they are not announced
        // to the shadow manager here.
        if (IsRegisteredWithRenderer(o) && in.bReceives && gpGraphicsMgrPtr != nullptr) {
            if (GR3dObjShadowsMgrImp* m = gpGraphicsMgrPtr->GetShadowsMgr()) m->AddReceiver(&o);
        }
    });
}

void GLAPI3dObj::LightShadowParamsGet(GameObjHandle h, GetObjParams* p, LightShadowParams& params) {
    LightShadowParams out;
    bool any = false;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (const GOShadowSourceParams* s = ShadowParamsOf(o)) {
            // Each match overwrites the last, so the record holds the values of the final object
            // that has shadow parameters.
            any = true;
            out.bCasts = (s->uiFlags & kShadowFlag_LightShadow) ? 1 : 0;
            out.uiWord = s->uiWord2;
        }
    });
    if (any) GLRecordWrite(&params, out, "API3dObj.LightShadowParamsGet");
}

void GLAPI3dObj::LightShadowParamsSet(GameObjHandle h, GetObjParams* p, const LightShadowParams& params) {
    LightShadowParams in;
    if (!GLRecordRead(&params, in, "API3dObj.LightShadowParamsSet")) return;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        const GOShadowSourceParams* cur = ShadowParamsOf(o);
        if (cur == nullptr) return;
        // Taken before SetShadowSourceParams, because cur points at the live parameters and would
        // show the new flag afterwards.
        const bool was = (cur->uiFlags & kShadowFlag_LightShadow) != 0;
        // The shadow texture is not changed here, so the copy needs its own reference for the
        // object to take over.
        GOShadowSourceParams s = CopyShadowParams(*cur);
        s.uiFlags = in.bCasts ? (s.uiFlags | kShadowFlag_LightShadow) : (s.uiFlags & ~kShadowFlag_LightShadow);
        s.uiWord2 = in.uiWord;
        o.SetShadowSourceParams(s);
        const bool now = in.bCasts != 0;
        // The renderer's caster list is touched only when the setting flips, so setting the same
        // value twice does not add the object twice.
        if (IsRegisteredWithRenderer(o) && was != now && gpGraphicsMgrPtr != nullptr) {
            if (GRLightShadowsMgrBC* m = gpGraphicsMgrPtr->GetLightShadowsMgr()) {
                if (now) {
                    m->AddCaster(&o);
                } else {
                    m->RemoveCaster(&o);
                }
            }
        }
    });
}

void GLAPI3dObj::ShadowMapShadowParamsGet(GameObjHandle h, GetObjParams* p, ShadowMapShadowParams& params) {
    ShadowMapShadowParams in;
    // Even the getter reads the caller's record first, because its size field decides whether the
    // extra byte may be filled in.
    if (!GLRecordRead(&params, in, "API3dObj.ShadowMapShadowParamsGet")) return;
    // Starts from the caller's own values, so fields this entry does not fill go back unchanged.
    ShadowMapShadowParams out = in;
    bool any = false;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (const GOShadowSourceParams* s = ShadowParamsOf(o)) {
            any = true;
            out.bCasts = (s->uiFlags & kShadowFlag_ShadowMap) ? 1 : 0;
            // A shorter record has no room for this byte, so it is left out.
            if (in.uiSize == ShadowMapShadowParams::kFullSize) out.ucByte = s->ucByteB;
        }
    });
    if (any) GLRecordWrite(&params, out, "API3dObj.ShadowMapShadowParamsGet");
}

void GLAPI3dObj::ShadowMapShadowParamsSet(GameObjHandle h, GetObjParams* p, const ShadowMapShadowParams& params) {
    ShadowMapShadowParams in;
    if (!GLRecordRead(&params, in, "API3dObj.ShadowMapShadowParamsSet")) return;
    // A record of any other size cannot carry the byte, so 255 is stored in its place.
    const uint8_t byte = in.uiSize == ShadowMapShadowParams::kFullSize ? in.ucByte : uint8_t(255);
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        const GOShadowSourceParams* cur = ShadowParamsOf(o);
        if (cur == nullptr) return;
        // Copied with its own texture reference, as the object takes over the one in the block it
        // is given.
        GOShadowSourceParams s = CopyShadowParams(*cur);
        s.uiFlags = in.bCasts ? (s.uiFlags | kShadowFlag_ShadowMap) : (s.uiFlags & ~kShadowFlag_ShadowMap);
        s.ucByteB = byte;
        o.SetShadowSourceParams(s);
    });
}

void GLAPI3dObj::SetObjectSoftBodyInterpolation(GameObjHandle h, GetObjParams* p, float value) {
    // Limits the value to [0, 1], with NaN ending as 0.
    const float v = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    ForEach<GO3dObj>(h, p, [v](GO3dObj& o) { o.SetSoftBodyInterpolation(v); });
}

float GLAPI3dObj::GetObjectSoftBodyInterpolation(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 1.0f, [](GO3dObj& o) { return o.GetSoftBodyInterpolation(); });
}

bool GLAPI3dObj::IsStaticHierarchy(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, false,
                             [](GO3dObj& o) { return (o.Get3dFlags() & GO3dObj::k3dFlag_StaticHierarchy) != 0; });
}

void GLAPI3dObj::SetRenderHeat(GameObjHandle h, GetObjParams* p, bool on) {
    ForEach<GO3dObj>(h, p, [on](GO3dObj& o) { SetRenderFlag(o, kRenderFlag_RenderHeat, on); });
}

bool GLAPI3dObj::GetRenderHeat(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, false, [](GO3dObj& o) { return (o.Get3dFlags() & kRenderFlag_RenderHeat) != 0; });
}

void GLAPI3dObj::SetScreenSpaceUVTransform(GameObjHandle h, GetObjParams* p, const BUVector3& a, const BUVector3& b,
                                           const BUVector3& c) {
    BUMatrix m;
    // The second argument fills row 0 and the first fills row 1, so the order of a and b matters.
    // Row 2 is the unit z axis, and c goes into the translation row with w = 1.
    const float rows[4][4] = {{b.x, b.y, b.z, 0}, {a.x, a.y, a.z, 0}, {0, 0, 1, 0}, {c.x, c.y, c.z, 1}};
    std::memcpy(m.m, rows, sizeof rows);
    BUMatrix inv;
    // The objects are given the inverse, worked out once here because it is the same for every
    // match.
    m.Invert(inv);
    ForEach<GO3dObj>(h, p, [&inv](GO3dObj& o) { o.SetScreenspaceUVTransform(inv); });
}

// --- Bones ---

uint32_t GLAPI3dObj::FindBoneIndexFromCRC(GameObjHandle h, GetObjParams* p, uint32_t crc) {
    // 0xFFFFFFFF stands for no name, and 255 is the answer for no bone.
    if (crc == 0xFFFFFFFFu) return 255u;
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        // The first match with a hierarchy decides, even when it lacks the bone; later matches are
        // not searched.
        if (RZHierarchy* r = o->GetHierarchy()) return r->FindBoneIndexFromCRC(crc, true);
    }
    return 255u;
}

void GLAPI3dObj::BoneGetWorldPos(GameObjHandle h, GetObjParams* p, uint32_t bone, BUVector3* side, BUVector3* up,
                                 BUVector3* at, BUVector3* position) {
    ForFirst<GO3dObj>(h, p, 0, [&](GO3dObj& o) {
        BUMatrix m;
        // The order of the tests matters: the bone index is compared with the hierarchy's count
        // before the matrix is fetched.
        const bool ok = o.GetHierarchy() != nullptr && bone < o.GetHierarchy()->GetBoneCount() &&
                        o.GetBoneWorldMat(bone, m);
        // A missing bone reads as unit axes at the origin, so callers still get a usable frame.
        // With no matching object nothing is written at all.
        WriteBoneRows(ok ? &m : nullptr, side, up, at, position, true);
        return 0;
    });
}

void GLAPI3dObj::BoneSetWorldPos(GameObjHandle h, GetObjParams* p, uint32_t bone, const BUVector3* up,
                                 const BUVector3* at, const BUVector3* position) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        // Each match is checked on its own, since the objects may have hierarchies of different
        // sizes; those without the bone are skipped.
        if (o.GetHierarchy() != nullptr && bone < o.GetHierarchy()->GetBoneCount()) {
            o.BoneSetWorldPos(bone, up, at, position, false);
        }
    });
}

void GLAPI3dObj::BoneGetLocalPos(GameObjHandle h, GetObjParams* p, uint32_t bone, BUVector3* side, BUVector3* up,
                                 BUVector3* at, BUVector3* position) {
    ForFirst<GO3dObj>(h, p, 0, [&](GO3dObj& o) {
        BUMatrix m;
        const bool ok = o.GetHierarchy() != nullptr && bone < o.GetHierarchy()->GetBoneCount() &&
                        o.GetBoneLocalMat(bone, m);
        // Unlike the world query, a missing bone gives four zero vectors here, which no real set
        // of bone axes can equal.
        WriteBoneRows(ok ? &m : nullptr, side, up, at, position, false);
        return 0;
    });
}

void GLAPI3dObj::BoneSetLocalPos(GameObjHandle h, GetObjParams* p, uint32_t bone, const BUVector3* up,
                                 const BUVector3* at, const BUVector3* position) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (o.GetHierarchy() != nullptr && bone < o.GetHierarchy()->GetBoneCount()) {
            o.BoneSetLocalPos(bone, up, at, position);
        }
    });
}

uint32_t GLAPI3dObj::BoneGetNb(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 0u, [](GO3dObj& o) {
        return o.GetHierarchy() != nullptr ? o.GetHierarchy()->GetBoneCount() : 0u;
    });
}

// --- Motion trails ---

uint32_t GLAPI3dObj::FindMotionTrailIndexFromCRC(GameObjHandle h, GetObjParams* p, uint32_t crc) {
    // An empty name would otherwise match a trail whose own name is 0xFFFFFFFF.
    if (crc == 0xFFFFFFFFu) return kNoIndex;
    return ForFirst<GO3dObj>(h, p, kNoIndex, [crc](GO3dObj& o) {
        const uint32_t n = o.GetMotionTrailCount();
        for (uint32_t i = 0; i < n; ++i) {
            const GRMotionTrail* t = o.GetMotionTrail(i);
            // The first trail with the name wins when several share it.
            if (t != nullptr && t->mSettings.uiName == crc) return i;
        }
        return kNoIndex;
    });
}

uint32_t GLAPI3dObj::MotionTrailGetCount(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 0u, [](GO3dObj& o) { return o.GetMotionTrailCount(); });
}

// A trail index below the object's count, or the all-trails index.
static bool TrailIndexOk(GO3dObj& o, uint32_t trail) { return trail == kNoIndex || trail < o.GetMotionTrailCount(); }

void GLAPI3dObj::MotionTrailSetEnable(GameObjHandle h, GetObjParams* p, bool on, uint32_t trail) {
    ForEach<GO3dObj>(h, p, [on, trail](GO3dObj& o) {
        // The check is made per object, so index 2 reaches the matches with at least three trails
        // and passes over the others. The all-trails index passes even for an object without
        // trails.
        if (TrailIndexOk(o, trail)) o.SetTrailEnable(on, trail);
    });
}

void GLAPI3dObj::MotionTrailSetPause(GameObjHandle h, GetObjParams* p, bool on, uint32_t trail) {
    ForEach<GO3dObj>(h, p, [on, trail](GO3dObj& o) {
        if (TrailIndexOk(o, trail)) o.SetTrailPause(on, trail);
    });
}

void GLAPI3dObj::MotionTrailSetFollowAnimation(GameObjHandle h, GetObjParams* p, bool on, uint32_t trail) {
    ForEach<GO3dObj>(h, p, [on, trail](GO3dObj& o) {
        if (TrailIndexOk(o, trail)) o.SetTrailFollowAnim(on, trail);
    });
}

void GLAPI3dObj::MotionTrailGetFadeLength(ResourceHandle trail, float& first, float& second) {
    RZResource* r = AcquireResource(trail, kRes_MotionTrail);
    // A handle that names no motion trail leaves both outputs as the caller set them.
    if (r == nullptr) return;
    const RZMotionTrail* t = static_cast<RZMotionTrail*>(r);
    // The first value is the fade-out distance and the second the fade-in distance.
    first = t->GetFadeOutDistance();
    second = t->GetFadeInDistance();
    r->Release();
}

void GLAPI3dObj::MotionTrailSetFadeLength(ResourceHandle trail, float first, float second) {
    RZResource* r = AcquireResource(trail, kRes_MotionTrail);
    if (r == nullptr) return;
    // Changes the trail resource itself and not one object, so the new lengths are not limited to
    // a single user of it.
    static_cast<RZMotionTrail*>(r)->SetFadeDistances(first, second);
    r->Release();
}

void GLAPI3dObj::MotionTrailSetTimeScale(GameObjHandle h, GetObjParams* p, float scale) {
    ForEach<GO3dObj>(h, p, [scale](GO3dObj& o) { o.SetMotionTrailTimeScale(scale); });
}

float GLAPI3dObj::MotionTrailGetTimeScale(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 0.0f, [](GO3dObj& o) { return o.GetMotionTrailTimeScale(); });
}

// --- Materials ---

int32_t GLAPI3dObj::FindMaterialIndexFromCRC(GameObjHandle h, GetObjParams* p, uint32_t crc) {
    if (crc == 0xFFFFFFFFu) return -1;
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        // The first match with a geometry gives the answer, found or not.
        if (RZGeometry* g = o->GetGeometry()) return g->FindMaterialIndexFromCRC(crc);
    }
    return -1;
}

void GLAPI3dObj::SetMaterialColor(GameObjHandle h, GetObjParams* p, const BUVector4& colour) {
    const uint8_t rgba[4] = {ToByte(colour.x), ToByte(colour.y), ToByte(colour.z), ToByte(colour.w)};
    ForEach<GO3dObj>(h, p, [&rgba](GO3dObj& o) {
        // A zero alpha byte takes the colour override away instead of storing a transparent
        // colour. Alpha is truncated by ToByte, so anything below 1/256 also counts as zero.
        if (rgba[3] != 0) {
            o.SetMaterialColour(rgba);
        } else {
            o.Remove3dFlags(GO3dObj::k3dFlag_MaterialColour);
        }
    });
}

void GLAPI3dObj::MaterialColorGet(GameObjHandle h, GetObjParams* p, BUVector4& colour) {
    ForEach<GO3dObj>(h, p, [&colour](GO3dObj& o) {
        // Objects without an override read as four zeros, the same colour that removes it in
        // SetMaterialColor, so a value that was read can be set again. With several matches the
        // last one's colour remains.
        if (o.Get3dFlags() & GO3dObj::k3dFlag_MaterialColour) {
            const uint8_t* c = o.GetMaterialColour();
            colour = BUVector4(FromByte(c[0]), FromByte(c[1]), FromByte(c[2]), FromByte(c[3]));
        } else {
            colour = BUVector4(0.0f, 0.0f, 0.0f, 0.0f);
        }
    });
}

void GLAPI3dObj::MaterialSetEnable(GameObjHandle h, GetObjParams* p, uint32_t material, bool on) {
    ForEach<GO3dObj>(h, p, [material, on](GO3dObj& o) {
        if (MaterialOf(o, material) == nullptr) return;
        if (MaterialInfo* mi = o.GetMaterialInfo(material)) {
            mi->ucFlags = on ? (mi->ucFlags | MaterialInfo::kFlag_Visible) : (mi->ucFlags & ~MaterialInfo::kFlag_Visible);
        }
    });
}

void GLAPI3dObj::MaterialSwap(GameObjHandle h, GetObjParams* p, uint32_t material, uint32_t replacement) {
    ForEach<GO3dObj>(h, p, [material, replacement](GO3dObj& o) {
        const GRMaterial* a = MaterialOf(o, material);
        const GRMaterial* b = MaterialOf(o, replacement);
        if (a == nullptr || b == nullptr) return;
        // A swap is allowed only when both materials have blend mode 0 or neither has: modes 1 and
        // 2 can be exchanged, 0 and 2 cannot.
        if ((a->GetBlendMode() == 0) != (b->GetBlendMode() == 0)) return;
        // Only the index of the material drawn in this slot changes, and the replacement is known
        // to be in range here. Passing the same index twice points the slot back at its own
        // material.
        if (MaterialInfo* mi = o.GetMaterialInfo(material)) mi->usDrawMaterial = uint16_t(replacement);
    });
}

void GLAPI3dObj::MaterialDistortionSet(GameObjHandle h, GetObjParams* p, uint32_t material, float a, float b, bool on) {
    ForEach<GO3dObj>(h, p, [=](GO3dObj& o) {
        if (MaterialOf(o, material) == nullptr) return;
        if (MaterialInfo* mi = o.GetMaterialInfo(material)) {
            // Both values are stored even when the effect is switched off, so
            // MaterialDistortionGet still returns them.
            mi->afValues[0] = a;
            mi->afValues[1] = b;
            mi->ucFlags = on ? (mi->ucFlags | MaterialInfo::kFlag_Distortion)
                             : (mi->ucFlags & ~MaterialInfo::kFlag_Distortion);
        }
    });
}

bool GLAPI3dObj::MaterialDistortionGet(GameObjHandle h, GetObjParams* p, uint32_t material, float& a, float& b,
                                       bool& on) {
    return ForFirst<GO3dObj>(h, p, false, [&](GO3dObj& o) {
        // A false result means that none of the three outputs was written.
        if (MaterialOf(o, material) == nullptr) return false;
        const MaterialInfo* mi = o.GetMaterialInfo(material);
        if (mi == nullptr) return false;
        a = mi->afValues[0];
        b = mi->afValues[1];
        on = (mi->ucFlags & MaterialInfo::kFlag_Distortion) != 0;
        return true;
    });
}

void GLAPI3dObj::MaterialSetText(GameObjHandle h, GetObjParams* p, uint32_t material, StringHandle string, ...) {
    if (string == 0xFFFFFFFFu) return;
    // Only 3D objects show texts: other matches are passed over.
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        if (MaterialOf(*o, material) == nullptr) continue;
        va_list args;
        // Started again for each object, because reading the arguments uses up a va_list and a
        // second SetText would continue past their end.
        va_start(args, string);
        o->SetText(material, string, args);
        va_end(args);
    }
}

uint32_t GLAPI3dObj::MaterialGetText(GameObjHandle h, GetObjParams* p, uint32_t material, uint16_t* buffer,
                                     uint32_t size) {
    if (buffer == nullptr || size == 0) return 0u;
    ForFirst<GO3dObj>(h, p, 0, [&](GO3dObj& o) {
        const GO3dObjText* t = TextOf(o, material);
        if (t == nullptr) return 0;
        // One place is kept for the terminator: with a size of 8 and a text of 10 characters, 7
        // are copied and the eighth entry is 0.
        const uint32_t n = t->uiLength < size - 1 ? t->uiLength : size - 1;
        // The buffer holds 16-bit units, so each wide character is narrowed one by one.
        for (uint32_t i = 0; i < n; ++i) buffer[i] = uint16_t(t->awText[i]);
        buffer[n] = 0;
        return 0;
    });
    return 0u;
}

void GLAPI3dObj::MaterialSetTextStyle(GameObjHandle h, GetObjParams* p, uint32_t material, ResourceHandle style) {
    ForEach<GO3dObj>(h, p, [material, style](GO3dObj& o) {
        GO3dObjText* t = TextOf(o, material);
        if (t == nullptr) return;
        if (t->pStyle != nullptr) t->pStyle->Release();
        t->pStyle = AcquireResource(style, kRes_TextStyle);
        // The handle is stored only when a style was really acquired, so a refused handle is not
        // reported back by MaterialGetTextStyle.
        t->hStyle = t->pStyle != nullptr ? style : kInvalidResourceHandle;
    });
}

ResourceHandle GLAPI3dObj::MaterialGetTextStyle(GameObjHandle h, GetObjParams* p, uint32_t material) {
    return ForFirst<GO3dObj>(h, p, kInvalidResourceHandle, [material](GO3dObj& o) {
        const GO3dObjText* t = TextOf(o, material);
        return t != nullptr ? t->hStyle : kInvalidResourceHandle;
    });
}

void GLAPI3dObj::MaterialSetTextAlternateColor(GameObjHandle h, GetObjParams* p, uint32_t material, uint32_t index,
                                               const BUVector4& colour) {
    // Checked once before the loop, since the number of alternate colours is the same for every
    // text.
    if (index >= GO3dObjText::kAlternateColours) return;
    const uint8_t rgba[4] = {ToByte(colour.x), ToByte(colour.y), ToByte(colour.z), ToByte(colour.w)};
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (GO3dObjText* t = TextOf(o, material)) std::memcpy(t->aaucAlternateColours[index], rgba, 4);
    });
}

void GLAPI3dObj::MaterialGetTextAlternateColor(GameObjHandle h, GetObjParams* p, uint32_t material, uint32_t index,
                                               BUVector4& colour) {
    if (index >= GO3dObjText::kAlternateColours) return;
    ForFirst<GO3dObj>(h, p, 0, [&](GO3dObj& o) {
        if (const GO3dObjText* t = TextOf(o, material)) {
            const uint8_t* c = t->aaucAlternateColours[index];
            colour = BUVector4(FromByte(c[0]), FromByte(c[1]), FromByte(c[2]), FromByte(c[3]));
        }
        return 0;
    });
}

BUVector4 GLAPI3dObj::MaterialGetSpecularColor(GameObjHandle, GetObjParams*, uint32_t) {
    return BUVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void GLAPI3dObj::MaterialSetSpecularColor(GameObjHandle, GetObjParams*, uint32_t, const BUVector3*) {}

void GLAPI3dObj::MaterialLoadDiscardableData(GameObjHandle h, GetObjParams* p, uint32_t material) {
    ForEach<GO3dObj>(h, p, [material](GO3dObj& o) { o.MaterialLoadDiscardableData(material, false); });
}

void GLAPI3dObj::MaterialUnloadDiscardableData(GameObjHandle h, GetObjParams* p, uint32_t material) {
    ForEach<GO3dObj>(h, p, [material](GO3dObj& o) { o.MaterialUnloadDiscardableData(material); });
}

bool GLAPI3dObj::MaterialIsDiscardableDataLoaded(GameObjHandle h, GetObjParams* p, uint32_t material) {
    return ForFirst<GO3dObj>(h, p, false, [material](GO3dObj& o) { return o.MaterialIsDiscardableDataLoaded(material); });
}

MaterialAnimHandle GLAPI3dObj::FindMaterialAnimHandleFromCRC(GameObjHandle h, GetObjParams* p, uint32_t material,
                                                             uint32_t crc) {
    if (crc == 0xFFFFFFFFu) return 0xFFFFFFFFu;
    for (GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr); o != nullptr; o = GLAPINext<GO3dObj>(h, p, o)) {
        const GRMaterial* m = MaterialOf(*o, material);
        // Matches without this material are passed over; the first one that has it settles the
        // answer, even if it has no such animation.
        if (m == nullptr) continue;
        const int index = m->FindMatAnimIndexFromCRC(crc);
        // The handle carries the material in its upper 16 bits and the animation index in the
        // lower 16: material 2 with index 5 gives 0x00020005. A negative index means not found.
        return index < 0 ? 0xFFFFFFFFu : (material << 16) | uint32_t(index & 0xFFFF);
    }
    return 0xFFFFFFFFu;
}

void GLAPI3dObj::MaterialAnimStop(GameObjHandle h, GetObjParams* p, uint32_t material) {
    ForEach<GO3dObj>(h, p, [material](GO3dObj& o) { o.MaterialAnimStop(material); });
}

void GLAPI3dObj::MaterialAnimPause(GameObjHandle h, GetObjParams* p, uint32_t material, bool pause) {
    ForEach<GO3dObj>(h, p, [material, pause](GO3dObj& o) { o.MaterialAnimPause(material, pause); });
}

void GLAPI3dObj::MaterialAnimSetTime(GameObjHandle h, GetObjParams* p, uint32_t material, float t) {
    ForEach<GO3dObj>(h, p, [material, t](GO3dObj& o) { o.MaterialAnimSetTime(material, t); });
}

void GLAPI3dObj::MaterialAnimSetSpeedScale(GameObjHandle h, GetObjParams* p, uint32_t material, float scale) {
    ForEach<GO3dObj>(h, p, [material, scale](GO3dObj& o) { o.MaterialAnimSetSpeedScale(material, scale); });
}

float GLAPI3dObj::MaterialAnimGetSpeedScale(GameObjHandle h, GetObjParams* p, uint32_t material) {
    return ForFirst<GO3dObj>(h, p, 0.0f, [material](GO3dObj& o) { return o.MaterialAnimGetSpeedScale(material); });
}

void GLAPI3dObj::MaterialAnimPlay(GameObjHandle h, GetObjParams* p, uint32_t material, MaterialAnimHandle anim,
                                  uint32_t flags, GameObjHandle target, GetObjParams* targetQuery) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) { o.MaterialAnimPlay(material, anim, flags, target, targetQuery); });
}

float GLAPI3dObj::MaterialAnimGetDuration(GameObjHandle h, GetObjParams* p, uint32_t material) {
    return ForFirst<GO3dObj>(h, p, 0.0f, [material](GO3dObj& o) { return o.MaterialAnimGetDuration(material); });
}

void GLAPI3dObj::SetEnableMatAnimUpdateFrequency(GameObjHandle h, GetObjParams* p, bool enable) {
    // Inverted on purpose: the bit asks for an update every frame, so enabling the reduced
    // frequency clears it.
    ForEach<GO3dObj>(h, p,
                     [enable](GO3dObj& o) { SetRenderFlag(o, GO3dObj::k3dFlag_MaterialAnimEveryFrame, !enable); });
}

float GLAPI3dObj::MaterialAnimGetTime(GameObjHandle h, GetObjParams* p, uint32_t material) {
    return ForFirst<GO3dObj>(h, p, 0.0f, [material](GO3dObj& o) { return o.MaterialAnimGetTime(material); });
}

uint32_t GLAPI3dObj::MaterialGetCount(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GO3dObj>(h, p, 0u, [](GO3dObj& o) {
        return o.GetGeometry() != nullptr ? o.GetGeometry()->GetMaterialCount() : 0u;
    });
}

const char* GLAPI3dObj::MaterialGetName(GameObjHandle h, GetObjParams* p, uint32_t material) {
    // Material names are not kept: an index in range reads as the empty name.
    return ForFirst<GO3dObj>(h, p, static_cast<const char*>(nullptr), [material](GO3dObj& o) {
        // Null tells the caller that the index is out of range or that no object matched.
        return MaterialOf(o, material) != nullptr ? "" : static_cast<const char*>(nullptr);
    });
}

void GLAPI3dObj::AddObjectToSpecularColorList(GameObjHandle, GetObjParams*, uint32_t, bool, uint32_t) {}
void GLAPI3dObj::RemoveObjectFromSpecularColorList(GameObjHandle, GetObjParams*) {}

void GLAPI3dObj::MaterialSetFormatedText(GameObjHandle h, GetObjParams* p, uint32_t material, const wchar_t* text) {
    if (text == nullptr) return;
    ForEach<GO3dObj>(h, p, [material, text](GO3dObj& o) {
        // The range check comes first, so SetFormatedText is called only for a material the
        // geometry has.
        if (MaterialOf(o, material) != nullptr) o.SetFormatedText(material, text);
    });
}

// --- Colour keys ---

void GLAPI3dObj::SetColorKeyIndex(GameObjHandle h, GetObjParams* p, uint32_t index, float value) {
    // Each object has 16 colour keys, the same count SetColorKeyIndices copies.
    if (index >= 16) return;
    ForEach<GO3dObj>(h, p, [index, value](GO3dObj& o) {
        if (float* keys = o.GetColorKeyIndices()) keys[index] = value;
    });
}

float GLAPI3dObj::GetColorKeyIndex(GameObjHandle h, GetObjParams* p, uint32_t index) {
    // -1 is the single answer for a bad index, no match and an object without keys.
    if (index >= 16) return -1.0f;
    return ForFirst<GO3dObj>(h, p, -1.0f, [index](GO3dObj& o) {
        const float* keys = o.GetColorKeyIndices();
        return keys != nullptr ? keys[index] : -1.0f;
    });
}

void GLAPI3dObj::SetColorKeyIndices(GameObjHandle h, GetObjParams* p, const float* values) {
    if (values == nullptr) return;
    ForEach<GO3dObj>(h, p, [values](GO3dObj& o) {
        // Copies 64 bytes, so the caller's array must hold all 16 floats, even if only a few of
        // them change.
        if (float* keys = o.GetColorKeyIndices()) std::memcpy(keys, values, 16 * sizeof(float));
    });
}
