// The renderer's shared operations: quad clears, viewport reset, texture binding, material
// vertex layouts, resolve and the full-screen blur layout.
#include "Engine/Graphics/3ds/GRRenderer.h"

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/3ds/GRUberShader.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Memory/MMMemoryHeaps.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {

// Provides the drawing helpers the passes share: quad clears, texture binding, vertex layouts and
// the resolve draw. Init builds the quad, this shader and the ramp texture, and Release gives them
// back. The helpers write to the active command buffer's cache and mark dirty bits; the clears and
// the resolve then draw with that state. Several of them leave viewport, shader or blend changed,
// so a caller sets its own state afterwards.
GRShader gUberShader;
using D = GRCmdCache;

// Undoes the 16-bit index setting that mesh and shadow draws leave behind. Offset and width are
// compared together because they share a dirty bit.
void SetIndexedQuad(GRCmdCache& c, uint32_t indexOffset) {
    // 8-bit indices at the quad's index offset, four vertices.
    if (c.muiIndexOffset != indexOffset || c.muiIndex16) {
        c.muiIndexOffset = indexOffset;
        c.muiIndex16 = 0;
        c.muiDirty[D::kDirty_Common] |= 0x10;
    }
    c.Set(c.muiVertexCount, 4u, D::kDirty_Common, 0x20);
}

// Bit k set means attribute k comes from a fixed value instead of the vertex array. An unchanged
// mask marks nothing dirty.
void SetFixedMask(GRCmdCache& c, uint32_t m) {
    if (c.muiFixedMask == m) return;
    c.muiFixedMask = uint16_t(m);
    c.muiDirty[D::kDirty_VtxArray] |= m ? 0x8004u : 0x4u;
}

void SetColorMaskAndAccess(GRCmdCache& c, uint8_t mask) { c.SetColorMask(mask); }

}  // namespace

// One device block: 64 bytes of vertices followed by four index bytes.
float* GRRenderer::smpQuad = nullptr;
uint32_t GRRenderer::smuiQuadVertexOffset = 0;
uint32_t GRRenderer::smuiQuadIndexOffset = 0;
CMTextureHeader3DS GRRenderer::smRampHeader;
uint32_t GRRenderer::smuiRampPhysicalAddress = 0;
uint8_t* GRRenderer::smpRampData = nullptr;
// Counts the clears queued as memory fills, not the quad draws.
uint32_t GRRenderer::smuiClears = 0;

const GRShader& GRRenderer::GetUberShader() { return gUberShader; }

// Keeps an existing buffer and only rewrites its contents, so a repeated Init does not allocate
// again.
bool GRRenderer::InitQuadBuf() {
    if (!smpQuad) smpQuad = static_cast<float*>(MMGlobalAlloc(68, 16, kMemHeap_Device));
    if (!smpQuad) {
        VK_LOG("render", "no device memory for the quad");
        return false;
    }
    // Four vertices of x, y, u, v in strip order. u changes with y and v with x, because the
    // target holds the screen turned.
    const float v[16] = {1, 1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, -1, -1, 1, 1};
    for (unsigned i = 0; i < 16; ++i) smpQuad[i] = v[i];
    uint8_t* idx = reinterpret_cast<uint8_t*>(smpQuad + 16);
    for (uint8_t i = 0; i < 4; ++i) idx[i] = i;
    smuiQuadVertexOffset = platform::GetPhysicalAddress(smpQuad) - platform::kDeviceMemoryPhysicalBase;
    smuiQuadIndexOffset = smuiQuadVertexOffset + 64;
    platform::GpuUpdateBuffer(smpQuad, size_t(68));
    return true;
}

