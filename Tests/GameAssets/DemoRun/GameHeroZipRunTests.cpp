// The game ROM's zip demo (area HeroZip, input hero-zip.txt): the zip to the first post and the
// perch on it, the stick held to get off, the zip to the low wall turned into a leap, and the
// auto-lock perch on PerchCrate after running off the ledge; the zip camera (slot 8) frames the
// hero on the way up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

struct ZipLine {
    int frame = -1;
    std::string text;
};

int ZipFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

int ZipFind(const std::vector<ZipLine>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(part) != std::string::npos) return int(i);
    }
    return -1;
}

// A heroframe line's state and position.
bool ZipHeroFrame(const std::string& line, int& state, float pos[3]) {
    if (line.find("[heroframe]") == std::string::npos) return false;
    const size_t name = line.find("VK3150 ");
    if (name == std::string::npos) return false;
    return std::sscanf(line.c_str() + name, "VK3150 %d pos %f %f %f", &state, &pos[0], &pos[1], &pos[2]) == 4;
}

// The post's top and the nodes' perch height (the demo data's).
constexpr float kPostTop = 8.0f, kPerchHeight = 0.3f;
// Where the script holds the stick to get off (frames after the start-up).
constexpr int kGetOffStick = 110;

}  // namespace

TEST(GameHeroZipRun, ZipPerchGetOffLeapAndAutoLock) {
    testsupport::TestTempDir dir("game-hero-zip");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-zip.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(offset + 600), "--log", "hero,heroframe,cameraview"},
                                 err));
    // Every landing keeps the feet on the floor (y 0), none sinks into it.
    const std::vector<int> sunk = demorun::FramesSunkIntoFloor(demorun::FileText(err));
    EXPECT_TRUE(sunk.empty()) << sunk.size() << " frames below the floor, the first F" << (sunk.empty() ? -1 : sunk.front());
    std::vector<ZipLine> lines;
    std::vector<demorun::CameraViewLine> views;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) {
            demorun::CameraViewLine v;
            if (demorun::ParseCameraViewLine(line, v, true)) views.push_back(v);
            lines.push_back({ZipFrameOf(line), line});
        }
    }
    // The first zip: WebZip, then WebZipPerch and the perch on the first post within 2.5 s.
    const int zip1 = ZipFind(lines, "-> 40");
    ASSERT_GE(zip1, 0) << demorun::FileText(err);
    const int press = lines[size_t(zip1)].frame;
    const int perch1 = ZipFind(lines, "-> 42", size_t(zip1));
    const int perched1 = ZipFind(lines, "perched on", size_t(zip1));
    ASSERT_GT(perch1, zip1);
    ASSERT_GT(perched1, zip1);
    EXPECT_LE(lines[size_t(perched1)].frame - press, 75);
    const int getOff = ZipFind(lines, "-> 43", size_t(perched1));
    ASSERT_GT(getOff, perched1);
    // Risen at least 7 m during the zip; standing on the post within 0.3 of its top plus the
    // perch height while perched.
    float startY = 0.0f, topY = -1e9f;
    int perchedFrames = 0;
    for (const ZipLine& l : lines) {
        int state = 0;
        float p[3] = {};
        if (!ZipHeroFrame(l.text, state, p)) continue;
        if (l.frame == press - 1) startY = p[1];
        if (state == 40 && l.frame < lines[size_t(perch1)].frame) topY = std::max(topY, p[1]);
        if (l.frame > lines[size_t(perched1)].frame && l.frame < lines[size_t(getOff)].frame) {
            EXPECT_NEAR(p[1], kPostTop + kPerchHeight, 0.3f + 0.01f) << l.text;
            EXPECT_GE(p[1], kPostTop - 0.05f) << l.text;
            ++perchedFrames;
        }
    }
    EXPECT_GE(topY - startY, 7.0f);
    EXPECT_GT(perchedFrames, 50);
    // The stick held steadily for 0.4 s gets the hero off: GetOffPerch, the fall, the landing.
    const int held = offset + kGetOffStick;
    EXPECT_NEAR(float(lines[size_t(getOff)].frame - held) / 30.0f, 0.4f, 0.07f);
    const int fall = ZipFind(lines, "-> 13", size_t(getOff));
    ASSERT_GT(fall, getOff);
    EXPECT_GT(ZipFind(lines, "-> 16", size_t(fall)), fall);
    // The second zip becomes the leap: 20 forward and 11 up.
    const int zip2 = ZipFind(lines, "-> 40", size_t(fall));
    ASSERT_GT(zip2, fall);
    const int leapState = ZipFind(lines, "-> 41", size_t(zip2));
    ASSERT_GT(leapState, zip2);
    const int leap = ZipFind(lines, "leap v ", size_t(leapState));
    ASSERT_GT(leap, leapState);
    float v[3] = {};
    const std::string& ll = lines[size_t(leap)].text;
    ASSERT_EQ(std::sscanf(ll.c_str() + ll.find("leap v ") + 7, "%f %f %f", &v[0], &v[1], &v[2]), 3) << ll;
    EXPECT_NEAR(std::hypot(v[0], v[2]), 20.0f, 0.5f) << ll;
    EXPECT_NEAR(v[1], 11.0f, 0.5f) << ll;
    // Off the ledge toward PerchCrate: the auto-lock perches the hero without a zip press.
    const int perch2 = ZipFind(lines, "-> 42", size_t(leap));
    ASSERT_GT(perch2, leap) << "the auto-lock lands the hero on PerchCrate";
    EXPECT_LT(ZipFind(lines, "zip to", size_t(leap)), 0) << "no zip after the leap";
    EXPECT_GT(ZipFind(lines, "perched on", size_t(perch2)), perch2);
    // Seen: on every 15th frame of the first zip the zip camera has the hero 2 to 10 m away
    // inside half its field of view.
    int checked = 0;
    for (const demorun::CameraViewLine& view : views) {
        const int f = int(view.frame);
        if (f < press || f >= lines[size_t(perch1)].frame || (f - press) % 15 != 0) continue;
        EXPECT_EQ(view.name, "HeroSlotCam8") << "the zip camera (slot 8) at F" << f;
        const float d[3] = {view.hero[0] - view.pos[0], view.hero[1] - view.pos[1], view.hero[2] - view.pos[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_GE(len, 2.0f) << "F" << f;
        EXPECT_LE(len, 10.0f) << "F" << f;
        const float cosine = (d[0] * view.at[0] + d[1] * view.at[1] + d[2] * view.at[2]) / std::max(len, 1e-6f);
        EXPECT_LE(std::acos(std::clamp(cosine, -1.0f, 1.0f)), 0.5f * view.fov) << "F" << f;
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
