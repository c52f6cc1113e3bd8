// State cache: reset, the framebuffer access rules and their validation.
#include "Engine/Graphics/3ds/GRCmdCache.h"

#include <cstring>

#include "Engine/Graphics/3ds/GRRenderFog.h"
#include "Platform/Gpu/GpuMemory.h"

// Shadows GPU framebuffer, viewport and scissor state, and marks what changed in the dirty words.
// Setters compare a new value with the stored one, and a difference sets a dirty bit. Those whose
// fields feed the framebuffer access rules then rerun the matching UpdateFBCtrl methods, which
// derive the six bits of muiFBAccess. ValidateFBCtrl finally maps that combination through a
// 64-entry table, so it belongs after the setters and before the state is written out. The masks
// below are indexed by DirtyWord_e and must keep its order.
const uint32_t GRCmdCache::skuiDirtyResetMask[kDirty_Count] = {
    0x3FFFF, 0xFFF, 0x1FF, 0xFFFFFFF, 0xFFFFFF, 0x7FFFF, 0x7FFFFFFF, 0x1FFFFFF, 0xFFFFFFFF, 0xFF,
};

namespace {

// Dirty bits of the framebuffer word that the access bits use.
constexpr uint32_t kFBDirty_ColorRead = 0x80;
constexpr uint32_t kFBDirty_ColorWrite = 0x100;
constexpr uint32_t kFBDirty_Read = 0x200;
constexpr uint32_t kFBDirty_Write = 0x400;
constexpr uint32_t kFBDirty_Depth = 0x40;
constexpr uint32_t kFBDirty_Stencil = 0x10;
constexpr uint32_t kFBDirty_Mode = 0x1;
constexpr uint32_t kFBDirty_Blend = 0x2;
constexpr uint32_t kFBDirty_Gas = 0x10000;

// The validated access bits of all 64 combinations, built on first use.
struct FBTable {
    uint8_t bits[64];
    FBTable() {
        for (unsigned b = 0; b < 64; ++b) {
            uint8_t v = uint8_t(b);
            const bool writesDS = b & (GRCmdCache::kFB_DepthWrite | GRCmdCache::kFB_StencilWrite);
            const bool readsDS = b & (GRCmdCache::kFB_DepthRead | GRCmdCache::kFB_StencilRead);
            // Reads alone have no effect on the buffers, so a combination with no write collapses
            // to 0; for example 0x05 becomes 0.
            if (!(b & GRCmdCache::kFB_ColorWrite) && !writesDS) {
                v = 0;
            } else if (!writesDS) {
                // Colour write without depth or stencil writes: accepted as it is.
            } else if (!readsDS) {
                // A depth or stencil write needs one of the two reads beside it. Depth write
                // alone, 0x10, becomes 0x14, and stencil write alone, 0x20, becomes 0x28. Without
                // colour write a colour read is dropped as well, so 0x11 also becomes 0x14.
                if (!(b & GRCmdCache::kFB_ColorWrite)) v &= uint8_t(~GRCmdCache::kFB_ColorRead);
                v |= (b & GRCmdCache::kFB_DepthWrite) ? GRCmdCache::kFB_DepthRead : GRCmdCache::kFB_StencilRead;
            } else if (b & GRCmdCache::kFB_ColorRead) {
                // Here depth or stencil is both read and written, and a colour read must then come
                // with a colour write: 0x15 becomes 0x17.
                v |= GRCmdCache::kFB_ColorWrite;
            }
            bits[b] = v;
        }
    }
};

}  // namespace

