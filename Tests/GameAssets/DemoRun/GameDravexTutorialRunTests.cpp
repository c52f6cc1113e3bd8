// The game ROM's first boss fight (area DravexTutorial, input dravex-tutorial.txt): the pad starts
// stage 0, the controller spawns the boss and forces its taunt; the first tip shows 1.5 s later;
// 10 s on the tips by distance follow (the near one while the boss is within 3 m, the far one
// while it is beyond 4.5 m), each waiting for its button, and both answered end them. Every
// decision passes the first fight's filter. Each tip board shows in the picture when its tip is
// logged. One run for every check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace dravextutorialrun {

constexpr int kFrames = 1000;
constexpr int kPictureEvery = 3;
constexpr int kFps = 30;

struct Pos {
    float x = 0.0f, z = 0.0f;
};

struct TutorialRun {
    std::string log, pictures;
    std::vector<demorun::FrameLine> lines;
    std::map<int, Pos> hero, boss;  // positions by frame
    std::string bossName;
};

const TutorialRun& TheRun() {
    static TutorialRun* run = [] {
        auto* r = new TutorialRun;
        static testsupport::TestTempDir dir("game-dravex-tutorial");
        EXPECT_TRUE(demorun::RunScript(dir.Path(), "dravex-tutorial.txt", kFrames, "boss,heroframe,enemyframe", kPictureEvery, r->log, r->pictures));
        r->lines = demorun::FrameLines(r->log);
        // The boss's log name from its forced pick (the whole line matched: %n is only set then);
        // its positions in a second pass.
        for (const demorun::FrameLine& l : r->lines) {
            char name[64] = {};
            int end = 0;
            if (l.channel == "boss" && std::sscanf(l.text.c_str(), "%63s forced 17 -> %*d%n", name, &end) == 1 && end > 0) {
                r->bossName = name;
                break;
            }
        }
        for (const demorun::FrameLine& l : r->lines) {
            char name[64] = {};
            float x = 0.0f, y = 0.0f, z = 0.0f;
            if (l.channel == "heroframe" && std::sscanf(l.text.c_str(), "%*s %*d pos %f %f %f", &x, &y, &z) == 3) {
                r->hero[l.frame] = {x, z};
            }
            if (l.channel == "enemyframe" && std::sscanf(l.text.c_str(), "%63s %*d pos %f %f %f", name, &x, &y, &z) == 4 &&
                name == r->bossName) {
                r->boss[l.frame] = {x, z};
            }
        }
        return r;
    }();
    return *run;
}

// The last position logged at or up to 5 frames before `frame`; false when none.
bool PosAt(const std::map<int, Pos>& track, int frame, Pos& at) {
    auto it = track.upper_bound(frame);
    if (it == track.begin()) return false;
    --it;
    if (it->first < frame - 5) return false;
    at = it->second;
    return true;
}

// The hero-boss distance at a frame; -1 when either position is missing.
float Distance(const TutorialRun& r, int frame) {
    Pos h, b;
    if (!PosAt(r.hero, frame, h) || !PosAt(r.boss, frame, b)) return -1.0f;
    return std::hypot(h.x - b.x, h.z - b.z);
}

TEST(GameDravexTutorialRun, ActivationForcesTheTauntAndTheFirstTipFollows) {
    const TutorialRun& r = TheRun();
    const int stage = demorun::FrameOf(r.log, "DravexTutorial stage 0");
    ASSERT_GE(stage, 0) << r.log.substr(0, 4000);
    ASSERT_FALSE(r.bossName.empty());
    // The forced pick is the taunt or the short possession, shown as the forced line.
    int forced = -1, state = -1;
    for (const demorun::FrameLine& l : r.lines) {
        if (l.channel == "boss" && std::sscanf(l.text.c_str(), "%*s forced 17 -> %d", &state) == 1) {
            forced = l.frame;
            break;
        }
    }
    ASSERT_GE(forced, stage);
    EXPECT_TRUE(state == 25 || state == 50) << state;
    EXPECT_LE(forced, stage + kFps);
    // Tip 0 1.5 s after the activation, within a frame.
    const int tip0 = demorun::FrameOf(r.log, "DravexTutorial tip 0");
    EXPECT_NEAR(tip0, stage + 45, 1);
    EXPECT_GE(demorun::FrameOf(r.log, "DravexTutorial state 65535 -> 2"), stage);
}

