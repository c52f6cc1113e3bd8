// The decal pass's GPU states.
#include "Engine/Graphics/3ds/GRRenderDecals.h"

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderFx.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"

namespace {
using D = GRCmdCache;
}  // namespace

// Call order is Begin, then SetupTextureAndCombiners for each change of texture or blending,
// Render for each batch, and End. Each of them does nothing without an active command buffer.
void GRRenderDecals::Begin(GRCamera* camera) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->muiPrimMode, 3, D::kDirty_Common, 0x400);
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_Decals);
    c->SetZMode(true, kPicaTest_LessEqual, false);
    c->Set(c->muiCullMode, 0, D::kDirty_Common, 0x8);
    GRFxSetViewConstants(camera, nullptr);
    GRFxSetCombinerStage(0, kFxSrc_Texture0, kFxSrc_Primary, kFxComb_Modulate);
}

void GRRenderDecals::SetupTextureAndCombiners(const GRTexture* texture, bool additive) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    if (texture) {
        GRRenderer::SetTexture(texture, 0, kUVAddr_Clamp);
        // Set again although Begin did so, because an earlier untextured batch may have left the
        // replace mode in stage 0.
        GRFxSetCombinerStage(0, kFxSrc_Texture0, kFxSrc_Primary, kFxComb_Modulate);
    } else {
        GRFxUnbindTexture0();
        GRFxSetCombinerStage(0, kFxSrc_Primary, kFxSrc_Primary, kFxComb_Replace);
    }
    // Additive changes only the colour destination factor, 1 instead of 7; the alpha equation and
    // factors are written back as cached.
    c->SetBlendFunc(0, c->muiBlendEq[1], 6, additive ? 1 : 7, c->muiBlendSrc[1], c->muiBlendDst[1]);
}

void GRRenderDecals::Render(uint32_t vertexOffset, uint32_t indexOffset, uint32_t count, bool byteIndices) {
    if (!GRCmdBufferMgr::ActiveCache()) return;
    static const uint8_t kFormats[3] = {kFxFmt_Float3, kFxFmt_UByte4, kFxFmt_Float2};
    // The stride is the sum of the formats: 12 bytes of position, 4 of colour and 8 of texture
    // coordinate make 24.
    GRFxSetLayout(vertexOffset, kFormats, 3, 24);
    // The callee's flag has the opposite sense to byteIndices, hence the negation.
    GRFxSetIndices(indexOffset, !byteIndices, count);
    GRCmdBufferMgr::DrawElements(true);
}

void GRRenderDecals::End() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Puts back what Begin changed: primitive mode, depth writes and culling.
    c->Set(c->muiPrimMode, 1, D::kDirty_Common, 0x400);
    c->SetZMode(true, kPicaTest_LessEqual, true);
    c->Set(c->muiCullMode, 1, D::kDirty_Common, 0x8);
    GRFxUnbindTexture0();
}
