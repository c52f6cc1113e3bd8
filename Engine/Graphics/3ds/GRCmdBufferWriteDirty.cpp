// The dirty-state writer: the cache's dirty bits become command words, group by group in a
// fixed order, straight into command memory at the write position.
#include "Engine/Graphics/3ds/GRCmdBuffer.h"

#include "Engine/Graphics/3ds/GRCmdGenerator.h"
#include "Engine/Graphics/3ds/GRPicaCmd.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"

using grpica::Header;

// Turns the cache's dirty bits into GPU commands. WriteDirtyStates reserves room for the worst
// case, reads the write position once and hands the same pointer to one group writer after
// another, each of which reads the cache and advances the pointer. The platform's position moves
// once at the end, and then the dirty words are cleaned, so a bit that a writer passes over is
// dropped too. A command is a value word followed by its header. Registers shared by several
// states are written with a byte mask, which keeps one state from overwriting another.
const uint32_t GRCmdGenerator::spuiTexCombStartReg[6] = {0x00C0, 0x00C8, 0x00D0, 0x00D8, 0x00F0, 0x00F8};
// Tables, because the units are not evenly spaced: the size register steps by 0x10 from unit 0 to
// 1, but by 8 from unit 1 to 2.
const uint32_t GRCmdGenerator::spuiTexSizeReg[3] = {0x0082, 0x0092, 0x009A};
const uint32_t GRCmdGenerator::spuiTexBorderReg[3] = {0x0081, 0x0091, 0x0099};
const uint32_t GRCmdGenerator::spuiTexFormatReg[3] = {0x008E, 0x0096, 0x009E};
const uint32_t GRCmdGenerator::spuiTexLodReg[3] = {0x0084, 0x0094, 0x009C};

namespace {

// One command with a single parameter.
inline void Cmd(uint32_t*& p, uint32_t value, uint32_t header) {
    *p++ = value;
    *p++ = header;
}

// 0xRRGGBBAA with red in bits 0-7.
inline uint32_t ByteSwap(uint32_t c) {
    // 0x11223344 becomes 0x44332211.
    return (c >> 24) | ((c >> 8) & 0xFF00) | ((c << 8) & 0xFF0000) | (c << 24);
}

// 0x00RRGGBB as blue in bits 0-7, green in 10-17, red in 20-27.
inline uint32_t LightColour(uint32_t c) { return (c & 0xFF) | ((c >> 8) & 0xFF) << 10 | ((c >> 16) & 0xFF) << 20; }

// The first element takes the lowest four bits: 1, 2, 3 gives 0x321. Values above 15 lose their
// upper bits.
inline uint32_t Nibbles(const uint8_t* v, unsigned n) {
    uint32_t r = 0;
    for (unsigned i = 0; i < n; ++i) r |= uint32_t(v[i] & 0xF) << (4 * i);
    return r;
}

// Fixed attribute value: bytes x (most significant) .. w as floats 0..255 in f24, packed into
// three words.
void FixedAttribute(uint32_t*& p, unsigned i, uint32_t value) {
    // The bytes are converted as whole numbers and not divided by 255, so 0x01000000 gives x =
    // 1.0. Four 24-bit results fill three words exactly, w first, with z and y each split across
    // two words.
    const uint32_t x = grpica::ToFloat24(float(value >> 24));
    const uint32_t y = grpica::ToFloat24(float((value >> 16) & 0xFF));
    const uint32_t z = grpica::ToFloat24(float((value >> 8) & 0xFF));
    const uint32_t w = grpica::ToFloat24(float(value & 0xFF));
    *p++ = i;
    *p++ = Header(0x0232, 0xF, 3, true);
    *p++ = w << 8 | z >> 16;
    *p++ = z << 16 | y >> 8;
    *p++ = y << 24 | x;
    *p++ = 0;
}

// L: the minification filter is linear; M: it uses linear mipmaps.
inline uint32_t MinLinear(uint8_t f) { return f == 3 || f == 4 || f == 5; }
// Filter 5 sets both bits, filters 0 and 1 set neither.
inline uint32_t MinMipLinear(uint8_t f) { return f == 2 || f == 5; }

}  // namespace

