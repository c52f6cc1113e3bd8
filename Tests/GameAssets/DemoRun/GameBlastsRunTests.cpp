// The game ROM's area blasts (area Blasts, input blasts.txt): the ring round BlastCentre casts
// every 0.1 s (± 1 frame) with radius 1 + 7 x elapsed up to 8 and ends with `done slot`; each
// post and the hero are hit once, nearer first, each damage the falloff of its logged d and r;
// each post's `hits` line follows within 2 frames with the same damage and the hero's health drops
// by his; the pulse on PulsePad hits PostC alone in the frame of its cast. Seen: within 0.3 s of
// a ring hit on a post in view the picture holds clearly more red than in the second before the
// first hit (the baseline: the hero's own red).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct BlastLine {
    int frame = -1;
    std::string text;
};

int BlastFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

constexpr int kBlastsPngEvery = 3;
// The glow's frames after a hit: 0.3 s.
constexpr int kGlowFrames = 9;
// Clearly more red: a lit post's front in red is several hundred pixels at 6-10 m.
constexpr int kGlowRedPixels = 300;

// Red pixels of the upper screen's picture of a frame (red at least 30 above green and blue:
// the glowing posts and the hero's suit); -1 when the picture is missing.
int RedPixels(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int red = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) red += rgb[i] >= rgb[i + 1] + 30 && rgb[i] >= rgb[i + 2] + 30;
    return red;
}

// The most red pixels among the pictures saved in frames [from, to].
int MostRed(const std::string& dir, int from, int to) {
    int most = -1;
    for (int f = (from + kBlastsPngEvery - 1) / kBlastsPngEvery * kBlastsPngEvery; f <= to; f += kBlastsPngEvery) {
        const int red = RedPixels(dir, f);
        most = red > most ? red : most;
    }
    return most;
}

int Falloff(float d, float r, float maxRadius, int lo, int hi) {
    const float rr = d < r ? d : r;
    return lo + int(std::ceil((1.0f - rr / maxRadius) * float(hi - lo)));
}

}  // namespace

