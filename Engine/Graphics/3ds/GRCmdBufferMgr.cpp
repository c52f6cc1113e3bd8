// Command-buffer manager: creation, destruction, the per-frame flip, the draw block and the
// default state.
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"

#include <new>

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"
#include "Platform/Os/Memory.h"

// Owns the command buffers and takes them through each frame. The static calls work on
// mspActiveCmdBuffer and do nothing while it is null. State changes mostly gather in that buffer's
// cache until DrawElements writes them ahead of its draw block, while shader programs and
// constants are copied into the list at once. Flip then starts the finished recording and switches
// every buffer to its other parity, so the CPU records into one while the GPU can read the other.
alignas(16) unsigned char guiCmdBufferMgrBuf[sizeof(GRCmdBufferMgr)];
GRCmdBufferMgr* gpCmdBufferMgrPtr = nullptr;
GRCmdBuffer* GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;

GRCmdCache* GRCmdBufferMgr::ActiveCache() { return mspActiveCmdBuffer ? &mspActiveCmdBuffer->GetCache() : nullptr; }

const uint32_t GRCmdBufferMgr::skpuiDrawElementsCmd[20] = {
    0, 0x00010253, 1, 0x000F025F, 0, 0x00010245, 1, 0x000F022F, 1, 0x00010245,
    1, 0x000F0231, 0, 0x0008025E, 0, 0x0008025E, 1, 0x000F0111, 1, 0x000F0110,
};

GRCmdBufferMgr::GRCmdBufferMgr() {
    mBuffers.SetGrowth(8, 8, false);
    mBuffers.SetCount(0);
}

// Destroys from the end, so the swap in DestroyCmdBuffer puts the last element onto itself and the
// rest stay in place.
GRCmdBufferMgr::~GRCmdBufferMgr() {
    while (mBuffers.GetCount() > 0) DestroyCmdBuffer(mBuffers[mBuffers.GetCount() - 1]);
}

GRCmdBuffer* GRCmdBufferMgr::CreateCmdBuffer(uint32_t bytes, uint32_t requests, bool) {
    GRCmdBuffer* b = new (std::nothrow) GRCmdBuffer();
    if (!b) return nullptr;
    b->GetCache().Clean();
    b->Init(bytes, requests);
    // Comes after Init, which invalidates the cache. The defaults change just the cache here and
    // become commands at the first WriteDirtyStates.
    InitDefaultStates(b);
    const uint32_t n = mBuffers.GetCount();
    if (!mBuffers.SetCount(n + 1)) {
        // The buffer is not in the array yet, so the search in DestroyCmdBuffer finds nothing and
        // the call goes on to release the lists and the object.
        DestroyCmdBuffer(b);
        return nullptr;
    }
    mBuffers[n] = b;
    return b;
}

void GRCmdBufferMgr::DestroyCmdBuffer(GRCmdBuffer* buffer) {
    if (!buffer) return;
    const uint32_t n = mBuffers.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mBuffers[i] != buffer) continue;
        // The order is not kept: removing A from A, B, C leaves C, B. An index held across this
        // call may therefore name another buffer.
        mBuffers[i] = mBuffers[n - 1];
        mBuffers.SetCount(n - 1);
        break;
    }
    // Cleared before the delete, so that the static calls see null instead of a freed buffer.
    if (mspActiveCmdBuffer == buffer) mspActiveCmdBuffer = nullptr;
    for (unsigned p = 0; p < 2; ++p) {
        while (buffer->GetCmdList(p).GetListCount() > 0) buffer->GetCmdList(p).RemoveCmdList();
    }
    delete buffer;
}

// Without an engine the counter is 0, which the other overload treats as a shrinking frame on
// every call.
void GRCmdBufferMgr::Flip(bool run) { Flip(run, gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : 0); }

