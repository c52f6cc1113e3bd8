// The hero crawls (area HeroCrawl, hero-crawl.txt): it runs at CrawlWall with the stick held
// into it, goes onto the wall (TransitToCrawl, then CrawlIdle and CrawlMove), climbs it with its
// up axis horizontal, gets over the top onto the roof (CrawlToRoof) and stands there 6 m above
// the yard, runs off the roof's far side, lands, runs into the duct's mouth zone and crawls the
// duct held to its spline to the end, where the confined crawl stops with exit 1 (Idle). The
// crawl camera (slot 11) watches it on the wall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

// "[heroframe] F<n> <name> <state> pos x y z vel x y z ... up x y z"
struct CrawlFrame {
    int frame = -1;
    unsigned state = 0;
    float pos[3] = {};
    float vel[3] = {};
    float up[3] = {0.0f, 1.0f, 0.0f};
};

bool ParseCrawlFrame(const std::string& line, CrawlFrame& h) {
    char name[64] = {};
    if (std::sscanf(line.c_str(), "[heroframe] F%d %63s %u pos %f %f %f", &h.frame, name, &h.state, &h.pos[0], &h.pos[1],
                    &h.pos[2]) != 6) {
        return false;
    }
    const size_t v = line.find(" vel ");
    if (v == std::string::npos || std::sscanf(line.c_str() + v, " vel %f %f %f", &h.vel[0], &h.vel[1], &h.vel[2]) != 3) {
        return false;
    }
    const size_t at = line.find(" up ");
    return at != std::string::npos && std::sscanf(line.c_str() + at, " up %f %f %f", &h.up[0], &h.up[1], &h.up[2]) == 3;
}

struct CrawlRun {
    std::string log;
    int offset = 0;
    std::map<int, CrawlFrame> hero;
    std::map<int, demorun::CameraViewLine> views;
    std::vector<std::pair<int, std::string>> heroLines;  // the "hero" channel's lines
};

int LineFrame(const std::string& line) {
    const size_t f = line.find(" F");
    return f == std::string::npos ? -1 : std::atoi(line.c_str() + f + 2);
}

const CrawlRun& RunCrawl() {
    static CrawlRun run;
    static bool done = false;
    if (done) return run;
    done = true;
    static testsupport::TestTempDir dir("game-hero-crawl");
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/hero-crawl.txt";
    run.offset = demorun::ScriptOffset(input);
    const std::string err = dir.Path() + "/log.txt";
    EXPECT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/s", "--input", input, "--frames",
                                  std::to_string(run.offset + 1500), "--log", "hero,heroframe,wallcrawl,cameraview"},
                                 err));
    run.log = demorun::FileText(err);
    std::istringstream in(run.log);
    std::string line;
    while (std::getline(in, line)) {
        CrawlFrame h;
        if (ParseCrawlFrame(line, h)) run.hero[h.frame] = h;
        demorun::CameraViewLine v;
        if (demorun::ParseCameraViewLine(line, v, true)) run.views[int(v.frame)] = v;
        if (line.rfind("[hero] ", 0) == 0) run.heroLines.push_back({LineFrame(line), line});
    }
    return run;
}

// The frame of the first hero line holding `text` at or after `from` (-1 none).
int FirstLine(const CrawlRun& r, const std::string& text, int from = 0) {
    for (const auto& [frame, line] : r.heroLines) {
        if (frame >= from && line.find(text) != std::string::npos) return frame;
    }
    return -1;
}

TEST(GameHeroCrawlRun, OntoTheWallUpItAndOverOntoTheRoof) {
    const CrawlRun& r = RunCrawl();
    // Every landing keeps the feet on the floor (y 0), none sinks into it (the drop off the roof
    // among them).
    const std::vector<int> sunk = demorun::FramesSunkIntoFloor(r.log);
    EXPECT_TRUE(sunk.empty()) << sunk.size() << " frames below the floor, the first F" << (sunk.empty() ? -1 : sunk.front());
    // Onto the wall (TransitToCrawl 84, from its first frame) and over the top (CrawlToRoof 80)
    // the body goes a little each frame (the transit's first no more than a run's stride at
    // 7 m/s), never a jump.
    const CrawlFrame* before = nullptr;
    int overFrames = 0, ontoFrames = 0;
    for (const auto& [f, h] : r.hero) {
        const bool over = h.state == 80 && before != nullptr && before->state == 80;
        const bool onto = h.state == 84 && before != nullptr;
        if (over || onto) {
            const float step = std::hypot(h.pos[0] - before->pos[0], h.pos[1] - before->pos[1], h.pos[2] - before->pos[2]);
            EXPECT_LE(step, over ? 0.2f : 0.25f) << "F" << f << " state " << h.state;
            ++(over ? overFrames : ontoFrames);
        }
        before = &h;
    }
    EXPECT_GE(overFrames, 10);
    EXPECT_GE(ontoFrames, 10);
    const int transit = FirstLine(r, "state 4 -> 84");
    ASSERT_GE(transit, 0) << "the push into the wall starts the transit";
    EXPECT_GE(FirstLine(r, "crawl type 0 normal 0.00 0.00 -1.00"), 0) << "the wall's face is a wall";
    const int idle = FirstLine(r, "state 84 -> 78", transit);
    const int move = FirstLine(r, "state 78 -> 79", idle);
    const int roof = FirstLine(r, "state 79 -> 80", move);
    ASSERT_GT(idle, transit);
    ASSERT_GT(move, idle);
    ASSERT_GT(roof, move);
    // On the wall the hero's up axis is horizontal.
    int moveFrames = 0, flat = 0;
    float top = -1.0f;
    for (const auto& [f, h] : r.hero) {
        if (f <= move || f >= roof || h.state != 79) continue;
        ++moveFrames;
        flat += std::fabs(h.up[1]) < 0.2f ? 1 : 0;
        top = std::fmax(top, h.pos[1]);
    }
    ASSERT_GT(moveFrames, 30);
    EXPECT_GE(flat, moveFrames * 9 / 10) << flat << " of " << moveFrames << " CrawlMove frames";
    EXPECT_GE(top, 5.7f) << "the crawl reaches the top";
    // CrawlToRoof leaves it standing on the roof, 6 m above the yard.
    const int off = FirstLine(r, "state 80 -> ", roof);
    ASSERT_GT(off, roof);
    const auto after = r.hero.find(off + 1);
    ASSERT_NE(after, r.hero.end());
    EXPECT_TRUE(after->second.state == 5 || after->second.state == 4) << after->second.state;
    EXPECT_NEAR(after->second.pos[1], 6.0f, 0.1f) << "climbed 6.0 m";
    EXPECT_LT(std::fabs(after->second.up[1] - 1.0f), 0.01f);
}

