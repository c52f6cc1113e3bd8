// The CPU-side shadow of the GPU registers the renderer sets. Code that wants a GPU state
// stores it here; a value that differs from the cached one sets a bit in one of ten dirty
// words, and GRCmdBuffer::WriteDirtyStates turns the bits into commands and cleans them.
#pragma once

#include <cstdint>

// One render buffer as the cache holds it: physical address, the framebuffer size and the
// buffer's format code.
struct GRRenderBufferState {
    uint32_t uiAddress = 0;
    uint16_t uiWidth = 0;
    uint16_t uiHeight = 0;
    uint8_t uiFormat = 0;
    bool operator==(const GRRenderBufferState&) const = default;
};

// Rectangle of the viewport and the scissor in target pixels (origin and size).
struct GRCacheRect {
    uint32_t uiX = 0, uiY = 0, uiWidth = 0, uiHeight = 0;
    bool operator==(const GRCacheRect&) const = default;
};

// Depth, alpha and stencil comparison functions.
enum PicaDataDepthTest : uint8_t {
    kPicaTest_Never = 0, kPicaTest_Always, kPicaTest_Equal, kPicaTest_NotEqual,
    kPicaTest_Less, kPicaTest_LessEqual, kPicaTest_Greater, kPicaTest_GreaterEqual,
};
// Vertex attribute numbers 0..11 fed by an attribute buffer component.
using PicaDataVertexAttr = uint8_t;

// The fields are public: the renderer sets them through Set (compare-and-mark) or the named
// setters where a change has consequences. Main thread.
class GRCmdCache {
public:
    // The ten dirty words, in the order WriteDirtyStates writes them.
    enum DirtyWord_e : unsigned {
        kDirty_FBCache, kDirty_Common, kDirty_VShader, kDirty_VtxArray, kDirty_VtxElem,
        kDirty_Texture, kDirty_Combiner, kDirty_LightCommon, kDirty_LightSetting, kDirty_LightConfig,
        kDirty_Count,
    };
    static const uint32_t skuiDirtyResetMask[kDirty_Count];

    // Framebuffer access bits (derived from the colour, depth, stencil and blend fields).
    enum FBAccess_e : uint8_t {
        kFB_ColorRead = 0x1, kFB_ColorWrite = 0x2, kFB_DepthRead = 0x4, kFB_StencilRead = 0x8,
        kFB_DepthWrite = 0x10, kFB_StencilWrite = 0x20,
    };

    // Every field to its reset value, every dirty word to its reset mask, the access bits
    // derived; colour and depth buffers at the starts of VRAM banks A and B.
    void Invalidate();
    // Clears the ten dirty words.
    void Clean();
    bool IsClean() const;

    // Compare-and-mark: stores value (truncated to the field) and ORs bit into dirty word
    // `word` when it differs. True when it changed.
    template <class T, class V>
    bool Set(T& field, V value, unsigned word, uint32_t bit) {
        const T v = static_cast<T>(value);
        if (field == v) return false;
        field = v;
        muiDirty[word] |= bit;
        return true;
    }

    // Depth test enable, function and depth write in one call; a change also updates the gas
    // depth class and the depth access bits.
    void SetZMode(bool test, PicaDataDepthTest function, bool write);
    // Colour write mask (bit 0 red .. bit 3 alpha); updates colour, depth and stencil reads
    // and colour write.
    void SetColorMask(uint8_t mask);
    // Blend mode (1 alpha blending, 0 logic operation); updates colour read and write.
    void SetBlendMode(uint8_t mode);
    // Fragment operation mode (0 default, 1 gas, 3 shadow); updates every access bit.
    void SetFragOpMode(uint8_t mode);
    // Blend equations and factors of colour and alpha; updates colour read.
    void SetBlendFunc(uint8_t colourEq, uint8_t alphaEq, uint8_t colourSrc, uint8_t colourDst, uint8_t alphaSrc,
                      uint8_t alphaDst);
    // Stencil test; updates stencil read.
    void SetStencil(bool enable, PicaDataDepthTest function, uint8_t reference, uint8_t inputMask,
                    uint8_t writeMask);
    // Recompute one framebuffer access bit each; a change sets its dirty bit.
    void UpdateFBCtrlColRead();
    void UpdateFBCtrlColWrite();
    void UpdateFBCtrlDepthRead();
    void UpdateFBCtrlStencilRead();
    void UpdateFBCtrlDepthWrite();
    void UpdateFBCtrlStencilWrite();
    // Replaces the access bits by a combination the hardware accepts (all four access dirty
    // bits set when they change).
    void ValidateFBCtrl();
    // The access bits a combination is validated to.
    static uint8_t ValidatedFBAccess(uint8_t bits);

