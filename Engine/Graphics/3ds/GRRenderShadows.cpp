// Projected shadow rendering: the rendered shadow texture pool, caster textures, and the
// receiver pass of a camera.
#include "Engine/Graphics/3ds/GRRenderShadows.h"

#include <cstring>
#include <new>

#include "BaseUtils/Math/BURect.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Memory/MMBuffer.h"
#include "Engine/Memory/MMMemoryHeaps.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

// Draws pooled shadow textures and projects them on the environment. RenderObjsToTexture hands out
// a pool texture and has RenderCaster fill it; later RenderShadows opens the receiver state of a
// camera and, for a caster and octree pair, runs BeginReceiver, RenderReceiver and EndReceiver in
// that order. State passes between these steps through the active command buffer's cache and two
// statics. This one holds the blob resource between a successful BeginReceiver and the EndReceiver
// that releases it.
RZResource* GRRenderProjShadow::smpRezTex = nullptr;
// Combiner stages written by the last successful BeginReceiver. EndReceiver uses it to know which
// stages to neutralise, then zeroes it.
uint32_t GRRenderProjShadow::smuiCombCount = 0;

namespace {

using RsD = GRCmdCache;
// Negative because 0 is a real value for modes, sources and operands.
constexpr int kRsNone = -1;

// Writes the given fields of one combiner stage (kRsNone: field not written).
struct RsStage {
    // The stage tables in BeginReceiver are brace lists that rely on this member order: mode,
    // three sources, three operands, first for colour and then for alpha.
    int colourMode, colourSrc[3], colourOp[3];
    int alphaMode, alphaSrc[3], alphaOp[3];
};

// The dirty bits lie in groups of six, one bit per stage, so s must stay below 6. For stage 2 the
// sources mark 0x4, the operands 0x100, the modes 0x4000 and the constant 0x100000.
void RsSetStage(GRCmdCache& c, unsigned s, const RsStage& st, uint32_t constant) {
    for (unsigned k = 0; k < 3; ++k) {
        // Colour uses entries 0 to 2 of the arrays and alpha entries 3 to 5; both halves share the
        // stage's dirty bit.
        if (st.colourSrc[k] != kRsNone) c.Set(c.muiCombSrc[s][k], st.colourSrc[k], RsD::kDirty_Combiner, 1u << s);
        if (st.colourOp[k] != kRsNone) c.Set(c.muiCombOperand[s][k], st.colourOp[k], RsD::kDirty_Combiner, 0x40u << s);
        if (st.alphaSrc[k] != kRsNone) c.Set(c.muiCombSrc[s][3 + k], st.alphaSrc[k], RsD::kDirty_Combiner, 1u << s);
        if (st.alphaOp[k] != kRsNone) c.Set(c.muiCombOperand[s][3 + k], st.alphaOp[k], RsD::kDirty_Combiner, 0x40u << s);
    }
    if (st.colourMode != kRsNone) c.Set(c.muiCombMode[s][0], st.colourMode, RsD::kDirty_Combiner, 0x1000u << s);
    if (st.alphaMode != kRsNone) c.Set(c.muiCombMode[s][1], st.alphaMode, RsD::kDirty_Combiner, 0x1000u << s);
    // The constant has no skip value. A caller that wants to keep it passes the current
    // muiCombConst entry back in.
    c.Set(c.muiCombConst[s], constant, RsD::kDirty_Combiner, 0x40000u << s);
}

// Clamps to 0..255 and truncates, so 0.5 gives 127 and 1.0 or more gives 255.
uint32_t RsByte(float v) {
    const float x = v * 255.0f;
    return x <= 0.0f ? 0u : x >= 255.0f ? 255u : uint32_t(x);
}

// Rounds up to a multiple of 128: 130 becomes 256, while 0 and 128 stay as they are.
uint32_t RsRound128(uint32_t n) { return (n + 127u) & ~127u; }

// Texture blocks come from the memory manager's device heap.
void* RsDeviceAlloc(size_t bytes) {
    // The manager takes a 32-bit size, so a larger request fails here instead of being cut down by
    // the cast.
    if (gpMemoryMgr) return bytes > 0xFFFFFFFFu ? nullptr : gpMemoryMgr->Alloc(uint32_t(bytes), 128, kMemHeap_Device, 0);
    return MMGlobalAlloc(bytes, 128, kMemHeap_Device);
}

// A block goes back to whoever gave it out: one the manager does not own came from the global
// allocator, for instance before the manager existed.
void RsDeviceFree(void* p) {
    if (gpMemoryMgr && gpMemoryMgr->Owns(p)) gpMemoryMgr->Free(p);
    else MMGlobalFree(p);
}

}  // namespace

