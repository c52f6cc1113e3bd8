// GO3dObjSourceInfo: the per-object data a 3D object builds from its geometry and hierarchy
// (bone frames, skinning matrices, morph weights, per-material slots), shared with the
// instances made from it, plus the object's animation update frequency and shadow parameters.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUFrame.h"
#include "Engine/KNUpdateFrequencyData.h"
#include "Engine/Resources/RZResource.h"

class RZGeometry;
class RZHierarchy;

// The shadow parameters of a 3D object as the object chunk gives them.
struct GOShadowSourceParams {
    uint32_t uiFlags = 0;
    uint32_t uiWord = 0;
    uint8_t ucBone = 255;  // bone of the object's hierarchy, 255 none
    float fValue = 0.0f;
    uint8_t ucByteB = 0;
    uint8_t ucByteA = 0;
    uint32_t auiWords[4] = {};
    ResourceHandle hTexture = kInvalidResourceHandle;
    RZResource* pTexture = nullptr;  // one reference held while set
    float afValues[8] = {};
    uint32_t uiWord2 = 0;
};

class GO3dObjSourceInfo {
    BU_POOLED_CLASS(GO3dObjSourceInfo, 16)

public:
    // Makes the class pool's first chunk (256 records, then chunks of 16). Once; main thread.
    static void StaticInit();

    GO3dObjSourceInfo() = default;
    GO3dObjSourceInfo(const GO3dObjSourceInfo&) = delete;
    GO3dObjSourceInfo& operator=(const GO3dObjSourceInfo&) = delete;

    // Copies the parameters a copy shares with its original (update frequency, shadow parameters
    // with one more texture reference, the values of chunk flag 0x1000, the animation distance);
    // resources and blocks stay the copy's own.
    void Copy(const GO3dObjSourceInfo& source);

    RZGeometry* pGeometry = nullptr;    // one reference held
    RZHierarchy* pHierarchy = nullptr;  // one reference held
    // Geometry block: morph weights, material info slots, per-LOD morph frame stamps, per-LOD
    // words, cube-map list; then the per-LOD morph arrays.
    uint8_t* pGeometryBlock = nullptr;
    uint32_t uiGeometryBlockSize = 0;
    float* pfMorphWeights = nullptr;
    void** ppMaterialInfos = nullptr;
    uint32_t* puiMorphFrameStamps = nullptr;
    uint32_t* puiLODWords = nullptr;
    void** ppCubeMapList = nullptr;
    void** ppMorphVertexBuffers = nullptr;
    int32_t** ppMorphOffsetTables = nullptr;
    uint32_t* puiMorphVertexBytes = nullptr;
    // Hierarchy block: bone frames (not for a static hierarchy, whose shared frames are used),
    // then three rows of four floats per bone for skinning.
    uint8_t* pHierarchyBlock = nullptr;
    uint32_t uiHierarchyBlockSize = 0;
    BUFrame* pFrames = nullptr;
    float* pfSkinningMatrices = nullptr;

    uint32_t uiInstanceCount = 0;  // instances made from the object that owns this record
    uint32_t* puiAnimatedMaterials = nullptr;  // owned, one entry per material
    uint32_t uiAnimatedMaterialCount = 0;
    KNUpdateFrequencyData mUpdateFrequency;
    GOShadowSourceParams mShadow;
    float afExtraValues[4] = {};  // the four values of chunk 3D flag 0x1000
    float fAnimDistance = 0.0f;
    // Per-LOD distance overrides: a value of 0 or more replaces the geometry's threshold.
    float afLODOverrides[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};
