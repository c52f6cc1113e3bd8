// The tools' host files: a write replaces whatever lies at the name (a FIFO, a link out of the
// directory) without blocking on it or writing through it; a read takes regular files only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tools/Lib/PakWriter/HostFile.h"

namespace {

// A directory of its own for each test, removed afterwards.
class HostFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string;
        // afterwards it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "vk-hostfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
        std::filesystem::create_directory(mDir + "/dir");
        // Lies beside dir, so a link in dir can lead out of it through "../outside".
        std::filesystem::create_directory(mDir + "/outside");
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::string Text(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string mDir;
};

TEST_F(HostFileTest, WriteReplacesWhatLiesAtTheName) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and get the test's
        // directory as an argument.
        void (*prepare)(const std::string& dir);
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}},
        {"an older file", [](const std::string& d) { std::ofstream(d + "/dir/out.bin") << "older and longer"; }},
        {"a FIFO", [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/dir/out.bin").c_str(), 0644), 0); }},
        {"a link out of the directory",
         [](const std::string& d) {
             std::ofstream(d + "/outside/target") << "keep";
             // A relative link is resolved from the directory holding it, so this one leads from
             // dir to the target in outside.
             ASSERT_EQ(::symlink("../outside/target", (d + "/dir/out.bin").c_str()), 0);
         }},
        {"a dangling link out of the directory",
         [](const std::string& d) { ASSERT_EQ(::symlink("../outside/made", (d + "/dir/out.bin").c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mDir + "/dir/out.bin";
        // Clears the previous case's file, since mkfifo and symlink fail on a name that exists.
        // Removing a link would not touch its target.
        std::filesystem::remove(path);
        c.prepare(mDir);
        ASSERT_TRUE(tools::WriteHostFile(path, std::string("new")));
        struct stat st;
        // lstat looks at the name itself. stat would follow a link that was left in place and
        // report its regular target.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(Text(path), "new");
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(std::filesystem::exists(mDir + "/outside/made"));
        // The target exists only from the fourth case on and is not removed, so the last case
        // checks it again.
        if (std::filesystem::exists(mDir + "/outside/target")) EXPECT_EQ(Text(mDir + "/outside/target"), "keep");
        // Nothing but the file is left in the directory (no temporary file).
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDir + "/dir"), {}), 1);
    }
}

TEST_F(HostFileTest, WriteRefusesDirectoriesAndMissingDirectories) {
    EXPECT_FALSE(tools::WriteHostFile(mDir + "/dir", std::string("x")));
    EXPECT_FALSE(tools::WriteHostFile(mDir + "/missing/out.bin", std::string("x")));
    // The trailing slash names the same existing directory and must be refused like the plain
    // form.
    EXPECT_FALSE(tools::WriteHostFile(mDir + "/dir/", std::string("x")));
    EXPECT_TRUE(std::filesystem::is_directory(mDir + "/dir"));
}

TEST_F(HostFileTest, ReadTakesRegularFilesOnly) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(mDir + "/dir/file") << "bytes";
    ASSERT_EQ(::mkfifo((mDir + "/dir/fifo").c_str(), 0644), 0);
    // The link points to a readable regular file beside it, so a refusal can only come from its
    // being a link.
    ASSERT_EQ(::symlink("file", (mDir + "/dir/link").c_str()), 0);
    struct Case {
        const char* name;
        bool ok;
    };
    // The FIFO has no writer, so a read that opened it in blocking mode would hang here. "."
    // stands for the directory itself.
    const Case cases[] = {{"file", true}, {"fifo", false}, {"link", false}, {"missing", false}, {".", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(tools::ReadHostFile(mDir + "/dir/" + c.name, bytes), c.ok);
        if (c.ok) EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bytes");
    }
}

}  // namespace
