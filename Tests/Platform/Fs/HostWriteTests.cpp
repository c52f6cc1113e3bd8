// Host files opened for writing: created or emptied when the name holds a regular file or
// nothing; a FIFO (with or without a reader), a device or a directory is refused at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Platform/Fs/HostWrite.h"
#include "Support/TestTempDir.h"

namespace {

TEST(HostWrite, OnlyRegularFilesOrNothingAreOpened) {
    const testsupport::TestTempDir temp("HostWrite");
    ASSERT_FALSE(temp.Path().empty());
    const std::string existing = temp.File("existing.bin");
    {
        std::FILE* f = std::fopen(existing.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("old contents", f);
        std::fclose(f);
    }
    const std::string fifo = temp.File("fifo.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string readFifo = temp.File("read-fifo.bin");
    ASSERT_EQ(::mkfifo(readFifo.c_str(), 0644), 0);
    // A reader keeps the second FIFO open: a write open would succeed on it.
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct Case {
        const char* name;
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"absent", temp.File("new.bin"), true},
        {"regular file (emptied)", existing, true},
        {"FIFO without a reader", fifo, false},
        {"FIFO with a reader", readFifo, false},
        {"directory", temp.Path(), false},
        {"device", "/dev/null", false},
        {"missing directory", temp.File("no/such/x.bin"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        std::FILE* f = platform::HostFopenForWrite(c.path.c_str(), &why);
        EXPECT_EQ(f != nullptr, c.ok) << why;
        if (f) {
            std::fclose(f);
            struct stat st;
            ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, 0);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    std::string why;
    EXPECT_EQ(platform::HostOpenForWrite(fifo.c_str(), 0, &why), -1);
    EXPECT_EQ(why, "not a regular file");
    ::close(reader);
}

}  // namespace
