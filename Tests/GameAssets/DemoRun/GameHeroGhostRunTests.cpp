// The game ROM's ghost demo (area HeroGhost, input hero-ghost.txt). The special-ability manager
// starts the main ability before the hero leaves its decoy where it stands; the hero dodges back
// 2 m or more, the world slows to 0.3 within the blend, E1 to E3 go for the decoy, hit it and go
// back for the hero when the ability goes off. The strike button sends three ghosts through E1,
// E2 and E3: each ends 1.5 m past its target, hits it once and is gone when the hero's 2-second
// window ends. The same button, past DashPad, sends the hero dashing through E4, 1.5 m past it,
// where it stops. Pressed again, the ability runs until the bar is exhausted. Seen: the decoy's
// and each dashing ghost's part of the picture differ from the frame before they came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace heroghostrun {

constexpr int kPngEvery = 3;
constexpr float kFps = 30.0f;

struct Point {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

int IndexOf(const std::vector<demorun::FrameLine>& lines, const std::string& what, int from = 0) {
    for (size_t i = size_t(std::max(from, 0)); i < lines.size(); ++i) {
        if (lines[i].text.find(what) != std::string::npos) return int(i);
    }
    return -1;
}

// The three floats after `key` in the text.
bool ReadAfter(const std::string& text, const std::string& key, Point* p) {
    const size_t at = text.find(key);
    return at != std::string::npos && std::sscanf(text.c_str() + at + key.size(), "%f %f %f", &p->x, &p->y, &p->z) == 3;
}

// The hero's position on its frame line of `frame`.
bool HeroAt(const std::vector<demorun::FrameLine>& lines, int frame, Point* p) {
    for (const demorun::FrameLine& l : lines) {
        if (l.frame == frame && l.channel == "heroframe" && ReadAfter(l.text, " pos ", p)) return true;
    }
    return false;
}

// A dummy's logged position at `frame` (the last at or before it).
bool DummyAt(const std::vector<demorun::FrameLine>& lines, const std::string& name, int frame, Point* p) {
    bool found = false;
    for (const demorun::FrameLine& l : lines) {
        if (l.frame > frame) break;
        if (l.channel == "combat" && ReadAfter(l.text, "dummy " + name + " at ", p)) found = true;
    }
    return found;
}

float Flat(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The first frame, at or after `from`, whose raw log line starts with `prefix` (lines without a
// frame word take the frame of the last line that had one).
int FrameOfRaw(const std::string& log, const std::string& prefix, int from) {
    std::istringstream in(log);
    std::string line;
    int frame = -1;
    while (std::getline(in, line)) {
        const size_t at = line.find("] F");
        if (at != std::string::npos && line[0] == '[') frame = std::atoi(line.c_str() + at + 3);
        if (frame >= from && line.rfind(prefix, 0) == 0) return frame;
    }
    return -1;
}

// The mean grey change of a 0.3 m square round a point between two pictures, as the later
// frame's camera shows it; -1 when it cannot be measured.
float GreyChange(const std::string& png, const std::vector<demorun::CameraViewLine>& views, int before, int after,
                 const float p[3]) {
    const demorun::CameraViewLine* view = nullptr;
    for (const demorun::CameraViewLine& v : views) {
        if (int(v.frame) == after) view = &v;
    }
    if (view == nullptr) return -1.0f;
    int x = 0, y = 0;
    if (!demorun::ProjectToPicture(*view, p, &x, &y)) return -1.0f;
    const float depth = (p[0] - view->pos[0]) * view->at[0] + (p[1] - view->pos[1]) * view->at[1] +
                        (p[2] - view->pos[2]) * view->at[2];
    const int half = std::max(2, int(std::lround(0.3f * 120.0f / (std::tan(0.5f * view->fov) * depth))));
    const float a = demorun::MeanGreyAround(png, before, x, y, half), b = demorun::MeanGreyAround(png, after, x, y, half);
    if (a < 0.0f || b < 0.0f) return -1.0f;
    return std::fabs(b - a);
}

int PictureAtOrAfter(int frame) { return (frame + kPngEvery - 1) / kPngEvery * kPngEvery; }
int PictureBefore(int frame) { return (frame - 1) / kPngEvery * kPngEvery; }

TEST(GameHeroGhostRun, TheDecoyDrawsTheDummiesAndThreeGhostsDashThroughThem) {
    testsupport::TestTempDir dir("game-hero-ghost");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-ghost.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 980), "--log",
                                                        "hero,heroframe,heroobj,combat,special,timescale,cameraview"},
                                                       png, kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    std::vector<demorun::CameraViewLine> views;
    {
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            demorun::CameraViewLine v;
            if (line.rfind("[cameraview] ", 0) == 0 && demorun::ParseCameraViewLine(line, v, true)) views.push_back(v);
        }
    }

