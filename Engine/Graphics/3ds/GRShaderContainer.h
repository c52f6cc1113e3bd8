// Writer of shader containers in the console's layout (DVLB, DVLP, DVLE), from a description of
// each entry point's interface: first instruction, input registers, constants and outputs.
#pragma once

#include <cstdint>

// Constant types and output semantics of a DVLE.
enum GRShConstType_e : uint16_t { kShConst_Bool = 0, kShConst_Int = 1, kShConst_Float = 2 };
enum GRShOutType_e : uint16_t {
    kShOut_Position = 0, kShOut_NormalQuat = 1, kShOut_Color = 2, kShOut_TexCoord0 = 3, kShOut_TexCoord0W = 4,
    kShOut_TexCoord1 = 5, kShOut_TexCoord2 = 6, kShOut_View = 8,
};

struct GRShConstDesc {
    uint16_t uiType;
    uint16_t uiReg;
    float fValue[4];  // booleans: value[0] != 0; integers: each component 0..255; floats as 24-bit
};
struct GRShOutDesc {
    uint16_t uiType;
    uint16_t uiReg;   // o0..o6
    uint16_t uiMask;  // bit 0 x .. bit 3 w
};
struct GRShEntryDesc {
    uint32_t uiFirstInstr;
    uint16_t uiInputMask;  // bit k: input register v k is read
    const GRShConstDesc* pConsts;
    uint32_t uiConstCount;
    const GRShOutDesc* pOuts;
    uint32_t uiOutCount;
};

// The 24-bit float of the GPU's constant registers (sign, 7-bit exponent biased by 63, 16-bit
// mantissa); values out of range saturate, denormals become 0.
uint32_t GRFloatToF24(float f);

// Writes a container with n entry points, codeWords code words and descriptors operand
// descriptors (the code and descriptor words come from code/desc, or 0 when null) into out
// (outWords words). Returns the words the container needs; nothing is written when out is
// null or too small.
uint32_t GRWriteShaderContainer(const GRShEntryDesc* entries, uint32_t n, const uint32_t* code, uint32_t codeWords,
                                const uint32_t* desc, uint32_t descriptors, uint32_t* out, uint32_t outWords);
