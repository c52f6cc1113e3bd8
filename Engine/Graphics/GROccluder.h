// Occluders: flat convex polygons (triangles or quads) of the level that hide what lies
// wholly behind them. The clipping manager keeps every active environment's occluders in one
// list; each clip camera selects a few every frame and turns each into planes.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUVector3.h"

// The occluder primitive of an environment as stored in its data (68 bytes, little endian):
// four vertices, the polygon's plane (normal, distance), the vertex count (3 or 4) and flags.
struct CMOcclusionPrim {
    static constexpr uint32_t kFileSize = 68;
    static constexpr uint16_t kFlag_Main = 0x1;      // occludes for main cameras
    static constexpr uint16_t kFlag_Objs = 0x2;      // objects, other cameras
    static constexpr uint16_t kFlag_EnvInst = 0x4;   // environment instances, other cameras
    static constexpr uint16_t kFlag_EnvMesh = 0x8;   // environment meshes, other cameras
    static constexpr uint16_t kFlag_Registered = 0x10;

    BUVector3 avVertices[4];
    BUVector3 vNormal;
    float fDistance;
    uint16_t usVertexCount;
    uint16_t usFlags;
};

// Reads one primitive from 68 bytes. False (out untouched) when the size is short, the
// vertex count is not 3 or 4, or a value is not finite.
bool CMReadOcclusionPrim(const uint8_t* data, uint32_t size, CMOcclusionPrim& out);

// An occluder prepared for one camera: its own plane first, then the edge planes. A volume is
// hidden when it lies wholly behind every plane (normal . p + d <= 0). A clipped quad has up
// to five edges, so six planes are kept.
struct GRPrecalcOccluder {
    static constexpr uint32_t kMaxPlanes = 6;
    uint32_t uiPlaneCount;
    BUPlane aPlanes[kMaxPlanes];
    uint16_t usFlags;

    bool ShouldOccludeObj(uint32_t cameraFlags) const {
        return (cameraFlags & 1u) || (usFlags & CMOcclusionPrim::kFlag_Objs);
    }
    // kind bit 1: environment meshes, bit 2: environment instances.
    bool ShouldOccludeEnv(uint32_t cameraFlags, uint8_t kind) const {
        return (cameraFlags & 1u) || ((kind & 1) && (usFlags & CMOcclusionPrim::kFlag_EnvMesh)) ||
               ((kind & 2) && (usFlags & CMOcclusionPrim::kFlag_EnvInst));
    }
};

// One slot of the occluder list; index -1 marks a free slot.
struct GROccluder {
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    uint32_t uiEnv = 0;
    uint32_t uiIndex = kFree;
    CMOcclusionPrim mPrim{};
    uint32_t uiRenderCamMask = 0;

    bool ShouldOcclude(uint32_t cameraFlags, uint32_t cameraMask) const;
    // The part of the polygon on the plane's negative side (the plane moved 0.005 towards
    // it) into out (room for 5); returns the number of points.
    uint32_t ClipVertices(BUVector3* out, const BUPlane& plane) const;
};

// All occluders of the active environments, in slots that only Defrag moves. Main thread.
class GROccluderList {
public:
    static constexpr uint32_t kInitialCapacity = 32;

    GROccluderList();
    ~GROccluderList();
    GROccluderList(const GROccluderList&) = delete;
    GROccluderList& operator=(const GROccluderList&) = delete;

    // Slot of the new occluder, or -1 when memory runs out.
    uint32_t AddOccluder(const CMOcclusionPrim& prim, uint32_t env, uint32_t renderCamMask, uint32_t index);
    // Number removed; index -1 removes every occluder of the environment.
    uint32_t RemoveOccluder(uint32_t env, uint32_t index);
    uint32_t FindOccluderIdx(uint32_t env, uint32_t index) const;
    // Moves occupied slots from the back into the holes at the front.
    void Defrag();
    void SetPackageOccluderRenderCamMask(uint32_t env, uint32_t mask);

    uint32_t GetCapacity() const { return muiCapacity; }
    uint32_t GetHighWater() const { return muiHighWater; }
    uint32_t GetCount() const { return muiCount; }
    const GROccluder& GetSlot(uint32_t slot) const { return mpSlots[slot]; }

private:
    GROccluder* mpSlots = nullptr;
    uint32_t muiCapacity = 0;
    uint32_t muiHighWater = 0;
    uint32_t muiCount = 0;
};

// One selected occluder of a clip camera.
struct GRClipCamOccEntry {
    uint32_t uiEnv;
    uint32_t uiIndex;
    uint32_t uiSlot;  // refreshed every selection; -1 when the occluder is gone
    uint32_t uiAge;   // selections survived, 1 after the first
    uint32_t uiObjsHidden;
    uint32_t uiEnvHidden;
    GRPrecalcOccluder mPrecalc;
};