TEST(GameHeroCrawlRun, TheCrawlCameraWatchesTheWall) {
    const CrawlRun& r = RunCrawl();
    const int idle = FirstLine(r, "state 84 -> 78");
    const int roof = FirstLine(r, "state 79 -> 80");
    ASSERT_GT(roof, idle);
    // Every frame on the wall, from the hero's first (CrawlIdle) on: the crawl camera (slot 11)
    // holds him within 28 degrees of the view's centre; from 1 s on it also stands 2 to 10 m off.
    int checked = 0;
    for (int f = idle; f < roof; ++f) {
        const auto v = r.views.find(f);
        ASSERT_NE(v, r.views.end());
        EXPECT_EQ(v->second.name, "HeroSlotCam11") << "the crawl camera (slot 11) at F" << f;
        const float d[3] = {v->second.hero[0] - v->second.pos[0], v->second.hero[1] - v->second.pos[1],
                            v->second.hero[2] - v->second.pos[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (f >= idle + 30) {
            EXPECT_GE(len, 2.0f) << "F" << f;
            EXPECT_LE(len, 10.0f) << "F" << f;
        }
        const float cosine = (d[0] * v->second.at[0] + d[1] * v->second.at[1] + d[2] * v->second.at[2]) / len;
        EXPECT_LT(std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))), 28.0f * 3.14159265f / 180.0f) << "F" << f;
        ++checked;
    }
    EXPECT_GE(checked, 60);
}

TEST(GameHeroCrawlRun, ThroughTheDuctToItsEnd) {
    const CrawlRun& r = RunCrawl();
    const int start = FirstLine(r, "confined start");
    ASSERT_GE(start, 0);
    const int stop = FirstLine(r, "confined stop", start);
    ASSERT_GT(stop, start);
    EXPECT_GE(FirstLine(r, "exit 1", stop), stop) << "the duct's exit kind";
    EXPECT_GE(FirstLine(r, "state 79 -> 4", stop), stop) << "exit 1 ends in Idle";
    // Along the duct (its mouth 22 m ahead of the start, 12 m long), on its axis (x 260).
    float first = 1e9f, last = -1e9f, drift = 0.0f;
    for (const auto& [f, h] : r.hero) {
        if (f <= start + 15 || f > stop || h.state != 79) continue;
        if (h.pos[2] < 22.0f) continue;  // still on the floor before the mouth
        first = std::fmin(first, h.pos[2]);
        last = std::fmax(last, h.pos[2]);
        drift = std::fmax(drift, std::fabs(h.pos[0] - 260.0f));
    }
    EXPECT_GE(last - 22.0f, 10.5f) << "from " << first << " to " << last;
    EXPECT_LE(drift, 0.3f);
}

TEST(GameHeroCrawlRun, TheSteeredDropOffTheRoofLandsAtTheRunsSpeed) {
    const CrawlRun& r = RunCrawl();
    // The fall off the roof is steered up to the air's 13 m/s; the landing, the stick held,
    // goes on at no more than the run's 7 m/s.
    const int fall = FirstLine(r, "state 5 -> 13");
    const int land = FirstLine(r, "state 13 -> 16", fall);
    ASSERT_GT(fall, 0);
    ASSERT_GT(land, fall);
    float air = 0.0f;
    int landFrames = 0;
    for (const auto& [f, h] : r.hero) {
        const float speed = std::hypot(h.vel[0], h.vel[2]);
        if (f > fall && f < land && h.state == 13) air = std::fmax(air, speed);
        if (f < land || h.state != 16) continue;
        EXPECT_LE(speed, 7.01f) << "F" << f;
        ++landFrames;
    }
    EXPECT_GT(air, 10.0f) << "a steered fall";
    EXPECT_GE(landFrames, 2);
}

}  // namespace
