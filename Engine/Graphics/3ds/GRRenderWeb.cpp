// The web pass: tubes from the webs' rings, textured and coloured through one combiner stage.
#include "Engine/Graphics/3ds/GRRenderWeb.h"

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderFx.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Os/Log.h"

namespace {
using D = GRCmdCache;
// Draws the visible webs of a camera as textured tubes. RenderPass calls Begin for the shared
// state, Render for a web in the list, which builds its geometry in frame memory, and End to put
// the state back. This flag runs through all three: Begin clears it, Render sets it once a texture
// is bound, and End unbinds unit 0 only if it is set.
bool gWebTextureBound = false;
}  // namespace

// Computed in 64 bits so that large counts cannot wrap before the cap. 10 samples with rings of 6
// give 160; 10000 with rings of 8 would give 200000 and are capped at 65535.
uint32_t GRRenderWeb::IndexCapacity(uint32_t samples, uint32_t ringSize) {
    const uint64_t n = (2ull * ringSize + 4ull) * samples;
    return n > kMaxIndices ? kMaxIndices : uint32_t(n);
}

void GRRenderWeb::Begin(GRCamera* camera) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->muiCullMode, 2, D::kDirty_Common, 0x8);
    c->SetBlendFunc(0, c->muiBlendEq[1], 6, 7, c->muiBlendSrc[1], c->muiBlendDst[1]);
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_Web);
    GRFxSetViewConstants(camera, nullptr);
    gWebTextureBound = false;
}

// The colour is multiplied with the texture, or used alone without one.
void GRRenderWeb::SetupCombiners(bool textured, uint32_t colour) {
    GRFxSetCombinerStage(0, kFxSrc_Constant, textured ? kFxSrc_Texture0 : kFxSrc_Constant,
                         textured ? kFxComb_Modulate : kFxComb_Replace);
    GRFxSetCombinerConst(0, colour);
    if (gpGraphicsMgrPtr && gpGraphicsMgrPtr->IsHalfIntensity()) {
        GRFxSetCombinerStage(1, kFxSrc_Previous, kFxSrc_Constant, kFxComb_Modulate);
        GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
        // Must follow the stage set-up above, whose modulate would otherwise halve alpha as well
        // and make the web more transparent.
        if (c) c->Set(c->muiCombMode[1][1], kFxComb_Replace, D::kDirty_Combiner, 0x1000u << 1);
        GRFxSetCombinerConst(1, 0x808080FFu);
    }
}

void GRRenderWeb::Render(GRWebBC* web, GRCamera* camera, float) {
    if (!web || (web->muiFlags & 0x1) || !GRCmdBufferMgr::ActiveCache()) return;
    const uint32_t n = uint32_t(web->miSampleCount);
    // Levels above 4 use the last ring size.
    const uint32_t k = GRWebBC::suiWebLOD[web->mucCurrentLOD < 5 ? web->mucCurrentLOD : 4];
    const uint32_t icap = IndexCapacity(n, k);
    // No samples means no capacity, which ends here too. The product is checked in 64 bits and
    // keeps vertex numbers within 16-bit indices.
    if (icap < 3 || uint64_t(n) * k > 65534) return;
    const uint32_t vcap = n * k < kMaxVertices ? n * k : kMaxVertices;
    // Rounded up to 16 bytes so that the vertices behind start aligned: 161 indices take 322
    // bytes, padded to 336.
    const uint32_t ibytes = (icap * 2 + 15) & ~15u;
    uint8_t* block = GRFxFrameAlloc(ibytes + vcap * 20);
    if (!block) return;
    uint16_t* indices = reinterpret_cast<uint16_t*>(block);
    WebVertex* vertices = reinterpret_cast<WebVertex*>(block + ibytes);
    // Capacities on the way in, the counts really written on the way out.
    uint16_t vcount = uint16_t(vcap), icount = uint16_t(icap);
    web->GenerateVertices(camera, vcount, vertices, icount, indices);
    if (icount < 3) return;
    GRFxFlush(block, ibytes + uint32_t(vcount) * 20);
    static const uint8_t kFormats[2] = {kFxFmt_Float3, kFxFmt_Float2};
    // Three position floats and two texture floats make the 20-byte vertex used in the sizes
    // above.
    GRFxSetLayout(GRFxDeviceOffset(vertices), kFormats, 2, 20);
    GRFxSetIndices(GRFxDeviceOffset(indices), true, icount);
    const GRTexture* texture = web->mpTexture ? web->mpTexture->GetTexture(false) : nullptr;
    if (texture) {
        GRRenderer::SetTexture(texture, 0, kUVAddr_Repeat);
        gWebTextureBound = true;
    }
    const uint8_t* c = web->maucColour;
    // Packs the bytes with the first on top: 0x11, 0x22, 0x33, 0x44 become 0x11223344.
    SetupCombiners(texture != nullptr,
                   uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]));
    GRCmdBufferMgr::DrawElements(true);
}

void GRRenderWeb::End() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->muiCullMode, 1, D::kDirty_Common, 0x8);
    if (gWebTextureBound) GRFxUnbindTexture0();
    gWebTextureBound = false;
    c->SetBlendFunc(0, c->muiBlendEq[1], 1, 0, c->muiBlendSrc[1], c->muiBlendDst[1]);
    // Turns stage 1 back into a pass-through, so the half-intensity stage does not darken later
    // draws.
    c->Set(c->muiCombMode[1][0], kFxComb_Replace, D::kDirty_Combiner, 0x1000u << 1);
    c->Set(c->muiCombSrc[1][1], kFxSrc_Previous, D::kDirty_Combiner, 0x2u);
}

void GRRenderWeb::RenderPass(GRCamera* camera) {
    VK_LOG("render", "pass webs");
    if (!camera || !gpClippingMgrPtr) return;
    uint32_t count = 0;
    const GRObjClipResult* r = gpClippingMgrPtr->GetVisibleWeb(camera->muiClipCamHandle, &count);
    if (!r || count == 0) return;
    Begin(camera);
    // The list ends at the count or at the first null object, whichever comes first.
    for (uint32_t i = 0; i < count && r[i].pObj; ++i) {
        GRWebBC* web = static_cast<GRWebBC*>(r[i].pObj);
        Render(web, camera, r[i].fDistance);
        // Also runs for a web that Render returned early on.
        if (gpWebMgrPtr) gpWebMgrPtr->SetNeedUpdate(web->muiIndex);
    }
    End();
}