// ---- Texture pool ----

GRProjShadowsMgrImp::~GRProjShadowsMgrImp() {
    // Ten lists: five sizes for even texture frames, then five for odd ones.
    for (unsigned i = 0; i < 10; ++i) {
        while (GRRenderedShadowInfos* r = mapTexLists[i]) {
            // The list record lives in the same block, behind its texels, so the link has to be
            // read before the block is freed.
            mapTexLists[i] = r->pNext;
            RsDeviceFree(r->pTexels);
        }
        mapTexCursors[i] = nullptr;
        maTexCounts[i] = 0;
    }
}

// Trims the current parity's lists to the given counts, one per size, and rewinds their cursors.
// Until a cursor is rewound RenderObjsToTexture cannot hand the same textures out again, so this
// has to come before the first request of a texture frame.
void GRProjShadowsMgrImp::FreeRenderedShadowsTextures(const unsigned* counts) {
    // Even and odd frames own separate lists, so textures handed out under one parity are neither
    // freed nor redrawn under the other.
    const unsigned p = muiTextureFrame & 1;
    for (unsigned l = 0; l < kTexLODs; ++l) {
        const unsigned i = 5 * p + l;
        // Removes from the head. With 4 textures and a count of 2 the first two go and the cursor
        // starts on the former third.
        while (maTexCounts[i] > counts[l]) {
            GRRenderedShadowInfos* r = mapTexLists[i];
            mapTexLists[i] = r->pNext;
            RsDeviceFree(r->pTexels);
            --maTexCounts[i];
        }
        mapTexCursors[i] = mapTexLists[i];
    }
}

