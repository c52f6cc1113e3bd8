// Stream manager: path translation, the file registry, queue order and locality, many
// concurrent readers, and shutdown with tasks queued.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Platform/Os/Clock.h"
#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STIOStream.h"
#include "StreamingFixture.h"

namespace {

using test::StreamingTest;
using test::TaskRecorder;

// Drives the running stream manager from outside and checks what it decides: which path a name
// becomes, which file object is shared and which queued task a worker takes next. The ordering and
// shutdown tests hold the worker in the recorder hook on a first task, fill the queue behind it,
// then let it go and look at what was recorded. Submitted tasks belong to the manager, so waiting
// and results go through the buffers, on which the tests keep a reference.
constexpr uint32_t kMgrBlock = 0x20000;

class STStreamMgrTest : public StreamingTest {};

TEST_F(STStreamMgrTest, TranslatePath) {
    struct Case {
        const char* name;
        const char* path;
        bool ok;
        const char* expect;
    };
    // The strings are locals because the cases store their c_str() pointers. "L:/" turns into
    // "/Data/", so 253 letters give 259 characters, which fit, and 254 give 260, which do not.
    const std::string longName = "L:/" + std::string(253, 'n');  // "/Data/" + 253 = 259 characters
    const std::string tooLong = "L:/" + std::string(254, 'n');
    const std::string expectLong = "/Data/" + std::string(253, 'n');
    const Case cases[] = {
        {"S drive", "S:/Debug.txt", true, "/Debug.txt"},
        {"T drive without separator", "T:x.bin", true, "/Debug/x.bin"},
        {"unmapped letter", "Q:/a", true, "Q:/a"},
        {"backslashes", "a\\b\\c", true, "a/b/c"},
        {"L with backslash", "L:\\Main.pak", true, "/Data/Main.pak"},
        {"L without separator", "L:Main.pak", true, "/Data/Main.pak"},
        {"lower-case letter", "l:/x", true, "/Data/x"},
        {"only one separator skipped", "D://x", true, "//x"},
        {"one character", "L", true, "L"},
        {"empty", "", true, ""},
        {"longest that fits", longName.c_str(), true, expectLong.c_str()},
        {"one character too long", tooLong.c_str(), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[kSTMaxPath];
        // Filled so that a missing terminator or an untouched buffer shows up; a refused path must
        // still leave an empty string.
        std::memset(out, 'Z', sizeof(out));
        EXPECT_EQ(Mgr()->TranslatePath(out, c.path), c.ok);
        EXPECT_STREQ(out, c.expect);
    }
}

TEST_F(STStreamMgrTest, MapDeviceDriveRefusals) {
    const std::string root199(199, 'r');
    const std::string root200(200, 'r');
    // The lower-case letter is accepted and serves Q. The digit, the empty root and the
    // 200-character root are ignored, so paths with those drives come back unchanged; 199
    // characters is the longest root taken.
    Mgr()->MapDeviceDrive('q', "/Q");
    Mgr()->MapDeviceDrive('1', "/One");
    Mgr()->MapDeviceDrive('R', "");
    Mgr()->MapDeviceDrive('X', root199.c_str());
    Mgr()->MapDeviceDrive('Y', root200.c_str());
    char out[kSTMaxPath];
    ASSERT_TRUE(Mgr()->TranslatePath(out, "Q:/a"));
    EXPECT_STREQ(out, "/Q/a");
    ASSERT_TRUE(Mgr()->TranslatePath(out, "1:/a"));
    EXPECT_STREQ(out, "1:/a");
    ASSERT_TRUE(Mgr()->TranslatePath(out, "R:/a"));
    EXPECT_STREQ(out, "R:/a");
    ASSERT_TRUE(Mgr()->TranslatePath(out, "X:a"));
    EXPECT_EQ(std::string(out), root199 + "/a");
    ASSERT_TRUE(Mgr()->TranslatePath(out, "Y:a"));
    EXPECT_STREQ(out, "Y:a");
}

TEST_F(STStreamMgrTest, RegistrySharesOneFilePerPath) {
    STFile* a = Mgr()->RequestFileAccess("L:/same.bin", kSTOpen_Read, 0);
    // The translated path is the key: both spellings become /Data/same.bin, while the capital S
    // below makes another file. Nothing is written to disk here, as registering does not open.
    STFile* b = Mgr()->RequestFileAccess("l:\\same.bin", kSTOpen_Read, 0);
    STFile* other = Mgr()->RequestFileAccess("L:/Same.bin", kSTOpen_Read, 0);  // byte comparison
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->muiRefCount.load(), 2u);
    EXPECT_GT(b->muiAccessStamp, 0u);
    EXPECT_EQ(Mgr()->GetFileCount(), 2u);
    Mgr()->UnregisterFileAccess(a);
    // The first unregister just drops the reference count from 2 to 1; the object leaves the
    // registry with the second.
    EXPECT_EQ(Mgr()->GetFileCount(), 2u);
    Mgr()->UnregisterFileAccess(b);
    EXPECT_EQ(Mgr()->GetFileCount(), 1u);
    Mgr()->UnregisterFileAccess(other);
    EXPECT_EQ(Mgr()->GetFileCount(), 0u);
    EXPECT_EQ(Mgr()->RequestFileAccess(("L:/" + std::string(300, 'p')).c_str(), kSTOpen_Read, 0), nullptr);
}

// An open stream (so that its file is open) and a read task on a fresh buffer of its own.
struct OpenFile {
    STIOStream stream{STIOStream::kPriority_Normal, 1};
    STFile* file = nullptr;
    explicit OpenFile(const char* path) {
        EXPECT_TRUE(stream.OpenStream(path, kSTOpen_Read, true, ~0u));
        file = stream.GetFile();
    }
};

struct QueuedRead {
    STIOBuffer* buffer;
    // After submission this is good for comparing addresses only; the manager may already have
    // released the task.
    STIOTask* task;
};

QueuedRead MakeRead(STFile* file, uint8_t priority, uint64_t offset) {
    QueuedRead r;
    r.buffer = new STIOBuffer;
    r.buffer->muiCapacity = kMgrBlock;
    r.buffer->Clear();
    r.task = new STIOTask(file, STIOStream::Priorities_e(priority), STIOTask::kType_Read, r.buffer, offset);
    return r;
}

void Finish(std::vector<QueuedRead>& reads) {
    for (QueuedRead& r : reads) {
        r.buffer->Wait();
        r.buffer->Release();
    }
    reads.clear();
}

TEST_F(STStreamMgrTest, HigherPriorityIsServedFirst) {
    WriteData("p.bin", 4 * kMgrBlock);
    OpenFile f("L:/p.bin");
    mRecorder.Install(Mgr());
    mRecorder.Hold();
    std::vector<QueuedRead> reads;
    reads.push_back(MakeRead(f.file, 10, 0));
    Mgr()->RequestFileOperation(reads.back().task);
    // Without this wait the first task could still be queued when the urgent one arrives, and both
    // the length below and the order would depend on timing.
    mRecorder.WaitForCount(1);  // the worker holds the first task in the hook
    for (int i = 0; i < 10; ++i) {
        reads.push_back(MakeRead(f.file, 10, uint64_t(i % 4) * kMgrBlock + 1));
        Mgr()->RequestFileOperation(reads.back().task);
    }
    reads.push_back(MakeRead(f.file, 40, 3 * kMgrBlock));
    STIOTask* urgent = reads.back().task;
    Mgr()->RequestFileOperation(urgent);
    EXPECT_EQ(Mgr()->GetQueueLength(0), 11u);
    EXPECT_TRUE(Mgr()->Validate());
    mRecorder.Release();
    Finish(reads);
    std::vector<TaskRecorder::Entry> e = mRecorder.Entries();
    ASSERT_EQ(e.size(), 12u);
    // Entry 0 is the held task, so entry 1 is the worker's first free choice. All tasks were
    // created before the release, so no address can have been reused.
    EXPECT_EQ(e[1].task, urgent);
    EXPECT_EQ(e[1].priority, 40);
}

TEST_F(STStreamMgrTest, EqualPrioritiesKeepArrivalOrderUnlessTheLastFileContinues) {
    WriteData("last.bin", 4 * kMgrBlock, 1);
    WriteData("g1.bin", kMgrBlock, 2);
    WriteData("g2.bin", kMgrBlock, 3);
    OpenFile last("L:/last.bin");
    OpenFile g1("L:/g1.bin");
    OpenFile g2("L:/g2.bin");
    mRecorder.Install(Mgr());
    mRecorder.Hold();
    std::vector<QueuedRead> reads;
    // The held task reads block 1 of last.bin: afterwards the worker stands at 0x40000 in it.
    reads.push_back(MakeRead(last.file, 20, kMgrBlock));
    Mgr()->RequestFileOperation(reads.back().task);
    mRecorder.WaitForCount(1);
    QueuedRead a = MakeRead(g1.file, 20, 100);
    QueuedRead b = MakeRead(g2.file, 20, 200);
    QueuedRead c = MakeRead(last.file, 20, 3 * kMgrBlock + 5);  // another block of the last file
    // Offset 0x40009 lies in the block that starts at 0x40000, where the held read ends, so the
    // match is by block and not by exact byte. Though queued last, it runs before the other three.
    QueuedRead d = MakeRead(last.file, 20, 2 * kMgrBlock + 9);  // continues where the last task ended
    for (QueuedRead* r : {&a, &b, &c, &d}) {
        reads.push_back(*r);
        Mgr()->RequestFileOperation(r->task);
    }
    EXPECT_TRUE(Mgr()->Validate());
    mRecorder.Release();
    Finish(reads);
    std::vector<TaskRecorder::Entry> e = mRecorder.Entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1].task, d.task);  // continues on the last file at the last position
    // After d the worker stands at 0x60000 of last.bin: c continues there.
    EXPECT_EQ(e[2].task, c.task);
    // With last.bin used up, g1 and g2 have no advantage over each other and keep the order of
    // arrival.
    EXPECT_EQ(e[3].task, a.task);
    EXPECT_EQ(e[4].task, b.task);
}

