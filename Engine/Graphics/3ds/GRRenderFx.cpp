// Shared steps of the trail, web and decal renderers.
#include "Engine/Graphics/3ds/GRRenderFx.h"

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Memory/MMBuffer.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Memory.h"

namespace {
using D = GRCmdCache;
}  // namespace

// Lets a renderer place geometry in per-frame memory and describe it to the GPU. A caller fills a
// block from GRFxFrameAlloc, makes it visible with GRFxFlush, and hands its GRFxDeviceOffset to
// GRFxSetLayout and GRFxSetIndices before drawing. Most state goes through the active cache with a
// dirty group and bit, while view constants and attribute elements go directly to the command
// buffer. The state functions do nothing when there is no active cache or buffer.
uint8_t* GRFxFrameAlloc(uint32_t bytes) {
    if (!gpGraphicsMgrPtr || bytes == 0) return nullptr;
    MMBuffer* b = gpGraphicsMgrPtr->GetDevice().GetScratchBuffer(true);
    return b ? static_cast<uint8_t*>(b->Get(bytes)) : nullptr;
}

// p must point into device memory, because a lower physical address would wrap in the unsigned
// subtraction.
uint32_t GRFxDeviceOffset(const void* p) { return platform::GetPhysicalAddress(p) - platform::kDeviceMemoryPhysicalBase; }

void GRFxFlush(const void* p, uint32_t bytes) { platform::GpuUpdateBuffer(p, size_t(bytes)); }

void GRFxSetLayout(uint32_t vertexOffset, const uint8_t* formats, unsigned count, uint8_t stride) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    c->Set(c->muiAttrTotal, count, D::kDirty_VtxArray, 0x4);
    c->Set(c->muiAttrOffset[0], vertexOffset, D::kDirty_VtxArray, 0x8);
    for (unsigned i = 0; i < count; ++i) {
        c->Set(c->muiAttrFormat[i], formats[i], D::kDirty_VtxArray, 0x2);
        b->SetVtxArrayElem(0, i, PicaDataVertexAttr(i));
    }
    c->Set(c->muiBufferCompCount[0], count, D::kDirty_VtxElem, 0x1000);
    c->Set(c->muiBufferStride[0], stride, D::kDirty_VtxElem, 0x1000);
    // This layout feeds its attributes from buffer 0, so a fixed-attribute mask left by an earlier
    // draw is cleared. It shares dirty bit 0x4 with the attribute total.
    if (c->muiFixedMask) {
        c->muiFixedMask = 0;
        c->muiDirty[D::kDirty_VtxArray] |= 0x4u;
    }
}

void GRFxSetIndices(uint32_t indexOffset, bool index16, uint32_t count) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Offset and index width share one dirty bit, so a change in either marks both for writing.
    if (c->muiIndexOffset != indexOffset || (c->muiIndex16 != 0) != index16) {
        c->muiIndexOffset = indexOffset;
        c->muiIndex16 = index16 ? 1 : 0;
        c->muiDirty[D::kDirty_Common] |= 0x10;
    }
    c->Set(c->muiVertexCount, count, D::kDirty_Common, 0x20);
}

void GRFxSetViewConstants(const GRCamera* camera, const BUMatrix* relative) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    // Every camera that records a scene is a main camera or derives from one (texture, HUD):
    // its two eye views, equal in mono, are picked per eye by the camera's SetupCam.
    const GRMainCamera* mc = static_cast<const GRMainCamera*>(camera);
    BUMatrix eyes[2];
    if (mc) {
        eyes[0] = mc->mLeftView;
        eyes[1] = mc->mRightView;
    } else {
        eyes[0].SetIdentity();
        eyes[1].SetIdentity();
    }
    if (relative) {
        // Column form: the relative matrix (row form) applies first, so view x transpose(rel).
        BUMatrix rt;
        // Transposing moves a row-form translation into the last column: relative m[3][0] = 10
        // becomes rt.m[0][3] = 10.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) rt.m[r][k] = relative->m[k][r];
        for (BUMatrix& view : eyes) {
            BUMatrix out;
            // The product goes to a separate matrix so that view stays intact while it is an
            // operand.
            view.Multiply(out, rt);
            view = out;
        }
    }
    b->SetVShaderConstantF(5, &eyes[0].m[0][0], 3);
    b->SetVShaderConstantF(8, &eyes[1].m[0][0], 3);
}

void GRFxUnbindTexture0() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Skipped when nothing is bound, so repeated calls do not mark the texture state dirty again.
    if (c->muiTexFaceAddr[0] || c->muiTexCube) {
        c->muiTexFaceAddr[0] = 0;
        c->muiTexCube = 0;
        c->muiDirty[D::kDirty_Texture] |= 0x1;
        c->Set(c->muiTex0Type, 5, D::kDirty_Texture, 0x18);
    }
}

// Slots 0 and 1 feed RGB, 3 and 4 feed alpha; slots 2 and 5 keep their earlier values, which
// matters to a mode reading three sources. Each kind of setting has its own run of six dirty bits:
// stage 2 uses 0x4 for sources, 0x100 for operands and 0x4000 for modes.
void GRFxSetCombinerStage(unsigned s, uint8_t a, uint8_t b, uint8_t mode) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || s > 5) return;
    const uint32_t bit = 1u << s;
    for (unsigned k = 0; k < 2; ++k) {
        c->Set(c->muiCombSrc[s][3 * k], a, D::kDirty_Combiner, bit);
        c->Set(c->muiCombSrc[s][3 * k + 1], b, D::kDirty_Combiner, bit);
        c->Set(c->muiCombOperand[s][3 * k], 0, D::kDirty_Combiner, 0x40u << s);
        c->Set(c->muiCombOperand[s][3 * k + 1], 0, D::kDirty_Combiner, 0x40u << s);
        c->Set(c->muiCombMode[s][k], mode, D::kDirty_Combiner, 0x1000u << s);
    }
}

void GRFxSetCombinerConst(unsigned s, uint32_t rgba) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (c && s <= 5) c->Set(c->muiCombConst[s], rgba, D::kDirty_Combiner, 0x40000u << s);
}

// Changes the RGB scale only; the alpha scale keeps its value.
void GRFxSetCombinerRgbScale(unsigned s, uint8_t scale) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (c && s <= 5) c->Set(c->muiCombScale[s][0], scale, D::kDirty_Combiner, 0x1000000u << s);
}