// Takes the next pooled texture of the record's size, or allocates one, draws the casters into it
// and stores header and address in the record. It returns false only when the allocation fails,
// and then the record's texture is null, which BeginReceiver checks.
bool GRProjShadowsMgrImp::RenderObjsToTexture(GR3dObjShadowCasterInfos* record, GO3dObj** casters, unsigned count,
                                              bool, unsigned shift) {
    const unsigned l = record->mucTexLOD < kTexLODs ? record->mucTexLOD : kTexLODs - 1;
    // The side halves with each level: 256 at level 0, 64 at level 2.
    const uint32_t s = 256u >> l;
    const unsigned i = 5 * (muiTextureFrame & 1) + l;
    GRRenderedShadowInfos* info = mapTexCursors[i];
    // A null cursor means the list is used up for this frame. A new texture is pushed at the head
    // while the cursor stays null, so it is not given out twice in the frame and is reused after
    // the next rewind.
    if (info) {
        mapTexCursors[i] = info->pNext;
    } else {
        // One allocation holds the texels and, right behind them, the list record; freeing pTexels
        // therefore releases both.
        const size_t texBytes = size_t(s) * s * 4;
        uint8_t* block = static_cast<uint8_t*>(RsDeviceAlloc(texBytes + sizeof(GRRenderedShadowInfos)));
        if (!block) {
            // No texture this frame: the caster's rendered shadow is skipped.
            record->mpRenderedTexture = nullptr;
            record->muiRenderedTextureAddr = 0;
            return false;
        }
        // Starts the texture black, which reads as no shadow until something is drawn into it.
        std::memset(block, 0, texBytes);
        info = new (block + texBytes) GRRenderedShadowInfos();
        info->pTexels = block;
        info->mFullHeader.uiWidth = info->mFullHeader.uiHeight = uint16_t(s);
        info->mFullHeader.uiLevels = 1;
        info->mBoundHeader.uiLevels = 1;
        platform::GpuUpdateBuffer(block, texBytes);
        info->pNext = mapTexLists[i];
        mapTexLists[i] = info;
        ++maTexCounts[i];
        ++muiPoolAllocations;
    }
    // A texture shift gives a smaller drawing (s >> shift a side, at least one block of 8 lines),
    // copied to the start of the texels and laid out for its own size, which the bound header
    // gives: the receivers magnify it, so its edges come out soft.
    const uint32_t drawn = (s >> (shift & 7)) > 8u ? s >> (shift & 7) : 8u;
    // With s = 64 a shift of 2 gives 16, and a shift of 4 would give 4 but is raised to 8. The
    // full header keeps 64, so the pool entry can be drawn at another size next time.
    info->mBoundHeader.uiWidth = info->mBoundHeader.uiHeight = uint16_t(drawn);
    info->ppCasters = casters;
    info->uiCasterCount = count;
    info->pCasterInfos = record;
    // With drawing switched off the record still receives a texture, holding whatever its texels
    // held before.
    if (mbDrawTextures) GRRenderProjShadow::RenderCaster(info);
    // The caster array is borrowed for the draw alone, so the pooled entry must not keep a pointer
    // to it.
    info->ppCasters = nullptr;
    // Points into the pool entry, so the record's header is valid only until that entry is freed.
    record->mpRenderedTexture = &info->mBoundHeader;
    record->muiRenderedTextureAddr = platform::GetPhysicalAddress(info->pTexels);
    return true;
}

// ---- Caster textures ----

