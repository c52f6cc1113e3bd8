// The "ROM:" archive over a host directory: mounting, name lookup and reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Fs/Rom.h"
#include "Support/TempRomDir.h"

namespace {

TEST(Rom, NothingOpensWithoutAMount) {
    // The mount belongs to the process, so one left by earlier code is removed first. The failed
    // mount below must leave the archive unmounted too.
    platform::RomUnmount();
    platform::RomFile f;
    EXPECT_FALSE(f.Open("ROM:/anything"));
    EXPECT_FALSE(platform::RomMount("/nonexistent/vk-rom-dir"));
    EXPECT_FALSE(platform::RomIsMounted());
}

TEST(Rom, NameLookup) {
    // The helper also provides the mount: the tests that use it open "ROM:" names without calling
    // RomMount.
    test::TempRomDir rom;
    ASSERT_TRUE(rom.Write("Data/Main.pak", "main"));
    ASSERT_TRUE(rom.Write("Data/Sub/Level.PAK", "level"));
    // The two names differ only in case, so this needs a host file system that tells them apart;
    // on another the second write would replace the first.
    ASSERT_TRUE(rom.Write("both/abc", "lower"));
    ASSERT_TRUE(rom.Write("both/ABC", "upper"));
    struct Case {
        const char* name;
        const char* path;
        const char* content;  // null: the open fails
    };
    // "Abc" matches neither file exactly and must find "ABC", although "abc" was written first:
    // the choice does not follow the order of creation. The path with ".." is refused even though
    // it would end inside the archive.
    const Case cases[] = {
        {"exact", "ROM:/Data/Main.pak", "main"},
        {"no leading slash", "ROM:Data/Main.pak", "main"},
        {"backslashes", "ROM:\\Data\\Main.pak", "main"},
        {"doubled separators", "ROM://Data//./Main.pak", "main"},
        {"case fallback on the file", "ROM:/Data/MAIN.PAK", "main"},
        {"case fallback on every part", "ROM:/data/sub/level.pak", "level"},
        {"exact name wins over another case", "ROM:/both/ABC", "upper"},
        {"fallback picks a stable match", "ROM:/both/Abc", "upper"},
        {"missing file", "ROM:/Data/None.pak", nullptr},
        {"missing directory", "ROM:/Nope/Main.pak", nullptr},
        {"a directory is not a file", "ROM:/Data", nullptr},
        {"climbing out", "ROM:/Data/../Data/Main.pak", nullptr},
        {"no prefix", "/Data/Main.pak", nullptr},
        {"root only", "ROM:/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::RomFile f;
        bool ok = f.Open(c.path);
        EXPECT_EQ(ok, c.content != nullptr);
        // A failed open has nothing to read, and an unexpected success has no content to compare,
        // so both end the row here.
        if (!ok || !c.content) continue;
        char buf[16] = {};
        uint32_t got = 0;
        // The buffer is larger than any content in the table, so `got` gives the file's real
        // length and a short read still counts as success.
        ASSERT_TRUE(f.Read(buf, sizeof(buf), &got));
        EXPECT_EQ(std::string(buf, got), c.content);
    }
}

TEST(Rom, ReadsSeeksAndShortReadAtTheEnd) {
    test::TempRomDir rom;
    std::vector<uint8_t> bytes = test::PatternBytes(1000);
    ASSERT_TRUE(rom.Write("f.bin", bytes));
    platform::RomFile f;
    ASSERT_TRUE(f.Open("ROM:/f.bin"));
    uint64_t size = 0;
    ASSERT_TRUE(f.GetSize(&size));
    EXPECT_EQ(size, 1000u);

    std::vector<uint8_t> buf(2000);
    uint32_t got = 0;
    // From 990 only 10 of the 1000 bytes remain, so a read of 64 returns 10 and leaves the
    // position at 1000.
    ASSERT_TRUE(f.Seek(990));
    ASSERT_TRUE(f.Read(buf.data(), 64, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(0, std::memcmp(buf.data(), bytes.data() + 990, 10));
    EXPECT_EQ(f.GetPosition(), 1000u);

    // Seeking past the end is allowed. The read there succeeds with 0 bytes, so callers must look
    // at `got` and not only at the result.
    ASSERT_TRUE(f.Seek(5000));
    ASSERT_TRUE(f.Read(buf.data(), 64, &got));
    EXPECT_EQ(got, 0u);

    ASSERT_TRUE(f.Seek(0));
    ASSERT_TRUE(f.Read(buf.data(), 2000, &got));
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(0, std::memcmp(buf.data(), bytes.data(), 1000));

    // After Close, Read and GetSize report failure, unlike the read at the end of the file, which
    // succeeds with nothing.
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Read(buf.data(), 1, &got));
    EXPECT_FALSE(f.GetSize(&size));
}

TEST(Rom, OpenFilesOutliveTheMount) {
    test::TempRomDir rom;
    ASSERT_TRUE(rom.Write("a.txt", "abc"));
    platform::RomFile f;
    ASSERT_TRUE(f.Open("ROM:/a.txt"));
    // The mount is needed only to find a name. The file that is already open keeps reading, while
    // a new open of the same name fails.
    platform::RomUnmount();
    char buf[3];
    uint32_t got = 0;
    EXPECT_TRUE(f.Read(buf, 3, &got));
    EXPECT_EQ(got, 3u);
    platform::RomFile g;
    EXPECT_FALSE(g.Open("ROM:/a.txt"));
}

// Names that are not regular files are refused at once: a FIFO must not block the open (it would
// wait for a writer for ever), whether it is named exactly, found by the case fallback or
// reached through a link. An open still blocked after a generous bound is released by opening
// the FIFO's other end and reported as the failure it is.
TEST(Rom, FifosAndDevicesAreRefusedWithoutBlocking) {
    test::TempRomDir rom;
    ASSERT_TRUE(rom.Write("Data/Real.pak", "real"));
    const std::string fifo = rom.Path() + "/Data/Main.pak";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The target is relative to the link's own directory, so it leads to Data/Main.pak, the FIFO.
    ASSERT_EQ(::symlink("Main.pak", (rom.Path() + "/Data/Link.pak").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (rom.Path() + "/Data/Null.pak").c_str()), 0);
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"FIFO by its exact name", "ROM:/Data/Main.pak"},
        {"FIFO found by the case fallback", "ROM:/data/MAIN.PAK"},
        {"link to the FIFO", "ROM:/Data/Link.pak"},
        {"link to a character device", "ROM:/Data/Null.pak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        // Starts as true, the failing value, so only a result stored by the thread can let the row
        // pass.
        bool opened = true;
        // The open runs on its own thread so that the test can notice a block instead of hanging
        // with it. It is called outside the lock, which the waiting side needs.
        std::thread opener([&] {
            platform::RomFile f;
            const bool ok = f.Open(c.path);
            std::lock_guard<std::mutex> guard(lock);
            opened = ok;
            done = true;
            changed.notify_all();
        });
        bool blocked = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            // wait_for returns the value of the condition, so `blocked` is true only if the thread
            // is still not done after 20 seconds. An open that finished before the wait began is
            // seen at once.
            blocked = !changed.wait_for(guard, std::chrono::seconds(20), [&] { return done; });
        }
        if (blocked) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked open return
            // The thread uses this row's locals, and destroying a thread that was not joined ends
            // the program, so it is joined before the row is left.
            opener.join();
            // A non-blocking open for writing fails when the FIFO has no reader, so there may be
            // no descriptor to close.
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "the open blocked on a file that is not a regular file";
            continue;
        }
        opener.join();
        EXPECT_FALSE(opened);
    }
    // A regular file still opens and reads after the non-blocking open.
    platform::RomFile f;
    ASSERT_TRUE(f.Open("ROM:/Data/Real.pak"));
    char buf[8] = {};
    uint32_t got = 0;
    ASSERT_TRUE(f.Read(buf, sizeof(buf), &got));
    EXPECT_EQ(std::string(buf, got), "real");
}

}  // namespace
