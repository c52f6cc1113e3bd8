// The 3D-object sub-mesh renderer: material, vertex layout, matrices and draws of one sub-mesh.
#include "Engine/Graphics/3ds/GRRender3dObj.h"

#include <cstring>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjSourceInfo.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderMaterial.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Memory.h"

// Records the draws of one sub-mesh into the active command buffer. Render3dObjSubMesh begins the
// material, puts the vertex, index and skinning state into the command cache, then calls
// SetWorldMatrix before each draw, for the object and for its instances, and ends the material.
// ComputeWorldMatrix chooses between bone frame, object matrix and identity. The static chain
// members carry a leader's instance list from the object pass to the code that fills the draw
// parameters.
uint32_t GRRender3dObj::smuiDraws = 0;
const GO3dObj* GRRender3dObj::smpChainLeader = nullptr;
const GO3dObj* const* GRRender3dObj::smppChain = nullptr;

namespace {

using D = GRCmdCache;

// Rows 0..2 of a (column-form, 3x4 used) view matrix times the column-form world matrix.
void R3dViewTimesWorld(const BUMatrix& view, const float wt[4][4], float out[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += view.m[r][k] * wt[k][c];
            out[r][c] = s;
        }
}

}  // namespace

void GRRender3dObj::ComputeWorldMatrix(const GO3dObjLocToWrldMatParams& p, BUMatrix& w) {
    const RZGeomPrimitive* sub = p.pSubMesh;
    const GO3dObjSourceInfo* info = p.pSourceInfo;
    // Without a hierarchy the count is 0, so the palette test below fails and pFrames is not
    // indexed.
    const uint32_t bones = info && info->pHierarchy ? info->pHierarchy->GetBoneCount() : 0;
    if (sub && sub->uiPaletteCount == 1 && info && info->pFrames && sub->auiPalette[0] < bones) {
        // The bone's frame is already in model space: it is applied first, then the object's.
        const BUMatrix& bone = info->pFrames[sub->auiPalette[0]].mMatrix;
        if (p.pLocToWrld) bone.Multiply(w, *p.pLocToWrld);
        else w = bone;
    } else if (p.pLocToWrld) {
        w = *p.pLocToWrld;
    } else {
        w.SetIdentity();
    }
    // Done last so that it overrides the translation from any of the branches above; the rotation
    // rows are kept and the object stays centred on the camera.
    if ((p.uiRenderFlags & 0x2) && p.pCamera) w.SetRow(3, p.pCamera->mCameraMatrix.GetRow(3));
}

void GRRender3dObj::SetWorldMatrix(GO3dObjLocToWrldMatParams& p) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    BUMatrix w;
    ComputeWorldMatrix(p, w);
    float wt[4][4];
    // Transposes row-vector form into column form. The translation moves from row 3 to column 3,
    // so the first three rows hold all the shader needs.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) wt[r][c] = w.m[c][r];
    float eyes[6][4];
    // Stands in for the views when there is no camera; both eyes then receive the plain world
    // rows.
    static BUMatrix sIdentity = [] {
        BUMatrix m;
        m.SetIdentity();
        return m;
    }();
    // Every camera that records a scene is a main camera or derives from one (texture, HUD).
    const GRMainCamera* mc = static_cast<const GRMainCamera*>(p.pCamera);
    // Left eye rows go to eyes[0..2] and right eye rows to eyes[3..5], so one upload fills
    // registers 5 to 10.
    R3dViewTimesWorld(mc ? mc->mLeftView : sIdentity, wt, reinterpret_cast<float(*)[4]>(eyes[0]));
    R3dViewTimesWorld(mc ? mc->mRightView : sIdentity, wt, reinterpret_cast<float(*)[4]>(eyes[3]));
    b->SetVShaderConstantF(5, &eyes[0][0], 6);
    b->SetVShaderConstantF(11, &wt[0][0], 3);
}

