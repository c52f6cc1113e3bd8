// libFuzzer target: arbitrary bytes as a whole package file, walked by the package loader
// (every top-level chunk to its reader: package list, resource libraries and lists, object
// chunks, the streamed data area). The first byte picks the package: bit 0 set makes it the
// main package (1, which may carry the package list), else package 2. The bytes are installed as
// tools install a package from memory: damage refuses the install, and the next input must find
// the managers as sound as before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    fuzz::Env();
    const uint32_t index = (data[0] & 1) ? PKPackageMgrBC::kMainPackage : 2;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    // Installed as a load reads a package file; damaged bytes are refused (with a log line).
    if (gpPackageMgrPtr->InstallPackageFromMemory(index, bytes.data(), bytes.size(), PKPackageMgrBC::kInstall_Loaded) &&
        !gpPackageMgrPtr->RemoveInstalledPackage(index))
        __builtin_trap();
    fuzz::Settle();
    if (gpResourceMgrPtr->Validate() != nullptr) __builtin_trap();
    return 0;
}
