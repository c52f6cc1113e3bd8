// The game ROM's sentry demo (area EnemySentry, input enemy-sentry.txt): behind the wall the
// sentry loses the hero and keeps facing its way (-Z); stepped out 3 m east of its way, it sees
// him again within a second and turns to face him; standing within its reach the hero takes one
// 10-point hit per swing. Seen: the sentry's turn changes its place in the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kSentryPngEvery = 30;

// "[enemyframe] F<n> <name> <state> pos x y z fwd x z ..."
struct SentryFrame {
    int frame = -1;
    float pos[3] = {}, fwd[2] = {};
};

bool ParseSentryFrame(const std::string& line, SentryFrame& s) {
    char name[64] = {};
    unsigned state = 0;
    // The sentry's lines only (the level's other enemies log theirs too).
    return std::sscanf(line.c_str(), "[enemyframe] F%d %63s %u pos %f %f %f fwd %f %f", &s.frame, name, &state, &s.pos[0],
                       &s.pos[1], &s.pos[2], &s.fwd[0], &s.fwd[1]) == 8 &&
           std::string(name) == "Sentry";
}

// Degrees between the facing and the direction from the sentry to a point.
double DegreesOff(const SentryFrame& s, float x, float z) {
    const double dx = x - s.pos[0], dz = z - s.pos[2];
    const double a = std::atan2(s.fwd[0], s.fwd[1]) - std::atan2(dx, dz);
    return std::fabs(std::remainder(a, 2.0 * M_PI)) * 180.0 / M_PI;
}

}  // namespace

TEST(GameEnemySentryRun, SeesTurnsAndStrikesOncePerSwing) {
    testsupport::TestTempDir dir("game-enemy-sentry");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/enemy-sentry.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 900), "--log",
                                                        "enemy,enemyframe,hero,heroframe"},
                                                       dir.Path() + "/sentry", kSentryPngEvery),
                                 err));
    std::vector<std::string> lines;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    std::vector<SentryFrame> sentry;
    std::vector<demorun::HeroFrameLine> hero;
    struct Seen {
        int frame;
        int visible;
    };
    std::vector<Seen> sees;
    std::vector<int> hits;
    std::vector<std::pair<int, int>> health;  // frame, health
    for (const std::string& l : lines) {
        SentryFrame s;
        demorun::HeroFrameLine h;
        if (ParseSentryFrame(l, s)) sentry.push_back(s);
        else if (demorun::ParseHeroFrameLine(l, h)) hero.push_back(h);
        const size_t at = l.find(" Sentry sees Hero ");
        if (l.rfind("[enemy]", 0) == 0 && at != std::string::npos) sees.push_back({demorun::HeroLineFrame(l), std::atoi(l.c_str() + at + 18)});
        if (l.rfind("[enemy]", 0) == 0 && l.find(" hit ") != std::string::npos) {
            EXPECT_NE(l.find(" hit Hero type 2 dmg 10"), std::string::npos) << l;
            hits.push_back(demorun::HeroLineFrame(l));
        }
        int f = 0, hp = 0, max = 0;
        if (std::sscanf(l.c_str(), "[hero] F%d health %d/%d", &f, &hp, &max) == 3) health.push_back({f, hp});
    }
    ASSERT_FALSE(sentry.empty()) << demorun::FileText(err);
    ASSERT_FALSE(hero.empty());
    auto sentryAt = [&](int frame) -> const SentryFrame* {
        for (const SentryFrame& s : sentry) {
            if (s.frame == frame) return &s;
        }
        return nullptr;
    };
    auto heroAt = [&](int frame) -> const demorun::HeroFrameLine* {
        for (const demorun::HeroFrameLine& h : hero) {
            if (h.frame == frame) return &h;
        }
        return nullptr;
    };
    // Seen at the start, lost behind the wall, seen again.
    ASSERT_GE(sees.size(), 3u);
    EXPECT_EQ(sees[0].visible, 1);
    EXPECT_EQ(sees[1].visible, 0);
    EXPECT_EQ(sees[2].visible, 1);
    // Behind the wall: facing within 5 degrees of -Z.
    for (const SentryFrame& s : sentry) {
        if (s.frame < sees[1].frame || s.frame >= sees[2].frame) continue;
        SCOPED_TRACE(s.frame);
        EXPECT_LT(std::fabs(std::atan2(s.fwd[0], -s.fwd[1])) * 180.0 / M_PI, 5.0);
    }
    // Stepped out (the hero walking east again, past the west 1.5 m of the start's line, on to
    // 3 m east of it): seen within 30 frames, facing him within 10 degrees within a second more,
    // which turns the sentry (he stands some 16 degrees off its way).
    const float startX = hero.front().pos[0];
    int out = -1;
    for (const demorun::HeroFrameLine& h : hero) {
        if (h.frame > sees[1].frame && h.pos[0] > startX - 1.5f) {
            out = h.frame;
            break;
        }
    }
    ASSERT_GE(out, 0);
    EXPECT_LE(sees[2].frame - out, 30);
    const int check = sees[2].frame + 30;
    const SentryFrame* s = sentryAt(check);
    const demorun::HeroFrameLine* h = heroAt(check);
    ASSERT_TRUE(s != nullptr && h != nullptr);
    EXPECT_GT(h->pos[0], startX + 2.5f) << "the hero stepped out aside of the sentry's way";
    EXPECT_LT(DegreesOff(*s, h->pos[0], h->pos[2]), 10.0);
    const SentryFrame* hidden = sentryAt(sees[2].frame - 1);
    ASSERT_NE(hidden, nullptr);
    const double turned = std::fabs(std::remainder(std::atan2(s->fwd[0], s->fwd[1]) - std::atan2(hidden->fwd[0], hidden->fwd[1]), 2.0 * M_PI));
    EXPECT_GT(turned * 180.0 / M_PI, 5.0) << "the sentry did not turn";
    // Seen: the first picture after the turn began differs from the one before where the sentry
    // stands (beyond the hero's head, the top of the wall round it), far more than the next pair,
    // in which it stands still.
    if (demorun::kChecksPictures) {
        int turnStart = -1;
        for (const SentryFrame& f : sentry) {
            if (f.frame >= sees[2].frame && (f.fwd[0] != hidden->fwd[0] || f.fwd[1] != hidden->fwd[1])) {
                turnStart = f.frame;
                break;
            }
        }
        ASSERT_GE(turnStart, 0);
        const int after = (turnStart / kSentryPngEvery + 1) * kSentryPngEvery;
        const int changed = demorun::PictureChange(dir.Path() + "/sentry", after - kSentryPngEvery, after, 165, 200, 50, 95);
        const int still = demorun::PictureChange(dir.Path() + "/sentry", after, after + kSentryPngEvery, 165, 200, 50, 95);
        EXPECT_GE(changed, 10) << "F" << after;
        EXPECT_GT(changed, still) << "F" << after;
    }
    // Within reach: a hit per swing (at least three in the 3 s), each taking 10 off the health
    // in its frame, never two for one swing.
    ASSERT_GE(hits.size(), 3u);
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i] - hits[i - 1], 20) << "two hits in one swing";
    for (const int f : hits) {
        SCOPED_TRACE(f);
        int before = -1, after = -1;
        for (const auto& [frame, hp] : health) {
            if (frame < f) before = hp;
            else if (frame == f && after < 0) after = hp;
        }
        EXPECT_EQ(before - after, 10);
    }
}