void GRRenderProjShadow::RenderCaster(GRRenderedShadowInfos* info) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b || !gpGraphicsMgrPtr) return;
    GRCmdCache& c = b->GetCache();
    const GRDeviceMgr::RenderTarget& target = gpGraphicsMgrPtr->GetDevice().GetColorTarget();
    const uint32_t tw = target.uiWidth, th = target.uiHeight, bpp = target.uiBytesPerPixel;
    // The drawing's size: the bound header's (the full size, or smaller for a texture shift).
    const uint32_t s = info->mBoundHeader.uiWidth;
    // The square has to fit the target, because tw - s and th - s below are unsigned and would
    // wrap.
    if (!target.pAddress || s > tw || s > th) return;
    // 1.
    GRRenderer::ClearColor(BURect(0.0f, 0.0f, float(s), float(s)), false, true, 0x000000FFu);
    // 2.
    const GRCacheRect saved = c.GetViewport();
    // The same square the clear has just filled: for a pixel rectangle 0, 0, s, s ClearInternal
    // arrives at x = tw - s and y = th - s. With a 256 x 512 target and s = 64 that is 192, 448.
    c.SetViewport({tw - s, th - s, s, s});
    c.SetScissor(true, {tw - s, th - s, s, s});
    // 3. The projection in column form, one row per register.
    const BUMatrix& p = info->pCasterInfos->mProjection;
    // BUMatrix keeps its translation in row 3, while the shader takes one dot product per
    // register, hence the transpose.
    float rows[16];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) rows[4 * r + k] = p.m[k][r];
    b->SetVShaderConstantF(1, rows, 4);
    // 4. The view in column form, its rows taken as (second, -first, -third, fourth): the
    // square is drawn turned as the render target holds the screen.
    const BUMatrix& v = info->pCasterInfos->mView;
    BUMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) t.m[r][k] = v.m[k][r];
    // A temporary camera that carries nothing but the view to the casters' Render. If it cannot be
    // allocated, the cleared black square is still copied, so the texture shows no shadow.
    GRMainCamera* cam = new (std::nothrow) GRMainCamera();
    if (cam) {
        for (int k = 0; k < 4; ++k) {
            // The first two rows make a quarter turn: a view point (1, 0) lands on (0, -1) and (0,
            // 1) on (1, 0).
            cam->mLeftView.m[0][k] = t.m[1][k];
            cam->mLeftView.m[1][k] = -t.m[0][k];
            cam->mLeftView.m[2][k] = -t.m[2][k];
            cam->mLeftView.m[3][k] = t.m[3][k];
        }
        // The texture has no stereo depth, so both eyes get the same view.
        cam->mRightView = cam->mLeftView;
        // 5.
        GRRenderer::BeginVtxAttribMaterial();
        // Has to follow ClearColor, which leaves depth test and write switched on. Coverage needs
        // neither, and the main depth buffer keeps its contents.
        c.SetZMode(false, kPicaTest_LessEqual, false);
        c.Set(c.muiCullMode, 0, RsD::kDirty_Common, 0x8);
        // 6. White where a caster covers the square.
        for (unsigned k = 0; k < info->uiCasterCount; ++k) {
            if (info->ppCasters[k])
                info->ppCasters[k]->Render(0, cam, 1.0f, 0x2d, kRenderPath_ShadowCasters);
        }
        // 7.
        GRRenderer::EndVtxAttribMaterial();
        c.SetZMode(true, kPicaTest_LessEqual, true);
        c.Set(c.muiCullMode, 1, RsD::kDirty_Common, 0x8);
    }
    // 8.
    b->WriteDirtyStates(false);
    // Closes the draws so that the copy queued next reads a finished square. With tw = 256, s = 64
    // and 4 bytes a pixel, that copy starts 6144 bytes in, takes 2048, skips 6144 and repeats
    // until 16384 bytes are moved.
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    // 9. From each of the first s / 8 line blocks, its last s pixels.
    platform::GpuAddBlockImageCopyCommand(target.pAddress + (tw - s) * 8 * bpp, s * 8 * bpp, (tw - s) * 8 * bpp,
                                          info->pTexels, s * 8 * bpp, 0, s * s * bpp);
    platform::GpuGlGetError();
    // 10.
    c.SetViewport(saved);
    c.SetScissor(true, saved);
    delete cam;
}

// ---- Receiver pass ----

void GRRenderProjShadow::BeginReceiverFrame(GRCamera* camera) {
    // Sets what the receivers of one camera share; BeginReceiver then changes only what differs
    // per caster. EndReceiverFrame must follow, as primitive mode and depth writes differ from
    // what other passes expect.
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    GRCmdCache& c = b->GetCache();
    // 1. One buffer of three-float positions, separate indexed triangles.
    c.Set(c.muiAttrTotal, 1, RsD::kDirty_VtxArray, 0x4);
    c.Set(c.muiAttrFormat[0], 11, RsD::kDirty_VtxArray, 0x2);
    // An attribute left fixed by a material layout would override the positions from the array.
    if (c.muiFixedMask) {
        c.muiFixedMask = 0;
        c.muiDirty[RsD::kDirty_VtxArray] |= 0x4;
    }
    b->SetVtxArrayElem(0, 0, 0);
    c.Set(c.muiBufferCompCount[0], 1, RsD::kDirty_VtxElem, 0x1000);
    // Twelve bytes are three floats, the same vertex size RenderReceiver uses for its copy.
    c.Set(c.muiBufferStride[0], 12, RsD::kDirty_VtxElem, 0x1000);
    c.Set(c.muiPrimMode, 3, RsD::kDirty_Common, 0x400);
    // 2.
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_ShadowReceiverOctree);
    GRCmdBufferMgr::SetVShaderConstantB(0, true);
    GRCmdBufferMgr::SetVShaderConstantB(1, false);
    const float k84[4] = {1.0f / 255.0f, 1.0f / 1024.0f, 1.0f, 0.0f};
    const float k85[4] = {1.0f / 127.0f, 0.0f, 0.0f, 0.0f};
    b->SetVShaderConstantF(84, k84, 1);
    b->SetVShaderConstantF(85, k85, 1);
    // 3.
    GRRenderer::SetTexture(&GRRenderer::GetRampHeader(), GRRenderer::GetRampPhysicalAddress(), 1, kUVAddr_Clamp);
    // 4. The receiver vertices are world positions: the eyes' view rows only.
    const uint8_t type = camera ? camera->mucType : 0xFF;
    // The cast is valid for these camera types alone. For another type, or a null camera, the view
    // registers keep their earlier contents.
    if (type == kCameraType_Main || type == kCameraType_Texture || type == kCameraType_HUD) {
        const GRMainCamera* m = static_cast<const GRMainCamera*>(camera);
        b->SetVShaderConstantF(5, &m->mLeftView.m[0][0], 3);
        b->SetVShaderConstantF(8, &m->mRightView.m[0][0], 3);
    }
    // 5.
    c.SetZMode(true, kPicaTest_LessEqual, false);
}