TEST(GameDravexTutorialRun, TipsByDistanceWaitForTheirButtons) {
    const TutorialRun& r = TheRun();
    const int tips = demorun::FrameOf(r.log, "DravexTutorial state 2 -> 3");
    ASSERT_GE(tips, 0) << r.log.substr(0, 4000);
    const int near = demorun::FrameOf(r.log, "DravexTutorial tip 3");
    const int far = demorun::FrameOf(r.log, "DravexTutorial tip 4");
    ASSERT_GE(near, tips);
    ASSERT_GE(far, tips);
    // The near tip within 3 m of the boss, the far one beyond 4.5 m.
    const float nearDist = Distance(r, near), farDist = Distance(r, far);
    ASSERT_GE(nearDist, 0.0f) << r.hero.size() << " hero and " << r.boss.size() << " boss positions";
    ASSERT_GE(farDist, 0.0f);
    EXPECT_LT(nearDist, 3.0f);
    EXPECT_GT(farDist, 4.5f);
    // Both buttons answered: the tips end (state 0). A tip's button counts from the update that
    // shows it, so a press in that frame ends them at once.
    const int done = demorun::FrameOf(r.log, "DravexTutorial state 3 -> 0");
    EXPECT_GE(done, far);
    EXPECT_GT(done, near);
}

TEST(GameDravexTutorialRun, EveryDecisionPassesTheFilter) {
    const TutorialRun& r = TheRun();
    const std::string prefix = r.bossName + " ";
    uint32_t phase = 0;
    int filters = 0;
    for (const demorun::FrameLine& l : r.lines) {
        if (l.channel != "boss" || l.text.compare(0, prefix.size(), prefix) != 0) continue;
        uint32_t d = 0;
        char verdict[16] = {};
        if (std::sscanf(l.text.c_str() + prefix.size(), "phase %u", &phase) == 1) continue;
        if (std::sscanf(l.text.c_str() + prefix.size(), "filter %u %15s", &d, verdict) != 2) continue;
        ++filters;
        SCOPED_TRACE(l.text);
        EXPECT_LT(d, 18u);
        if (std::string(verdict) != "accept") continue;
        // Never 6 nor 13 to 16; the charge only from phase 2.
        EXPECT_NE(d, 6u);
        EXPECT_FALSE(d >= 13 && d <= 16);
        if (d == 8) EXPECT_GE(phase, 2u);
    }
    EXPECT_GT(filters, 5);
}

TEST(GameDravexTutorialRun, SeenEachTipBoardAppearsWithItsTip) {
    if (!demorun::kChecksPictures) return;
    const TutorialRun& r = TheRun();
    // Each board's own colour (none elsewhere in the area).
    struct Tip {
        int index;
        uint8_t red, green, blue;
    };
    const Tip tips[] = {{0, 0xFF, 0xFF, 0x00}, {3, 0xFF, 0x80, 0x00}, {4, 0x80, 0xFF, 0x00}};
    for (const Tip& t : tips) {
        SCOPED_TRACE(t.index);
        const int at = demorun::FrameOf(r.log, "DravexTutorial tip " + std::to_string(t.index));
        ASSERT_GE(at, 0);
        auto colour = [&t](uint8_t red, uint8_t green, uint8_t blue) {
            return std::abs(int(red) - t.red) < 40 && std::abs(int(green) - t.green) < 40 && std::abs(int(blue) - t.blue) < 40;
        };
        // 0.2 s before it the board is not there; once its list has gone round it is.
        const int before = demorun::CountPixels(r.pictures, at - 6 - kPictureEvery + 1, kPictureEvery, colour);
        const int after = demorun::CountPixels(r.pictures, at + kPictureEvery, kPictureEvery, colour);
        EXPECT_LT(before, 20);
        EXPECT_GT(after, 200);
    }
}

}  // namespace dravextutorialrun
