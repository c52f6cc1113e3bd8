// The game ROM's combat demo (area HeroCombat, input hero-combat.txt): three punches on DummyA.
// Each move (nodes 1, 2, 3) lands exactly one hit on the dummy before the next move starts, its
// health falls to 90, 80 and 60, its result starts the node's spark effect; the jabs push it less than 0.6 m, the finisher knocks it 2 m or
// more along the hero's forward (+Z) within 1 s under a freeze frame (the time scale 0.100 within
// 2 frames of the hit, back at 1.000 within 0.3 s). The combo counter (upper screen) is blank
// before the first hit, shows a number after the second and another after the third, and is
// blank again when it times out 2 s (game time) after the last hit. DummyB (health 30) dies at the
// next combo's finisher: the kill freeze starts and its request is removed again. Every hit is heard: the
// dummy's thud starts within its line's frame in the WAV (over the level's steady tone). Last, a
// combo on the platform 1 m from its edge (DummyC below): the steps stop short of the edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FootstepOnsets.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

constexpr int kCombatPngEvery = 3;

struct CombatLine {
    int frame = -1;  // the frame of the last line that carries one (timescale lines carry none)
    std::string text;
};

std::vector<CombatLine> CombatLines(const std::string& log) {
    std::vector<CombatLine> lines;
    std::istringstream in(log);
    std::string line;
    int frame = -1;
    while (std::getline(in, line)) {
        const size_t at = line.find("] F");
        if (at != std::string::npos) frame = std::atoi(line.c_str() + at + 3);
        lines.push_back({frame, line});
    }
    return lines;
}

int FindLine(const std::vector<CombatLine>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(part) != std::string::npos) return int(i);
    }
    return -1;
}

// The dummy's z from a "dummy <name> at x y z" line.
bool DummyZ(const std::string& text, float* z) {
    const size_t at = text.find(" at ");
    float x = 0.0f, y = 0.0f;
    return at != std::string::npos && std::sscanf(text.c_str() + at + 4, "%f %f %f", &x, &y, z) == 3;
}

// The counter's rectangle of the upper screen's left-eye picture saved nearest after `frame`:
// its light pixels (the number) and a checksum of them; -1 when it cannot be read.
struct CounterPicture {
    int light = -1;
    uint64_t sum = 0;
};
CounterPicture Counter(const std::string& dir, int frame) {
    const int saved = (frame + kCombatPngEvery - 1) / kCombatPngEvery * kCombatPngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/png/frame%06d-upper-left.png", saved);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    CounterPicture c;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return c;
    c.light = 0;
    for (uint32_t y = 40; y < 72 && y < h; ++y) {
        for (uint32_t x = 300; x < 392 && x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            if (p[0] > 200 && p[1] > 200) ++c.light, c.sum += uint64_t(y) * 1009u + x;
        }
    }
    return c;
}

}  // namespace