void GRCmdCache::Invalidate() {
    GRRenderFog::InvalidateKey();
    uint32_t fixed[12];
    // The assignment below resets every field, so the fixed attribute values are set aside and put
    // back to survive it.
    std::memcpy(fixed, muiFixedValue, sizeof(fixed));
    *this = GRCmdCache();
    std::memcpy(muiFixedValue, fixed, sizeof(fixed));
    muiColorAddr = platform::kVramAPhysicalBase;
    muiDepthAddr = platform::kVramBPhysicalBase;
    // Must follow the assignment, which zeroes the dirty words. Setting the full masks makes the
    // next write-out cover the whole state, even fields that already hold their defaults.
    std::memcpy(muiDirty, skuiDirtyResetMask, sizeof(muiDirty));
    // The access bits start at 0 and are derived from the reset fields: colour mask 7 gives colour
    // read and write, depth test and write give depth read and write, and stencil stays off, so
    // the result is 0x17.
    UpdateFBCtrlColRead();
    UpdateFBCtrlColWrite();
    UpdateFBCtrlDepthRead();
    UpdateFBCtrlDepthWrite();
    UpdateFBCtrlStencilRead();
    UpdateFBCtrlStencilWrite();
}

void GRCmdCache::Clean() { std::memset(muiDirty, 0, sizeof(muiDirty)); }

bool GRCmdCache::IsClean() const {
    for (uint32_t d : muiDirty) {
        if (d) return false;
    }
    return true;
}

void GRCmdCache::SetAccessBit(uint8_t bit, bool on, uint32_t dirtyBit) {
    const uint8_t v = on ? uint8_t(muiFBAccess | bit) : uint8_t(muiFBAccess & ~bit);
    // An unchanged bit leaves the dirty word alone, so the Update methods can be called freely.
    if (v == muiFBAccess) return;
    muiFBAccess = v;
    muiDirty[kDirty_FBCache] |= dirtyBit;
}

void GRCmdCache::UpdateFBCtrlColRead() {
    // Equation 0 with source factor 1 and destination factor 0 yields the source colour unchanged,
    // so this blend doesn't need the old pixel.
    const bool plainBlend = muiBlendEq[0] == 0 && muiBlendEq[1] == 0 && muiBlendSrc[0] == 1 && muiBlendSrc[1] == 1 &&
                            muiBlendDst[0] == 0 && muiBlendDst[1] == 0;
    // A partial mask such as 7 needs the old pixel to keep the unwritten channels, while 0 and 15
    // do not. Any non-default fragment mode, logic operation or real blend also turns the read on.
    const bool on = (muiColorMask != 0 && muiColorMask != 15) || muiFragOpMode != 0 || muiBlendMode != 1 || !plainBlend;
    SetAccessBit(kFB_ColorRead, on, kFBDirty_ColorRead);
}

void GRCmdCache::UpdateFBCtrlColWrite() {
    // A non-zero fragment mode counts as a colour write even when the colour mask is 0.
    SetAccessBit(kFB_ColorWrite, muiColorMask != 0 || muiFragOpMode != 0, kFBDirty_ColorWrite);
}

void GRCmdCache::UpdateFBCtrlDepthRead() {
    // Mode 1 reads depth whatever the test state. In mode 0 the read is only needed if the test is
    // on and its outcome can affect a depth or colour write; other modes never read it.
    const bool on = muiFragOpMode == 1 || (muiFragOpMode == 0 && muiDepthTest && (muiDepthWrite || muiColorMask != 0));
    SetAccessBit(kFB_DepthRead, on, kFBDirty_Read);
}

void GRCmdCache::UpdateFBCtrlStencilRead() {
    const bool on =
        muiFragOpMode == 1 || (muiFragOpMode == 0 && muiStencilTest && (muiStencilWriteMask != 0 || muiColorMask != 0));
    SetAccessBit(kFB_StencilRead, on, kFBDirty_Read);
}

void GRCmdCache::UpdateFBCtrlDepthWrite() {
    SetAccessBit(kFB_DepthWrite, muiFragOpMode == 0 && muiDepthWrite, kFBDirty_Write);
}

void GRCmdCache::UpdateFBCtrlStencilWrite() {
    SetAccessBit(kFB_StencilWrite, muiFragOpMode == 0 && muiStencilWriteMask != 0, kFBDirty_Write);
}

uint8_t GRCmdCache::ValidatedFBAccess(uint8_t bits) {
    // Built once on the first call; the mask below keeps the index inside the 64 entries.
    static const FBTable table;
    return table.bits[bits & 63];
}