// Builds the quad, then the shader, then the ramp, and stops at the first failure. What was made
// before that stays until Release.
bool GRRenderer::Init() {
    if (!InitQuadBuf()) return false;
    uint32_t bytes = 0;
    const uint32_t* bin = GRUberShaderData(bytes);
    if (!gUberShader.LoadFromShBin(bin, bytes)) return false;
    // 128 x 8 texels of one byte are the 1024 bytes allocated below, stored as 16 blocks of 64.
    smRampHeader = CMTextureHeader3DS();
    smRampHeader.uiWidth = 128;
    smRampHeader.uiHeight = 8;
    smRampHeader.uiLevels = 1;
    smRampHeader.uiFormat = 8;
    if (!smpRampData) {
        smpRampData = static_cast<uint8_t*>(
            GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, 1024));
    }
    if (!smpRampData) {
        VK_LOG("render", "no memory for the ramp texture");
        return false;
    }
    smuiRampPhysicalAddress = platform::GetPhysicalAddress(smpRampData);
    // The step per texel is about 1.99, so a block begins about 15.94 above the one before: the
    // second starts at 15, and the last byte of the ramp is 253.
    const float a = 255.0f / float(smRampHeader.uiWidth);
    for (unsigned b = 0; b < 16; ++b) {
        const float start = float(b) * (8.0f * a);
        for (unsigned run = 0; run < 8; ++run) {
            // The eight runs of a block repeat the same eight rising values.
            for (unsigned k = 0; k < 8; ++k) smpRampData[b * 64 + run * 8 + k] = uint8_t(start + float(k) * a);
        }
    }
    platform::GpuUpdateBuffer(smpRampData, size_t(1024));
    return true;
}

// Clears the pointers as well as freeing, since Init allocates only what is null.
void GRRenderer::Release() {
    gUberShader.Release();
    MMGlobalFree(smpQuad);
    smpQuad = nullptr;
    // The ramp goes too: a later Init (a new graphics manager) allocates its own.
    if (smpRampData) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, smpRampData);
    smpRampData = nullptr;
    smuiRampPhysicalAddress = 0;
}

// Starts from a 400 x 240 screen in a 256 x 512 target and replaces what the graphics manager
// knows. A screen size of 0 keeps its default, and the target size is taken only when both sides
// are set.
void GRRenderer::GetScreenDims(uint32_t& w, uint32_t& h, uint32_t& tw, uint32_t& th) {
    w = 400, h = 240, tw = 256, th = 512;
    if (!gpGraphicsMgrPtr) return;
    const unsigned s = gpGraphicsMgrPtr->GetCurrentScreen();
    if (gpGraphicsMgrPtr->GetScreenWidth(s)) w = gpGraphicsMgrPtr->GetScreenWidth(s);
    if (gpGraphicsMgrPtr->GetScreenHeight(s)) h = gpGraphicsMgrPtr->GetScreenHeight(s);
    const GRDeviceMgr::RenderTarget& t = gpGraphicsMgrPtr->GetDevice().GetColorTarget();
    if (t.uiWidth && t.uiHeight) tw = t.uiWidth, th = t.uiHeight;
}

void GRRenderer::SetupQuadBufArray() { SetupQuadBufArray(smuiQuadVertexOffset, smuiQuadIndexOffset); }

// Two attributes of two floats each, position and texture coordinate, read from one buffer with a
// stride of 16 bytes.
void GRRenderer::SetupQuadBufArray(uint32_t vertexOffset, uint32_t indexOffset) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->muiAttrTotal, 2, D::kDirty_VtxArray, 0x4);
    c->Set(c->muiAttrOffset[0], vertexOffset, D::kDirty_VtxArray, 0x8);
    c->Set(c->muiAttrFormat[0], 7, D::kDirty_VtxArray, 0x2);
    c->Set(c->muiAttrFormat[1], 7, D::kDirty_VtxArray, 0x2);
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    b->SetVtxArrayElem(0, 0, 0);
    b->SetVtxArrayElem(0, 1, 1);
    c->Set(c->muiBufferCompCount[0], 2, D::kDirty_VtxElem, 0x1000);
    c->Set(c->muiBufferStride[0], 16, D::kDirty_VtxElem, 0x1000);
    SetIndexedQuad(*c, indexOffset);
}

