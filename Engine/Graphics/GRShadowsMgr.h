// The object shadows manager: which 3D objects cast a projected shadow for each camera, close
// casters grouped under one shadow, the light that orients a shadow, the caster's light-space
// matrices and boxes, the blob / rendered blend by distance, the rendered shadow textures of
// the frame and the receiver draw on the environment octrees.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUSphere.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/Graphics/GRShadowRegistry.h"

class GO3dObj;
class GOLight;
class GRCamera;
class GROctree;
struct GOShadowSourceParams;
struct GRObjClipResult;

// Shadow parameter flags.
enum : uint32_t {
    kShadowParam_Casts = 0x1,
    kShadowParam_RayBend = 0x8,       // with 0x10: bend the direction by a ray cast
    kShadowParam_OrientByLight = 0x10,
    kShadowParam_LODFade = 0x20,      // blob / rendered blend by distance
    kShadowParam_Rendered = 0x40,     // rendered shadow; the group sphere sizes it
    kShadowParam_BoneSphere = 0x80,
    kShadowParam_BlobAlphaBlend = 0x100,
};

// The frame values the manager reads (the graphics manager fills them each frame).
struct GRShadowFrameInfo {
    uint32_t uiEngineFrame = 0;   // engine frame counter: set-up stamps, LOD fades, texture parity
    uint32_t uiRenderFrame = 0;   // graphics frame counter: cache validation stamps
    float fRealFrameTime = 1.0f / 30.0f;
};

// The caster lists of one camera.
struct GRShadowCameraList {
    GRCamera* pCamera = nullptr;
    unsigned uiRenderIndex = 0;
    std::vector<GO3dObj*> mCasters;
};

// Main thread, but for the registration operations (any thread).
class GR3dObjShadowsMgrBC : public GRProjShadowsMgr {
public:
    static constexpr unsigned kMaxGroup = 24;
    // 3D flags the manager uses.
    static constexpr uint32_t k3dFlag_Receiver = 0x8000000;
    static constexpr uint32_t k3dFlag_Grouped = 0x40000000;
    static constexpr uint32_t k3dFlag_NoOwnShadow = 0x80000000;
    static constexpr uint32_t k3dFlag_ForbidShadow = 0x126000;

    GR3dObjShadowsMgrBC() : mLights(32, 16), mReceivers(32, 16) {}

    void AddReceiver(GO3dObj* object);
    void RemoveReceiver(GO3dObj* object);
    void AddLight(GOLight* light);
    void RemoveLight(GOLight* light);
    uint32_t GetReceiverCount() const { return mReceivers.GetCount(); }
    uint32_t GetLightCount() const { return mLights.GetCount(); }

    void SetFrameInfo(const GRShadowFrameInfo& info) {
        mFrame = info;
        SetCacheFrame(info.uiRenderFrame);
        SetTextureFrame(info.uiEngineFrame);
    }
    const GRShadowFrameInfo& GetFrameInfo() const { return mFrame; }

    // Resets the shadow state of a camera's visible shadow objects, leaves out those that cast
    // no shadow of their own and groups close casters; candidates receives the remaining
    // objects in result order (grouped members included, with bit 31).
    void ProcessVisible3dObjShadow(const GRObjClipResult* results, unsigned count,
                                   std::vector<GO3dObj*>& candidates) const;
    // The registered shadow light that orients the object's shadow, or null.
    GOLight* FindOrientingLight(const GO3dObj* object) const;
    // Light direction, matrices and boxes of one caster, then its projected caches.
    void SetupShadowMatrices(GO3dObj* object, GR3dObjShadowCasterInfos* infos,
                             const BUDynBoundingVolumeTree<GROctree>* octrees);
    static void ComputeViewAndProjMatrices(const BUSphere& sphere, const BUVector3& eye, const BUVector3& up,
                                           float depth, GR3dObjShadowCasterInfos* infos);
    // The box of halfWidth across X and Y and from nearDistance to farDistance along Z of the
    // frame, as six outward planes.
    static void ComputeClippingPlanes(float halfWidth, float nearDistance, float farDistance, const BUMatrix& frame,
                                      BUPlane* planes);
    // The blend value between blob (0) and rendered (1) shadow for a render index.
    void ProcessShadowLOD(GO3dObj* object, unsigned renderIndex);
    // The object's caster record, made when missing (null when the pool cannot grow).
    static GR3dObjShadowCasterInfos* GetCasterInfos(GO3dObj* object);
    // The object's cache for an octree, or null.
    static GRProjShadowCache* FindCache(GO3dObj* object, const GROctree* octree);
    // The distance fade of an object's shadow at a camera distance.
    static float DistanceFade(const GOShadowSourceParams& params, float distance);
    // The texture LOD of a camera distance (0 nearest .. 4).
    static unsigned TextureLODForDistance(const GOShadowSourceParams& params, float distance);

protected:
    GRShadowFrameInfo mFrame;
    mutable GRShadowRegistry<GOLight> mLights;
    GRShadowRegistry<GO3dObj> mReceivers;
};

class GR3dObjShadowsMgrImp : public GR3dObjShadowsMgrBC {
public:
    // Counters of the frame (the log lines and tests read them).
    struct FrameStats {
        uint32_t uiCasters = 0;        // shadows cast (groups count once)
        uint32_t uiGrouped = 0;        // objects merged into another's shadow
        uint32_t uiRendered = 0;       // textures drawn
        uint32_t uiTexLODCounts[5] = {};
        uint32_t uiReceiverDraws = 0;
        uint32_t uiSkippedNoTexture = 0;
    };

    // Step 1 of the frame for the render cameras: clip results, caster records, matrices,
    // blend values, distance fades and the cameras' caster lists; then the rendered textures.
    // visible gives each camera's visible shadow objects (the clipping manager's by default).
    using VisibleFn = const GRObjClipResult* (*)(GRCamera* camera, uint32_t* count);
    void SetupFrame(GRCamera** cameras, unsigned count, const BUDynBoundingVolumeTree<GROctree>* octrees,
                    VisibleFn visible);
    // Chooses the texture LOD of every caster with a blend above 0 (once per frame), fits the
    // texture pool to the counts and draws the textures.
    void GenerateRenderedShadows(GRCamera** cameras, unsigned count);
    // The texture LOD choice alone; counts receives the casters per LOD.
    void ChooseTextureLODs(unsigned* counts);
    // Step 2 for one camera: every caster's shadow on every receiving octree it reaches.
    void RenderShadows(GRCamera* camera, GROctree* octreeList);
    // One caster's shadow on one octree's cached triangles.
    void ProjectInEnv(GO3dObj* object, unsigned renderIndex, GROctree* octree, GRProjShadowCache* cache);

    const GRShadowCameraList* FindCameraList(const GRCamera* camera) const;
    const std::vector<GRShadowCameraList>& GetCameraLists() const { return mCameraLists; }
    const FrameStats& GetFrameStats() const { return mStats; }

private:
    std::vector<GRShadowCameraList> mCameraLists;
    std::vector<GO3dObj*> mCandidates;
    FrameStats mStats;
};