void GRCmdBuffer::WriteDirtyStates(bool) {
    GRCmdList& list = mLists[muiParity];
    // Comes before the write position is read, so that start belongs to the list the check leaves
    // in place.
    list.CheckThreshold(kMaxDirtyStateBytes);
    // Runs before the dirty words are tested: d points at the live array, so bits raised here
    // still go out in this call.
    mCache.ValidateFBCtrl();
    uint32_t* const start =
        reinterpret_cast<uint32_t*>(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_WritePosition));
    uint32_t* p = start;
    const uint32_t* d = mCache.muiDirty;
    if (d[GRCmdCache::kDirty_FBCache]) WriteFBCacheDirtyStates(d[GRCmdCache::kDirty_FBCache], p);
    if (d[GRCmdCache::kDirty_Common]) WriteCommonDirtyStates(d[GRCmdCache::kDirty_Common], p);
    if (d[GRCmdCache::kDirty_VShader]) WriteVShaderDirtyStates(d[GRCmdCache::kDirty_VShader], p);
    if (d[GRCmdCache::kDirty_VtxArray]) WriteVtxArrayDirtyStates(d[GRCmdCache::kDirty_VtxArray], p);
    if (d[GRCmdCache::kDirty_VtxElem]) WriteVtxElemDirtyStates(d[GRCmdCache::kDirty_VtxElem], p);
    if (d[GRCmdCache::kDirty_Texture]) WriteTextureDirtyStates(d[GRCmdCache::kDirty_Texture], p);
    if (d[GRCmdCache::kDirty_Combiner]) WriteCombinerDirtyStates(d[GRCmdCache::kDirty_Combiner], p);
    if (d[GRCmdCache::kDirty_LightCommon]) WriteLightCommonDirtyStates(d[GRCmdCache::kDirty_LightCommon], p);
    if (d[GRCmdCache::kDirty_LightSetting]) WriteLightSettingDirtyStates(d[GRCmdCache::kDirty_LightSetting], p);
    // The light configuration has no group writer and is written here, one register per light.
    const uint32_t config = d[GRCmdCache::kDirty_LightConfig];
    for (unsigned i = 0; i < 8; ++i) {
        if (!(config & (1u << i))) continue;
        // A directional light writes 1 and ignores the other masks. A two-sided light with
        // geometry factor 1 writes 2 | 8 = 10.
        const uint32_t v = (mCache.muiDirectionalMask >> i) & 1
                               ? 1u
                               : ((mCache.muiTwoSidedMask >> i) & 1) << 1 | ((mCache.muiGeoFactor0Mask >> i) & 1) << 2 |
                                     ((mCache.muiGeoFactor1Mask >> i) & 1) << 3;
        Cmd(p, v, Header(0x0149 + 16 * i));
    }
    // The pointer counts words and the platform counts bytes. Until this call the words stored
    // above lie beyond the platform's position.
    if (p - start >= 1) platform::GpuMoveCommandbufferPointer(int32_t((p - start) * 4));
    platform::GpuGlGetError();
    // Last, because d refers to the words that this clears.
    mCache.Clean();
}

