// The game ROM's sentry yard (area Sentries, input sentries.txt): TrackStand, hidden at level
// start, pops out as the hero comes within 12 m of its home, warms up 1.5 s once he is within
// 9 m and scorches him with HeatNozzle (first hit after the 0.3 s start delay, then every hit
// interval + 0.05 s) while he stands 5 m away, and pops back in as he walks back past 12 m.
// PatrolTower sees him past the pillar's edge, closes its cone in max(2 - 1, 0.1) s, turns its
// last laser red over the second left, fires TowerGun after its 2 s warm-up, loses him behind
// Pillar and goes back to scanning 3 s later. FenceBeam, crossed on the way, is shortened to the
// hero and hurts him. Seen: the red detection lasers while it scans (off
// while it fires) and the orange flame while HeatNozzle attacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SentriesArea.h"

namespace sentriesrun {

constexpr int kPngEvery = 3;
using demorun::FrameLine;

std::vector<int> Frames(const std::vector<FrameLine>& lines, const std::string& text) {
    std::vector<int> out;
    for (const FrameLine& l : lines) {
        if (l.text == text) out.push_back(l.frame);
    }
    return out;
}

std::vector<const FrameLine*> Starting(const std::vector<FrameLine>& lines, const std::string& prefix) {
    std::vector<const FrameLine*> out;
    for (const FrameLine& l : lines) {
        if (l.text.rfind(prefix, 0) == 0) out.push_back(&l);
    }
    return out;
}

// The hero's ground distance from a point at each frame (heroframe: "... pos x y z ...").
struct HeroTrack {
    std::vector<std::pair<int, float>> distance;
    float At(int frame) const {
        for (const auto& [f, d] : distance) {
            if (f >= frame) return d;
        }
        return -1.0f;
    }
    // The first frame from `from` on where the distance crosses `d` (rising or falling).
    int Crossing(int from, float d, bool rising) const {
        for (size_t i = 1; i < distance.size(); ++i) {
            if (distance[i].first < from) continue;
            const float a = distance[i - 1].second, b = distance[i].second;
            if (rising ? (a < d && b >= d) : (a >= d && b < d)) return distance[i].first;
        }
        return -1;
    }
};

HeroTrack Track(const std::vector<FrameLine>& lines, float x, float z) {
    HeroTrack t;
    for (const FrameLine* l : Starting(lines, "VK3150")) {
        const size_t at = l->text.find(" pos ");
        if (at == std::string::npos) continue;
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        if (std::sscanf(l->text.c_str() + at + 5, "%f %f %f", &px, &py, &pz) != 3) continue;
        t.distance.emplace_back(l->frame, std::hypot(px - x, pz - z));
    }
    return t;
}

// Pixels of the upper screen near the frame: the lasers' red (255, 40, 40) +- 30, or the flame's
// orange (r > 220, g 100 to 220, b < 90).
int Count(const std::string& dir, int frame, bool flame) {
    const int taken = (frame + kPngEvery - 1) / kPngEvery * kPngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", taken);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        if (flame) n += (r > 220 && g >= 100 && g <= 220 && b < 90) ? 1 : 0;
        else n += (std::abs(r - 255) <= 30 && std::abs(g - 40) <= 30 && std::abs(b - 40) <= 30) ? 1 : 0;
    }
    return n;
}

}  // namespace sentriesrun

