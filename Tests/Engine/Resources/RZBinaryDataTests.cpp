// Binary-data resources: the size with the package, the bytes on demand, invalid sizes.
#include <gtest/gtest.h>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZBinaryData.h"
#include "TexResTestEnv.h"

namespace {

constexpr uint32_t kBinaryLib = 22;

// The streamed chunk: size sub-chunk, then data sub-chunk of `bytes` bytes.
std::vector<uint8_t> DataChunk(uint32_t size, uint32_t bytes) {
    tools::PakWriter w;
    w.Begin(0, 1);
    w.Begin(0, 1);
    w.U32(size);
    w.End();
    w.Begin(1, 1);
    for (uint32_t i = 0; i < bytes; ++i) w.U8(uint8_t(i * 3 + 1));
    w.End();
    w.End();
    return w.Data();
}

bool LoadData(RZBinaryData& r, const std::vector<uint8_t>& chunk) {
    BUMemStream s;
    s.Open(const_cast<uint8_t*>(chunk.data()), uint32_t(chunk.size()), BUStream::kAcc_Read);
    LDChunk c, first;
    if (!c.Read(s) || !c.ReadSub(first, s)) return false;
    return r.LoadDiscardableData(c, s, 0);
}

}  // namespace

TEST(RZBinaryData, SizeAndData) {
    struct Case {
        const char* name;
        uint32_t size;        // declared in the body
        uint32_t dataBytes;   // present in the streamed chunk
        bool sizeOk, dataOk;
    };
    const Case cases[] = {
        {"33 bytes", 33, 33, true, true},
        {"empty", 0, 0, true, true},
        {"data sub-chunk shorter than the size", 40, 39, true, false},
        {"longer data: the size is read", 8, 64, true, true},
        {"size above the limit: damage, the library fails", RZBinaryData::kMaxSize + 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TexResEnv e;
        ASSERT_EQ(e.LoadOne(kBinaryLib, "Blob", 1, tools::BinaryDataBody(c.size)), c.sizeOk);
        RZBinaryData* b = e.Find<RZBinaryData>(kRes_BinaryData, "Blob");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetSize(), c.sizeOk ? c.size : 0u);
        if (!c.sizeOk) continue;
        EXPECT_EQ(LoadData(*b, DataChunk(c.size, c.dataBytes)), c.dataOk);
        EXPECT_EQ(b->GetData() != nullptr, c.dataOk);
        if (!c.dataOk) continue;
        for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(b->GetData()[i], uint8_t(i * 3 + 1));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->GetData()) % 32, 0u);
        // Unloading and loading again gives a fresh buffer with the same bytes.
        b->UnloadDiscardableData();
        EXPECT_EQ(b->GetData(), nullptr);
        ASSERT_TRUE(LoadData(*b, DataChunk(c.size, c.dataBytes)));
        for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(b->GetData()[i], uint8_t(i * 3 + 1));
        b->UnloadDiscardableData();
    }
}

// A body without its size sub-chunk is damage: the library fails.
TEST(RZBinaryData, MissingSizeSubChunk) {
    test::TexResEnv e;
    EXPECT_FALSE(e.LoadOne(kBinaryLib, "NoSize", 1, {}));
}
