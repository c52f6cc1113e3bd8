// GRClippingMgrBC: decides once per rendered frame, for every render camera at once, which
// registered objects each camera sees. Everything that can be culled registers in one of ten
// clip lists; each render camera owns a clip camera that the camera manager fills every frame
// before ClipObjs; the render passes then read per-camera result arrays.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Graphics/GRClipCam.h"
#include "Engine/Graphics/GRClipObjList.h"
#include "Engine/Graphics/GROccluder.h"

class GRClipEnv;
class GROctree;
struct GROctreePrim;
struct GROctreeObjInstance;

class GOLightBC;

// The ten lists in storage order.
enum GRClipListKinds_e : uint32_t {
    kClipList_3dObjs = 0,
    kClipList_3dObjShadows = 1,
    kClipList_Emitters = 2,
    kClipList_Foliage = 3,
    kClipList_FoliageInstances = 4,
    kClipList_MotionTrails = 5,
    kClipList_Webs = 6,
    kClipList_Spheres = 7,
    kClipList_PointLights = 8,
    kClipList_SpotLights = 9,
    kClipList_Count = 10,
};

using ClippableSphereHandle = uint32_t;

// Main thread, except the registrations, which each list guards with its own lock.
class GRClippingMgrBC {
public:
    static constexpr uint32_t kMaxClipCams = 64;
    static constexpr uint32_t kMaxSpheres = 1024;
    static constexpr uint32_t kMaxEnvMaps = 32;

    GRClippingMgrBC();
    ~GRClippingMgrBC();
    GRClippingMgrBC(const GRClippingMgrBC&) = delete;
    GRClippingMgrBC& operator=(const GRClippingMgrBC&) = delete;

    // Clip cameras: handle = slot << 16 | generation; 0 when all 64 are taken.
    uint32_t AllocClipCam();
    void FreeClipCam(uint32_t handle);
    GRClipCam* GetClipCam(uint32_t handle) const;
    uint32_t GetClipCamCount() const { return muiCamCount; }

    // The per-frame clip of every list for every camera.
    void ClipObjs();
    void ProcessCams();

    // Registration in a list (false when registered already or out of memory).
    bool RegisterObj(GRClipListKinds_e kind, GRClippableObj* obj);
    void UnregisterObj(GRClipListKinds_e kind, GRClippableObj* obj);
    // The owner's volume refresh of a list with per-frame updates (3D objects, shadows,
    // emitters, lights); the light lists have theirs already.
    void SetVolumeUpdater(GRClipListKinds_e kind, GRClipObjList::UpdateVolumeFn fn);
    // The registrations of each object kind.
    bool Register3dObj(GRClippableObj* o) { return RegisterObj(kClipList_3dObjs, o); }
    void Unregister3dObj(GRClippableObj* o) { UnregisterObj(kClipList_3dObjs, o); }
    bool RegisterEmitter(GRClippableObj* o) { return RegisterObj(kClipList_Emitters, o); }
    void UnregisterEmitter(GRClippableObj* o) { UnregisterObj(kClipList_Emitters, o); }
    bool Register3dObjShadow(GRClippableObj* o) { return RegisterObj(kClipList_3dObjShadows, o); }
    void Unregister3dObjShadow(GRClippableObj* o) { UnregisterObj(kClipList_3dObjShadows, o); }
    bool RegisterMotionTrail(GRClippableObj* o) { return RegisterObj(kClipList_MotionTrails, o); }
    void UnregisterMotionTrail(GRClippableObj* o) { UnregisterObj(kClipList_MotionTrails, o); }
    bool RegisterWeb(GRClippableObj* o) { return RegisterObj(kClipList_Webs, o); }
    void UnregisterWeb(GRClippableObj* o) { UnregisterObj(kClipList_Webs, o); }
    bool RegisterFoliage(GRClippableObj* o) { return RegisterObj(kClipList_Foliage, o); }
    void UnregisterFoliage(GRClippableObj* o) { UnregisterObj(kClipList_Foliage, o); }
    bool RegisterFoliageInstance(GRClippableObj* o) { return RegisterObj(kClipList_FoliageInstances, o); }
    void UnregisterFoliageInstance(GRClippableObj* o) { UnregisterObj(kClipList_FoliageInstances, o); }
    // Lights: flag 0x10 the point-light list, else 0x20 the spot-light list, else nothing.
    // The light's sphere is computed at once. False when nothing was registered.
    bool RegisterLight(GOLightBC* light);
    void UnregisterLight(GOLightBC* light);
    // Refreshes the volumes of every list with an updater (ClipObjs does this itself).
    void UpdateBoundingVolumes();

    // Bare spheres by handle (0 when none is free or memory runs out).
    ClippableSphereHandle RegisterSimpleSphere(const BUVector3& centre, float radius);
    void UnregisterSimpleSphere(ClippableSphereHandle handle);
    GRSimpleClippableSphere* GetSimpleSphere(ClippableSphereHandle handle) const;

