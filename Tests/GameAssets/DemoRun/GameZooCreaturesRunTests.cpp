// The game ROM's creatures (area ZooCreatures, input zoo-creatures.txt), one run: a hatchling
// perches on a pillar top and lasers the hero from there, its aim point closing in on him at
// 0.8 to 4.0 m/s, burning him at most once every 0.1 s for at most 5 s; it comes down and
// punches, and the hero's health falls. The mother lays exactly three eggs, each launched 30
// degrees off her up axis; each lands and hatches a hatchling of generation 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace zoocreaturesrun {

// The hatchlings', the mother's and the eggs' names: their templates' (and the egg's) name CRCs.
const std::string kHatchling = "crc:CBABC967";
const std::string kMother = "crc:299DFE02";
const std::string kEgg = "crc:CEB1F0CD";
constexpr float kFrameSeconds = 1.0f / 30.0f;
constexpr int kPictureEvery = 60;

struct Vec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The name (up to the first space) of a line.
std::string Who(const demorun::FrameLine& l) { return l.text.substr(0, l.text.find(' ')); }

// The three numbers after `word` in a line; false when they are not there.
bool ThreeAfter(const std::string& text, const std::string& word, Vec* v) {
    const size_t at = text.find(word);
    return at != std::string::npos && std::sscanf(text.c_str() + at + word.size(), "%f %f %f", &v->x, &v->y, &v->z) == 3;
}

float Distance(const Vec& a, const Vec& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

class GameZooCreaturesRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TestTempDir("game-zoo-creatures");
        const std::string err = dir_->Path() + "/log.txt";
        const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-creatures.txt";
        ran_ = demorun::RunGame(VK_TEST_GAME_DIR,
                                demorun::WithPictures({"--frame-clock", "--save", dir_->Path() + "/save", "--input", script, "--frames",
                                                       std::to_string(demorun::ScriptOffset(script) + 2100), "--log",
                                                       "enemy,projectile,hero,spawn"},
                                                      dir_->Path() + "/png", kPictureEvery),
                                err);
        log_ = new std::string(demorun::FileText(err));
        lines_ = new std::vector<demorun::FrameLine>(demorun::FrameLines(*log_));
    }
    static void TearDownTestSuite() {
        delete lines_;
        delete log_;
        delete dir_;
    }
    static testsupport::TestTempDir* dir_;
    static bool ran_;
    static std::string* log_;
    static std::vector<demorun::FrameLine>* lines_;
};
testsupport::TestTempDir* GameZooCreaturesRun::dir_ = nullptr;
bool GameZooCreaturesRun::ran_ = false;
std::string* GameZooCreaturesRun::log_ = nullptr;
std::vector<demorun::FrameLine>* GameZooCreaturesRun::lines_ = nullptr;

TEST_F(GameZooCreaturesRun, HatchlingPerchesLasersFromThereComesDownAndPunches) {
    ASSERT_TRUE(ran_) << *log_;
    // The pillar tops: 6 m either side of the way (start x 951), 18 m ahead, 3 m up.
    const Vec tops[2] = {{945.0f, 3.0f, 18.0f}, {957.0f, 3.0f, 18.0f}};
    bool chain = false;
    int firstFist = -1;
    for (const demorun::FrameLine* perch : demorun::EnemyLines(*lines_, kHatchling, " perch ")) {
        Vec at;
        ASSERT_TRUE(ThreeAfter(perch->text, " at ", &at)) << perch->text;
        if (Distance(at, tops[0]) > 0.3f && Distance(at, tops[1]) > 0.3f) continue;
        // The same hatchling: the laser from the perch (90), then down (91), then the fist (100).
        const std::string who = Who(*perch);
        int laser = -1, down = -1, fist = -1;
        for (const demorun::FrameLine* l : demorun::LinesStarting(*lines_, who + " state ", "enemy")) {
            if (l->frame < perch->frame) continue;
            if (laser < 0 && l->text.find(" -> 90") != std::string::npos) laser = l->frame;
            if (laser >= 0 && down < 0 && l->text.find(" -> 91") != std::string::npos) down = l->frame;
            if (down >= 0 && fist < 0 && l->text.find(" -> 100") != std::string::npos) fist = l->frame;
        }
        if (laser >= 0 && down >= 0 && fist >= 0) {
            chain = true;
            if (firstFist < 0 || fist < firstFist) firstFist = fist;
        }
    }
    ASSERT_TRUE(chain) << *log_;
    // The punch takes the hero's health (the laser burns without damage).
    int hurt = -1;
    for (const demorun::FrameLine* l : demorun::LinesStarting(*lines_, "health ", "hero")) {
        int health = 0, full = 0;
        if (std::sscanf(l->text.c_str(), "health %d/%d", &health, &full) == 2 && health < full) {
            hurt = l->frame;
            break;
        }
    }
    EXPECT_GE(hurt, firstFist) << *log_;
    // The laser burns the hero.
    EXPECT_FALSE(demorun::LinesStarting(*lines_, "VK3150 hit 12 ", "hero").empty());
}

