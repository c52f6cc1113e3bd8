// The level cameras in the game ROM (area Cameras3): the rail camera rides beside the walking
// hero, the corner camera turns in place to watch him, the focus camera frames him against the
// statue with its narrower field of view close to it. Every switch blends over 0.5 s; every view
// is level (no roll) and moves smoothly; the picture changes across each switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

using LevelCamView = demorun::CameraViewLine;

// The angle (degrees) between two directions.
float LevelCamAngle(const float a[3], const float b[3]) {
    const float len = std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
    const float c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / len;
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
}

// The angle (degrees) between the view's axis and the direction to p.
float LevelCamOffAxis(const LevelCamView& v, const float p[3]) {
    const float d[3] = {p[0] - v.pos[0], p[1] - v.pos[1], p[2] - v.pos[2]};
    return LevelCamAngle(d, v.at);
}

// The up axis's angle (degrees) out of the vertical plane through the axis.
float LevelCamRoll(const LevelCamView& v) {
    const float side[3] = {v.at[2], 0.0f, -v.at[0]};
    const float len = std::hypot(side[0], side[2]);
    if (len < 1e-4f) return 0.0f;
    return std::fabs(std::asin((v.up[0] * side[0] + v.up[2] * side[2]) / len)) * 57.29578f;
}

bool LevelCamGrey(const std::string& dir, unsigned frame, std::vector<float>& out) {
    char name[64];
    std::snprintf(name, sizeof name, "/png/frame%06u-upper-left.png", frame);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h) || rgb.size() != size_t(w) * h * 3) return false;
    out.resize(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i) out[i] = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3.0f;
    return true;
}

int LevelCamOffset(const std::string& script) {
    const std::string text = demorun::FileText(script);
    const size_t at = text.find("# offset ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 9);
}

}  // namespace