TEST_F(STStreamMgrTest, QuitCancelsQueuedTasksAndWakesTheirWaiters) {
    WriteData("q.bin", 2 * kMgrBlock);
    OpenFile f("L:/q.bin");
    mRecorder.Install(Mgr());
    mRecorder.Hold();
    QueuedRead running = MakeRead(f.file, 20, 0);
    Mgr()->RequestFileOperation(running.task);
    mRecorder.WaitForCount(1);
    std::vector<QueuedRead> queued;
    for (int i = 0; i < 5; ++i) {
        queued.push_back(MakeRead(f.file, 20, kMgrBlock));
        Mgr()->RequestFileOperation(queued.back().task);
    }
    // Quit waits for the worker, which sits in the hook until Release, so it needs a thread of its
    // own. The loop below finishes before that release, which shows that queued tasks are
    // cancelled before the workers are waited for.
    std::thread quitter([&] { Mgr()->Quit(); });
    for (QueuedRead& r : queued) {
        r.buffer->Wait();  // woken by the cancellation while the worker still sits in the hook
        EXPECT_EQ(r.buffer->GetDataSize(), 0u);
    }
    EXPECT_EQ(mRecorder.Count(), 1u);  // never executed
    mRecorder.Release();
    quitter.join();
    std::vector<QueuedRead> rest{running};
    Finish(rest);
    Finish(queued);
    // After the workers stopped a new task is cancelled at once.
    QueuedRead late = MakeRead(f.file, 20, 0);
    Mgr()->RequestFileOperation(late.task);
    late.buffer->Wait();
    EXPECT_EQ(late.buffer->GetDataSize(), 0u);
    late.buffer->Release();
    f.stream.Close();
}

