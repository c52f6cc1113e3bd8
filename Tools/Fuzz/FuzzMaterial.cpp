// libFuzzer target: a material chunk read by the material loader (the bytes are the chunk,
// header included). A refused material keeps its defaults or what was read; a loaded one must
// find its animations by CRC without reading outside its table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Loading/LDChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return 0;
    GRMaterial m;
    if (m.Load(s, chunk)) {
        for (uint32_t i = 0; i < m.GetAnimTableCount(); ++i) (void)m.FindMatAnimIndexFromCRC(m.GetAnimTable()[i].uiCRC);
        (void)m.FindMatAnimIndexFromCRC(0x12345678u);
    }
    return 0;
}
