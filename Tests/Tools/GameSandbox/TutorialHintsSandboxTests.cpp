// Tutorial hints and the prompt windows in the logic sandbox: a hint shown by its action opens a
// window with voice-over paused, select closes it (the listener told, voice-over resumed); a
// once-only hint whose bit is set is skipped; a hint without its strings is not shown. The button
// prompt and tutorial page windows finish on their own inputs only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/ButtonPromptWindowComponent.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDTutorialHints.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/TutorialScreenWindowComponent.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace tutorialhinttest {

// Counts trace lines that contain the text, each once. The trace accumulates over frames, so the
// tests compare running totals or clear the record first.
size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// One frame with these inputs down, then one with them released.
void Press(sandbox::LogicSandbox& sb, uint32_t input) {
    // The input is set after BeginFrame and before Step, so the frame that runs sees it. The
    // second frame releases it, which lets a later Press of the same input count as a new one.
    sb.BeginFrame();
    sb.World().SetInput(input, 1.0f);
    sb.Step();
    sb.BeginFrame();
    sb.World().SetInput(input, 0.0f);
    sb.Step();
}

void Steps(sandbox::LogicSandbox& sb, int frames) {
    for (int i = 0; i < frames; ++i) sb.Step();
}

// Spawns the window managers, input, listener and hint object but leaves Start() to the test,
// which may add objects of its own first. The directory is declared before the sandbox because the
// sandbox is built from its path; destruction runs in reverse, so the sandbox goes first.
struct Rig {
    testsupport::TestTempDir dir{"hints"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hints;
    sandbox::Obj listener;
    explicit Rig(bool withStrings) {
        sb.Spawn("HUDWindowManager", {}, {.package = 2, .name = "WindowManager"});
        sb.Spawn("BaseWindowComponentObj", {}, {.package = 2, .name = "0xA2243083"});
        sb.Spawn("InputManagerVK3380", {}, {.package = 5, .name = "Input"});
        listener = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "Listener"});
        sandbox::SpawnOptions options;
        options.package = 3;
        // The two strings are stored under the same CRCs that Hint() puts into its record. Without
        // them the hint's title and text cannot be found.
        if (withStrings) sandbox::AddGameHudResources(options, {{BUCRCGenerate("TestHintTitle"), u"a hint"},
                                                                {BUCRCGenerate("TestHintText"), u"press A"}});
        else sandbox::AddGameHudResources(options);
        hints = sb.Spawn("HUDTutorialHints", {}, options);
    }
    // kAction_TutorialHint {title, text, once, bit}.
    void Hint(uint32_t once, uint32_t bit) {
        // DoActionData carries only a pointer to the record, so the record is static to stay valid
        // after this function returns. The next call overwrites it.
        static uint32_t record[7];
        // The first word, 28, equals the size of the record: 7 words x 4 bytes.
        const uint32_t words[7] = {28, kAction_TutorialHint, 0, BUCRCGenerate("TestHintTitle"),
                                   BUCRCGenerate("TestHintText"), once, bit};
        std::memcpy(record, words, sizeof words);
        DoActionData data{};
        data.hSender = kInvalidGameObjHandle;
        data.pAction = record;
        std::vector<uint8_t> bytes(sizeof data);
        std::memcpy(bytes.data(), &data, sizeof data);
        sb.Send(hints, kMsg_DoAction, bytes);
    }
};

TEST(HUDTutorialHintsSandbox, ShownOnceClosedBySelect) {
    struct Case {
        const char* name;
        bool strings;
        uint32_t once, bit;
        uint32_t itemsBefore;
        size_t shows;  // over two hint actions
    };
    // Each row sends the same hint twice. In the first row bit 5 is clear, so the hint shows and
    // sets it, and the second action is skipped: 1 show. With once at 0 the set bit is ignored,
    // and a bit of -1 leaves nothing to remember, so both of those rows show twice.
    const Case cases[] = {
        {"once-only: shown the first time only", true, 1, 5, 0, 1},
        {"bit already set: never shown", true, 1, 5, 1u << 5, 0},
        {"not once-only: shown each time", true, 0, 5, 1u << 5, 2},
        {"bit -1: shown each time", true, 1, 0xFFFFFFFFu, 0, 2},
        {"no strings: not shown", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            Rig r(c.strings);
            ASSERT_TRUE(r.sb.Start());
            // Set after Start() and before the first hint, so the row's own value is what the hint
            // is checked against.
            GameManager::smTutorialItems = c.itemsBefore;
            r.sb.Step();
            size_t closed = 0;
            for (int round = 0; round < 2; ++round) {
                r.Hint(c.once, c.bit);
                Steps(r.sb, 30);  // the window's delay and frame
                // The trace keeps the shows of earlier rounds, so only a total above the number
                // closed means that this round opened a window. A skipped hint leaves nothing to
                // close, and select is not pressed.
                if (Count(r.sb, "hint show") > closed) {
                    EXPECT_TRUE(VOManager::IsPaused()) << "voice-over paused while shown";
                    Press(r.sb, 9);
                    Steps(r.sb, 10);
                    ++closed;
                    EXPECT_EQ(Count(r.sb, "hint closed"), closed) << r.sb.TraceText();
                    EXPECT_FALSE(VOManager::IsPaused()) << "voice-over resumed";
                }
            }
            EXPECT_EQ(Count(r.sb, "hint show"), c.shows) << r.sb.TraceText();
            // The bound on the bit comes before the shift, because shifting a 32-bit value by
            // 0xFFFFFFFF is undefined.
            if (c.once != 0 && c.bit < 32 && c.strings)
                EXPECT_NE(GameManager::smTutorialItems & (1u << c.bit), 0u) << "the bit is kept";
        });
    }
}