TEST_F(GameZooCreaturesRun, LaserAimClosesInAtItsSpeedsHitsAtMostEveryTenthAndEndsInFiveSeconds) {
    ASSERT_TRUE(ran_) << *log_;
    struct Last {
        int frame = -1000;
        int first = -1000;
        Vec aim;
    };
    std::map<std::string, Last> sweeps;
    int steps = 0, sweepCount = 0;
    for (const demorun::FrameLine* l : demorun::EnemyLines(*lines_, kHatchling, " laser aim ")) {
        Vec aim;
        ASSERT_TRUE(ThreeAfter(l->text, " laser aim ", &aim)) << l->text;
        Last& s = sweeps[Who(*l)];
        if (l->frame == s.frame + 1) {
            const float speed = Distance(aim, s.aim) / kFrameSeconds;
            // Standing (within 0.1 m of the hero) or moving at 0.8 to 4.0 m/s.
            if (speed > 1e-3f) {
                EXPECT_GE(speed, 0.8f - 0.05f) << l->frame << " " << l->text;
                EXPECT_LE(speed, 4.0f + 0.1f) << l->frame << " " << l->text;
                ++steps;
            }
            EXPECT_LE(l->frame - s.first, 151) << "a laser longer than 5.0 s: " << l->frame << " " << l->text;
        } else {
            s.first = l->frame;
            ++sweepCount;
        }
        s.frame = l->frame;
        s.aim = aim;
    }
    EXPECT_GT(sweepCount, 0) << *log_;
    EXPECT_GT(steps, 30);
    std::map<std::string, int> lastHit;
    int hits = 0;
    for (const demorun::FrameLine* l : demorun::EnemyLines(*lines_, kHatchling, " laser hit ")) {
        const auto found = lastHit.find(Who(*l));
        if (found != lastHit.end()) EXPECT_GE(l->frame - found->second, 3) << l->frame << " " << l->text;
        lastHit[Who(*l)] = l->frame;
        ++hits;
    }
    EXPECT_GT(hits, 0) << *log_;
}

TEST_F(GameZooCreaturesRun, MotherLaysThreeEggsThatLandAndHatchGenerationOne) {
    ASSERT_TRUE(ran_) << *log_;
    const std::vector<const demorun::FrameLine*> eggs = demorun::EnemyLines(*lines_, kMother, " egg ");
    ASSERT_EQ(eggs.size(), 3u) << *log_;
    for (const demorun::FrameLine* l : eggs) {
        Vec dir;
        ASSERT_TRUE(ThreeAfter(l->text, " dir ", &dir)) << l->text;
        // Her front turned 60 degrees about her side axis: 30 degrees off her (upright) up axis.
        const float degrees = std::acos(dir.y / std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z)) * 57.29578f;
        EXPECT_NEAR(degrees, 30.0f, 1.0f) << l->text;
    }
    std::vector<int> landed, hatched;
    for (const demorun::FrameLine* l : demorun::LinesStarting(*lines_, kEgg + "#", "projectile")) {
        if (l->text.find(" egg landed") != std::string::npos) landed.push_back(l->frame);
        if (l->text.find(" hatch gen ") != std::string::npos) {
            EXPECT_NE(l->text.find(" hatch gen 1"), std::string::npos) << l->text;
            hatched.push_back(l->frame);
        }
    }
    ASSERT_EQ(landed.size(), 3u) << *log_;
    ASSERT_EQ(hatched.size(), 3u) << *log_;
    for (size_t i = 0; i < 3; ++i) EXPECT_GE(hatched[i], landed[i]);
    EXPECT_GT(landed[0], eggs[0]->frame);
    // Each hatching brings a new hatchling through a copy of the hatchling spawner.
    int born = 0;
    for (const demorun::FrameLine* l : demorun::LinesStarting(*lines_, "none spawned " + kHatchling + "#", "spawn")) {
        if (l->frame >= hatched[0]) ++born;
    }
    EXPECT_EQ(born, 3) << *log_;
}

// The beam's pixels of an upper-left picture: the thin beam's dark, saturated green (the lit
// creatures' green is paler, the health bar's brighter); -1 when the picture cannot be read.
int BeamPixels(const std::string& path) {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(path, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        n += (g >= 75 && g < 160 && g > 4 * r && g > 4 * b) ? 1 : 0;
    }
    return n;
}

std::string Picture(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame);
    return dir + name;
}

TEST_F(GameZooCreaturesRun, GreenBeamsShowFromThePerchesOnlyWhileLasering) {
    ASSERT_TRUE(ran_) << *log_;
    if (!demorun::kChecksPictures) GTEST_SKIP() << "this build does not check pictures";
    // A pictured frame inside a perched laser (state 90 entered, no state change since), and the
    // last pictured frame before any laser.
    const std::vector<const demorun::FrameLine*> aims = demorun::EnemyLines(*lines_, kHatchling, " laser aim ");
    ASSERT_FALSE(aims.empty()) << *log_;
    const int before = (aims[0]->frame - 1) / kPictureEvery * kPictureEvery;
    int during = -1;
    for (const demorun::FrameLine* l : aims) {
        if (l->frame % kPictureEvery != 0) continue;
        const demorun::FrameLine* lastState = nullptr;
        for (const demorun::FrameLine* s : demorun::LinesStarting(*lines_, Who(*l) + " state ", "enemy")) {
            if (s->frame <= l->frame) lastState = s;
        }
        if (lastState != nullptr && lastState->text.find(" -> 90") != std::string::npos && l->frame - lastState->frame > 30) {
            during = l->frame;
            break;
        }
    }
    ASSERT_GE(during, 0) << *log_;
    const std::string dir = dir_->Path() + "/png";
    const int quiet = BeamPixels(Picture(dir, before)), lit = BeamPixels(Picture(dir, during));
    EXPECT_GE(quiet, 0) << Picture(dir, before);
    EXPECT_LT(quiet, 50) << Picture(dir, before);
    EXPECT_GT(lit, 200) << Picture(dir, during);
}

}  // namespace zoocreaturesrun