void GRCmdBuffer::WriteFBCacheDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    // These two go out whenever any bit of the group is dirty, ahead of the other framebuffer
    // commands.
    Cmd(p, 1, Header(0x0111));
    Cmd(p, 1, Header(0x0110));
    // The colour mask shares this register with the depth test, so a change of either rewrites
    // both. Test on, function 4, mask 7 and depth writes on give 0x1741.
    if (dirty & 0x40) {
        Cmd(p,
            c.muiDepthTest | uint32_t(c.muiDepthFunc) << 4 | uint32_t(c.muiColorMask & 0xF) << 8 |
                uint32_t(c.muiDepthWrite != 0) << 12,
            Header(0x0107));
    }
    if (dirty & 0x10) {
        Cmd(p,
            c.muiStencilTest | uint32_t(c.muiStencilFunc) << 4 | uint32_t(c.muiStencilWriteMask) << 8 |
                uint32_t(c.muiStencilRef) << 16 | uint32_t(c.muiStencilInputMask) << 24,
            Header(0x0105));
    }
    if (dirty & 0x20) {
        Cmd(p, c.muiStencilOp[0] | uint32_t(c.muiStencilOp[1]) << 4 | uint32_t(c.muiStencilOp[2]) << 8, Header(0x0106));
    }
    if (dirty & 0x10000) {
        uint32_t code = 0;
        const float g = c.mfGasDeltaZ;
        // Negative, infinite and NaN values give code 0. The rest becomes fixed point with 8
        // fraction bits, limited to 24 bits: 1.5 gives 384. The limit keeps the class in the top
        // byte intact.
        if (g > 0.0f && g - g == 0.0f) {
            const float s = g * 256.0f;
            code = s < 16777215.0f ? uint32_t(s) : 0xFFFFFFu;
        }
        Cmd(p, code | uint32_t(c.muiGasDepthClass) << 24, Header(0x0126));
    }
    if (dirty & 0x1) Cmd(p, c.muiFragOpMode | uint32_t(c.muiBlendMode) << 8 | 0xE40000, Header(0x0100));
    if (dirty & 0x8) {
        // Byte mask 0x3 covers the test, function and reference, and leaves the upper half of the
        // register alone.
        Cmd(p, c.muiAlphaTest | uint32_t(c.muiAlphaFunc) << 4 | uint32_t(c.muiAlphaRef) << 8, Header(0x0104, 0x3));
    }
    if (dirty & 0x2) {
        Cmd(p,
            c.muiBlendEq[0] | uint32_t(c.muiBlendEq[1]) << 8 | uint32_t(c.muiBlendSrc[0]) << 16 |
                uint32_t(c.muiBlendDst[0]) << 20 | uint32_t(c.muiBlendSrc[1]) << 24 | uint32_t(c.muiBlendDst[1]) << 28,
            Header(0x0101));
    }
    // The cached colour has red in the top byte; the swap moves it to the lowest.
    if (dirty & 0x4) Cmd(p, ByteSwap(c.muiBlendColor), Header(0x0103));
    if (dirty & 0x20000) {
        // The per-stage buffer update flags live in the fog register, which is why they are
        // written here and not with the combiners. Index 2 uses bit 10 for colour and bit 14 for
        // alpha.
        uint32_t v = c.muiFogMode | uint32_t(c.muiGasDensitySrc != 0) << 3 | uint32_t(c.muiFogFlip) << 16;
        for (unsigned k = 0; k < 4; ++k) {
            v |= uint32_t(c.muiCombColorUpdate[k] & 1) << (8 + k) | uint32_t(c.muiCombAlphaUpdate[k] & 1) << (12 + k);
        }
        Cmd(p, v, Header(0x00E0));
    }
    // Buffer addresses are stored in units of 8 bytes, so the low three bits are lost.
    if (dirty & 0x4000) Cmd(p, c.muiColorAddr >> 3, Header(0x011D));
    if (dirty & 0x2000) Cmd(p, c.muiDepthAddr >> 3, Header(0x011C));
    // The height is stored less one and has to be at least 1: 240 by 400 gives 0x0118F0F0.
    if (dirty & 0x8000) Cmd(p, c.muiFBWidth | uint32_t(c.muiFBHeight - 1) << 12 | 0x1000000, Header(0x011E));
    if (dirty & 0x1000) Cmd(p, (c.muiColorFormat == 0 ? 2u : 0u) | uint32_t(c.muiColorFormat) << 16, Header(0x0117));
    if (dirty & 0x800) Cmd(p, c.muiDepthFormat, Header(0x0116));
    const uint8_t a = c.muiFBAccess;
    // Colour access is all four bits or none. The depth and stencil registers below use bit 0 for
    // stencil and bit 1 for depth.
    if (dirty & 0x80) Cmd(p, (a & GRCmdCache::kFB_ColorRead) ? 0xF : 0, Header(0x0112, 0x1));
    if (dirty & 0x100) Cmd(p, (a & GRCmdCache::kFB_ColorWrite) ? 0xF : 0, Header(0x0113, 0x1));
    if (dirty & 0x200) {
        Cmd(p, uint32_t((a & GRCmdCache::kFB_StencilRead) != 0) | uint32_t((a & GRCmdCache::kFB_DepthRead) != 0) << 1,
            Header(0x0114, 0x1));
    }
    if (dirty & 0x400) {
        Cmd(p, uint32_t((a & GRCmdCache::kFB_StencilWrite) != 0) | uint32_t((a & GRCmdCache::kFB_DepthWrite) != 0) << 1,
            Header(0x0115, 0x1));
    }
}

