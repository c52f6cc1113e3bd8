// The clipping manager: clip cameras and sphere handles, registrations, per-frame clip.
#include "Engine/Graphics/GRClippingMgrBC.h"

#include <cstring>
#include <new>

#include "Engine/Graphics/GRClipEnv.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/GameObj/GOLightBC.h"
#include "Platform/Os/Log.h"

namespace {
// A plain static object. gpClippingMgrPtr below holds its address from constant initialisation,
// but the lists and handle tables are usable only once the constructor has run, so other static
// constructors must not rely on them.
GRClippingMgrBC sClippingMgr;

// The cast is valid only for a GOLightBC, so the two light lists must hold nothing else.
// RegisterLight ensures that by its parameter type; RegisterObj takes an object of another type
// for these kinds without complaint.
void UpdateLightVolume(GRClippableObj* obj) { static_cast<GOLightBC*>(obj)->UpdateClippingBoundingVolume(); }
}  // namespace

GRClippingMgrBC* gpClippingMgrPtr = &sClippingMgr;

// mapLists follows GRClipListKinds_e, because a kind is used directly as its index; mapClipOrder
// holds the same ten lists in the order ClipObjs runs them. A new list needs a place in both, and
// in the update table below.
GRClippingMgrBC::GRClippingMgrBC()
    : mapLists{&m3dObjs,       &m3dObjShadows, &mEmitters, &mFoliage,    &mFoliageInstances,
               &mMotionTrails, &mWebs,         &mSpheres,  &mPointLights, &mSpotLights},
      mapClipOrder{&m3dObjs,       &mEmitters,     &mFoliage, &mFoliageInstances, &mMotionTrails,
                   &m3dObjShadows, &mSpheres,      &mPointLights, &mSpotLights,    &mWebs} {
    // Generations start at 1, so even slot 0 yields a non-zero handle and 0 stays free to mean
    // "none".
    for (HandleSlot& h : maCamHandles) h = HandleSlot{1, nullptr};
    for (HandleSlot& h : maSphereHandles) h = HandleSlot{1, nullptr};
    // Indexed by list kind: 3D objects, shadows, emitters and the two light lists refresh volumes,
    // the other five do not.
    const bool update[kClipList_Count] = {true, true, true, false, false, false, false, false, true, true};
    for (uint32_t i = 0; i < kClipList_Count; ++i) mapLists[i]->SetUpdateFlag(update[i]);
    mPointLights.SetUpdater(UpdateLightVolume);
    mSpotLights.SetUpdater(UpdateLightVolume);
}

// Environment records, cameras and remaining spheres are owned here and deleted; the octrees are
// not. The list members are destroyed after this body, so mSpheres can still be used in it.
GRClippingMgrBC::~GRClippingMgrBC() {
    for (GRClipEnv*& env : mapClipEnvs) {
        delete env;
        env = nullptr;
    }
    for (GRClipCam*& cam : mapCams) {
        delete cam;
        cam = nullptr;
    }
    for (HandleSlot& h : maSphereHandles) {
        GRSimpleClippableSphere* s = static_cast<GRSimpleClippableSphere*>(h.p);
        if (!s) continue;
        // Leaves the list before the delete, as the list's entry points to the sphere.
        mSpheres.Unregister(s);
        delete s;
        h.p = nullptr;
    }
    delete[] mpPrecalcOccluders;
}

// Takes the lowest free slot. A null p marks a slot as free, so p must not be null. Slot 2 at
// generation 1 gives 1 | 2 << 16 = 0x20001.
uint32_t GRClippingMgrBC::TakeHandle(HandleSlot* table, uint32_t size, uint32_t& freeCount, void* p) {
    if (freeCount == 0) return 0;
    for (uint32_t s = 0; s < size; ++s) {
        if (table[s].p) continue;
        table[s].p = p;
        --freeCount;
        return table[s].uiGeneration | s << 16;
    }
    return 0;
}

// Null for an out-of-range slot, a stale generation or a free slot. Handle 0 means slot 0 with
// generation 0, which no slot ever has, so it needs no test of its own.
void* GRClippingMgrBC::Resolve(const HandleSlot* table, uint32_t size, uint32_t handle) {
    const uint32_t slot = handle >> 16;
    if (slot >= size || table[slot].uiGeneration != (handle & 0xFFFF)) return nullptr;
    return table[slot].p;
}