    // Render targets: address, framebuffer size and format of the colour or depth buffer.
    void SetColorBuffer(const GRRenderBufferState& b);
    void SetDepthBuffer(const GRRenderBufferState& b);
    void SetFramebufferSize(uint32_t width, uint32_t height);
    void SetViewport(const GRCacheRect& r);
    // Scissor on or off with the rectangle (origin and size).
    void SetScissor(bool on, const GRCacheRect& r);

    GRRenderBufferState GetColorBuffer() const;
    GRRenderBufferState GetDepthBuffer() const;
    uint32_t GetFramebufferWidth() const { return muiFBWidth; }
    uint32_t GetFramebufferHeight() const { return muiFBHeight; }
    GRCacheRect GetViewport() const;
    GRCacheRect GetScissor() const;
    bool IsScissorOn() const { return muiScissorEnable != 0; }
    uint32_t GetDirty(unsigned word) const { return word < kDirty_Count ? muiDirty[word] : 0; }

    // Shader binding (vertex shaders).
    int32_t miShaderKey = -1;
    uint8_t muiShaderEntry = 255;
    uint8_t muiFogColor[3] = {};
    uint32_t muiDirty[kDirty_Count] = {};

    // Framebuffer group.
    float mfGasDeltaZ = 10.0f;
    uint8_t muiDepthFunc = 5;
    uint8_t muiGasDepthClass = 3;
    uint8_t muiColorMask = 7;
    uint8_t muiDepthTest = 1;
    uint8_t muiDepthWrite = 1;
    uint8_t muiStencilTest = 0;
    uint8_t muiStencilWriteMask = 0;
    uint8_t muiStencilRef = 0;
    uint8_t muiStencilInputMask = 0;
    uint8_t muiStencilFunc = 0;
    uint8_t muiStencilOp[3] = {};  // fail, depth fail, pass
    uint8_t muiFragOpMode = 0;
    uint8_t muiBlendMode = 1;
    uint8_t muiAlphaFunc = 1;
    uint8_t muiAlphaRef = 0;
    uint8_t muiAlphaTest = 0;
    uint8_t muiBlendEq[2] = {0, 0};   // colour, alpha
    uint8_t muiBlendSrc[2] = {1, 1};  // colour, alpha
    uint8_t muiBlendDst[2] = {0, 0};  // colour, alpha
    uint32_t muiBlendColor = 0xFFFFFFFF;
    uint32_t muiColorAddr = 0;
    uint32_t muiDepthAddr = 0;
    uint16_t muiFBWidth = 240, muiFBHeight = 400;
    uint16_t muiRasterWidth = 240, muiRasterHeight = 400;
    uint8_t muiColorFormat = 0;
    uint8_t muiDepthFormat = 3;
    uint8_t muiFBAccess = 0;

    // Common group.
    uint16_t muiViewport[4] = {0, 0, 240, 400};  // x, y, width, height
    uint16_t muiScissor[4] = {0, 0, 240, 400};   // left, top, right, bottom (exclusive)
    uint8_t muiScissorEnable = 1;
    uint8_t muiCullMode = 1;
    uint8_t muiIndex16 = 1;
    uint32_t muiIndexOffset = 0;
    uint32_t muiVertexCount = 3;
    uint8_t muiAttrInputReg[12] = {};
    uint16_t muiGeoBools = 0;
    float mfWScale = 0.0f;
    float mfDepthNear = 0.0f, mfDepthFar = 1.0f;
    float mfPolyOffsetUnits = 0.0f;
    uint8_t muiPolyOffset = 0;
    uint8_t muiPrimMode = 1;

