// Streamed files: block sizes, block reads at and past the end, the header read at open, and
// missing files with and without the "may fail" mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOBuffer.h"
#include "StreamingFixture.h"

namespace {

using test::StreamingTest;

constexpr uint32_t kBlock = 0x20000;

class STFileTest : public StreamingTest {
protected:
    // A file object opened on the test thread (no stream uses it, so no worker touches it).
    STFile* Open(const char* path) {
        STFile* f = Mgr()->RequestFileAccess(path, kSTOpen_Read, 0);
        EXPECT_EQ(f->Open(kSTOpen_Read), kSTIOError_None);
        EXPECT_EQ(f->ReadFileHeader(), kSTIOError_None);
        f->MarkOpen();
        return f;
    }
};

TEST_F(STFileTest, BlockReadsOfAFileOfOneAndAHalfBlocks) {
    std::vector<uint8_t> bytes = WriteData("f.bin", 0x30000);
    STFile* f = Open("L:/f.bin");
    EXPECT_EQ(f->GetSize(), 0x30000u);
    EXPECT_EQ(f->GetBlockSize(), kBlock);
    EXPECT_EQ(f->GetDataReadSize(0), kBlock);
    EXPECT_EQ(f->GetDataReadSize(0x20000), 0x10000u);
    EXPECT_EQ(f->GetDataReadSize(0x30000), 0u);
    EXPECT_TRUE(f->IsOffsetAvailable(5));  // block 0 stays in a block buffer after the open
    EXPECT_FALSE(f->IsOffsetAvailable(0x20000));

    STIOBuffer buffer;
    buffer.muiCapacity = kBlock;
    ASSERT_TRUE(buffer.AllocData());
    STIOBuffer* b = &buffer;
    EXPECT_EQ(f->ReadInternal(b, 0x2FFFF), kSTIOError_None);
    EXPECT_EQ(buffer.GetOffset(), 0x20000u);
    EXPECT_EQ(buffer.GetDataSize(), 0x10000u);
    EXPECT_EQ(0, std::memcmp(buffer.mpData, bytes.data() + 0x20000, 0x10000));

    // Block 0 is served from the file's block buffer.
    EXPECT_EQ(f->ReadInternal(b, 10), kSTIOError_None);
    EXPECT_EQ(buffer.GetOffset(), 0u);
    EXPECT_EQ(0, std::memcmp(buffer.mpData, bytes.data(), kBlock));

    // At the end of the file: nothing read.
    uint8_t tiny[8];
    uint32_t count = sizeof(tiny);
    EXPECT_EQ(f->Read(tiny, 0x30000, count), kSTIOError_None);
    EXPECT_EQ(count, sizeof(tiny));

    // Without a buffer the caller borrows one of the file's block buffers.
    STIOBuffer* borrowed = nullptr;
    EXPECT_EQ(f->ReadInternal(borrowed, 0x20010), kSTIOError_None);
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->GetOffset(), 0x20000u);
    EXPECT_EQ(borrowed->GetRefCount(), 2);
    STFile::GiveBackBlockBuffer(borrowed);
    EXPECT_EQ(borrowed->GetRefCount(), 1);

    uint32_t written = 4;
    EXPECT_EQ(f->Write(tiny, 0, written), kSTIOError_NotSupported);
    EXPECT_EQ(written, 0u);
    Mgr()->UnregisterFileAccess(f);
}

TEST_F(STFileTest, BlockAtTheEndOfAWholeBlockFileIsEmpty) {
    WriteData("two.bin", 2 * kBlock);
    STFile* f = Open("L:/two.bin");
    STIOBuffer buffer;
    buffer.muiCapacity = kBlock;
    ASSERT_TRUE(buffer.AllocData());
    STIOBuffer* b = &buffer;
    EXPECT_EQ(f->ReadInternal(b, 2 * kBlock), kSTIOError_None);
    EXPECT_EQ(buffer.GetOffset(), 2u * kBlock);
    EXPECT_EQ(buffer.GetDataSize(), 0u);
    Mgr()->UnregisterFileAccess(f);
}

// The decompression step copies an uncompressed block, at most the size asked for, and
// produces nothing for a file marked compressed (size left as given).
TEST_F(STFileTest, DecompressBufferCopiesUncompressedBlocksOnly) {
    std::vector<uint8_t> bytes = WriteData("d.bin", 0x300);
    STFile* f = Open("L:/d.bin");
    STIOBuffer* source = nullptr;
    ASSERT_EQ(f->ReadInternal(source, 0), kSTIOError_None);
    ASSERT_EQ(source->GetDataSize(), 0x300u);
    struct Case {
        const char* name;
        uint8_t compressed;
        uint32_t size;
        uint32_t expectSize;
        uint32_t expectCopied;
    };
    const Case cases[] = {
        {"whole block fits", 0, 0x400, 0x300, 0x300},
        {"target smaller than the block", 0, 0x100, 0x100, 0x100},
        {"compressed file", 1, 0x400, 0x400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STFile::STFileInitParams params{f->GetSize(), f->GetBlockSize(), c.compressed};
        f->SetFileInitParams(params);
        EXPECT_EQ(f->IsCompressed(), c.compressed != 0);
        std::vector<uint8_t> target(0x400, 0xEE);
        uint32_t size = c.size;
        EXPECT_EQ(f->DecompressBuffer(source, reinterpret_cast<char*>(target.data()), size), kSTIOError_None);
        EXPECT_EQ(size, c.expectSize);
        EXPECT_EQ(0, std::memcmp(target.data(), bytes.data(), c.expectCopied));
        EXPECT_EQ(target[c.expectCopied], 0xEE);
    }
    STFile::GiveBackBlockBuffer(source);
    Mgr()->UnregisterFileAccess(f);
}

TEST_F(STFileTest, EmptyFileKeepsBlockSizeZero) {
    WriteData("empty.bin", 0);
    STFile* f = Open("L:/empty.bin");
    EXPECT_EQ(f->GetSize(), 0u);
    EXPECT_EQ(f->GetBlockSize(), 0u);
    Mgr()->UnregisterFileAccess(f);
}

TEST_F(STFileTest, MissingFileWithMayFailReturnsOpenFailed) {
    STFile* f = Mgr()->RequestFileAccess("L:/missing.bin", kSTOpen_Read, 0);
    EXPECT_EQ(f->Open(kSTOpen_Read | kSTOpen_MayFail), kSTIOError_OpenFailed);
    EXPECT_EQ(f->GetStatus(), kSTIOError_OpenFailed);
    EXPECT_FALSE(f->IsOpen());
    Mgr()->UnregisterFileAccess(f);
}

using STFileDeathTest = STFileTest;

// Without the "may fail" mode a missing card file stops the system, naming the path; the size
// of the unopened file is never asked.
TEST_F(STFileDeathTest, MissingFileIsFatalNamingThePath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    STFile* f = Mgr()->RequestFileAccess("L:/nowhere/gone.bin", kSTOpen_Read, 0);
    EXPECT_DEATH(f->Open(kSTOpen_Read), "cannot open file: ROM:/Data/nowhere/gone.bin");
    Mgr()->UnregisterFileAccess(f);
}

}  // namespace
