// The game ROM's checkpoint course: the despawn after the hero's death unregisters every
// camera; the level control's respawn tells the hero, which registers its own camera again,
// so the view resumes behind the hero placed back at checkpoint B, and the camera manager's
// reset keeps it there.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct CheckpointViewLine {
    int frame = -1;
    float pos[3] = {};
    float hero[3] = {};
};

// A cameraview line: F<frame> u0 <camera> pos x y z at ... hero x y z ...
bool ParseCheckpointView(const std::string& line, CheckpointViewLine& out) {
    const size_t at = line.find("[cameraview] F");
    if (at == std::string::npos) return false;
    out.frame = std::atoi(line.c_str() + at + 14);
    const size_t pos = line.find(" pos "), hero = line.find(" hero ");
    if (pos == std::string::npos || hero == std::string::npos) return false;
    return std::sscanf(line.c_str() + pos, " pos %f %f %f", &out.pos[0], &out.pos[1], &out.pos[2]) == 3 &&
           std::sscanf(line.c_str() + hero, " hero %f %f %f", &out.hero[0], &out.hero[1], &out.hero[2]) == 3;
}

TEST(GameCheckpointRun, TheRespawnBringsTheHerosCameraBackBehindItAtCheckpointB) {
    testsupport::TestTempDir dir("game-checkpoints");
    const std::string err = dir.Path() + "/err.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                  std::string(VK_TEST_GAME_DIR) + "/Input/checkpoints.txt", "--frames",
                                  std::to_string(demorun::ScriptOffset(std::string(VK_TEST_GAME_DIR) + "/Input/checkpoints.txt") + 210), "--log",
                                  "camera,cameraview,checkpoint"},
                                 err));
    std::istringstream log(demorun::FileText(err));
    std::string line;
    int registrations = 0, registrationsAfterRespawn = 0, respawnLine = -1, n = 0;
    std::vector<CheckpointViewLine> afterRespawn;
    while (std::getline(log, line)) {
        ++n;
        if (line.find("respawn at DemoCheckpointB") != std::string::npos) respawnLine = n;
        if (line.find("register HeroSlotCam4 @3/0") != std::string::npos &&
            line.find("unregister") == std::string::npos) {
            ++registrations;
            if (respawnLine >= 0) ++registrationsAfterRespawn;
        }
        CheckpointViewLine v;
        if (respawnLine >= 0 && ParseCheckpointView(line, v)) afterRespawn.push_back(v);
    }
    ASSERT_GT(respawnLine, 0) << "no respawn";
    // The hero's Idle camera (slot 4): when the hero is in play, on the respawn, and again at
    // each stop.
    EXPECT_GE(registrations, 2) << "when the hero is in play and on the respawn";
    EXPECT_GE(registrationsAfterRespawn, 1);
    ASSERT_GT(afterRespawn.size(), 10u) << "the view does not resume";
    // Within a few frames the hero stands at B (-2.75, 0, 0) with the camera 4-5 m from it and
    // above it (the hero's camera keeps its heading through the cut and swings round behind).
    bool atB = false;
    for (size_t i = 0; i < 10 && !atB; ++i) {
        const CheckpointViewLine& v = afterRespawn[i];
        const float dx = v.pos[0] - v.hero[0], dz = v.pos[2] - v.hero[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        atB = v.hero[0] == -2.75f && v.hero[2] == 0.0f && d > 4.0f && d < 5.0f && v.pos[1] > v.hero[1];
    }
    EXPECT_TRUE(atB) << "frame " << afterRespawn.front().frame;
    // And it follows: the last view is behind the hero (towards -Z) as it walks north to C.
    const CheckpointViewLine& last = afterRespawn.back();
    EXPECT_NEAR(last.pos[0], last.hero[0], 1.0f);
    EXPECT_LT(last.pos[2], last.hero[2]);
    EXPECT_GT(last.hero[2], 0.5f) << "walking on north towards C";
}

}  // namespace