    // The main ability: the manager starts it, then the hero switches on.
    const int started = IndexOf(lines, "started 0 consume");
    const int on = IndexOf(lines, "main ability on decoy");
    ASSERT_GE(started, 0) << log.substr(0, 4000);
    ASSERT_GT(on, started);
    const int onFrame = lines[size_t(on)].frame;
    // The decoy where the hero stood.
    Point hero, decoy;
    ASSERT_TRUE(HeroAt(lines, onFrame, &hero));
    const int decoyLine = IndexOf(lines, "VK3150Ghost none state 0 at ", on);
    ASSERT_GE(decoyLine, 0);
    ASSERT_TRUE(ReadAfter(lines[size_t(decoyLine)].text, " at ", &decoy));
    EXPECT_LE(std::hypot(Flat(decoy, hero), decoy.y - hero.y), 0.05f);
    // The backward dodge leaves it 2 m or more behind.
    const int dodge = IndexOf(lines, "-> 90", on);
    const int dodgeEnd = IndexOf(lines, "state 90 -> ", dodge);
    ASSERT_GE(dodge, 0);
    ASSERT_GT(dodgeEnd, dodge);
    Point dodged;
    ASSERT_TRUE(HeroAt(lines, lines[size_t(dodgeEnd)].frame, &dodged));
    EXPECT_GE(Flat(dodged, decoy), 2.0f);
    // The world at 0.3 within the blend (0.2 s) and two frames.
    const int slow = FrameOfRaw(log, "[timescale] 0.300", onFrame);
    ASSERT_GE(slow, 0);
    EXPECT_LE(slow - onFrame, int(0.2f * kFps) + 2);
    // The dummies go for the decoy, hit it, and go back for the hero at the switch-off.
    const int off = IndexOf(lines, "main ability off decoy", on);
    ASSERT_GT(off, on);
    for (const char* d : {"E1", "E2", "E3"}) {
        const int aims = IndexOf(lines, std::string("dummy ") + d + " aggressor ", started);
        ASSERT_GE(aims, 0) << d;
        EXPECT_LT(aims, off) << d;
        EXPECT_NE(lines[size_t(aims)].text.find("aggressor VK3150Ghost"), std::string::npos) << lines[size_t(aims)].text;
        const int back = IndexOf(lines, std::string("dummy ") + d + " aggressor Hero", aims);
        ASSERT_GE(back, 0) << d;
        EXPECT_EQ(lines[size_t(back)].frame, lines[size_t(off)].frame) << d;
    }
    const int avoided = IndexOf(lines, "VK3150Ghost none avoided 1", on);
    ASSERT_GE(avoided, 0);
    EXPECT_LT(avoided, off);

    // The strike: three ghosts from the hero's place at E1, E2 and E3.
    const int strike = IndexOf(lines, "ghost strike node 80 ghosts 3", off);
    ASSERT_GE(strike, 0);
    const int launch = lines[size_t(strike)].frame;
    Point from;
    ASSERT_TRUE(HeroAt(lines, launch, &from));
    const char* const targets[3] = {"E1", "E2", "E3"};
    for (const char* t : targets) EXPECT_GE(IndexOf(lines, std::string("VK3150_CombatGhost none strike ") + t, strike), 0) << t;
    // Each ends 1.5 m past its target on the line from the launch point: the dash's last frame
    // holds one end per target.
    const int dashEnd = IndexOf(lines, "VK3150_CombatGhost none state 7 -> 2", strike);
    ASSERT_GE(dashEnd, 0);
    const int endFrame = lines[size_t(dashEnd)].frame;
    std::vector<Point> ends;
    for (const demorun::FrameLine& l : lines) {
        Point p;
        if (l.frame == endFrame - 1 && l.text.rfind("VK3150_CombatGhost none at ", 0) == 0 && ReadAfter(l.text, " at ", &p)) {
            ends.push_back(p);
        }
    }
    for (const demorun::FrameLine& l : lines) {
        Point p;
        if (l.frame == endFrame && l.text.rfind("VK3150_CombatGhost none at ", 0) == 0 && ReadAfter(l.text, " at ", &p)) {
            ends.push_back(p);
        }
    }
    for (const char* t : targets) {
        Point target;
        ASSERT_TRUE(DummyAt(lines, t, endFrame, &target)) << t;
        const float d = Flat(target, from);
        ASSERT_GT(d, 0.5f) << t;
        const Point past{target.x + (target.x - from.x) / d * 1.5f, 0.0f, target.z + (target.z - from.z) / d * 1.5f};
        float best = 1e9f;
        for (const Point& e : ends) best = std::min(best, Flat(e, past));
        EXPECT_LE(best, 0.3f) << t;
        // Each hit once, its health down.
        EXPECT_GE(IndexOf(lines, std::string("dummy ") + t + " hit node 0 damage 10 health 90", strike), 0) << t;
    }
    // The hero's window ends 2 s after the launch: every ghost goes.
    int gone = 0;
    for (const demorun::FrameLine& l : lines) {
        if (l.frame <= launch || l.text != "VK3150_CombatGhost none inactive") continue;
        EXPECT_NEAR(float(l.frame - launch), 2.0f * kFps, 2.0f);
        ++gone;
    }
    EXPECT_EQ(gone, 3);

