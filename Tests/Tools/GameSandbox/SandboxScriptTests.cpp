// The logic sandbox's scenario scripts and parameter files: what they read and the lines they
// refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxScript.h"

namespace {

TEST(SandboxScript, ReadsEveryAction) {
    const std::string text =
        "# comment\n"
        "0 send kMsg_Pause 01\n"
        "1 post2 0x20CE505D 00   # the same message by value\n"
        "2 delayed 3 kMsg_Reset\n"
        "3 input 40 1.5\n"
        "3 mask 0x141\n"
        "4 flag busy 5 add\n"
        "4 flag pause 7 remove\n"
        "5 package 11 active\n"
        "6 spawn Partner package 11 group 12\n"
        "7 answer APIAudio.PlayCue 9\n"
        "8 timescale 0.5\n"
        "9 movie video\\Movie00 30\n";
    std::vector<sandbox::ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(sandbox::ParseScript(text, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].kind, sandbox::ScriptLine::Send);
    EXPECT_EQ(lines[0].message, kMsg_Pause);
    EXPECT_EQ(lines[0].payload, std::vector<uint8_t>{1});
    EXPECT_EQ(lines[1].kind, sandbox::ScriptLine::Post);
    EXPECT_EQ(lines[1].queue, 2);
    EXPECT_EQ(lines[1].message, kMsg_Pause);
    EXPECT_EQ(lines[2].count, 3u);
    EXPECT_FLOAT_EQ(float(lines[3].value), 1.5f);
    EXPECT_EQ(lines[4].message, 0x141u);
    EXPECT_TRUE(lines[5].add);
    EXPECT_EQ(lines[6].word, "pause");
    EXPECT_EQ(lines[7].word, "active");
    EXPECT_EQ(lines[8].count, 11u);
    EXPECT_EQ(lines[8].message, 12u);
    EXPECT_TRUE(lines[9].integer);
    EXPECT_EQ(lines[10].frame, 8u);
    EXPECT_EQ(lines[11].kind, sandbox::ScriptLine::Movie);
    EXPECT_EQ(lines[11].word, "video\\Movie00");
    EXPECT_EQ(lines[11].count, 30u);
}

TEST(SandboxScript, AnAnswerListIsUsedInTurnThenItsLastValueStays) {
    test::RunInChildProcess([] {
        std::vector<sandbox::ScriptLine> lines;
        std::string error;
        ASSERT_TRUE(sandbox::ParseScript("0 answer APIUtil.Rand 5 9 12\n", &lines, &error)) << error;
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].values.size(), 3u);
        testsupport::TestTempDir dir("answers");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj o = sb.SpawnHelper("Nobody");
        ASSERT_TRUE(sb.Start());
        sandbox::ScriptRunner runner(sb, o);
        runner.RunFrame(lines, 0);
        std::vector<uint32_t> got;
        for (int i = 0; i < 5; ++i) got.push_back(gpAPIUtil->Rand());
        EXPECT_EQ(got, (std::vector<uint32_t>{5, 9, 12, 12, 12}));
    });
}

TEST(SandboxScript, RefusesMalformedLinesNamingThem) {
    struct Case {
        const char* name;
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"frame not a number", "x send kMsg_Pause", "line 2: bad frame number: x send kMsg_Pause"},
        {"negative frame", "-1 send kMsg_Pause", "line 2: bad frame number"},
        {"no action", "3", "line 2: missing action"},
        {"unknown action", "2 jump 4", "line 2: unknown action: 2 jump 4"},
        {"unknown message", "1 send kMsg_NoSuchThing", "line 2: unknown message"},
        {"odd payload", "1 send kMsg_Pause 0", "line 2: bad payload hex"},
        {"not hex payload", "1 send kMsg_Pause zz", "line 2: bad payload hex"},
        {"hex value too wide", "1 send 0x123456789", "line 2: unknown message"},
        {"input without value", "1 input 40", "line 2: expected: input"},
        {"flag of no kind", "1 flag busy 19 add", "line 2: no such flag kind"},
        {"pause kind too high", "1 flag pause 8 add", "line 2: no such flag kind"},
        {"flag verb", "1 flag busy 2 toggle", "line 2: expected: flag"},
        {"package state", "1 package 11 paused", "line 2: expected: package"},
        {"spawn option", "1 spawn Partner colour 3", "line 2: expected: spawn"},
        {"answer of the logic table", "1 answer APILogic.SendMessage 1", "line 2: expected: answer"},
        {"answer of no entry", "1 answer APIAudio.Sing 1", "line 2: expected: answer"},
        {"time scale below 0", "1 timescale -1", "line 2: expected: timescale"},
        {"movie without length", "1 movie video\\Movie00", "line 2: expected: movie"},
        {"fog without its blend time", "1 fog Lens 0 25 90 1 1 1 1", "line 2: expected: fog"},
        {"fog colour not a number", "1 fog Lens 0 25 90 red 1 1 1 0", "line 2: expected: fog"},
        {"fog blend time below 0", "1 fog Lens 0 25 90 1 1 1 1 -1", "line 2: expected: fog"},
        {"clearfog neither fade nor cut", "1 clearfog Lens 5 slowly 1", "line 2: expected: clearfog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<sandbox::ScriptLine> lines;
        std::string error;
        EXPECT_FALSE(sandbox::ParseScript(std::string("0 mask 1\n") + c.line + "\n", &lines, &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(SandboxScript, ParameterFilesGiveLittleEndianBytes) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(sandbox::ParseParams("u32 1 0x100\nu8 255\nu16 0x1234\ni32 -2\nf32 1\nhex 0a0B\n", &bytes, &error))
        << error;
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 1, 0, 0, 255, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0, 0, 0x80, 0x3F, 0x0A, 0x0B};
    EXPECT_EQ(bytes, expected);
    struct Case {
        const char* name;
        const char* text;
    };
    const Case bad[] = {{"u8 too big", "u8 256"}, {"u16 too big", "u16 65536"}, {"no values", "u32"},
                        {"unknown width", "u64 1"}, {"i32 too small", "i32 -2147483649"}, {"bad float", "f32 x"},
                        {"odd hex", "hex 123"}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        bytes.clear();
        EXPECT_FALSE(sandbox::ParseParams(std::string("u8 1\n") + c.text, &bytes, &error));
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

}  // namespace