// Raising the generation makes the handles already given out for this slot stale. It wraps from
// 0xFFFF to 1, skipping 0 and keeping the value within the handle's low 16 bits.
void GRClippingMgrBC::FreeHandle(HandleSlot& slot, uint32_t& freeCount) {
    slot.uiGeneration = slot.uiGeneration >= 0xFFFF ? 1 : slot.uiGeneration + 1;
    slot.p = nullptr;
    ++freeCount;
}

// A camera has two separate places: a handle slot, fixed for its lifetime, and a position in
// mapCams, which ProcessCams may change. Callers keep the handle; muiIndex follows the position.
uint32_t GRClippingMgrBC::AllocClipCam() {
    uint32_t pos = kMaxClipCams;
    for (uint32_t i = 0; i < kMaxClipCams && pos == kMaxClipCams; ++i)
        if (!mapCams[i]) pos = i;
    if (pos == kMaxClipCams || muiFreeCamHandles == 0) {
        VK_LOG("render", "clipping: all %u clip cameras are in use", kMaxClipCams);
        return 0;
    }
    GRClipCam* cam = new (std::nothrow) GRClipCam;
    if (!cam) return 0;
    const uint32_t handle = TakeHandle(maCamHandles, kMaxClipCams, muiFreeCamHandles, cam);
    mapCams[pos] = cam;
    ++muiCamCount;
    cam->muiHandle = handle;
    cam->muiIndex = pos;
    // Hint bytes are kept per camera index, so each list must be wide enough for the new count
    // before the next clip: a fifth camera widens them from 4 to 8.
    for (uint32_t i = kClipList_Count; i-- > 0;) mapClipOrder[i]->SetOccluderIdxCount(muiCamCount);
    return handle;
}

// Leaves a hole in mapCams and does not move the other cameras; the next ProcessCams closes it. A
// stale handle does nothing.
void GRClippingMgrBC::FreeClipCam(uint32_t handle) {
    GRClipCam* cam = static_cast<GRClipCam*>(Resolve(maCamHandles, kMaxClipCams, handle));
    if (!cam) return;
    FreeHandle(maCamHandles[handle >> 16], muiFreeCamHandles);
    if (cam->muiIndex < kMaxClipCams && mapCams[cam->muiIndex] == cam) mapCams[cam->muiIndex] = nullptr;
    --muiCamCount;
    delete cam;
}

GRClipCam* GRClippingMgrBC::GetClipCam(uint32_t handle) const {
    return static_cast<GRClipCam*>(Resolve(maCamHandles, kMaxClipCams, handle));
}

// Prepares one record per camera in maPrecalc: closes holes in mapCams, lets each camera select
// its occluders, then copies planes, view data and occluders. Afterwards positions 0 to n - 1 are
// all filled, which the loops here and in ClipObjs rely on when they dereference mapCams[i]
// unchecked.
void GRClippingMgrBC::ProcessCams() {
    const uint32_t n = muiCamCount;
    uint8_t prevIndex[kMaxClipCams];
    for (uint32_t i = 0; i < kMaxClipCams; ++i) prevIndex[i] = uint8_t(i);
    // Compaction: cameras beyond the first n positions move down into the holes.
    uint32_t hole = 0;
    // With cameras at 0, 2 and 3, n is 3: the camera at 3 moves to hole 1 and prevIndex[1] becomes
    // 3, while 0 and 2 stay put. The record carries both indices, so per-index data of the last
    // clip can still be matched to a moved camera.
    for (uint32_t i = n; i < kMaxClipCams; ++i) {
        if (!mapCams[i]) continue;
        while (hole < n && mapCams[hole]) ++hole;
        if (hole >= n) break;
        mapCams[hole] = mapCams[i];
        mapCams[i] = nullptr;
        mapCams[hole]->muiIndex = hole;
        prevIndex[hole] = uint8_t(i);
    }
    uint32_t occluders = 0;
    for (uint32_t i = 0; i < n; ++i) {
        mapCams[i]->SelectOccluders(mOccluders);
        occluders += uint32_t(mapCams[i]->miSelectedCount);
    }
    // The array only grows, and nothing is copied over because it is refilled on every call. If
    // the allocation fails, the old array and capacity remain in use.
    if (occluders > muiPrecalcOccCapacity) {
        GRPrecalcOccluder* p = new (std::nothrow) GRPrecalcOccluder[occluders];
        if (p) {
            delete[] mpPrecalcOccluders;
            mpPrecalcOccluders = p;
            muiPrecalcOccCapacity = occluders;
        }
    }
    uint32_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        GRClipCam& c = *mapCams[i];
        GRPrecalcClipCam& r = maPrecalc[i];
        c.muiObjTests = c.muiEnvTests = 0;
        const uint32_t planes = c.muiPlaneCount < GRClipCam::kMaxPlanes ? c.muiPlaneCount : GRClipCam::kMaxPlanes;
        // Unused planes get a zero normal, so their value is the same at every point and all
        // kMaxPlanes places hold defined data.
        for (uint32_t p = 0; p < GRClipCam::kMaxPlanes; ++p)
            r.aPlanes[p] = p < planes ? c.maPlanes[p] : BUPlane(BUVector3(0, 0, 0), -1.0f);
        r.uiPlaneCount = planes;
        r.vRefPoint = c.mvRefPoint;
        r.vViewDir = c.mvViewDir;
        r.fDistanceScale = c.mfDistanceScale;
        r.uiMatchMask = c.muiRenderCamMask & 0xFF;
        // This is the length of maRemap, taken from the previous selection; the current
        // selection's count goes into ucOccluderCount.
        r.ucRemapLength = uint8_t(c.muiPrevSelectedCount);
        uint32_t count = uint32_t(c.miSelectedCount);
        // Decided per camera: with room for 10 and selections of 6, 6 and 4, the first camera gets
        // its 6, the second none, and the third still fits its 4.
        if (next + count > muiPrecalcOccCapacity) count = 0;  // no memory: no occlusion this frame
        r.ucOccluderCount = uint8_t(count);
        r.ucPrevIndex = prevIndex[i];
        r.ucCurIndex = uint8_t(i);
        r.uiOcclusionFlags = c.muiOcclusionFlags;
        for (uint32_t k = 0; k < count; ++k) mpPrecalcOccluders[next + k] = c.mpSelected[k].mPrecalc;
        // The record points into the shared array and, through pRemap, into the camera itself.
        // Neither may be reallocated or freed until the clip is over.
        r.pOccluders = count ? mpPrecalcOccluders + next : nullptr;
        r.pRemap = c.maRemap;
        next += count;
    }
}

