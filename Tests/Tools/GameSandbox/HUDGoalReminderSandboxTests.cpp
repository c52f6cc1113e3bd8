// The goal banner (HUD element 28): shown, timed out and shown again by its times; a display
// time of 0 stores the texts without showing; a pinned banner stays; a short set message is
// refused; a long formatted text is cut at its area with the terminator kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDGoalReminder.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace goaltest {

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::vector<uint8_t> SetMessage(float display, float delay, float repeat) {
    GoalReminderSetData m{};
    m.acTitle[0] = u'g';
    m.acDescription[0] = u'd';
    m.fDisplayTime = display;
    m.fInitialDelay = delay;
    m.fRepeatInterval = repeat;
    std::vector<uint8_t> bytes(sizeof m);
    std::memcpy(bytes.data(), &m, sizeof m);
    return bytes;
}

TEST(HUDGoalReminder, LongTextIsCutAtItsAreaWithTheTerminatorKept) {
    std::u16string text(300, u'x');
    char16_t area[GoalReminderSetData::kTitleChars + 1];
    area[GoalReminderSetData::kTitleChars] = u'#';
    HUDGoalReminder::CopyCut(area, GoalReminderSetData::kTitleChars, text.c_str());
    EXPECT_EQ(std::u16string(area), std::u16string(127, u'x'));
    EXPECT_EQ(area[GoalReminderSetData::kTitleChars], u'#');  // nothing written past the area
}

TEST(HUDGoalReminderSandbox, TimesPinAndRefusal) {
    struct Case {
        const char* name;
        std::vector<uint8_t> set;
        bool pin;
        uint32_t frames;
        size_t active, timedOut;
        size_t refused;
    };
    const Case cases[] = {
        // 1 s shown, 2 s away, shown again: frames 0, 30 and 90.
        {"repeat", SetMessage(1.0f, 0.0f, 2.0f), false, 100, 2, 1, 0},
        {"display time 0 stores only", SetMessage(0.0f, 0.0f, 2.0f), false, 100, 0, 0, 0},
        {"pinned stays", SetMessage(0.0f, 0.0f, 2.0f), true, 200, 1, 0, 0},
        {"short message refused", std::vector<uint8_t>(779, 0), false, 10, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("goal");
            sandbox::LogicSandbox sb(dir.Path());
            sandbox::SpawnOptions options;
            sandbox::AddGameHudResources(options);
            const sandbox::Obj goal = sb.Spawn("HUDGoalReminder", {}, options);
            ASSERT_TRUE(sb.Start());
            sb.Step();
            sb.ClearRecord();
            sb.Post(goal, -1, kMsg_GoalReminderSet, c.set);  // posted: its size is known
            sb.Step();
            if (c.pin) sb.Send(goal, kMsg_GoalReminderPin, {1});
            for (uint32_t i = 0; i < c.frames; ++i) sb.Step();
            const std::string t = sb.TraceText();
            EXPECT_EQ(Count(sb, "goal Active"), c.active) << t;
            EXPECT_EQ(Count(sb, "goal TimedOut"), c.timedOut) << t;
            EXPECT_EQ(Count(sb, "goal refused"), c.refused) << t;
        });
    }
}

}  // namespace goaltest
