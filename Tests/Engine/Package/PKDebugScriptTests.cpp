// The package script's reader: which lines become commands and which are skipped.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Package/PKDebugScript.h"

namespace {

TEST(PKDebugScript, KeepsWellFormedLinesAndSkipsTheOthers) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t commands;
    };
    std::string many;
    for (int i = 0; i < 70; ++i) many += std::to_string(i) + " load 2\n";
    const Case cases[] = {
        {"every command", "1 load 2\n2 activate 2\n3 deactivate 2\n4 unload 2\n5 forceunload 2\n", 5},
        {"comments, blanks and crlf", "# header\n\n1 load 2 # trailing\r\n", 1},
        {"leading zeros are decimal", "010 load 02\n", 1},
        {"long line", "1 load 2" + std::string(200, ' ') + "# " + std::string(200, 'x') + "\n", 1},
        {"no final line end", "1 load 2", 1},
        {"hex frame", "0x10 load 2\n", 0},
        {"negative index", "1 load -2\n", 0},
        {"index past 32 bits", "1 load 4294967296\n", 0},
        {"frame past the largest", "2147483648 load 2\n", 0},
        {"extra word", "1 load 2 3\n", 0},
        {"missing index", "1 load\n", 0},
        {"unknown command", "1 jump 2\n", 0},
        {"bad line among good ones", "1 load 2\n2 loud 2\n3 unload 2\n", 2},
        {"capacity", many, PKDebugScript::kMaxCommands},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKDebugScript script;
        EXPECT_EQ(script.Parse(c.text.data(), uint32_t(c.text.size())), c.commands != 0);
        EXPECT_EQ(script.GetCount(), c.commands);
    }
}

}  // namespace