// Draws a quad of one colour and depth over the rectangle. Depth mode and colour mask are the
// caller's to set before and restore after; viewport, scissor, shader, stage 0 and blending stay
// as set here.
void GRRenderer::ClearInternal(const BURect& rect, bool screenUnits, bool useRect, uint32_t colour, float depth) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    uint32_t W, H, Tw, Th;
    GetScreenDims(W, H, Tw, Th);
    const float fw = float(W), fh = float(H);
    if (useRect) {
        float x = rect.x, y = rect.y, width = rect.width, height = rect.height;
        // Pixel rectangles are turned into fractions of the screen, so one formula serves both
        // kinds.
        if (!screenUnits) {
            const float iw = 1.0f / fw, ih = 1.0f / fh;
            x *= iw, width *= iw, y *= ih, height *= ih;
        }
        // The target holds the screen turned: screen x runs along the target's height.
        const uint32_t vx = uint32_t((1.0f - (y + height)) * fh + float(Tw - H));
        // For a 400 x 240 screen in a 256 x 512 target, the fractions 0, 0, 0.25, 0.5 give vx =
        // 120 + 16 = 136 and vy = 300 + 112 = 412, with a size of 120 x 100.
        const uint32_t vy = uint32_t((1.0f - (x + width)) * fw + float(Th - W));
        const uint32_t vw = uint32_t(height * fh), vh = uint32_t(width * fw);
        c->SetViewport({vx, vy, vw, vh});
        const uint32_t right = uint32_t(float(vx) + height * fh), bottom = uint32_t(float(vy) + width * fw);
        c->SetScissor(true, {vx, vy, right - vx, bottom - vy});
    } else {
        // Without useRect the position is ignored: the area starts at the target's origin, with
        // width and height swapped for the turned screen.
        const uint32_t vw = uint32_t(rect.height), vh = uint32_t(rect.width);
        c->SetViewport({0, 0, vw, vh});
        c->SetScissor(true, {0, 0, vw, vh});
    }
    GRCmdBufferMgr::BindShader(gUberShader, kShader_Clear);
    // The shader takes the depth negated, so a clear to 1.0 passes -1.0.
    const float v[4] = {-depth, -depth, -depth, -depth};
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVShaderConstantF(84, v, 1);
    SetupQuadBufArray();
    // Stage 0 puts out the constant alone. Later stages are not touched here, so the passes before
    // must have left them passing the colour through.
    c->Set(c->muiCombSrc[0][0], 14, D::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], 14, D::kDirty_Combiner, 0x1);
    c->Set(c->muiCombOperand[0][0], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombOperand[0][3], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombMode[0][0], 0, D::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombMode[0][1], 0, D::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombConst[0], colour, D::kDirty_Combiner, 0x40000);
    // Source one, destination zero: the quad replaces what is there, in colour and in alpha.
    c->SetBlendFunc(0, 0, 1, 0, 1, 0);
    GRCmdBufferMgr::DrawElements(true);
}

void GRRenderer::ClearColor(const BURect& rect, bool screenUnits, bool useRect, uint32_t colour) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // The test has to pass everywhere and depth must not be written. Afterwards the usual
    // less-or-equal test with writes comes back.
    c->SetZMode(true, kPicaTest_Always, false);
    ClearInternal(rect, screenUnits, useRect, colour, 1.0f);
    c->SetZMode(true, kPicaTest_LessEqual, true);
}

void GRRenderer::ClearDepth(const BURect& rect, bool screenUnits, bool useRect, float depth) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // With the colour mask at 0 the quad changes depth alone, so the white passed below does not
    // show. The mask then goes back to 7.
    SetColorMaskAndAccess(*c, 0);
    c->SetZMode(true, kPicaTest_Always, true);
    ClearInternal(rect, screenUnits, useRect, 0xFFFFFFFFu, depth);
    SetColorMaskAndAccess(*c, 7);
    c->SetZMode(true, kPicaTest_LessEqual, true);
}

