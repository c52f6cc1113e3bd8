// The 3D button prompt (HUD element 42) in the logic sandbox: only the prompt object of type 0
// creates the prompt; Activate shows and hides it through the HUD manager, and showing hides the
// contextual action first, even with no prompt object at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPrompt3D.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace prompt3dtest {

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

struct Case {
    const char* name;
    bool withPrompt;  // the prompt object of type 0 exists
    bool show;
    size_t shows, hides, forceHides;
};

TEST(HUDPrompt3DSandbox, ActivateShowsAndHidesThroughTheHUDManager) {
    const Case cases[] = {
        {"show", true, true, 1, 0, 1},
        {"hide", true, false, 0, 1, 0},
        {"show without a prompt object", false, true, 0, 0, 1},
        {"hide without a prompt object", false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("prompt3d");
            sandbox::LogicSandbox sb(dir.Path());
            sandbox::SpawnOptions options;
            sandbox::AddGameHudResources(options);
            options.name = c.withPrompt ? "0x32B47878" : "OtherPrompt";
            const sandbox::Obj prompt = sb.Spawn("HUDPrompt3D", {}, options);
            sandbox::SpawnOptions caOptions;
            sandbox::AddGameHudResources(caOptions);
            caOptions.package = 3;
            sb.Spawn("HUDContextualAction", {}, caOptions);
            ASSERT_TRUE(sb.Start());
            sb.Step();
            if (c.withPrompt) {
                EXPECT_EQ(HUDPrompt3D::smPromptTypeObj[0], GameObjHandle(sb.Handle(prompt)));
                EXPECT_EQ(HUDPrompt3D::smuiNbRefObj, 1u);
            } else {
                EXPECT_EQ(HUDPrompt3D::smPromptTypeObj[0], kInvalidGameObjHandle);
            }
            if (!c.show) {
                HUDPrompt3D::Activate(kHUDPrompt3D_Button, true);
                sb.Step();
                sb.Step();
            }
            sb.ClearRecord();
            HUDPrompt3D::Activate(kHUDPrompt3D_Button, c.show);
            sb.Step();
            sb.Step();
            const std::string t = sb.TraceText();
            EXPECT_EQ(Count(sb, "prompt 3d show"), c.shows) << t;
            EXPECT_EQ(Count(sb, "prompt 3d hide"), c.hides) << t;
            EXPECT_EQ(Count(sb, "kMsg_HUDForceHide -> HUDContextualAction"), c.forceHides) << t;
        });
    }
}

}  // namespace prompt3dtest