TEST(GameSentriesRun, TrackingFlameAndPatrolLasers) {
    testsupport::TestTempDir dir("game-sentries");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/sentries.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 1500), "--log", "turret,health,heroframe,hero"},
                                                       png, sentriesrun::kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    auto all = [&](const std::string& text) { return sentriesrun::Frames(lines, text); };
    auto first = [&](const std::string& text) {
        const std::vector<int> f = all(text);
        EXPECT_FALSE(f.empty()) << text << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    const arena::Area& area = arena::RequireArea("Sentries");
    const sentriesrun::HeroTrack track =
        sentriesrun::Track(lines, area.startX + sentries::kTrackEast, area.startZ + sentries::kTrackAhead);

    // TrackStand: hidden at level start, out near 12 m, warming up near 9 m, firing 1.5 s later.
    const int hidden = first("TrackStand state PopIn -> Off");
    const int out = first("TrackStand state Off -> PopOut");
    EXPECT_GT(out, hidden);
    EXPECT_GE(track.At(out), 11.5f) << out;
    EXPECT_LE(track.At(out), 12.0f) << out;
    const int warm = first("TrackStand state WaitingForActivation -> PreActive");
    EXPECT_GE(track.At(warm), 8.5f) << warm;
    EXPECT_LE(track.At(warm), 9.0f) << warm;
    const int active = first("TrackStand state PreActive -> Active");
    EXPECT_NEAR(active - warm, 45, 2);
    const int attack = first("HeatNozzle attack");
    const std::vector<int> hits = all("HeatNozzle hit Hero dmg 4");
    ASSERT_GE(hits.size(), 5u) << log;
    EXPECT_GE(hits[0] - attack, 9);
    const int lost = first("TrackStand state Active -> LostHero");
    for (size_t i = 1; i < hits.size() && hits[i] < lost; ++i) {
        EXPECT_GE(hits[i] - hits[i - 1], 16) << hits[i];
        EXPECT_LE(hits[i] - hits[i - 1], 17) << hits[i];
    }
    // Each damage 4 the hero's health takes comes with a flame hit of that frame.
    int scorched = 0;
    for (const demorun::FrameLine* d : sentriesrun::Starting(lines, "damage 4 -> ")) {
        bool matched = false;
        for (int h : hits) matched = matched || h == d->frame;
        EXPECT_TRUE(matched) << d->frame;
        scorched += d->frame < lost ? 1 : 0;
    }
    EXPECT_GE(scorched, 3) << "the flame's hits reach the hero's health\n" << log;
    // Each flame hit lands, or, coming while the hero still reels from the last one (his light
    // hurt and the short cool-down after it), is dropped by his cool-down.
    const std::vector<int> cooled = all("VK3150 hit dropped cool-down");
    auto has = [](const std::vector<int>& v, int f) { return std::find(v.begin(), v.end(), f) != v.end(); };
    std::vector<int> damage4;
    for (const demorun::FrameLine* d : sentriesrun::Starting(lines, "damage 4 -> ")) damage4.push_back(d->frame);
    for (int h : hits) {
        if (h < lost) EXPECT_NE(has(damage4, h), has(cooled, h)) << "flame hit at F" << h;
    }
    const int back = track.Crossing(active, 12.0f, true);
    const std::vector<int> popIn = all("TrackStand state LostHero -> PopIn");
    ASSERT_FALSE(popIn.empty()) << log;
    EXPECT_NEAR(popIn[0], back, 2);
    EXPECT_FALSE(all("TrackStand state PopIn -> Off").size() < 2u) << log;

    // FenceBeam: the hero crossing it shortens the beam to him and is hurt (never twice within 2
    // frames); once he is through, the beam has its full length again.
    const std::vector<const demorun::FrameLine*> lengths = sentriesrun::Starting(lines, "laser FenceBeam length ");
    ASSERT_GE(lengths.size(), 3u) << log;
    auto lengthOf = [](const demorun::FrameLine* l) { return std::strtof(l->text.c_str() + 23, nullptr); };
    const float fullLength = lengthOf(lengths[0]);
    const std::vector<int> fenceHits = all("FenceBeam hit Hero dmg 3");
    ASSERT_FALSE(fenceHits.empty()) << log;
    for (size_t i = 1; i < fenceHits.size(); ++i) EXPECT_GT(fenceHits[i] - fenceHits[i - 1], 2) << fenceHits[i];
    size_t shortened = 0;
    while (shortened < lengths.size() && lengths[shortened]->frame < fenceHits[0]) ++shortened;
    ASSERT_LT(shortened + 1, lengths.size()) << log;
    EXPECT_EQ(lengths[shortened]->frame, fenceHits[0]);
    EXPECT_LT(lengthOf(lengths[shortened]), fullLength - 1.0f);
    EXPECT_FLOAT_EQ(lengthOf(lengths[shortened + 1]), fullLength) << lengths[shortened + 1]->frame;
    for (int h : fenceHits) {
        bool hurt = false;
        for (const demorun::FrameLine* d : sentriesrun::Starting(lines, "damage 3 -> ")) hurt = hurt || d->frame == h;
        EXPECT_NE(hurt, has(cooled, h)) << "fence hit at F" << h;
    }

    // PatrolTower: the cone closes in 1 s, the last laser turns red in the 1 s left, firing at 2 s.
    const int seen = first("PatrolTower state Scanning -> PreActive");
    EXPECT_NEAR(first("PatrolTower cone 0.0") - seen, 30, 2);
    EXPECT_NEAR(first("laser DetectLaser red in 1.00") - seen, 30, 2);
    const int firing = first("PatrolTower state PreActive -> Active");
    EXPECT_NEAR(firing - seen, 60, 2);
    const std::vector<int> guns = all("TowerGun attack");
    ASSERT_FALSE(guns.empty()) << log;
    EXPECT_NEAR(guns[0], firing, 3);
    const int hides = first("PatrolTower state Active -> LostHero");
    EXPECT_GT(hides, firing);
    EXPECT_NEAR(first("PatrolTower state LostHero -> Scanning") - hides, 90, 2);

    if (!demorun::kChecksPictures) return;
    // While scanning the red lasers show; once firing they are off.
    const int scanning = sentriesrun::Count(png, seen - 6, false);
    const int shooting = sentriesrun::Count(png, firing + 15, false);
    EXPECT_GE(scanning - shooting, 30) << scanning << " " << shooting;
    // While HeatNozzle attacks its flame shows; before TrackStand came out there was none.
    const int burning = sentriesrun::Count(png, attack + 15, true);
    const int before = sentriesrun::Count(png, out - 6, true);
    EXPECT_GE(burning - before, 100) << burning << " " << before;
}
