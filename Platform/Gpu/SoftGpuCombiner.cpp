// The six combiner stages and the blend unit, on 8-bit components.
#include <algorithm>

#include "Platform/Gpu/SoftGpu.h"

namespace platform {

namespace {

constexpr uint16_t kStageBase[6] = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
constexpr uint16_t kRegUpdateBuffer = 0x0E0, kRegBufferColor = 0x0FD;
constexpr uint16_t kRegBlendFunc = 0x101, kRegBlendColor = 0x103;

void Unpack(uint32_t v, uint8_t* c) {
    for (unsigned k = 0; k < 4; ++k) c[k] = uint8_t(v >> (8 * k));
}

int ColorOperand(uint32_t op, const uint8_t* s, unsigned ch) {
    switch (op) {
    case 0: return s[ch];
    case 1: return 255 - s[ch];
    case 2: return s[3];
    case 3: return 255 - s[3];
    case 4: return s[0];
    case 5: return 255 - s[0];
    case 8: return s[1];
    case 9: return 255 - s[1];
    case 12: return s[2];
    case 13: return 255 - s[2];
    default: return s[ch];
    }
}

int AlphaOperand(uint32_t op, const uint8_t* s) {
    static const unsigned ch[4] = {3, 0, 1, 2};
    const int v = s[ch[(op >> 1) & 3]];
    return (op & 1) ? 255 - v : v;
}

int Combine(uint32_t mode, int a, int b, int c) {
    switch (mode) {
    case 0: return a;
    case 1: return a * b / 255;
    case 2: return std::min(a + b, 255);
    case 3: return std::clamp(a + b - 128, 0, 255);
    case 4: return (a * c + b * (255 - c)) / 255;
    case 5: return std::max(a - b, 0);
    case 8: return std::min(a * b / 255 + c, 255);
    case 9: return std::min(a + b, 255) * c / 255;
    default: return a;
    }
}

}  // namespace

GpuCombinerSetup::GpuCombinerSetup(const uint32_t* regs) {
    Unpack(regs[kRegBufferColor], mBufferColor);
    const uint32_t update = regs[kRegUpdateBuffer];
    for (unsigned s = 0; s < 6; ++s) {
        const uint16_t base = kStageBase[s];
        const uint32_t source = regs[base], operand = regs[base + 1], combiner = regs[base + 2];
        const uint32_t scale = regs[base + 4];
        Stage& st = mStages[s];
        for (unsigned k = 0; k < 3; ++k) {
            st.src[k] = uint8_t((source >> (4 * k)) & 0xF), st.src[3 + k] = uint8_t((source >> (16 + 4 * k)) & 0xF);
            st.op[k] = uint8_t((operand >> (4 * k)) & 0xF), st.op[3 + k] = uint8_t((operand >> (12 + 4 * k)) & 7);
        }
        st.rgbMode = uint8_t(combiner & 0xF), st.alphaMode = uint8_t((combiner >> 16) & 0xF);
        st.rgbScale = uint8_t(1 << (scale & 3)), st.alphaScale = uint8_t(1 << ((scale >> 16) & 3));
        Unpack(regs[base + 3], st.konst);
        st.updateRgb = s < 4 && ((update >> (8 + s)) & 1), st.updateAlpha = s < 4 && ((update >> (12 + s)) & 1);
        st.passThrough = st.src[0] == 15 && st.src[3] == 15 && st.op[0] == 0 && st.op[3] == 0 && st.rgbMode == 0 &&
                         st.alphaMode == 0 && st.rgbScale == 1 && st.alphaScale == 1 && !st.updateRgb &&
                         !st.updateAlpha;
    }
}

void GpuCombinerSetup::Run(const GpuCombinerInputs& in, uint8_t* out) const {
    uint8_t prev[4] = {0, 0, 0, 0}, buffer[4], nextBuffer[4];
    std::copy(mBufferColor, mBufferColor + 4, buffer);
    std::copy(mBufferColor, mBufferColor + 4, nextBuffer);
    static const uint8_t zero[4] = {0, 0, 0, 0};
    for (unsigned s = 0; s < 6; ++s) {
        const Stage& st = mStages[s];
        if (st.passThrough) {
            std::copy(nextBuffer, nextBuffer + 4, buffer);
            continue;
        }
        const uint8_t* srcs[6];
        for (unsigned k = 0; k < 6; ++k) {
            switch (st.src[k]) {
            case 0: srcs[k] = in.primary; break;
            case 1: srcs[k] = in.litPrimary; break;
            case 2: srcs[k] = in.litSecondary; break;
            case 3: srcs[k] = in.tex[0]; break;
            case 4: srcs[k] = in.tex[1]; break;
            case 5: srcs[k] = in.tex[2]; break;
            case 13: srcs[k] = buffer; break;
            case 14: srcs[k] = st.konst; break;
            case 15: srcs[k] = prev; break;
            default: srcs[k] = zero; break;
            }
        }
        uint8_t result[4];
        if (st.rgbMode == 6 || st.rgbMode == 7) {  // dot products of (2x - 1) vectors
            int dot = 0;
            for (unsigned ch = 0; ch < 3; ++ch) {
                dot += (2 * ColorOperand(st.op[0], srcs[0], ch) - 255) * (2 * ColorOperand(st.op[1], srcs[1], ch) - 255);
            }
            const int v = std::clamp(dot / 255 / 4 * st.rgbScale, 0, 255);
            result[0] = result[1] = result[2] = uint8_t(v);
            if (st.rgbMode == 7) result[3] = uint8_t(v);
        } else {
            for (unsigned ch = 0; ch < 3; ++ch) {
                const int a = ColorOperand(st.op[0], srcs[0], ch);
                const int b = ColorOperand(st.op[1], srcs[1], ch);
                const int c = ColorOperand(st.op[2], srcs[2], ch);
                result[ch] = uint8_t(std::min(Combine(st.rgbMode, a, b, c) * st.rgbScale, 255));
            }
        }
        if (st.rgbMode != 7) {
            const int a = AlphaOperand(st.op[3], srcs[3]);
            const int b = AlphaOperand(st.op[4], srcs[4]);
            const int c = AlphaOperand(st.op[5], srcs[5]);
            result[3] = uint8_t(std::min(Combine(st.alphaMode, a, b, c) * st.alphaScale, 255));
        }
        // The buffer a stage reads holds what the stages before the previous one left.
        std::copy(nextBuffer, nextBuffer + 4, buffer);
        if (st.updateRgb) std::copy(result, result + 3, nextBuffer);
        if (st.updateAlpha) nextBuffer[3] = result[3];
        std::copy(result, result + 4, prev);
    }
    std::copy(prev, prev + 4, out);
}

void GpuRunCombiners(const uint32_t* regs, const GpuCombinerInputs& in, uint8_t* out) {
    GpuCombinerSetup(regs).Run(in, out);
}

namespace {

int Factor(uint32_t f, const uint8_t* src, const uint8_t* dst, const uint8_t* konst, unsigned ch) {
    switch (f) {
    case 0: return 0;
    case 1: return 255;
    case 2: return src[ch];
    case 3: return 255 - src[ch];
    case 4: return dst[ch];
    case 5: return 255 - dst[ch];
    case 6: return src[3];
    case 7: return 255 - src[3];
    case 8: return dst[3];
    case 9: return 255 - dst[3];
    case 10: return konst[ch];
    case 11: return 255 - konst[ch];
    case 12: return konst[3];
    case 13: return 255 - konst[3];
    case 14: return ch == 3 ? 255 : std::min<int>(src[3], 255 - dst[3]);
    default: return 255;
    }
}

int Equation(uint32_t e, int s, int d) {
    switch (e) {
    case 1: return std::max(s - d, 0);
    case 2: return std::max(d - s, 0);
    case 3: return std::min(s, d);
    case 4: return std::max(s, d);
    default: return std::min(s + d, 255);
    }
}

}  // namespace

void GpuBlend(const uint32_t* regs, const uint8_t* src, uint8_t* dst) {
    const uint32_t f = regs[kRegBlendFunc];
    uint8_t konst[4];
    Unpack(regs[kRegBlendColor], konst);
    uint8_t out[4];
    for (unsigned ch = 0; ch < 4; ++ch) {
        const bool alpha = ch == 3;
        const uint32_t eq = alpha ? (f >> 8) & 7 : f & 7;
        const uint32_t sf = alpha ? (f >> 24) & 0xF : (f >> 16) & 0xF, df = alpha ? f >> 28 : (f >> 20) & 0xF;
        if (eq == 3 || eq == 4) {
            out[ch] = uint8_t(Equation(eq, src[ch], dst[ch]));
        } else {
            out[ch] = uint8_t(Equation(eq, src[ch] * Factor(sf, src, dst, konst, ch) / 255,
                                       dst[ch] * Factor(df, src, dst, konst, ch) / 255));
        }
    }
    std::copy(out, out + 4, dst);
}

}  // namespace platform
