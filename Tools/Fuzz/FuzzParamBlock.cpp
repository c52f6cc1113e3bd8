// libFuzzer target: arbitrary bytes as a parameter block chunk (shared and unshared), as the
// body of a logic-code resource, and as the hero's costume block, each read by its own reader.
// The first byte picks the chunk type and version.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLogicCode.h"
#include "GameAssets/GameLogic/Base3150/Objects/BaseHeroVisualDataArgs.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace {

void ReadAs(uint32_t type, uint16_t version, const uint8_t* data, size_t size, int reader) {
    std::vector<uint8_t> bytes = fuzz::WrapChunk(type, version, data, size);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return;
    if (reader == 2) {
        RZLogicCode* code = new RZLogicCode(0x1234u);
        code->Load(chunk, stream);
        code->Unload();
        delete code;
    } else {
        GLParamBlock* block = nullptr;
        if (gpParamBlockMgrPtr->Load(chunk, stream, false, reader == 1, block) && block) {
            (void)block->GetSize();
            gpParamBlockMgrPtr->Release(block);
        }
    }
    if (stream.GetPos() > bytes.size()) __builtin_trap();
}

// The bytes as a costume block: its size word and type set, so that the reader walks its fields
// and its material records.
void ReadAsCostume(const uint8_t* data, size_t size) {
    using Args = ParamDescBlocks::BaseHeroVisualDataArgs;
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < 8) bytes.resize(8, 0);
    const uint32_t words[2] = {uint32_t(bytes.size()), Args::kTypeCRC};
    std::memcpy(bytes.data(), words, sizeof words);
    Args args;
    (void)Args::Read(bytes.data(), args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x10000) return 0;
    fuzz::Env();
    const uint8_t pick = data[0];
    const uint32_t type = (pick & 1) ? 5009 : 5008;
    ReadAs(type, uint16_t(pick >> 4), data + 1, size - 1, (pick >> 1) & 1);
    ReadAs(5001, uint16_t(pick >> 4), data + 1, size - 1, 2);
    ReadAsCostume(data + 1, size - 1);
    if (!gpParamBlockMgrPtr->Validate()) __builtin_trap();
    return 0;
}