void GRRenderer::ClearDepthAndColor(const BURect& rect, bool screenUnits, bool useRect, uint32_t colour, float depth) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->SetZMode(true, kPicaTest_Always, true);
    ClearInternal(rect, screenUnits, useRect, colour, depth);
    c->SetZMode(true, kPicaTest_LessEqual, true);
}

// Clears the whole target twice over: with a quad once the shader is loaded, and with a GPU memory
// fill of both buffers. It accepts just the exact rectangle 0, 0, 1, 1; another one is logged and
// ignored.
void GRRenderer::ClearDepthAndColor(const BURect& rect, uint32_t colour, float depth) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    const bool whole = rect.x == 0.0f && rect.y == 0.0f && rect.width == 1.0f && rect.height == 1.0f;
    if (!whole) {
        VK_LOG("render", "clear of a part of the target: not filled");
        return;
    }
    if (gUberShader.GetEntryPointCount()) ClearDepthAndColor(rect, true, true, colour, depth);
    const GRRenderBufferState& cb = b->GetCache().GetColorBuffer();
    const GRRenderBufferState& db = b->GetCache().GetDepthBuffer();
    // Both buffers hold 4 bytes a pixel, so 256 x 512 makes 524288 bytes.
    const uint32_t cBytes = uint32_t(cb.uiWidth) * cb.uiHeight * 4, dBytes = uint32_t(db.uiWidth) * db.uiHeight * 4;
    uint8_t* cp = platform::GpuGetHostAddr(cb.uiAddress, cBytes);
    uint8_t* dp = platform::GpuGetHostAddr(db.uiAddress, dBytes);
    // Without a host address for both buffers the fill is left out and the quad alone does the
    // clear.
    if (!cp || !dp) return;
    // A depth outside 0..1 is clamped before it is scaled to an integer.
    const float clamped = depth < 0.0f ? 0.0f : (depth > 1.0f ? 1.0f : depth);
    const uint32_t depthWord = uint32_t(clamped * 16777215.0f + 0.5f);
    // RGBA8 stores the word 0xRRGGBBAA little-endian, so the colour word is the fill value.
    if (platform::GpuAddMemoryFillCommand(cp, cBytes, colour, 32, dp, dBytes, depthWord, 32)) ++smuiClears;
}

void GRRenderer::ResetViewport(bool scissor) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    uint32_t W, H, Tw, Th;
    GetScreenDims(W, H, Tw, Th);
    // The turned screen sits at the far corner of the target: 400 x 240 in 256 x 512 gives the
    // rectangle 16, 112, 240, 400.
    c->SetViewport({Tw - H, Th - W, H, W});
    if (scissor) c->SetScissor(true, {Tw - H, Th - W, H, W});
}

