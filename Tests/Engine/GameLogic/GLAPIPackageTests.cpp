// The package and resource tables over installed packages: loads that name no package, the
// 4,096-slot bound, pause masks saved and restored, priorities, lookups by CRC, and cache
// requests that keep no file open.
#include <gtest/gtest.h>

#include <cstring>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Streaming/STStreamMgr.h"

namespace {

// The world's set-up already installs the scene package; the tests add further packages by index
// where they need them.
class APIPackageTable : public GO3dObjTestWorld {};

TEST_F(APIPackageTable, IndicesThatNameNoPackage) {
    // The queue may already hold requests, so the check is that neither call makes it longer.
    const uint32_t queued = gpPackageMgrPtr->GetQueueCount();
    GLAPIPackage::Load(0, 0, kLoadingPriority_0);
    GLAPIPackage::Load(0xFFFFFFFFu, 0, kLoadingPriority_0);
    EXPECT_EQ(gpPackageMgrPtr->GetQueueCount(), queued);
    struct Case {
        uint32_t index;
        bool unloaded;
    };
    // 4096 is the first index past the slots. The scene package is the counter-example, present
    // and loaded, so that the answers cannot pass by being the same for every index.
    const Case cases[] = {{4096, true}, {0xFFFFFFFFu, true}, {70000, true}, {kScenePackage, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GLAPIPackage::IsUnloaded(c.index), c.unloaded);
        EXPECT_EQ(GLAPIPackage::IsLoaded(c.index), !c.unloaded);
        EXPECT_EQ(GLAPIPackage::GetTimeScale(c.index), 1.0f);
        // The scene package has a name and an information record, so the checks for absence below
        // do not apply to it.
        if (!c.unloaded) continue;
        EXPECT_EQ(GLAPIPackage::GetPackageName(c.index), nullptr);
        PKPackageInfo info;
        // The pattern shows whether a refused call has written to the record: the load flags must
        // still read 0x5A5A5A5A after both.
        std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
        EXPECT_FALSE(GLAPIPackage::GetInformation(c.index, info));
        EXPECT_FALSE(GLAPIPackage::GetInformation_Deprecated(c.index, info));
        EXPECT_EQ(info.uiLoadFlags, 0x5A5A5A5Au);
    }
}

// The offline cache is off in this system, and there is no cached-file layer behind it when a
// test turns it on: no request, whatever its index, leaves a file in the stream registry.
TEST_F(APIPackageTable, CacheKeepsNoFileOpen) {
    ASSERT_NE(gpStreamMgrPtr, nullptr);
    const uint32_t files = gpStreamMgrPtr->GetFileCount();
    for (bool offlineCache : {false, true}) {
        gpStreamMgrPtr->SetOfflineCacheForTest(offlineCache);
        // Indices out of range are mixed with slot 0 and a package that exists, and each is tried
        // under both settings of the switch.
        for (uint32_t index : {4096u, 0xFFFFFFFFu, 70000u, 0u, kScenePackage}) {
            SCOPED_TRACE(testing::Message() << "switch " << offlineCache << " index " << index);
            GLAPIPackage::Cache(index);
            EXPECT_EQ(gpStreamMgrPtr->GetFileCount(), files);
        }
    }
    // The switch belongs to the stream manager and not to the fixture, so the test has to put it
    // back itself.
    gpStreamMgrPtr->SetOfflineCacheForTest(false);
    EXPECT_TRUE(gpStreamMgrPtr->ValidateRegistry());
}

TEST_F(APIPackageTable, OlderInformationRecordKeepsTheCallersLoadFlags) {
    PKPackageInfo info;
    // Filling the record first makes visible which fields a call writes. The older call sets the
    // file name but leaves the load flags at the pattern.
    std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
    ASSERT_TRUE(GLAPIPackage::GetInformation_Deprecated(kScenePackage, info));
    EXPECT_EQ(info.uiLoadFlags, 0x5A5A5A5Au);
    // Wrapped in strings so that the text is compared and not the two addresses.
    EXPECT_EQ(std::string(info.szFileName), std::string(GLAPIPackage::GetPackageName(kScenePackage)));
    // The same record goes in again, still carrying the pattern in its load flags; the newer call
    // has to replace it.
    ASSERT_TRUE(GLAPIPackage::GetInformation(kScenePackage, info));
    EXPECT_NE(info.uiLoadFlags, 0x5A5A5A5Au);
}

TEST_F(APIPackageTable, PauseMasksSavedAndRestored) {
    ASSERT_NE(MakePackage(8, true), nullptr);
    ASSERT_NE(MakePackage(10, true), nullptr);
    // Packages 8 and 10 present, 7 and 9 absent.
    GLAPIPackage::Pause(8, 0x11);
    GLAPIPackage::Pause(10, 0x22);
    // The range 7 to 10 includes both ends, and entry k belongs to package 7 + k. Packages 8 and
    // 10 fill entries 1 and 3, while the entries of the absent 7 and 9 keep the caller's 7.
    uint32_t saved[4] = {7, 7, 7, 7};
    GLAPIPackage::SavePauseStatus(7, 10, saved);
    const uint32_t want[4] = {7, 0x11, 7, 0x22};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(saved[k], want[k]);
    }
    // Index 0xFFFFFFFF addresses all three packages checked here. The mask is replaced, not
    // merged: package 8 goes from 0x11 to 0x40, not to 0x51.
    GLAPIPackage::Pause(0xFFFFFFFFu, 0x40);
    EXPECT_EQ(GLAPIPackage::GetPausedMask(8), 0x40u);
    EXPECT_EQ(GLAPIPackage::GetPausedMask(10), 0x40u);
    EXPECT_EQ(GLAPIPackage::GetPausedMask(kScenePackage), 0x40u);
    // Puts back the saved masks of packages 8 and 10. The scene package lies outside the range and
    // keeps its 0x40.
    GLAPIPackage::RestorePauseStatus(7, 10, saved);
    EXPECT_EQ(GLAPIPackage::GetPausedMask(8), 0x11u);
    EXPECT_EQ(GLAPIPackage::GetPausedMask(10), 0x22u);
    EXPECT_TRUE(GLAPIPackage::IsPaused_Deprecated(8));
    // Both ends are included and the absent package 9 is passed over, so only package 10 changes.
    GLAPIPackage::PauseRange(9, 10, 0);
    EXPECT_EQ(GLAPIPackage::GetPausedMask(8), 0x11u);
    EXPECT_EQ(GLAPIPackage::GetPausedMask(10), 0u);
    // Lifts what is left, including the 0x40 on the scene package that the restore did not cover.
    GLAPIPackage::Pause(0xFFFFFFFFu, 0);
}