void GRCmdBufferMgr::Flip(bool run, uint32_t frameCounter) {
    GRCmdBuffer* active = mspActiveCmdBuffer;
    if (run && active) {
        // Has to come before the parity switch: the recording just finished is still the current
        // one here.
        GRCmdList::Bind(active->GetCurrentCmdList().GetCmdList(0));
        platform::GpuRunCmdlist();
        platform::GpuGlGetError();
        ++muiRuns;
    }
    // Two frames in a row, such as 1024 and 1025, so with one flip per frame each parity gets its
    // turn to shrink.
    const bool shrink = frameCounter % 1024 <= 1;
    for (uint32_t i = 0; i < mBuffers.GetCount(); ++i) {
        GRCmdBuffer* b = mBuffers[i];
        b->SwitchParity();
        GRCmdList& l = b->GetCurrentCmdList();
        // The first list stays, since Flip binds list 0 of the active buffer.
        if (shrink && l.GetListCount() > 1) l.RemoveCmdList();
    }
    // With run set but no active buffer, neither counter moves.
    if (!run) {
        if (active) {
            GRCmdList::Bind(active->GetCurrentCmdList().GetCmdList(0));
            platform::GpuStopCmdlist();
            platform::GpuGlGetError();
        }
        ++muiStopped;
    }
}

void GRCmdBufferMgr::DrawElements(bool writeStates) {
    GRCmdBuffer* b = mspActiveCmdBuffer;
    if (!b) return;
    // Room for the largest flush and the block together, so that the block never meets the
    // buffer's end after a flush that used up the margin.
    constexpr uint32_t kBlockBytes = sizeof(skpuiDrawElementsCmd);
    // 2,160 bytes with states, 80 without.
    b->GetCurrentCmdList().CheckThreshold(writeStates ? GRCmdBuffer::kMaxDirtyStateBytes + kBlockBytes : kBlockBytes);
    if (writeStates) b->WriteDirtyStates(false);
    platform::GpuAdd3DCommand(skpuiDrawElementsCmd, kBlockBytes, true);
    platform::GpuGlGetError();
}

void GRCmdBufferMgr::BindShader(const GRShader& shader, unsigned entry) {
    GRCmdBuffer* b = mspActiveCmdBuffer;
    if (!b) return;
    GRCmdCache& c = b->GetCache();
    // Entry numbers belong to a program, so the entry is compared only when the program stays the
    // same. A new program goes through the full entry setup even if the number is equal.
    if (c.miShaderKey != shader.GetKey()) {
        c.miShaderKey = shader.GetKey();
        if (shader.GetProgramCmdSize()) {
            b->GetCurrentCmdList().CheckThreshold(shader.GetProgramCmdSize());
            platform::GpuAdd3DCommand(shader.GetProgramCmd(), shader.GetProgramCmdSize(), true);
            platform::GpuGlGetError();
        }
    } else if (c.muiShaderEntry == entry) {
        return;
    }
    const GRShaderEntryPoint* e = entry == 255 ? nullptr : shader.GetEntryPoint(entry);
    // Entry 255 or an unknown entry leaves the program key in place but records no entry, so a
    // later bind of a real entry is not skipped.
    if (!e) {
        c.muiShaderEntry = 255;
        return;
    }
    c.muiShaderEntry = uint8_t(entry);
    constexpr unsigned kVS = GRCmdCache::kDirty_VShader;
    // Bits outside the entry's mask keep their value: booleans 0101 with mask 0011 and values 0010
    // give 0110.
    c.muiVShaderBools = uint16_t((c.muiVShaderBools & ~e->uiBoolMask) | (e->uiBoolValues & e->uiBoolMask));
    c.muiDirty[kVS] |= 0x20;
    c.Set(c.muiVShaderInCount, e->uiInCount, kVS, 0x1);
    c.Set(c.muiVShaderEntry, e->uiEntryPoint, kVS, 0x2);
    c.Set(c.muiVShaderOutMask, e->uiOutMask, kVS, 0x4);
    c.Set(c.muiVShaderOutCount, e->uiOutCount, kVS, 0x8);
    c.Set(c.muiTexCoordOut, e->uiTexCoordOut, kVS, 0x40);
    c.Set(c.muiOutAttrClock, e->uiOutAttrClock, kVS, 0x80);
    // Copied without a comparison, so the output map is marked dirty each time an entry is set up.
    for (unsigned i = 0; i < 7; ++i) c.muiOutMap[i] = e->uiOutMap[i];
    c.muiDirty[kVS] |= 0x100;
    // The constants enter the list right away, while the states above wait for the next
    // WriteDirtyStates.
    if (e->uiConstCmdSize) {
        platform::GpuAdd3DCommand(e->puiConstCmd, e->uiConstCmdSize, true);
        platform::GpuGlGetError();
    }
}

