// The discardable data loader: streamed data that cannot be read is reported to the resource
// manager's notification object as message 126 with the resource's CRC.
#include <gtest/gtest.h>

#include <cstring>

#include "BaseUtils/BUThread.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/FakeGeometry.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Support/TempRomDir.h"
#include "Tools/PakFixtures/PakFixtures.h"

namespace {

constexpr uint32_t kPackage = 9;

TEST(RZDiscardableDataLoadingThread, UnreadableDataIsReportedWithMessage126) {
    struct Case {
        const char* name;
        bool notify;    // a notification object is registered
        int received;   // messages 126 it receives
    };
    const Case cases[] = {
        {"notification object registered", true, 1},
        {"no notification object", false, 0},
    };
    // Engine threads get their own records (and so logic stacks), as after the memory
    // manager's start-up, for the length of the test.
    struct ThreadRecords {
        BUThreadBC::StartFunc_t saved = BUThreadBC::mpStaticStartFunc.load();
        ThreadRecords() { BUThreadBC::mpStaticStartFunc.store(&MTThreadMgr::ThreadDataThreadStart); }
        ~ThreadRecords() { BUThreadBC::mpStaticStartFunc.store(saved); }
    } records;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogicTestEnv env(true);
        test::RecorderLogic::Register();
        GOGameObj* watcher = env.MakeObject("Watcher", "RecorderLogic");
        gpResourceMgrPtr->SetNotificationObject(c.notify ? watcher->GetHandle() : 0xFFFFFFFFu);

        // Package 9 is loaded and its file opens, but the resource's data chunk is at offset 0.
        ASSERT_TRUE(env.Packages().LoadPackageList({{kPackage, "Level9", {}}}));
        ASSERT_TRUE(env.Packages().Rom().Write("Data/Level9.pak", test::PatternBytes(256)));
        PKPackage package;
        package.Preload(kPackage, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
        package.ClearStateFlags(kPackageState_Loading);
        package.AddStateFlags(kPackageState_Loaded);
        env.Packages().Packages().SetPackageSlot(kPackage, &package);
        test::FakeGeometry* mesh = new test::FakeGeometry(0x5EED);
        RZResChunkHeader header;
        header.uiDiscardableOffset = 0;
        header.uiDiscardableId = mesh->uiDiscardableId;
        ASSERT_TRUE(env.Packages().ListGeometry(kPackage, {mesh}, header));

        RZRefResource ref = RZRefResource::ForResource(mesh);
        ASSERT_TRUE(RZRefResourceArray::RequestLoadImmediate(ref, kResPriority_Normal));
        ASSERT_TRUE(env.Packages().RunUntil([&] { return (mesh->GetFlags() & RZResource::kFlag_DataPresent) != 0; }))
            << "the loader took the request";
        EXPECT_EQ(mesh->GetFlags() & RZResource::kFlag_Loaded, 0u) << "marked as having its data, not loaded";
        EXPECT_EQ(test::RecorderLogic::Count(kMsg_DiscardableDataError), c.received);
        for (const test::RecorderLogic::Received& r : test::RecorderLogic::Log()) {
            if (r.uiMessage != kMsg_DiscardableDataError) continue;
            EXPECT_EQ(r.hTarget, watcher->GetHandle());
            uint32_t crc = 0;
            ASSERT_EQ(r.payload.size(), sizeof(crc));
            std::memcpy(&crc, r.payload.data(), sizeof(crc));
            EXPECT_EQ(crc, 0x5EEDu);
        }
        RZRefResourceArray::RequestUnloadImmediate(ref);
        // The loader closes the package's stream on its own thread: join it before the package
        // goes.
        gpResourceMgrPtr->GetDiscardableLoader().Stop();
        gpResourceMgrPtr->SetNotificationObject(0xFFFFFFFFu);
        env.Packages().Packages().SetPackageSlot(kPackage, nullptr);
    }
}

}  // namespace
