#include "Tools/Lib/ToolSupport/PackageObjects.h"

#include <cstdlib>

#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"

namespace tools {

uint32_t TakePackageIndexArgument(int& argc, char** argv, uint32_t fallback) {
    if (argc < 3) return fallback;
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[argc - 1], &end, 10);
    if (end && *end == '\0' && argv[argc - 1][0] != '\0' && n > 0 && n < 4096) {
        --argc;
        return uint32_t(n);
    }
    return fallback;
}

PKPackage* ReadPackageObjects(STIOStream& stream, uint32_t index, bool& ok) {
    PKPackage* package = new PKPackage();
    package->Preload(index, 0xFFFFFFFFu, 0, kLoadingPriority_2);
    package->ClearStateFlags(kPackageState_Loading);
    package->AddStateFlags(kPackageState_Loaded | kPackageState_PostInitDone);
    gpPackageMgrPtr->SetPackageSlot(index, package);
    // The file header, then the top-level chunks until the streamed data area.
    // (The file header's size word counts the bytes after it: it is read, not skipped.)
    uint8_t header[12];
    ok = stream.Read(header, sizeof(header)) == sizeof(header);
    LDChunk chunk;
    while (ok && chunk.Read(stream)) {
        if (chunk.GetType() == kChunk_DiscardableData) break;
        if (chunk.GetType() == kChunk_GameObjects) ok = GOGameObjLoader::Get().LoadChunk(chunk, stream, package);
        else ok = gpResourceMgrPtr->LoadChunkFor(chunk, stream, index);
    }
    package->ProcessParentInfoForGO();
    return package;
}

void ReleasePackage(PKPackage* package) {
    if (!package) return;
    gpPackageMgrPtr->SetPackageSlot(package->GetIndex(), nullptr);
    delete package;
}

}  // namespace tools
