// The button tip (HUD element 12) in the logic sandbox: shown through its transition once per
// show, hidden through its transition once per hide, a hide while hidden and a show while shown
// changing nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDButtonTip.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace buttontiptest {

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

TEST(HUDButtonTipSandbox, ShowAndHideThroughTheirTransitions) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("buttontip");
        sandbox::LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        sandbox::AddGameHudResources(options);
        const sandbox::Obj tip = sb.Spawn("HUDButtonTip", {}, options);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        struct Step {
            uint32_t message;
            const char* state;  // the state line the next frames show ("" none)
            const char* line;   // the gamehud line ("" none)
        };
        const Step steps[] = {
            {kMsg_HideButtonTip, "", ""},                              // hidden already
            {kMsg_ShowButtonTip, "state 1 -> 2", "button tip show"},   // in, then shown
            {kMsg_ShowButtonTip, "", ""},                              // shown already
            {kMsg_HideButtonTip, "state 3 -> 0", "button tip hide"},   // out, then hidden
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.line);
            sb.ClearRecord();
            std::vector<uint8_t> word(4, 0);
            const uint32_t text = 7;
            std::memcpy(word.data(), &text, 4);
            EXPECT_EQ(sb.Send(tip, s.message, word), 1);
            sb.Step();
            sb.Step();
            const std::string t = sb.TraceText();
            if (s.state[0] != '\0') EXPECT_EQ(Count(sb, s.state), 1u) << t;
            else EXPECT_EQ(Count(sb, "state "), 0u) << t;
            if (s.line[0] != '\0') EXPECT_EQ(Count(sb, s.line), 1u) << t;
            else EXPECT_EQ(Count(sb, "button tip"), 0u) << t;
        }
    });
}

}  // namespace buttontiptest
