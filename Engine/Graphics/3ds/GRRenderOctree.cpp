// Environment octree draws: per prim or mesh the model and view constants, the vertex
// attributes, the buffers and one indexed strip draw inside the material's Begin and End.
#include "Engine/Graphics/3ds/GRRenderOctree.h"

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GROctree.h"
#include "Platform/Os/Log.h"

namespace {

// A render camera's own lists, which the lights manager fills before the camera draws.
GRCameraLights* OctCameraOwnLights(GRCamera* camera) { return camera != nullptr ? &camera->mLights : nullptr; }

}  // namespace

// Held as a pointer so that another source of light lists can be put in place of the camera's own.
GRCameraLights* (*GRRenderOctree::smpfnCameraLights)(GRCamera*) = &OctCameraOwnLights;
uint32_t GRRenderOctree::smuiDraws = 0;

namespace {

using D = GRCmdCache;

// Buffer 0 reads the vertices at vtx with that stride; the strip's indices at idx.
void OctSetBuffers(GRCmdCache& c, uint32_t vtx, uint32_t stride, uint32_t idx, uint32_t format, uint32_t count) {
    c.Set(c.muiAttrOffset[0], vtx, D::kDirty_VtxArray, 0x8);
    c.Set(c.muiBufferStride[0], stride, D::kDirty_VtxElem, 0x1000);
    const uint8_t index16 = (format & 0x8) ? 0 : 1;
    // Offset and index size share one dirty bit, so they are compared and stored together. Format
    // bit 0x8 selects 8-bit indices; without it they are 16-bit.
    if (c.muiIndexOffset != idx || c.muiIndex16 != index16) {
        c.muiIndexOffset = idx;
        c.muiIndex16 = index16;
        c.muiDirty[D::kDirty_Common] |= 0x10;
    }
    c.Set(c.muiVertexCount, count, D::kDirty_Common, 0x20);
}

// Constant 14: which optional attribute the shader reads, and prim (2) or mesh (1) layout.
void OctConstant14(GRCmdBuffer* b, uint32_t format, float kind) {
    // Bit 0x10000 takes precedence: a format with both bits, 0x11000, gives 2, and 0x1000 alone
    // gives 1.
    const float y = (format & 0x10000) ? 2.0f : (format & 0x1000) ? 1.0f : 0.0f;
    const float v[4] = {0.0f, y, kind, 0.0f};
    b->SetVShaderConstantF(14, v, 1);
}

// The eyes' view matrices (column form, 3 rows of 4) of a camera.
void OctViews(const GRCamera* camera, const BUMatrix*& left, const BUMatrix*& right) {
    // The cast is unchecked, so each camera passed to the draws here must really be a
    // GRMainCamera. The pointers refer into the camera and copy nothing.
    const GRMainCamera* m = static_cast<const GRMainCamera*>(camera);
    left = &m->mLeftView;
    right = &m->mRightView;
}

}  // namespace

uint8_t GRRenderOctree::CurrentContext() {
    return gpGraphicsMgrPtr && gpGraphicsMgrPtr->IsHalfIntensity() ? kMatContext_HDR : kMatContext_Standard;
}

// Draws a run of prims inside a single Begin and End, so material, lights and animation are set up
// once and must suit the whole run. Each entry of ppPrims must be non-null. A count of 0 still
// runs Begin and End but draws nothing.
void GRRenderOctree::RenderOctreePrim(const GRRenderOctreePrimInput* in) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!in || !b || !in->pCamera) return;
    GRRenderMaterialParams p{in->pCamera, in->pMaterial, in->pLightSelection, in->pAnimResult, in->eContext, 0, 0};
    Begin(&p);
    const BUMatrix *left, *right;
    OctViews(in->pCamera, left, right);
    for (uint32_t i = 0; i < in->uiCount; ++i) {
        const GROctreePrim& prim = *in->ppPrims[i];
        const float* c = prim.afCentre;
        // Identity rotation with the centre in the fourth column: prims are never rotated or
        // scaled, only moved to their centre.
        const float model[12] = {1, 0, 0, c[0], 0, 1, 0, c[1], 0, 0, 1, c[2]};
        b->SetVShaderConstantF(11, model, 3);
        // The views with the prim's translation folded into their fourth column.
        float views[2][12];
        for (int e = 0; e < 2; ++e) {
            const BUMatrix& v = e == 0 ? *left : *right;
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) views[e][4 * r + k] = v.m[r][k];
                // View times translation leaves the 3x3 part as it is and changes only the last
                // column. With a view row of 1, 0, 0, 5 and a centre x of 10, the new fourth value
                // is 15.
                views[e][4 * r + 3] = v.m[r][0] * c[0] + v.m[r][1] * c[1] + v.m[r][2] * c[2] + v.m[r][3];
            }
        }
        // Registers 5 to 7 take the left eye and 8 to 10 the right, just below the model matrix in
        // 11 to 13.
        b->SetVShaderConstantF(5, views[0], 3);
        b->SetVShaderConstantF(8, views[1], 3);
        GRRenderer::SetupVtxAttribMaterial(int(prim.uiVtxFormat), prim.uiColour, false);
        OctSetBuffers(b->GetCache(), prim.uiVtxGpu, prim.uiVtxStride, prim.uiIdxGpu, prim.uiVtxFormat, prim.uiIdxCount);
        OctConstant14(b, prim.uiVtxFormat, 2.0f);
        GRCmdBufferMgr::DrawElements(true);
        ++smuiDraws;
    }
    End(&p);
}