void GRCmdBuffer::WriteCommonDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    if (dirty & 0x2) {
        // Each size is written as its half and as 2 divided by it: 400 gives 200 and 0.005.
        // Neither may be 0, as the division would give infinity.
        const float w = float(c.muiViewport[2]), h = float(c.muiViewport[3]);
        Cmd(p, grpica::ToFloat24(w / 2.0f), Header(0x0041, 0x7));
        Cmd(p, grpica::ToFloat31(2.0f / w), Header(0x0042));
        Cmd(p, grpica::ToFloat24(h / 2.0f), Header(0x0043, 0x7));
        Cmd(p, grpica::ToFloat31(2.0f / h), Header(0x0044));
        Cmd(p, c.muiViewport[0] | uint32_t(c.muiViewport[1]) << 16, Header(0x0068));
    }
    if (dirty & 0x4) {
        // The right and bottom edges are stored inclusive, hence the - 1: a right edge of 110 is
        // written as 109. With the scissor off the rectangle covers the viewport size from 0, 0.
        // The 16-bit casts keep a wrapped edge out of the neighbouring half.
        uint32_t lt = 0, rb;
        if (c.muiScissorEnable) {
            lt = c.muiScissor[0] | uint32_t(c.muiScissor[1]) << 16;
            rb = uint32_t(uint16_t(c.muiScissor[2] - 1)) | uint32_t(uint16_t(c.muiScissor[3] - 1)) << 16;
        } else {
            rb = uint32_t(uint16_t(c.muiViewport[2] - 1)) | uint32_t(uint16_t(c.muiViewport[3] - 1)) << 16;
        }
        *p++ = c.muiScissorEnable ? 3 : 0;
        *p++ = Header(0x0065, 0xF, 2, true);
        *p++ = lt;
        *p++ = rb;
    }
    // Modes 0 and 2 pass through, and any other value is written as 1.
    if (dirty & 0x8) Cmd(p, c.muiCullMode == 0 ? 0u : (c.muiCullMode == 2 ? 2u : 1u), Header(0x0040));
    if (dirty & 0x10) Cmd(p, c.muiIndexOffset | (c.muiIndex16 ? 0x80000000u : 0u), Header(0x0227));
    if (dirty & 0x20) Cmd(p, c.muiVertexCount, Header(0x0228));
    // Twelve registers at four bits each need two words. The default one-to-one mapping gives
    // 0x76543210 here and 0xBA98 in the next.
    if (dirty & 0x40) Cmd(p, Nibbles(c.muiAttrInputReg, 8), Header(0x02BB));
    if (dirty & 0x80) Cmd(p, Nibbles(c.muiAttrInputReg + 8, 4), Header(0x02BC));
    if (dirty & 0x100) Cmd(p, c.muiGeoBools | 0x7FFF0000u, Header(0x0280));
    if (dirty & 0x200) {
        const float n = c.mfDepthNear, f = c.mfDepthFar, u = c.mfPolyOffsetUnits;
        // Formats 2 and 3 use the 24-bit depth range, others the 16-bit one. The offset depends on
        // this, so a change of depth format needs bit 0x200 marked as well for the offset to
        // follow.
        const bool deep = c.muiDepthFormat == 2 || c.muiDepthFormat == 3;
        const float r = deep ? 16777215.0f : 65535.0f;
        uint32_t scale, offset;
        // Without a W scale, near 0 and far 1 give scale -1 and offset 0, and 2 polygon units at
        // 16 bits make the offset 2 / 65535. With a W scale, near and far play no part and the
        // scale is the negated W scale.
        if (c.mfWScale == 0.0f) {
            scale = grpica::ToFloat24(n - f);
            offset = c.muiPolyOffset ? grpica::ToFloat24(n - (n - f) * u / r) : grpica::ToFloat24(n);
        } else {
            scale = grpica::ToFloat24(-c.mfWScale);
            offset = c.muiPolyOffset ? grpica::ToFloat24(u * (deep ? 128.0f : 1.0f) / r) : 0u;
        }
        Cmd(p, c.mfWScale == 0.0f ? 1u : 0u, Header(0x006D));
        Cmd(p, scale, Header(0x004D));
        Cmd(p, offset, Header(0x004E));
    }
    if (dirty & 0x400) {
        // Set for mode 3 alone. Mask 0x2 limits the writes to the second byte; the low byte of
        // 0x025E belongs to the vertex shader's output count.
        const uint32_t geometry = uint32_t(c.muiPrimMode == 3) << 8;
        Cmd(p, geometry, Header(0x0229, 0x2));
        Cmd(p, geometry, Header(0x0253, 0x2));
        Cmd(p, uint32_t(c.muiPrimMode) << 8, Header(0x025E, 0x2));
    }
    if (dirty & 0x1) Cmd(p, c.muiRasterWidth | uint32_t(c.muiRasterHeight - 1) << 12 | 0x1000000, Header(0x006E));
    if (dirty & 0x800) {
        Cmd(p, c.muiFogColor[0] | uint32_t(c.muiFogColor[1]) << 8 | uint32_t(c.muiFogColor[2]) << 16, Header(0x00E1));
    }
}