// Binds a plain 2D texture to unit 0, 1 or 2. An address of 0 switches the unit off; a null header
// or a higher unit changes nothing.
void GRRenderer::SetTexture(const CMTextureHeader3DS* header, uint32_t address, unsigned unit, CMStageUVAdrresses_e mode) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !header || unit > 2) return;
    if (unit == 0) {
        // The cube flag is tested too, because a 2D texture may have the same address as the first
        // face bound before.
        if (address != c->muiTexFaceAddr[0] || c->muiTexCube) {
            c->muiTexFaceAddr[0] = address;
            c->muiTexCube = 0;
            c->muiDirty[D::kDirty_Texture] |= 0x1;
            c->Set(c->muiTex0Type, address ? 0 : 5, D::kDirty_Texture, 0x18);
        }
    } else if (address != c->muiTexAddr[unit - 1]) {
        // Units 1 and 2 keep their address and enable flag at index unit - 1; unit 0 has its own
        // fields because it can also hold a cube.
        c->muiTexAddr[unit - 1] = address;
        c->muiDirty[D::kDirty_Texture] |= unit == 1 ? 0x2 : 0x4;
        c->Set(c->muiTexEnable[unit - 1], address != 0, D::kDirty_Texture, 0x8);
    }
    const uint8_t wrap = mode == kUVAddr_Repeat ? 2 : 0;
    c->Set(c->muiTexFormat[unit], header->uiFormat, D::kDirty_Texture, 0x90u << unit);
    c->Set(c->muiTexMag[unit], 1, D::kDirty_Texture, 0x10u << unit);
    c->Set(c->muiTexMin[unit], 5, D::kDirty_Texture, 0x10010u << unit);
    c->Set(c->muiTexWrapS[unit], wrap, D::kDirty_Texture, 0x10u << unit);
    c->Set(c->muiTexWrapT[unit], wrap, D::kDirty_Texture, 0x10u << unit);
    c->Set(c->muiTexWidth[unit], header->uiWidth, D::kDirty_Texture, 0x400u << unit);
    c->Set(c->muiTexHeight[unit], header->uiHeight, D::kDirty_Texture, 0x400u << unit);
    c->Set(c->muiTexMinLod[unit], 0, D::kDirty_Texture, 0x10000u << unit);
    // Four levels give a maximum of 3. A header with 0 levels is treated as having one.
    c->Set(c->muiTexMaxLod[unit], header->uiLevels ? header->uiLevels - 1 : 0, D::kDirty_Texture, 0x10000u << unit);
}

void GRRenderer::SetTexture(const GRTexture* texture, unsigned unit, CMStageUVAdrresses_e mode) {
    if (!texture) {
        // A missing texture is replaced by a 32 x 32 header at the start of device memory, so the
        // unit stays enabled with a valid address.
        CMTextureHeader3DS h;
        h.uiWidth = h.uiHeight = 32;
        h.uiLevels = 1;
        SetTexture(&h, platform::kDeviceMemoryPhysicalBase, unit, mode);
        return;
    }
    const CMTextureHeader3DS& h = texture->GetHeader();
    const uint32_t address = texture->GetPhysicalAddress();
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || unit > 2) return;
    // Cube maps work on unit 0 alone; on another unit the flag is ignored and the data is bound as
    // 2D.
    if (unit != 0 || !(h.uiFlags & CMTextureHeader3DS::kFlag_CubeMap)) {
        SetTexture(&h, address, unit, mode);
        return;
    }
    // The six faces lie one after another in equal parts: 6144 bytes of data put them 1024 apart.
    const uint32_t face = texture->GetDataSize() / 6;
    for (unsigned k = 0; k < 6; ++k) c->muiTexFaceAddr[k] = address + k * face;
    c->muiTexCube = 1;
    c->muiDirty[D::kDirty_Texture] |= 0x1;
    c->Set(c->muiTex0Type, address ? 1 : 5, D::kDirty_Texture, 0x18);
    c->Set(c->muiTexFormat[0], h.uiFormat, D::kDirty_Texture, 0x90);
    c->Set(c->muiTexMag[0], 1, D::kDirty_Texture, 0x10);
    c->Set(c->muiTexMin[0], 5, D::kDirty_Texture, 0x10010);
    c->Set(c->muiTexWrapS[0], 0, D::kDirty_Texture, 0x10);
    c->Set(c->muiTexWrapT[0], 0, D::kDirty_Texture, 0x10);
    c->Set(c->muiTexWidth[0], h.uiWidth, D::kDirty_Texture, 0x400);
    c->Set(c->muiTexHeight[0], h.uiHeight, D::kDirty_Texture, 0x400);
    c->Set(c->muiTexMinLod[0], 0, D::kDirty_Texture, 0x10000);
    c->Set(c->muiTexMaxLod[0], h.uiLevels ? h.uiLevels - 1 : 0, D::kDirty_Texture, 0x10000);
}

