// Checks the front-end run tests share: log lines in order, a lower-screen region's change
// between two pictures, and the save the challenge run leaves, made once per test process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace frontrun {

// Each line is found in the log after the one before it.
template <class Lines>
void ExpectInOrder(const std::string& log, const Lines& lines) {
    size_t at = 0;
    for (const auto& each : lines) {
        const std::string line(each);
        SCOPED_TRACE(line);
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found;
    }
}
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    ExpectInOrder<std::vector<std::string>>(log, lines);
}

// Pixels of a region of one screen's pictures ("lower", "upper-left") whose colours differ by
// more than `threshold` (summed over red, green and blue) between two frames; -1 when one
// cannot be read.
inline int RegionChange(const std::string& dir, const char* screen, int a, int b, uint32_t x0, uint32_t x1, uint32_t y0,
                        uint32_t y1, int threshold) {
    std::vector<uint8_t> pa, pb;
    uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
    char na[64], nb[64];
    std::snprintf(na, sizeof na, "/frame%06d-%s.png", a, screen);
    std::snprintf(nb, sizeof nb, "/frame%06d-%s.png", b, screen);
    if (!testsupport::ReadPngRgb(dir + na, pa, w, h) || !testsupport::ReadPngRgb(dir + nb, pb, w2, h2) || w != w2 || h != h2)
        return -1;
    int n = 0;
    for (uint32_t y = y0; y < y1 && y < h; ++y) {
        for (uint32_t x = x0; x < x1 && x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            if (std::abs(int(pa[i]) - int(pb[i])) + std::abs(int(pa[i + 1]) - int(pb[i + 1])) +
                    std::abs(int(pa[i + 2]) - int(pb[i + 2])) > threshold)
                ++n;
        }
    }
    return n;
}
inline int LowerRegionChange(const std::string& dir, int a, int b, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    return RegionChange(dir, "lower", a, b, x0, x1, y0, y1, 12);
}

// The challenge run on the game ROM (challenge 1 won, package 7 earned with its rewards and
// costume key, the golden collectibles paid), run once; its log, empty when it did not run.
inline const std::string& ChallengeRunLog(std::string* saveDir = nullptr) {
    static testsupport::TestTempDir shared("game-challenge-save");
    static const std::string log = [] {
        const std::string gameInput = std::string(VK_TEST_GAME_DIR) + "/Input/challenge-run.txt";
        const int offset = demorun::ScriptOffset(gameInput);
        if (!demorun::RunGame(VK_TEST_GAME_DIR,
                              {"--frame-clock", "--save", shared.Path() + "/save", "--input", gameInput, "--frames",
                               std::to_string(offset + 600), "--log", "challenge"},
                              shared.Path() + "/run.txt"))
            return std::string();
        return demorun::FileText(shared.Path() + "/run.txt");
    }();
    if (saveDir != nullptr) *saveDir = shared.Path() + "/save";
    return log;
}

// Copies the challenge run's save into `save`; false when the run did not win its challenge.
inline bool ChallengeSave(const std::string& save) {
    std::string from;
    if (ChallengeRunLog(&from).find(" end 1 value ") == std::string::npos) return false;
    std::error_code ec;
    std::filesystem::create_directories(save, ec);
    std::filesystem::copy(from, save, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace frontrun