void GRCmdBuffer::WriteVShaderDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    if (dirty & 0x1) {
        // The count is stored less one: 12 inputs give 11, and a count of 0 would wrap to 15.
        const uint32_t inputs = uint32_t(c.muiVShaderInCount - 1) & 0xF;
        Cmd(p, inputs | 0xA0000000u, Header(0x02B9, 0xB));
        Cmd(p, inputs, Header(0x0242));
    }
    if (dirty & 0x2) Cmd(p, c.muiVShaderEntry | 0x7FFF0000u, Header(0x02BA));
    if (dirty & 0x4) Cmd(p, c.muiVShaderOutMask, Header(0x02BD));
    if (dirty & 0x8) {
        // One count feeds four registers, three of them less one: 5 outputs give 4, 4, 5 and 4.
        // The count has to be at least 1. The last write touches just the low byte, because the
        // primitive mode is in the next one.
        const uint32_t n = c.muiVShaderOutCount;
        Cmd(p, n - 1, Header(0x0251));
        Cmd(p, n - 1, Header(0x024A));
        Cmd(p, n, Header(0x004F));
        Cmd(p, n - 1, Header(0x025E, 0x1));
    }
    // Both writes send the same value to one register: mask 0xE skips the low byte, mask 0xD the
    // second. In a buffer without the main-frame flag a pending 0x10 writes nothing and is still
    // cleaned.
    if ((dirty & 0x10) && IsMainFrame()) Cmd(p, c.muiVShaderBools | 0x7FFF0000u, Header(0x02B0, 0xE));
    if (dirty & 0x20) Cmd(p, c.muiVShaderBools | 0x7FFF0000u, Header(0x02B0, 0xD));
    if (dirty & 0x40) Cmd(p, c.muiTexCoordOut, Header(0x0064));
    if (dirty & 0x80) Cmd(p, c.muiOutAttrClock, Header(0x006F));
    if (dirty & 0x100) {
        *p++ = c.muiOutMap[0];
        *p++ = Header(0x0050, 0xF, 6, true);
        // Six more values follow the first value and its header, eight words in all, so no padding
        // word is needed.
        for (unsigned k = 1; k < 7; ++k) *p++ = c.muiOutMap[k];
    }
}

void GRCmdBuffer::WriteVtxArrayDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    // The base goes out in units of 8 bytes with bit 0 clear, so it is cut to a multiple of 16:
    // 0x20000000 gives 0x04000000.
    if (dirty & 0x1) Cmd(p, (c.muiAttrBase >> 4) << 1, Header(0x0200));
    if (dirty & 0x2) Cmd(p, Nibbles(c.muiAttrFormat, 8), Header(0x0201));
    // The upper four formats share this word with the fixed mask and the attribute count less one,
    // so a change in any of them needs this bit.
    if (dirty & 0x4) {
        Cmd(p, Nibbles(c.muiAttrFormat + 8, 4) | uint32_t(c.muiFixedMask) << 16 | uint32_t(c.muiAttrTotal - 1) << 28,
            Header(0x0202));
    }
    if (dirty & 0x8000) {
        // Every fixed value; the per-attribute bits are covered by it.
        for (unsigned i = 0; i < 12; ++i) {
            if (c.muiFixedMask & (1u << i)) FixedAttribute(p, i, c.muiFixedValue[i]);
        }
    } else if (c.muiFixedMask) {
        // Marked values are written once at least one attribute is fixed. With none fixed they are
        // passed over and their bits cleaned, but the cache keeps the values for a later 0x8000.
        for (unsigned i = 0; i < 12; ++i) {
            if (dirty & (0x10000u << i)) FixedAttribute(p, i, c.muiFixedValue[i]);
        }
    }
    for (unsigned i = 0; i < 12; ++i) {
        // Each buffer has three registers in a row: offset, then two for its components. Buffer 2
        // uses 0x0209 to 0x020B.
        if (dirty & (0x8u << i)) Cmd(p, c.muiAttrOffset[i], Header(0x0203 + 3 * i));
    }
}

