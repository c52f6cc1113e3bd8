// libFuzzer target: arbitrary bytes as the payload of one top-level chunk of a package (the type
// is the target's: VK_FUZZ_CHUNK_TYPE), loaded the way the game loads a package: the file holds
// the package header, the chunk and the start of the streamed data; the package manager queues
// it, its loading thread walks it, the main thread finishes, activates, unloads and deletes it.
// The first byte is the chunk's version. A load either finishes or fails with its error line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Support/LogicTestEnv.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/Fuzz/FuzzSupport.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x40000) return 0;
    test::PackageTestEnv& env = fuzz::Env(true).Packages();
    // The offline cache's chunk is read only with the cache on.
    if (gpStreamMgrPtr) gpStreamMgrPtr->SetOfflineCacheForTest(VK_FUZZ_CHUNK_TYPE == kChunk_OfflineCacheData);
    env.LoadPackageList({{2, "Fuzz", {}}});
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "fuzz", "chunk");
    w.Begin(VK_FUZZ_CHUNK_TYPE, data[0]);
    w.Bytes(data + 1, size - 1);
    w.End();
    tools::WriteStreamedDataStart(w);
    if (!env.Rom().Write("Data/Fuzz.pak", w.Data())) return 0;
    PKPackage* p = env.Packages().LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    if (!p) __builtin_trap();
    if (!env.RunUntil([&] { return (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; })) {
        __builtin_trap();  // the load neither finished nor failed
    }
    if ((p->GetStateFlags() & kPackageState_Failed) && p->GetLoadError()[0] == 0) __builtin_trap();
    if (!(p->GetStateFlags() & kPackageState_Failed)) {
        env.Packages().ActivatePackage(2, true);
        env.Step();
    }
    env.Packages().UnloadPackage(2);
    if (!env.RunUntil([&] { return env.Packages().GetPackage(2) == nullptr; })) __builtin_trap();
    fuzz::Settle();
    return 0;
}
