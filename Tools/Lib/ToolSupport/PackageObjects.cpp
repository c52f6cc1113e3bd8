/*
 * Reads a package file whole into memory, installs it in a slot of the package manager and removes
 * it again by its index. The discardable data of a single resource is loaded separately, from file
 * bytes that the caller supplies. gpPackageMgrPtr must be set before a package is installed or
 * released.
 */
#include "Tools/Lib/ToolSupport/PackageObjects.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Streaming/STIOStream.h"

namespace tools {

uint32_t TakePackageIndexArgument(int& argc, char** argv, uint32_t fallback) {
    // A lone argument is never taken as the index, so it remains for the tool.
    if (argc < 3) return fallback;
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[argc - 1], &end, 10);
    // "12" is taken and argc shrinks by one; "0", "4096" or "12x" stays in place as an ordinary
    // argument.
    if (end && *end == '\0' && argv[argc - 1][0] != '\0' && n > 0 && n < 4096) {
        --argc;
        return uint32_t(n);
    }
    return fallback;
}

PKPackage* ReadPackageObjects(STIOStream& stream, uint32_t index) {
    const uint64_t size = stream.GetSize();
    std::vector<uint8_t> bytes;
    // All ones marks an unknown size. The upper limit keeps the 32-bit casts below from cutting
    // the size.
    if (size == ~uint64_t(0) || size > 0xFFFFFFFFu) {
        std::fprintf(stderr, "package %u: the file's size is unknown or too large\n", index);
        return nullptr;
    }
    bytes.resize(size_t(size));
    stream.SetPos(0, BUStream::kOri_Begin);
    if (size && stream.Read(bytes.data(), uint32_t(size)) != uint32_t(size)) {
        std::fprintf(stderr, "package %u: the file cannot be read whole\n", index);
        return nullptr;
    }
    PKPackage* package =
        gpPackageMgrPtr->InstallPackageFromMemory(index, bytes.data(), bytes.size(), PKPackageMgrBC::kInstall_Loaded);
    if (!package) std::fprintf(stderr, "package %u: the file does not read as a package\n", index);
    return package;
}

void ReleasePackage(PKPackage* package) {
    if (package) gpPackageMgrPtr->RemoveInstalledPackage(package->GetIndex());
}

bool LoadPackageData(RZResourceDiscardable& r, const std::vector<uint8_t>& pak) {
    const RZRef* ref = r.GetFirstPackageRef();
    const uint32_t offset = ref ? ref->uiDiscardableOffset : 0;
    // Offset 0 stands for no data, which also covers a resource without a package reference.
    if (offset == 0 || offset >= pak.size()) return false;
    BUMemStream stream;
    stream.Open(const_cast<uint8_t*>(pak.data()), uint32_t(pak.size()), BUStream::kAcc_Read);
    stream.SetPos(offset, BUStream::kOri_Begin);
    LDChunk chunk, first;
    // The order matters, as each read continues where the last one left the stream. A failure
    // skips the rest, and the flags below stay unset.
    if (!chunk.Read(stream) || !chunk.ReadSub(first, stream) || !r.LoadDiscardableData(chunk, stream, offset))
        return false;
    r.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    return true;
}

}  // namespace tools