// Readers on several threads, each with its own streams, reading random ranges of shared
// files in every way a stream offers; every range must arrive intact (compared by CRC).
TEST_F(STStreamMgrTest, ManyConcurrentReadersGetCorrectBytes) {
    const size_t sizes[] = {0, kMgrBlock, 3 * kMgrBlock + 4321, 7 * kMgrBlock / 2};
    std::vector<std::vector<uint8_t>> files;
    for (size_t i = 0; i < 4; ++i) files.push_back(WriteData("c" + std::to_string(i) + ".bin", sizes[i], uint32_t(i + 7)));
    std::atomic<int> failures{0};
    auto reader = [&](int id) {
        // A fixed seed per reader repeats the same ranges in each run of a build, so just the
        // interleaving of the threads differs.
        std::mt19937 rng(uint32_t(id) * 7919u + 1u);
        for (int round = 0; round < 12; ++round) {
            // Picks 1 to 3 and leaves out the empty file, since the offset below is taken modulo
            // the size.
            size_t fi = 1 + rng() % 3;
            const std::vector<uint8_t>& bytes = files[fi];
            STIOStream s(STIOStream::Priorities_e((rng() % 5) * 10), 1 + rng() % 3);
            std::string path = "L:/c" + std::to_string(fi) + ".bin";
            uint32_t mode = kSTOpen_Read | ((round & 1) ? uint32_t(kSTOpen_ReadAhead) : 0u);
            if (!s.OpenStream(path.c_str(), mode, round % 3 != 0, ~0u)) {
                ++failures;
                continue;
            }
            for (int op = 0; op < 6; ++op) {
                uint64_t offset = rng() % bytes.size();
                // Offset plus size stays within the file, so the full size is the expected result:
                // at the last byte the range is 1 + rng() % 1 = 1.
                uint32_t size = uint32_t(1 + rng() % (bytes.size() - offset));
                if (size > 3 * kMgrBlock) size = 3 * kMgrBlock;
                std::vector<uint8_t> got(size);
                if (op % 2 == 0) {
                    s.SetPos(offset, BUStream::kOri_Begin);
                    if (s.Read(got.data(), size) != size) ++failures;
                } else {
                    // ReadAsync returns the accepted size and may do so before the bytes are
                    // there. The loop below has to finish before got is compared or freed.
                    if (s.ReadAsync(got.data(), size, offset, false) != size) ++failures;
                    while (!s.IsOperationCompleted()) std::this_thread::yield();
                }
                if (s.Fail() || BUCRCGenerate(got.data(), size) != BUCRCGenerate(bytes.data() + offset, size)) {
                    ++failures;
                    ADD_FAILURE() << "reader " << id << " round " << round << " op " << op << " file " << fi
                                  << " offset " << offset << " size " << size << " fail " << s.Fail()
                                  << " buffers " << s.GetBufferCount();
                }
            }
            s.Close();
        }
        // The empty file opens and reads nothing.
        STIOStream e(STIOStream::kPriority_Low, 2);
        uint8_t b[4];
        if (!e.OpenStream("L:/c0.bin", kSTOpen_Read, true, ~0u) || e.Read(b, 4) != 0 || e.Fail()) ++failures;
    };
    std::atomic<bool> done{false};
    std::atomic<int> invalid{0};
    std::thread validator([&] {
        while (!done.load()) {
            if (!Mgr()->Validate()) ++invalid;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) threads.emplace_back(reader, i);
    for (std::thread& t : threads) t.join();
    // Set after the readers have ended; the validator loops until then, so joining it earlier
    // would hang.
    done = true;
    validator.join();
    EXPECT_EQ(invalid.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(NoFilesLeft());
}

TEST(STStreamMgrPause, PauseRule) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool paused;
    };
    // Bits 0 and 1 together pause until bit 2 joins them: 0x3 pauses, 0x7 does not. Bit 3 pauses
    // by itself, so 0xF is paused although the first three bits alone are not.
    const Case cases[] = {
        {"nothing set", 0x0, false},
        {"main package loaded", 0x1, false},
        {"table read before the main package", 0x2, false},
        {"loaded and table read, not parsed", 0x3, true},
        {"loaded, read and parsed", 0x7, false},
        {"pause request", 0x8, true},
        {"pause request after the parse", 0xF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STStreamMgrBC flags;
        flags.SetPauseFlags(c.flags);
        EXPECT_EQ(flags.IsPaused(), c.paused);
    }
}

// Workers execute nothing while paused, and priority-0 work waits while a package loads.
// The manual clock turns the workers' 5 ms sleeps into counted polls.
TEST_F(STStreamMgrTest, PausedWorkersAndPriorityZeroWait) {
    WriteData("z.bin", kMgrBlock);
    OpenFile f("L:/z.bin");
    platform::ManualClock clock;
    platform::SetClock(&clock);
    // Static because the lambda below has no captures and could not read a local otherwise. The
    // assignment that follows resets it when the test runs more than once in a process.
    static std::atomic<bool> loading{true};
    loading = true;
    Mgr()->SetPackageLoadQuery([] { return loading.load(); });
    mRecorder.Install(Mgr());
    QueuedRead idle = MakeRead(f.file, 0, 0);
    Mgr()->RequestFileOperation(idle.task);
    while (clock.SleepCalls() < 5) std::this_thread::yield();
    EXPECT_EQ(mRecorder.Count(), 0u);
    EXPECT_EQ(Mgr()->GetQueueLength(0), 1u);
    loading = false;
    idle.buffer->Wait();
    EXPECT_EQ(idle.buffer->GetDataSize(), kMgrBlock);
    idle.buffer->Release();

    Mgr()->SetPauseFlags(STStreamMgrBC::kPause_Requested);
    // Taken after the pause is set, so the five polls waited for are new ones. Priority 40 rules
    // out the package rule as the reason for waiting.
    int polls = clock.SleepCalls();
    QueuedRead held = MakeRead(f.file, 40, 0);
    Mgr()->RequestFileOperation(held.task);
    while (clock.SleepCalls() < polls + 5) std::this_thread::yield();
    EXPECT_EQ(mRecorder.Count(), 1u);  // only the priority-0 task ran
    // Also stops the workers before the clock they sleep on is taken away below; clock is a local
    // and ends with this test.
    Mgr()->Quit();                     // the paused task is cancelled
    held.buffer->Wait();
    EXPECT_EQ(held.buffer->GetDataSize(), 0u);
    held.buffer->Release();
    for (const TaskRecorder::Entry& e : mRecorder.Entries()) EXPECT_NE(e.type, STIOTask::kType_Decompress);
    Mgr()->SetPackageLoadQuery(nullptr);
    platform::SetClock(nullptr);
    f.stream.Close();
}

}  // namespace
