// Package: the streamed-data check over dependencies, the texts of chunks 17 and 26, and chunk
// 61 read through the work buffer or skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "BaseUtils/BUThread.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOTask.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Support/FakeGeometry.h"
#include "Support/PackageTestEnv.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/PakFixtures/PakFixtures.h"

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

}  // namespace
