// The caster record of a 3D object that casts a projected shadow: its light-space matrices,
// the two boxes (caster and receiver search) as planes, per-camera intensities, the rendered
// shadow texture and the state of its texture level and blend. Records come from a class pool.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUPlane.h"

struct CMTextureHeader3DS;

// The view of the record the projected shadow code (cache and rendering) uses.
struct GRProjShadowCasterInfos {
    BUMatrix mProjection;       // orthographic projection of the caster's box (row vectors)
    BUMatrix mView;             // inverse of the caster's light frame
    BUMatrix mViewProj;         // view x projection
    BUPlane maCasterPlanes[6];
    float mafIntensity[2];      // one per render index
    uint32_t muiLastSetupFrame; // engine frame of the last matrix set-up
    BUPlane maReceiverPlanes[6];
    BUMatrix mTextureMatrix;    // world position to (u, v, depth), each 0..1 inside the box
    const CMTextureHeader3DS* mpRenderedTexture;
    uint32_t muiRenderedTextureAddr;  // GPU physical address of the rendered texels
    uint32_t muiTexLODFrame;    // frame the texture LOD was chosen in, -1 none pending
    uint8_t mucTexLOD;          // 0 (256 texels) to 4 (16 texels)
};

class GR3dObjShadowCasterInfos : public GRProjShadowCasterInfos {
    BU_POOLED_CLASS(GR3dObjShadowCasterInfos, 32)

public:
    static constexpr unsigned kFirstBlockSlots = 256;
    static constexpr unsigned kGrowthSlots = 16;

    // Makes the pool's first block (256 records, then blocks of 16). Once; later calls do
    // nothing. Create calls it too, so records can be made before the game objects exist.
    static void StaticInit();
    // A new record from the pool (null when the pool cannot grow). Any thread.
    static GR3dObjShadowCasterInfos* Create();

    // Everything zero, then the caster planes' normals -Y, Y, X, -X, Z, -Z with distance 0,
    // both intensities 0.5, no set-up frame, no pending texture LOD, LOD 0, blend 0.
    GR3dObjShadowCasterInfos();

    float mfBlend;  // 0 blob shadow only, 1 rendered shadow only
};
