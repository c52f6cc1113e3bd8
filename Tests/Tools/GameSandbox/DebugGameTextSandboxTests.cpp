// The debug text in the logic sandbox: shown on its appear action, hidden by its timer or the
// disappear action with its action list sent, its timer dropped by a respawn reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/DebugGameText.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// The text's block: display time, no string, the inline text "note" (or, unterminated, "noteX"
// running to the block's end), the hide actions (kAction_Activate to Echo), the default window.
std::vector<uint8_t> TextBlock(float seconds, bool terminated = true) {
    tools::ParamBlockBuilder b(32);
    b.F32(12, seconds);
    b.U32(16, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    b.Actions(24, {{BUCRCGenerate("Echo"), kAction_Activate, {}}});
    const size_t text = b.Record({0x65746F6Eu, terminated ? 0u : 0x58585858u});
    b.SelfOffset(20, text);
    return b.Bytes();
}

// A trigger action record {size, action, 0} sent as kMsg_DoAction.
void Action(LogicSandbox& sb, sandbox::Obj o, uint32_t action) {
    static uint32_t record[4];
    record[0] = 12;
    record[1] = action;
    record[2] = 0;
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record;
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    sb.Send(o, kMsg_DoAction, bytes);
}

TEST(DebugGameText, ShowsHidesAndSendsItsActions) {
    struct Case {
        const char* szName;
        float fDisplayTime;
        float fDisappearAt;  // < 0: no disappear action
        bool bReset;         // a respawn reset 0.5 s after the show
        float fHiddenAfter;  // seconds after the show (an action hides in its own frame); < 0: still shown after 4 s
    };
    const Case cases[] = {
        {"display time 2 hides after 2 s", 2.0f, -1.0f, false, 2.0f},
        {"display time 0 stays until the disappear action", 0.0f, 3.0f, false, 3.1f},
        {"the disappear action hides at once", 2.0f, 0.5f, false, 0.6f},
        {"a respawn reset drops the timer only", 2.0f, -1.0f, true, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("debugtext");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj t = sb.Spawn("DebugGameText", TextBlock(c.fDisplayTime), {.name = "BeaconNote"});
            sb.Spawn("SandboxEcho", {}, {.name = "Echo"});
            ASSERT_TRUE(sb.Start());
            sb.Step(0.1f);
            Action(sb, t, kAction_HUDAppear);
            sb.Step(0.1f);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "debugtext BeaconNote show"), 1u);
            const DebugGameText* d = sandboxtest::LogicOf<DebugGameText>(sb, t);
            ASSERT_NE(d, nullptr);
            ASSERT_NE(d->GetInlineText(), nullptr);
            EXPECT_STREQ(d->GetInlineText(), "note");
            float hiddenAt = -1.0f;
            for (int i = 0; i < 40 && hiddenAt < 0.0f; ++i) {
                const float now = 0.1f * float(i + 1);  // since the show's frame
                if (c.bReset && i == 5) sb.Send(t, kMsg_RespawnReset);
                if (c.fDisappearAt >= 0.0f && i == int(c.fDisappearAt * 10.0f + 0.5f)) Action(sb, t, kAction_HUDDisappear);
                sb.Step(0.1f);
                if (sandboxtest::TraceLinesWith(sb, "debugtext BeaconNote hide") > 0) hiddenAt = now;
            }
            if (c.fHiddenAfter < 0.0f) {
                EXPECT_LT(hiddenAt, 0.0f) << sb.TraceText();
                EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_DoAction -> Echo"), 0u);
                return;
            }
            EXPECT_NEAR(hiddenAt, c.fHiddenAfter, 0.15f) << sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_DoAction -> Echo"), 1u) << sb.TraceText();
        });
    }
}

TEST(DebugGameText, AnInlineTextWithoutTerminatorIsRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("debugtext-bad");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj t = sb.Spawn("DebugGameText", TextBlock(2.0f, false), {.name = "BeaconNote"});
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        const DebugGameText* d = sandboxtest::LogicOf<DebugGameText>(sb, t);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetInlineText(), nullptr);
    });
}

}  // namespace