// Declares the ten attributes that material meshes may have. SetupVtxAttribMaterial then says per
// mesh which of them come from the buffer, and EndVtxAttribMaterial undoes both.
void GRRenderer::BeginVtxAttribMaterial() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    static const uint8_t kFormats[10] = {11, 13, 12, 12, 6, 6, 6, 13, 13, 11};
    c->Set(c->muiAttrTotal, 10, D::kDirty_VtxArray, 0x4);
    // The formats of attributes 0 to 7 share one dirty bit; the last two go with the attribute
    // total.
    for (unsigned a = 0; a < 10; ++a) c->Set(c->muiAttrFormat[a], kFormats[a], D::kDirty_VtxArray, a < 8 ? 0x2 : 0x4);
    GRCmdBufferMgr::BindShader(gUberShader, kShader_MaterialMeshes);
    GRCmdBufferMgr::SetVShaderConstantB(2, false);
}

// Maps the attributes named by the flags to consecutive slots of buffer 0 and makes the rest
// fixed. Flags 0x1022 without morph put attributes 1, 2 and 4 in slots 1 to 3, so i ends at 4 and
// the mask is 0x3E8. Slot 0 is expected to hold attribute 0 already.
void GRRenderer::SetupVtxAttribMaterial(int flags, uint32_t colour, bool morph) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    uint32_t m = 0;
    unsigned i = 1;
    if (flags & 0x2) {
        b->SetVtxArrayElem(0, 1, 1);
        i = 2;
    } else {
        m |= 1u << 1;
        // A mesh without vertex colours gets the given colour with flag 0x4, otherwise white.
        c->Set(c->muiFixedValue[1], (flags & 0x4) ? colour : 0xFFFFFFFFu, D::kDirty_VtxArray, 0x20000);
    }
    if (flags & 0x1000) b->SetVtxArrayElem(0, i++, 2);
    else m |= 1u << 2;
    if (flags & 0x10000) b->SetVtxArrayElem(0, i++, 3);
    else m |= 1u << 3;
    // Three bits hold the count, but at most three sets are mapped; those not present become
    // fixed.
    const unsigned n = (unsigned(flags) >> 5) & 7;
    for (unsigned k = 0; k < n && k < 3; ++k) b->SetVtxArrayElem(0, i++, PicaDataVertexAttr(4 + k));
    for (unsigned k = n; k < 3; ++k) m |= 1u << (4 + k);
    if (flags & 0x8000) {
        b->SetVtxArrayElem(0, i++, 7);
        b->SetVtxArrayElem(0, i++, 8);
    } else {
        m |= 1u << 7 | 1u << 8;
    }
    // Must run before the mask is written, because it adds bit 9 when there is no morph data.
    SetupMorphVtxAttrib(m, morph);
    c->Set(c->muiBufferCompCount[0], i, D::kDirty_VtxElem, 0x1000);
    SetFixedMask(*c, m);
}

void GRRenderer::SetupMorphVtxAttrib(uint32_t& m, bool morph) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (morph) {
        // Morph data has a buffer of its own, holding one attribute of three floats, hence the
        // stride of 12.
        b->SetVtxArrayElem(1, 0, 9);
        c->Set(c->muiBufferStride[1], 12, D::kDirty_VtxElem, 0x2000);
        c->Set(c->muiBufferCompCount[1], 1, D::kDirty_VtxElem, 0x2000);
        return;
    }
    m |= 1u << 9;
    c->Set(c->muiBufferCompCount[1], 0, D::kDirty_VtxElem, 0x2000);
    c->Set(c->muiBufferStride[1], 0, D::kDirty_VtxElem, 0x2000);
    b->SetVtxArrayElem(1, 0, 0);
}

// Puts slot k back to attribute k, clears the fixed mask and empties the second buffer, so layouts
// such as the quad's do not inherit a mesh's mapping.
void GRRenderer::EndVtxAttribMaterial() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    SetFixedMask(*c, 0);
    for (unsigned k = 0; k < 10; ++k) b->SetVtxArrayElem(0, k, PicaDataVertexAttr(k));
    c->Set(c->muiBufferCompCount[1], 0, D::kDirty_VtxElem, 0x2000);
    c->Set(c->muiBufferStride[1], 0, D::kDirty_VtxElem, 0x2000);
    b->SetVtxArrayElem(1, 0, 0);
}