void GRRender3dObj::Render3dObjSubMesh(GRRender3dObjParams* p) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b || !p || !p->pSubMesh) return;
    GRCmdCache& c = b->GetCache();
    const RZGeomPrimitive& sub = *p->pSubMesh;
    GRRenderMaterialParams mp{p->pCamera, p->pMaterial, p->pLightSelection, p->pAnimResult,
                              p->eContext,  p->uiDepthFlags, p->uiFlatColour, p->fAlpha, p->pMaterialColour};
    if (p->bDepthOnly) c.SetColorMask(0);
    GRRenderMaterial::Begin(&mp);
    GRRenderer::SetupVtxAttribMaterial(int(sub.uiFormatFlags), sub.uiVertexAttrib, p->pMorphData != nullptr);
    // Set takes the new value together with the dirty group and bit that belong to the field.
    c.Set(c.muiAttrOffset[0], sub.uiVertexData, D::kDirty_VtxArray, 0x8);
    c.Set(c.muiBufferStride[0], sub.GetVertexStride(), D::kDirty_VtxElem, 0x1000);
    if (p->pMorphData) {
        GRCmdBufferMgr::SetVShaderConstantB(2, true);
        // The attribute offset is counted from the base of device memory, so the pointer is made
        // physical and the base subtracted.
        const uint32_t morph = platform::GetPhysicalAddress(p->pMorphData) - platform::kDeviceMemoryPhysicalBase;
        c.Set(c.muiAttrOffset[1], morph, D::kDirty_VtxArray, 0x10);
    } else {
        // Written in both cases, so the value from an earlier morphed draw does not carry over.
        GRCmdBufferMgr::SetVShaderConstantB(2, false);
    }
    if (p->bVShaderFlag3) GRCmdBufferMgr::SetVShaderConstantB(3, true);
    const uint8_t wide = (sub.uiFormatFlags & RZGeomPrimitive::kFormat_Index8) ? 0 : 1;
    // Offset and index width share dirty bit 0x10, so they are compared and stored as a pair.
    if (c.muiIndexOffset != sub.uiIndexData || c.muiIndex16 != wide) {
        c.muiIndexOffset = sub.uiIndexData;
        c.muiIndex16 = wide;
        c.muiDirty[D::kDirty_Common] |= 0x10;
    }
    c.Set(c.muiVertexCount, sub.uiIndexCount, D::kDirty_Common, 0x20);
    c.Set(c.muiPrimMode, 1, D::kDirty_Common, 0x400);

    const float skinned = sub.uiSkinned ? 1.0f : 0.0f;
    // Flag 0x10000 wins when both bits are set.
    const float normals = (sub.uiFormatFlags & 0x10000) ? 2.0f : ((sub.uiFormatFlags & 0x1000) ? 1.0f : 0.0f);
    const float reg14[4] = {skinned, normals, 0.0f, 0.0f};
    b->SetVShaderConstantF(14, reg14, 1);
    if (sub.uiSkinned && p->pBoneMatrices) {
        float rows[3 * kMaxBones][4];
        unsigned n = 0;
        const unsigned count = sub.uiPaletteCount < kMaxBones ? sub.uiPaletteCount : kMaxBones;
        for (unsigned k = 0; k < count; ++k) {
            // Registers follow palette slots, not bone numbers. With palette {4, 9}, bone 4 fills
            // registers 27 to 29 and bone 9 fills 30 to 32.
            const uint32_t bone = sub.auiPalette[k];
            // A bone the object has no matrix for keeps its rows at identity.
            static const float kIdentityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
            const float* m = bone < p->uiBoneMatrixCount ? p->pBoneMatrices + 12 * size_t(bone) : kIdentityRows;
            std::memcpy(rows[3 * n], m, 48);
            ++n;
        }
        if (n) b->SetVShaderConstantF(kBoneRegister, &rows[0][0], 3 * n);
    }

    // Passed to DrawElements: true for the first draw of this sub-mesh, false for the rest. When
    // the object itself is not drawn, the first instance gets true.
    bool first = true;
    if (!(p->uiRenderFlags & kRenderFlag_InstancesOnly) && p->pLocToWrld) {
        SetWorldMatrix(*p->pLocToWrld);
        GRCmdBufferMgr::DrawElements(true);
        ++smuiDraws;
        first = false;
    }
    if (p->pInstances && p->pLocToWrld) {
        // A copy, so the caller's matrix pointer survives. Sub-mesh and source info carry over, so
        // on a one-bone sub-mesh the same bone frame is applied before each instance's matrix.
        GO3dObjLocToWrldMatParams ip = *p->pLocToWrld;
        for (const GO3dObj* const* it = p->pInstances; *it; ++it) {
            // The object pass must have updated this matrix for the same LOD beforehand.
            ip.pLocToWrld = &(*it)->GetFaceCamMatrix(p->uiLOD);
            SetWorldMatrix(ip);
            GRCmdBufferMgr::DrawElements(first);
            ++smuiDraws;
            first = false;
        }
    }
    if (p->bDepthOnly) c.SetColorMask(7);
    GRRenderMaterial::End(&mp);
    // Boolean 3 is written only for draws that ask for it, so it has to be cleared here for the
    // next ones.
    if (p->bVShaderFlag3) GRCmdBufferMgr::SetVShaderConstantB(3, false);
}