    // Vertex-shader group.
    uint16_t muiVShaderBools = 0;
    uint16_t muiVShaderEntry = 0;
    uint16_t muiVShaderOutMask = 1;
    uint8_t muiVShaderOutCount = 1;
    uint8_t muiVShaderInCount = 1;
    uint8_t muiTexCoordOut = 0;
    uint32_t muiOutAttrClock = 1;
    uint32_t muiOutMap[7] = {0x03020100, 0x1F1F1F1F, 0x1F1F1F1F, 0x1F1F1F1F, 0x1F1F1F1F, 0x1F1F1F1F, 0x1F1F1F1F};

    // Vertex arrays and elements.
    uint32_t muiAttrBase = 0x20000;
    uint8_t muiAttrFormat[12] = {};
    uint16_t muiFixedMask = 0;
    uint8_t muiAttrTotal = 1;
    uint32_t muiFixedValue[12] = {};
    uint32_t muiAttrOffset[12] = {};
    uint8_t muiBufferElem[12][12] = {};
    uint8_t muiBufferCompCount[12] = {};
    uint8_t muiBufferStride[12] = {};

    // Texture units.
    uint8_t muiTexCube = 0;
    uint32_t muiTexFaceAddr[6] = {0x20000, 0x20000, 0x20000, 0x20000, 0x20000, 0x20000};
    uint32_t muiTexAddr[2] = {0x20000, 0x20000};  // units 1 and 2
    uint8_t muiTexMag[3] = {};
    uint8_t muiTexMin[3] = {};
    uint8_t muiTexWrapS[3] = {};
    uint8_t muiTexWrapT[3] = {};
    uint8_t muiTex0Type = 0;
    uint8_t muiTexEnable[3] = {};  // units 1, 2 and 3 (procedural)
    uint8_t muiTex2Coord1 = 0;
    uint8_t muiTex3CoordSrc = 0;
    uint8_t muiTexFormat[3] = {};
    uint16_t muiTexWidth[3] = {16, 16, 16};
    uint16_t muiTexHeight[3] = {16, 16, 16};
    uint32_t muiTexBorder[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint8_t muiTexMinLod[3] = {};
    uint8_t muiTexMaxLod[3] = {};
    float mfTexLodBias[3] = {};

    // Combiners and fog.
    uint32_t muiCombBufferColor = 0xFFFFFFFF;
    uint8_t muiCombColorUpdate[4] = {};
    uint8_t muiCombAlphaUpdate[4] = {};
    uint8_t muiFogMode = 0;
    uint8_t muiGasDensitySrc = 0;
    uint8_t muiFogFlip = 0;
    uint8_t muiCombSrc[6][6] = {{14, 14, 14, 14, 14, 14}, {15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15},
                                {15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15}};
    uint8_t muiCombOperand[6][6] = {};
    uint8_t muiCombMode[6][2] = {};
    uint8_t muiCombScale[6][2] = {};
    uint32_t muiCombConst[6] = {};

    // Fragment lighting.
    uint8_t muiLightEnable = 0;
    uint8_t muiLightCount = 0;
    uint8_t muiLightPerm[8] = {};
    uint32_t muiGlobalAmbient = 0;
    uint8_t muiFresnel = 0;
    uint8_t muiLightEnvConfig = 0;
    uint8_t muiLightFlags = 0;
    uint8_t muiBumpUnit = 0;
    uint8_t muiShadowUnit = 0;
    uint8_t muiBumpMode = 0;
    uint8_t muiLightShadowMask = 0;
    uint8_t muiLightSpotMask = 0;
    uint8_t muiLightDistAttnMask = 0;
    uint8_t muiLutEnables = 0;
    uint8_t muiLutInput[7] = {};  // D0, D1, SP, FR, RB, RG, RR
    uint8_t muiLutScale[7] = {};
    uint8_t muiLutAbs = 7;
    uint32_t muiSpecular0[8] = {};
    uint32_t muiSpecular1[8] = {};
    uint32_t muiDiffuse[8] = {};
    uint32_t muiAmbient[8] = {};
    float mfAttnBias[8] = {};
    float mfAttnScale[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t muiDirectionalMask = 0xFF;
    uint8_t muiTwoSidedMask = 0;
    uint8_t muiGeoFactor0Mask = 0;
    uint8_t muiGeoFactor1Mask = 0;

private:
    void SetAccessBit(uint8_t bit, bool on, uint32_t dirtyBit);
};
