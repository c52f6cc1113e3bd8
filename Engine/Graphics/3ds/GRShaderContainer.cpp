// Shader container writer.
#include "Engine/Graphics/3ds/GRShaderContainer.h"

#include <cmath>
#include <cstring>

// Packs entry point interfaces, code words and operand descriptors into one word array: the DVLB
// table, the DVLP block, then a DVLE block per entry point. The writer adds up the size first,
// returns it unwritten if the buffer is null or short, and otherwise fills the blocks front to
// back. Float constants go through the 24-bit conversion, which rebiases the exponent and
// truncates the mantissa, so 1.0f becomes 0x3F0000.
uint32_t GRFloatToF24(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint32_t sign = bits >> 31;
    const int32_t exp = int32_t((bits >> 23) & 0xFF) - 127 + 63;
    const uint32_t mant = (bits & 0x7FFFFF) >> 7;
    if (f == 0.0f || exp <= 0) return sign << 23;
    // NaN lands here too: its exponent field of 255 rebiases to 191.
    if (exp >= 127 || std::isinf(f)) return sign << 23 | 0x7Fu << 16;
    return sign << 23 | uint32_t(exp) << 16 | mant;
}

uint32_t GRWriteShaderContainer(const GRShEntryDesc* entries, uint32_t n, const uint32_t* code, uint32_t codeWords,
                                const uint32_t* desc, uint32_t descriptors, uint32_t* out, uint32_t outWords) {
    const uint32_t dvlp = 2 + n;  // in words
    const uint32_t codeAt = dvlp + 6, descAt = codeAt + codeWords;
    uint32_t total = descAt + 2 * descriptors;
    // An entry with 3 constants and 1 output takes 12 + 15 + 2 = 29 words.
    for (uint32_t i = 0; i < n; ++i) total += 12 + 5 * entries[i].uiConstCount + 2 * entries[i].uiOutCount;
    if (!out || outWords < total) return total;
    // Header words 3, 5, 8 and 9 of a DVLE and the second word of each descriptor are not assigned
    // below and rely on this clear.
    std::memset(out, 0, size_t(total) * 4);
    std::memcpy(out, "DVLB", 4);
    out[1] = n;
    std::memcpy(out + dvlp, "DVLP", 4);
    out[dvlp + 1] = 0x902;
    out[dvlp + 2] = (codeAt - dvlp) * 4;
    out[dvlp + 3] = codeWords;
    out[dvlp + 4] = (descAt - dvlp) * 4;
    out[dvlp + 5] = descriptors;
    for (uint32_t k = 0; k < codeWords; ++k) out[codeAt + k] = code ? code[k] : 0;
    for (uint32_t k = 0; k < descriptors; ++k) out[descAt + 2 * k] = desc ? desc[k] : 0;
    uint32_t at = descAt + 2 * descriptors;
    for (uint32_t i = 0; i < n; ++i) {
        const GRShEntryDesc& e = entries[i];
        // Byte offset from the container's start, whereas the offsets inside DVLP and DVLE count
        // from their own block.
        out[2 + i] = at * 4;
        uint32_t* d = out + at;
        std::memcpy(d, "DVLE", 4);
        d[1] = 0x1002;  // version word; not read
        d[2] = e.uiFirstInstr;
        d[4] = e.uiInputMask;
        d[6] = 48;
        d[7] = e.uiConstCount;
        d[10] = 48 + 20 * e.uiConstCount;
        d[11] = e.uiOutCount;
        uint32_t* c = d + 12;
        for (uint32_t k = 0; k < e.uiConstCount; ++k, c += 5) {
            const GRShConstDesc& s = e.pConsts[k];
            c[0] = s.uiType | uint32_t(s.uiReg) << 16;
            for (unsigned j = 0; j < 4; ++j) {
                const float v = s.fValue[j];
                // Integers keep only their low byte, and a boolean uses the first component alone.
                c[1 + j] = s.uiType == kShConst_Float ? GRFloatToF24(v)
                           : s.uiType == kShConst_Int ? uint32_t(uint8_t(int32_t(v)))
                                                      : (j == 0 && v != 0.0f ? 1u : 0u);
            }
        }
        for (uint32_t k = 0; k < e.uiOutCount; ++k, c += 2) {
            c[0] = e.pOuts[k].uiType | uint32_t(e.pOuts[k].uiReg) << 16;
            c[1] = e.pOuts[k].uiMask;
        }
        at = uint32_t(c - out);
    }
    return total;
}
