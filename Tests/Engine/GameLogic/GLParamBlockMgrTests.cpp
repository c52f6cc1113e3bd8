// Parameter blocks: loading from chunks, sharing by identifier, copies and releases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

using testsupport::ChunkBytes;
using tools::PakWriter;

// A parameter-block chunk: identifier, then a blob whose size word is `sizeWord` followed by
// `extra` bytes of payload (value i & 0xFF).
std::vector<uint8_t> BlockChunk(uint32_t type, uint32_t id, uint32_t sizeWord, uint32_t blobBytes) {
    // sizeWord and blobBytes are independent, so a chunk can claim more or less than it holds,
    // such as 41 in a blob of 40. blobBytes counts the size word too: 24 means the word and 20
    // payload bytes, which have the values 4 to 23.
    PakWriter w;
    w.Begin(type);
    w.U32(id);
    // A blob of fewer than 4 bytes has no room for the size word and is filled with zeros.
    if (blobBytes >= 4) {
        w.U32(sizeWord);
        for (uint32_t i = 4; i < blobBytes; ++i) w.U8(uint8_t(i));
    } else {
        w.Zeros(blobBytes);
    }
    w.End();
    return w.Data();
}

// Each test gets its own manager, so shared counts start at 0 and identifiers can be used again
// from test to test. Every successful Load adds a reference that the test has to give back through
// Release.
class ParamBlockTest : public ::testing::Test {
protected:
    void SetUp() override { GLParamBlock::StaticInit(); }

    // The result is null when the manager refuses the chunk, and ok, if given, receives the
    // manager's own answer. The stream lives only for this call, while the block goes on after it.
    GLParamBlock* Load(const std::vector<uint8_t>& bytes, bool unshared = false, bool* ok = nullptr) {
        ChunkBytes c(bytes);
        EXPECT_TRUE(c.IsOpen());
        GLParamBlock* out = nullptr;
        const bool result = mMgr.Load(c.Chunk(), c.Stream(), false, unshared, out);
        if (ok != nullptr) *ok = result;
        return out;
    }

    GLParamBlockMgr mMgr;
};

TEST_F(ParamBlockTest, SameIdentifierSharesOneBlockUntilTheLastRelease) {
    GLParamBlock* a = Load(BlockChunk(5009, 7, 24, 24));
    // The second load finds identifier 7 in the table and adds a reference to the block already
    // there instead of making another. The shared count therefore counts blocks, not references.
    GLParamBlock* b = Load(BlockChunk(5009, 7, 24, 24));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(a->GetSize(), 24u);
    EXPECT_EQ(mMgr.GetSharedCount(), 1u);
    // The first release only lowers the count from 2 to 1, so the block can still be found and b
    // stays valid. The last release takes it out of the table.
    mMgr.Release(a);
    EXPECT_EQ(mMgr.FindShared(7), b);
    EXPECT_EQ(b->GetRefCount(), 1u);
    mMgr.Release(b);
    EXPECT_EQ(mMgr.FindShared(7), nullptr);
    EXPECT_EQ(mMgr.GetSharedCount(), 0u);
    EXPECT_TRUE(mMgr.Validate());
}

TEST_F(ParamBlockTest, ReleaseUnlinksABlockThatIsNotFirstInItsBucket) {
    // 7 and 7 + 509 share a bucket; the later one is at its head.
    GLParamBlock* first = Load(BlockChunk(5009, 7, 16, 16));
    GLParamBlock* second = Load(BlockChunk(5009, 7 + 509, 16, 16));
    ASSERT_NE(first, second);
    EXPECT_TRUE(mMgr.Validate());
    // This block has another one in front of it in the bucket, so removing it must mend the link
    // of its neighbour and leave the head alone. The later block must still be found afterwards.
    mMgr.Release(first);
    EXPECT_EQ(mMgr.FindShared(7), nullptr);
    EXPECT_EQ(mMgr.FindShared(7 + 509), second);
    EXPECT_TRUE(mMgr.Validate());
    mMgr.Release(second);
    EXPECT_EQ(mMgr.GetSharedCount(), 0u);
}

