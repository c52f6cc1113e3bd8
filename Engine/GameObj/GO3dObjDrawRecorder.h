// GO3dObjDrawLog: a log of what 3D objects hand to the sub-mesh renderer (each sub-mesh, the
// vertex-layout breaks around child emitters), kept while switched on, so the draws of a frame
// can be checked and printed by tests and tools. The renderer itself is GRRender3dObj.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GO3dObj;
class GRCamera;
struct RZGeomPrimitive;
struct ANMaterialAnimResult;
class BUMatrix;

// What a 3D object hands over for one primitive.
struct GO3dObjDrawParams {
    const RZGeomPrimitive* pPrimitive = nullptr;
    const GRCamera* pCamera = nullptr;
    uint32_t uiMaterial = 0;  // index of the material drawn
    const uint8_t* pMaterialColour = nullptr;
    const ANMaterialAnimResult* pAnimatedMaterial = nullptr;  // the material animation's values, or null
    uint8_t ucPassMode = 0;
    uint32_t uiDrawMode = 0;
    uint32_t uiRenderFlags = 0;
    uint32_t uiColour = 0;
    const GO3dObj* pObj = nullptr;
    float fAlpha = 1.0f;
    const float* pfSkinMatrices = nullptr;
    const uint8_t* pMorphVertices = nullptr;
    const void* pLightSelection = nullptr;
    uint32_t uiLOD = 0;
    const GO3dObj* pInstances = nullptr;
    const BUMatrix* pFaceCamMatrix = nullptr;
    uint8_t ucOpaqueDraw = 0;
    uint8_t ucReceivesShadows = 0;
    uint8_t ucDome = 0;
    uint8_t ucSpecialPass = 0;
    uint32_t uiPrimitiveIndex = 0;  // within the LOD
};

// One recorded call.
struct GRRecordedDraw {
    enum Kind_e : uint8_t { kSubMesh, kEndVtxAttribMaterial, kBeginVtxAttribMaterial, kEmitter };
    Kind_e eKind;
    GO3dObjDrawParams mParams;
    uint32_t uiObjectId;  // constructor identifier of the object
};

class GO3dObjDrawLog {
public:
    static void Render3dObjSubMesh(const GO3dObjDrawParams& params);
    static void EndVtxAttribMaterial();
    static void BeginVtxAttribMaterial();
    // An emitter child drawn between the two calls above.
    static void RenderEmitter(uint32_t emitterId);

    // Clear empties the log and switches recording on; Stop switches it off (the default, so a
    // running game keeps nothing).
    static void Stop();
    static bool IsRecording();
    // The recorded calls since the last Clear.
    static const std::vector<GRRecordedDraw>& GetRecorded();
    static void Clear();
    // One line per recorded call: object, LOD, primitive, material, pass and draw mode, flags,
    // alpha, special pass.
    static std::string Trace();
};
