// The game ROM's jump yard (area HeroJump, input hero-jump.txt) on the hero class: the run and
// the jump over the trench JumpGap (2.5 m wide, 6 m ahead) on the scripted curve 6 - 14.4 t,
// 1.25 m up and landing beyond at the take-off height; the walk on, the jump and the double jump
// at its top (9.6 - 23.04 t, a further 2.0 m) onto DropStep (3.0 m high); the walk off its far
// side and the 3.0 m drop to the yard's floor with its landing kind; and the camera keeping the
// hero in view all along. The rise's bound is the physics step's: the curve is integrated per
// step, so the height can exceed the curve's top by v0 x dt / 2 (plus 0.02).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr float kJumpFrame = 1.0f / 30.0f;
// The yard, from the area's start (z 0): the trench from 6.0 to 8.5, DropStep from 18 to 21.
constexpr float kJumpGapStart = 6.0f, kJumpGapEnd = 8.5f, kJumpStepHeight = 3.0f;

struct JumpHeroFrame {
    int frame = -1;
    unsigned state = 0;
    float pos[3] = {};
};

struct JumpTransition {
    int frame = -1;
    unsigned from = 0, to = 0;
};

struct JumpCurveSample {
    int frame = -1;
    float t = 0.0f, vy = 0.0f;
};

struct JumpRunLog {
    std::map<int, JumpHeroFrame> frames;
    std::vector<JumpTransition> transitions;
    std::vector<JumpCurveSample> curve;
    std::map<int, unsigned> landKinds;  // frame -> landing kind
    std::map<int, float> jumpFrom;      // frame -> height
    std::map<int, demorun::CameraViewLine> views;
    std::string text;

    // The first transition into `to` (from `from`, unless any) at or after `frame`; null none.
    const JumpTransition* Next(int frame, unsigned to, int from = -1) const {
        for (const JumpTransition& t : transitions) {
            if (t.frame >= frame && t.to == to && (from < 0 || t.from == unsigned(from))) return &t;
        }
        return nullptr;
    }
    // The highest hero between two frames (inclusive).
    float Top(int a, int b) const {
        float top = -1e9f;
        for (const auto& [f, h] : frames) {
            if (f >= a && f <= b) top = std::max(top, h.pos[1]);
        }
        return top;
    }
    const JumpHeroFrame* At(int frame) const {
        const auto it = frames.find(frame);
        return it == frames.end() ? nullptr : &it->second;
    }
};

JumpRunLog ReadJumpRun(const std::string& path) {
    JumpRunLog log;
    log.text = demorun::FileText(path);
    std::istringstream in(log.text);
    std::string line;
    while (std::getline(in, line)) {
        char name[64] = {};
        JumpHeroFrame h;
        if (std::sscanf(line.c_str(), "[heroframe] F%d %63s %u pos %f %f %f", &h.frame, name, &h.state, &h.pos[0], &h.pos[1],
                        &h.pos[2]) == 6) {
            log.frames[h.frame] = h;
            continue;
        }
        demorun::CameraViewLine v;
        if (demorun::ParseCameraViewLine(line, v, true)) {
            log.views[int(v.frame)] = v;
            continue;
        }
        int frame = -1;
        if (std::sscanf(line.c_str(), "[hero] F%d DemoHeroVK", &frame) != 1) continue;
        const std::string rest = line.substr(line.find("DemoHeroVK ") + 11);
        JumpTransition t;
        JumpCurveSample c;
        unsigned kind = 0, anim = 0;
        float y = 0.0f;
        if (std::sscanf(rest.c_str(), "state %u -> %u", &t.from, &t.to) == 2) {
            t.frame = frame;
            log.transitions.push_back(t);
        } else if (std::sscanf(rest.c_str(), "jump t %f vy %f", &c.t, &c.vy) == 2) {
            c.frame = frame;
            log.curve.push_back(c);
        } else if (std::sscanf(rest.c_str(), "land kind %u anim %u", &kind, &anim) == 2) {
            log.landKinds[frame] = kind;
        } else if (std::sscanf(rest.c_str(), "jump from %f", &y) == 1) {
            log.jumpFrom[frame] = y;
        }
    }
    return log;
}

// The camera has the hero 2 to 10 m away within half its field of view.
bool JumpHeroSeen(const demorun::CameraViewLine& v) {
    const float d[3] = {v.hero[0] - v.pos[0], v.hero[1] - v.pos[1], v.hero[2] - v.pos[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len < 2.0f || len > 10.0f) return false;
    const float c = (d[0] * v.at[0] + d[1] * v.at[1] + d[2] * v.at[2]) / len;
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) <= 0.5f * v.fov;
}

