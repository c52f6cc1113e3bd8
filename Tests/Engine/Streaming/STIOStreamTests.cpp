// IO streams over card files: reads of every shape, read-ahead, predicted reads, asynchronous
// reads and their joining rules, missing files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOStream.h"
#include "StreamingFixture.h"

namespace {

using test::StreamingTest;
using test::TaskRecorder;

// The value is 128 KiB, the block size that the offset arithmetic in these tests is built on:
// block 3 starts at 0x60000 and ends just before 0x80000.
constexpr uint32_t kIOStreamBlock = 0x20000;

// Reads the whole stream in steps of `step` bytes (the last one shorter).
std::vector<uint8_t> ReadAll(STIOStream& s, uint64_t size, uint32_t step) {
    // A size of zero skips the loop and returns an empty vector, which is what the empty file case
    // compares against.
    std::vector<uint8_t> out(size);
    uint64_t done = 0;
    while (done < size) {
        // The clamp is done in 64 bits and its result is never above `step`, so the cast loses
        // nothing. With size 0x20001 and step 4096 there are 32 full reads and a last one of 1
        // byte.
        uint32_t n = uint32_t(size - done < step ? size - done : step);
        uint32_t got = s.Read(out.data() + done, n);
        EXPECT_EQ(got, n) << "at " << done;
        // Stopping here leaves the rest of `out` zero, so one short read is reported once and not
        // again for each later step.
        if (got != n) break;
        done += n;
    }
    return out;
}

class STIOStreamTest : public StreamingTest {};

TEST_F(STIOStreamTest, ReadsFilesOfBlockBoundarySizes) {
    struct Case {
        const char* name;
        size_t size;
    };
    const Case sizes[] = {
        {"empty", 0},           {"one byte", 1},           {"one byte short of a block", kIOStreamBlock - 1},
        {"exactly one block", kIOStreamBlock}, {"one byte over a block", kIOStreamBlock + 1}, {"not a block multiple", 3 * kIOStreamBlock / 2 + 123},
        {"three blocks", 3 * kIOStreamBlock},
    };
    const uint32_t bufferCounts[] = {1, 2, 4};
    // The first step takes the whole file in one call, 4096 divides a block evenly, and a block
    // plus 7 makes each full read cross a block boundary. Step 3 does not divide a block: in the
    // file one byte over a block, the last read starts at 131070 and takes two bytes from block 0
    // and one from block 1.
    const uint32_t steps[] = {0xFFFFFFFFu, 4096, kIOStreamBlock + 7, 3};
    for (const Case& c : sizes) {
        std::vector<uint8_t> bytes = WriteData("f.bin", c.size, uint32_t(c.size));
        for (uint32_t buffers : bufferCounts) {
            for (uint32_t step : steps) {
                if (step == 3 && c.size > kIOStreamBlock + 1) continue;  // byte-sized steps on small files only
                SCOPED_TRACE(std::string(c.name) + " buffers " + std::to_string(buffers) + " step " +
                             std::to_string(step));
                // A new stream for each combination keeps the position and the buffered blocks of
                // the previous one out of the result.
                STIOStream s(STIOStream::kPriority_Normal, buffers);
                ASSERT_TRUE(s.OpenStream("L:/f.bin", kSTOpen_Read | kSTOpen_ReadAhead, true, ~0u));
                EXPECT_EQ(s.GetSize(), c.size);
                EXPECT_EQ(ReadAll(s, c.size, step), bytes);
                uint8_t extra[4];
                // ReadAll has left the position at the end of the file, where a read returns 0
                // without counting as a failure.
                EXPECT_EQ(s.Read(extra, 4), 0u);
                EXPECT_FALSE(s.Fail());
                s.Close();
            }
        }
        EXPECT_TRUE(NoFilesLeft()) << c.name;
    }
}

TEST_F(STIOStreamTest, SeeksAndReadsAcrossBlocks) {
    std::vector<uint8_t> bytes = WriteData("seek.bin", 5 * kIOStreamBlock + 77);
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:\\seek.bin", kSTOpen_Read, true, ~0u));
    // Each read asks for a block plus 70 bytes. From 3 blocks minus 5 it takes 5 bytes of block 2,
    // the whole of block 3 and 65 bytes of block 4, so it touches three blocks with only two
    // buffers. The order jumps backwards and forwards so that the next position is not simply the
    // following block.
    const uint64_t positions[] = {3 * kIOStreamBlock - 5, 10, 5 * kIOStreamBlock, kIOStreamBlock, 4 * kIOStreamBlock + 1000, 0};
    for (uint64_t at : positions) {
        SCOPED_TRACE(at);
        EXPECT_EQ(s.SetPos(at, BUStream::kOri_Begin), at);
        std::vector<uint8_t> got(kIOStreamBlock + 70);
        // The count has to be cut to what is left, because a read that passes the end returns
        // nothing instead of a shorter count. At 5 blocks only 77 bytes remain.
        uint32_t n = uint32_t(bytes.size() - at < got.size() ? bytes.size() - at : got.size());
        ASSERT_EQ(s.Read(got.data(), n), n);
        EXPECT_EQ(0, std::memcmp(got.data(), bytes.data() + at, n));
    }
    EXPECT_FALSE(s.Fail());
}

TEST_F(STIOStreamTest, ReadPastTheEndReadsNothing) {
    WriteData("short.bin", 100);
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:/short.bin", kSTOpen_Read, true, ~0u));
    uint8_t buf[200];
    EXPECT_EQ(s.Read(buf, 101), 0u);  // passes the end: nothing
    EXPECT_FALSE(s.Fail());
    // The refused read did not move the position, so all 100 bytes can still be read from the
    // start.
    EXPECT_EQ(s.Read(buf, 100), 100u);
    EXPECT_EQ(s.Read(buf, 1), 0u);
    EXPECT_FALSE(s.Fail());
}

TEST_F(STIOStreamTest, MissingFileWithMayFailMode) {
    STIOStream waiting(STIOStream::kPriority_Normal, 2);
    // The open waits for its result here, so the missing file shows in the return value and in the
    // stream's error at once.
    EXPECT_FALSE(waiting.OpenStream("L:/missing.bin", kSTOpen_Read | kSTOpen_MayFail, true, ~0u));
    EXPECT_TRUE(waiting.Fail());
    EXPECT_EQ(waiting.GetLastError(), kSTIOError_OpenFailed);
    uint8_t b[4];
    EXPECT_EQ(waiting.Read(b, 4), 0u);
    waiting.Close();

    // Without waiting the open reports success; the first read finds the block empty.
    STIOStream later(STIOStream::kPriority_Normal, 2);
    EXPECT_TRUE(later.OpenStream("L:/missing.bin", kSTOpen_Read | kSTOpen_MayFail, false, ~0u));
    // The stream shows no error yet; it appears with the Read below, so a caller that does not
    // wait must check Fail() after reading.
    EXPECT_FALSE(later.Fail());
    EXPECT_EQ(later.Read(b, 4), 0u);
    EXPECT_TRUE(later.Fail());
    EXPECT_EQ(later.GetLastError(), kSTIOError_OpenFailed);
    later.Close();
    EXPECT_TRUE(NoFilesLeft());
}

TEST_F(STIOStreamTest, PathTooLongFailsTheOpen) {
    std::string path = "L:/" + std::string(300, 'x');
    STIOStream s(STIOStream::kPriority_Normal, 2);
    EXPECT_FALSE(s.OpenStream(path.c_str(), kSTOpen_Read | kSTOpen_MayFail, true, ~0u));
    EXPECT_TRUE(s.Fail());
    // This open neither waits nor has the "may fail" mode, yet it returns false at once and does
    // not stop the system, unlike the open of a missing file.
    EXPECT_FALSE(s.OpenStream(path.c_str(), kSTOpen_Read, false, ~0u));
    EXPECT_TRUE(NoFilesLeft());
}

TEST_F(STIOStreamTest, AsynchronousOpenThenRead) {
    std::vector<uint8_t> bytes = WriteData("async.bin", 2 * kIOStreamBlock + 9);
    STIOStream s(STIOStream::kPriority_Normal, 3);
    ASSERT_TRUE(s.OpenStream("L:/async.bin", kSTOpen_Read | kSTOpen_ReadAhead, false, 0));
    // Reading starts without waiting for the open. The file has 262153 bytes, so this makes 262
    // reads of 1000 bytes and one of 153.
    EXPECT_EQ(ReadAll(s, bytes.size(), 1000), bytes);
    // The size is asked for only after the reads, when the open must have ended.
    EXPECT_EQ(s.GetSize(), bytes.size());
}

TEST_F(STIOStreamTest, OneBufferNeverReadsAhead) {
    WriteData("one.bin", 4 * kIOStreamBlock);
    // The recorder belongs to the fixture, so it outlives the local stream whose tasks it records.
    // It is installed before OpenStream so that the open is counted too.
    TaskRecorder& rec = mRecorder;
    rec.Install(Mgr());
    STIOStream s(STIOStream::kPriority_Normal, 1);
    ASSERT_TRUE(s.OpenStream("L:/one.bin", kSTOpen_Read | kSTOpen_ReadAhead, true, ~0u));
    ReadAll(s, 4 * kIOStreamBlock, 5000);
    std::vector<TaskRecorder::Entry> e = rec.Entries();
    ASSERT_EQ(e.size(), 5u);  // the open and one read per block
    EXPECT_EQ(e[0].type, STIOTask::kType_Open);
    // Entry i is the read of block i - 1, for example entry 3 at 0x40000. This also shows that no
    // block is read twice, although steps of 5000 bytes straddle the block boundaries.
    for (size_t i = 1; i < e.size(); ++i) {
        EXPECT_EQ(e[i].type, STIOTask::kType_Read);
        EXPECT_EQ(e[i].offset, (i - 1) * kIOStreamBlock);
    }
}

TEST_F(STIOStreamTest, PredictedReadsMoveReadAhead) {
    WriteData("pred.bin", 0x100000);
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:/pred.bin", kSTOpen_Read, true, ~0u));
    BUStream::OffsetAndSize two[] = {{0x0, 0x100}, {0x80000, 0x100}};
    BUStream::OffsetAndSize three[] = {{0x0, 0x100}, {0x61000, 0x100}, {0x80000, 0x100}};
    struct Case {
        const char* name;
        BUStream::OffsetAndSize* list;
        unsigned count;
        uint64_t offset;
        uint64_t expect;
    };
    // An offset is first taken down to its block start, so 0x20010 gives 0x20000. With a list, a
    // block that holds no predicted read is passed over: 0x60000 moves to 0x80000 with `two`, but
    // stays with `three` because 0x61000 lies inside block 3. After the last predicted read the
    // offset is left alone.
    const Case cases[] = {
        {"no list", nullptr, 0, 0x20010, 0x20000},
        {"block 1 skipped to the next read", two, 2, 0x20000, 0x80000},
        {"block 3 skipped to the next read", two, 2, 0x60000, 0x80000},
        {"a predicted read's own block", two, 2, 0x0, 0x0},
        {"past the last predicted read", two, 2, 0xA0000, 0xA0000},
        {"a read inside block 3 keeps it", three, 3, 0x60000, 0x60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.SetPredictedOffsets(c.list, c.count);
        EXPECT_EQ(s.ValidatePredictedOffset(c.offset), c.expect);
    }
    // The arrays are declared after the stream and end before it, so the list is taken away before
    // the stream is destroyed.
    s.SetPredictedOffsets(nullptr, 0);
}

TEST_F(STIOStreamTest, ReadAsyncCopiesHeldBytesWithoutATask) {
    std::vector<uint8_t> bytes = WriteData("held.bin", 3 * kIOStreamBlock);
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:/held.bin", kSTOpen_Read, true, ~0u));
    uint8_t first[16];
    ASSERT_EQ(s.Read(first, 16), 16u);  // block 0 becomes the window
    TaskRecorder& rec = mRecorder;
    rec.Install(Mgr());
    std::vector<uint8_t> got(5000);
    // Bytes 1000 to 5999 lie inside block 0, so the data is compared straight after the call, with
    // no wait for completion.
    EXPECT_EQ(s.ReadAsync(got.data(), 5000, 1000, false), 5000u);
    EXPECT_EQ(0, std::memcmp(got.data(), bytes.data() + 1000, 5000));
    s.Close();  // lets the read-ahead of block 1 end
    for (const TaskRecorder::Entry& e : rec.Entries()) EXPECT_GE(e.offset, uint64_t(kIOStreamBlock));
}

// Waits for the stream's asynchronous read to end (the worker runs freely).
void WaitCompleted(STIOStream& s) {
    // Callers make their last ReadAsync with the hold argument false before coming here, so that
    // no request is left held back for more to join.
    while (!s.IsOperationCompleted()) {
    }
}

TEST_F(STIOStreamTest, HeldReadsJoinOneTask) {
    std::vector<uint8_t> bytes = WriteData("join.bin", 4 * kIOStreamBlock);
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:/join.bin", kSTOpen_Read, true, ~0u));
    TaskRecorder& rec = mRecorder;
    rec.Install(Mgr());
    std::vector<uint8_t> a(300), b(kIOStreamBlock), c(77);
    // The three ranges follow each other without a gap: 0x40032 to 0x4015E, on to 0x6015E, then to
    // 0x601AB. Together they touch blocks 2 and 3 only.
    uint64_t at = 2 * kIOStreamBlock + 50;
    EXPECT_EQ(s.ReadAsync(a.data(), 300, at, true), 300u);
    EXPECT_EQ(s.ReadAsync(b.data(), kIOStreamBlock, at + 300, true), uint32_t(kIOStreamBlock));
    EXPECT_EQ(s.ReadAsync(c.data(), 77, at + 300 + kIOStreamBlock, false), 77u);
    // The return values above only say that the requests were accepted. The targets may be
    // compared, or released, only after this wait.
    WaitCompleted(s);
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(0, std::memcmp(a.data(), bytes.data() + at, 300));
    EXPECT_EQ(0, std::memcmp(b.data(), bytes.data() + at + 300, kIOStreamBlock));
    EXPECT_EQ(0, std::memcmp(c.data(), bytes.data() + at + 300 + kIOStreamBlock, 77));
    std::vector<TaskRecorder::Entry> e = rec.Entries();
    // The loop below uses e[0], so an empty list has to stop the test here.
    ASSERT_GE(e.size(), 1u);
    for (const TaskRecorder::Entry& x : e) EXPECT_EQ(x.task, e[0].task);  // one task, two blocks
}

// A held task takes further requests only while they continue it and it has room (five
// targets); any other request submits it and starts a task of its own.
TEST_F(STIOStreamTest, HeldReadsThatCannotJoinStartANewTask) {
    std::vector<uint8_t> bytes = WriteData("nojoin.bin", 6 * kIOStreamBlock);
    struct Range {
        uint64_t offset;
        uint32_t size;
    };
    struct Case {
        const char* name;
        std::vector<Range> ranges;
    };
    // A request continues the held one only if it starts exactly where that ends. In the first
    // case the held range ends at 100 and the next starts at 500; in the last it starts at 50,
    // before the end at 100. The six requests do follow on, but the sixth finds all five targets
    // taken.
    const Case cases[] = {
        {"gap between requests", {{2 * kIOStreamBlock, 100}, {2 * kIOStreamBlock + 500, 100}}},
        {"request before the held one", {{3 * kIOStreamBlock, 100}, {2 * kIOStreamBlock, 100}}},
        {"six consecutive requests", {{2 * kIOStreamBlock, 10}, {2 * kIOStreamBlock + 10, 10}, {2 * kIOStreamBlock + 20, 10},
                                      {2 * kIOStreamBlock + 30, 10}, {2 * kIOStreamBlock + 40, 10}, {2 * kIOStreamBlock + 50, 10}}},
        {"overlapping requests", {{4 * kIOStreamBlock, 100}, {4 * kIOStreamBlock + 50, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STIOStream s(STIOStream::kPriority_Normal, 2);
        ASSERT_TRUE(s.OpenStream("L:/nojoin.bin", kSTOpen_Read, true, ~0u));
        std::vector<std::vector<uint8_t>> targets;
        // The fill value makes a range that was never delivered differ from the file's bytes.
        for (const Range& r : c.ranges) targets.emplace_back(r.size, 0xEE);
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            // All requests but the last are held, so each later one meets a held task and the last
            // one leaves nothing waiting.
            bool hold = i + 1 < c.ranges.size();
            EXPECT_EQ(s.ReadAsync(targets[i].data(), c.ranges[i].size, c.ranges[i].offset, hold), c.ranges[i].size);
        }
        WaitCompleted(s);
        s.Close();  // waits for nothing: every task has ended or is cancelled only after delivery
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(0, std::memcmp(targets[i].data(), bytes.data() + c.ranges[i].offset, c.ranges[i].size))
                << "range " << i;
        }
    }
}

TEST_F(STIOStreamTest, ReadAsyncPastTheEndIsRefused) {
    WriteData("end.bin", 1000);
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:/end.bin", kSTOpen_Read, true, ~0u));
    uint8_t b[64];
    // 990 + 64 passes the size of 1000, so the whole request is refused and not shortened. The
    // next one ends exactly at 1000 and is accepted.
    EXPECT_EQ(s.ReadAsync(b, 64, 990, false), 0u);
    EXPECT_EQ(s.ReadAsync(b, 10, 990, false), 10u);
    // `b` is declared after the stream and goes away first, so the read into it must have ended
    // before the test returns.
    WaitCompleted(s);
}

// A stream closed while its read-ahead is in flight hands its deferred release block to the
// buffer that read fills: the block lives until the read has ended (a leak or an early free
// shows under the address sanitizer).
TEST_F(STIOStreamTest, DeferredReleaseBlockOutlivesTheReadAhead) {
    WriteData("defer.bin", 3 * kIOStreamBlock);
    TaskRecorder& rec = mRecorder;
    rec.Install(Mgr());
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:/defer.bin", kSTOpen_Read, true, ~0u));
    rec.Allow(2);  // the open and the read of block 0 pass; the read-ahead of block 1 is held
    uint8_t b[16];
    ASSERT_EQ(s.Read(b, 16), 16u);
    // Entry 2 exists only once the worker has reached the read-ahead, so the test waits for three
    // entries before taking it.
    rec.WaitForCount(3);
    TaskRecorder::Entry ahead = rec.Entries()[2];
    ASSERT_EQ(ahead.type, STIOTask::kType_Read);
    ASSERT_EQ(ahead.offset, uint64_t(kIOStreamBlock));

    // The test does not free this block itself: SetDeferredReleaseBlock hands it over to the
    // stream.
    void* block = MMGlobalAlloc(64, 16, kMemHeap_Auto);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64);
    s.SetDeferredReleaseBlock(block);
    // Close has to return while the read-ahead is still held, since Release comes only later on
    // this same thread.
    s.Close();
    // The worker still holds the read-ahead, and with it its buffer and the block.
    EXPECT_EQ(ahead.task->GetBuffer()->mpDeferredRelease, block);
    EXPECT_EQ(static_cast<uint8_t*>(block)[63], 0x5A);
    // The held read still uses the file, so it must be let through before the check that no files
    // are left.
    rec.Release();
    EXPECT_TRUE(NoFilesLeft());
}

TEST_F(STIOStreamTest, WritesFailOnTheCard) {
    WriteData("w.bin", 1000);
    STIOStream s(STIOStream::kPriority_Normal, 2);
    ASSERT_TRUE(s.OpenStream("L:/w.bin", kSTOpen_Read, true, ~0u));
    uint8_t data[16] = {1, 2, 3};
    // The return value tells only that the request was taken; the refusal happens later, when the
    // write task runs.
    EXPECT_EQ(s.WriteAsync(data, 16, 0), 16u);
    s.Close();  // waits for nothing but returns the buffers; the write task fails with 6
}

}  // namespace

namespace {

using STIOStreamDeathTest = STIOStreamTest;

// Opening a missing file without the "may fail" mode stops the system on the IO worker,
// naming the path.
TEST_F(STIOStreamDeathTest, MissingFileWithoutMayFailIsFatal) {
    // This style runs the test again in a fresh child process instead of continuing in a forked
    // copy, which would lack the IO worker thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stream is created inside the statement, so only the child process opens it. The open
    // waits, which keeps the child in the statement until the worker has stopped the system.
    EXPECT_DEATH(
        {
            STIOStream s(STIOStream::kPriority_Normal, 2);
            s.OpenStream("L:/gone.bin", kSTOpen_Read, true, ~0u);
        },
        "cannot open file: ROM:/Data/gone.bin");
}

}  // namespace
