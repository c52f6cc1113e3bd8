// The game ROM's treasure yard (area Treasure, input treasure.txt): Gem is picked within 2 frames
// of the hero coming within its radius and its 1,500 Hz chime comes in within 2 frames of that;
// HiddenOne is found as session 0's index 3 and its orbs, each granted 0.2 to 4 s after the find,
// add up to its reward record while the essence count rises by every grant; TotemA is picked and
// then saved at the checkpoint after it. Seen: while the orbs fly, pictures 0.2 s apart differ
// around the hero. A second run continuing from that save shows neither HiddenOne nor TotemA.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/TreasureArea.h"

namespace {

constexpr int kTreasurePngEvery = 3;
// The gem's crystal: 0.5 m wide and 1 m tall about its middle, so its bounding sphere's radius.
const float kGemRadius = std::sqrt(0.25f * 0.25f * 2.0f + 0.5f * 0.5f);

// The mean over a region of the upper screen of the summed channel differences between the
// pictures of two frames; -1 when either is missing.
double MeanChange(const std::string& dir, int a, int b, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    std::vector<uint8_t> pa, pb;
    uint32_t w = 0, h = 0, wb = 0, hb = 0;
    if (!demorun::ReadUpperPicture(dir, a, pa, w, h) || !demorun::ReadUpperPicture(dir, b, pb, wb, hb) || w != wb || h != hb ||
        x1 > w || y1 > h) {
        return -1.0;
    }
    double sum = 0.0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            sum += std::abs(int(pa[i]) - int(pb[i])) + std::abs(int(pa[i + 1]) - int(pb[i + 1])) + std::abs(int(pa[i + 2]) - int(pb[i + 2]));
        }
    }
    return sum / double((x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(GameTreasureRun, GemChimesHiddenOrbsHomeTotemIsSavedAndTheSecondRunMissesThem) {
    testsupport::TestTempDir dir("game-treasure");
    const std::string err = dir.Path() + "/log.txt";
    const std::string wav = dir.Path() + "/treasure.wav";
    const std::string pictures = dir.Path() + "/treasure";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/treasure.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 560),
                                                        "--log", "collect,gamehud,hero,heroframe,checkpoint,pickable", "--wav", wav},
                                                       pictures, kTreasurePngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const arena::Area* area = arena::FindArea("Treasure");
    ASSERT_NE(area, nullptr);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    // The gem: picked within 2 frames of the hero's first frame within its radius.
    const int picked = demorun::FrameOf(log, "Gem picked");
    ASSERT_GE(picked, 0) << log;
    int within = -1;
    {
        std::istringstream in(log);
        std::string line;
        demorun::HeroFrameLine h;
        const float gem[3] = {area->startX, treasure::kGemUp, area->startZ + treasure::kGemAhead};
        while (std::getline(in, line) && within < 0) {
            if (!demorun::ParseHeroFrameLine(line, h)) continue;
            const float d = std::sqrt((h.pos[0] - gem[0]) * (h.pos[0] - gem[0]) + (h.pos[1] - gem[1]) * (h.pos[1] - gem[1]) +
                                      (h.pos[2] - gem[2]) * (h.pos[2] - gem[2]));
            if (d < kGemRadius) within = h.frame;
        }
    }
    ASSERT_GE(within, 0) << "the hero came within the gem's radius";
    EXPECT_GE(picked, within);
    EXPECT_LE(picked - within, 2);

    // The hidden collectible and its orbs.
    const int found = demorun::FrameOf(log, "HiddenOne hidden collected session 0 index 3");
    const int totem = demorun::FrameOf(log, "TotemA totem picked");
    ASSERT_GE(found, 0) << log;
    ASSERT_GT(totem, found);
    uint32_t hiddenSum = 0, allSum = 0, hiddenOrbs = 0;
    int lastOrb = -1;
    for (const demorun::FrameLine& l : lines) {
        unsigned type = 0;
        int count = 0;
        if (std::sscanf(l.text.c_str(), "orb %u count %d granted", &type, &count) != 2) continue;
        EXPECT_EQ(type, 0u);
        allSum += uint32_t(count);
        if (l.frame >= totem) continue;
        ++hiddenOrbs;
        hiddenSum += uint32_t(count);
        lastOrb = l.frame;
        EXPECT_GE(l.frame - found, 6) << "granted 0.2 s or more after the find";
        EXPECT_LE(l.frame - found, 120) << "and within 4 s";
    }
    EXPECT_EQ(hiddenOrbs, treasure::kHiddenOrbs);
    EXPECT_EQ(hiddenSum, treasure::kHiddenOrbs * treasure::kOrbAmount);
    EXPECT_EQ(allSum, (treasure::kHiddenOrbs + treasure::kTotemOrbs) * treasure::kOrbAmount);
    int first = -1, last = -1;
    for (const demorun::FrameLine& l : lines) {
        int a = 0, b = 0;
        if (std::sscanf(l.text.c_str(), "essence %d -> %d", &a, &b) != 2) continue;
        if (first < 0) first = a;
        last = b;
    }
    EXPECT_EQ(last - first, int(allSum));

    // The totem: picked, then saved at the checkpoint after it.
    const int reached = demorun::FrameOf(log, "reached DemoCheckpointT");
    const int saved = demorun::FrameOf(log, "TotemA totem saved");
    ASSERT_GE(saved, 0) << log;
    EXPECT_GT(saved, totem);
    EXPECT_GE(saved, reached);

    // Heard: the chime's 1,500 Hz comes in within 2 frames of the gem's pick-up.
    {
        std::vector<int16_t> pcm;
        uint32_t rate = 0;
        std::string why;
        ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;
        auto chime = [&](int frame) {
            const size_t from = size_t(demorun::GameFrameSeconds(frame) * rate), to = size_t(demorun::GameFrameSeconds(frame + 1) * rate);
            if (to > pcm.size() || to <= from) return 0.0;
            return soundbank::ToneAmplitude(pcm.data() + from, to - from, 1, 1500.0, double(rate));
        };
        double quiet = 0.0;
        for (int f = picked - 30; f < picked - 2; ++f) quiet = std::fmax(quiet, chime(f));
        int onset = -1;
        for (int f = picked - 2; f < picked + 30 && onset < 0; ++f) {
            if (chime(f) > 10.0 * quiet && chime(f) > 1000.0) onset = f;
        }
        ASSERT_GE(onset, 0) << "quiet " << quiet;
        EXPECT_LE(std::abs(onset - picked), 2);
    }

    // The second run continues at the checkpoint: the found collectible and the saved totem are
    // gone at their initialisation, so neither registers as a pickable.
    {
        const std::string cont = std::string(VK_TEST_GAME_DIR) + "/Input/continue.txt";
        const std::string err2 = dir.Path() + "/log2.txt";
        ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                     {"--frame-clock", "--save", dir.Path() + "/save", "--input", cont, "--frames",
                                      std::to_string(demorun::ScriptOffset(cont) + 90), "--log", "checkpoint,pickable"},
                                     err2));
        const std::string log2 = demorun::FileText(err2);
        EXPECT_GE(demorun::FrameOf(log2, "register GemA"), 0) << log2;
        EXPECT_NE(log2.find("continue at DemoCheckpointT"), std::string::npos) << log2;
        EXPECT_EQ(log2.find("register HiddenOne"), std::string::npos);
        EXPECT_EQ(log2.find("register TotemA"), std::string::npos);
        EXPECT_NE(log.find("register HiddenOne"), std::string::npos) << "the first run had them";
        EXPECT_NE(log.find("register TotemA"), std::string::npos);
    }

    if (!demorun::kChecksPictures) return;
    // Seen: while the orbs fly (from the find to the last grant), pictures 0.2 s apart differ
    // around the hero, who stands still, far more than once they are gone.
    const uint32_t x0 = 40, x1 = 360, y0 = 60, y1 = 240;
    double flying = 0.0;
    int pairs = 0;
    for (int f = (found / kTreasurePngEvery + 1) * kTreasurePngEvery; f + 6 <= lastOrb; f += 6) {
        const double m = MeanChange(pictures, f, f + 6, x0, x1, y0, y1);
        ASSERT_GE(m, 0.0) << f;
        flying += m;
        ++pairs;
    }
    ASSERT_GT(pairs, 0);
    flying /= pairs;
    const int still = (lastOrb / kTreasurePngEvery + 4) * kTreasurePngEvery;
    const double after = MeanChange(pictures, still, still + 6, x0, x1, y0, y1);
    EXPECT_GE(flying, 5.0) << "after: " << after;
    EXPECT_GT(flying, 2.0 * after);
}
