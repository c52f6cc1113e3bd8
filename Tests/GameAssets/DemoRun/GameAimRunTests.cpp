// The game ROM's contextual button demo (area Aim, input aim.txt): the switch's prompt at 7 m,
// the key's over it at 10 m, the key used at the press with no prompt while it plays, the
// switch's prompt again 1 s later; the combat banner shown on BannerPad and hidden 2 to 3.5 s
// later. Seen: the prompt's text colour on the upper screen while a prompt shows and not while
// the action plays; the growing banner differs from the settled picture after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kAimPngEvery = 3;

struct AimLine {
    int frame = -1;
    std::string text;
};

int AimFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

int AimFind(const std::vector<AimLine>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(part) != std::string::npos) return int(i);
    }
    return -1;
}

// The hero's z and state at a frame from its `heroframe` line (false when none).
bool AimHeroAt(const std::vector<AimLine>& lines, int frame, float& z, int& state) {
    for (const AimLine& l : lines) {
        if (l.frame != frame || l.text.find("[heroframe]") == std::string::npos) continue;
        float x = 0.0f, y = 0.0f;
        const size_t at = l.text.find("VK3150 ");
        if (at == std::string::npos) continue;
        if (std::sscanf(l.text.c_str() + at, "VK3150 %d pos %f %f %f", &state, &x, &y, &z) == 4) return true;
    }
    return false;
}

// The upper screen's left-eye picture saved nearest after `frame`.
std::string AimPng(const std::string& dir, int frame) {
    const int saved = (frame + kAimPngEvery - 1) / kAimPngEvery * kAimPngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/aim/frame%06d-upper-left.png", saved);
    return dir + name;
}

// Pixels of exactly that colour.
int AimCount(const std::string& png, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(png, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b ? 1 : 0;
    return n;
}

// Pixels that differ by more than 24 in some channel (-1 when either cannot be read).
int AimDiffering(const std::string& a, const std::string& b) {
    std::vector<uint8_t> pa, pb;
    uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (!testsupport::ReadPngRgb(a, pa, wa, ha) || !testsupport::ReadPngRgb(b, pb, wb, hb) || pa.size() != pb.size()) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < pa.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(int(pa[i + c]) - int(pb[i + c])) > 24;
        n += differs ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST(GameAimRun, PromptsTheKeyUsedAndTheBanner) {
    testsupport::TestTempDir dir("game-aim");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/aim.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                                        script, "--frames", std::to_string(offset + 600), "--log",
                                                        "ctx,gamehud,hero,heroframe"},
                                                       dir.Path() + "/aim", kAimPngEvery),
                                 err));
    std::vector<AimLine> lines;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) lines.push_back({AimFrameOf(line), line});
    }
    // The switch's prompt on the way to 7 m, the key's on the way to 10 m.
    const int p2 = AimFind(lines, "[ctx] F"), p0 = AimFind(lines, "prompt type 0");
    ASSERT_GE(p2, 0) << demorun::FileText(err);
    EXPECT_NE(lines[size_t(p2)].text.find("prompt type 2"), std::string::npos) << lines[size_t(p2)].text;
    ASSERT_GT(p0, p2);
    float z = 0.0f;
    int state = -1;
    ASSERT_TRUE(AimHeroAt(lines, lines[size_t(p2)].frame, z, state));
    EXPECT_NEAR(z, 6.0f, 0.3f) << "the switch's stretch begins at 6 m";
    ASSERT_TRUE(AimHeroAt(lines, lines[size_t(p0)].frame, z, state));
    EXPECT_NEAR(z, 9.0f, 0.3f) << "the key's stretch begins at 9 m";
    // The press (script frame 180): the key acts within 2 frames, its prompt goes.
    const int pressFrame = offset + 180;
    const int doing = AimFind(lines, "do CtxKey type 0");
    ASSERT_GT(doing, p0);
    EXPECT_LE(std::abs(lines[size_t(doing)].frame - pressFrame), 2);
    ASSERT_TRUE(AimHeroAt(lines, lines[size_t(doing)].frame, z, state));
    EXPECT_NEAR(z, 10.0f, 0.3f);
    EXPECT_EQ(state, 4) << "idle at the press";
    const int none = AimFind(lines, "prompt none", size_t(doing));
    ASSERT_GT(none, doing);
    EXPECT_EQ(lines[size_t(none)].frame, lines[size_t(doing)].frame);
    const int done = AimFind(lines, "done CtxKey", size_t(doing));
    const int again = AimFind(lines, "prompt type 2", size_t(doing));
    ASSERT_GT(done, doing);
    ASSERT_GT(again, none);
    EXPECT_EQ(AimFind(lines, "[ctx] F", size_t(none) + 1), done) << "no prompt while the key plays";
    EXPECT_NEAR(lines[size_t(again)].frame - lines[size_t(doing)].frame, 30, 2) << "1.0 s of play";
    // The banner: hidden 2.0 to 3.5 s after it shows.
    const int shown = AimFind(lines, "banner shown"), hidden = AimFind(lines, "banner hidden");
    ASSERT_GE(shown, 0);
    ASSERT_GT(hidden, shown);
    const int fs = lines[size_t(shown)].frame, fh = lines[size_t(hidden)].frame;
    EXPECT_GE(fh - fs, 60);
    EXPECT_LE(fh - fs, 105);
    // Seen: the prompt's text colour while the key's prompt shows (the hero idle at 10 m), none
    // while the key plays.
    const int promptFrame = lines[size_t(doing)].frame - 12, playFrame = lines[size_t(doing)].frame + 12;
    ASSERT_TRUE(AimHeroAt(lines, promptFrame, z, state));
    EXPECT_EQ(state, 4);
    if (demorun::kChecksPictures) {
        EXPECT_GT(AimCount(AimPng(dir.Path(), promptFrame), 230, 220, 220), 10) << AimPng(dir.Path(), promptFrame);
        EXPECT_EQ(AimCount(AimPng(dir.Path(), playFrame), 230, 220, 220), 0) << AimPng(dir.Path(), playFrame);
        EXPECT_GT(AimCount(AimPng(dir.Path(), lines[size_t(again)].frame + 6), 230, 220, 220), 10);
    }
    // Seen: the banner 1.3 s after it shows against the settled picture 1 s after it went (the
    // hero idle at both).
    const int growing = fs + 39, settled = fh + 30;
    ASSERT_TRUE(AimHeroAt(lines, growing, z, state));
    EXPECT_EQ(state, 4) << "idle on BannerPad";
    EXPECT_GE(z, 24.0f);
    EXPECT_LE(z, 26.0f);
    ASSERT_TRUE(AimHeroAt(lines, settled, z, state));
    EXPECT_EQ(state, 4);
    if (demorun::kChecksPictures) {
        EXPECT_GT(AimDiffering(AimPng(dir.Path(), growing), AimPng(dir.Path(), settled)), 2000);
    }
}