void GRCmdBuffer::WriteVtxElemDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    for (unsigned i = 0; i < 12; ++i) {
        if (dirty & (1u << i)) Cmd(p, Nibbles(c.muiBufferElem[i], 8), Header(0x0204 + 3 * i));
        if (dirty & (0x1000u << i)) {
            // Components 8 to 11 share this word with the stride and the component count. Stride
            // 32 and count 3 with those components at 0 give 0x30200000.
            Cmd(p,
                Nibbles(c.muiBufferElem[i] + 8, 4) | uint32_t(c.muiBufferStride[i]) << 16 |
                    uint32_t(c.muiBufferCompCount[i] & 0xF) << 28,
                Header(0x0205 + 3 * i));
        }
    }
}

void GRCmdBuffer::WriteTextureDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    // Worked out up front, since the cache clear below needs it for any dirty texture bit.
    // muiTexEnable[0] and [1] are the enable bits of units 1 and 2.
    const uint32_t config = uint32_t(c.muiTex0Type != 5) | uint32_t(c.muiTexEnable[0] != 0) << 1 |
                            uint32_t(c.muiTexEnable[1] != 0) << 2 | uint32_t(c.muiTex3CoordSrc) << 8 |
                            uint32_t(c.muiTexEnable[2] != 0) << 10 | uint32_t(c.muiTex2Coord1 != 0) << 13 | 0x1000;
    const uint32_t top = MinLinear(c.muiTexMin[0]) << 2 | MinMipLinear(c.muiTexMin[0]) << 24 |
                         uint32_t(c.muiTex0Type) << 28;
    // Texture cache clear.
    *p++ = 0;
    *p++ = Header(0x0080, 0x0, 2);
    *p++ = 0;
    *p++ = 0;
    Cmd(p, 0x00011407, Header(0x0080, 0xB));
    Cmd(p, 0x10000000, Header(0x0083, 0x8));
    Cmd(p, 0x00011001, Header(0x0080, 0x4));
    // Puts the cached values back over the fixed ones just written for the clear, even when their
    // own bits are not dirty. Mask 0x8 sends only the top byte of the unit 0 parameters.
    Cmd(p, config, Header(0x0080, 0xB));
    Cmd(p, top, Header(0x0083, 0x8));

    if (dirty & 0x1) {
        Cmd(p, c.muiTexFaceAddr[0] >> 3, Header(0x0085));
        if (c.muiTexCube) {
            // The other five faces go out for a cube map only, with the mask leaving the low 22
            // bits of each shifted address.
            for (unsigned k = 1; k < 6; ++k) Cmd(p, (c.muiTexFaceAddr[k] >> 3) & 0xE03FFFFF, Header(0x0085 + k));
        }
    }
    if (dirty & 0x2) Cmd(p, c.muiTexAddr[0] >> 3, Header(0x0095));
    if (dirty & 0x4) Cmd(p, c.muiTexAddr[1] >> 3, Header(0x009D));
    if (dirty & 0x8) Cmd(p, config, Header(0x0080, 0xB));
    for (unsigned u = 0; u < 3; ++u) {
        if (!(dirty & (0x10u << u))) continue;
        const uint8_t f = c.muiTexMin[u];
        uint32_t v = uint32_t(c.muiTexMag[u]) << 1 | MinLinear(f) << 2 | (c.muiTexFormat[u] == 12 ? 2u : 0u) << 4 |
                     uint32_t(c.muiTexWrapT[u]) << 8 | uint32_t(c.muiTexWrapS[u]) << 12 | MinMipLinear(f) << 24;
        // Only unit 0 carries a texture type, in the top four bits, with an extra bit for types 2
        // and 4.
        if (u == 0) v |= uint32_t(c.muiTex0Type == 2 || c.muiTex0Type == 4) << 20 | uint32_t(c.muiTex0Type) << 28;
        static const uint32_t kParamReg[3] = {0x0083, 0x0093, 0x009B};
        Cmd(p, v, Header(kParamReg[u]));
    }
    for (unsigned u = 0; u < 3; ++u) {
        if (dirty & (0x80u << u)) Cmd(p, c.muiTexFormat[u], Header(GRCmdGenerator::spuiTexFormatReg[u]));
        if (dirty & (0x400u << u)) {
            // Width in the upper half, height in the lower: 256 by 128 gives 0x01000080.
            Cmd(p, uint32_t(c.muiTexWidth[u]) << 16 | c.muiTexHeight[u], Header(GRCmdGenerator::spuiTexSizeReg[u]));
        }
        if (dirty & (0x2000u << u)) Cmd(p, c.muiTexBorder[u], Header(GRCmdGenerator::spuiTexBorderReg[u]));
        if (dirty & (0x10000u << u)) {
            // Filters 0 and 3 use no mipmaps, so both level limits are written as 0 whatever the
            // cache holds. The bias is written in either case.
            const bool mips = c.muiTexMin[u] != 0 && c.muiTexMin[u] != 3;
            const uint32_t levels = mips ? uint32_t(c.muiTexMaxLod[u]) << 16 | uint32_t(c.muiTexMinLod[u]) << 24 : 0u;
            Cmd(p, grpica::ToLodBias(c.mfTexLodBias[u]) | levels, Header(GRCmdGenerator::spuiTexLodReg[u]));
        }
    }
}

