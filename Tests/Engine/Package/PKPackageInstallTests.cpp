// The package manager's install from memory: a package file's bytes read into a slot as a load
// reads them, in the state asked for, refused for bad slots and damaged bytes, and removed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

constexpr uint32_t kSlot = 9;
constexpr uint32_t kLogicCodeType = 1;

// A package file: header, a logic-code library with one class, the streamed data area.
std::vector<uint8_t> PackageBytes(uint32_t index) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, index, "test", "installed");
    tools::WriteLibrary(w, 8, {tools::LogicResource("InstalledLogic")});
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

// Each state leaves the flags a finished load (or a load still running) leaves, with or
// without contents; the package is in its slot until removed.
TEST(PKPackageInstallTest, InstallsBytesInTheStateAskedFor) {
    struct Case {
        const char* name;
        bool withBytes;
        PKPackageMgrBC::InstallStates_e state;
        uint32_t set;    // state flags that must be set
        uint32_t clear;  // state flags that must be clear
    };
    const uint32_t done = kPackageState_Loaded | kPackageState_LoadFinished | kPackageState_PostInitDone;
    const Case cases[] = {
        {"empty, loading", false, PKPackageMgrBC::kInstall_Loading, kPackageState_Loading, done | kPackageState_Active},
        {"empty, loaded", false, PKPackageMgrBC::kInstall_Loaded, done, kPackageState_Loading | kPackageState_Active},
        {"empty, active", false, PKPackageMgrBC::kInstall_Active, done | kPackageState_Active, kPackageState_Loading},
        {"file, loaded", true, PKPackageMgrBC::kInstall_Loaded, done | kPackageState_ChunksRead,
         kPackageState_Loading | kPackageState_Failed},
        {"file, active", true, PKPackageMgrBC::kInstall_Active, done | kPackageState_Active, kPackageState_Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PackageTestEnv env(false);
        const std::vector<uint8_t> bytes = c.withBytes ? PackageBytes(kSlot) : std::vector<uint8_t>();
        PKPackage* p = env.Packages().InstallPackageFromMemory(kSlot, bytes.data(), bytes.size(), c.state);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(env.Packages().GetPackage(kSlot), p);
        EXPECT_EQ(p->GetIndex(), kSlot);
        EXPECT_EQ(p->GetStateFlags() & c.set, c.set);
        EXPECT_EQ(p->GetStateFlags() & c.clear, 0u);
        EXPECT_FALSE(p->IsCorrupt());
        // The library's resource was read for the package; nothing of it without bytes.
        RZResource* r = env.Resources().GetResourceByCRC(kLogicCodeType, tools::PakCrc("InstalledLogic"));
        EXPECT_EQ(r != nullptr, c.withBytes);
        if (r) r->Release();
        EXPECT_TRUE(env.Packages().RemoveInstalledPackage(kSlot));
        EXPECT_EQ(env.Packages().GetPackage(kSlot), nullptr);
        EXPECT_FALSE(env.Packages().RemoveInstalledPackage(kSlot));
    }
}

// Bad slots, a taken slot and damaged bytes are refused, leaving the slot as it was.
TEST(PKPackageInstallTest, RefusesBadSlotsAndDamagedBytes) {
    const std::vector<uint8_t> good = PackageBytes(kSlot);
    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> bad = good;
    bad[12 + 10] = 0xFF;  // the first chunk's size word runs past the end of the file
    bad[12 + 11] = 0x7F;
    struct Case {
        const char* name;
        uint32_t index;
        const std::vector<uint8_t>* bytes;
        bool slotTaken;
    };
    const Case cases[] = {
        {"slot 0", 0, &good, false},
        {"slot 4096", PKPackageMgrBC::kMaxPackages, &good, false},
        {"slot taken", kSlot, &good, true},
        {"file cut short", kSlot, &cut, false},
        {"chunk past the end", kSlot, &bad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PackageTestEnv env(false);
        PKPackage* first = nullptr;
        if (c.slotTaken) {
            first = env.Packages().InstallPackageFromMemory(c.index, nullptr, 0, PKPackageMgrBC::kInstall_Loaded);
            ASSERT_NE(first, nullptr);
        }
        EXPECT_EQ(env.Packages().InstallPackageFromMemory(c.index, c.bytes->data(), c.bytes->size(),
                                                          PKPackageMgrBC::kInstall_Loaded),
                  nullptr);
        EXPECT_EQ(env.Packages().GetPackage(c.index), first);
        // A package left installed is deleted with the manager.
    }
}

// A slot holding a package the manager loaded is not the install's to remove.
TEST(PKPackageInstallTest, RemovesOnlyInstalledPackages) {
    test::PackageTestEnv env(false);
    PKPackage own;
    env.Packages().SetPackageSlot(kSlot, &own);
    EXPECT_FALSE(env.Packages().RemoveInstalledPackage(kSlot));
    EXPECT_EQ(env.Packages().GetPackage(kSlot), &own);
    EXPECT_EQ(env.Packages().InstallPackageFromMemory(kSlot, nullptr, 0, PKPackageMgrBC::kInstall_Loaded), nullptr);
    env.Packages().SetPackageSlot(kSlot, nullptr);
}

}  // namespace
