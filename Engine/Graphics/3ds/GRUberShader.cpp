// The uber-shader's entry-point interfaces and its container.
#include "Engine/Graphics/3ds/GRUberShader.h"

#include <mutex>

namespace {

// Each constant table below starts with these two, so b0 and b1 are defined false for every entry
// point.
constexpr GRShConstDesc kBools[] = {{kShConst_Bool, 0, {0, 0, 0, 0}}, {kShConst_Bool, 1, {0, 0, 0, 0}}};
constexpr GRShConstDesc kClear[] = {kBools[0], kBools[1], {kShConst_Float, 84, {-1, -1, -1, -1}}};
constexpr GRShConstDesc kColourConsts[] = {kBools[0], kBools[1], {kShConst_Float, 93, {1, 1, 1, 1}},
                                           {kShConst_Float, 94, {0, 1, 0.5f, 2}}};
// Registers 24 to 26 hold the rows of an identity matrix, so a mesh drawn without uploaded bones
// still gets a valid first bone.
constexpr GRShConstDesc kMaterial[] = {kBools[0], kBools[1], {kShConst_Float, 15, {1.0f / 4096, 1.0f / 255, 0.5f, 1}},
                                       {kShConst_Float, 24, {1, 0, 0, 0}}, {kShConst_Float, 25, {0, 1, 0, 0}},
                                       {kShConst_Float, 26, {0, 0, 1, 0}}};
constexpr GRShConstDesc kResolve[] = {kBools[0], kBools[1], {kShConst_Float, 84, {0, 0, 0, 0}}};
constexpr GRShConstDesc kBlur[] = {kBools[0], kBools[1], {kShConst_Float, 85, {1, 0, 0, 0}},
                                   {kShConst_Float, 86, {0, 1, 0, 0}}};
constexpr GRShConstDesc kHUD[] = {kBools[0], kBools[1], {kShConst_Float, 15, {1.0f / 4096, 1.0f / 255, 0.5f, 1}},
                                  {kShConst_Float, 85, {0, 0, 0, 0}}};
constexpr GRShConstDesc kDecals[] = {kBools[0], kBools[1], {kShConst_Float, 95, {0, 0, 0, 0}}};

// Component masks with bit 0 for x up to bit 3 for w.
constexpr uint16_t kXYZW = 0xF, kXY = 0x3, kZW = 0xC, kXYZ = 0x7;
constexpr GRShOutDesc kPos[] = {{kShOut_Position, 0, kXYZW}};
constexpr GRShOutDesc kPosTex[] = {{kShOut_Position, 0, kXYZW}, {kShOut_TexCoord0, 1, kXY}};
constexpr GRShOutDesc kPosCol[] = {{kShOut_Position, 0, kXYZW}, {kShOut_Color, 1, kXYZW}};
constexpr GRShOutDesc kPosColTex[] = {{kShOut_Position, 0, kXYZW}, {kShOut_Color, 1, kXYZW}, {kShOut_TexCoord0, 2, kXY}};
constexpr GRShOutDesc kPosColTex2[] = {{kShOut_Position, 0, kXYZW}, {kShOut_Color, 1, kXYZW},
                                       {kShOut_TexCoord0, 2, kXY}, {kShOut_TexCoord1, 3, kXY}};
// One register can carry two semantics through disjoint masks: o3 holds texture 0 in xy and its w
// in z (0x4), and o4 holds texture 1 in xy and texture 2 in zw.
constexpr GRShOutDesc kMaterialOut[] = {{kShOut_Position, 0, kXYZW}, {kShOut_NormalQuat, 1, kXYZW},
                                        {kShOut_Color, 2, kXYZW},    {kShOut_TexCoord0, 3, kXY},
                                        {kShOut_TexCoord0W, 3, 0x4}, {kShOut_TexCoord1, 4, kXY},
                                        {kShOut_TexCoord2, 4, kZW},  {kShOut_View, 5, kXYZ}};
constexpr GRShOutDesc kPosTex3[] = {{kShOut_Position, 0, kXYZW}, {kShOut_TexCoord0, 1, kXY},
                                    {kShOut_TexCoord1, 2, kXY}, {kShOut_TexCoord2, 3, kXY}};
constexpr GRShOutDesc kPosColTex3[] = {{kShOut_Position, 0, kXYZW}, {kShOut_Color, 1, kXYZW}, {kShOut_TexCoord0, 2, kXY},
                                       {kShOut_TexCoord1, 3, kXY},  {kShOut_TexCoord2, 4, kXY}};

// Takes both counts from the array types, so they cannot disagree with the tables. The result
// keeps pointers to the arrays, which therefore need static storage.
template <unsigned N, unsigned M>
constexpr GRShEntryDesc Entry(unsigned k, uint16_t inputs, const GRShConstDesc (&c)[N], const GRShOutDesc (&o)[M]) {
    return {k * kUberShaderEntryStride, inputs, c, N, o, M};
}

// Each row's position must equal its k, because lookup goes by position while the start
// instruction comes from k. The second argument is the input mask: 0x1F reads v0 to v4. The last
// entry starts at 12 * 36 = 432, within the 478 code words.
constexpr GRShEntryDesc kEntries[13] = {
    Entry(0, 0x3, kClear, kPos),
    Entry(1, 0x1F, kColourConsts, kPosColTex),
    Entry(2, 0x7, kHUD, kPosColTex),
    Entry(3, 0xF, kHUD, kPosColTex2),
    Entry(4, 0x3, kHUD, kPosCol),
    Entry(5, 0x3FF, kMaterial, kMaterialOut),
    Entry(6, 0x7, kColourConsts, kPosColTex),
    Entry(7, 0x3, kBools, kPosTex),
    Entry(8, 0x3, kResolve, kPosTex),
    Entry(9, 0x1, kBools, kPosTex3),
    Entry(10, 0x7, kBlur, kPosColTex3),
    Entry(11, 0x3, kBools, kPosTex),
    Entry(12, 0x7, kDecals, kPosColTex),
};

// The present tables need 1152 words. The writer returns the required size even when it writes
// nothing, so this array must stay large enough as entries are added, or the reported size would
// describe data that is not there.
uint32_t gContainer[4096];
uint32_t gContainerWords = 0;
std::once_flag gOnce;

}  // namespace

// An index past 12 yields entry 0 instead of reading beyond the table.
const GRShEntryDesc& GRUberShaderEntry(unsigned k) { return kEntries[k < 13 ? k : 0]; }

const uint32_t* GRUberShaderData(uint32_t& bytes) {
    // Concurrent first callers wait here until the build is done, so the size and contents read
    // below are complete.
    std::call_once(gOnce, [] {
        // The code holds no instructions of the console's GPU: entry point k's first word names
        // k (0x4E000000 | k) so that a reader of the program can tell the entry points apart.
        uint32_t code[kUberShaderCodeWords] = {};
        for (uint32_t k = 0; k < 13; ++k) code[k * kUberShaderEntryStride] = 0x4E000000u | k;
        uint32_t desc[kUberShaderDescriptors];
        for (uint32_t k = 0; k < kUberShaderDescriptors; ++k) desc[k] = 0x0000036Fu;  // xyzw, no negation
        // The last argument counts words, hence the division by 4.
        gContainerWords = GRWriteShaderContainer(kEntries, 13, code, kUberShaderCodeWords, desc, kUberShaderDescriptors,
                                                 gContainer, sizeof(gContainer) / 4);
    });
    bytes = gContainerWords * 4;
    // Static storage that every caller shares; it must not be freed.
    return gContainer;
}
