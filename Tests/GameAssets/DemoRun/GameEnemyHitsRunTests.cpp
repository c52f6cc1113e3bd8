// The game ROM's enemy hits demo (area EnemyHits, input enemy-hits.txt): the hero walks up to the
// copy HitA and runs the three-punch combo, then the same at HitB. Each of the three moves picks
// the enemy in front of him as its combat target: the move line gives its distance (under 1.5 m;
// 100.00 is the distance the line gives when no target was found). The punches land: each copy
// flinches twice, is pushed back by the finisher and dies, leaves its essence and the action
// figure once, each death noticed by the notifications manager, and HitA's corpse starts to fade
// when HitB's corpse lies. Each copy's three orbs are picked up where it falls and the essence
// counter rises by three. The yard's still camera looks west across the yard: the pictures show
// HitA flinch beside the hero, and its corpse fade to the floor while HitB's stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

// The second copy's corpse lies about 540 frames after the script's offset; the first corpse's
// fade (1.5 s) is over 100 frames later.
constexpr int kFrames = 700;

// The regions of the upper screen (x0, x1, y0, y1) where the yard's camera sees HitA standing,
// HitA's corpse and HitB's corpse, and a column of bare floor on the same rows.
struct Region {
    uint32_t x0, x1, y0, y1;
};
constexpr Region kHitAStanding = {132, 146, 95, 136};
constexpr Region kHitACorpse = {115, 160, 124, 138};
constexpr Region kHitBCorpse = {255, 325, 155, 179};
constexpr uint32_t kFloorColumn = 60;

// The "[enemy] F<n> <copy> <rest>" lines of one copy, in order, without the frame.
std::map<std::string, std::vector<std::pair<int, std::string>>> EnemyLines(const std::string& log) {
    std::map<std::string, std::vector<std::pair<int, std::string>>> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        int frame = 0, used = 0;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "[enemy] F%d %63s %n", &frame, name, &used) != 2 || used == 0) continue;
        out[name].push_back({frame, line.substr(size_t(used))});
    }
    return out;
}

// The frame of the copy's first line starting with `text` at or after `from`, or -1.
int FirstLine(const std::vector<std::pair<int, std::string>>& lines, const std::string& text, int from = 0) {
    for (const auto& [f, l] : lines) {
        if (f >= from && l.rfind(text, 0) == 0) return f;
    }
    return -1;
}

