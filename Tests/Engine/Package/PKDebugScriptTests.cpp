// The package script's reader: which lines become commands (with their load flags and
// arguments) and which are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/Package/PKDebugScript.h"

namespace {

// Feeds short script texts to PKDebugScript and checks which lines it keeps. The first test
// compares every field of the kept commands, which are stored in text order without gaps for
// skipped lines. The second runs a table of texts, each with a new script object, and checks the
// command count and the result of Parse.
TEST(PKDebugScript, LoadFlagsAndArguments) {
    const char* text =
        "# comment\n"
        "1 load 5\n"
        "41 load 6 4     # reduced textures\n"
        "42 load 7 c\n"
        "43 activate 6 9\n"
        "44 environment 7 1 63\n"
        "45 language 1\n"
        "46 delay 10 90\n"
        "47 delay 10\n"
        "48 delay 10 x\n"
        "1 optional 4    # its failed load does not end the run\n"
        "1 optional 8 2\n"
        "bad line\n"
        "46 explode 2\n";
    PKDebugScript s;
    ASSERT_TRUE(s.Parse(text, uint32_t(std::strlen(text))));
    struct Case {
        uint32_t frame, index;
        PKDebugScript::Op_e op;
        uint32_t flags, arg0, arg1;
    };
    // Load flags are read as hexadecimal, so "c" gives 0xC, while the 90 of a delay is decimal and
    // lands in the first argument. Arguments a line does not have are expected as 0.
    const Case cases[] = {{1, 5, PKDebugScript::kOp_Load, 0, 0, 0},
                          {41, 6, PKDebugScript::kOp_Load, 4, 0, 0},
                          {42, 7, PKDebugScript::kOp_Load, 0xC, 0, 0},
                          {44, 7, PKDebugScript::kOp_Environment, 0, 1, 63},
                          {45, 1, PKDebugScript::kOp_Language, 0, 0, 0},
                          {46, 10, PKDebugScript::kOp_Delay, 0, 90, 0}};
    ASSERT_EQ(s.GetCount(), 6u) << "an activation takes no further number; a delay needs its frames, decimal; "
                                   "an optional line is no command";
    // The line "1 optional 4" marks index 4. "1 optional 8 2" has a word too many, so it marks
    // nothing, and index 5 is loaded but never marked.
    EXPECT_TRUE(s.IsOptional(4));
    EXPECT_FALSE(s.IsOptional(8)) << "optional takes the index alone";
    EXPECT_FALSE(s.IsOptional(5));
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.GetCommand(i).uiFrame, cases[i].frame);
        EXPECT_EQ(s.GetCommand(i).uiIndex, cases[i].index);
        EXPECT_EQ(s.GetCommand(i).eOp, cases[i].op);
        EXPECT_EQ(s.GetCommand(i).uiLoadFlags, cases[i].flags);
        EXPECT_EQ(s.GetCommand(i).auiArgs[0], cases[i].arg0);
        EXPECT_EQ(s.GetCommand(i).auiArgs[1], cases[i].arg1);
    }
}

TEST(PKDebugScript, KeepsWellFormedLinesAndSkipsTheOthers) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t commands;
    };
    std::string many;
    // More lines than the script can hold: it keeps kMaxCommands of them, drops the rest, and
    // Parse still succeeds.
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
        {"extra word", "1 unload 2 3\n", 0},
        {"load flags not hexadecimal", "1 load 2 zz\n", 0},
        {"environment without its mask", "1 environment 2 0\n", 0},
        {"missing index", "1 load\n", 0},
        {"unknown command", "1 jump 2\n", 0},
        {"bad line among good ones", "1 load 2\n2 loud 2\n3 unload 2\n", 2},
        {"capacity", many, PKDebugScript::kMaxCommands},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKDebugScript script;
        // Parse returns true when at least one command was kept. One bad line between two good
        // ones gives true and a count of 2; a text with only "0x10 load 2" gives false and 0.
        EXPECT_EQ(script.Parse(c.text.data(), uint32_t(c.text.size())), c.commands != 0);
        EXPECT_EQ(script.GetCount(), c.commands);
    }
}

}  // namespace
