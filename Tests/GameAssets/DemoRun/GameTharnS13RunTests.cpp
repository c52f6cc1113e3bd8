// The game ROM's tendril boss door-hold stage (area TharnS13, input tharn-s13.txt): the zone
// activates the boss and starts its door hold in front of the door; the hero's web shots drop its
// three tendrils (two hits each); the last drop makes the door give (row 25) and the boss turns to
// its gas choke, whose prompt (contextual action 4) shows once the hero comes within 7 m. One run
// for every check.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace tharns13run {

constexpr int kFrames = 800;
// The boss TharnS13Boss as the log names it (its name's CRC).
const std::string kBoss = "crc:0FBC1599 ";
// Its states as the enemy channel numbers them.
constexpr int kGasChoke = 10, kDoorHold = 12;

struct S13Run {
    std::string log;
    std::vector<demorun::FrameLine> lines;
};

const S13Run& TheRun() {
    static S13Run* run = [] {
        auto* r = new S13Run;
        static testsupport::TestTempDir dir("game-tharn-s13");
        const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/tharn-s13.txt";
        const int offset = demorun::ScriptOffset(script);
        const std::string err = dir.Path() + "/log.txt";
        const bool ok = demorun::RunGame(
            VK_TEST_GAME_DIR,
            demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                   std::to_string(offset + kFrames), "--log", "boss,enemy,enemyframe,hero,ctx"},
                                  dir.Path() + "/png", 30),
            err);
        EXPECT_TRUE(ok);
        r->log = demorun::FileText(err);
        r->lines = demorun::FrameLines(r->log);
        return r;
    }();
    return *run;
}

// The boss's lines of a channel whose text (after its name) starts with `prefix`.
std::vector<std::pair<int, std::string>> BossLines(const S13Run& r, const std::string& channel, const std::string& prefix) {
    std::vector<std::pair<int, std::string>> out;
    for (const demorun::FrameLine& l : r.lines) {
        if (l.channel != channel || l.text.rfind(kBoss + prefix, 0) != 0) continue;
        out.emplace_back(l.frame, l.text.substr(kBoss.size()));
    }
    return out;
}

int StateFrame(const S13Run& r, int from, int to) {
    char text[32];
    std::snprintf(text, sizeof text, "state %d -> %d", from, to);
    for (const auto& [frame, line] : BossLines(r, "enemy", "state ")) {
        if (line == text) return frame;
    }
    return -1;
}

TEST(GameTharnS13Run, TheZoneStartsTheDoorHold) {
    const S13Run& r = TheRun();
    const int hold = StateFrame(r, 65535, kDoorHold);
    ASSERT_GE(hold, 0) << r.log.substr(0, 4000);
    // The boss stands 6 m in front of the door (30 m ahead), facing it.
    const auto frames = BossLines(r, "enemyframe", std::to_string(kDoorHold) + " pos ");
    ASSERT_FALSE(frames.empty());
    float x = 0.0f, y = 0.0f, z = 0.0f, fx = 0.0f, fz = 0.0f;
    ASSERT_EQ(std::sscanf(frames.front().second.c_str(), "%*d pos %f %f %f fwd %f %f", &x, &y, &z, &fx, &fz), 5);
    EXPECT_NEAR(x, 2730.0f, 0.01f);
    EXPECT_NEAR(z, 24.0f, 0.01f);
    EXPECT_NEAR(fz, 1.0f, 0.01f);
}

TEST(GameTharnS13Run, WebbingTheThreeTendrilsDownOpensTheDoorIntoTheGasChoke) {
    const S13Run& r = TheRun();
    const auto hits = BossLines(r, "boss", "tendril ");
    std::vector<std::string> seen;
    for (const auto& h : hits) seen.push_back(h.second);
    EXPECT_EQ(seen, (std::vector<std::string>{"tendril 0 hit left 1", "tendril 0 hit down", "tendril 1 hit left 1",
                                              "tendril 1 hit down", "tendril 2 hit left 1", "tendril 2 hit down"}))
        << r.log.substr(0, 6000);
    ASSERT_EQ(hits.size(), 6u);
    // The last drop plays the door's success row (0.8 s); its end starts the gas choke.
    const int choke = StateFrame(r, kDoorHold, kGasChoke);
    ASSERT_GT(choke, hits.back().first);
    EXPECT_NEAR(choke - hits.back().first, 24, 2);
}

TEST(GameTharnS13Run, TheGasChokesPromptShowsWithinSevenMetres) {
    const S13Run& r = TheRun();
    const int choke = StateFrame(r, kDoorHold, kGasChoke);
    ASSERT_GE(choke, 0) << r.log.substr(0, 6000);
    const int prompt = demorun::FrameOf(r.log, "prompt type 4");
    ASSERT_GT(prompt, choke);
    // The distances the boss logs every few frames: at or beyond 7 m before the prompt, within
    // it from the next line after.
    float before = -1.0f, after = -1.0f;
    for (const auto& [frame, line] : BossLines(r, "enemyframe", std::to_string(kGasChoke) + " pos ")) {
        float d = 0.0f;
        const size_t at = line.find(" tgt ");
        if (at == std::string::npos || std::sscanf(line.c_str() + at, " tgt %f", &d) != 1) continue;
        if (frame < prompt) before = d;
        if (frame >= prompt && after < 0.0f) after = d;
    }
    EXPECT_GE(before, 7.0f);
    ASSERT_GE(after, 0.0f);
    EXPECT_LT(after, 7.0f);
    // Shown once while the hero stays near.
    EXPECT_EQ(demorun::FrameOf(r.log, "prompt type 4", 1), -1);
}

}  // namespace tharns13run
