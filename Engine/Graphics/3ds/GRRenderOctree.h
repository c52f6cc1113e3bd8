// Environment octree drawing: one prim run or one instance mesh turned into GPU state and a
// draw through the material renderer, and the octree pass of a camera. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Graphics/3ds/GRRenderMaterial.h"

class BUMatrix;
class GRCamera;
class GROctree;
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
    ANMaterialAnimResult* pAnimResult;  // null: not animated
    uint8_t eContext;                   // CM3DSMaterialContexts_e
};

// One mesh of one instance.
struct GRRenderOctreeMeshInput {
    GRCamera* pCamera;
    const GROctreeObjMesh* pMesh;
    const BUMatrix* pModel;  // the instance's matrix or its face-camera matrix
    GRMaterial* pMaterial;
    GRLightSelection* pLightSelection;
    ANMaterialAnimResult* pAnimResult;
    uint8_t eContext;
    uint8_t bDepthPrePass;
    RZResource* pLODTexture;  // the instance's LOD texture (null: none), carried with the draw
    uint32_t uiLODTextureWord;
};

// The octree's transparent items of a camera, drawn far to near after the opaque octrees. It
// stands in for the scene's transparency lists until they take these entries.
class GROctreeTransList {
public:
    struct Entry {
        GROctree* pOwner;
        float fDepth;     // item centre along the camera's forward axis
        uint32_t uiIndex; // index in the owner's transparent lists of this frame
        uint8_t uiType;   // 0 prim, 1 instance
    };
    static constexpr uint32_t kDefaultCapacity = 4096;

    explicit GROctreeTransList(uint32_t capacity = kDefaultCapacity) : muiCapacity(capacity) {}
    // False (nothing added) when the list is full.
    bool Add(uint8_t type, GROctree* owner, float depth, uint32_t index);
    // Far to near (the stable order of equal depths kept), each entry drawn by its owner.
    void Draw(GRCamera* camera);
    void Clear() { mEntries.clear(); }
    uint32_t GetCount() const { return uint32_t(mEntries.size()); }
    uint32_t GetCapacity() const { return muiCapacity; }
    const Entry& Get(uint32_t i) const { return mEntries[i]; }

private:
    uint32_t muiCapacity;
    std::vector<Entry> mEntries;
};

class GRRenderOctree : public GRRenderMaterial {
public:
    // Vertex-shader constants 5 to 14 of each prim (model translation to its box centre) and
    // one indexed strip draw each, between one Begin and End of the material.
    static void RenderOctreePrim(const GRRenderOctreePrimInput* input);
    // One mesh with its model matrix; the depth pre-pass writes depth only.
    static void RenderOctreeMesh(const GRRenderOctreeMeshInput* input);
    // The octree pass of a camera: every octree of the list whose render camera mask shares a
    // bit with the camera's, then their transparent items (second list first).
    static void RenderPass(GRCamera* camera, GROctree* octrees);
    // The renderer's material context: HDR while the frame draws at half intensity.
    static uint8_t CurrentContext();

    // Where a camera's light lists come from (null: every draw is unlit).
    static GRCameraLights* (*smpfnCameraLights)(GRCamera* camera);
    static GROctreeTransList smList;
    static GROctreeTransList smList2;
    static uint32_t smuiDraws;  // draws issued (tests and traces)
};
