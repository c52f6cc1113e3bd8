// Arrays inside parameter blocks: self-relative table, stride, bounds and nested offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLArgBlockArray.h"

namespace {

struct Action {
    uint32_t uiWords[5];  // the fifth word holds a u16 offset to the action's argument block
};

// Writes a little-endian value into a byte buffer.
template <class T>
void Put(std::vector<uint8_t>& blob, size_t at, T value) {
    std::memcpy(blob.data() + at, &value, sizeof(T));
}

TEST(GLArgBlockArray, ElementsAtStrideFromTheTable) {
    // Header at 8: table at 8 + 16 = 24, stride 24, three elements, arguments after them.
    std::vector<uint8_t> blob(256, 0);
    Put<uint16_t>(blob, 8, 16);
    Put<uint16_t>(blob, 10, 3);
    Put<uint32_t>(blob, 24, 24);
    for (uint32_t i = 0; i < 3; ++i) {
        const size_t element = 24 + i * 24;
        if (i > 0) Put<uint32_t>(blob, element, 24);
        Put<uint32_t>(blob, element + 4, 100 + i);
        // Fifth word at element + 16: offset to an argument block at 200 + 8 * i.
        const size_t field = element + 16;
        Put<uint16_t>(blob, field, uint16_t(200 + 8 * i - field));
        Put<uint32_t>(blob, 200 + 8 * i, 0xA0 + i);
    }
    const auto* array = reinterpret_cast<const GLArgBlockArray<Action>*>(blob.data() + 8);
    ASSERT_EQ(array->GetCount(), 3u);
    EXPECT_EQ(array->GetStride(), 24u);
    EXPECT_TRUE(array->IsInside(blob.data(), blob.data() + blob.size()));
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Action action;
        ASSERT_TRUE(array->GetElement(i, action));
        EXPECT_EQ(action.uiWords[1], 100 + i);
        const uint8_t* args = GLArgBlockArray<Action>::ResolveSelfOffset(array->GetElementData(i) + 16);
        uint32_t value;
        std::memcpy(&value, args, 4);
        EXPECT_EQ(value, 0xA0 + i);
    }
    Action none;
    EXPECT_FALSE(array->GetElement(3, none));
    EXPECT_EQ(array->GetElementData(3), nullptr);
}

TEST(GLArgBlockArray, BoundsCheck) {
    struct Case {
        const char* name;
        uint16_t offset;
        uint16_t count;
        uint32_t stride;
        size_t blobSize;
        bool inside;
    };
    const Case cases[] = {
        {"empty array", 4, 0, 0, 8, true},
        {"fits exactly", 4, 2, 20, 4 + 20 + 20, true},
        {"last element one byte short", 4, 2, 20, 4 + 20 + 20 - 1, false},
        {"table beyond the blob", 200, 1, 20, 64, false},
        {"huge stride", 4, 2, 0x10000000u, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blob(c.blobSize + 256, 0);
        Put<uint16_t>(blob, 0, c.offset);
        Put<uint16_t>(blob, 2, c.count);
        if (size_t(c.offset) + 4 <= blob.size()) Put<uint32_t>(blob, c.offset, c.stride);
        const auto* array = reinterpret_cast<const GLArgBlockArray<Action>*>(blob.data());
        EXPECT_EQ(array->IsInside(blob.data(), blob.data() + c.blobSize), c.inside);
    }
}

}  // namespace
