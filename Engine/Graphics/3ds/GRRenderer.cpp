// Clears as memory fills of the targets the state cache names.
#include "Engine/Graphics/3ds/GRRenderer.h"

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Log.h"

uint32_t GRRenderer::smuiClears = 0;

void GRRenderer::ClearDepthAndColor(const BURect& rect, uint32_t colour, float depth) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    const GRRenderBufferState& c = b->GetCache().GetColorBuffer();
    const GRRenderBufferState& d = b->GetCache().GetDepthBuffer();
    // Only whole-target clears are filled; partial ones need the clear shader's quad.
    if (rect.x != 0.0f || rect.y != 0.0f || rect.width != 1.0f || rect.height != 1.0f) {
        VK_LOG("render", "clear of a part of the target: not drawn");
        return;
    }
    const uint32_t cBytes = uint32_t(c.uiWidth) * c.uiHeight * 4, dBytes = uint32_t(d.uiWidth) * d.uiHeight * 4;
    uint8_t* cp = platform::GpuGetHostAddr(c.uiAddress, cBytes);
    uint8_t* dp = platform::GpuGetHostAddr(d.uiAddress, dBytes);
    if (!cp || !dp) return;
    const float clamped = depth < 0.0f ? 0.0f : (depth > 1.0f ? 1.0f : depth);
    const uint32_t depthWord = uint32_t(clamped * 16777215.0f + 0.5f);
    // RGBA8 stores the word 0xRRGGBBAA little-endian, so the colour word is the fill value.
    if (platform::GpuAddMemoryFillCommand(cp, cBytes, colour, 32, dp, dBytes, depthWord, 32)) ++smuiClears;
}

void GRRenderer::PrepareResolve(GRTexture*, const BURect& rect) {
    VK_LOG("render", "resolve %gx%g into the texture", double(rect.width), double(rect.height));
}
