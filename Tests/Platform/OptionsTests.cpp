// Command-line options: accepted forms and refused values.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Options.h"

namespace {

struct Case {
    const char* name;
    std::vector<const char*> args;
    bool ok;
};

TEST(PlatformOptions, ParsesAndRefuses) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char*> argv{const_cast<char*>("vk3380")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        platform::Options o;
        std::string error;
        EXPECT_EQ(platform::ParseOptions(int(argv.size()), argv.data(), &o, &error), c.ok) << error;
    }
}

TEST(PlatformOptions, Values) {
    const char* args[] = {"vk3380", "--frames", "7", "--language", "de", "--log", "a", "--log", "b", "--app-memory", "64M"};
    platform::Options o;
    std::string error;
    ASSERT_TRUE(platform::ParseOptions(11, const_cast<char**>(args), &o, &error));
    EXPECT_EQ(o.frames, 7u);
    EXPECT_EQ(o.language, 3);
    EXPECT_EQ(o.logChannels, "a,b");
    EXPECT_EQ(o.appMemory, 64u * 1024u * 1024u);
}

}  // namespace