TEST_F(APIPackageTable, PrioritiesTimeScaleAndFlags) {
    PKPackage* p = MakePackage(6, true);
    ASSERT_NE(p, nullptr);
    struct Case {
        uint32_t priority;
        uint32_t want;
    };
    // The levels 0 to 3 become 40, 30, 20 and 10, so a lower level gives a higher number. The 4
    // comes right after the 3 and stays at 10, and the 200 right after the 1 and stays at 30.
    const Case cases[] = {{0, 40}, {3, 10}, {4, 10}, {1, 30}, {200, 30}, {2, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        GLAPIPackage::ChangeLoadingPriority(6, LoadingPriorities_e(c.priority));
        EXPECT_EQ(p->GetLoadingPriority(), c.want);
    }
    GLAPIPackage::SetTimeScale(6, 0.5f);
    EXPECT_EQ(GLAPIPackage::GetTimeScale(6), 0.5f);
    // Bit 0x8 is set first so the next call has something to clear: it must take 0x8 away and set
    // 0x4, which leaves 0x4 under the mask 0xC.
    p->AddStateFlags(0x8);
    GLAPIPackage::EnableHiResTextureLoading(6);
    EXPECT_EQ(p->GetStateFlags() & 0xCu, 0x4u);
    EXPECT_TRUE(GLAPIPackage::IsLoading(6));
    EXPECT_FALSE(GLAPIPackage::IsLoaded(6));
    // While bit 0x4 is set the package counts as loading and not as loaded. Nothing here completes
    // that load, so the bit is removed by hand.
    p->ClearStateFlags(0x4);
    GLAPIPackage::SetRenderCamMask(6, 0x3);
    EXPECT_EQ(GLAPIPackage::GetRenderCamMask(6), 0x3u);
    EXPECT_EQ(GLAPIPackage::GetEnvironmentHandle(6, 0), 0xFFFFFFFFu) << "no environments";
}

// The memory lock is a load flag: it leaves the state word's stream-in-use bit alone, which
// the package's deletion at termination waits on.
TEST_F(APIPackageTable, MemoryLockIsALoadFlag) {
    PKPackage* p = MakePackage(8, true);
    ASSERT_NE(p, nullptr);
    // The whole state word is kept, so a change to any of its bits would show, not only to the
    // stream bit.
    const uint32_t state = p->GetStateFlags();
    GLAPIPackage::LockRSOMemory(8);
    EXPECT_EQ(p->GetLoadFlags() & PKPackageBC::kLoad_MemoryLocked, uint32_t(PKPackageBC::kLoad_MemoryLocked));
    EXPECT_EQ(p->GetStateFlags(), state);
    EXPECT_FALSE(p->GetStateFlags() & kPackageState_StreamInUse);
    GLAPIPackage::LockRSOMemory(9);  // no package: nothing
    GLAPIPackage::LockRSOMemory(70000);
}

TEST_F(APIPackageTable, ResourceLookups) {
    GOGameObj* zone = MakeObj(kGOType_Zone, 0x40);
    zone->SetNameCRC(0x1234);
    // The lookup finds a zone through the manager's table of type and CRC, so the handle is
    // registered here as well as the name being set on the object.
    Mgr().SetObjectHandle(kGOType_Zone, 0x1234, zone->GetHandle());
    struct Case {
        const char* name;
        uint32_t type, crc;
        bool found;
    };
    // CRC 0 and CRC -1 are not looked up as names, and 0x1234 is found only under the type it was
    // registered for: the same CRC asked for as a curve finds nothing.
    const Case cases[] = {
        {"CRC 0", kRes_Curve, 0, false},
        {"CRC 0 zone", kGLAPIFind_Zone, 0, false},
        {"CRC -1", kRes_Curve, 0xFFFFFFFFu, false},
        {"unknown type", 77, 0x1234, false},
        {"zone by name CRC", kGLAPIFind_Zone, 0x1234, true},
        {"missing curve", kRes_Curve, 0x1234, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GLAPIResource::FindResourceFromCRC(c.type, c.crc) != 0xFFFFFFFFu, c.found);
    }
    EXPECT_EQ(GLAPIResource::FindResourceFromCRC(kGLAPIFind_Zone, 0x1234), zone->GetHandle());
    unsigned size = 99;
    EXPECT_EQ(GLAPIResource::GetBinaryData(0xFFFFFFFFu, &size), nullptr);
    // The two calls treat their output differently on a bad handle: this one leaves the caller's
    // 99, while the parameter block call below writes 0.
    EXPECT_EQ(size, 99u);
    EXPECT_FALSE(GLAPIResource::IsAvailable(0xFFFFFFFFu));
    unsigned word = 99;
    EXPECT_EQ(GLAPIResource::GetParamBlock_Deprecated(0xFFFFFFFFu, &word), nullptr);
    EXPECT_EQ(word, 0u);
}

}  // namespace