void GRCmdBuffer::WriteCombinerDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    if (dirty & 0x40000000) Cmd(p, c.muiCombBufferColor, Header(0x00FD));
    for (unsigned s = 0; s < 6; ++s) {
        // Each stage has five registers from this start. The starts come from a table because of
        // the gap between stage 3 (0x00D8) and stage 4 (0x00F0). Each kind of state has six dirty
        // bits in a row, one per stage.
        const uint32_t r = GRCmdGenerator::spuiTexCombStartReg[s];
        const uint8_t* src = c.muiCombSrc[s];
        const uint8_t* op = c.muiCombOperand[s];
        if (dirty & (1u << s)) {
            // Sources leave a gap of four bits after the first three, so six times 15 gives
            // 0x0FFF0FFF. The operands below are packed without a gap.
            Cmd(p,
                uint32_t(src[0] & 0xF) | uint32_t(src[1] & 0xF) << 4 | uint32_t(src[2] & 0xF) << 8 |
                    uint32_t(src[3] & 0xF) << 16 | uint32_t(src[4] & 0xF) << 20 | uint32_t(src[5] & 0xF) << 24,
                Header(r));
        }
        if (dirty & (0x40u << s)) {
            Cmd(p,
                uint32_t(op[0] & 0xF) | uint32_t(op[1] & 0xF) << 4 | uint32_t(op[2] & 0xF) << 8 |
                    uint32_t(op[3] & 0xF) << 12 | uint32_t(op[4] & 0xF) << 16 | uint32_t(op[5] & 0xF) << 20,
                Header(r + 1));
        }
        if (dirty & (0x1000u << s)) Cmd(p, c.muiCombMode[s][0] | uint32_t(c.muiCombMode[s][1]) << 16, Header(r + 2));
        if (dirty & (0x40000u << s)) Cmd(p, ByteSwap(c.muiCombConst[s]), Header(r + 3));
        if (dirty & (0x1000000u << s)) Cmd(p, c.muiCombScale[s][0] | uint32_t(c.muiCombScale[s][1]) << 16, Header(r + 4));
    }
}

