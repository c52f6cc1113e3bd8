// libFuzzer target: arbitrary bytes as the payload of an object chunk (4), read by the game
// object loader for a package: entries, headers, information records of every kind, logic,
// physics, parameter blocks, zones and their cube maps, trails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    fuzz::Env();
    std::vector<uint8_t> bytes = fuzz::WrapChunk(4, 1, data, size);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return 0;
    PKPackage* package = new PKPackage();
    package->Preload(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    GOGameObjLoader::Get().LoadChunk(chunk, stream, package);
    if (stream.GetPos() > bytes.size()) __builtin_trap();
    delete package;
    fuzz::Settle();
    return 0;
}
