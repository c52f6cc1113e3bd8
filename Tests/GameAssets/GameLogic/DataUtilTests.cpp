// The parameter block fields of level objects: a float field that is not a finite number reads
// as the fallback and is told once per block and field in the "logic" channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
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
        const ParamFields fields(block, "DemoClass");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(fields.F32(8, 2.5f), c.expected);
        EXPECT_EQ(fields.U32(8, 0) != 0, c.stored != 0.0f) << "the word itself stays readable";
        platform::LogSetSink(nullptr, nullptr);
        platform::LogSetEnabled("logic", false);
        ASSERT_EQ(lines.size(), c.lines);
        if (!lines.empty()) EXPECT_NE(lines[0].find("class DemoClass: parameter block field 0x8"), std::string::npos) << lines[0];
    }
}

// A field outside the range its class gives reads as the class's default, told once per block and
// field with the class's name, through both block readers.
TEST(ParamFields, AFieldOutsideItsClassRangeReadsAsTheDefault) {
    struct Case {
        const char* name;
        uint32_t word;
        bool isFloat;
        float low, high;
        uint32_t expected;  // the word read back (fallback: 7, or 7.0f)
        bool told;
    };
    const auto bits = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"index within 0..1", 1, false, 0, 1, 1, false},
        {"index 2 outside 0..1", 2, false, 0, 1, 7, true},
        {"share 0.5 within 0..1", bits(0.5f), true, 0, 1, bits(0.5f), false},
        {"share at its end", bits(1.0f), true, 0, 1, bits(1.0f), false},
        {"share 1.5 outside", bits(1.5f), true, 0, 1, bits(7.0f), true},
        {"negative speed", bits(-3.0f), true, 0, 20, bits(7.0f), true},
        {"NaN speed", bits(nan), true, 0, 20, bits(7.0f), true},
    };
    std::vector<std::string> lines;
    platform::LogSetEnabled("logic", true);
    platform::LogSetSink([](const char* channel, const char* line, void* user) {
        if (std::string(channel) == "logic") static_cast<std::vector<std::string>*>(user)->push_back(line);
    }, &lines);
    for (int reader = 0; reader < 2; ++reader) {
        ParamCheck::ForgetTold();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reader == 0 ? " (ParamFields)" : " (camparams::Reader)"));
            uint8_t block[12] = {};
            const uint32_t size = sizeof block;
            std::memcpy(block, &size, 4);
            std::memcpy(block + 8, &c.word, 4);
            lines.clear();
            uint32_t got = 0;
            for (int i = 0; i < 2; ++i) {
                if (reader == 0) {
                    const ParamFields f(block, "DemoClass");
                    got = c.isFloat ? bits(f.F32In(8, 7.0f, c.low, c.high)) : f.U32In(8, 7, uint32_t(c.low), uint32_t(c.high));
                } else {
                    const camparams::Reader r(block, "DemoClass");
                    got = c.isFloat ? bits(r.F32In(8, 7.0f, c.low, c.high)) : r.U32In(8, 7, uint32_t(c.low), uint32_t(c.high));
                }
            }
            EXPECT_EQ(got, c.expected);
            ASSERT_EQ(lines.size(), c.told ? 1u : 0u) << "once per block and field";
            if (c.told) EXPECT_NE(lines[0].find("class DemoClass: parameter block field 0x8 is"), std::string::npos) << lines[0];
            ParamCheck::ForgetTold();
        }
    }
    // A vector with one value that is not a number reads as the whole default.
    uint8_t block[20] = {};
    const uint32_t size = sizeof block;
    std::memcpy(block, &size, 4);
    const float v[3] = {1.0f, nan, 3.0f};
    std::memcpy(block + 8, v, 12);
    const BXVector3 got = camparams::Reader(block, "DemoClass").Vec(8, BXVector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(got.x, 4.0f);
    EXPECT_EQ(got.y, 5.0f);
    EXPECT_EQ(got.z, 6.0f);
    platform::LogSetSink(nullptr, nullptr);
    platform::LogSetEnabled("logic", false);
}

}  // namespace
