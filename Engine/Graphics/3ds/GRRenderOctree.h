// Environment octree drawing: one prim run or one instance mesh turned into GPU state and a
// draw through the material renderer, and the octree pass of a camera. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Graphics/3ds/GRRenderMaterial.h"

class BUMatrix;
class GRCamera;
class GROctree;
class GRTransparencyList;
struct TransSortEntry;
class RZResource;
struct GRCameraLights;
struct GROctreePrim;
struct GROctreeObjMesh;

// Prims of one material drawn in one run.
struct GRRenderOctreePrimInput {
    GRCamera* pCamera;
    const GROctreePrim* const* ppPrims;
    uint32_t uiCount;
    GRMaterial* pMaterial;
    GRLightSelection* pLightSelection;  // null: unlit
    const ANMaterialAnimResult* pAnimResult;  // null: not animated
    uint8_t eContext;                   // CM3DSMaterialContexts_e
};

// One mesh of one instance.
struct GRRenderOctreeMeshInput {
    GRCamera* pCamera;
    const GROctreeObjMesh* pMesh;
    const BUMatrix* pModel;  // the instance's matrix or its face-camera matrix
    GRMaterial* pMaterial;
    GRLightSelection* pLightSelection;
    const ANMaterialAnimResult* pAnimResult;
    uint8_t eContext;
    uint8_t bDepthPrePass;
    RZResource* pLODTexture;  // the instance's LOD texture (null: none), carried with the draw
    uint32_t uiLODTextureWord;
};

class GRRenderOctree : public GRRenderMaterial {
public:
    // Vertex-shader constants 5 to 14 of each prim (model translation to its box centre) and
    // one indexed strip draw each, between one Begin and End of the material.
    static void RenderOctreePrim(const GRRenderOctreePrimInput* input);
    // One mesh with its model matrix; the depth pre-pass writes depth only.
    static void RenderOctreeMesh(const GRRenderOctreeMeshInput* input);
    // The octree pass of a camera: every octree of the list whose render camera mask shares a
    // bit with the camera's; their transparent items go to the camera's lists (list2: second
    // transparency), which draw them later through DrawTransEntry.
    static void RenderPass(GRCamera* camera, GROctree* octrees, GRTransparencyList* list, GRTransparencyList* list2);
    // A transparency entry of kind 0 (prim) or 1 (instance), drawn by its octree.
    static void DrawTransEntry(const TransSortEntry& entry, GRCamera* camera);
    // The renderer's material context: HDR while the frame draws at half intensity.
    static uint8_t CurrentContext();

    // Where a camera's light lists come from (null: every draw is unlit).
    static GRCameraLights* (*smpfnCameraLights)(GRCamera* camera);
    static uint32_t smuiDraws;  // draws issued (tests and traces)
};
