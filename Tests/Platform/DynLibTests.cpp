// Libraries opened at first use: a table resolved whole or refused, the failure said once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/Os/DynLib.h"
#include "Support/LogRecorder.h"

namespace {

using DynLibMathFn = double (*)(double);

// Load fills these pointers through the symbol table. They start as null, so the check after
// loading can tell whether cos was resolved.
struct DynLibMathApi {
    DynLibMathFn cos = nullptr;
    DynLibMathFn sin = nullptr;
    DynLibMathFn missing = nullptr;
};

struct DynLibCase {
    const char* name;
    const char* soname;
    // Chooses whether the table passed to DynLib includes its last entry, a name the library does
    // not have.
    bool withMissingSymbol;
    bool loaded;
    const char* said;  // the line on the platform channel, "" for none
};

TEST(PlatformDynLib, LoadsOrRefusesOnce) {
    const DynLibCase cases[] = {
        {"library and symbols present", "libm.so.6", false, true, ""},
        {"library missing", "libvk-none.so.0", false, false, "cannot load libvk-none.so.0: "},
        {"symbol missing", "libm.so.6", true, false, "cannot load libm.so.6: it has no vk_no_such_function"},
    };
    for (const DynLibCase& c : cases) {
        SCOPED_TRACE(c.name);
        DynLibMathApi api;
        // Each entry pairs a symbol name with the address of the field that receives it, so api
        // has to live as long as Load may write to it.
        const platform::DynLibSymbol symbols[] = {
            {"cos", &api.cos},
            {"sin", &api.sin},
            {"vk_no_such_function", &api.missing},
        };
        // The count of 2 stops before vk_no_such_function and 3 includes it, so one table serves
        // all rows.
        platform::DynLib lib(c.soname, symbols, c.withMissingSymbol ? 3 : 2);
        test::LogRecorder log({"platform"});
        EXPECT_EQ(lib.Load(), c.loaded);
        EXPECT_EQ(lib.Load(), c.loaded);  // the first answer, not said again
        const auto lines = log.Lines("platform");
        if (*c.said) {
            ASSERT_EQ(lines.size(), 1u);
            // Only a part of the line is compared, because the text after "cannot load
            // libvk-none.so.0: " comes from the system's loader.
            EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
        if (c.loaded) {
            ASSERT_NE(api.cos, nullptr);
            // cos(0) is 1 and sin(0) is 0, so pointers stored in each other's fields would fail
            // here.
            EXPECT_EQ(api.cos(0.0), 1.0);
            EXPECT_EQ(api.sin(0.0), 0.0);
        }
    }
}

}  // namespace