// Draws the texture over the current viewport with the quad; the viewport is the caller's to set.
// A texture without a size is refused, as the scales divide by it.
void GRRenderer::PrepareResolve(GRTexture* texture, const BURect& rect) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !texture || !texture->GetWidth() || !texture->GetHeight()) return;
    const float tw = float(texture->GetWidth()), th = float(texture->GetHeight());
    // Limits the coordinates to the screen's part of the texture. For 400 x 240 in 256 x 512 the
    // scales are 0.9375 and 0.78125, and the second starts at 0.21875.
    const float v[8] = {rect.height / tw, 0, 0, 0, 0, rect.width / th, 1.0f - rect.width / th, 0};
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVShaderConstantF(85, v, 2);
    GRCmdBufferMgr::BindShader(gUberShader, kShader_ResolveToTexture);
    SetupQuadBufArray();
    c->SetZMode(true, kPicaTest_Always, false);
    SetTexture(texture, 0, kUVAddr_Clamp);
    c->Set(c->muiCombSrc[0][0], 3, D::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], 14, D::kDirty_Combiner, 0x1);
    c->Set(c->muiCombOperand[0][0], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombOperand[0][3], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombConst[0], 0xFFFFFFFFu, D::kDirty_Combiner, 0x40000);
    // Alpha is written as well, taken from the constant and so at full. The mask returns to 7
    // after the draw.
    c->SetColorMask(15);
    c->Set(c->muiCombMode[0][0], 0, D::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombMode[0][1], 0, D::kDirty_Combiner, 0x1000);
    c->SetBlendFunc(0, c->muiBlendEq[1], 1, 0, c->muiBlendSrc[1], c->muiBlendDst[1]);
    GRCmdBufferMgr::DrawElements(true);
    c->SetZMode(true, kPicaTest_LessEqual, true);
    c->Set(c->muiCombSrc[0][0], 14, D::kDirty_Combiner, 0x1);
    c->SetColorMask(7);
    // Unbinds the texture, so it is not still bound for reading if it is drawn into later.
    if (c->muiTexFaceAddr[0] || c->muiTexCube) {
        c->muiTexFaceAddr[0] = 0;
        c->muiTexCube = 0;
        c->muiDirty[D::kDirty_Texture] |= 0x1;
        c->Set(c->muiTex0Type, 5, D::kDirty_Texture, 0x18);
    }
}

void GRRenderer::SetupFullScreenBlurArray(uint32_t colour) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    c->Set(c->muiAttrTotal, 3, D::kDirty_VtxArray, 0x4);
    c->Set(c->muiAttrFormat[0], 7, D::kDirty_VtxArray, 0x2);
    c->Set(c->muiAttrFormat[1], 13, D::kDirty_VtxArray, 0x2);
    c->Set(c->muiAttrFormat[2], 7, D::kDirty_VtxArray, 0x2);
    c->Set(c->muiAttrOffset[0], smuiQuadVertexOffset, D::kDirty_VtxArray, 0x8);
    b->SetVtxArrayElem(0, 0, 0);
    // Slot 1 feeds attribute 2, the texture coordinate, because attribute 1 is the fixed colour;
    // the mask of 2 below is its bit.
    b->SetVtxArrayElem(0, 1, 2);
    c->Set(c->muiBufferCompCount[0], 2, D::kDirty_VtxElem, 0x1000);
    c->Set(c->muiBufferStride[0], 16, D::kDirty_VtxElem, 0x1000);
    c->Set(c->muiFixedValue[1], colour, D::kDirty_VtxArray, 0x20000);
    SetFixedMask(*c, 2);
    SetIndexedQuad(*c, smuiQuadIndexOffset);
}
