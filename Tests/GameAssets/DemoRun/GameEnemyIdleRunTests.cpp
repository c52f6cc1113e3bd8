// The game ROM's idle enemy demo (area EnemyIdle, input enemy-idle.txt): the spawn point IdleSpawn
// copies the enemy template once when the level is activated; the copy stands 8 m ahead of the
// start facing it in PatrolIdle, playing its idle, while the template holds no states; the pause
// menu pauses it (it logs pause and unpause; no update, the same place and animation time after
// the menu closes). Seen: the copy stands out against the sky and
// the floor of its rows in the upper screen's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr const char* kIdleCopied = " IdleSpawn copied Android -> ";

constexpr int kIdlePngEvery = 30;
// The area's start (x 434, z 0) and the spawn point 8 m ahead of it.
constexpr float kCopyX = 434.0f, kCopyZ = 8.0f;

// "[enemyframe] F<n> <name> <state> pos x y z fwd x z ..."
struct EnemyFrame {
    int frame = -1;
    char name[64] = {};
    unsigned state = 0;
    float pos[3] = {}, fwd[2] = {};
    float anim = -1.0f;  // the main node's animation time
};

bool ParseEnemyFrame(const std::string& line, EnemyFrame& e) {
    if (std::sscanf(line.c_str(), "[enemyframe] F%d %63s %u pos %f %f %f fwd %f %f", &e.frame, e.name, &e.state, &e.pos[0],
                    &e.pos[1], &e.pos[2], &e.fwd[0], &e.fwd[1]) != 8) {
        return false;
    }
    const size_t at = line.find(" anim ");
    if (at != std::string::npos) e.anim = std::strtof(line.c_str() + at + 6, nullptr);
    return true;
}

// Pixels of the upper screen's picture of a frame where the copy stands (rows 70 to 100, x 170
// to 215, round the middle of the screen beyond the hero's head) that stand out from the sky or
// floor at x 120 of the same row; -1 when the picture is missing.
int CopyContrast(const std::string& dir, int frame) { return demorun::PictureContrast(dir, frame, 170, 215, 70, 100, 120); }

}  // namespace

TEST(GameEnemyIdleRun, SpawnPointCopiesTheTemplateAndTheCopyStopsWithThePause) {
    testsupport::TestTempDir dir("game-enemy-idle");
    const demorun::HeroRun run = demorun::RunHeroScript(
        {"enemy-idle.txt", 300, "enemy,enemyframe,game", demorun::WithPictures({}, dir.Path() + "/idle", kIdlePngEvery)},
        dir.Path());
    ASSERT_TRUE(run.ok) << run.log;
    // One copy, named after its template, entering PatrolIdle; the template holds no states.
    std::string copy;
    int copies = 0;
    for (const demorun::HeroLogLine& l : run.lines) {
        const size_t at = l.text.find(kIdleCopied);
        if (l.text.rfind("[enemy]", 0) != 0 || at == std::string::npos) continue;
        ++copies;
        copy = l.text.substr(at + std::strlen(kIdleCopied));
    }
    ASSERT_EQ(copies, 1) << run.log;
    EXPECT_EQ(copy.rfind("Android#", 0), 0u) << copy;
    EXPECT_GE(run.Find(" " + copy + " state 65535 -> 33"), 0) << run.log;
    EXPECT_GE(run.Find("template Android holds no states"), 0) << run.log;
    EXPECT_LT(run.Find(" Android state "), 0) << "the template entered a state";
    // The copy at the spawn point, facing the start; never the template.
    std::vector<std::pair<size_t, EnemyFrame>> frames;  // line index, frame
    for (size_t i = 0; i < run.lines.size(); ++i) {
        EnemyFrame e;
        if (!ParseEnemyFrame(run.lines[i].text, e)) continue;
        EXPECT_STRNE(e.name, "Android");
        if (copy == e.name) frames.push_back({i, e});
    }
    ASSERT_FALSE(frames.empty());
    const EnemyFrame& first = frames.front().second;
    EXPECT_NEAR(first.pos[0], kCopyX, 0.05f);
    EXPECT_NEAR(first.pos[2], kCopyZ, 0.05f);
    EXPECT_NEAR(first.fwd[1], -1.0f, 0.01f);
    // START: the packages pause and resume (the first time since the load); between them the
    // copy is not updated, and it comes back where it stood.
    const int paused = run.Find("[game] pause packages", frames.front().first);
    const int resumed = run.Find("[game] resume packages", size_t(std::max(paused, 0)));
    ASSERT_GE(paused, 0);
    ASSERT_GT(resumed, paused);
    const EnemyFrame* before = nullptr;
    const EnemyFrame* after = nullptr;
    for (const auto& [line, e] : frames) {
        if (line < size_t(paused)) before = &e;
        EXPECT_FALSE(line > size_t(paused) && line < size_t(resumed)) << "updated while paused: F" << e.frame;
        if (line > size_t(resumed) && after == nullptr) after = &e;
    }
    ASSERT_TRUE(before != nullptr && after != nullptr);
    EXPECT_GE(after->frame - before->frame, 60);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(before->pos[k], after->pos[k]);
    // The copy plays its idle, which stands still through the pause: at most the two frames
    // around it apart (its two-second loop can wrap across them).
    EXPECT_GE(before->anim, 0.0f);
    float ran = std::fabs(after->anim - before->anim);
    ran = std::min(ran, std::fabs(ran - 2.0f));
    EXPECT_LT(ran, 0.1f) << "F" << before->frame << " " << before->anim << ", F" << after->frame << " " << after->anim;
    // The copy itself logs the pause and the resume, on the frames the packages do.
    const int pauseLine = run.Find(" " + copy + " pause", size_t(paused));
    const int unpauseLine = run.Find(" " + copy + " unpause", size_t(resumed));
    ASSERT_GE(pauseLine, 0);
    ASSERT_GE(unpauseLine, 0);
    EXPECT_LT(pauseLine, resumed);
    // (the package lines carry no frame: no frame line comes between them and the copy's)
    EXPECT_GT(run.Find("[enemyframe]", size_t(paused)), pauseLine);
    EXPECT_EQ(run.lines[size_t(pauseLine)].frame, before->frame);
    EXPECT_GT(run.Find("[enemyframe]", size_t(resumed)), unpauseLine);
    EXPECT_LE(after->frame - run.lines[size_t(unpauseLine)].frame, 2);
    // Seen: standing before the copy, its figure shows where it stands (a few hundred pixels).
    if (demorun::kChecksPictures) {
        const int frame = (run.offset + 40) / kIdlePngEvery * kIdlePngEvery;
        EXPECT_GE(CopyContrast(dir.Path() + "/idle", frame), 100) << "F" << frame;
    }
}
