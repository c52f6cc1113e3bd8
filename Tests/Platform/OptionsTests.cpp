// Command-line options: accepted forms and refused values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Options.h"
#include "Platform/Os/Log.h"

namespace {

// One row of the accept/refuse table. The args leave out the program name, which the loop puts in
// front, and ok is the return value expected from ParseOptions. The table looks at nothing but
// acceptance; the stored values are compared in the tests further down.
struct Case {
    const char* name;
    std::vector<const char*> args;
    bool ok;
};

// Each row gets a fresh Options and error string, and the check is an EXPECT, so one wrong row
// neither affects nor hides the others.
TEST(PlatformOptions, ParsesAndRefuses) {
    // Limits come in pairs one step apart. Memory starts at 48M, which is 49152K, so 49151K is
    // refused; it ends at 2G, which is 2097152K, so 2097153K is refused. The wrapping row is 2^34
    // + 1 gigabytes: multiplied in 64 bits it would come out as 1G and look acceptable, so
    // overflow has to be caught before the range test. For the eye, anaglyph needs a window, both
    // needs a PNG, and left or right needs one of the two.
    const Case cases[] = {
        {"empty", {}, true},
        {"rom and frames", {"--rom", "/tmp/x", "--frames", "10"}, true},
        {"language name", {"--language", "fr"}, true},
        {"language number", {"--language", "3"}, true},
        {"memory suffix", {"--app-memory", "256M"}, true},
        {"memory too small", {"--app-memory", "1M"}, false},
        {"unknown option", {"--nope"}, false},
        {"missing value", {"--rom"}, false},
        {"bad frames", {"--frames", "ten"}, false},
        {"bad language", {"--language", "klingon"}, false},
        {"frames empty", {"--frames", ""}, false},
        {"frames negative", {"--frames", "-1"}, false},
        {"frames past 32 bits", {"--frames", "4294967296"}, false},
        {"frames largest", {"--frames", "4294967295"}, true},
        {"frames zero", {"--frames", "0"}, true},
        {"log known channels", {"--log", "engine,package"}, true},
        {"log all", {"--log", "all"}, true},
        {"log unknown channel", {"--log", "nosuch"}, false},
        {"log unknown after known", {"--log", "engine,nosuch"}, false},
        {"log empty name", {"--log", "engine,"}, false},
        {"log empty", {"--log", ""}, false},
        {"memory smallest", {"--app-memory", "48M"}, true},
        {"memory just below", {"--app-memory", "49151K"}, false},
        {"memory largest", {"--app-memory", "2G"}, true},
        {"memory just above", {"--app-memory", "2097153K"}, false},
        {"memory in bytes", {"--app-memory", "67108864"}, true},
        {"memory far too large", {"--app-memory", "99999999999"}, false},
        {"memory negative", {"--app-memory", "-1"}, false},
        {"memory wrapping", {"--app-memory", "17179869185G"}, false},
        {"memory without number", {"--app-memory", "M"}, false},
        {"memory unknown suffix", {"--app-memory", "64T"}, false},
        {"rom empty", {"--rom", ""}, false},
        {"save empty", {"--save", ""}, false},
        {"events empty", {"--events", ""}, false},
        {"input empty", {"--input", ""}, false},
        {"png empty", {"--png", ""}, false},
        {"png one character", {"--png", "p"}, true},
        {"help", {"--help"}, true},
        {"frame clock", {"--frame-clock"}, true},
        {"frame clock with a window", {"--window", "--frame-clock"}, true},
        {"eye left", {"--window", "--eye", "left"}, true},
        {"eye right", {"--window", "--eye", "right"}, true},
        {"eye anaglyph", {"--window", "--eye", "anaglyph"}, true},
        {"eye both in a window only", {"--window", "--eye", "both"}, false},
        {"eye both with PNG", {"--png", "p", "--eye", "both"}, true},
        {"eye left with PNG", {"--png", "p", "--eye", "left"}, true},
        {"eye anaglyph without a window", {"--png", "p", "--eye", "anaglyph"}, false},
        {"eye unknown", {"--window", "--eye", "centre"}, false},
        {"eye capitalised", {"--window", "--eye", "Left"}, false},
        {"eye empty", {"--window", "--eye", ""}, false},
        {"eye without a window or PNG", {"--eye", "right"}, false},
        {"eye missing value", {"--window", "--eye"}, false},
        {"slider down", {"--3d-slider", "0"}, true},
        {"slider up", {"--3d-slider", "1"}, true},
        {"slider half", {"--3d-slider", "0.5"}, true},
        {"slider leading point", {"--3d-slider", ".25"}, true},
        {"slider one with zeros", {"--3d-slider", "1.000"}, true},
        {"slider above one", {"--3d-slider", "1.01"}, false},
        {"slider negative", {"--3d-slider", "-0.1"}, false},
        {"slider empty", {"--3d-slider", ""}, false},
        {"slider point only", {"--3d-slider", "."}, false},
        {"slider word", {"--3d-slider", "half"}, false},
        {"slider trailing junk", {"--3d-slider", "0.5x"}, false},
        {"slider exponent", {"--3d-slider", "1e-1"}, false},
        {"slider not a number", {"--3d-slider", "nan"}, false},
        {"slider missing value", {"--3d-slider"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no null pointer after the last argument, unlike the argv of main, so the count
        // is the parser's only bound. In the missing-value rows, looking for a value past the last
        // option would read beyond the vector.
        std::vector<char*> argv{const_cast<char*>("vk3380")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        platform::Options o;
        std::string error;
        EXPECT_EQ(platform::ParseOptions(int(argv.size()), argv.data(), &o, &error), c.ok) << error;
    }
}

// Covers the conversions: numbers, a language name, a repeated option and a size suffix.
TEST(PlatformOptions, Values) {
    const char* args[] = {"vk3380", "--frames", "7", "--language", "de", "--log", "engine", "--log", "package,all", "--app-memory", "64M"};
    platform::Options o;
    std::string error;
    // 11 is the number of strings in args, program name included, and must change along with the
    // array.
    ASSERT_TRUE(platform::ParseOptions(11, const_cast<char**>(args), &o, &error));
    EXPECT_EQ(o.frames, 7u);
    // The name is stored as a number: "de" becomes 3.
    EXPECT_EQ(o.language, 3);
    // A repeated --log adds to the list instead of replacing it, joined with a comma.
    EXPECT_EQ(o.logChannels, "engine,package,all");
    EXPECT_EQ(o.appMemory, 64u * 1024u * 1024u);
}

// Checks what is stored, defaults included, where the first table checks only acceptance.
TEST(PlatformOptions, WindowEyeSliderAndClockValues) {
    struct Row {
        const char* name;
        std::vector<const char*> args;
        platform::VideoEye eye;
        float slider;
        bool frameClock;
        // Rows that leave this out expect 7, the value without a choice of eye. The left eye gives
        // 5 and the right eye 6; both give 7, which is 5 | 6.
        uint32_t pngDisplays = 7;
    };
    const Row rows[] = {
        {"defaults", {}, platform::VideoEye::kLeft, 1.0f, false},
        {"right eye", {"--window", "--eye", "right"}, platform::VideoEye::kRight, 1.0f, false, 6},
        {"anaglyph, frame clock", {"--window", "--eye", "anaglyph", "--frame-clock"}, platform::VideoEye::kAnaglyph, 1.0f,
         true},
        {"slider 0.25", {"--3d-slider", "0.25"}, platform::VideoEye::kLeft, 0.25f, false},
        {"slider down", {"--3d-slider", "0"}, platform::VideoEye::kLeft, 0.0f, false},
        {"PNG of the left eye", {"--png", "p", "--eye", "left"}, platform::VideoEye::kLeft, 1.0f, false, 5},
        {"PNG of both eyes", {"--png", "p", "--eye", "both"}, platform::VideoEye::kLeft, 1.0f, false, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<char*> argv{const_cast<char*>("vk3380")};
        for (const char* a : r.args) argv.push_back(const_cast<char*>(a));
        platform::Options o;
        std::string error;
        // Fatal, since the fields of a refused command line mean nothing; it also ends the
        // remaining rows.
        ASSERT_TRUE(platform::ParseOptions(int(argv.size()), argv.data(), &o, &error)) << error;
        EXPECT_EQ(o.eye, r.eye);
        // Exact comparison works because 0, 0.25 and 1 have exact binary forms. A row with 0.1
        // would depend on how the parser rounds.
        EXPECT_EQ(o.slider3d, r.slider);
        EXPECT_EQ(o.frameClock, r.frameClock);
        EXPECT_EQ(o.pngDisplays, r.pngDisplays);
    }
}

TEST(PlatformOptions, ProgramsAcceptOnlyTheirOptions) {
    const char* args[] = {"romcat", "--frames", "3"};
    platform::Options o;
    std::string error;
    // The last argument is a mask of the options a program takes. One outside it is refused with
    // the same message as a misspelt one, and the next call shows the same arguments passing once
    // the mask has kOpt_Frames.
    EXPECT_FALSE(platform::ParseOptions(3, const_cast<char**>(args), &o, &error, platform::kOpt_Rom | platform::kOpt_Log));
    EXPECT_EQ(error, "unknown option --frames");
    EXPECT_TRUE(platform::ParseOptions(3, const_cast<char**>(args), &o, &error, platform::kOpt_Frames));
}

TEST(PlatformOptions, UsageListsTheChosenOptionsAndTheChannels) {
    const std::string all = platform::OptionsUsage();
    unsigned count = 0;
    const platform::LogChannelInfo* channels = platform::LogKnownChannels(&count);
    // With no channels the loop below would pass without checking anything.
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i) {
        SCOPED_TRACE(channels[i].name);
        // Comparing with the earlier entries alone still covers each pair once.
        for (unsigned j = 0; j < i; ++j) EXPECT_STRNE(channels[i].name, channels[j].name);
        // The line break and indent before the name and the space after it tie the match to the
        // start of a list line, so a longer name with the same beginning does not count.
        EXPECT_NE(all.find("\n  " + std::string(channels[i].name) + " "), std::string::npos);
    }
    EXPECT_NE(all.find("--frames 10 runs 13 frames"), std::string::npos);
    for (const char* o : {"--eye EYE", "--3d-slider V", "--frame-clock"}) EXPECT_NE(all.find(o), std::string::npos) << o;
    const std::string rom = platform::OptionsUsage(platform::kOpt_Rom);
    EXPECT_NE(rom.find("--rom DIR"), std::string::npos);
    EXPECT_EQ(rom.find("--frames"), std::string::npos);
    // The channel list belongs to --log, so it goes when the mask leaves that option out.
    EXPECT_EQ(rom.find("logging channels"), std::string::npos);
}

}  // namespace
