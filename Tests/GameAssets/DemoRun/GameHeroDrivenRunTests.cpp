// The hero driven from outside (area HeroDriven, hero-driven.txt), as a user runs it: the
// grabber's carry (Run to ExternalControl, 3 m sideways, back to Idle, the grabber told), the
// off-limit wall's push-back, the autopilot round the low wall to its goal, and the footsteps
// of the run (alternating feet from each run's first step, two per cycle, one at each landing), each heard
// at its frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FootstepOnsets.h"

namespace {

struct DrivenFrame {
    unsigned state = 0;
    float pos[3] = {}, vel[3] = {};
};

struct DrivenRun {
    std::string log, wav;
    int offset = 0;
    std::map<int, DrivenFrame> hero;
    std::map<int, int> footOf;  // touch-down frame -> foot
    std::vector<std::pair<int, int>> steps;  // every footstep line in order: frame, foot
};

// --frames P + 1200, the hero, heroframe and fx channels, a WAV and, where pictures are checked,
// a PNG every 30 frames.
const DrivenRun& RunDriven() {
    static DrivenRun run;
    static bool done = false;
    if (done) return run;
    done = true;
    static testsupport::TestTempDir dir("game-hero-driven");
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/hero-driven.txt";
    run.offset = demorun::ScriptOffset(input);
    run.wav = dir.Path() + "/drv.wav";
    const std::string err = dir.Path() + "/log.txt";
    EXPECT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/s", "--input", input,
                                                        "--frames", std::to_string(run.offset + 1200), "--log",
                                                        "hero,heroframe,fx", "--wav", run.wav},
                                                       dir.Path() + "/drv", 30),
                                 err));
    run.log = demorun::FileText(err);
    std::istringstream in(run.log);
    std::string line;
    while (std::getline(in, line)) {
        DrivenFrame h;
        int f = -1;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "[heroframe] F%d %63s %u pos %f %f %f vel %f %f %f", &f, name, &h.state, &h.pos[0],
                        &h.pos[1], &h.pos[2], &h.vel[0], &h.vel[1], &h.vel[2]) == 9) {
            run.hero[f] = h;
        }
        const size_t at = line.find(" footstep foot ");
        if (line.rfind("[hero] F", 0) == 0 && at != std::string::npos) {
            run.footOf[std::atoi(line.c_str() + 8)] = std::atoi(line.c_str() + at + 15);
            run.steps.emplace_back(std::atoi(line.c_str() + 8), std::atoi(line.c_str() + at + 15));
        }
    }
    return run;
}

// The hero's frame line at f, or the nearest one after it.
const DrivenFrame* DrivenAt(const DrivenRun& r, int f) {
    auto it = r.hero.lower_bound(f);
    return it == r.hero.end() ? nullptr : &it->second;
}

int DrivenCount(const std::string& log, const std::string& what) {
    int n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
}

TEST(GameHeroDrivenRun, TheGrabberCarriesTheHeroThreeMetresAndIsToldOfTheEnd) {
    const DrivenRun& r = RunDriven();
    const int grab = demorun::FrameOf(r.log, "state 5 -> 72");
    const int release = demorun::FrameOf(r.log, "state 72 -> 4");
    ASSERT_GT(grab, r.offset) << r.log.substr(0, 4000);
    ASSERT_GT(release, grab);
    EXPECT_EQ(DrivenCount(r.log, "controller DemoGrabber end received"), 1);
    EXPECT_EQ(DrivenCount(r.log, "state 5 -> 72"), 1);
    // A grunt on the grab.
    EXPECT_EQ(demorun::FrameOf(r.log, "grunt 18 "), grab);
    const DrivenFrame* before = DrivenAt(r, grab - 1);
    const DrivenFrame* after = DrivenAt(r, release);
    ASSERT_TRUE(before != nullptr && after != nullptr);
    const float dx = after->pos[0] - before->pos[0], dz = after->pos[2] - before->pos[2];
    EXPECT_NEAR(std::hypot(dx, dz), 3.0f, 0.1f);
    EXPECT_NEAR(dx, 3.0f, 0.1f) << "to the right of the hero facing north";
}

TEST(GameHeroDrivenRun, TheOffLimitWallThrowsTheHeroBack) {
    const DrivenRun& r = RunDriven();
    const int push = demorun::FrameOf(r.log, "state 5 -> 14");
    ASSERT_GT(push, 0);
    const DrivenFrame* at = DrivenAt(r, push);
    const DrivenFrame* later = DrivenAt(r, push + 10);
    ASSERT_TRUE(at != nullptr && later != nullptr);
    EXPECT_LT(later->pos[0], at->pos[0] - 1.0f) << "away from the wall at x 161";
    EXPECT_GT(at->pos[0], 159.5f);
    EXPECT_NE(r.log.find("off-limit push back -1.00 0.00"), std::string::npos);
}

