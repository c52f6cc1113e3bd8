// libFuzzer target: arbitrary bytes as a package file loaded the way the game loads it: the
// package manager queues it, its loading thread opens the file through the stream manager and
// walks it, the main thread finishes the load, activates, unloads and deletes the package. The
// first byte picks the package: bit 0 set makes it the main package (1), else package 2.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Support/LogicTestEnv.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x40000) return 0;
    test::PackageTestEnv& env = fuzz::Env(true).Packages();
    // A main package of an earlier input may have renamed package 2: its record is set again.
    env.LoadPackageList({{2, "Fuzz", {}}});
    const bool main = (data[0] & 1) != 0;
    const uint32_t index = main ? PKPackageMgrBC::kMainPackage : 2;
    if (!env.Rom().Write(main ? "Data/Main.pak" : "Data/Fuzz.pak", std::vector<uint8_t>(data + 1, data + size))) return 0;
    PKPackage* p = env.Packages().LoadPackage(index, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    if (!p) __builtin_trap();
    if (!env.RunUntil([&] { return (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; })) {
        __builtin_trap();  // the load neither finished nor failed
    }
    if ((p->GetStateFlags() & kPackageState_Failed) && p->GetLoadError()[0] == 0) __builtin_trap();
    if (!(p->GetStateFlags() & kPackageState_Failed)) {
        env.Packages().ActivatePackage(index, true);
        env.Step();
    }
    env.Packages().UnloadPackage(index);
    if (!env.RunUntil([&] { return env.Packages().GetPackage(index) == nullptr; })) __builtin_trap();
    fuzz::Settle();
    return 0;
}
