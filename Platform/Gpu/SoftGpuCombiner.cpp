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

void GpuRunCombiners(const uint32_t* regs, const GpuCombinerInputs& in, uint8_t* out) {
    uint8_t prev[4] = {0, 0, 0, 0}, buffer[4], nextBuffer[4];
    Unpack(regs[kRegBufferColor], buffer);
    std::copy(buffer, buffer + 4, nextBuffer);
    const uint32_t update = regs[kRegUpdateBuffer];
    for (unsigned s = 0; s < 6; ++s) {
        const uint16_t base = kStageBase[s];
        const uint32_t source = regs[base], operand = regs[base + 1], combiner = regs[base + 2];
        const uint32_t scaleReg = regs[base + 4];
        uint8_t konst[4];
        Unpack(regs[base + 3], konst);
        auto src = [&](uint32_t code) -> const uint8_t* {
            switch (code) {
            case 0:
            case 1: return in.primary;
            case 3: return in.tex[0];
            case 4: return in.tex[1];
            case 5: return in.tex[2];
            case 13: return buffer;
            case 14: return konst;
            case 15: return prev;
            default: {
                static const uint8_t zero[4] = {0, 0, 0, 0};
                return zero;
            }
            }
        };
        uint8_t result[4];
        const uint32_t rgbMode = combiner & 0xF, alphaMode = (combiner >> 16) & 0xF;
        const int rgbScale = 1 << (scaleReg & 3), alphaScale = 1 << ((scaleReg >> 16) & 3);
        if (rgbMode == 6 || rgbMode == 7) {  // dot products of (2x - 1) vectors
            int dot = 0;
            const uint8_t* a = src(source & 0xF);
            const uint8_t* b = src((source >> 4) & 0xF);
            for (unsigned ch = 0; ch < 3; ++ch) {
                dot += (2 * ColorOperand((operand >> 0) & 0xF, a, ch) - 255) *
                       (2 * ColorOperand((operand >> 4) & 0xF, b, ch) - 255);
            }
            const int v = std::clamp(dot / 255 / 4 * rgbScale, 0, 255);
            result[0] = result[1] = result[2] = uint8_t(v);
            if (rgbMode == 7) result[3] = uint8_t(v);
        } else {
            for (unsigned ch = 0; ch < 3; ++ch) {
                const int a = ColorOperand(operand & 0xF, src(source & 0xF), ch);
                const int b = ColorOperand((operand >> 4) & 0xF, src((source >> 4) & 0xF), ch);
                const int c = ColorOperand((operand >> 8) & 0xF, src((source >> 8) & 0xF), ch);
                result[ch] = uint8_t(std::min(Combine(rgbMode, a, b, c) * rgbScale, 255));
            }
        }
        if (rgbMode != 7) {
            const int a = AlphaOperand((operand >> 12) & 7, src((source >> 16) & 0xF));
            const int b = AlphaOperand((operand >> 16) & 7, src((source >> 20) & 0xF));
            const int c = AlphaOperand((operand >> 20) & 7, src((source >> 24) & 0xF));
            result[3] = uint8_t(std::min(Combine(alphaMode, a, b, c) * alphaScale, 255));
        }
        // The buffer a stage reads holds what the stages before the previous one left.
        std::copy(nextBuffer, nextBuffer + 4, buffer);
        if (s < 4) {
            if ((update >> (8 + s)) & 1) std::copy(result, result + 3, nextBuffer);
            if ((update >> (12 + s)) & 1) nextBuffer[3] = result[3];
        }
        std::copy(result, result + 4, prev);
    }
    std::copy(prev, prev + 4, out);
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