TEST(GameHeroDrivenRun, TheAutopilotWalksRoundTheWallToTheGoal) {
    const DrivenRun& r = RunDriven();
    const int on = demorun::FrameOf(r.log, "autopilot on");
    const int off = demorun::FrameOf(r.log, "autopilot off");
    ASSERT_GT(on, 0);
    ASSERT_GT(off, on);
    EXPECT_NE(r.log.find("autopilot target 0x46DAB89C at 149.00 0.00 44.00"), std::string::npos);
    // The stick is released through the whole walk (the script's "none" before the goal).
    const DrivenFrame* end = DrivenAt(r, off + 3);
    ASSERT_NE(end, nullptr);
    EXPECT_LT(std::hypot(end->pos[0] - 149.0f, end->pos[2] - 44.0f), 0.5f);
    float path = 0.0f;
    for (int f = on; f < off; ++f) {
        const DrivenFrame* a = DrivenAt(r, f);
        const DrivenFrame* b = DrivenAt(r, f + 1);
        if (a != nullptr && b != nullptr) path += std::hypot(b->pos[0] - a->pos[0], b->pos[2] - a->pos[2]);
    }
    const DrivenFrame* start = DrivenAt(r, on);
    ASSERT_NE(start, nullptr);
    const float straight = std::hypot(149.0f - start->pos[0], 44.0f - start->pos[2]);
    EXPECT_GT(path, straight + 0.5f) << "round the wall";
    // Past the low wall (z 38, x 141 to 157) at its east end, never through it.
    for (int f = on; f < off; ++f) {
        const DrivenFrame* a = DrivenAt(r, f);
        if (a != nullptr && a->pos[2] > 37.6f && a->pos[2] < 38.9f) EXPECT_GT(a->pos[0], 157.0f) << "F" << f;
    }
}

TEST(GameHeroDrivenRun, RunningFeetAlternateTwicePerCycleAndEachStepIsHeard) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "a long game run, measured in the normal build";
#endif
    const DrivenRun& r = RunDriven();
    // At 7 m/s: consecutive touch-downs alternate feet, 6 frames apart (the 0.4 s run cycle
    // has two).
    int runningPairs = 0;
    ASSERT_FALSE(r.footOf.empty()) << "no footstep lines";
    for (auto it = r.footOf.begin(); std::next(it) != r.footOf.end(); ++it) {
        const auto next = std::next(it);
        const DrivenFrame* a = DrivenAt(r, it->first);
        const DrivenFrame* b = DrivenAt(r, next->first);
        if (a == nullptr || b == nullptr || a->state != 5 || b->state != 5) continue;
        // Steady running: in Run for the 8 frames before (a run's first touch-downs follow the
        // start's pose).
        bool steady = true;
        for (int f = it->first - 8; f < it->first; ++f) {
            const DrivenFrame* c = DrivenAt(r, f);
            steady = steady && c != nullptr && c->state == 5;
        }
        if (!steady) continue;
        if (std::hypot(a->vel[0], a->vel[2]) < 6.9f || std::hypot(b->vel[0], b->vel[2]) < 6.9f) continue;
        if (next->first - it->first > 8) continue;
        // At the step's edge the leg IK reaches the front foot down toward the lower ground:
        // the last touch-downs before the run leaves the ground are not the cycle's.
        bool leaves = false;
        for (int f = next->first; f <= next->first + 8; ++f) {
            const DrivenFrame* c = DrivenAt(r, f);
            leaves = leaves || (c != nullptr && c->state != 5);
        }
        if (leaves) continue;
        SCOPED_TRACE("F" + std::to_string(it->first));
        EXPECT_NE(it->second, next->second);
        EXPECT_EQ(next->first - it->first, 6);
        ++runningPairs;
    }
    EXPECT_GE(runningPairs, 20);
    // The feet take turns everywhere, from each run's first step on (a run from standing, a
    // landing): never the same foot twice in a row.
    for (size_t i = 1; i < r.steps.size(); ++i) {
        SCOPED_TRACE("F" + std::to_string(r.steps[i].first));
        EXPECT_NE(r.steps[i].second, r.steps[i - 1].second);
    }
    // The landings' touch-downs are heard as they happen: a step within 2 frames of each.
    for (int n = 0; demorun::FrameOf(r.log, "state 13 -> 16", n) > 0; ++n) {
        const int land = demorun::FrameOf(r.log, "state 13 -> 16", n);
        SCOPED_TRACE("landing at F" + std::to_string(land));
        const auto after = r.footOf.lower_bound(land);
        ASSERT_NE(after, r.footOf.end());
        EXPECT_LE(after->first - land, 2);
    }
    // Heard: the steps from the autopilot's walk on (the grunts of the landings before it
    // still sound under the earlier ones).
    // The steps within 24 frames of a touch-down off the step are left out: the landing's grunt
    // sounds over them (a step 22 frames after it is not told apart), and the leg IK bends the
    // landing legs toward their knee poles, which moves those steps under the landing's sound.
    std::set<int> steps = demorun::FootstepFrames(r.log, demorun::FrameOf(r.log, "autopilot on"));
    for (int n = 0; demorun::FrameOf(r.log, "state 13 -> 16", n) > 0; ++n) {
        const int landing = demorun::FrameOf(r.log, "state 13 -> 16", n);
        for (auto it = steps.begin(); it != steps.end();) {
            it = *it >= landing && *it <= landing + 24 ? steps.erase(it) : std::next(it);
        }
    }
    ASSERT_FALSE(steps.empty());
    size_t missed = 0;
    const size_t heard = demorun::CheckFootstepOnsets(r.wav, steps, r.offset + 2, &missed);
    EXPECT_GE(heard, 20u);
    EXPECT_EQ(missed, 0u) << "every step heard";
}

}  // namespace
