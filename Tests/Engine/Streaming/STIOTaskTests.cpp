// IO tasks: block placement, direct reads into the destination, several targets, the target
// limit, and cancellation during a platform read (which waits for a read into the destination).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STFileSystemLock.h"
#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STIOStream.h"
#include "StreamingFixture.h"

namespace {

using test::StreamingTest;
using test::TaskRecorder;

// Builds read tasks by hand and submits them to the stream manager, so that a task, its buffer and
// its targets can be checked without a stream's own read calls in between. A stream in the fixture
// opens the file and keeps it open; a test then pairs a buffer with a task, adds targets, submits
// and waits on the buffer. Submitting hands over the creator's task reference, so a test that
// looks at the task afterwards takes one of its own first.
constexpr uint32_t kTaskBlock = 0x20000;

class STIOTaskTest : public StreamingTest {
protected:
    // Opens the file through a stream (so that it is open with its header read).
    STFile* OpenFile(const char* path) {
        EXPECT_TRUE(mStream.OpenStream(path, kSTOpen_Read, true, ~0u));
        return mStream.GetFile();
    }
    STIOBuffer* NewBuffer() {
        STIOBuffer* b = new STIOBuffer;
        b->muiCapacity = kTaskBlock;
        b->Clear();
        return b;
    }
    // Members of a derived class are destroyed before those of its base, so the stream goes while
    // the manager in the base fixture still exists. A file taken from it is borrowed and needs no
    // unregistering.
    STIOStream mStream{STIOStream::kPriority_Normal, 1};
};

TEST_F(STIOTaskTest, LongReadPutsWholeBlocksStraightIntoTheDestination) {
    std::vector<uint8_t> bytes = WriteData("long.bin", 4 * kTaskBlock);
    STFile* file = OpenFile("L:/long.bin");
    // Two and a half blocks: 0x50000 = 2 * 0x20000 + 0x10000. The first two can go straight to
    // dest, while the last half block has to come through the buffer.
    alignas(32) static uint8_t dest[0x50000];
    std::memset(dest, 0, sizeof(dest));
    STIOBuffer* buffer = NewBuffer();
    STIOTask* task = new STIOTask(file, STIOStream::kPriority_Normal, STIOTask::kType_Read, buffer, 0);
    ASSERT_TRUE(task->SetFinalTargetBuffer(dest, 0x50000));
    std::memset(buffer->mpData, 0xEE, kTaskBlock);  // untouched by a direct read
    mRecorder.Install(Mgr());
    mRecorder.Hold();
    Mgr()->RequestFileOperation(task);
    // Entries 0 and 1 pass; entry 2 waits because 2 < 2 is false. The task enters the hook once
    // per block, so a third entry means two blocks are already in dest.
    mRecorder.Allow(2);
    mRecorder.WaitForCount(3);  // the worker waits before the third block
    std::vector<uint8_t> marker(kTaskBlock, 0xEE);
    EXPECT_EQ(0, std::memcmp(buffer->mpData, marker.data(), kTaskBlock));
    EXPECT_EQ(buffer->GetOffset(), 0x40000u);
    mRecorder.Release();
    buffer->Wait();
    EXPECT_EQ(buffer->GetOffset(), 0x40000u);
    EXPECT_EQ(buffer->GetDataSize(), kTaskBlock);
    EXPECT_EQ(0, std::memcmp(dest, bytes.data(), sizeof(dest)));
    EXPECT_EQ(0, std::memcmp(buffer->mpData, bytes.data() + 0x40000, kTaskBlock));
    EXPECT_EQ(mRecorder.Count(), 3u);
    buffer->Release();
}

TEST_F(STIOTaskTest, ReadsSpanningBlocksAndSeveralTargets) {
    std::vector<uint8_t> bytes = WriteData("span.bin", 2 * kTaskBlock);
    STFile* file = OpenFile("L:/span.bin");
    struct Case {
        const char* name;
        uint64_t offset;
        std::vector<uint32_t> targets;
        size_t executions;
    };
    // A task runs once per block it touches. From 0x1FFF0, 100 bytes take 16 from block 0 and 84
    // from block 1, hence 2. From 0x1FFFD, three one-byte targets finish block 0 and the fourth
    // starts block 1, again 2.
    const Case cases[] = {
        {"100 bytes from 16 before the end of block 0", kTaskBlock - 16, {100}, 2},
        {"two targets of 8 and 4 at offset 4", 4, {8, 4}, 1},
        {"five targets across the block boundary", kTaskBlock - 3, {1, 1, 1, 1, 100}, 2},
        {"last bytes of the file", 2 * kTaskBlock - 5, {5}, 1},
    };
    mRecorder.Install(Mgr());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = mRecorder.Count();
        STIOBuffer* buffer = NewBuffer();
        STIOTask* task = new STIOTask(file, STIOStream::kPriority_Normal, STIOTask::kType_Read, buffer, c.offset);
        std::vector<std::vector<uint8_t>> targets;
        for (uint32_t size : c.targets) targets.emplace_back(size, 0);
        for (auto& t : targets) ASSERT_TRUE(task->SetFinalTargetBuffer(t.data(), uint32_t(t.size())));
        Mgr()->RequestFileOperation(task);
        buffer->Wait();
        uint64_t at = c.offset;
        for (auto& t : targets) {
            EXPECT_EQ(0, std::memcmp(t.data(), bytes.data() + at, t.size()));
            at += t.size();
        }
        EXPECT_EQ(mRecorder.Count() - before, c.executions);
        buffer->Release();
    }
}