void GRCmdCache::ValidateFBCtrl() {
    // Validation may add a bit that the fields alone don't give. With depth write on and the test
    // off, depth read is added here, but a later UpdateFBCtrlDepthRead removes it again, so
    // validate after the last setter.
    const uint8_t v = ValidatedFBAccess(muiFBAccess);
    if (v == muiFBAccess) return;
    muiFBAccess = v;
    muiDirty[kDirty_FBCache] |= kFBDirty_ColorRead | kFBDirty_ColorWrite | kFBDirty_Read | kFBDirty_Write;
}

void GRCmdCache::SetZMode(bool test, PicaDataDepthTest function, bool write) {
    const uint8_t t = test ? 1 : 0, w = write ? 1 : 0, f = uint8_t(function);
    if (muiDepthTest == t && muiDepthFunc == f && muiDepthWrite == w) return;
    muiDepthTest = t;
    muiDepthFunc = f;
    muiDepthWrite = w;
    muiDirty[kDirty_FBCache] |= kFBDirty_Depth;
    // Never and Always keep their values 0 and 1, Greater and GreaterEqual become 2, and the other
    // four functions become 3. The default function 5 therefore matches the default class 3.
    const uint8_t cls = f <= 1 ? f : (f == 6 || f == 7 ? 2 : 3);
    Set(muiGasDepthClass, cls, kDirty_FBCache, kFBDirty_Gas);
    UpdateFBCtrlDepthRead();
    UpdateFBCtrlDepthWrite();
}

void GRCmdCache::SetColorMask(uint8_t mask) {
    // Only the low four bits are kept, and the mask shares its dirty bit with the depth state.
    // Depth and stencil writes don't depend on the mask, so they are not recomputed.
    if (!Set(muiColorMask, mask & 0xF, kDirty_FBCache, kFBDirty_Depth)) return;
    UpdateFBCtrlColRead();
    UpdateFBCtrlColWrite();
    UpdateFBCtrlDepthRead();
    UpdateFBCtrlStencilRead();
}

void GRCmdCache::SetBlendMode(uint8_t mode) {
    if (!Set(muiBlendMode, mode, kDirty_FBCache, kFBDirty_Mode)) return;
    UpdateFBCtrlColRead();
    UpdateFBCtrlColWrite();
}

void GRCmdCache::SetFragOpMode(uint8_t mode) {
    if (!Set(muiFragOpMode, mode, kDirty_FBCache, kFBDirty_Mode)) return;
    UpdateFBCtrlColRead();
    UpdateFBCtrlColWrite();
    // The depth and stencil rules depend on the mode too (gas and shadow modes write neither).
    UpdateFBCtrlDepthRead();
    UpdateFBCtrlDepthWrite();
    UpdateFBCtrlStencilRead();
    UpdateFBCtrlStencilWrite();
}

void GRCmdCache::SetBlendFunc(uint8_t colourEq, uint8_t alphaEq, uint8_t colourSrc, uint8_t colourDst,
                              uint8_t alphaSrc, uint8_t alphaDst) {
    bool changed = Set(muiBlendEq[0], colourEq, kDirty_FBCache, kFBDirty_Blend);
    // Set stands left of the || so that it runs even when an earlier field has changed; swapped,
    // short-circuiting would skip storing the remaining values.
    changed = Set(muiBlendEq[1], alphaEq, kDirty_FBCache, kFBDirty_Blend) || changed;
    changed = Set(muiBlendSrc[0], colourSrc, kDirty_FBCache, kFBDirty_Blend) || changed;
    changed = Set(muiBlendDst[0], colourDst, kDirty_FBCache, kFBDirty_Blend) || changed;
    changed = Set(muiBlendSrc[1], alphaSrc, kDirty_FBCache, kFBDirty_Blend) || changed;
    changed = Set(muiBlendDst[1], alphaDst, kDirty_FBCache, kFBDirty_Blend) || changed;
    if (changed) UpdateFBCtrlColRead();
}