void GRCmdBuffer::WriteLightCommonDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    if (dirty & 0x1) {
        Cmd(p, c.muiLightEnable, Header(0x008F));
        // The second register takes the inverse, so muiLightEnable has to be exactly 0 or 1.
        Cmd(p, c.muiLightEnable ^ 1u, Header(0x01C6));
    }
    // The count is stored less one. No light and one light both write 0; the enable registers
    // above are what tell them apart.
    if (dirty & 0x2) Cmd(p, c.muiLightCount ? c.muiLightCount - 1u : 0u, Header(0x01C2));
    if (dirty & 0x4) Cmd(p, Nibbles(c.muiLightPerm, 8), Header(0x01D9));
    // 0x00FF8040 goes out as 0x0FF20040, with ten bits set aside for each channel.
    if (dirty & 0x8) Cmd(p, LightColour(c.muiGlobalAmbient), Header(0x01C0));
    if (dirty & 0x10) {
        const uint32_t f = c.muiLightFlags;
        // Flag bits 0, 1 and 3 each turn this on; bit 2 alone does not. The bump bit b needs a
        // bump mode and flag 0x20 clear.
        const uint32_t s = (f & 0xB) != 0;
        const uint32_t b = c.muiBumpMode != 0 && !(f & 0x20);
        Cmd(p,
            s | uint32_t(c.muiFresnel) << 2 | uint32_t(c.muiLightEnvConfig) << 4 | (f & 0xF) << 16 |
                uint32_t(c.muiBumpUnit) << 22 | uint32_t(c.muiShadowUnit) << 24 | ((f >> 4) & 1) << 27 |
                uint32_t(c.muiBumpMode) << 28 | b << 30 | 0x80000400u,
            Header(0x01C3));
    }
    if (dirty & 0x20) {
        // This register holds disable bits, so the cached enable masks go in inverted: shadow mask
        // 0x01 becomes 0xFE. One cached reflection bit controls three register bits.
        const uint32_t reflectionOff = (c.muiLutEnables & 4) ? 0u : 0x700000u;
        Cmd(p,
            uint32_t(uint8_t(~c.muiLightShadowMask)) | uint32_t(uint8_t(~c.muiLightSpotMask)) << 8 |
                uint32_t(!(c.muiLutEnables & 1)) << 16 | uint32_t(!(c.muiLutEnables & 2)) << 17 | 0x40000u |
                uint32_t(c.muiFresnel == 0) << 19 | reflectionOff | uint32_t(uint8_t(~c.muiLightDistAttnMask)) << 24,
            Header(0x01C4));
    }
    if (dirty & 0x40) Cmd(p, Nibbles(c.muiLutInput, 7), Header(0x01D1));
    if (dirty & 0x80) Cmd(p, Nibbles(c.muiLutScale, 7), Header(0x01D2));
    if (dirty & 0x100) {
        uint32_t v = 0;
        // Inverted as well: a bit is set for each table without the absolute flag, so a cleared
        // mask writes 0x2222222.
        for (unsigned k = 0; k < 7; ++k) {
            if (!(c.muiLutAbs & (1u << k))) v |= 1u << (1 + 4 * k);
        }
        Cmd(p, v, Header(0x01D0));
    }
    // Sixteen registers per light: the first specular colour of light 3 goes to 0x0170, the second
    // to 0x0171.
    for (unsigned i = 0; i < 8; ++i) {
        if (dirty & (0x200u << i)) Cmd(p, LightColour(c.muiSpecular0[i]), Header(0x0140 + 16 * i));
        if (dirty & (0x20000u << i)) Cmd(p, LightColour(c.muiSpecular1[i]), Header(0x0141 + 16 * i));
    }
}

void GRCmdBuffer::WriteLightSettingDirtyStates(unsigned dirty, uint32_t*& p) const {
    const GRCmdCache& c = mCache;
    // Four states of eight lights use all 32 dirty bits of this group, so a further per-light
    // state needs another group.
    for (unsigned i = 0; i < 8; ++i) {
        if (dirty & (1u << i)) Cmd(p, LightColour(c.muiDiffuse[i]), Header(0x0142 + 16 * i));
        if (dirty & (0x100u << i)) Cmd(p, LightColour(c.muiAmbient[i]), Header(0x0143 + 16 * i));
        if (dirty & (0x10000u << i)) Cmd(p, grpica::ToFloat20(c.mfAttnBias[i]), Header(0x014A + 16 * i));
        if (dirty & (0x1000000u << i)) Cmd(p, grpica::ToFloat20(c.mfAttnScale[i]), Header(0x014B + 16 * i));
    }
}
