// The game ROM's enemy hits demo (area EnemyHits, input enemy-hits.txt): the hero walks up to the
// copy HitA and runs the three-punch combo, then the same at HitB. Each of the three moves picks
// the enemy in front of him as its combat target: the move line gives its distance (under 1.5 m;
// 100.00 is the distance the line gives when no target was found). The punches land: each copy
// flinches twice, is pushed back by the finisher and dies, leaves its essence and the action
// figure once, and HitA's corpse starts to fade when HitB's corpse lies.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

// The second copy's corpse lies about 550 frames after the script's offset.
constexpr int kFramesToBothDead = 600;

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
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(offset + kFramesToBothDead), "--log", "combat,enemy"},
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
    // The first corpse fades once the second lies; the second stays.
    const std::string& firstDead = dead[names[0]] < dead[names[1]] ? names[0] : names[1];
    const std::string& lastDead = firstDead == names[0] ? names[1] : names[0];
    const int fade = FirstLine(copies.at(firstDead), "corpse 0 fade");
    EXPECT_GE(fade, dead[lastDead]);
    EXPECT_LE(fade, dead[lastDead] + 3);
    EXPECT_EQ(FirstLine(copies.at(lastDead), "corpse "), -1);
}
