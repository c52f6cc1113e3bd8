// The game's PNG output options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Options.h"

namespace {

TEST(GpuOptions, PngDirectoryAndInterval) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        bool ok;
        const char* dir;
        uint32_t every;
    };
    const Case cases[] = {
        {"neither", {}, true, "", 1},
        {"directory", {"--png", "out"}, true, "out", 1},
        {"directory and interval", {"--png", "out", "--png-every", "30"}, true, "out", 30},
        {"interval 1", {"--png-every", "1"}, true, "", 1},
        {"interval 0", {"--png-every", "0"}, false, "", 1},
        {"interval not a number", {"--png-every", "x3"}, false, "", 1},
        {"interval with junk", {"--png-every", "3x"}, false, "", 1},
        {"interval past 32 bits", {"--png-every", "4294967296"}, false, "", 1},
        {"missing directory", {"--png"}, false, "", 1},
        {"missing interval", {"--png-every"}, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char*> argv{const_cast<char*>("game")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        platform::Options o;
        std::string error;
        EXPECT_EQ(platform::ParseOptions(int(argv.size()), argv.data(), &o, &error), c.ok) << error;
        if (!c.ok) continue;
        EXPECT_EQ(o.pngDir, c.dir);
        EXPECT_EQ(o.pngEvery, c.every);
    }
    EXPECT_NE(std::string(platform::OptionsUsage()).find("--png-every N"), std::string::npos);
}

}  // namespace
