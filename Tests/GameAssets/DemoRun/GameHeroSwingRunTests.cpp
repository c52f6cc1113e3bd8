// The game ROM's swing demo (area HeroSwing, input hero-swing.txt): the hero runs to SwingRiver,
// jumps, takes the far post's node and swings across on a rope that keeps its length, lets go
// past the far bank and lands beyond the river; the swing camera of slot 7 is registered by the
// swing states, rolls to the swing side and lets go after the release, and keeps the hero in view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct SwingLine {
    int frame = -1;
    std::string text;
};

int SwingFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

int SwingFind(const std::vector<SwingLine>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(part) != std::string::npos) return int(i);
    }
    return -1;
}

// A hero frame line: state and position.
struct HeroFrame {
    int frame = -1;
    unsigned state = 0;
    float pos[3] = {};
};

bool ParseHeroFrame(const std::string& line, HeroFrame& f) {
    const size_t at = line.find("[heroframe] F");
    if (at == std::string::npos || line.find(" pos ") == std::string::npos) return false;
    char name[64] = {};
    return std::sscanf(line.c_str() + at, "[heroframe] F%d %63s %u pos %f %f %f", &f.frame, name, &f.state, &f.pos[0],
                       &f.pos[1], &f.pos[2]) == 6;
}

}  // namespace

TEST(GameHeroSwingRun, SwingsAcrossTheRiverAndLandsBeyond) {
    testsupport::TestTempDir dir("game-hero-swing");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-swing.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 300), "--log",
                                  "hero,heroframe,camera,cameraview"},
                                 err));
    std::vector<SwingLine> lines;
    std::vector<HeroFrame> frames;
    std::vector<demorun::CameraViewLine> views;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) {
            demorun::CameraViewLine v;
            if (demorun::ParseCameraViewLine(line, v, true)) views.push_back(v);
            HeroFrame f;
            if (ParseHeroFrame(line, f)) frames.push_back(f);
            lines.push_back({SwingFrameOf(line), line});
        }
    }
    ASSERT_GE(SwingFind(lines, "DemoHeroVK state"), 0) << "the swing yard plays the hero class";
    // The states in order: the jump, the swing in, the swing, the swing out, then the landing
    // through Fall or DoubleJump.
    const int jump = SwingFind(lines, "-> 8");
    ASSERT_GE(jump, 0) << demorun::FileText(err);
    const int in = SwingFind(lines, "-> 45", size_t(jump));
    ASSERT_GT(in, jump);
    const int swing = SwingFind(lines, "45 -> 46", size_t(in));
    ASSERT_GT(swing, in);
    const int out = SwingFind(lines, "46 -> 47", size_t(swing));
    ASSERT_GT(out, swing);
    const int land = SwingFind(lines, "-> 16", size_t(out));
    ASSERT_GT(land, out);
    const int viaFall = SwingFind(lines, "-> 13", size_t(out)), viaDouble = SwingFind(lines, "-> 11", size_t(out));
    EXPECT_TRUE((viaFall > out && viaFall < land) || (viaDouble > out && viaDouble < land)) << "through Fall or DoubleJump";
    // One anchor, a post's node, with a rope of at least 3.5 m.
    int anchors = 0;
    for (const SwingLine& l : lines) {
        const size_t at = l.text.find(" anchor ");
        if (l.text.find("[hero]") == std::string::npos || at == std::string::npos) continue;
        ++anchors;
        EXPECT_TRUE(l.text.find("anchor SwingFarNode ") != std::string::npos ||
                    l.text.find("anchor SwingNearNode ") != std::string::npos)
            << l.text;
        const size_t rope = l.text.find(" rope ");
        ASSERT_NE(rope, std::string::npos) << l.text;
        EXPECT_GE(std::atof(l.text.c_str() + rope + 6), 3.5) << l.text;
    }
    EXPECT_EQ(anchors, 1);
    // During the swing the rope keeps its length: within 0.3 m on 90 % of the steps.
    const int swingFrame = lines[size_t(swing)].frame, outFrame = lines[size_t(out)].frame;
    int steps = 0, kept = 0;
    for (const SwingLine& l : lines) {
        if (l.frame < swingFrame || l.frame >= outFrame) continue;
        float rope = 0.0f, dist = 0.0f;
        const size_t at = l.text.find("swing rope ");
        if (at == std::string::npos || std::sscanf(l.text.c_str() + at, "swing rope %f dist %f", &rope, &dist) != 2) continue;
        ++steps;
        kept += std::fabs(dist - rope) <= 0.3f ? 1 : 0;
    }
    ASSERT_GT(steps, 20);
    EXPECT_GE(kept * 10, steps * 9) << kept << " of " << steps;
    // Take-off, landing: 9 m or more apart, beyond the river (12 to 21 ahead of the start at z 0),
    // never below the river's bed (2 m deep).
    const int jumpFrame = lines[size_t(jump)].frame, landFrame = lines[size_t(land)].frame;
    const HeroFrame* from = nullptr;
    const HeroFrame* to = nullptr;
    float lowest = 1e9f;
    for (const HeroFrame& f : frames) {
        if (f.frame == jumpFrame && from == nullptr) from = &f;
        if (f.frame == landFrame) to = &f;
        if (f.frame >= jumpFrame && f.frame <= landFrame + 30) lowest = std::fmin(lowest, f.pos[1]);
    }
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    EXPECT_GE(std::hypot(to->pos[0] - from->pos[0], to->pos[2] - from->pos[2]), 9.0f);
    EXPECT_GT(to->pos[2], 21.0f) << "beyond the river";
    EXPECT_GT(lowest, -2.05f) << "never below the river's bed";
    // The swing camera: registered at 7/0 by the swing states, on to the swing side during the
    // swing and off after the release.
    const int reg = SwingFind(lines, "@7/0", size_t(jump));
    ASSERT_GT(reg, 0);
    EXPECT_NE(lines[size_t(reg)].text.find(" register "), std::string::npos) << lines[size_t(reg)].text;
    const int on = SwingFind(lines, " swing on", size_t(jump));
    ASSERT_GT(on, 0);
    EXPECT_LT(lines[size_t(on)].frame, outFrame);
    const int off = SwingFind(lines, " swing off", size_t(on));
    ASSERT_GT(off, on);
    EXPECT_GE(lines[size_t(off)].frame, lines[size_t(out)].frame - 1);
    // Seen: on every 15th frame of the swing the camera has the hero 2 to 10 m away inside half its
    // field of view.
    int checked = 0;
    for (const demorun::CameraViewLine& v : views) {
        if (int(v.frame) < lines[size_t(in)].frame || int(v.frame) >= outFrame || v.frame % 15 != 0) continue;
        const float d[3] = {v.hero[0] - v.pos[0], v.hero[1] - v.pos[1], v.hero[2] - v.pos[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_GE(len, 2.0f) << "F" << v.frame;
        EXPECT_LE(len, 10.0f) << "F" << v.frame;
        const float c = (d[0] * v.at[0] + d[1] * v.at[1] + d[2] * v.at[2]) / len;
        EXPECT_LE(std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))), 0.5f * v.fov) << "F" << v.frame;
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