void GRRenderProjShadow::EndReceiverFrame() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // ClearInternal draws its four-index quad without setting a primitive mode, so the mode must
    // not stay on separate triangles.
    c->Set(c->muiPrimMode, 1, RsD::kDirty_Common, 0x400);
    c->SetZMode(true, kPicaTest_LessEqual, true);
}

// Chooses rendered texture, blob or a mix from the record's blend value and builds the combiner
// chain for it. Each failure return comes before the first cache write and keeps no reference, so
// EndReceiver is needed only after true.
bool GRRenderProjShadow::BeginReceiver(const GOShadowSourceParams* params, GR3dObjShadowCasterInfos* record,
                                       unsigned r) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b || !params || !record) return false;
    GRCmdCache& c = b->GetCache();
    const BUMatrix& V = record->mViewProj;
    // 1. Shadow texture coordinates across the caster's projection.
    const float c15[4] = {0.5f * V.m[0][0], 0.5f * V.m[1][0], 0.5f * V.m[2][0], 0.5f * V.m[3][0] + 0.5f};
    // Clip coordinates -1..1 become texture coordinates 0..1. The y row is negated, so y = 1 gives
    // 0 and y = -1 gives 1.
    const float c16[4] = {-0.5f * V.m[0][1], -0.5f * V.m[1][1], -0.5f * V.m[2][1], -0.5f * V.m[3][1] + 0.5f};
    // 2. Mode and textures.
    const float t = record->mfBlend;
    // A blend of 1 or more uses the rendered texture alone, 0 or less the blob alone, and 0.25
    // mixes both.
    enum { kModeR, kModeB, kModeM } mode = t >= 1.0f ? kModeR : t <= 0.0f ? kModeB : kModeM;
    const bool needRendered = mode != kModeB;
    // A caster whose texture could not be made this frame is skipped.
    if (needRendered && !record->mpRenderedTexture) return false;
    uint8_t blobFormat = 0;
    if (mode != kModeR) {
        RZResource* res = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(params->hTexture) : nullptr;
        smpRezTex = res;
        if (!res) return false;
        if (!res->IsResLoaded(false)) {
            // The caller does not run EndReceiver after false, so the reference is given back
            // here.
            res->Release();
            smpRezTex = nullptr;
            return false;
        }
        const GRTexture* tex = static_cast<RZTexture*>(res)->GetTexture(false);
        if (tex) blobFormat = tex->GetHeader().uiFormat;
        // A loaded resource without a texture still passes: SetTexture then binds its placeholder.
        GRRenderer::SetTexture(tex, 0, kUVAddr_Clamp);
    }
    b->SetVShaderConstantF(15, c15, 1);
    b->SetVShaderConstantF(16, c16, 1);
    // The rendered texture goes to unit 2, next to the blob on unit 0 and the ramp on unit 1.
    if (needRendered)
        GRRenderer::SetTexture(record->mpRenderedTexture, record->muiRenderedTextureAddr, 2, kUVAddr_Clamp);
    // 3.-4. Combiner stages.
    const uint32_t a = RsByte(record->mafIntensity[r & 1]);
    // Format 8 is the one-byte format the ramp also uses. Such a blob supplies no colour, so the
    // stage constant does, with its colour bytes at 0: black.
    const int blobColour = blobFormat == 8 ? 14 : 3;
    const int N = kRsNone;
    unsigned stage = 0;
    switch (mode) {
    case kModeR:
        // The rendered texture is cleared with full alpha, so coverage is read from its colour,
        // not its alpha, and scaled by the intensity.
        RsSetStage(c, stage++, {0, {14, N, N}, {0, N, N}, 1, {5, 14, N}, {2, 0, N}}, a);
        break;
    case kModeB:
        RsSetStage(c, stage++, {0, {blobColour, N, N}, {0, N, N}, 1, {3, 14, N}, {0, 0, N}}, a);
        break;
    case kModeM:
        RsSetStage(c, stage++, {0, {blobColour, N, N}, {0, N, N}, 0, {3, N, N}, {0, N, N}}, a);
        // Weights the blob by 1 - t and the rendered texture by t. For t = 0.25 the constant is
        // 191, about three quarters blob.
        RsSetStage(c, stage++, {4, {15, 14, 14}, {0, 0, 2}, 4, {15, 5, 14}, {0, 2, 0}}, RsByte(1.0f - t));
        // The intensity is applied after the mix, so it scales both shadows alike.
        RsSetStage(c, stage++, {0, {15, N, N}, {0, N, N}, 1, {15, 14, N}, {0, 0, N}}, a);
        break;
    }
    // 5. Half intensity: the shadow's colour halved.
    if (gpGraphicsMgrPtr && gpGraphicsMgrPtr->IsHalfIntensity())
        RsSetStage(c, stage++, {1, {15, 14, N}, {N, N, N}, 0, {15, N, N}, {N, N, N}}, 0x808080FFu);
    // 6. Depth fade through the ramp: 1 at the near depth, 0 at the far end of the projection.
    float c13[4] = {V.m[0][2], V.m[1][2], V.m[2][2], V.m[3][2]};
    const float nearDepth = params->afValues[6], depth = params->afValues[7];
    // Equal depths would divide by zero below; without a valid range the plain depth row is used.
    if (nearDepth < depth && depth != 0.0f) {
        // With a near depth of 2 and a depth of 10, k is -1.25 and the result is 1.25 - 1.25z: 1
        // at z = 0.2, 0.5 at z = 0.6 and 0 at z = 1.
        const float k = -1.0f / (1.0f - nearDepth / depth);
        for (int i = 0; i < 4; ++i) c13[i] *= k;
        c13[3] -= k;
    }
    const float rows[8] = {c13[0], c13[1], c13[2], c13[3], 0.0f, 0.0f, 0.0f, 0.0f};
    b->SetVShaderConstantF(13, rows, 2);
    // 7.
    RsSetStage(c, stage, {0, {15, N, N}, {0, N, N}, 1, {15, 4, N}, {0, 0, N}}, c.muiCombConst[stage]);
    // A mix with half intensity uses three stages, one for the halving and this one, 5 in total,
    // which stays below the limit of six.
    smuiCombCount = stage + 1;
    // 8. Blob-only shadows without alpha blend are added; the others are blended.
    const uint8_t dst = mode == kModeB && !(params->uiFlags & kShadowParam_BlobAlphaBlend) ? 1 : 7;
    // The alpha equation and factors are passed back as they were; only the colour blend changes.
    c.SetBlendFunc(0, c.muiBlendEq[1], 6, dst, c.muiBlendSrc[1], c.muiBlendDst[1]);
    c.UpdateFBCtrlColRead();
    return true;
}