    // Environment octrees that take part in clipping (false when 32 are registered or the
    // octree is there already).
    bool RegisterEnvMap(const void* octree);
    void UnregisterEnvMap(const void* octree);
    uint32_t GetEnvMapCount() const { return muiEnvCount; }
    // An environment octree with its clip record, clipped for every camera by ClipObjs.
    bool RegisterEnvOctree(GROctree* octree);
    // The camera's visible prims and instances of the octree this frame (null-terminated; null
    // and count 0 for an octree not registered).
    const GROctreePrim* const* GetVisibleEnvMeshes(uint32_t camIndex, const GROctree* octree, uint32_t* count) const;
    const GROctreeObjInstance* const* GetVisibleEnvInstances(uint32_t camIndex, const GROctree* octree,
                                                            uint32_t* count) const;

    // Occluders of environments.
    uint32_t RegisterOccluder(const CMOcclusionPrim& prim, uint32_t env, uint32_t renderCamMask, uint32_t index);
    uint32_t UnregisterOccluder(uint32_t env, uint32_t index);
    // An environment's occluder part: back-to-back 68-byte primitives, occluder i being the
    // i-th. Registers those not registered yet; the number registered, or -1 (nothing
    // registered) when the size is not a whole number of primitives or one is invalid.
    int32_t RegisterOccluderPart(uint32_t env, const uint8_t* data, uint32_t size, uint32_t renderCamMask);
    void SetPackageOccluderRenderCamMask(uint32_t env, uint32_t mask);
    GROccluderList& GetOccluders() { return mOccluders; }

    // The results of a camera in a list after the last ClipObjs ({null, -1} terminated).
    const GRObjClipResult* GetVisible(GRClipListKinds_e kind, uint32_t handle, uint32_t* count) const;
    const GRObjClipResult* GetVisible3dObjs(uint32_t h, uint32_t* n) const { return GetVisible(kClipList_3dObjs, h, n); }
    const GRObjClipResult* GetVisible3dObjShadows(uint32_t h, uint32_t* n) const {
        return GetVisible(kClipList_3dObjShadows, h, n);
    }
    const GRObjClipResult* GetVisibleEmitters(uint32_t h, uint32_t* n) const { return GetVisible(kClipList_Emitters, h, n); }
    const GRObjClipResult* GetVisiblePointLights(uint32_t h, uint32_t* n) const {
        return GetVisible(kClipList_PointLights, h, n);
    }
    const GRObjClipResult* GetVisibleSpotLights(uint32_t h, uint32_t* n) const {
        return GetVisible(kClipList_SpotLights, h, n);
    }
    const GRObjClipResult* GetVisibleMotionTrail(uint32_t h, uint32_t* n) const {
        return GetVisible(kClipList_MotionTrails, h, n);
    }
    const GRObjClipResult* GetVisibleWeb(uint32_t h, uint32_t* n) const { return GetVisible(kClipList_Webs, h, n); }

    GRClipObjList& GetList(GRClipListKinds_e kind) { return *mapLists[kind]; }
    uint32_t GetPointLightCount() const { return mPointLights.GetCount(); }
    uint32_t GetSpotLightCount() const { return mSpotLights.GetCount(); }

private:
    struct HandleSlot {
        uint32_t uiGeneration;
        void* p;
    };
    static uint32_t TakeHandle(HandleSlot* table, uint32_t size, uint32_t& freeCount, void* p);
    static void* Resolve(const HandleSlot* table, uint32_t size, uint32_t handle);
    static void FreeHandle(HandleSlot& slot, uint32_t& freeCount);

    GRClipCam* mapCams[kMaxClipCams] = {};
    uint32_t muiCamCount = 0;
    HandleSlot maCamHandles[kMaxClipCams];
    uint32_t muiFreeCamHandles = kMaxClipCams;
    HandleSlot maSphereHandles[kMaxSpheres];
    uint32_t muiFreeSphereHandles = kMaxSpheres;

    GRClipObjSphereList m3dObjs;
    GRClipObjBoxList m3dObjShadows;
    GRClipObjBoxList mEmitters;
    GRClipObjSphereList mFoliage;
    GRClipObjSphereList mFoliageInstances;
    GRClipObjBoxList mMotionTrails;
    GRClipObjBoxList mWebs;
    GRClipObjSphereList mSpheres;
    GRClipObjSphereList mPointLights;
    GRClipObjSphereList mSpotLights;
    GRClipObjList* mapLists[kClipList_Count];
    GRClipObjList* mapClipOrder[kClipList_Count];

    GROccluderList mOccluders;
    const void* mapEnvMaps[kMaxEnvMaps] = {};
    GRClipEnv* mapClipEnvs[kMaxEnvMaps] = {};
    uint32_t muiEnvCount = 0;

    // This frame's camera records and their precalculated occluders (valid inside ClipObjs).
    GRPrecalcClipCam maPrecalc[kMaxClipCams];
    GRPrecalcOccluder* mpPrecalcOccluders = nullptr;
    uint32_t muiPrecalcOccCapacity = 0;
    GRClipOcclusionStats maStats[kMaxClipCams];
};

// The clipping manager (static storage; never null).
extern GRClippingMgrBC* gpClippingMgrPtr;
