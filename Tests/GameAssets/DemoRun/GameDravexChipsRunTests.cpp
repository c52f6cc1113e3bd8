// The game ROM's last boss fight (area DravexChips, input dravex-chips.txt): the pad starts stage
// 0 and the controller spawns the boss; punched below 60 % it is possessed and its three green
// chips glow; timed triggers break a chip 20 s after stages 0 and 1 start and 30 s after stage 3
// starts (2, 1, 0 left), each break advancing its phase and the third killing it, which ends the
// fight; stage 2's charge shows the prompt, which slows time to 0.2, locks the hero's input a
// frame later and is answered with L; in stage 3 the boss charges its drawn count, stomps and
// charges again. One run for every check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace dravexchipsrun {

constexpr int kFrames = 2400;
constexpr int kPictureEvery = 10;

struct ChipsRun {
    std::string log, pictures;
    std::vector<demorun::FrameLine> lines;
};

const ChipsRun& TheRun() {
    static ChipsRun* run = [] {
        auto* r = new ChipsRun;
        static testsupport::TestTempDir dir("game-dravex-chips");
        EXPECT_TRUE(demorun::RunScript(dir.Path(), "dravex-chips.txt", kFrames, "boss,enemy,timescale,trigger", kPictureEvery, r->log, r->pictures));
        r->lines = demorun::FrameLines(r->log);
        return r;
    }();
    return *run;
}

// The boss's log name, from its "chip broken" lines.
std::string BossName(const ChipsRun& r) {
    for (const demorun::FrameLine& l : r.lines) {
        const size_t at = l.text.find(" chip broken ");
        if (l.channel == "boss" && at != std::string::npos) return l.text.substr(0, at);
    }
    return std::string();
}

// The frame of the boss's first change into `state`; -1 when none.
int FirstStateFrame(const ChipsRun& r, const std::string& boss, int state) {
    const std::string into = " -> " + std::to_string(state);
    for (const demorun::FrameLine& l : r.lines) {
        if (l.channel != "enemy" || l.text.rfind(boss + " state ", 0) != 0) continue;
        if (l.text.size() >= into.size() && l.text.compare(l.text.size() - into.size(), into.size(), into) == 0) return l.frame;
    }
    return -1;
}

TEST(GameDravexChipsRun, EachBreakAdvancesThePhaseAndTheThirdKills) {
    const ChipsRun& r = TheRun();
    ASSERT_GE(demorun::FrameOf(r.log, "Dravex6Ctrl stage 0"), 0) << r.log.substr(0, 4000);
    const std::string boss = BossName(r);
    ASSERT_FALSE(boss.empty()) << r.log.substr(0, 4000);
    // The level starts stage 3 itself between the second break and the third.
    const int stage3 = demorun::FrameOf(r.log, "Dravex6Ctrl stage 3");
    EXPECT_GT(stage3, demorun::FrameOf(r.log, boss + " chip broken 1"));
    EXPECT_LT(stage3, demorun::FrameOf(r.log, boss + " chip broken 0"));
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(left);
        const int trigger = demorun::FrameOf(r.log, "trigger DravexChipsBreak" + std::to_string(3 - left) + " time");
        const int broken = demorun::FrameOf(r.log, boss + " chip broken " + std::to_string(left));
        ASSERT_GE(trigger, 0);
        EXPECT_EQ(broken, trigger);
        // The phase after the break is one more, and the controller's stage with it.
        const int after = left == 0 ? 4 : 3 - left;
        EXPECT_EQ(demorun::FrameOf(r.log, boss + " phase " + std::to_string(after)), broken);
        EXPECT_EQ(demorun::FrameOf(r.log, "Dravex6Ctrl stage " + std::to_string(after)), broken);
    }
    // Each break 20 s after its stage started (the trigger's real time from its arming).
    const int stage0 = demorun::FrameOf(r.log, "Dravex6Ctrl stage 0");
    EXPECT_NEAR(demorun::FrameOf(r.log, boss + " chip broken 2"), stage0 + 600, 2);
    // The third break: Dead (17).
    const int third = demorun::FrameOf(r.log, boss + " chip broken 0");
    const int dead = FirstStateFrame(r, boss, 17);
    EXPECT_EQ(dead, third);
    // Its death tells the controller, which flags the fight over once.
    EXPECT_EQ(demorun::FrameOf(r.log, "Dravex6Ctrl fight over"), dead);
    EXPECT_EQ(demorun::FrameOf(r.log, "Dravex6Ctrl fight over", 1), -1);
}