// Copies indices and positions into one scratch block, because the GPU reads them after this call
// has returned. Expects the layout of BeginReceiverFrame and the stages of BeginReceiver.
void GRRenderProjShadow::RenderReceiver(const uint16_t* triangles, const GRProjShadowCacheL1Vtx* vertices, unsigned n,
                                        unsigned m) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b || !gpGraphicsMgrPtr || n == 0) return;
    MMBuffer* scratch = gpGraphicsMgrPtr->GetDevice().GetScratchBuffer(true);
    if (!scratch) return;
    // Both parts are padded to 128 bytes. 30 triangles take 180 bytes, padded to 256, and 50
    // vertices take 600, padded to 640, so the vertices start at 256 in a block of 896.
    const uint32_t i = RsRound128(6 * n), j = RsRound128(12 * m);
    uint8_t* block = static_cast<uint8_t*>(scratch->Get(i + j));
    if (!block) {
        VK_LOG("shadow", "receiver: no scratch memory for %u triangles", n);
        return;
    }
    std::memcpy(block, triangles, size_t(n) * 6);
    std::memcpy(block + i, vertices, size_t(m) * 12);
    platform::GpuUpdateBuffer(block, size_t(i) + j);
    GRCmdCache& c = b->GetCache();
    const uint32_t indexOffset = platform::GetPhysicalAddress(block) - platform::kDeviceMemoryPhysicalBase;
    // Offset and index width share one dirty bit, so a change of either marks both. Quads use
    // 8-bit indices, these triangles 16-bit ones.
    if (c.muiIndexOffset != indexOffset || !c.muiIndex16) {
        c.muiIndexOffset = indexOffset;
        c.muiIndex16 = 1;
        c.muiDirty[RsD::kDirty_Common] |= 0x10;
    }
    c.Set(c.muiVertexCount, 3 * n, RsD::kDirty_Common, 0x20);
    c.Set(c.muiAttrOffset[0], platform::GetPhysicalAddress(block + i) - platform::kDeviceMemoryPhysicalBase,
          RsD::kDirty_VtxArray, 0x8);
    GRCmdBufferMgr::DrawElements(true);
}