TEST(GameLevelCamerasRun, RailFixAndFocusCamerasTakeTheViewInTheirZones) {
    testsupport::TestTempDir dir("game-level-cameras");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/camera-levelcams.txt";
    const int offset = LevelCamOffset(script);
    ASSERT_GT(offset, 0);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                                        script, "--frames", std::to_string(offset + 420), "--log",
                                                        "camera,cameraview,trigger,zone,checkpoint,timescale,"
                                                        "gamecutscene,fx,render"},
                                                       dir.Path() + "/png", 5),
                                 err));
    const std::string log = demorun::FileText(err);
    std::istringstream in(log);
    std::string line;
    std::vector<LevelCamView> views;
    std::vector<std::pair<unsigned, std::string>> switches, ends;
    std::map<unsigned, bool> cuts;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("[checkpoint]", 0), std::string::npos);
        EXPECT_EQ(line.rfind("[timescale]", 0), std::string::npos);
        // (The gate's cutscene is prepared with the level; none plays.)
        if (line.find(" prepared") == std::string::npos) EXPECT_EQ(line.rfind("[gamecutscene]", 0), std::string::npos);
        EXPECT_EQ(line.find("FxTimeline"), std::string::npos);
        // (Besides the level's start-up triggers: the shield switched off, the sense crates registered.)
        if (line.rfind("[trigger]", 0) == 0 && line.find(" time") == std::string::npos) {
            EXPECT_TRUE(line.find("RailZone") != std::string::npos || line.find("FixZone") != std::string::npos ||
                        line.find("FocusZone") != std::string::npos);
        }
        unsigned frame = 0;
        if (std::sscanf(line.c_str(), "[camera] F%u", &frame) == 1) {
            // The switches into and out of the level cameras (the hero's own Idle and Run cameras
            // switch between themselves as he walks and stops).
            if (line.find(" switch ") != std::string::npos) {
                if (line.find(" cut") != std::string::npos) cuts[frame] = true;
                if (line.find("SideRail") != std::string::npos || line.find("CornerFix") != std::string::npos ||
                    line.find("StatueFocus") != std::string::npos) {
                    switches.push_back({frame, line});
                }
            }
            if (line.find(" transition end ") != std::string::npos) ends.push_back({frame, line});
        }
        if (line.rfind("[cameraview]", 0) == 0) {
            LevelCamView v;
            ASSERT_TRUE(demorun::ParseCameraViewLine(line, v, true));
            views.push_back(v);
        }
    }
    ASSERT_GT(views.size(), 400u);
    // The lens's fog: the scene camera's fog scaled to the lens's 300 m, under a near clip that
    // puts the fog table's last sample (34 m) beyond the courtyard.
    EXPECT_NE(log.find("[render] fog table: near 0.3 far 300 start 45 end 300 amount 1"), std::string::npos);
    // Five switches: into and out of each camera (the last stays), each linear over 0.5 s and
    // ended 15 frames later.
    // (The hero's camera between them is his Run camera, crc CEC557EC.)
    const char* order[] = {"-> SideRail", "SideRail -> HeroSlotCam6", "-> CornerFix", "CornerFix -> HeroSlotCam6", "-> StatueFocus"};
    ASSERT_GE(switches.size(), 5u);
    std::vector<std::pair<unsigned, std::string>> switchEnds;  // each switch's transition end
    for (size_t i = 0; i < switches.size(); ++i) {
        const unsigned frame = switches[i].first;
        const std::string& text = switches[i].second;
        SCOPED_TRACE(text);
        const size_t to = text.find("-> ") + 3;
        const std::string target = text.substr(to, text.find(" type", to) - to);
        auto end = std::find_if(ends.begin(), ends.end(), [&](const std::pair<unsigned, std::string>& e) {
            return e.first >= frame && e.second.find("transition end " + target) != std::string::npos;
        });
        ASSERT_NE(end, ends.end());
        switchEnds.push_back(*end);
        if (i >= 5) continue;
        EXPECT_NE(text.find(order[i]), std::string::npos);
        EXPECT_NE(text.find("type 2 time 0.50"), std::string::npos);
        EXPECT_NEAR(int(end->first) - int(frame), 15, 2) << end->second;
    }
    std::map<std::string, unsigned> blended;  // the camera's first frame after its transition end
    for (size_t i = 0; i < ends.size(); ++i) {
        for (const char* name : {"SideRail", "CornerFix", "StatueFocus"}) {
            if (ends[i].second.find(std::string("transition end ") + name) != std::string::npos) blended[name] = ends[i].first + 1;
        }
    }
    ASSERT_EQ(blended.size(), 3u);
    // The frames on which the hero turns to a new way.
    std::map<unsigned, bool> turningFrames;
    for (size_t i = 2; i < views.size(); ++i) {
        const LevelCamView &a = views[i - 2], &b = views[i - 1], &c = views[i];
        const float h1 = std::atan2(b.hero[0] - a.hero[0], b.hero[2] - a.hero[2]);
        const float h2 = std::atan2(c.hero[0] - b.hero[0], c.hero[2] - b.hero[2]);
        // He faces his new way within a third of a second of the bend.
        if (std::fabs(h2 - h1) > 0.01f) {
            for (unsigned f = c.frame; f < c.frame + 10; ++f) turningFrames[f] = true;
        }
    }
    int rail = 0, fixFrames = 0, focus = 0, close = 0;
    float fixFirst[3] = {0, 0, 0}, fixYawMin = 1e9f, fixYawMax = -1e9f;
    const float statue[3] = {19.0f + 20.0f, 0.5f, 24.0f + 22.0f};  // area Cameras3 starts at (19, 24)
    const LevelCamView* previous = nullptr;
    for (const LevelCamView& v : views) {
        SCOPED_TRACE(v.frame);
        EXPECT_LT(LevelCamRoll(v), 0.5f);
        if (previous != nullptr && previous->frame + 1 == v.frame && !cuts.count(v.frame)) {
            const float step = std::sqrt((v.pos[0] - previous->pos[0]) * (v.pos[0] - previous->pos[0]) +
                                         (v.pos[1] - previous->pos[1]) * (v.pos[1] - previous->pos[1]) +
                                         (v.pos[2] - previous->pos[2]) * (v.pos[2] - previous->pos[2]));
            const float turn = std::acos(std::fmin(1.0f, v.at[0] * previous->at[0] + v.at[1] * previous->at[1] + v.at[2] * previous->at[2])) * 57.29578f;
            EXPECT_LE(step, 1.0f);
            // The rail camera follows the hero's own axes: while he turns (his way bends) so
            // does its view, faster than 20 degrees a frame at the turn's start.
            const bool heroTurns = turningFrames.count(v.frame) != 0;
            if (!(heroTurns && v.name == "SideRail")) EXPECT_LE(turn, 20.0f);
        }
        previous = &v;
        if (v.name == "SideRail" && v.frame >= blended["SideRail"] && v.hero[0] < 19.0f + 0.01f) {
            ++rail;
            EXPECT_NEAR(v.pos[0] - v.hero[0], 4.0f, 0.1f);
            EXPECT_NEAR(v.pos[1] - v.hero[1], 2.5f, 0.1f);
            EXPECT_NEAR(v.hero[2] - v.pos[2], 3.0f, 0.1f);
            const float look[3] = {v.hero[0], v.hero[1] + 1.0f, v.hero[2] + 2.0f};
            EXPECT_LT(LevelCamOffAxis(v, look), 1.0f);
        }
        if (v.name == "CornerFix" && v.frame >= blended["CornerFix"]) {
            if (fixFrames++ == 0) {
                for (int k = 0; k < 3; ++k) fixFirst[k] = v.pos[k];
            }
            EXPECT_LE(std::fabs(v.pos[0] - fixFirst[0]) + std::fabs(v.pos[1] - fixFirst[1]) + std::fabs(v.pos[2] - fixFirst[2]), 0.01f);
            EXPECT_LT(LevelCamOffAxis(v, v.poi), 1.0f);
            const float yaw = std::atan2(v.at[0], v.at[2]) * 57.29578f;
            fixYawMin = std::fmin(fixYawMin, yaw), fixYawMax = std::fmax(fixYawMax, yaw);
        }
        if (v.name == "StatueFocus" && v.frame >= blended["StatueFocus"]) {
            ++focus;
            const float half = v.fov * 0.5f * 57.29578f;
            EXPECT_LT(LevelCamOffAxis(v, v.poi), half);
            EXPECT_LT(LevelCamOffAxis(v, statue), half);
            if (std::hypot(v.hero[0] - statue[0], v.hero[2] - statue[2]) < 4.0f && v.frame >= blended["StatueFocus"] + 15) {
                ++close;
                EXPECT_NEAR(v.fov, 0.873f, 0.01f);
                // The camera stands to the side of the line through the hero to the statue: the
                // hero stands beside the statue in the picture, not in front of it.
                const float toHero[3] = {v.poi[0] - v.pos[0], v.poi[1] - v.pos[1], v.poi[2] - v.pos[2]};
                const float toStatue[3] = {statue[0] - v.pos[0], statue[1] - v.pos[1], statue[2] - v.pos[2]};
                EXPECT_GT(LevelCamAngle(toHero, toStatue), 6.0f);
            }
        }
    }
    EXPECT_GT(rail, 100);
    EXPECT_GT(fixFrames, 20);
    EXPECT_GT(fixYawMax - fixYawMin, 5.0f);
    EXPECT_GT(focus, 60);
    EXPECT_GT(close, 30);
    if (!demorun::kChecksPictures) return;
    // The picture before each switch and after its transition's end differ.
    for (size_t i = 0; i < switches.size(); ++i) {
        const unsigned before = (switches[i].first - 1) / 5 * 5, after = (switchEnds[i].first + 4) / 5 * 5;
        SCOPED_TRACE(switches[i].second);
        std::vector<float> a, b;
        ASSERT_TRUE(LevelCamGrey(dir.Path(), before, a));
        ASSERT_TRUE(LevelCamGrey(dir.Path(), after, b));
        ASSERT_EQ(a.size(), b.size());
        double sum = 0.0;
        for (size_t k = 0; k < a.size(); ++k) sum += std::fabs(a[k] - b[k]);
        EXPECT_GE(sum / double(a.size()), 3.0);
    }
}
