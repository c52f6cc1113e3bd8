// The clip camera of a render camera, its per-frame record prepared for the clip loops, and
// the per-camera occlusion statistics of one clip stage.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUPlane.h"
#include "Engine/Graphics/GROccluder.h"

// Filled by the camera manager every frame; clip distances are measured from the reference
// point and multiplied by the distance scale (the tangent of half the vertical field of
// view). Plane normals point out of the view: outside when normal . p + d > 0. Plane 0 far,
// 1 near, 2 to 5 the sides.
class GRClipCam {
public:
    static constexpr uint32_t kMaxPlanes = 12;
    static constexpr uint32_t kMaxOccluders = 64;
    static constexpr uint32_t kMaxKeptOccluders = 62;
    static constexpr uint32_t kMaxNewTries = 16;
    static constexpr float kMinCoverage = 0.02f;
    static constexpr uint32_t kOcc_Main = 0x1;

    GRClipCam();
    ~GRClipCam();
    GRClipCam(const GRClipCam&) = delete;
    GRClipCam& operator=(const GRClipCam&) = delete;

    // Per-frame occluder selection against the list (first time by coverage, then by
    // efficiency plus a few new candidates in round-robin order).
    void SelectOccluders(GROccluderList& list);
    uint32_t SelectOccludersCoverage(GRClipCamOccEntry* out, GROccluderList& list, uint32_t max);
    uint32_t SelectOccludersEfficiency(GRClipCamOccEntry* out, GROccluderList& list, uint32_t max);
    uint32_t SelectNewOccluders(GRClipCamOccEntry* out, GROccluderList& list, uint32_t first, uint32_t max);
    // The occluder's planes for this camera from its polygon clipped by the near plane.
    bool PrecalcOccluder(GRPrecalcOccluder& out, const CMOcclusionPrim* prim, const BUVector3* vertices,
                         uint32_t count) const;
    // Fraction of the screen covered by the projected bounding rectangle (0.7 of it for
    // triangles).
    float ComputeScreenCoverage(const BUVector3* vertices, uint32_t count) const;
    // False when all the primitive's vertices lie outside one plane from the near plane on.
    bool PassesFrustum(const CMOcclusionPrim& prim) const;

    BUMatrix mViewProj;
    uint32_t muiPlaneCount = 0;
    BUPlane maPlanes[kMaxPlanes];
    BUVector3 mvEye{0.0f, 0.0f, 0.0f};
    BUVector3 mvRefPoint{0.0f, 0.0f, 0.0f};
    BUVector3 mvViewDir{0.0f, 0.0f, 0.0f};
    float mfDistanceScale = 0.0f;
    uint32_t muiRenderCamMask = 0;
    uint32_t muiOcclusionFlags = 0;
    uint32_t muiIndex = 0xFFFFFFFFu;
    uint32_t muiHandle = 0xFFFFFFFFu;

    GRClipCamOccEntry* mpSelected = nullptr;
    int32_t miSelectedCount = -1;
    uint32_t muiPrevSelectedCount = 0;
    uint32_t muiSelectedCapacity = 0;
    uint32_t muiObjTests = 0;
    uint32_t muiEnvTests = 0;
    uint32_t muiOccluderTests = 0;  // last frame, objects: occluders tried and hint hits
    uint32_t muiHintHits = 0;
    uint32_t muiCursor = 0;
    uint8_t maRemap[kMaxOccluders];

private:
    // Near-plane clip, coverage and precalc of the occluder in slot into candidate c.
    bool TryCandidate(GRClipCamOccEntry& c, const GROccluder& occ, bool coverage) const;
};

// A clip camera as the clip loops read it this frame.
struct GRPrecalcClipCam {
    BUPlane aPlanes[GRClipCam::kMaxPlanes];
    uint32_t uiPlaneCount;
    BUVector3 vRefPoint;
    BUVector3 vViewDir;
    float fDistanceScale;
    uint32_t uiMatchMask;      // low 8 bits of the render-camera mask
    uint8_t ucRemapLength;     // previous frame's selected count
    uint8_t ucOccluderCount;   // this frame's selected count
    uint8_t ucPrevIndex;
    uint8_t ucCurIndex;
    const GRPrecalcOccluder* pOccluders;
    const uint8_t* pRemap;
    uint32_t uiOcclusionFlags;
};

struct GRClipOcclusionStats {
    uint32_t uiTests;
    uint32_t uiOccluderTests;  // volumes tested against one occluder's planes
    uint32_t uiHintHits;       // objects hidden by the occluder their hint named
    uint32_t auiHidden[GRClipCam::kMaxOccluders];
};
