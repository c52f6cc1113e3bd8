// The game ROM's walk seen through the camera system: the hero's follow camera never stands
// behind the courtyard's south wall (the walls are open from outside and the floor ends at
// them) and never looks down so steeply that the lower edge of the picture passes behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct ViewLine {
    float pos[3], at[3], hero[3];
};

// "[cameraview] F<n> u0 <name> pos x y z at x y z up x y z fov r poi x y z hero x y z ..."
bool ParseView(const std::string& line, ViewLine& v) {
    unsigned frame = 0;
    char name[64] = {};
    float up[3], fov, poi[3];
    return std::sscanf(line.c_str(),
                       "[cameraview] F%u u0 %63s pos %f %f %f at %f %f %f up %f %f %f fov %f poi %f %f %f hero %f %f %f",
                       &frame, name, &v.pos[0], &v.pos[1], &v.pos[2], &v.at[0], &v.at[1], &v.at[2], &up[0], &up[1],
                       &up[2], &fov, &poi[0], &poi[1], &poi[2], &v.hero[0], &v.hero[1], &v.hero[2]) == 18;
}

}  // namespace

TEST(GameFollowCameraRun, TheCameraStaysInFrontOfTheSouthWallAndTheFloorFillsThePictureBelow) {
    testsupport::TestTempDir dir("game-follow-camera");
    const std::string err = dir.Path() + "/log.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                  std::string(VK_TEST_GAME_DIR) + "/Input/walk.txt", "--frames", "540", "--log",
                                  "cameraview"},
                                 err));
    std::istringstream in(demorun::FileText(err));
    std::string line;
    int views = 0, nearTheWall = 0;
    const float steepest = std::sin(60.5f * 3.14159265f / 180.0f);
    while (std::getline(in, line)) {
        if (line.rfind("[cameraview]", 0) != 0) continue;
        ViewLine v;
        ASSERT_TRUE(ParseView(line, v)) << line;
        ++views;
        if (std::fabs(v.hero[0]) > 5.0f || std::fabs(v.hero[2]) > 5.0f) continue;
        SCOPED_TRACE(line);
        EXPECT_GE(v.pos[2], -5.0f);          // in front of the south wall
        EXPECT_GE(v.at[1], -steepest);       // looks down at most 60 degrees
        if (v.hero[2] < 1.0f) ++nearTheWall;  // closer than the arm's 6 m to the wall
    }
    EXPECT_GT(views, 250);
    EXPECT_GT(nearTheWall, 0);
}
