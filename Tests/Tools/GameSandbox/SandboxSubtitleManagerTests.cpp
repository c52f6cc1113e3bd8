// The subtitle manager in the logic sandbox: message 59 as the engine sends it for a cue (the
// cue's state, time and volume answered by the test) against a timed string of its package.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"

namespace {

// Three sub-strings: 0 to 1 s, 1 s to no end (-1), 3 s to 2 s (an end before its start).
tools::PakStringTable Strings() {
    tools::PakStringTable t;
    t.name = "SubtitleTestText";
    // The row key is what RunSubtitles looks up by checksum. The three time pairs belong to the
    // three texts in order, in seconds.
    t.rows.push_back({"SubtitleTest", {u"ONE", u"TWO", u"THREE"}, {{0.0f, 1.0f}, {1.0f, -1.0f}, {3.0f, 2.0f}}});
    return t;
}

// Packs the message as raw bytes. defaultEnd is the end used for a sub-string whose own end is -1,
// a flags value of 1 makes movie subtitles and 0 game ones, and sequence is the continue word that
// shifts the times.
std::vector<uint8_t> Msg(AudioHandle cue, StringHandle text, uint32_t count, uint32_t flags, float defaultEnd, uint32_t sequence) {
    AudioSubTitle_MsgData m{};
    m.hCue = cue;
    m.hCueResource = 0xFFFFFFFFu;
    m.hString = text;
    m.uiSubStringCount = count;
    m.uiFlags = flags;
    m.fDuration = defaultEnd;
    m.uiSequence = sequence;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&m);
    return std::vector<uint8_t>(b, b + sizeof m);
}

struct SubtitleRun {
    std::vector<std::string> lines;  // the gamehud subtitle lines, without the frame prefix
    // Counts the lines that hold the part, not its occurrences, so a line with two matches adds
    // one.
    uint32_t Count(const std::string& part) const {
        uint32_t n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // Joins the lines for failure messages, so that a failed check shows the whole run.
    std::string Text() const {
        std::string t;
        for (const std::string& l : lines) t += l + "\n";
        return t;
    }
};

// A cue whose time the test moves: `script(sb, obj, text, time, volume, state)` drives it.
template <class Script, class Check>
void RunSubtitles(Script script, Check check) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir("subtitles");
        sandbox::LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        options.name = "SubtitleManager";
        // The string table goes into the package of the spawned object, which is how the text
        // lookup after Start can find it.
        options.resources = [](tools::PakWriter& w) { tools::WriteStringTableLibrary(w, {Strings()}); };
        const sandbox::Obj o = sb.Spawn("SubtitleManager", {}, options);
        ASSERT_TRUE(sb.Start());
        // The starting answers describe a cue at its beginning, at full volume and playing. A test
        // that never touches them keeps the cue time at 0.
        float time = 0.0f, volume = 1.0f;
        uint32_t state = 3;
        // The answers read these locals by reference at each call, so a script only has to assign
        // a new value and the manager sees it at its next query.
        sb.Answer("APIAudio.GetHandleTime", [&time](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(time);
        });
        sb.Answer("APIAudio.GetHandleVolume", [&volume](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(volume);
        });
        sb.Answer("APIAudio.GetHandleState", [&state](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(state);
        });
        const StringHandle text = gpAPIHUD->FindStringFromCRC(BUCRCGenerate("SubtitleTest"));
        // An invalid handle would make every later check fail for the wrong reason, so the run
        // ends here, before the script.
        ASSERT_NE(text, kInvalidStringHandle);
        script(sb, o, text, time, volume, state);
        SubtitleRun run;
        // The trace is read after the script has finished and while the sandbox still exists.
        for (const std::string& l : sb.Trace()) {
            const size_t at = l.find("subtitle ");
            // Cutting from the word "subtitle" drops the frame number and the tag, so the expected
            // lines do not depend on the frame in which they appear.
            if (l.find("[gamehud]") != std::string::npos && at != std::string::npos) run.lines.push_back(l.substr(at));
            // Setting SUBTITLE_TRACE in the environment prints the full trace, including the lines
            // the filter leaves out.
            if (std::getenv("SUBTITLE_TRACE")) std::fprintf(stderr, "%s\n", l.c_str());
        }
        check(run);
    });
}