    // The hero's own dash (node 40) through E4: it ends 1.5 m past E4 on the line from where it
    // started, E4 takes the blow, and the hero leaves the special attack for Combo, Idle or Fall.
    const int special = IndexOf(lines, "VK3150 state 4 -> 20", dashEnd);
    ASSERT_GE(special, 0);
    Point dashFrom;
    ASSERT_TRUE(HeroAt(lines, lines[size_t(special)].frame, &dashFrom));
    const int heroDashEnd = IndexOf(lines, "VK3150 dash end ", special);
    ASSERT_GE(heroDashEnd, 0);
    Point heroEnd, e4;
    ASSERT_TRUE(ReadAfter(lines[size_t(heroDashEnd)].text, "dash end ", &heroEnd));
    ASSERT_TRUE(DummyAt(lines, "E4", lines[size_t(heroDashEnd)].frame, &e4));
    const float toE4 = Flat(e4, dashFrom);
    ASSERT_GT(toE4, 0.5f);
    const Point pastE4{e4.x + (e4.x - dashFrom.x) / toE4 * 1.5f, 0.0f, e4.z + (e4.z - dashFrom.z) / toE4 * 1.5f};
    EXPECT_LE(Flat(heroEnd, pastE4), 0.3f);
    EXPECT_GE(IndexOf(lines, "dummy E4 hit node 40 damage 20 health 80", special), 0);
    const int leaves = IndexOf(lines, "VK3150 state 20 -> ", special);
    ASSERT_GT(leaves, heroDashEnd);
    const std::string to = lines[size_t(leaves)].text.substr(lines[size_t(leaves)].text.rfind(' ') + 1);
    EXPECT_TRUE(to == "17" || to == "4" || to == "13") << lines[size_t(leaves)].text;
    // The dash's speed stops with it: through the outro the hero moves only by the finisher's own
    // step (0.7 m), so it comes to rest within a metre of the dash end.
    Point rest;
    ASSERT_TRUE(HeroAt(lines, lines[size_t(leaves)].frame, &rest));
    EXPECT_LE(Flat(rest, heroEnd), 1.0f) << "rest " << rest.x << " " << rest.z;

    // Pressed again the ability runs until the bar is exhausted, then goes off.
    const int exhausted = IndexOf(lines, "exhausted", dashEnd);
    ASSERT_GE(exhausted, 0);
    const int offAgain = IndexOf(lines, "main ability off decoy", exhausted);
    ASSERT_GE(offAgain, 0);
    EXPECT_EQ(lines[size_t(offAgain)].frame, lines[size_t(exhausted)].frame);

    // Seen: the decoy once the hero has dodged away, and each ghost in mid-dash.
    if (!demorun::kChecksPictures) return;
    const float decoyMiddle[3] = {decoy.x, decoy.y + 1.2f, decoy.z};
    const int decoyShown = PictureAtOrAfter(lines[size_t(dodgeEnd)].frame);
    EXPECT_GE(GreyChange(png, views, PictureBefore(onFrame), decoyShown, decoyMiddle), 12.0f) << "decoy at " << decoyShown;
    const int mid = PictureAtOrAfter(launch + 6);
    int dashing = 0;
    for (const demorun::FrameLine& l : lines) {
        Point p;
        if (l.frame != mid || l.text.rfind("VK3150_CombatGhost none at ", 0) != 0 || !ReadAfter(l.text, " at ", &p)) continue;
        const float middle[3] = {p.x, p.y + 1.2f, p.z};
        EXPECT_GE(GreyChange(png, views, PictureBefore(launch), mid, middle), 12.0f) << l.text;
        ++dashing;
    }
    EXPECT_EQ(dashing, 3);
}

}  // namespace heroghostrun
