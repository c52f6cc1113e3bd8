// Quick starts of the game ROM: the --quick-start switch or an input script's "# quick-start"
// line boots straight into a new game in slot 0 at the script's start area, without the logos,
// the legal pages or the front end; a save file's other slots are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

// The frames a quick start's script steps wait (the game ROM's "# offset" of such a script).
constexpr int kQuickOffset = 160;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

TEST(GameQuickStartRun, TheSwitchOrTheScriptsLineBootsIntoTheArena) {
    struct Case {
        const char* name;
        bool header;       // the script's "# quick-start" line
        bool sw;           // --quick-start
        bool usedSlots;    // a save file with slots 0 and 1 in use
    };
    const Case cases[] = {
        {"neither: the front end", false, false, false},
        {"the switch alone", false, true, false},
        {"the script's line alone", true, false, false},
        {"both", true, true, false},
        {"slots 0 and 1 in use: slot 0 becomes a new game, the file kept", true, false, true},
    };
    testsupport::TestTempDir dir("game-quick-start");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = dir.Path() + "/case" + std::to_string(n++);
        const std::string save = run + "/s";
        std::filesystem::create_directories(save);
        std::vector<uint8_t> file;
        if (c.usedSlots) {
            SaveGameData data;
            data.aSlots[0].uiEmpty = 0;
            data.aSlots[1].uiEmpty = 0;
            data.aSlots[1].mPlayTime.uiHours = 7;
            file = MakeSaveFile(data);
            ASSERT_TRUE(WriteFile(save + "/VK3380_Save.wsv", file));
        }
        const std::string script = std::string("# offset ") + std::to_string(kQuickOffset) + "\n# start Gate\n" +
                                   (c.header ? "# quick-start\n" : "");
        ASSERT_TRUE(WriteFile(run + "/in.txt", std::vector<uint8_t>(script.begin(), script.end())));
        std::vector<std::string> args = {"--frame-clock", "--save", save, "--input", run + "/in.txt",
                                         "--frames", std::to_string(kQuickOffset), "--log", "game,level,frontend,gamesave"};
        if (c.sw) args.push_back("--quick-start");
        ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR, args, run + "/err.txt"));
        const std::string log = demorun::FileText(run + "/err.txt");
        const bool quick = c.header || c.sw;
        EXPECT_EQ(log.find("[game] quick start slot 0 area Gate") != std::string::npos, quick) << log;
        EXPECT_EQ(log.find("[level] activated 10 ") != std::string::npos, quick) << log;
        if (!quick) continue;
        // No logo, legal page or front-end package.
        EXPECT_EQ(log.find("legal"), std::string::npos) << log;
        EXPECT_EQ(log.find("[level] load 4\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("[level] load 101"), std::string::npos) << log;
        EXPECT_EQ(log.find("[level] load 3\n"), std::string::npos) << log;
        // The save file is read as at sign-in, then left as it was.
        EXPECT_LT(log.find(c.usedSlots ? "[gamesave] loaded slot" : "[gamesave] no save"), log.find("[game] quick start"))
            << log;
        if (c.usedSlots) EXPECT_EQ(demorun::FileText(save + "/VK3380_Save.wsv"), std::string(file.begin(), file.end()));
    }
}

}  // namespace