int CountLines(const std::vector<std::pair<int, std::string>>& lines, const std::string& text) {
    int n = 0;
    for (const auto& [f, l] : lines) n += l.rfind(text, 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace

TEST(GameEnemyHitsRun, PunchesTargetTheEnemyAheadAndBothCopiesDie) {
    testsupport::TestTempDir dir("game-enemy-hits");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/enemy-hits.txt";
    const int offset = demorun::ScriptOffset(script);
    const std::string pictures = dir.Path() + "/png";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + kFrames), "--log",
                                                        "combat,enemy,enemygroup,gamehud"},
                                                       pictures),
                                 err));
    const std::string log = demorun::FileText(err);
    std::istringstream in(log);
    std::string line;
    std::vector<float> distances;
    while (std::getline(in, line) && distances.size() < 3) {
        const size_t at = line.find(" move node ");
        if (at == std::string::npos) continue;
        unsigned node = 0, kind = 0;
        char target[64] = {};
        float dist = -1.0f;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " move node %u kind %u target %63s dist %f", &node, &kind, target, &dist), 4)
            << line;
        EXPECT_EQ(node, unsigned(distances.size() + 1)) << line;
        distances.push_back(dist);
    }
    ASSERT_EQ(distances.size(), 3u) << log;
    for (size_t i = 0; i < distances.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_GT(distances[i], 0.0f);
        EXPECT_LT(distances[i], 1.5f) << "no combat target";
    }

    // Both copies: two flinches (the second through the restart, with the other entry), the
    // finisher's push-back, the dying and the corpse; essence and the figure once each.
    const auto copies = EnemyLines(log);
    std::vector<std::string> names;
    for (const auto& [name, lines] : copies) {
        if (FirstLine(lines, "took ") >= 0) names.push_back(name);
    }
    ASSERT_EQ(names.size(), 2u) << log.substr(0, 4000);
    std::map<std::string, int> dead;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto& l = copies.at(name);
        const int first = FirstLine(l, "took 2 dmg 10 health 30/40 outcome 1");
        ASSERT_GE(first, 0);
        EXPECT_GE(FirstLine(l, "state 32 -> 24", first), 0);
        EXPECT_GE(FirstLine(l, "flinch 9", first), 0);
        const int second = FirstLine(l, "took 2 dmg 10 health 20/40 outcome 1", first);
        ASSERT_GE(second, 0);
        EXPECT_GE(FirstLine(l, "state 24 -> 16", second), 0);
        EXPECT_GE(FirstLine(l, "state 16 -> 24", second), 0);
        EXPECT_GE(FirstLine(l, "flinch 10", second), 0);
        const int finisher = FirstLine(l, "took 5 dmg 20 health 0/40 outcome 1", second);
        ASSERT_GE(finisher, 0);
        EXPECT_GE(FirstLine(l, "state 24 -> 17", finisher), 0);
        const int dying = FirstLine(l, "state 1 -> 39", finisher);
        ASSERT_GE(dying, 0) << "the push-back ends";
        dead[name] = FirstLine(l, "state 39 -> 41", dying);
        EXPECT_GE(dead[name], 0);
        EXPECT_EQ(CountLines(l, "essence 3"), 1);
        EXPECT_EQ(CountLines(l, "essence "), 1);
        EXPECT_EQ(CountLines(l, "reward figure 2 unlock 2"), 1);
    }
    // Each copy's death is noticed by the notifications manager as it becomes a corpse (no object
    // listens in the yard).
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(log.find("[enemygroup] F" + std::to_string(dead[name]) + " notify 0 -> 0 listeners\n"), std::string::npos);
    }
    size_t notices = 0;
    for (size_t at = log.find(" notify 0 -> "); at != std::string::npos; at = log.find(" notify 0 -> ", at + 1)) ++notices;
    EXPECT_EQ(notices, 2u);
    // The first corpse fades once the second lies; the second stays.
    const std::string& firstDead = dead[names[0]] < dead[names[1]] ? names[0] : names[1];
    const std::string& lastDead = firstDead == names[0] ? names[1] : names[0];
    const int fade = FirstLine(copies.at(firstDead), "corpse 0 fade");
    EXPECT_GE(fade, dead[lastDead]);
    EXPECT_LE(fade, dead[lastDead] + 3);
    EXPECT_EQ(FirstLine(copies.at(lastDead), "corpse "), -1);

    // The counter: up by one for each orb, 1 to 3 after HitA's essence and before HitB is struck,
    // 4 to 6 after HitB's essence.
    std::vector<std::string> counter;
    size_t at = 0;
    const size_t hitAEssence = log.find(firstDead + " essence 3"), hitBTook = log.find(lastDead + " took ");
    const size_t hitBEssence = log.find(lastDead + " essence 3");
    ASSERT_NE(hitAEssence, std::string::npos);
    ASSERT_NE(hitBEssence, std::string::npos);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        at = log.find("[gamehud] essence " + std::to_string(n) + "\n", at);
        ASSERT_NE(at, std::string::npos) << "the counter does not reach " << n;
        EXPECT_GT(at, n <= 3 ? hitAEssence : hitBEssence);
        if (n <= 3) EXPECT_LT(at, hitBTook);
    }
    EXPECT_EQ(log.find("[gamehud] essence 7\n"), std::string::npos);

    if (!demorun::kChecksPictures) return;
    // Seen: HitA flinches at the first punch and is pushed back by the finisher (its region changes
    // over the next 5 frames far more than it did while it stood idle), its corpse lies when the fade begins and is floor 1.5 s
    // later; HitB's corpse is still there at the end.
    const int punch = FirstLine(copies.at(firstDead), "took ");
    const Region& r = kHitAStanding;
    const int flinch = demorun::PictureChange(pictures, punch - 1, punch + 5, r.x0, r.x1, r.y0, r.y1);
    // Standing idle: the quietest of three 6-frame stretches before the punch (an idle fidget may
    // fill one of them).
    int idle = demorun::PictureChange(pictures, punch - 11, punch - 5, r.x0, r.x1, r.y0, r.y1);
    for (int back : {17, 23}) idle = std::min(idle, demorun::PictureChange(pictures, punch - back, punch - back + 6, r.x0, r.x1, r.y0, r.y1));
    EXPECT_GT(flinch, 30);
    EXPECT_GT(flinch, 2 * idle);
    // The finisher pushes it back: as much change again.
    const int finisher = FirstLine(copies.at(firstDead), "took 5 ");
    const int pushed = demorun::PictureChange(pictures, finisher - 1, finisher + 5, r.x0, r.x1, r.y0, r.y1);
    EXPECT_GT(pushed, 30);
    EXPECT_GT(pushed, 2 * idle);
    auto contrast = [&](int frame, const Region& c) {
        return demorun::PictureContrast(pictures, frame, c.x0, c.x1, c.y0, c.y1, kFloorColumn);
    };
    EXPECT_GT(contrast(fade, kHitACorpse), 100);
    // Floor within the fade's 1.5 s (45 frames) and 2 frames.
    EXPECT_LE(contrast(fade + 47, kHitACorpse), 5) << "the corpse has not faded";
    EXPECT_GT(contrast(fade, kHitBCorpse), 300);
    // (the last picture is of the frame before the run's last)
    EXPECT_GT(contrast(offset + kFrames - 2, kHitBCorpse), 300) << "the last corpse stays";
}
