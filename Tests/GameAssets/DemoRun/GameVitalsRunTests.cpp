// The game ROM's health demo (area Vitals, input vitals.txt): standing on HotFloor the hero is
// hurt at the first contact and every 0.5 s, 5 each, with orange sparks on it; 0.2 s after the
// last contact the damage stops; HitPad's hit takes the health below 25%; 2.0 s after the last
// damage the health grows back to the maximum at 10 a second.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kVitalsPngEvery = 3;

struct VitalsLine {
    int frame = -1;
    std::string text;
};

int VitalsFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

std::vector<VitalsLine> VitalsWith(const std::vector<VitalsLine>& lines, const std::string& part) {
    std::vector<VitalsLine> out;
    for (const VitalsLine& l : lines) {
        if (l.text.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

std::string VitalsPng(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/vitals/frame%06d-upper-left.png", frame);
    return dir + name;
}

// Orange spark pixels in the middle of the picture, where the hero stands (-1: no picture).
int OrangeNearHero(const std::string& png) {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(png, rgb, w, h)) return -1;
    int n = 0;
    for (uint32_t y = h / 4; y < h; ++y) {
        for (uint32_t x = w / 4; x < w * 3 / 4; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            n += p[0] > 200 && p[1] > 80 && p[2] < 110 ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

TEST(GameVitalsRun, HotFloorHitPadAndRegeneration) {
    testsupport::TestTempDir dir("game-vitals");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/vitals.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                                        script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 750), "--log",
                                                        "dot,dmgsurf,health,hero,heroframe"},
                                                       dir.Path() + "/vitals", kVitalsPngEvery),
                                 err));
    std::vector<VitalsLine> lines;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) lines.push_back({VitalsFrameOf(line), line});
    }
    // HotFloor: a tick at the first contact, then every 0.5 s (15 frames) ± 1, 5 each.
    const std::vector<VitalsLine> contacts = VitalsWith(lines, "[dmgsurf] F"), ticks = VitalsWith(lines, "[dot] F");
    const std::vector<VitalsLine> damage = VitalsWith(lines, "[health] F");
    std::vector<int> contactFrames, tickFrames;
    for (const VitalsLine& l : contacts) {
        if (l.text.find(" contact ") != std::string::npos) contactFrames.push_back(l.frame);
    }
    for (const VitalsLine& l : ticks) tickFrames.push_back(l.frame);
    ASSERT_FALSE(contactFrames.empty()) << demorun::FileText(err);
    ASSERT_GE(tickFrames.size(), 4u);
    EXPECT_LE(tickFrames[0] - contactFrames[0], 1) << "a tick at the first contact";
    for (size_t i = 1; i < tickFrames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tickFrames[i] - tickFrames[i - 1], 15, 1);
    }
    int health = 100;
    for (const VitalsLine& l : VitalsWith(lines, "[health] F")) {
        if (l.text.find(" damage 5 -> ") == std::string::npos) continue;
        health -= 5;
        EXPECT_NE(l.text.find("-> " + std::to_string(health)), std::string::npos) << l.text;
    }
    EXPECT_EQ(100 - health, 5 * int(tickFrames.size()));
    // The leave 0.2 s (5 to 8 frames) after the last contact, no tick after it.
    const std::vector<VitalsLine> leaves = VitalsWith(lines, " leave ");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_GE(leaves[0].frame - contactFrames.back(), 5);
    EXPECT_LE(leaves[0].frame - contactFrames.back(), 8);
    EXPECT_LT(tickFrames.back(), leaves[0].frame);
    // HitPad: below 25% once.
    EXPECT_EQ(VitalsWith(lines, "below25").size(), 1u);
    const std::vector<VitalsLine> hard = VitalsWith(lines, " damage 60 -> ");
    ASSERT_EQ(hard.size(), 1u);
    // Regeneration: never within 2.0 s (60 frames) of a damage; after the last one up to 100 at
    // 10 ± 1 a second, with one above25.
    std::vector<int> damageFrames;
    for (const VitalsLine& l : damage) {
        if (l.text.find(" damage ") != std::string::npos) damageFrames.push_back(l.frame);
    }
    const std::vector<VitalsLine> regen = VitalsWith(lines, " regen ");
    std::vector<VitalsLine> regenTotals;
    for (const VitalsLine& l : regen) {
        if (l.text.find("params") == std::string::npos) regenTotals.push_back(l);
    }
    ASSERT_FALSE(regenTotals.empty());
    for (const VitalsLine& r : regenTotals) {
        for (const int d : damageFrames) {
            if (d <= r.frame) EXPECT_GE(r.frame - d, 60) << r.text;
        }
    }
    const VitalsLine& last = regenTotals.back();
    EXPECT_NE(last.text.find("regen 100"), std::string::npos);
    const std::vector<VitalsLine> after = [&] {
        std::vector<VitalsLine> out;
        for (const VitalsLine& r : regenTotals) {
            if (r.frame > hard[0].frame) out.push_back(r);
        }
        return out;
    }();
    ASSERT_GE(after.size(), 2u);
    const int from = std::atoi(after.front().text.c_str() + after.front().text.find("regen ") + 6);
    const double seconds = double(after.back().frame - after.front().frame) / 30.0;
    EXPECT_NEAR(double(100 - from) / seconds, 10.0, 1.0);
    EXPECT_EQ(VitalsWith(lines, "above25").size(), 1u);
    if (!demorun::kChecksPictures) return;
    // Seen: orange sparks near the hero within 0.3 s of each tick, none before the first.
    for (const int t : tickFrames) {
        SCOPED_TRACE(t);
        int best = 0;
        for (int f = (t + kVitalsPngEvery - 1) / kVitalsPngEvery * kVitalsPngEvery; f <= t + 9; f += kVitalsPngEvery) {
            const int n = OrangeNearHero(VitalsPng(dir.Path(), f));
            if (n > best) best = n;
        }
        EXPECT_GT(best, 3) << VitalsPng(dir.Path(), t);
    }
    for (int f = tickFrames[0] - 60; f < tickFrames[0]; ++f) {
        if (f % kVitalsPngEvery != 0) continue;
        EXPECT_EQ(OrangeNearHero(VitalsPng(dir.Path(), f)), 0) << VitalsPng(dir.Path(), f);
    }
}
