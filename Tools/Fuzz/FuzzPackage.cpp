// libFuzzer target: arbitrary bytes as a whole package file, walked by the package loader
// (every top-level chunk to its reader: package list, resource libraries and lists, object
// chunks, the streamed data area). The first byte picks the package: bit 0 set makes it the
// main package (1, which may carry the package list), else package 2. A load that reports no
// damage must leave a package without the failed state's error line, and the next input must
// find the managers as sound as before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    fuzz::Env();
    const uint32_t index = (data[0] & 1) ? PKPackageMgrBC::kMainPackage : 2;
    std::vector<uint8_t> bytes(data + 1, data + size);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    PKPackage* package = new PKPackage();
    package->Preload(index, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    gpPackageMgrPtr->SetPackageSlot(index, package);
    package->LoadChunks(stream, false);
    if (package->IsCorrupt() && package->GetLoadError()[0] == 0) __builtin_trap();
    if (stream.GetPos() > bytes.size()) __builtin_trap();
    gpPackageMgrPtr->SetPackageSlot(index, nullptr);
    delete package;
    fuzz::Settle();
    if (gpResourceMgrPtr->Validate() != nullptr) __builtin_trap();
    return 0;
}