TEST(HUDTutorialHintsSandbox, ThePostedHintTellsItsListener) {
    test::RunInChildProcess([] {
        Rig r(true);
        ASSERT_TRUE(r.sb.Start());
        r.sb.Step();
        // Five 4-byte values make the 20 bytes. Both leading words are -1 and the window is still
        // expected to open; the third names the listener to tell.
        TutorialHintData hint{0xFFFFFFFFu, 0xFFFFFFFFu, r.sb.Handle(r.listener), {0.0f, 0.0f}};
        std::vector<uint8_t> bytes(sizeof hint);
        std::memcpy(bytes.data(), &hint, sizeof hint);
        // Drops the last byte, leaving 19.
        r.sb.Post(r.hints, -1, kMsg_HUDAppear, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
        Steps(r.sb, 3);
        EXPECT_EQ(Count(r.sb, "hint show"), 0u) << "a record short of 20 bytes is refused";
        r.sb.Post(r.hints, -1, kMsg_HUDAppear, bytes);
        Steps(r.sb, 30);
        // Nothing was cleared since the short record, so this total of 1 covers both posts.
        ASSERT_EQ(Count(r.sb, "hint show"), 1u) << r.sb.TraceText();
        // From here the trace holds only what closing the window produces: the hint's own line and
        // the message to the listener.
        r.sb.ClearRecord();
        Press(r.sb, 9);
        Steps(r.sb, 10);
        EXPECT_EQ(Count(r.sb, "hint closed"), 1u) << r.sb.TraceText();
        EXPECT_EQ(Count(r.sb, "TutorialHintClosed"), 1u) << r.sb.TraceText();
    });
}

TEST(PromptWindowsSandbox, EachFinishesOnItsOwnInput) {
    struct Case {
        const char* name;
        bool tutorial;
        uint32_t type;       // prompt type or close button
        uint32_t wrong;      // an input that does not finish it (0: none)
        uint32_t right;      // the one that does (0: finishes at once)
        bool pauseControl;   // the pause control hears it
    };
    // Most wrong inputs are ones that finish another row's window, such as 66 for prompt 0 and 54
    // for prompt 2. A window that accepted any of these buttons would fail its row.
    const Case cases[] = {
        {"prompt 0 waits for 54", false, 0, 66, 54, false},
        {"prompt 1 waits for 54", false, 1, 9, 54, false},
        {"prompt 2 waits for 66", false, 2, 54, 66, false},
        {"prompt 3 finishes on its first update", false, 3, 0, 0, false},
        {"tutorial close button 1 waits for 14", true, 1, 9, 14, true},
        {"tutorial other close button waits for 9", true, 0, 14, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            Rig r(true);
            r.sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "0xD84632E3"});
            ASSERT_TRUE(r.sb.Start());
            r.sb.Step();
            // The windows are plain locals, not spawned objects, so the sandbox does not update
            // them; the test calls Update through w. Both live until the lambda ends, which keeps
            // w valid.
            ButtonPromptWindowComponent prompt;
            TutorialScreenWindowComponent page;
            BaseWindowComponent* w = &prompt;
            if (c.tutorial) {
                page.Initialize(true, Enums::TutorialScreenCloseButton_e(c.type));
                w = &page;
            } else {
                EXPECT_EQ(prompt.muiPromptType, uint32_t(Enums::kButtonPrompt_None));
                prompt.Initialize(true, Enums::ButtonPromptType_e(c.type));
            }
            r.sb.ClearRecord();
            // Prompt 3 must finish with no input at all, so the press sequence below does not
            // apply. The return leaves only this row's child process.
            if (c.right == 0) {
                EXPECT_TRUE(w->Update(0.0f));
                return;
            }
            // Step closes the previous frame with the input up, then BeginFrame opens a new one in
            // which the input goes down, so Update sees a fresh press. The input is released again
            // before the result is returned.
            const auto frame = [&r, w](uint32_t input) {
                r.sb.Step();
                r.sb.BeginFrame();
                if (input != 0) r.sb.World().SetInput(input, 1.0f);
                const bool done = w->Update(0.0f);
                if (input != 0) r.sb.World().SetInput(input, 0.0f);
                return done;
            };
            // The finishing input comes last: no input and the wrong one must both leave the
            // window open first.
            EXPECT_FALSE(frame(0));
            EXPECT_FALSE(frame(c.wrong));
            EXPECT_TRUE(frame(c.right));
            // Runs one more frame so that a message sent on closing is in the trace before it is
            // counted.
            r.sb.Step();
            EXPECT_EQ(Count(r.sb, "OpenPauseMenuPageFromTutorial"), c.pauseControl ? 1u : 0u) << r.sb.TraceText();
        });
    }
}

}  // namespace tutorialhinttest