// Sets attributes, buffers and matrices before Begin, unlike the prim path, as there is one mesh
// per call. The colour mask and the flat colour for the depth pre-pass must also be settled before
// Begin receives the parameters.
void GRRenderOctree::RenderOctreeMesh(const GRRenderOctreeMeshInput* in) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!in || !b || !in->pCamera || !in->pMesh || !in->pModel) return;
    const GROctreeObjMesh& mesh = *in->pMesh;
    GRRenderer::SetupVtxAttribMaterial(int(mesh.uiVtxFormat), mesh.uiColour, false);
    OctSetBuffers(b->GetCache(), mesh.uiVtxGpu, mesh.uiVtxStride, mesh.uiIdxGpu, mesh.uiVtxFormat, mesh.uiIdxCount);
    OctConstant14(b, mesh.uiVtxFormat, 1.0f);
    // The model matrix in column form (3 rows of 4), and each eye's view times it.
    const BUMatrix& m = *in->pModel;
    float model[3][4];
    for (int r = 0; r < 3; ++r) {
        // BUMatrix keeps a model's translation in its fourth row, while the shader wants it in the
        // fourth column, so the indices are swapped. The model's own fourth column is dropped.
        for (int k = 0; k < 4; ++k) model[r][k] = m.m[k][r];
    }
    b->SetVShaderConstantF(11, &model[0][0], 3);
    const BUMatrix *left, *right;
    OctViews(in->pCamera, left, right);
    for (int e = 0; e < 2; ++e) {
        const BUMatrix& v = e == 0 ? *left : *right;
        float out[3][4];
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 4; ++k) {
                // Product of two 3x4 matrices whose missing last row counts as 0, 0, 0, 1. That is
                // why the view's translation is added only for k == 3.
                out[r][k] = v.m[r][0] * model[0][k] + v.m[r][1] * model[1][k] + v.m[r][2] * model[2][k] +
                            (k == 3 ? v.m[r][3] : 0.0f);
            }
        }
        b->SetVShaderConstantF(e == 0 ? 5 : 8, &out[0][0], 3);
    }
    GRRenderMaterialParams p{in->pCamera, in->pMaterial, in->pLightSelection, in->pAnimResult, in->eContext, 0, 0};
    GRCmdCache& c = b->GetCache();
    if (in->bDepthPrePass) {
        // With every colour channel masked off, the draw can change only depth.
        if (c.muiColorMask != 0) c.SetColorMask(0);
        p.uiDepthFlags = 5;
        p.uiFlatColour = 0xFFFFFFFFu;
    }
    Begin(&p);
    GRCmdBufferMgr::DrawElements(true);
    ++smuiDraws;
    // Colour writes must come back on here, or every later draw would leave the colour buffer
    // untouched.
    if (in->bDepthPrePass && c.muiColorMask != 7) c.SetColorMask(7);
    End(&p);
}

void GRRenderOctree::DrawTransEntry(const TransSortEntry& e, GRCamera* camera) {
    // The owner is stored untyped, so an entry that reaches this point must have been listed by a
    // GROctree. An entry without an owner is skipped.
    if (e.pOwner) static_cast<GROctree*>(e.pOwner)->RenderTransEntry(camera, e.ucKind, e.uiIndex);
}

void GRRenderOctree::RenderPass(GRCamera* camera, GROctree* octrees, GRTransparencyList* list,
                                GRTransparencyList* list2) {
    if (!camera) return;
    // The lists may already hold items from other passes, so the count is taken before and after
    // and only the difference is logged. A null list counts as 0.
    const uint32_t before = (list ? list->GetCount() : 0) + (list2 ? list2->GetCount() : 0);
    uint32_t drawn = 0;
    for (GROctree* o = octrees; o; o = o->pNextOctree) {
        // An octree is drawn when its mask shares at least one bit with the camera's: masks 0x6
        // and 0x2 match, 0x4 and 0x2 do not.
        if (!(o->uiRenderCamMask & camera->GetRenderCamMask())) continue;
        o->Render(camera, list, list2);
        ++drawn;
    }
    const uint32_t after = (list ? list->GetCount() : 0) + (list2 ? list2->GetCount() : 0);
    VK_LOG("render", "pass octrees");
    VK_LOG("octree", "camera pass: %u octree(s), %u transparent items listed", drawn, after - before);
}