void GRCmdCache::SetStencil(bool enable, PicaDataDepthTest function, uint8_t reference, uint8_t inputMask,
                            uint8_t writeMask) {
    bool changed = Set(muiStencilTest, enable ? 1 : 0, kDirty_FBCache, kFBDirty_Stencil);
    changed = Set(muiStencilFunc, function, kDirty_FBCache, kFBDirty_Stencil) || changed;
    changed = Set(muiStencilRef, reference, kDirty_FBCache, kFBDirty_Stencil) || changed;
    changed = Set(muiStencilInputMask, inputMask, kDirty_FBCache, kFBDirty_Stencil) || changed;
    changed = Set(muiStencilWriteMask, writeMask, kDirty_FBCache, kFBDirty_Stencil) || changed;
    if (!changed) return;
    UpdateFBCtrlStencilRead();
    UpdateFBCtrlStencilWrite();
}

void GRCmdCache::SetColorBuffer(const GRRenderBufferState& b) {
    Set(muiColorAddr, b.uiAddress, kDirty_FBCache, 0x4000);
    // Colour and depth buffers share one size, so the later of SetColorBuffer and SetDepthBuffer
    // decides it for both.
    SetFramebufferSize(b.uiWidth, b.uiHeight);
    Set(muiColorFormat, b.uiFormat, kDirty_FBCache, 0x1000);
}

void GRCmdCache::SetDepthBuffer(const GRRenderBufferState& b) {
    Set(muiDepthAddr, b.uiAddress, kDirty_FBCache, 0x2000);
    SetFramebufferSize(b.uiWidth, b.uiHeight);
    Set(muiDepthFormat, b.uiFormat, kDirty_FBCache, 0x800);
}

void GRCmdCache::SetFramebufferSize(uint32_t width, uint32_t height) {
    Set(muiFBWidth, width, kDirty_FBCache, 0x8000);
    Set(muiFBHeight, height, kDirty_FBCache, 0x8000);
}

void GRCmdCache::SetViewport(const GRCacheRect& r) {
    const uint16_t v[4] = {uint16_t(r.uiX), uint16_t(r.uiY), uint16_t(r.uiWidth), uint16_t(r.uiHeight)};
    // All four values share one dirty bit, so a change to any of them marks the whole viewport.
    for (unsigned i = 0; i < 4; ++i) Set(muiViewport[i], v[i], kDirty_Common, 0x2);
}

void GRCmdCache::SetScissor(bool on, const GRCacheRect& r) {
    Set(muiScissorEnable, on ? 1 : 0, kDirty_Common, 0x4);
    // The scissor is stored as edges, not as a size: x 10 with width 100 gives left 10 and right
    // 110. The sums must fit in 16 bits. The rectangle is stored even when the scissor is off.
    const uint16_t v[4] = {uint16_t(r.uiX), uint16_t(r.uiY), uint16_t(r.uiX + r.uiWidth), uint16_t(r.uiY + r.uiHeight)};
    for (unsigned i = 0; i < 4; ++i) Set(muiScissor[i], v[i], kDirty_Common, 0x4);
}

GRRenderBufferState GRCmdCache::GetColorBuffer() const {
    return {muiColorAddr, muiFBWidth, muiFBHeight, muiColorFormat};
}

GRRenderBufferState GRCmdCache::GetDepthBuffer() const {
    return {muiDepthAddr, muiFBWidth, muiFBHeight, muiDepthFormat};
}

GRCacheRect GRCmdCache::GetViewport() const {
    return {muiViewport[0], muiViewport[1], muiViewport[2], muiViewport[3]};
}

GRCacheRect GRCmdCache::GetScissor() const {
    // Turns the stored edges back into a size, so right 110 and left 10 return width 100.
    return {muiScissor[0], muiScissor[1], uint32_t(muiScissor[2] - muiScissor[0]),
            uint32_t(muiScissor[3] - muiScissor[1])};
}
