// The "ROM:" archive over a host directory: mounting, name lookup and reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Fs/Rom.h"
#include "Support/TempRomDir.h"

namespace {

TEST(Rom, NothingOpensWithoutAMount) {
    platform::RomUnmount();
    platform::RomFile f;
    EXPECT_FALSE(f.Open("ROM:/anything"));
    EXPECT_FALSE(platform::RomMount("/nonexistent/vk-rom-dir"));
    EXPECT_FALSE(platform::RomIsMounted());
}

TEST(Rom, NameLookup) {
    test::TempRomDir rom;
    ASSERT_TRUE(rom.Write("Data/Main.pak", "main"));
    ASSERT_TRUE(rom.Write("Data/Sub/Level.PAK", "level"));
    ASSERT_TRUE(rom.Write("both/abc", "lower"));
    ASSERT_TRUE(rom.Write("both/ABC", "upper"));
    struct Case {
        const char* name;
        const char* path;
        const char* content;  // null: the open fails
    };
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
        if (!ok || !c.content) continue;
        char buf[16] = {};
        uint32_t got = 0;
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
    ASSERT_TRUE(f.Seek(990));
    ASSERT_TRUE(f.Read(buf.data(), 64, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(0, std::memcmp(buf.data(), bytes.data() + 990, 10));
    EXPECT_EQ(f.GetPosition(), 1000u);

    ASSERT_TRUE(f.Seek(5000));
    ASSERT_TRUE(f.Read(buf.data(), 64, &got));
    EXPECT_EQ(got, 0u);

    ASSERT_TRUE(f.Seek(0));
    ASSERT_TRUE(f.Read(buf.data(), 2000, &got));
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(0, std::memcmp(buf.data(), bytes.data(), 1000));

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
    platform::RomUnmount();
    char buf[3];
    uint32_t got = 0;
    EXPECT_TRUE(f.Read(buf, 3, &got));
    EXPECT_EQ(got, 3u);
    platform::RomFile g;
    EXPECT_FALSE(g.Open("ROM:/a.txt"));
}

}  // namespace