// Runs ProcessCams, clips the environments, then the lists, and finally hands the statistics back
// to the cameras. The volumes and camera settings for the frame must be in place before the call.
void GRClippingMgrBC::ClipObjs() {
    ProcessCams();
    const uint32_t n = muiCamCount;
    // Environment octrees first, each by its own record, with the octree's current mask.
    std::memset(maStats, 0, sizeof(GRClipOcclusionStats) * n);
    for (uint32_t e = 0; e < muiEnvCount; ++e) {
        GRClipEnv* env = mapClipEnvs[e];
        // Null for an octree registered through RegisterEnvMap alone, which has no clip record.
        if (!env) continue;
        env->uiRenderCamMask = env->GetOctree()->uiRenderCamMask;
        env->Clip(maPrecalc, n, maStats);
    }
    // Both stages count into the same uiTests, so the environment share is moved out and cleared
    // before the lists run. The occluder counters are not cleared and carry on through both
    // stages.
    for (uint32_t i = 0; i < n; ++i) {
        mapCams[i]->muiEnvTests += maStats[i].uiTests;
        maStats[i].uiTests = 0;
    }
    for (GRClipObjList* list : mapClipOrder) list->Clip(maPrecalc, n, maStats);
    for (uint32_t i = 0; i < n; ++i) {
        GRClipCam& c = *mapCams[i];
        c.muiObjTests += maStats[i].uiTests;
        c.muiOccluderTests = maStats[i].uiOccluderTests;
        c.muiHintHits = maStats[i].uiHintHits;
        // Bounded by the record's count, not miSelectedCount, since a camera may have been given
        // no occluders. Index k means the same occluder in both arrays because ProcessCams copied
        // them in order.
        for (uint32_t k = 0; k < maPrecalc[i].ucOccluderCount; ++k) c.mpSelected[k].uiObjsHidden += maStats[i].auiHidden[k];
    }
}

bool GRClippingMgrBC::RegisterObj(GRClipListKinds_e kind, GRClippableObj* obj) {
    return kind < kClipList_Count && mapLists[kind]->Register(obj);
}

void GRClippingMgrBC::UnregisterObj(GRClipListKinds_e kind, GRClippableObj* obj) {
    if (kind < kClipList_Count) mapLists[kind]->Unregister(obj);
}

// Replaces the list's current updater, including the one the constructor gave the light lists, and
// leaves the update flag as it is.
void GRClippingMgrBC::SetVolumeUpdater(GRClipListKinds_e kind, GRClipObjList::UpdateVolumeFn fn) {
    if (kind < kClipList_Count) mapLists[kind]->SetUpdater(fn);
}