TEST(SandboxSubtitleManager, FollowsTheCueThroughItsSubStrings) {
    RunSubtitles(
        [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float& time, float&, uint32_t&) {
            // The message announces cue 7 with all three sub-strings and a default end of 5 s.
            sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 3, 0, 5.0f, 0));
            // These are times of the cue, not of the frames. They jump ahead to land in the first
            // and second ranges and finally beyond the last end.
            for (float t : {0.5f, 1.5f, 4.0f, 5.5f, 6.0f}) {
                time = t;
                sb.Step();
                sb.Step();
            }
        },
        [](const SubtitleRun& r) {
            // The list must match exactly, so a line is written on a change and not on each step.
            // The open end of the second text becomes the default of 5.00, and the third, whose
            // end of 2 lies before its start of 3, gets a short range up to 3.65.
            EXPECT_EQ(r.lines, std::vector<std::string>({"subtitle game 0 (0.00 to 1.00 s)", "subtitle game 1 (1.00 to 5.00 s)",
                                                         "subtitle game 2 (3.00 to 3.65 s)", "subtitle off"}))
                << r.Text();
        });
}

TEST(SandboxSubtitleManager, EdgeCases) {
    // Script and check are plain function pointers, so the lambdas in the table cannot capture
    // anything; all they work with comes in through their parameters.
    struct Case {
        const char* name;
        void (*script)(sandbox::LogicSandbox&, sandbox::Obj, StringHandle, float&, float&, uint32_t&);
        void (*check)(const SubtitleRun&);
    };
    const Case cases[] = {
        {"the continue word shifts by the previous default end; another cue resets it",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float&, float&, uint32_t&) {
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 3, 0, 5.0f, 0));
             sb.Step();
             // With the continue word at 1 on the same cue, the previous default end of 5 is added
             // to the times, and 0.00 to 1.00 becomes 5.00 to 6.00.
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 3, 0, 5.0f, 1));
             sb.Step();
             // The continue word is still 1, but cue 8 is a different one, so the times begin at 0
             // again.
             sb.Send(o, kMsg_AudioSubTitle, Msg(8, text, 3, 0, 5.0f, 1));
             sb.Step();
         },
         [](const SubtitleRun& r) {
             EXPECT_EQ(r.lines, std::vector<std::string>({"subtitle game 0 (0.00 to 1.00 s)", "subtitle game 0 (5.00 to 6.00 s)",
                                                          "subtitle game 0 (0.00 to 1.00 s)"}))
                 << r.Text();
         }},
        {"a pause other than the movie's freezes speech subtitles",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float& time, float&, uint32_t&) {
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 3, 0, 5.0f, 0));
             sb.Step();
             const uint32_t pause = GameStateManager::AddPauseFlag(kPauseFlag_Menu);
             // 9 s lies past every end, so a manager that was not frozen would write more lines
             // during the five steps.
             time = 9.0f;
             for (int i = 0; i < 5; ++i) sb.Step();
             // The flag is taken back with the value that AddPauseFlag returned.
             GameStateManager::RemovePauseFlag(pause);
         },
         [](const SubtitleRun& r) { EXPECT_EQ(r.lines, std::vector<std::string>({"subtitle game 0 (0.00 to 1.00 s)"})) << r.Text(); }},
        {"a quiet cue does not end its subtitles",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float&, float& volume, uint32_t&) {
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 3, 0, 5.0f, 0));
             // Nearly silent, but the cue's state still says it is playing.
             volume = 0.02f;
             for (int i = 0; i < 5; ++i) sb.Step();
             // Shows that the manager did read the low volume, so the missing off line is a
             // decision and not an unread value. It stands in the script because the check
             // receives only the lines.
             EXPECT_GE(sb.Calls("APIAudio.GetHandleVolume").size(), 4u);
         },
         [](const SubtitleRun& r) { EXPECT_EQ(r.Count("subtitle off"), 0u) << r.Text(); }},
        {"a stopped cue ends its subtitles",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float&, float&, uint32_t& state) {
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 3, 0, 5.0f, 0));
             sb.Step();
             sb.Step();
             // The cue time stays at 0, inside the first range, so the state is the only thing
             // that can end the subtitle.
             state = 0;
             sb.Step();
             sb.Step();
         },
         [](const SubtitleRun& r) { EXPECT_EQ(r.Count("subtitle off"), 1u) << r.Text(); }},
        {"a message without sub-strings changes nothing",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float&, float&, uint32_t&) {
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 0, 0, 5.0f, 0));
             sb.Step();
         },
         [](const SubtitleRun& r) { EXPECT_TRUE(r.lines.empty()) << r.Text(); }},
        {"a count beyond the string's own stops at the string's end",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float& time, float&, uint32_t&) {
             // The message claims nine sub-strings while the table row has three.
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 9, 0, 5.0f, 0));
             for (float t : {0.5f, 1.5f, 5.5f, 6.0f}) {
                 time = t;
                 sb.Step();
                 sb.Step();
             }
         },
         [](const SubtitleRun& r) {
             EXPECT_EQ(r.Count("subtitle game"), 3u) << r.Text();
             EXPECT_EQ(r.Count("subtitle off"), 1u) << r.Text();
         }},
        {"a line without a cue (a cutscene's sound track) runs on the frame time and ends",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float&, float&, uint32_t&) {
             // An all-ones cue handle means there is no cue to ask for a time. The count of 1
             // limits the run to the first text, which ends at 1 s.
             sb.Send(o, kMsg_AudioSubTitle, Msg(0xFFFFFFFFu, text, 1, 0, 5.0f, 0));
             for (int i = 0; i < 200; ++i) sb.Step();
             // No time query at all was made, so the clock that ended the line came from the
             // steps.
             EXPECT_TRUE(sb.Calls("APIAudio.GetHandleTime").empty());
         },
         [](const SubtitleRun& r) {
             EXPECT_EQ(r.lines, std::vector<std::string>({"subtitle game 0 (0.00 to 1.00 s)", "subtitle off"})) << r.Text();
         }},
        {"movie subtitles end when no movie plays; kMsg_ClearSubtitles ends speech",
         [](sandbox::LogicSandbox& sb, sandbox::Obj o, StringHandle text, float&, float&, uint32_t&) {
             // A flags value of 1 marks movie subtitles. No movie plays in the sandbox, so the
             // line appears and is then switched off without a message.
             sb.Send(o, kMsg_AudioSubTitle, Msg(0xFFFFFFFFu, text, 3, 1, 5.0f, 0));
             for (int i = 0; i < 4; ++i) sb.Step();
             sb.Send(o, kMsg_AudioSubTitle, Msg(7, text, 3, 0, 5.0f, 0));
             for (int i = 0; i < 4; ++i) sb.Step();
             // The cue time is still 0 here, so the speech line would not end by itself; the
             // second off line comes from this message.
             sb.Send(o, kMsg_ClearSubtitles);
             for (int i = 0; i < 4; ++i) sb.Step();
         },
         [](const SubtitleRun& r) {
             EXPECT_EQ(r.lines, std::vector<std::string>({"subtitle movie 0 (0.00 to 1.00 s)", "subtitle off",
                                                          "subtitle game 0 (0.00 to 1.00 s)", "subtitle off"}))
                 << r.Text();
         }},
    };
    // Each case gets its own child process and sandbox, so cue handles, pause flags and the
    // continue state do not carry over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSubtitles(c.script, c.check);
    }
}

}  // namespace