TEST(GameHeroCombatRun, ThreePunchesLandOnceEachWithKnockBackFreezeCounterAndThuds) {
    testsupport::TestTempDir dir("game-hero-combat");
    const std::string err = dir.Path() + "/log.txt", wav = dir.Path() + "/combat.wav";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-combat.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 1000), "--log",
                                                        "heroframe,combat,timescale,gamehud", "--wav", wav},
                                                       dir.Path() + "/png", kCombatPngEvery),
                                 err));
    const std::vector<CombatLine> lines = CombatLines(demorun::FileText(err));
    // Moves 1, 2, 3, each followed by exactly one hit on DummyA before the next move.
    const char* const healths[3] = {"health 90", "health 80", "health 60"};
    int hits[3] = {-1, -1, -1};
    int from = 0;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const int move = FindLine(lines, "move node " + std::to_string(n) + " ", size_t(from));
        ASSERT_GE(move, 0) << demorun::FileText(err);
        // The hero picks the dummy as its target before each blow.
        EXPECT_NE(lines[size_t(move)].text.find(" target DummyA dist "), std::string::npos) << lines[size_t(move)].text;
        const int next = FindLine(lines, " move node ", size_t(move) + 1);
        const int end = next >= 0 ? next : int(lines.size());
        int count = 0;
        for (int i = move + 1; i < end; ++i) {
            if (lines[size_t(i)].text.find("dummy DummyA hit node ") == std::string::npos) continue;
            ++count;
            EXPECT_NE(lines[size_t(i)].text.find("hit node " + std::to_string(n) + " "), std::string::npos) << lines[size_t(i)].text;
            EXPECT_NE(lines[size_t(i)].text.find(healths[n - 1]), std::string::npos) << lines[size_t(i)].text;
            hits[n - 1] = i;
        }
        EXPECT_EQ(count, 1);
        ASSERT_GE(hits[n - 1], 0);
        // The punch's event switches on the primitive its data word names (1: the right hand's).
        const int open = FindLine(lines, " window open ", size_t(move));
        ASSERT_GT(open, move);
        EXPECT_NE(lines[size_t(open)].text.find(" window open 0x1"), std::string::npos) << lines[size_t(open)].text;
        EXPECT_EQ(lines[size_t(open)].text.find(" window open 0x1f"), std::string::npos) << lines[size_t(open)].text;
        // Its result comes back to the hero with the node's hit effect.
        EXPECT_GT(FindLine(lines, "result DummyA kind 1 node " + std::to_string(n) + " fx ComboSpark", size_t(move)), move);
        from = end;
    }
    // The push of each blow: the dummy's z from its hit to the next hit (or 1 s after the last).
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        const int start = hits[n];
        const int stopFrame = n < 2 ? lines[size_t(hits[n + 1])].frame : lines[size_t(start)].frame + 30;
        float z0 = -1.0f, z1 = -1.0f;
        for (size_t i = size_t(start); i < lines.size() && lines[i].frame <= stopFrame; ++i) {
            float z = 0.0f;
            if (lines[i].text.find("dummy DummyA at ") == std::string::npos || !DummyZ(lines[i].text, &z)) continue;
            if (z0 < 0.0f) z0 = z;
            z1 = z;
        }
        ASSERT_GE(z0, 0.0f) << "the dummy moves after the hit";
        if (n < 2) {
            EXPECT_LT(z1 - z0, 0.6f);
        } else {
            EXPECT_GE(z1 - z0, 2.0f) << "the finisher's knock-back";
        }
    }
    // The finisher's freeze frame: 0.100 within 2 frames of its hit, 1.000 again within 0.3 s.
    const int finisher = lines[size_t(hits[2])].frame;
    const int slow = FindLine(lines, "[timescale] 0.100", size_t(hits[2]) - 3);
    ASSERT_GE(slow, 0);
    EXPECT_LE(lines[size_t(slow)].frame - finisher, 2);
    const int back = FindLine(lines, "[timescale] 1.000", size_t(slow));
    ASSERT_GT(back, slow);
    EXPECT_LE(lines[size_t(back)].frame - finisher, 9);
    // The counter times out 2 s of game time after the last hit (the freeze slows that time).
    const int timeout = FindLine(lines, "combo timeout", size_t(hits[2]));
    ASSERT_GT(timeout, 0);
    const int sinceLast = lines[size_t(timeout)].frame - finisher;
    EXPECT_GE(sinceLast, 60 - 3);
    EXPECT_LE(sinceLast, 60 + 8);
    if (demorun::kChecksPictures) {
        const std::string& d = dir.Path();
        const int first = lines[size_t(hits[0])].frame, second = lines[size_t(hits[1])].frame;
        EXPECT_EQ(Counter(d, first - 3).light, 0) << "blank before the first hit";
        const CounterPicture two = Counter(d, second + 4), three = Counter(d, finisher + 6);
        EXPECT_GT(two.light, 10) << "a number after the second hit";
        EXPECT_GT(three.light, 10);
        EXPECT_NE(two.sum, three.sum) << "another number after the third";
        EXPECT_GT(Counter(d, lines[size_t(timeout)].frame - 6).light, 0);
        EXPECT_EQ(Counter(d, lines[size_t(timeout)].frame + 6).light, 0) << "blank after the timeout";
    }
    // DummyB: killed by the first combo's finisher, the kill freeze asked of the hero and its
    // request (owner 0xF0F0F0F0) removed again.
    const int killed = FindLine(lines, "dummy DummyB killed", size_t(hits[2]));
    ASSERT_GT(killed, 0);
    const int freezeKill = FindLine(lines, " freeze kill ", size_t(killed));
    ASSERT_GT(freezeKill, killed);
    EXPECT_LE(lines[size_t(freezeKill)].frame - lines[size_t(killed)].frame, 1);
    EXPECT_GT(FindLine(lines, "request 0xF0F0F0F0 removed", size_t(freezeKill)), freezeKill);
    // The ledge: the last combo starts on the platform (1.5 m up) within 1.3 m of its far edge
    // (z 34 from the area's start at z 0); until the hero stands again its steps never take it
    // past 0.75 m short of the edge (0.1 m spare) nor off the platform.
    int ledgeMove = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.find(" move node 1 ") != std::string::npos) ledgeMove = int(i);
    }
    ASSERT_GT(ledgeMove, killed);
    const int ledgeFrame = lines[size_t(ledgeMove)].frame;
    int heroLines = 0;
    float startZ = 0.0f, maxZ = -1.0f, minY = 10.0f;
    for (const CombatLine& l : lines) {
        demorun::HeroFrameLine h;
        if (l.frame < ledgeFrame || l.frame > ledgeFrame + 45 || !demorun::ParseHeroFrameLine(l.text, h)) continue;
        if (heroLines++ == 0) startZ = h.pos[2];
        maxZ = std::max(maxZ, h.pos[2]);
        minY = std::min(minY, h.pos[1]);
    }
    ASSERT_GT(heroLines, 40);
    EXPECT_GE(startZ, 34.0f - 1.3f) << "near enough that the combo's steps would pass the edge";
    EXPECT_LE(maxZ, 34.0f - 0.75f + 0.1f);
    EXPECT_GT(minY, 1.4f) << "on the platform";
    // Every hit heard: the dummy's thud starts within the hit line's frame over the level's
    // steady tone.
    std::set<int> blows;
    for (const CombatLine& l : lines) {
        if (l.text.find("VK3150 hit ") != std::string::npos) blows.insert(l.frame);
    }
    size_t missed = 0;
    EXPECT_EQ(demorun::CheckFootstepOnsets(wav, blows, lines[size_t(hits[0])].frame - 20, &missed), blows.size());
    EXPECT_EQ(missed, 0u);
}