// A non-null clip entry means the light is in a list already. The point flag is tested first, so a
// light with both flags (0x30) goes to the point list.
bool GRClippingMgrBC::RegisterLight(GOLightBC* light) {
    if (!light || light->GetClipEntry()) return false;
    const uint32_t flags = light->GetLightFlags();
    GRClipObjList* list = (flags & GOLightBC::kLightFlag_Point)  ? &mPointLights
                          : (flags & GOLightBC::kLightFlag_Spot) ? &mSpotLights
                                                                 : nullptr;
    if (!list || !list->Register(light)) return false;
    // Comes after Register because the volume lives in the list entry, which the light has only
    // from then on.
    light->UpdateClippingBoundingVolume();
    return true;
}

void GRClippingMgrBC::UnregisterLight(GOLightBC* light) {
    if (!light || !light->GetClipEntry()) return;
    GRClippableObj* obj = light;
    const uint32_t slot = obj->GetClipSlot();
    // The slot alone does not tell the list, as both number theirs separately, so the entry must
    // point back to this light. The high-water test keeps the read within used entries. Light
    // flags are not consulted, so a light whose flags have changed since registration is still
    // found.
    GRClipObjList* list = slot < mPointLights.GetHighWater() && mPointLights.GetEntry(slot)->pObj == obj ? &mPointLights
                                                                                                         : &mSpotLights;
    list->Unregister(light);
}

void GRClippingMgrBC::UpdateBoundingVolumes() {
    for (GRClipObjList* list : mapLists) list->UpdateBoundingVolumes();
}

ClippableSphereHandle GRClippingMgrBC::RegisterSimpleSphere(const BUVector3& centre, float radius) {
    // The handle is found first, so a sphere never stays registered without one.
    uint32_t slot = kMaxSpheres;
    for (uint32_t s = 0; s < kMaxSpheres && muiFreeSphereHandles && slot == kMaxSpheres; ++s)
        if (!maSphereHandles[s].p) slot = s;
    if (slot == kMaxSpheres) return 0;
    GRSimpleClippableSphere* sphere = new (std::nothrow) GRSimpleClippableSphere;
    if (!sphere) return 0;
    if (!mSpheres.Register(sphere)) {
        delete sphere;
        return 0;
    }
    GRClipObjEntry* e = sphere->GetClipEntry();
    // Written only now because the entry exists only once Register has succeeded.
    e->mSphere = BUSphere(centre, radius);
    e->afDistances[0] = e->afDistances[1] = FLT_MAX;
    maSphereHandles[slot].p = sphere;
    --muiFreeSphereHandles;
    return maSphereHandles[slot].uiGeneration | slot << 16;
}

// The generation is raised here, so a second call with the same handle resolves to null and does
// nothing.
void GRClippingMgrBC::UnregisterSimpleSphere(ClippableSphereHandle handle) {
    GRSimpleClippableSphere* s = GetSimpleSphere(handle);
    if (!s) return;
    mSpheres.Unregister(s);
    FreeHandle(maSphereHandles[handle >> 16], muiFreeSphereHandles);
    delete s;
}

GRSimpleClippableSphere* GRClippingMgrBC::GetSimpleSphere(ClippableSphereHandle handle) const {
    return static_cast<GRSimpleClippableSphere*>(Resolve(maSphereHandles, kMaxSpheres, handle));
}

// The pointer serves only as an identity and is not dereferenced. The matching mapClipEnvs place
// stays null unless RegisterEnvOctree fills it.
bool GRClippingMgrBC::RegisterEnvMap(const void* octree) {
    if (!octree || muiEnvCount >= kMaxEnvMaps) return false;
    for (uint32_t i = 0; i < muiEnvCount; ++i)
        if (mapEnvMaps[i] == octree) return false;
    mapEnvMaps[muiEnvCount++] = octree;
    return true;
}

void GRClippingMgrBC::UnregisterEnvMap(const void* octree) {
    for (uint32_t i = 0; i < muiEnvCount; ++i) {
        if (mapEnvMaps[i] != octree) continue;
        delete mapClipEnvs[i];
        // Both arrays shift together, since index i must name the same octree in each. Order is
        // kept, and the vacated last place is cleared in both.
        for (uint32_t j = i + 1; j < muiEnvCount; ++j) {
            mapEnvMaps[j - 1] = mapEnvMaps[j];
            mapClipEnvs[j - 1] = mapClipEnvs[j];
        }
        mapEnvMaps[--muiEnvCount] = nullptr;
        mapClipEnvs[muiEnvCount] = nullptr;
        return;
    }
}