TEST(GameDravexChipsRun, PhaseThreeChargesItsCountThenStompsThenChargesAgain) {
    const ChipsRun& r = TheRun();
    const std::string boss = BossName(r);
    ASSERT_FALSE(boss.empty()) << r.log.substr(0, 4000);
    const int stage3 = demorun::FrameOf(r.log, "Dravex6Ctrl stage 3");
    const int third = demorun::FrameOf(r.log, boss + " chip broken 0");
    ASSERT_GE(stage3, 0);
    // Each phase-3 decision: the state it starts and the charges left after it.
    struct Step {
        int frame;
        unsigned state, left;
    };
    std::vector<Step> steps;
    for (const demorun::FrameLine& l : r.lines) {
        unsigned state = 0, left = 0;
        if (l.channel == "boss" && std::sscanf(l.text.c_str(), ("" + boss + " phase 3 -> %u (charges left %u)").c_str(), &state, &left) == 2) {
            steps.push_back({l.frame, state, left});
        }
    }
    ASSERT_GE(steps.size(), 3u) << r.log.substr(r.log.size() > 6000 ? r.log.size() - 6000 : 0);
    int stomps = 0, chargesAfterStomp = 0;
    // The first count is drawn at the activation: 2 or 3, one taken by the first charge.
    unsigned before = steps.front().left + 1;
    EXPECT_TRUE(before == 2 || before == 3) << before;
    for (const Step& s : steps) {
        SCOPED_TRACE("F" + std::to_string(s.frame));
        EXPECT_GT(s.frame, stage3);
        EXPECT_LT(s.frame, third);
        if (s.state == 9) {
            // Charge (9) while charges are left, one fewer each time.
            EXPECT_GT(before, 0u);
            EXPECT_EQ(s.left, before - 1);
            chargesAfterStomp += stomps > 0 ? 1 : 0;
        } else {
            // MassiveStomp (36) once none is left, and a fresh count of 2 or 3.
            EXPECT_EQ(s.state, 36u);
            EXPECT_EQ(before, 0u);
            EXPECT_TRUE(s.left == 2 || s.left == 3) << s.left;
            ++stomps;
        }
        before = s.left;
    }
    EXPECT_GE(stomps, 1);
    EXPECT_GE(chargesAfterStomp, 1);
    // The boss enters the stomp the frame after its decision.
    EXPECT_GE(FirstStateFrame(r, boss, 36), stage3);
}

TEST(GameDravexChipsRun, ThePromptSlowsTimeLocksInputAndIsAnswered) {
    const ChipsRun& r = TheRun();
    const int stage2 = demorun::FrameOf(r.log, "Dravex6Ctrl stage 2");
    const int shown = demorun::FrameOf(r.log, "Dravex6Ctrl prompt shown");
    ASSERT_GE(stage2, 0) << r.log.substr(0, 4000);
    ASSERT_GE(shown, stage2);
    // The input mask one frame after the entry.
    EXPECT_EQ(demorun::FrameOf(r.log, "Dravex6Ctrl input mask"), shown + 1);
    // The time scale at 0.2 within 0.2 s: its lines (one a frame, no frame word) after the prompt's.
    std::istringstream in(r.log.substr(r.log.find("Dravex6Ctrl prompt shown")));
    std::string line;
    int frames = 0;
    float reached = -1.0f;
    while (std::getline(in, line) && frames <= 6) {
        float scale = 0.0f;
        if (std::sscanf(line.c_str(), "[timescale] %f (req", &scale) != 1) continue;
        ++frames;
        if (std::fabs(scale - 0.2f) <= 0.01f) {
            reached = scale;
            break;
        }
    }
    EXPECT_GE(reached, 0.0f) << "no 0.2 within 0.2 s of the prompt";
    // Answered with L; the hero told and the prompt closed within three frames.
    const int answered = demorun::FrameOf(r.log, "Dravex6Ctrl prompt answered");
    const int closed = demorun::FrameOf(r.log, "Dravex6Ctrl prompt closed");
    ASSERT_GT(answered, shown);
    EXPECT_GE(closed, answered);
    EXPECT_LE(closed, answered + 3);
}

TEST(GameDravexChipsRun, SeenTheChipsGlowOnlyWhilePossessed) {
    if (!demorun::kChecksPictures) return;
    const ChipsRun& r = TheRun();
    const std::string boss = BossName(r);
    ASSERT_FALSE(boss.empty());
    const int possessed = FirstStateFrame(r, boss, 48);
    ASSERT_GE(possessed, 0) << r.log.substr(0, 4000);
    // The chips' glowing green.
    auto green = [](uint8_t red, uint8_t g, uint8_t blue) {
        return std::abs(int(red) - 0x00) < 40 && std::abs(int(g) - 0xFF) < 40 && std::abs(int(blue) - 0x80) < 40;
    };
    const int before = demorun::CountPixels(r.pictures, possessed - kPictureEvery, kPictureEvery, green);
    const int lit = demorun::CountPixels(r.pictures, possessed + 15, kPictureEvery, green);
    EXPECT_GE(lit - before, 100) << before << " -> " << lit;
    // The first break comes while it is possessed: the green drops by a quarter at least.
    const int broken = demorun::FrameOf(r.log, boss + " chip broken 2");
    ASSERT_GT(broken, possessed);
    const int glowing = demorun::CountPixels(r.pictures, broken - kPictureEvery, kPictureEvery, green);
    const int after = demorun::CountPixels(r.pictures, broken + 5, kPictureEvery, green);
    EXPECT_GE(glowing, 100);
    EXPECT_LE(after * 4, glowing * 3) << glowing << " -> " << after;
}

}  // namespace dravexchipsrun