// Closes a successful BeginReceiver. A second call in a row does nothing, since the reference and
// the stage count are already cleared.
void GRRenderProjShadow::EndReceiver() {
    if (smpRezTex) smpRezTex->Release();
    smpRezTex = nullptr;
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (c) {
        const int N = kRsNone;
        // Stage 0 is left out because the next draw writes it. Code such as ClearInternal sets
        // stage 0 alone, so leftover later stages would alter its colour.
        for (unsigned s = 1; s < smuiCombCount && s < 6; ++s)
            RsSetStage(*c, s, {0, {15, N, N}, {N, N, N}, 0, {15, N, N}, {N, N, N}}, c->muiCombConst[s]);
    }
    smuiCombCount = 0;
}

// ---- The manager's pass ----

void GR3dObjShadowsMgrImp::ProjectInEnv(GO3dObj* o, unsigned r, GROctree* octree, GRProjShadowCache* cache) {
    (void)octree;
    // An octree without cached triangles for this caster is normal and is not counted as skipped.
    if (!cache || cache->uiL1TriangleCount == 0 || !cache->pL1Triangles) return;
    GR3dObjShadowCasterInfos* infos = GetCasterInfos(o);
    const GO3dObjSourceInfo* info = o->GetRunTimeSourceInfo();
    if (!infos || !info) return;
    if (!GRRenderProjShadow::BeginReceiver(&info->mShadow, infos, r)) {
        ++mStats.uiSkippedNoTexture;
        return;
    }
    GRRenderProjShadow::RenderReceiver(cache->pL1Triangles, cache->pL1Vertices, cache->uiL1TriangleCount,
                                       cache->uiL1VertexCount);
    GRRenderProjShadow::EndReceiver();
    ++mStats.uiReceiverDraws;
}

