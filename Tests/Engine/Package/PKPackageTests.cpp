// Package: the streamed-data check over dependencies, the texts of chunks 17 and 26, and chunk
// 61 read through the work buffer or skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstring>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/BUThread.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOTask.h"
#include "Platform/Os/Clock.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Support/FakeGeometry.h"
#include "Support/LogicTestEnv.h"
#include "Support/PackageTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

using test::FakeGeometry;

TEST(PKPackageTest, StreamedDataCheckWaitsForEveryPendingResource) {
    test::PackageTestEnv env(false);
    ASSERT_TRUE(env.LoadPackageList({{2, "Level", {3}}, {3, "Common", {}}}));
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

    ASSERT_TRUE(env.ListGeometry(3, {first, second}, RZResChunkHeader()));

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
    tools::WritePackageList(w, {});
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

constexpr uint8_t kSentinel = 0xEE;

uint8_t PayloadByte(size_t i) { return uint8_t(i * 131 + (i >> 9)); }

// A chunk 61 of the given payload (the first `present` bytes of it written) followed by a
// package header chunk, so that the stream runs on past the chunk.
std::vector<uint8_t> OfflineCacheChunk(uint32_t payload, uint32_t present) {
    std::vector<uint8_t> b;
    tools::PakWriter w;
    w.Begin(61, 1);
    std::vector<uint8_t> data(payload);
    for (size_t i = 0; i < data.size(); ++i) data[i] = PayloadByte(i);
    w.Bytes(data.data(), data.size());
    w.End();
    tools::WritePackageHeader(w, 7, "after", "after");
    b = w.Data();
    if (present < payload) b.resize(12 + present);
    return b;
}

// Chunk 61 read through a work buffer: pieces of at most 0x20000 bytes (smaller when the
// buffer has less room), each given back before the next is taken; no room skips the rest.
TEST(PKPackageTest, OfflineCacheChunkIsReadThroughTheWorkBuffer) {
    struct Case {
        const char* name;
        uint32_t bufferSize;  // 0: no buffer
        uint32_t held;        // bytes of the buffer already taken
        uint32_t payload;
        uint32_t piece;       // the largest piece expected (0: nothing read)
        uint32_t lastPiece;
    };
    const Case cases[] = {
        {"large buffer: pieces of 0x20000", 0x40000, 0, 0x50005, 0x20000, 0x10005},
        {"the loading thread's buffer: pieces of 0x18000", 0x18000, 0, 0x50005, 0x18000, 0x8005},
        {"one whole piece", 0x40000, 0, 0x20000, 0x20000, 0x20000},
        {"little room: pieces of what is left", 0x40000, 0x3F000, 0x3800, 0x1000, 0x800},
        {"no room: the payload is skipped", 0x1000, 0x1000, 0x3000, 0, 0},
        {"no buffer: the payload is skipped", 0, 0, 0x3000, 0, 0},
        {"empty payload", 0x1000, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = OfflineCacheChunk(c.payload, c.payload);
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        ASSERT_TRUE(chunk.Read(s));
        MMWorkBuffer buffer;
        if (c.bufferSize) {
            ASSERT_TRUE(buffer.Init(c.bufferSize));
            std::memset(buffer.GetBase(), kSentinel, c.bufferSize);
            if (c.held) {
                ASSERT_NE(buffer.Get(c.held), nullptr);
            }
        }
        EXPECT_TRUE(PKPackageBC::ReadThroughChunk(chunk, s, c.bufferSize ? &buffer : nullptr));
        EXPECT_EQ(s.GetPos(), chunk.GetEndPos());
        EXPECT_EQ(chunk.Close(s), LDChunk::kFinish_InPlace);  // left exactly at the chunk's end
        if (!c.bufferSize) continue;
        EXPECT_EQ(buffer.GetTop(), c.held);
        const uint8_t* base = buffer.GetBase() + c.held;
        // The last piece lies at the bottom of the free part; nothing was written above the
        // largest piece.
        for (uint32_t i = 0; i < c.lastPiece; ++i) {
            ASSERT_EQ(base[i], PayloadByte(c.payload - c.lastPiece + i)) << i;
        }
        for (uint32_t i = c.held + c.piece; i < c.bufferSize; ++i) ASSERT_EQ(buffer.GetBase()[i], kSentinel) << i;
    }

    // A payload the stream cannot deliver fails.
    std::vector<uint8_t> bytes = OfflineCacheChunk(0x30000, 0x10000);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    ASSERT_TRUE(chunk.Read(s));
    MMWorkBuffer buffer;
    ASSERT_TRUE(buffer.Init(0x40000));
    EXPECT_FALSE(PKPackageBC::ReadThroughChunk(chunk, s, &buffer));
    EXPECT_EQ(buffer.GetTop(), 0u);
}

// The chunk handler reads chunk 61 through the calling thread's work buffer only while the
// stream manager's offline cache is on.
TEST(PKPackageTest, OfflineCacheChunkFollowsTheStreamManagersSwitch) {
    test::StreamMgrScope streams;
    MTThreadData* own = MTThreadMgr::GetCurrentThreadData();
    if (!own) GTEST_SKIP() << "no thread record left for this thread";
    MMWorkBuffer* buffer = MMMemoryMgr::GetWorkBuffer();
    ASSERT_EQ(buffer, &own->mWorkBuffer);
    ASSERT_TRUE(buffer->Init(0x40000));
    struct Case {
        const char* name;
        bool on;
    };
    for (const Case& c : {Case{"switch off: skipped", false}, Case{"switch on: read through", true}}) {
        SCOPED_TRACE(c.name);
        std::memset(buffer->GetBase(), kSentinel, buffer->GetSize());
        gpStreamMgrPtr->SetOfflineCacheForTest(c.on);
        std::vector<uint8_t> bytes = OfflineCacheChunk(0x30010, 0x30010);
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        ASSERT_TRUE(chunk.Read(s));
        EXPECT_TRUE(PKPackageBC::ReadOfflineCacheChunk(chunk, s));
        EXPECT_EQ(s.GetPos(), chunk.GetEndPos());
        EXPECT_EQ(buffer->GetTop(), 0u);
        // Pieces of 0x20000 and 0x10010: the second lies at the bottom of the buffer.
        EXPECT_EQ(buffer->GetBase()[0], c.on ? PayloadByte(0x20000) : kSentinel);
    }
    gpStreamMgrPtr->SetOfflineCacheForTest(false);
    buffer->Release();
}

void CountReads(STIOTask* task, void* user) {
    if (task->GetType() == STIOTask::kType_Read) static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

// A whole package with a 1 MB chunk 61 before its library loads either way; with the switch on
// its loading thread reads every block of the chunk, with it off the chunk is passed over.
TEST(PKPackageTest, PackageWithAnOfflineCacheChunkLoadsWithTheSwitchOnOrOff) {
    // Engine threads get their own records (and so work buffers), as after the memory
    // manager's start-up.
    const BUThreadBC::StartFunc_t saved = BUThreadBC::mpStaticStartFunc.load();
    BUThreadBC::mpStaticStartFunc.store(&MTThreadMgr::ThreadDataThreadStart);
    int reads[2] = {0, 0};
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        test::PackageTestEnv env(true);
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, 1, "test", "main");
        tools::WritePackageList(w, {});
        w.Begin(61, 1);
        w.Zeros(0x100000);
        w.End();
        tools::WriteLibrary(w, 8, {tools::LogicResource("GameManager")});
        tools::WriteStreamedDataStart(w);
        ASSERT_TRUE(env.Rom().Write("Data/Main.pak", w.Data()));
        gpStreamMgrPtr->SetOfflineCacheForTest(on != 0);
        std::atomic<int> count{0};
        gpStreamMgrPtr->SetTaskHookForTest(&CountReads, &count);
        PKPackage* main = env.Packages().LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(env.RunUntil([&] {
            return (main->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0;
        }));
        gpStreamMgrPtr->SetTaskHookForTest(nullptr, nullptr);
        EXPECT_FALSE(main->GetStateFlags() & kPackageState_Failed);
        RZResource* r = env.Resources().GetResourceByCRC(1, tools::PakCrc("GameManager"));
        EXPECT_NE(r, nullptr);
        if (r) r->Release();
        reads[on] = count.load();
    }
    BUThreadBC::mpStaticStartFunc.store(saved);
    EXPECT_GE(reads[1], 8);             // every 128 KB block of the chunk
    EXPECT_GE(reads[1], reads[0] + 5);  // the skip passes most of them over
}

// Records the priority of every read task (0 until one is seen).
void RecordReadPriority(STIOTask* task, void* user) {
    if (task->GetType() == STIOTask::kType_Read) static_cast<std::atomic<int>*>(user)->store(task->GetPriority());
}

// A package's file is read at the stream priority of its loading priority.
TEST(PKPackageTest, LoadingPriorityPicksTheStreamPriority) {
    struct Case {
        const char* name;
        LoadingPriorities_e loading;
        int stream;
    };
    const Case cases[] = {
        {"priority 0", kLoadingPriority_0, 40},
        {"priority 1", kLoadingPriority_1, 30},
        {"priority 2", kLoadingPriority_2, 20},
        {"priority 3", kLoadingPriority_3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PackageTestEnv env(true);
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, 1, "test", "main");
        tools::WriteLibrary(w, 8, {tools::LogicResource("GameManager")});
        tools::WriteStreamedDataStart(w);
        ASSERT_TRUE(env.Rom().Write("Data/Main.pak", w.Data()));
        std::atomic<int> seen{0};
        gpStreamMgrPtr->SetTaskHookForTest(&RecordReadPriority, &seen);
        PKPackage* main = env.Packages().LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, c.loading);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(env.RunUntil([&] {
            return (main->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0;
        }));
        gpStreamMgrPtr->SetTaskHookForTest(nullptr, nullptr);
        EXPECT_EQ(seen.load(), c.stream);
        RZResource* r = env.Resources().GetResourceByCRC(1, tools::PakCrc("GameManager"));
        if (r) r->Release();
    }
}

TEST(PKPackageTest, ObjectChunkEndResolvesThePackagesResources) {
    test::PackageTestEnv env(false);
    PKPackage package;
    package.Preload(4, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    FakeGeometry* mesh = new FakeGeometry(0x300);
    ASSERT_TRUE(env.ListGeometry(4, {mesh}, RZResChunkHeader()));
    EXPECT_EQ(mesh->GetFlags() & RZResource::kFlag_Resolved, 0u);
    package.PostGameObjLoadChunk();
    EXPECT_NE(mesh->GetFlags() & RZResource::kFlag_Resolved, 0u);
}

// Records the read-ahead ranges a stream is given while they are set.
class PredictionStream : public BUMemStream {
public:
    void SetPredictedOffsets(OffsetAndSize* offsets, unsigned count) override {
        if (!offsets) {
            ++cleared;
            return;
        }
        ranges.assign(offsets, offsets + count);
    }
    std::vector<OffsetAndSize> ranges;
    int cleared = 0;
};

TEST(PKPackageTest, StreamedDataAreaAnnouncesItsRangesInFileOrder) {
    test::PackageTestEnv env(false);
    constexpr uint32_t kPkg = 5;
    PKPackage package;
    package.Preload(kPkg, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    env.Packages().SetPackageSlot(kPkg, &package);
    // Data chunks at 200 and 100 (listed out of order) in a 300-byte file; a third resource
    // has no load request and is not read.
    std::vector<uint8_t> bytes(300, 0);
    for (uint32_t at : {100u, 200u}) {
        tools::PakWriter w;
        w.Begin(70, 1);
        w.Begin(71, 1);
        w.U32(0);
        w.End();
        w.End();
        std::copy(w.Data().begin(), w.Data().end(), bytes.begin() + at);
    }
    FakeGeometry* late = new FakeGeometry(0x200);
    FakeGeometry* early = new FakeGeometry(0x100);
    FakeGeometry* idle = new FakeGeometry(0x150);
    ASSERT_TRUE(env.ListGeometry(kPkg, {late, early, idle}, RZResChunkHeader()));
    RZRefBlock& block = env.Resources().GetPackageRez(kPkg)->mTypes[kRes_Geometry].pBlocks[0];
    block.pRefs[0].uiDiscardableOffset = 200;
    block.pRefs[1].uiDiscardableOffset = 100;
    block.pRefs[2].uiDiscardableOffset = 150;
    for (FakeGeometry* g : {late, early}) {
        RZRefResource r = RZRefResource::ForResource(g);
        RZRefResourceArray::RequestLoadImmediate(r, kResPriority_Normal);
        g->ClearFlags(RZResource::kFlag_LoaderMask);
    }
    PredictionStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    env.Resources().LoadDiscardableDataChunk(stream, kPkg);
    // The range of a resource runs to the next record's offset, whether or not that one loads.
    ASSERT_EQ(stream.ranges.size(), 2u);
    EXPECT_EQ(stream.ranges[0].uiOffset, 100u);
    EXPECT_EQ(stream.ranges[0].uiSize, 50u);
    EXPECT_EQ(stream.ranges[1].uiOffset, 200u);
    EXPECT_EQ(stream.ranges[1].uiSize, 100u);
    EXPECT_EQ(stream.cleared, 1);
    EXPECT_NE(early->GetFlags() & RZResource::kFlag_Loaded, 0u);
    EXPECT_NE(late->GetFlags() & RZResource::kFlag_Loaded, 0u);
    EXPECT_EQ(idle->GetFlags() & RZResource::kFlag_Loaded, 0u);
    env.Packages().SetPackageSlot(kPkg, nullptr);
}

TEST(PKPackageTest, PauseReachesTheObjectsOfAnActivePackageOnly) {
    struct Case {
        const char* name;
        bool active;
        uint32_t mask;
        bool paused;  // the object's package pause afterwards
    };
    const Case cases[] = {
        {"active, mask meets the object's bits", true, 0x2, true},
        {"active, mask misses the object's bits", true, 0x4, false},
        {"inactive: only stored", false, 0x2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogicTestEnv env;
        GOGameObj* obj = env.MakeObject("Pausable", "NoSuchClass");
        obj->SetPackageIndex(6);
        obj->SetPauseMask(0x3);
        PKPackage package;
        package.Preload(6, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
        if (c.active) package.AddStateFlags(kPackageState_Active);
        package.Pause(c.mask);
        EXPECT_EQ(package.GetPausedMask(), c.mask);
        EXPECT_EQ((obj->GetFlags() & kGOFlag_PackagePaused) != 0, c.paused);
        package.ClearStateFlags(kPackageState_Active);
    }
}

TEST(PKPackageTest, ObjectsThatCannotGoYetWaitInTheDeferredList) {
    struct Case {
        const char* name;
        bool held;      // the object cannot be deleted when its package goes
        bool deferred;  // it waits in the package manager's list
    };
    const Case cases[] = {
        {"deletable object goes with its package", false, false},
        {"held object waits until it can go", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogicTestEnv env;
        PKPackageMgr& mgr = env.Packages().Packages();
        GOGameObj* obj = new GOGameObj(0x77, kGOType_GameObj);
        if (c.held) obj->AddFlags(kGOFlag_Held);
        PKPackage* package = new PKPackage;
        package->AddGameObj(obj);
        delete package;
        EXPECT_EQ(mgr.GetFirstGOToDelete(), c.deferred ? obj : nullptr);
        if (!c.deferred) continue;
        mgr.Update(1.0f / 60.0f, false);
        EXPECT_EQ(mgr.GetFirstGOToDelete(), obj) << "still held";
        obj->RemoveFlags(kGOFlag_Held);
        mgr.Update(1.0f / 60.0f, false);
        EXPECT_EQ(mgr.GetFirstGOToDelete(), nullptr);
    }
}

TEST(PKPackageTest, RequesterHearsOfTheLoadOnlyWhenItsPackageIsActive) {
    struct Case {
        const char* name;
        bool homeActive;  // the requester's own package is active
        int received;     // messages 8 it gets
    };
    const Case cases[] = {
        {"requester's package active", true, 1},
        {"requester's package inactive", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogicTestEnv env(true);
        test::RecorderLogic::Register();
        GOGameObj* watcher = env.MakeObject("Watcher", "RecorderLogic");
        PKPackage home;
        home.Preload(7, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
        home.ClearStateFlags(kPackageState_Loading);
        if (c.homeActive) home.AddStateFlags(kPackageState_Active);
        env.Packages().Packages().SetPackageSlot(7, &home);
        watcher->SetPackageIndex(7);

        ASSERT_TRUE(env.Packages().LoadPackageList({{8, "Level8", {}}}));
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, 8, "test", "level");
        tools::WriteStreamedDataStart(w);
        ASSERT_TRUE(env.Packages().Rom().Write("Data/Level8.pak", w.Data()));
        PKPackage* level = env.Packages().Packages().LoadPackage(8, watcher->GetHandle(), 0, kLoadingPriority_2);
        ASSERT_NE(level, nullptr);
        // Forced updates: the logic code the watcher still holds keeps a deletion pending.
        for (int i = 0; i < 5000 && !(level->GetStateFlags() & kPackageState_LoadFinished); ++i) {
            env.Packages().Packages().Update(1.0f / 60.0f, true);
            platform::SleepMilliseconds(1);
        }
        ASSERT_TRUE(level->GetStateFlags() & kPackageState_LoadFinished);
        EXPECT_FALSE(level->GetStateFlags() & kPackageState_Failed);
        EXPECT_EQ(test::RecorderLogic::Count(kMsg_PackageLoaded), c.received);
        EXPECT_EQ(level->GetRequester(), PKPackageMgrBC::kNoRequester);
        home.ClearStateFlags(kPackageState_Active);
        env.Packages().Packages().SetPackageSlot(7, nullptr);
    }
}

TEST(PKPackageTest, ParentRecordsAttachChildrenToNamedParents) {
    test::LogicTestEnv env;
    GOGameObj* parent = env.MakeObject("Parent", "NoSuchClass");
    GOGameObj* child = env.MakeObject("Child", "NoSuchClass");
    GOGameObj* orphan = env.MakeObject("Orphan", "NoSuchClass");
    PKPackage package;
    ASSERT_TRUE(package.AddParentInfoForGO(child->GetHandle(), BUCRCGenerate("Parent"), 0xFFFFFFFFu));
    ASSERT_TRUE(package.AddParentInfoForGO(orphan->GetHandle(), BUCRCGenerate("Nobody"), 0xFFFFFFFFu));
    package.ProcessParentInfoForGO();
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    EXPECT_EQ(package.GetParentRecordCount(), 0u);
}

}  // namespace