TEST(GameBlastsRun, RingHitsEachOnceWithFalloffAndThePulseHitsPostC) {
    testsupport::TestTempDir dir("game-blasts");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/blasts.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                                        script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 600), "--log",
                                                        "aoe,hits,hero"},
                                                       dir.Path() + "/blasts", kBlastsPngEvery),
                                 err));
    std::vector<BlastLine> lines;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) lines.push_back({BlastFrameOf(line), line});
    }
    // The ring: slot 0's casts, then its end.
    std::vector<std::pair<int, float>> casts;
    int done = -1;
    struct Hit {
        int frame;
        std::string name;
        float d, r;
        int dmg;
    };
    std::vector<Hit> ringHits, pulseHits;
    std::map<std::string, std::pair<int, int>> hitsLines;  // post: frame, damage
    std::vector<int> health;
    int pulseFrame = -1;
    for (const BlastLine& l : lines) {
        unsigned slot = 0;
        float radius = 0.0f;
        int frame = 0;
        char name[64];
        float d = 0.0f, r = 0.0f;
        int dmg = 0, cur = 0, max = 0;
        if (std::sscanf(l.text.c_str(), "[aoe] F%d cast slot %u radius %f", &frame, &slot, &radius) == 3) {
            if (slot == 0) casts.push_back({frame, radius});
            if (slot == 5) pulseFrame = frame;
        } else if (std::sscanf(l.text.c_str(), "[aoe] F%d done slot %u", &frame, &slot) == 2) {
            if (slot == 0) done = frame;
        } else if (std::sscanf(l.text.c_str(), "[aoe] F%d hit %63s d %f r %f dmg %d", &frame, name, &d, &r, &dmg) == 5) {
            (pulseFrame >= 0 ? pulseHits : ringHits).push_back({frame, name, d, r, dmg});
        } else if (std::sscanf(l.text.c_str(), "[hits] F%d %63s hit type %*u dmg %d", &frame, name, &dmg) == 3) {
            if (pulseFrame < 0) hitsLines[name] = {frame, dmg};
        } else if (std::sscanf(l.text.c_str(), "[hero] F%d health %d/%d", &frame, &cur, &max) == 3) {
            health.push_back(cur);
        }
    }
    ASSERT_GE(casts.size(), 8u) << demorun::FileText(err);
    const int first = casts.front().first;
    for (size_t i = 0; i < casts.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_GE(casts[i].first - casts[i - 1].first, 2);
            EXPECT_LE(casts[i].first - casts[i - 1].first, 4);
        }
        // Radius 1 + 7 x elapsed, the elapsed time counted from the request (one step before the
        // first cast), capped at 8.
        const float elapsed = float(casts[i].first - first) / 30.0f + (casts.front().second - 1.0f) / 7.0f;
        EXPECT_NEAR(casts[i].second, std::fmin(8.0f, 1.0f + 7.0f * elapsed), 0.08f);
    }
    EXPECT_FLOAT_EQ(casts.back().second, 8.0f);
    EXPECT_EQ(done, casts.back().first);
    // Each post and the hero once, nearer first, with the falloff of d and r.
    ASSERT_EQ(ringHits.size(), 5u);
    std::map<std::string, int> seen;
    for (size_t i = 0; i < ringHits.size(); ++i) {
        const Hit& h = ringHits[i];
        SCOPED_TRACE(h.name);
        ++seen[h.name];
        if (i > 0) EXPECT_GE(h.d, ringHits[i - 1].d);
        // (The logged d is rounded to 3 places: PostD's lies at a step of the rounding up.)
        EXPECT_TRUE(h.dmg == Falloff(h.d - 5e-4f, h.r, 8.0f, 10, 30) || h.dmg == Falloff(h.d + 5e-4f, h.r, 8.0f, 10, 30))
            << h.dmg << " at d " << h.d;
        if (h.name != "Hero") {
            ASSERT_EQ(hitsLines.count(h.name), 1u);
            EXPECT_LE(hitsLines[h.name].first - h.frame, 2);
            EXPECT_EQ(hitsLines[h.name].second, h.dmg);
        }
    }
    for (const char* n : {"PostA", "PostB", "PostC", "PostD", "Hero"}) EXPECT_EQ(seen[n], 1) << n;
    // PostD, in the ring's last band, by the full-radius cast that ends the ring.
    const Hit& last = ringHits.back();
    EXPECT_EQ(last.name, "PostD");
    EXPECT_EQ(last.frame, done);
    EXPECT_FLOAT_EQ(last.r, 8.0f);
    EXPECT_NEAR(last.d, 7.6f, 0.0005f);
    EXPECT_EQ(last.dmg, 11);
    // Seen: each post glows red in the pictures after its hit (PostA's comes while the hero is
    // still on his way, with PostA about 12 m from the camera, through the lens's thin fog there).
    const int firstHit = ringHits.front().frame;
    const int baseline =
        demorun::kChecksPictures ? MostRed(dir.Path() + "/blasts", firstHit - 30, firstHit - 1) : 0;
    ASSERT_GE(baseline, 0);
    for (const char* post : {"PostA", "PostB", "PostC"}) {
        SCOPED_TRACE(post);
        ASSERT_EQ(hitsLines.count(post), 1u);
        const int frame = hitsLines[post].first;
        if (demorun::kChecksPictures) {
            EXPECT_GE(MostRed(dir.Path() + "/blasts", frame + 1, frame + kGlowFrames), baseline + kGlowRedPixels)
                << "baseline " << baseline;
        }
    }
    // The hero's health drops by his damage.
    int heroDamage = 0;
    for (const Hit& h : ringHits) heroDamage = h.name == "Hero" ? h.dmg : heroDamage;
    ASSERT_GE(health.size(), 2u);
    EXPECT_EQ(health.front() - health[1], heroDamage);
    // The pulse: PostC alone, in the frame of its cast.
    ASSERT_GE(pulseFrame, 0);
    ASSERT_EQ(pulseHits.size(), 1u);
    EXPECT_EQ(pulseHits[0].name, "PostC");
    EXPECT_EQ(pulseHits[0].frame, pulseFrame);
    EXPECT_EQ(pulseHits[0].dmg, 5);
}