TEST(GameHeroJumpRun, GapDoubleJumpAndDropOnTheHeroClass) {
    testsupport::TestTempDir dir("game-hero-jump");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-jump.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 600), "--log", "hero,heroframe,cameraview"},
                                 err));
    const JumpRunLog log = ReadJumpRun(err);
    ASSERT_FALSE(log.transitions.empty()) << "the jump yard plays the hero class\n" << log.text;
    const float startZ = log.frames.empty() ? 0.0f : log.frames.begin()->second.pos[2];

    // The gap: 5 -> 8, (8 -> 9 ->) -> 16, 16 -> 5.
    const JumpTransition* takeOff = log.Next(0, 8, 5);
    ASSERT_NE(takeOff, nullptr) << log.text;
    const JumpTransition* landed = log.Next(takeOff->frame, 16);
    ASSERT_NE(landed, nullptr);
    for (const JumpTransition& t : log.transitions) {
        if (t.frame > takeOff->frame && t.frame < landed->frame) {
            EXPECT_TRUE(t.from == 8 && t.to == 9) << "only JumpOut between the take-off and the landing, F" << t.frame;
        }
    }
    EXPECT_TRUE(landed->from == 8 || landed->from == 9);
    const JumpTransition* onward = log.Next(landed->frame, 5, 16);
    ASSERT_NE(onward, nullptr);
    // The curve: vy = 6 - 14.400001 t at every logged sample of the first jump (three at least).
    int samples = 0;
    for (const JumpCurveSample& c : log.curve) {
        if (c.frame < takeOff->frame || c.frame >= landed->frame) continue;
        EXPECT_NEAR(c.vy, 6.0f - 14.400001f * c.t, 0.01f) << "F" << c.frame;
        ++samples;
    }
    EXPECT_GE(samples, 3);
    // 1.25 m up, over the trench, down at the take-off height.
    const JumpHeroFrame* before = log.At(takeOff->frame - 1);
    const JumpHeroFrame* down = log.At(landed->frame);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(down, nullptr);
    const float rise = log.Top(takeOff->frame, landed->frame) - before->pos[1];
    EXPECT_NEAR(rise, 1.25f, 6.0f * kJumpFrame / 2.0f + 0.02f);
    EXPECT_LT(before->pos[2] - startZ, kJumpGapStart) << "the take-off before the trench";
    EXPECT_GT(down->pos[2] - startZ, kJumpGapEnd) << "the landing beyond it";
    EXPECT_GE(down->pos[2] - before->pos[2], 2.5f);
    const JumpHeroFrame* settled = log.At(onward->frame);  // the landing's end, on the floor
    ASSERT_NE(settled, nullptr);
    EXPECT_NEAR(settled->pos[1], before->pos[1], 0.05f);

    // The double jump at the second jump's top: a further 2.0 m, onto DropStep.
    const JumpTransition* second = log.Next(onward->frame, 8, 5);
    ASSERT_NE(second, nullptr);
    const JumpTransition* dj = log.Next(second->frame, 11);
    ASSERT_NE(dj, nullptr) << log.text;
    ASSERT_EQ(log.jumpFrom.count(dj->frame), 1u);
    const float djFrom = log.jumpFrom.at(dj->frame);
    const JumpTransition* djEnd = nullptr;
    for (const JumpTransition& t : log.transitions) {
        if (t.frame > dj->frame && t.from == 11) {
            djEnd = &t;
            break;
        }
    }
    ASSERT_NE(djEnd, nullptr);
    EXPECT_NEAR(log.Top(dj->frame, djEnd->frame) - djFrom, 2.0f, 9.6f * kJumpFrame / 2.0f + 0.02f);
    for (const JumpCurveSample& c : log.curve) {
        if (c.frame >= dj->frame && c.frame < djEnd->frame) EXPECT_NEAR(c.vy, 9.6f - 23.04f * c.t, 0.01f) << "F" << c.frame;
    }
    const JumpTransition* onStep = log.Next(dj->frame, 16);
    ASSERT_NE(onStep, nullptr);
    const JumpHeroFrame* stepped = log.At(onStep->frame + 1);
    ASSERT_NE(stepped, nullptr);
    EXPECT_NEAR(stepped->pos[1], kJumpStepHeight, 0.1f) << "on DropStep";

    // Walking off its far side: -> 13, -> 16 with landing kind 2, 3 or 4, 3.0 m lower.
    const JumpTransition* off = log.Next(onStep->frame, 13, 5);
    ASSERT_NE(off, nullptr) << log.text;
    const JumpTransition* floor = log.Next(off->frame, 16, 13);
    ASSERT_NE(floor, nullptr);
    ASSERT_EQ(log.landKinds.count(floor->frame), 1u);
    const unsigned kind = log.landKinds.at(floor->frame);
    EXPECT_TRUE(kind == 2 || kind == 3 || kind == 4) << "landing kind " << kind;
    const JumpHeroFrame* edge = log.At(off->frame - 1);
    const JumpHeroFrame* bottom = log.At(floor->frame + 1);
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_NEAR(edge->pos[1] - bottom->pos[1], 3.0f, 0.1f);
    // Idle at the end, still in the yard.
    EXPECT_NE(log.Next(floor->frame, 4), nullptr);

    // Seen: every 15th frame of the jumps and the drop.
    int checked = 0;
    for (int f = takeOff->frame; f <= floor->frame + 15; ++f) {
        if (f % 15 != 0) continue;
        const auto it = log.views.find(f);
        ASSERT_NE(it, log.views.end()) << "F" << f;
        EXPECT_TRUE(JumpHeroSeen(it->second)) << "F" << f;
        ++checked;
    }
    EXPECT_GE(checked, 6);
}

}  // namespace