TEST_F(ParamBlockTest, ChunkShapes) {
    // A chunk is accepted if its type is 5009 or 3201 and, where the blob is large enough to carry
    // data, its size word lies between 4 and the blob size. Blobs of 12 bytes are accepted but
    // give a block without data; 13 bytes are the first to give some.
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t sizeWord;
        uint32_t blobBytes;
        bool ok;       // Load's answer
        bool data;     // block has data
    };
    const Case cases[] = {
        {"type 5009", 5009, 20, 20, true, true},
        {"type 3201", 3201, 20, 20, true, true},
        {"type 5008 refused", 5008, 20, 20, false, false},
        {"12 blob bytes: no data", 5009, 12, 12, true, false},
        {"13 blob bytes: data", 5009, 13, 13, true, true},
        {"size word below the blob", 5009, 16, 40, true, true},
        {"size word beyond the blob", 5009, 41, 40, false, false},
        {"size word below 4", 5009, 3, 40, false, false},
        {"size word 0", 5009, 0, 40, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        GLParamBlock* block = Load(BlockChunk(c.type, 0xFFFFFFFFu, c.sizeWord, c.blobBytes), false, &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(block != nullptr, c.ok);
        if (block != nullptr) {
            EXPECT_EQ(block->GetData() != nullptr, c.data);
            if (c.data) {
                // The size comes from the size word, not from the blob: a word of 16 in a blob of
                // 40 gives a block of 16.
                EXPECT_EQ(block->GetSize(), c.sizeWord);
            }
            mMgr.Release(block);
        }
    }
    EXPECT_EQ(mMgr.GetSharedCount(), 0u);
}

TEST_F(ParamBlockTest, RefusedSharedBlockLeavesNoTableEntry) {
    bool ok = true;
    // The size word of 99 exceeds the 20 blob bytes. An entry left behind for 9 would hand the
    // refused block to the next load of that identifier.
    EXPECT_EQ(Load(BlockChunk(5009, 9, 99, 20), false, &ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mMgr.FindShared(9), nullptr);
    EXPECT_TRUE(mMgr.Validate());
}

TEST_F(ParamBlockTest, UnsharedLoadIgnoresTheIdentifier) {
    // With the unshared flag the identifier in the chunk is replaced by kUnshared. Both blocks
    // stay out of the table and each needs its own release.
    GLParamBlock* a = Load(BlockChunk(5009, 7, 16, 16), true);
    GLParamBlock* b = Load(BlockChunk(5009, 7, 16, 16), true);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetId(), GLParamBlock::kUnshared);
    EXPECT_EQ(mMgr.GetSharedCount(), 0u);
    mMgr.Release(a);
    mMgr.Release(b);
}

TEST_F(ParamBlockTest, CopyShallowAndDeep) {
    GLParamBlock* source = Load(BlockChunk(5009, 0xFFFFFFFFu, 20, 20));
    ASSERT_NE(source, nullptr);
    // A null source gives null in both modes and is no error.
    EXPECT_EQ(mMgr.Copy(nullptr, false), nullptr);
    EXPECT_EQ(mMgr.Copy(nullptr, true), nullptr);

    // A shallow copy is the same block with one more reference, so a change through one pointer
    // shows through the other. A deep copy has its own data and starts with a count of 1.
    GLParamBlock* shallow = mMgr.Copy(source, false);
    EXPECT_EQ(shallow, source);
    EXPECT_EQ(source->GetRefCount(), 2u);

    GLParamBlock* deep = mMgr.Copy(source, true);
    ASSERT_NE(deep, nullptr);
    EXPECT_NE(deep, source);
    EXPECT_NE(deep->GetData(), source->GetData());
    EXPECT_EQ(deep->GetRefCount(), 1u);
    EXPECT_EQ(std::memcmp(deep->GetData(), source->GetData(), 20), 0);
    // Changing one byte of the deep copy must leave the source as it was, so the two now differ.
    static_cast<uint8_t*>(deep->GetData())[10] ^= 0xFF;
    EXPECT_NE(std::memcmp(deep->GetData(), source->GetData(), 20), 0);

    mMgr.Release(source);
    EXPECT_EQ(source->GetRefCount(), 1u);  // the shallow copy's reference remains
    mMgr.Release(shallow);
    mMgr.Release(deep);
}

TEST_F(ParamBlockTest, CreateAndSetParamBlock) {
    // The first four bytes hold the total length, low byte first, and count themselves: 4 + 8 =
    // 12. The block keeps a copy, so its data pointer differs from this array.
    uint8_t data[12] = {12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    GLParamBlock* block = nullptr;
    mMgr.Create(data, block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetSize(), 12u);
    EXPECT_NE(block->GetData(), static_cast<void*>(data));

    const uint8_t zeroSize[8] = {0, 0, 0, 0, 9, 9, 9, 9};
    EXPECT_FALSE(block->SetParamBlock(zeroSize));  // size 0: unchanged
    EXPECT_EQ(block->GetSize(), 12u);
    const uint8_t bigger[16] = {16, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    // The new data may be longer than the old: the block goes from 12 to 16 bytes. Null is
    // accepted as well and leaves the block without data.
    EXPECT_TRUE(block->SetParamBlock(bigger));
    EXPECT_EQ(std::memcmp(block->GetData(), bigger, 16), 0);
    EXPECT_TRUE(block->SetParamBlock(nullptr));
    EXPECT_EQ(block->GetData(), nullptr);
    mMgr.Release(block);

    GLParamBlock* empty = nullptr;
    // Null data still makes a block, which has to be released like any other.
    mMgr.Create(nullptr, empty);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetData(), nullptr);
    mMgr.Release(empty);
    mMgr.Release(nullptr);
}

TEST_F(ParamBlockTest, LoadLeavesTheStreamAtTheChunkEnd) {
    // Two blocks in a row inside a parent: after each Load the parent's next sub-chunk opens.
    PakWriter w;
    w.Begin(1);
    // The repeated 3 must give the same block twice, and 4 a different one. Each blob is 20 bytes:
    // the size word and 16 zeros.
    for (uint32_t id : {3u, 3u, 4u}) {
        w.Begin(5009);
        w.U32(id);
        w.U32(20);
        w.Zeros(16);
        w.End();
    }
    // The manager refuses this type, so the loop also shows that a refused chunk does not stop the
    // reading of its parent.
    w.Begin(77);
    w.End();
    w.End();
    ChunkBytes c(w.Data());
    LDChunk sub;
    std::vector<GLParamBlock*> blocks;
    while (c.Chunk().ReadSub(sub, c.Stream())) {
        GLParamBlock* out = nullptr;
        if (mMgr.Load(sub, c.Stream(), false, false, out)) {
            blocks.push_back(out);
        } else {
            EXPECT_EQ(sub.GetType(), 77u);
        }
    }
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], blocks[1]);
    EXPECT_NE(blocks[0], blocks[2]);
    // The first block is in the list twice and is released twice, which matches its two
    // references.
    for (GLParamBlock* b : blocks) mMgr.Release(b);
    EXPECT_EQ(mMgr.GetSharedCount(), 0u);
}

}  // namespace
