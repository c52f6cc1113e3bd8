// libFuzzer target: arbitrary bytes as a vertex-shader container; a refused container loads
// nothing, an accepted one has command blocks that lie wholly in its own allocations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Graphics/GRImp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
    if (size) std::memcpy(words.data(), data, size);
    GRShader shader;
    if (!shader.LoadFromShBin(words.data(), uint32_t(size))) {
        if (shader.GetEntryPointCount() != 0 || shader.GetProgramCmd()) __builtin_trap();
        return 0;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < shader.GetProgramCmdSize() / 4; ++i) sum += shader.GetProgramCmd()[i];
    for (uint32_t e = 0; e < shader.GetEntryPointCount(); ++e) {
        const GRShaderEntryPoint* p = shader.GetEntryPoint(e);
        for (uint32_t i = 0; i < p->uiConstCmdSize / 4; ++i) sum += p->puiConstCmd[i];
    }
    if (sum == 0x12345678u) shader.Release();
    return 0;
}
