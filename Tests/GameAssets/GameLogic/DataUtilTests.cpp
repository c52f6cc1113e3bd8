// The parameter block fields of level objects: a float field that is not a finite number reads
// as the fallback and is told once per block and field in the "logic" channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "Platform/Os/Log.h"

namespace {

TEST(ParamFields, AFloatThatIsNotFiniteReadsAsTheFallbackToldOnce) {
    struct Case {
        const char* name;
        float stored;
        float expected;  // with the fallback 2.5
        size_t lines;
    };
    const Case cases[] = {
        {"finite", 1.25f, 1.25f, 0},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 2.5f, 1},
        {"infinite", std::numeric_limits<float>::infinity(), 2.5f, 1},
        {"minus infinite", -std::numeric_limits<float>::infinity(), 2.5f, 1},
    };
    // A block of its own per case: what was told is remembered by block and field.
    static uint8_t blocks[4][12];
    for (size_t k = 0; k < 4; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        uint8_t* block = blocks[k];
        const uint32_t size = sizeof blocks[k];
        std::memcpy(block, &size, 4);
        std::memcpy(block + 8, &c.stored, 4);
        std::vector<std::string> lines;
        platform::LogSetEnabled("logic", true);
        platform::LogSetSink([](const char* channel, const char* line, void* user) {
            if (std::string(channel) == "logic") static_cast<std::vector<std::string>*>(user)->push_back(line);
        }, &lines);
        const ParamFields fields(block);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(fields.F32(8, 2.5f), c.expected);
        EXPECT_EQ(fields.U32(8, 0) != 0, c.stored != 0.0f) << "the word itself stays readable";
        platform::LogSetSink(nullptr, nullptr);
        platform::LogSetEnabled("logic", false);
        ASSERT_EQ(lines.size(), c.lines);
        if (!lines.empty()) EXPECT_NE(lines[0].find("field 0x8"), std::string::npos) << lines[0];
    }
}

}  // namespace
