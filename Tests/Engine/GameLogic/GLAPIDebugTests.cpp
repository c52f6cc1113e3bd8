// The debug table: versions, bounded debug variables, and debug binary files on T: (the slot
// table, padding to 4 bytes, handles that name no file, names that would leave the folder).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIDebug.h"
#include "Support/TempRomDir.h"

namespace {

std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(APIDebugTable, VersionsAndVariables) {
    uint32_t major = 0, minor = 0, build = 0;
    GLAPIDebug::EngineGetFullVersion(&major, &minor, nullptr);
    EXPECT_EQ(major, 6u);
    EXPECT_EQ(minor, 14u);
    GLAPIDebug::EngineGetFullVersion(nullptr, nullptr, &build);
    EXPECT_EQ(build, 1623u);
    GLAPIDebug::EngineGetAPIVersion(&major, &minor);
    EXPECT_EQ(major, 10u);
    EXPECT_EQ(minor, 9u);
    struct Case {
        uint32_t index;
        uint32_t want;
    };
    const Case cases[] = {{0, 11}, {50, 12}, {51, 13}, {52, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        GLAPIDebug::SetDebugVar(c.index, c.want == 0 ? 99 : c.want);
        EXPECT_EQ(GLAPIDebug::GetDebugVar(c.index), c.want);
    }
    EXPECT_EQ(GLAPIDebug::GetLargestFreeNodeSize(MemoryHeaps_e(-1)), 0u);
    EXPECT_EQ(GLAPIDebug::EngineGetBuild(), 3u);
}

TEST(APIDebugTable, BinaryFilesArePaddedAndBounded) {
    test::TempRomDir rom;
    ASSERT_EQ(::mkdir((rom.Path() + "/Debug").c_str(), 0755), 0);
    const uint32_t h = GLAPIDebug::OpenBinFile("T:/five.bin", kGLBinFile_Write);
    ASSERT_EQ(h >> 16, 0xFABDu);
    EXPECT_EQ(GLAPIDebugWriteBinFile(h, "abcde", 5), 5u);
    GLAPIDebug::CloseBinFile(h);
    EXPECT_EQ(ReadHost(rom.Path() + "/Debug/five.bin"), std::string("abcde   "));

    // Read back through a read handle.
    const uint32_t r = GLAPIDebug::OpenBinFile("T:five.bin", kGLBinFile_Read);
    ASSERT_NE(r, 0u);
    char back[9] = {};
    GLAPIDebug::ReadBinFile(r, back, 8);
    EXPECT_STREQ(back, "abcde   ");
    GLAPIDebug::CloseBinFile(r);

    // Ten files at once; the eleventh open answers 0; closing one frees its slot.
    std::vector<uint32_t> open;
    for (int i = 0; i < 10; ++i) {
        const uint32_t f = GLAPIDebug::OpenBinFile(("T:/f" + std::to_string(i) + ".bin").c_str(), kGLBinFile_Write);
        ASSERT_NE(f, 0u);
        open.push_back(f);
    }
    EXPECT_EQ(GLAPIDebug::OpenBinFile("T:/eleventh.bin", kGLBinFile_Write), 0u);
    // Handles that name no file change nothing.
    for (uint32_t bad : {0xFABD000Au, 0xFABDFFFFu, 0x12340003u}) {
        SCOPED_TRACE(bad);
        GLAPIDebug::CloseBinFile(bad);
        EXPECT_EQ(GLAPIDebugWriteBinFile(bad, "x", 1), 0u);
    }
    EXPECT_EQ(GLAPIDebug::OpenBinFile("T:/eleventh.bin", kGLBinFile_Write), 0u);
    GLAPIDebug::CloseBinFile(open[3]);
    const uint32_t again = GLAPIDebug::OpenBinFile("T:/eleventh.bin", kGLBinFile_Write);
    EXPECT_EQ(again & 0xFFFFu, 3u);
    open[3] = again;
    for (uint32_t f : open) GLAPIDebug::CloseBinFile(f);
}

TEST(APIDebugTable, NamesThatWouldLeaveTheFolderAreRefused) {
    test::TempRomDir rom;
    ASSERT_EQ(::mkdir((rom.Path() + "/Debug").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((rom.Path() + "/outside").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((rom.Path() + "/outside").c_str(), (rom.Path() + "/Debug/link").c_str()), 0);
    ASSERT_EQ(::symlink((rom.Path() + "/outside/target.bin").c_str(), (rom.Path() + "/Debug/file.bin").c_str()), 0);
    const char* const refused[] = {
        "T:/../escape.bin", "T:/a/../../escape.bin", "T://abs.bin", "D:/data.bin", "T:/link/x.bin",
        "T:/file.bin",      "T:/",                   "T:/sp ace.bin", nullptr,      "T:/..",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name != nullptr ? name : "null");
        EXPECT_EQ(GLAPIDebug::OpenBinFile(name, kGLBinFile_Write), 0u);
    }
    const std::string longName = "T:/" + std::string(201, 'a');
    EXPECT_EQ(GLAPIDebug::OpenBinFile(longName.c_str(), kGLBinFile_Write), 0u);
    struct stat st;
    EXPECT_NE(::lstat((rom.Path() + "/escape.bin").c_str(), &st), 0);
    EXPECT_NE(::lstat((rom.Path() + "/outside/target.bin").c_str(), &st), 0);
    EXPECT_NE(::lstat((rom.Path() + "/outside/x.bin").c_str(), &st), 0);
}

}  // namespace