TEST_F(STIOTaskTest, AtMostFiveTargets) {
    WriteData("five.bin", 100);
    STFile* file = OpenFile("L:/five.bin");
    STIOBuffer* buffer = NewBuffer();
    STIOTask* task = new STIOTask(file, STIOStream::kPriority_Normal, STIOTask::kType_Read, buffer, 0);
    uint8_t t[6][4];
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(task->SetFinalTargetBuffer(t[i], 4));
    EXPECT_FALSE(task->SetFinalTargetBuffer(t[5], 4));
    EXPECT_EQ(task->GetTargetCount(), 5u);
    EXPECT_EQ(task->GetTargetBytes(), 20u);
    task->Release();  // never submitted: the creator's reference is the last
    buffer->Release();
}

TEST_F(STIOTaskTest, ReadBeforeTheFileIsOpenWaitsForPlacement) {
    // Registers the file without opening it, so the constructor below cannot yet turn the byte
    // offset into a placement; the buffer keeps the raw 0x12345 meanwhile.
    STFile* file = Mgr()->RequestFileAccess("L:/later.bin", kSTOpen_Read, 0);
    STIOBuffer* buffer = NewBuffer();
    STIOTask* task = new STIOTask(file, STIOStream::kPriority_Normal, STIOTask::kType_Read, buffer, 0x12345);
    EXPECT_EQ(task->GetOffset(), STIOTask::kOffsetPending);
    EXPECT_EQ(buffer->GetOffset(), 0x12345u);
    EXPECT_EQ(buffer->GetDataSize(), 1u);
    task->Release();
    buffer->Release();
    Mgr()->UnregisterFileAccess(file);
}

TEST_F(STIOTaskTest, CancelledDuringThePlatformReadEndsEmpty) {
    WriteData("cancel.bin", 3 * kTaskBlock);
    STFile* file = OpenFile("L:/cancel.bin");
    STIOBuffer* buffer = NewBuffer();
    STIOTask* task = new STIOTask(file, STIOStream::kPriority_Normal, STIOTask::kType_Read, buffer, kTaskBlock);
    // The worker may drop the submitted reference before GetState is called below.
    task->AddRef();
    STGetFileSystemCS().Enter();  // the worker blocks inside its platform read
    Mgr()->RequestFileOperation(task);
    while (task->GetState() != STIOTask::kState_InIO) std::this_thread::yield();
    // This task has no target, so Cancel must return without waiting for the worker: this thread
    // still holds the lock the worker needs, and waiting here would hang.
    EXPECT_TRUE(task->Cancel());
    STGetFileSystemCS().Leave();
    buffer->Wait();
    EXPECT_EQ(buffer->GetDataSize(), 0u);
    EXPECT_EQ(task->GetState(), STIOTask::kState_Cancelled);
    task->Release();
    buffer->Release();
}

// The destination may be freed once Cancel returns: a worker reading straight into it finishes
// first.
TEST_F(STIOTaskTest, CancelWaitsForAReadIntoTheDestination) {
    WriteData("direct.bin", 3 * kTaskBlock);
    STFile* file = OpenFile("L:/direct.bin");
    // Holds blocks 1 and 2 exactly, so whole blocks go straight into dest and IsWritingTargets
    // becomes true for the loop below.
    alignas(32) static uint8_t dest[2 * kTaskBlock];
    STIOBuffer* buffer = NewBuffer();
    // (Not the first block: opening the file read that one already.)
    STIOTask* task = new STIOTask(file, STIOStream::kPriority_Normal, STIOTask::kType_Read, buffer, kTaskBlock);
    ASSERT_TRUE(task->SetFinalTargetBuffer(dest, sizeof(dest)));
    task->AddRef();
    STGetFileSystemCS().Enter();  // the worker blocks inside its platform read into dest
    Mgr()->RequestFileOperation(task);
    while (!task->IsWritingTargets()) std::this_thread::yield();
    std::atomic<bool> returned{false};
    // Cancel has to run on its own thread: it waits for the worker, which waits for the lock held
    // here.
    std::thread canceller([&] {
        task->Cancel();
        returned.store(true);
    });
    // The canceller marks the task before it waits, so the read cannot finish first however late
    // that thread is scheduled.
    while (task->GetState() != STIOTask::kState_Cancelled) std::this_thread::yield();
    // Gives a Cancel that does not wait the time to return and be caught. A slow machine cannot
    // make a correct one fail, since the lock is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    STGetFileSystemCS().Leave();
    canceller.join();
    EXPECT_FALSE(task->IsWritingTargets());
    EXPECT_EQ(task->GetState(), STIOTask::kState_Cancelled);
    buffer->Wait();
    task->Release();
    buffer->Release();
}

}  // namespace
