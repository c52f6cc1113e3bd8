// The package script: commands with and without load flags, comments, bad lines.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Package/PKDebugScript.h"

TEST(PKDebugScript, LoadFlagsAreOptional) {
    const char* text =
        "# comment\n"
        "1 load 5\n"
        "41 load 6 4     # reduced textures\n"
        "42 load 7 c\n"
        "43 activate 6 9\n"
        "bad line\n"
        "44 explode 2\n";
    PKDebugScript s;
    ASSERT_TRUE(s.Parse(text, uint32_t(std::strlen(text))));
    struct Case {
        uint32_t frame, index;
        PKDebugScript::Op_e op;
        uint32_t flags;
    };
    const Case cases[] = {{1, 5, PKDebugScript::kOp_Load, 0},
                          {41, 6, PKDebugScript::kOp_Load, 4},
                          {42, 7, PKDebugScript::kOp_Load, 0xC},
                          {43, 6, PKDebugScript::kOp_Activate, 9}};
    ASSERT_EQ(s.GetCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.GetCommand(i).uiFrame, cases[i].frame);
        EXPECT_EQ(s.GetCommand(i).uiIndex, cases[i].index);
        EXPECT_EQ(s.GetCommand(i).eOp, cases[i].op);
        EXPECT_EQ(s.GetCommand(i).uiLoadFlags, cases[i].flags);
    }
}