// ClipObjs reads the octree every frame through its record, so it must be unregistered before it
// is destroyed. The record is created first, so a failed allocation registers nothing; a duplicate
// is refused by RegisterEnvMap and its new record deleted.
bool GRClippingMgrBC::RegisterEnvOctree(GROctree* octree) {
    if (!octree || muiEnvCount >= kMaxEnvMaps) return false;
    GRClipEnv* env = new (std::nothrow) GRClipEnv(octree);
    if (!env || !RegisterEnvMap(octree)) {
        delete env;
        return false;
    }
    mapClipEnvs[muiEnvCount - 1] = env;
    return true;
}

// camIndex is the camera's position (muiIndex), not its handle. ProcessCams can change it, so read
// it after ClipObjs.
const GROctreePrim* const* GRClippingMgrBC::GetVisibleEnvMeshes(uint32_t camIndex, const GROctree* octree,
                                                                uint32_t* count) const {
    for (uint32_t i = 0; i < muiEnvCount; ++i) {
        if (mapEnvMaps[i] == octree && mapClipEnvs[i]) return mapClipEnvs[i]->GetVisibleMeshes(camIndex, count);
    }
    if (count) *count = 0;
    return nullptr;
}

const GROctreeObjInstance* const* GRClippingMgrBC::GetVisibleEnvInstances(uint32_t camIndex, const GROctree* octree,
                                                                         uint32_t* count) const {
    for (uint32_t i = 0; i < muiEnvCount; ++i) {
        if (mapEnvMaps[i] == octree && mapClipEnvs[i]) return mapClipEnvs[i]->GetVisibleInstances(camIndex, count);
    }
    if (count) *count = 0;
    return nullptr;
}

uint32_t GRClippingMgrBC::RegisterOccluder(const CMOcclusionPrim& prim, uint32_t env, uint32_t mask, uint32_t index) {
    return mOccluders.AddOccluder(prim, env, mask, index);
}

int32_t GRClippingMgrBC::RegisterOccluderPart(uint32_t env, const uint8_t* data, uint32_t size, uint32_t mask) {
    constexpr uint32_t kPrim = CMOcclusionPrim::kFileSize;
    // 136 bytes are two primitives; 100 leave a remainder of 32 and are refused. An empty part
    // passes, even with null data, and returns 0.
    if (size % kPrim != 0 || (size && !data)) {
        VK_LOG("render", "occluders: part of %u bytes is not a whole number of primitives", size);
        return -1;
    }
    const uint32_t count = size / kPrim;
    CMOcclusionPrim prim;
    // The first pass only validates, so a bad primitive is found before any has been added.
    for (uint32_t i = 0; i < count; ++i) {
        if (!CMReadOcclusionPrim(data + size_t(i) * kPrim, kPrim, prim)) {
            VK_LOG("render", "occluders: primitive %u of environment %08X is invalid", i, env);
            return -1;
        }
    }
    int32_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Skips indices the environment already has, so registering the same part again adds
        // nothing and returns 0.
        if (mOccluders.FindOccluderIdx(env, i) != GROccluder::kFree) continue;
        CMReadOcclusionPrim(data + size_t(i) * kPrim, kPrim, prim);
        // Set on the local copy; the caller's data is unchanged.
        prim.usFlags |= CMOcclusionPrim::kFlag_Registered;
        // When no more can be added, those already in stay registered and their number is
        // returned, not -1.
        if (mOccluders.AddOccluder(prim, env, mask, i) == GROccluder::kFree) break;
        ++added;
    }
    return added;
}

uint32_t GRClippingMgrBC::UnregisterOccluder(uint32_t env, uint32_t index) { return mOccluders.RemoveOccluder(env, index); }

void GRClippingMgrBC::SetPackageOccluderRenderCamMask(uint32_t env, uint32_t mask) {
    mOccluders.SetPackageOccluderRenderCamMask(env, mask);
}

// Lists store results by camera position, so the handle is resolved to the current muiIndex first.
// Fetch the pointer again after each ClipObjs, as both position and results may have changed.
const GRObjClipResult* GRClippingMgrBC::GetVisible(GRClipListKinds_e kind, uint32_t handle, uint32_t* count) const {
    const GRClipCam* cam = GetClipCam(handle);
    if (!cam || kind >= kClipList_Count) {
        if (count) *count = 0;
        return nullptr;
    }
    return mapLists[kind]->GetResults(cam->muiIndex, count);
}
