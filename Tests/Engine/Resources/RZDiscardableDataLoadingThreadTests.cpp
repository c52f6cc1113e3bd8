// The discardable data loader: streamed data that cannot be read is reported to the resource
// manager's notification object as message 126 with the resource's CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BaseUtils/BUThread.h"
#include "BaseUtils/Stream/BUMemStream.h"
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
#include "Support/PackageTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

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

namespace {

// Requests queued on a stopped loader, to look at the queues' order.
TEST(RZDiscardableDataLoadingThread, QueueOrderByPriorityPackageAndOffset) {
    using Req = RZResourceDiscardableWithOffset;
    struct Queued {
        uint32_t resource;  // index into the case's resources
        uint16_t package;
        uint32_t offset;
        uint8_t op;
        uint32_t priority;
    };
    struct Case {
        const char* name;
        std::vector<Queued> queued;
        uint32_t priority;                 // queue looked at
        std::vector<uint32_t> expected;    // resources in queue order (withdrawn: skipped)
        uint32_t withdrawn;                // null entries in that queue
    };
    const Case cases[] = {
        {"one package is served in file order", {{0, 1, 300, 0, 1}, {1, 1, 100, 0, 1}, {2, 1, 200, 0, 1}}, 1,
         {1, 2, 0}, 0},
        {"a load joins the first run of its package, before another package",
         {{0, 1, 100, 0, 1}, {1, 2, 50, 0, 1}, {2, 1, 300, 0, 1}}, 1, {0, 2, 1}, 0},
        {"a load goes before a larger offset of its run",
         {{0, 1, 100, 0, 1}, {1, 2, 50, 0, 1}, {2, 1, 300, 0, 1}, {3, 1, 200, 0, 1}}, 1, {0, 3, 2, 1}, 0},
        {"equal offsets keep arrival order", {{0, 1, 100, 0, 2}, {1, 1, 100, 0, 2}}, 2, {0, 1}, 0},
        {"unloads go at the end",
         {{1, 1, 100, 0, 1}, {0, 0xFFFF, 0xFFFFFFFFu, 1, 1}, {2, 1, 50, 0, 1}, {3, 0xFFFF, 0xFFFFFFFFu, 1, 1}}, 1,
         {2, 1, 0, 3}, 0},
        {"offsets compare unsigned", {{0, 1, 0x80000000u, 0, 0}, {1, 1, 5, 0, 0}}, 0, {1, 0}, 0},
        {"other priorities are apart", {{0, 1, 100, 0, 3}, {1, 1, 50, 0, 0}}, 3, {0}, 0},
        {"the same operation twice is dropped", {{0, 1, 100, 0, 1}, {0, 1, 100, 0, 3}}, 1, {0}, 0},
        {"a load withdraws a waiting unload", {{0, 1, 0, 1, 2}, {0, 1, 100, 0, 1}}, 2, {}, 1},
        {"a refresh leaves a waiting load queued", {{0, 1, 100, 0, 1}, {0, 1, 100, 2, 1}}, 1, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PackageTestEnv env(false);
        RZDiscardableDataLoadingThread& loader = gpResourceMgrPtr->GetDiscardableLoader();
        loader.Stop();
        std::vector<std::unique_ptr<test::FakeGeometry>> res;
        for (uint32_t i = 0; i < 4; ++i) res.emplace_back(new test::FakeGeometry(0x600 + i));
        for (const Queued& q : c.queued) {
            Req r;
            r.pResource = res[q.resource].get();
            r.uiPackage = q.package;
            r.uiOffset = q.offset;
            r.uiOperation = q.op;
            loader.AddResToProcess(r, RZResDiscardablePriority_e(q.priority), 0);
        }
        std::vector<uint32_t> order;
        uint32_t withdrawn = 0;
        for (const Req& r : loader.CopyQueue(c.priority)) {
            if (!r.pResource) {
                ++withdrawn;
                continue;
            }
            order.push_back(r.pResource->GetCRC() - 0x600);
            EXPECT_EQ(r.uiPriority, c.priority);
        }
        EXPECT_EQ(order, c.expected);
        EXPECT_EQ(withdrawn, c.withdrawn);
        loader.ClearQueues();
        for (auto& r : res) {
            EXPECT_EQ(r->GetRefCount(), 0) << "every queued count given back";
            gpResourceMgrPtr->HashRemove(r.get());
        }
    }
}

}  // namespace

namespace {

// A data chunk read at a stored offset must lie inside the file.
TEST(RZDiscardableDataLoadingThread, DataChunksOutsideTheFileAreRefused) {
    tools::PakWriter w;
    w.FileHeader();
    const uint32_t at = uint32_t(w.Size());
    w.Begin(6, 1);
    w.Begin(1, 1);
    w.U32(4);
    w.End();
    w.Begin(2, 1);
    w.U32(0xABCD);
    w.End();
    w.End();
    const std::vector<uint8_t> file = w.Data();
    struct Case {
        const char* name;
        uint32_t offset;
        size_t keep;  // bytes of the file kept
        bool ok;
    };
    const Case cases[] = {
        {"inside the file", at, file.size(), true},
        {"offset 0 means no data", 0, file.size(), false},
        {"offset past the end", uint32_t(file.size()) + 100, file.size(), false},
        {"header running past the end", uint32_t(file.size()) - 4, file.size(), false},
        {"payload running past the end", at, file.size() - 3, false},
        {"offset of all ones", 0xFFFFFFFFu, file.size(), false},
    };
    test::PackageTestEnv env(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(file.begin(), file.begin() + long(c.keep));
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        test::FakeGeometry res(0x77AA);
        RZResourceDiscardableWithOffset r;
        r.pResource = &res;
        r.uiOffset = c.offset;
        EXPECT_EQ(RZDiscardableDataLoadingThread::LoadDiscardableData(s, &r, nullptr, false), c.ok);
        EXPECT_EQ((res.GetFlags() & RZResource::kFlag_Loaded) != 0, c.ok);
        gpResourceMgrPtr->HashRemove(&res);
    }
}

}  // namespace
