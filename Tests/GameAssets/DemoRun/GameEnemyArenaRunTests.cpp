// The game ROM's arena of waves (area EnemyArena, input enemy-arena.txt): the hero walks into the
// arena's zone, which starts wave 1; its two spawners spawn on consecutive frames (one per frame
// through the arena's activation queue); the hero punches both down, which completes the wave
// (kills to complete 2); wave 2 starts 1 s later with three spawns on three consecutive frames;
// once all three are down the arena is done and its end arms the gate, a time trigger of 0 s.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kArenaRunFrames = 1800;

// One "[spawn] F<frame> <rest>" line.
struct ArenaLogLine {
    int frame;
    std::string text;
};

std::vector<ArenaLogLine> ArenaLogLines(const std::string& log, const char* channel) {
    std::vector<ArenaLogLine> out;
    std::istringstream in(log);
    std::string line;
    const std::string head = std::string("[") + channel + "] F";
    while (std::getline(in, line)) {
        if (line.rfind(head, 0) != 0) continue;
        int frame = 0, used = 0;
        if (std::sscanf(line.c_str() + head.size(), "%d %n", &frame, &used) != 1 || used == 0) continue;
        out.push_back({frame, line.substr(head.size() + size_t(used))});
    }
    return out;
}

// The frames of the lines containing `text`, in order.
std::vector<int> ArenaLineFrames(const std::vector<ArenaLogLine>& lines, const std::string& text) {
    std::vector<int> out;
    for (const ArenaLogLine& l : lines) {
        if (l.text.find(text) != std::string::npos) out.push_back(l.frame);
    }
    return out;
}

}  // namespace

TEST(GameEnemyArenaRun, TwoWavesSpawnOnePerFrameAndTheEndArmsTheGate) {
    testsupport::TestTempDir dir("game-enemy-arena");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/enemy-arena.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(offset + kArenaRunFrames), "--log", "spawn,enemy,trigger"},
                                 err));
    const std::string log = demorun::FileText(err);
    // The arena's own lines and its spawners' (another yard's spawner writes on the channel too).
    std::vector<ArenaLogLine> spawn;
    for (const ArenaLogLine& l : ArenaLogLines(log, "spawn")) {
        if (l.text.rfind("WaveSpawn", 0) == 0 || l.text.rfind("arena WaveArena", 0) == 0) spawn.push_back(l);
    }

    const std::vector<int> start1 = ArenaLineFrames(spawn, "arena WaveArena wave 1 start");
    const std::vector<int> complete1 = ArenaLineFrames(spawn, "arena WaveArena wave 1 complete");
    const std::vector<int> start2 = ArenaLineFrames(spawn, "arena WaveArena wave 2 start");
    const std::vector<int> complete2 = ArenaLineFrames(spawn, "arena WaveArena wave 2 complete");
    const std::vector<int> done = ArenaLineFrames(spawn, "arena WaveArena done");
    ASSERT_EQ(start1.size(), 1u) << log.substr(0, 4000);
    ASSERT_EQ(complete1.size(), 1u);
    ASSERT_EQ(start2.size(), 1u);
    ASSERT_EQ(complete2.size(), 1u);
    ASSERT_EQ(done.size(), 1u);

    // Spawns: two on consecutive frames after wave 1's start, three after wave 2's, nothing else.
    const std::vector<int> spawned = ArenaLineFrames(spawn, " spawned DemoEnemy#");
    ASSERT_EQ(spawned.size(), 5u);
    EXPECT_GT(spawned[0], start1[0]);
    EXPECT_EQ(spawned[1], spawned[0] + 1);
    EXPECT_GT(spawned[2], start2[0]);
    EXPECT_EQ(spawned[3], spawned[2] + 1);
    EXPECT_EQ(spawned[4], spawned[3] + 1);
    EXPECT_LT(spawned[1], complete1[0]);

    // Wave 1 completes on its second kill, wave 2 starts 1 s later, the arena is done after the
    // last kill and only then.
    const std::vector<int> defeated = ArenaLineFrames(spawn, " defeated DemoEnemy#");
    ASSERT_EQ(defeated.size(), 5u);
    EXPECT_GE(complete1[0], defeated[1]);
    EXPECT_LE(complete1[0], defeated[1] + 2);
    EXPECT_NEAR(start2[0] - complete1[0], 30, 2);
    EXPECT_GT(defeated[2], spawned[4]);
    EXPECT_GE(complete2[0], defeated[4]);
    EXPECT_GE(done[0], complete2[0]);
    EXPECT_LE(done[0], defeated[4] + 3);

    // The gate fires once, after the arena is done.
    const std::vector<ArenaLogLine> trigger = ArenaLogLines(log, "trigger");
    const std::vector<int> gate = ArenaLineFrames(trigger, "trigger ArenaGate time");
    ASSERT_EQ(gate.size(), 1u) << "the gate never opened";
    EXPECT_GT(gate[0], done[0]);
    EXPECT_LE(gate[0], done[0] + 3);
    EXPECT_LT(complete1[0], offset + kArenaRunFrames);
}