void GR3dObjShadowsMgrImp::RenderShadows(GRCamera* camera, GROctree* octreeList) {
    const GRShadowCameraList* list = FindCameraList(camera);
    // Returns before BeginReceiverFrame, so a camera without casters costs no state changes.
    if (!list || list->mCasters.empty()) return;
    GRRenderProjShadow::BeginReceiverFrame(camera);
    for (GROctree* t = octreeList; t; t = t->pNextOctree) {
        if (!(t->GetFlags() & 0x1)) continue;
        // A caster is drawn once per octree its shadow reaches, with the triangles cached for that
        // pair.
        for (GO3dObj* o : list->mCasters) {
            GR3dObjShadowCasterInfos* infos = o->ShadowCasterInfos();
            // Leaves out octrees that lie outside the planes around the shadow's receiver volume.
            if (!infos || t->IsClippedByPlanes(infos->maReceiverPlanes)) continue;
            ProjectInEnv(o, list->uiRenderIndex, t, FindCache(o, t));
        }
    }
    GRRenderProjShadow::EndReceiverFrame();
}

// ---- The graphics manager's frame ----

#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/KNEngineMgr.h"

namespace {

// Default source for the frame set-up. The count is zeroed first, so a null result also reads as
// an empty list.
const GRObjClipResult* RsVisibleShadows(GRCamera* camera, uint32_t* count) {
    *count = 0;
    if (!gpClippingMgrPtr || !camera) return nullptr;
    return gpClippingMgrPtr->GetVisible3dObjShadows(camera->muiClipCamHandle, count);
}

// Null selects RsVisibleShadows.
GRShadowsVisibleFn gRsVisibleSource = nullptr;

}  // namespace

void GRShadowsSetVisibleSource(GRShadowsVisibleFn fn) { gRsVisibleSource = fn; }

void GRShadowsSetupFrame(GR3dObjShadowsMgrImp* mgr, const BUDynBoundingVolumeTree<GROctree>& octrees,
                         uint32_t renderFrame) {
    VK_LOG("render", "object shadows set up");
    if (!mgr) return;
    GRShadowFrameInfo f;
    // Without an engine manager, as in a tool, the render frame stands in for the engine's
    // counter.
    f.uiEngineFrame = gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : renderFrame;
    f.uiRenderFrame = renderFrame;
    f.fRealFrameTime = GO3dObjGetFrameContext().fRealFrameTime;
    mgr->SetFrameInfo(f);
    GRCamera* cameras[16];
    unsigned n = 0;
    // Gathers the cameras of both screens, first screen first. Null entries are skipped and
    // cameras beyond the sixteenth are left out.
    for (unsigned screen = 0; screen < 2 && gpCameraMgrPtr; ++screen) {
        GRCamera** list = gpCameraMgrPtr->GetDrawList(screen);
        const unsigned count = gpCameraMgrPtr->GetDrawCount(screen);
        for (unsigned i = 0; list && i < count && n < 16; ++i)
            if (list[i]) cameras[n++] = list[i];
    }
    // The camera array is local to this call, so SetupFrame must not keep the pointer.
    mgr->SetupFrame(cameras, n, &octrees, gRsVisibleSource ? gRsVisibleSource : RsVisibleShadows);
}

void GRShadowsRenderPass(GR3dObjShadowsMgrImp* mgr, GRCamera* camera, GROctree* octreeList) {
    VK_LOG("render", "pass shadows");
    if (mgr) mgr->RenderShadows(camera, octreeList);
}
