// GRRender3dObj: draws one sub-mesh of a 3D object: the sub-mesh's material, its vertex and
// index data, the skinning and world matrices as vertex-shader constants, and the draw call,
// once for the object and once per linked instance. Works on the active command buffer and
// keeps no data. Main thread.
#pragma once

#include <cstdint>

class BUMatrix;
class GO3dObj;
class GRCamera;
class GRMaterial;
struct ANMaterialAnimResult;
class GO3dObjSourceInfo;
struct GRLightSelection;
struct RZGeomPrimitive;

// How the world matrix of a draw is built: a one-bone sub-mesh hangs on its bone's frame,
// anything else uses the matrix as given. Render flag 0x2 puts the translation at the camera.
struct GO3dObjLocToWrldMatParams {
    const RZGeomPrimitive* pSubMesh = nullptr;
    const GRCamera* pCamera = nullptr;
    uint32_t uiRenderFlags = 0;
    const BUMatrix* pLocToWrld = nullptr;  // may be null for a one-bone sub-mesh
    const GO3dObjSourceInfo* pSourceInfo = nullptr;
};

// One sub-mesh draw, cleared and filled by the 3D object.
struct GRRender3dObjParams {
    const RZGeomPrimitive* pSubMesh = nullptr;
    GRCamera* pCamera = nullptr;
    GRMaterial* pMaterial = nullptr;
    uint32_t uiMaterialIndex = 0;  // the caller's, not read here
    const ANMaterialAnimResult* pAnimResult = nullptr;
    uint8_t eContext = 0;          // material context
    uint32_t uiFlatColour = 0;     // 0xRRGGBBAA, context 2
    uint32_t uiDepthFlags = 0;
    uint32_t uiRenderFlags = 0;    // 0x40000: only the linked instances
    const GO3dObj* pObject = nullptr;  // not read here
    float fAlpha = 1.0f;               // opacity times fade: below 1 the draw blends
    const uint8_t* pMaterialColour = nullptr;  // RGBA bytes multiplied into the material, or null
    const float* pBoneMatrices = nullptr;  // 3x4 rows per bone (12 floats)
    uint32_t uiBoneMatrixCount = 0;        // matrices behind pBoneMatrices
    GO3dObjLocToWrldMatParams* pLocToWrld = nullptr;
    const uint8_t* pMorphData = nullptr;   // device memory, or null
    GRLightSelection* pLightSelection = nullptr;
    uint32_t uiLOD = 0;
    const GO3dObj* const* pInstances = nullptr;  // null-terminated, each drawn at its matrix of uiLOD
    uint8_t ucOpaqueDraw = 0;       // the caller's
    uint8_t ucReceivesShadows = 0;  // the caller's
    uint8_t bVShaderFlag3 = 0;      // vertex-shader boolean 3 during the draw (dome objects)
    uint8_t bDepthOnly = 0;         // colour writes off during the draw
};

class GRRender3dObj {
public:
    // The most bones one sub-mesh uploads (57 constant rows from register 27).
    static constexpr unsigned kMaxBones = 19;
    static constexpr unsigned kBoneRegister = 27;

    // Records the sub-mesh's draws (nothing without an active command buffer or sub-mesh).
    // Bones past kMaxBones or past the supplied matrices are not uploaded.
    static void Render3dObjSubMesh(GRRender3dObjParams* params);
    // Builds the world matrix and uploads registers 5 to 13 (both eyes' view x world, then the
    // world matrix transposed).
    static void SetWorldMatrix(GO3dObjLocToWrldMatParams& params);
    // The world matrix SetWorldMatrix uploads (row-vector form).
    static void ComputeWorldMatrix(const GO3dObjLocToWrldMatParams& params, BUMatrix& out);

    // The instances a leader draws with its sub-meshes while the object pass renders it
    // (null-terminated; the chain of the LOD being drawn). Null: none. Cleared with null leader.
    static void SetInstanceChain(const GO3dObj* leader, const GO3dObj* const* chain) {
        smpChainLeader = leader;
        smppChain = leader ? chain : nullptr;
    }
    static const GO3dObj* const* GetInstanceChain(const GO3dObj* leader) {
        return leader && leader == smpChainLeader ? smppChain : nullptr;
    }

    // Sub-mesh draws recorded since the last ResetCounters (traces, tests, benchmarks).
    static uint32_t GetDrawCount() { return smuiDraws; }
    static void ResetCounters() { smuiDraws = 0; }

private:
    static uint32_t smuiDraws;
    static const GO3dObj* smpChainLeader;
    static const GO3dObj* const* smppChain;
};
