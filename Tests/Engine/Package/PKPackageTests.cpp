// Package: the streamed-data check over dependencies, and the texts of chunks 17 and 26.
#include <gtest/gtest.h>

#include <cstring>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/PakFixtures/PakFixtures.h"

namespace {

// A streamed resource whose data is never read: only its flags matter here.
class FakeGeometry : public RZResourceDiscardable {
public:
    explicit FakeGeometry(uint32_t crc) : RZResourceDiscardable(kRes_Geometry, crc) {}
    bool Load(LDChunk&, BUStream&) override { return true; }
    void Unload() override {}
    bool LoadDiscardableData(LDChunk&, BUStream&, uint32_t) override { return true; }
    void UnloadDiscardableData() override {}
};

// Reads a package list chunk as package 1 ("L:/Main.pak") carries it.
void LoadList(PKPackageMgr& mgr, const std::vector<tools::PakListEntry>& list) {
    tools::PakWriter w;
    tools::WritePackageList(w, list);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk c;
    ASSERT_TRUE(c.Read(s));
    PKPackage carrier;
    carrier.Preload(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    ASSERT_TRUE(mgr.LoadChunk(c, s, &carrier));
}

TEST(PKPackageTest, StreamedDataCheckWaitsForEveryPendingResource) {
    test::PackageTestEnv env(false);
    LoadList(env.Packages(), {{2, "Level", {3}}, {3, "Common", {}}});
    PKPackage level;
    level.Preload(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    PKPackage common;
    common.Preload(3, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    env.Packages().SetPackageSlot(3, &common);

    // Package 3 lists two streamed resources that must load: the first is not queued, the
    // second is still queued for the loader.
    FakeGeometry* first = new FakeGeometry(0x100);
    FakeGeometry* second = new FakeGeometry(0x200);
    RZRefResource r1 = RZRefResource::ForResource(first);
    RZRefResource r2 = RZRefResource::ForResource(second);
    RZRefResourceArray::RequestLoadImmediate(r1, kResPriority_Normal);  // queued, then taken below
    RZRefResourceArray::RequestLoadImmediate(r2, kResPriority_Normal);
    first->ClearFlags(RZResource::kFlag_LoaderMask);
    second->ClearFlags(RZResource::kFlag_LoaderMask);
    second->SetFlags(RZResource::kFlag_QueuedLoad);

    tools::PakWriter w;
    tools::WriteLibrary(w, 8, {});
    env.LoadChunkBytes(w.Data(), 3);  // makes package 3's record
    RZPackageRez* rec = env.Resources().GetPackageRez(3);
    ASSERT_NE(rec, nullptr);
    RZPackageRezType& geo = rec->mTypes[kRes_Geometry];
    geo.pBlocks = new RZRefBlock[1];
    geo.uiBlockCount = 1;
    geo.pBlocks[0].pRefs = new RZRef[2];
    geo.pBlocks[0].uiCapacity = 2;
    geo.pBlocks[0].uiCount = 2;
    RZResChunkHeader h;
    env.Resources().AddRezRef(first, kRes_Geometry, 3, &geo.pBlocks[0].pRefs[0], h);
    env.Resources().AddRezRef(second, kRes_Geometry, 3, &geo.pBlocks[0].pRefs[1], h);

    EXPECT_TRUE(first->MustLoad());
    EXPECT_TRUE(second->MustLoad());
    EXPECT_FALSE(level.IsAllDiscardableDataLoaded());
    second->ClearFlags(RZResource::kFlag_LoaderMask);
    EXPECT_TRUE(level.IsAllDiscardableDataLoaded());
    // A package without dependencies, or one being unloaded, never waits.
    EXPECT_TRUE(common.IsAllDiscardableDataLoaded());
    second->SetFlags(RZResource::kFlag_QueuedLoad);
    level.AddStateFlags(kPackageState_UnloadRequested);
    EXPECT_TRUE(level.IsAllDiscardableDataLoaded());

    second->ClearFlags(RZResource::kFlag_LoaderMask);
    env.Packages().SetPackageSlot(3, nullptr);
}

TEST(PKPackageTest, HeaderAndEngineTextsAreBounded) {
    test::PackageTestEnv env(true);
    // Chunk 17 with texts that fill their fields, chunk 26 with a last text that runs to the
    // payload's end without a terminator.
    tools::PakWriter w;
    w.FileHeader();
    w.Begin(17, 1);
    w.U32(1);
    w.U32(0);
    std::vector<uint8_t> full(128, 'u');
    w.Bytes(full.data(), full.size());
    w.Bytes(full.data(), full.size());
    w.End();
    w.Begin(26, 1);
    w.CString("first");
    w.CString("second");
    std::vector<uint8_t> tail(40, 't');
    w.Bytes(tail.data(), tail.size());
    w.End();
    tools::WriteStreamedDataStart(w);
    ASSERT_TRUE(env.Rom().Write("Data/Main.pak", w.Data()));
    PKPackage* main = env.Packages().LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(env.RunUntil([&] { return (main->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
    EXPECT_FALSE(main->GetStateFlags() & kPackageState_Failed);
    EXPECT_EQ(std::strlen(main->GetUserTime()), 127u);
    EXPECT_EQ(std::strlen(main->GetInfo()), 127u);
}

}  // namespace
