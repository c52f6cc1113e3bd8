// Projected shadow rendering: caster textures drawn white on black into a corner of the
// colour render target and copied by the GPU into pooled textures, and the receiver pass that
// draws each caster's cached environment triangles again with the shadow projected on them.
#pragma once

#include <cstdint>

class GRCamera;
class GR3dObjShadowsMgrImp;
class GROctree;
template <class T>
class BUDynBoundingVolumeTree;
class GR3dObjShadowCasterInfos;
class RZResource;
struct GOShadowSourceParams;
struct GRProjShadowCacheL1Vtx;
struct GRRenderedShadowInfos;

// Static operations on the active command buffer's state cache. Main thread, one receiver
// set-up at a time.
class GRRenderProjShadow {
public:
    // Draws the record's casters into the corner square of the bound header's size and copies it
    // into its texels.
    static void RenderCaster(GRRenderedShadowInfos* info);
    // Vertex layout, shader, ramp texture, eye view rows and depth mode of one camera's pass.
    static void BeginReceiverFrame(GRCamera* camera);
    static void EndReceiverFrame();
    // Texture coordinates, textures, combiner stages and blend of one caster; false (nothing
    // taken) when the shadow cannot be drawn: no blob texture where one is needed, or no
    // rendered texture where one is needed.
    static bool BeginReceiver(const GOShadowSourceParams* params, GR3dObjShadowCasterInfos* record,
                              unsigned renderIndex);
    // Copies the triangles (three u16 indices each) and positions into the frame's scratch
    // memory and draws them.
    static void RenderReceiver(const uint16_t* triangles, const GRProjShadowCacheL1Vtx* vertices,
                               unsigned triangleCount, unsigned vertexCount);
    // Gives the blob back and makes the extra stages pass the previous one through.
    static void EndReceiver();

    // Combiner stages of the caster (tests).
    static uint32_t GetCombinerCount() { return smuiCombCount; }

    static RZResource* smpRezTex;
    static uint32_t smuiCombCount;
};

// The graphics manager's shadow set-up of a frame (the render cameras of both screens) and
// the shadow pass of one camera.
void GRShadowsSetupFrame(GR3dObjShadowsMgrImp* mgr, const BUDynBoundingVolumeTree<GROctree>& octrees,
                         uint32_t renderFrame);
void GRShadowsRenderPass(GR3dObjShadowsMgrImp* mgr, GRCamera* camera, GROctree* octreeList);
// Where the frame set-up finds each camera's visible shadow objects: the clipping manager
// (null, the default) or a tool's own lists.
struct GRObjClipResult;
using GRShadowsVisibleFn = const GRObjClipResult* (*)(GRCamera* camera, uint32_t* count);
void GRShadowsSetVisibleSource(GRShadowsVisibleFn fn);