void GRCmdBufferMgr::SetVShaderConstantB(unsigned index, bool value) {
    GRCmdBuffer* b = mspActiveCmdBuffer;
    if (!b || index >= 16) return;
    GRCmdCache& c = b->GetCache();
    const uint16_t bit = uint16_t(1u << index);
    c.muiVShaderBools = value ? uint16_t(c.muiVShaderBools | bit) : uint16_t(c.muiVShaderBools & ~bit);
    // Booleans 0 to 7 and 8 to 15 sit in different bytes of one register, and each byte has its
    // own dirty bit.
    c.muiDirty[GRCmdCache::kDirty_VShader] |= index < 8 ? 0x20u : 0x10u;
}

void GRCmdBufferMgr::InitDefaultStates(GRCmdBuffer* buffer) {
    if (!buffer) return;
    GRCmdCache& c = buffer->GetCache();
    using D = GRCmdCache;
    // 1. Texture units off.
    c.Set(c.muiTexFaceAddr[0], 0u, D::kDirty_Texture, 0x1);
    c.Set(c.muiTexCube, 0, D::kDirty_Texture, 0x1);
    // Type 5 is how unit 0 is switched off: the writer sets its enable bit for every other type.
    // muiTexEnable[0] and [1] below belong to units 1 and 2.
    c.Set(c.muiTex0Type, 5, D::kDirty_Texture, 0x8 | 0x10);
    c.Set(c.muiTexAddr[0], 0u, D::kDirty_Texture, 0x2);
    c.Set(c.muiTexEnable[0], 0, D::kDirty_Texture, 0x8);
    c.Set(c.muiTexAddr[1], 0u, D::kDirty_Texture, 0x4);
    c.Set(c.muiTexEnable[1], 0, D::kDirty_Texture, 0x8);
    // 2.
    c.Set(c.muiCullMode, 1, D::kDirty_Common, 0x8);
    // 3.-5. Attribute buffers.
    c.Set(c.muiAttrBase, platform::kDeviceMemoryPhysicalBase, D::kDirty_VtxArray, 0x1);
    for (unsigned i = 0; i < 12; ++i) {
        c.Set(c.muiBufferCompCount[i], 0, D::kDirty_VtxElem, 0x1000u << i);
        c.Set(c.muiBufferStride[i], 0, D::kDirty_VtxElem, 0x1000u << i);
    }
    // Component k of buffer 0 reads attribute k, a one-to-one mapping for the first ten.
    for (unsigned k = 0; k < 10; ++k) buffer->SetVtxArrayElem(0, k, PicaDataVertexAttr(k));
    // 6.
    for (unsigned k = 0; k < 12; ++k) c.Set(c.muiAttrInputReg[k], k, D::kDirty_Common, k < 8 ? 0x40 : 0x80);
    // 7. Combiners pass the previous stage.
    for (unsigned s = 1; s < 6; ++s) {
        // Stage 0 is left out of this loop, so its sources, operands and modes keep their cached
        // values. The scales below are reset for all six stages.
        for (unsigned k = 0; k < 6; ++k) {
            c.Set(c.muiCombSrc[s][k], 15, D::kDirty_Combiner, 1u << s);
            c.Set(c.muiCombOperand[s][k], 0, D::kDirty_Combiner, 0x40u << s);
        }
        c.Set(c.muiCombMode[s][0], 0, D::kDirty_Combiner, 0x1000u << s);
        c.Set(c.muiCombMode[s][1], 0, D::kDirty_Combiner, 0x1000u << s);
    }
    for (unsigned s = 0; s < 6; ++s) {
        c.Set(c.muiCombScale[s][0], 0, D::kDirty_Combiner, 0x1000000u << s);
        c.Set(c.muiCombScale[s][1], 0, D::kDirty_Combiner, 0x1000000u << s);
    }
    // 8. Lighting off.
    c.Set(c.muiLightEnable, 0, D::kDirty_LightCommon, 0x1);
    c.Set(c.muiLightCount, 0, D::kDirty_LightCommon, 0x2);
    // The slots are set without a comparison, so the shared dirty bit is raised by hand.
    for (uint8_t& slot : c.muiLightPerm) slot = 0;
    c.muiDirty[D::kDirty_LightCommon] |= 0x4;
    c.Set(c.muiGlobalAmbient, 0u, D::kDirty_LightCommon, 0x8);
    c.Set(c.muiFresnel, 0, D::kDirty_LightCommon, 0x10 | 0x20);
    c.Set(c.muiLightEnvConfig, 0, D::kDirty_LightCommon, 0x10);
    c.Set(c.muiLightFlags, c.muiLightFlags & ~0xF, D::kDirty_LightCommon, 0x10);
    c.Set(c.muiBumpMode, 0, D::kDirty_LightCommon, 0x10);
    c.Set(c.muiLutEnables, c.muiLutEnables & ~0x7, D::kDirty_LightCommon, 0x20);
    c.Set(c.muiLutInput[2], 4, D::kDirty_LightCommon, 0x40);
    for (unsigned i = 0; i < 8; ++i) {
        const uint8_t clear = uint8_t(~(1u << i));
        // The shadow bits of the eight lights share one register and one dirty bit; the other
        // three masks feed a register per light and mark that light alone.
        c.Set(c.muiLightShadowMask, c.muiLightShadowMask & clear, D::kDirty_LightCommon, 0x20);
        c.Set(c.muiTwoSidedMask, c.muiTwoSidedMask & clear, D::kDirty_LightConfig, 1u << i);
        c.Set(c.muiGeoFactor0Mask, c.muiGeoFactor0Mask & clear, D::kDirty_LightConfig, 1u << i);
        c.Set(c.muiGeoFactor1Mask, c.muiGeoFactor1Mask & clear, D::kDirty_LightConfig, 1u << i);
    }
    // 9.-10.
    c.SetZMode(true, kPicaTest_LessEqual, true);
    c.SetBlendMode(1);
    c.SetColorMask(7);
    // 11.
    c.Set(c.muiPrimMode, 1, D::kDirty_Common, 0x400);
    // 12.
    c.Set(c.muiAlphaTest, 0, D::kDirty_FBCache, 0x8);
    c.Set(c.muiAlphaFunc, 7, D::kDirty_FBCache, 0x8);
    // The first equation and its two factors are passed back as they are, so just the other
    // arguments bring new values.
    c.SetBlendFunc(c.muiBlendEq[0], 0, c.muiBlendSrc[0], c.muiBlendDst[0], 1, 0);
    // 13. Written once an attribute is made fixed.
    c.Set(c.muiFixedValue[2], 0x01000000u, D::kDirty_VtxArray, 0x10000u << 2);
    c.Set(c.muiFixedValue[3], 0x00000100u, D::kDirty_VtxArray, 0x10000u << 3);
    for (unsigned i = 4; i < 10; ++i) c.Set(c.muiFixedValue[i], 0u, D::kDirty_VtxArray, 0x10000u << i);
}
