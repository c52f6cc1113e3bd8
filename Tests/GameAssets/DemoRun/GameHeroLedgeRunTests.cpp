// The game ROM's ledge demo (area HeroLedge, input hero-ledge.txt): the zip to the node near the
// beam's start, LedgeRun along the beam's top with the stick held ahead, off its far end; the
// hero's camera frames it on the beam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct LedgeLine {
    int frame = -1;
    std::string text;
};

int LedgeFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

int LedgeFind(const std::vector<LedgeLine>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(part) != std::string::npos) return int(i);
    }
    return -1;
}

bool LedgeHeroFrame(const std::string& line, int& state, float pos[3]) {
    if (line.find("[heroframe]") == std::string::npos) return false;
    const size_t name = line.find("DemoHeroVK ");
    if (name == std::string::npos) return false;
    return std::sscanf(line.c_str() + name, "DemoHeroVK %d pos %f %f %f", &state, &pos[0], &pos[1], &pos[2]) == 4;
}

// The beam (the demo data's): its line x 332, its top 4 m up, from z 8 to 16.
constexpr float kBeamX = 332.0f, kBeamTop = 4.0f, kBeamEnd = 16.0f;

}  // namespace

TEST(GameHeroLedgeRun, ZipOntoTheBeamRunItsLengthAndOff) {
    testsupport::TestTempDir dir("game-hero-ledge");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-ledge.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(offset + 300), "--log", "hero,heroframe,cameraview"},
                                 err));
    std::vector<LedgeLine> lines;
    std::vector<demorun::CameraViewLine> views;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) {
            demorun::CameraViewLine v;
            if (demorun::ParseCameraViewLine(line, v, true)) views.push_back(v);
            lines.push_back({LedgeFrameOf(line), line});
        }
    }
    // The zip, then LedgeRun with its ledge line, then Run or Fall at the far end.
    const int zip = LedgeFind(lines, "-> 40");
    ASSERT_GE(zip, 0) << demorun::FileText(err);
    const int onLedge = LedgeFind(lines, "-> 77", size_t(zip));
    ASSERT_GT(onLedge, zip);
    EXPECT_GE(LedgeFind(lines, "ledge BeamLedge dist ", size_t(zip)), 0);
    const int start = lines[size_t(onLedge)].frame;
    int off = -1;
    for (size_t i = size_t(onLedge) + 1; i < lines.size() && off < 0; ++i) {
        if (lines[i].text.find("state 77 -> 5") != std::string::npos || lines[i].text.find("state 77 -> 13") != std::string::npos) {
            off = int(i);
        }
    }
    ASSERT_GT(off, onLedge) << "the hero leaves the beam at its end";
    const int end = lines[size_t(off)].frame;
    // On the beam: the height on its top, no drift off its line, the length covered.
    float minZ = 1e9f, maxZ = -1e9f;
    int frames = 0;
    for (const LedgeLine& l : lines) {
        int state = 0;
        float p[3] = {};
        if (!LedgeHeroFrame(l.text, state, p) || state != 77) continue;
        EXPECT_NEAR(p[1], kBeamTop, 0.05f) << l.text;
        EXPECT_LE(std::fabs(p[0] - kBeamX), 0.05f) << l.text;
        minZ = std::min(minZ, p[2]);
        maxZ = std::max(maxZ, p[2]);
        ++frames;
    }
    EXPECT_GT(frames, 20);
    EXPECT_GE(maxZ - minZ, 7.5f);
    EXPECT_NEAR(maxZ, kBeamEnd, 0.1f) << "left at the far end";
    // Seen: on every 15th frame of the beam run the camera has the hero 2 to 10 m away inside
    // half its field of view.
    int checked = 0;
    for (const demorun::CameraViewLine& view : views) {
        const int f = int(view.frame);
        if (f < start || f > end || (f - start) % 15 != 0) continue;
        const float d[3] = {view.hero[0] - view.pos[0], view.hero[1] - view.pos[1], view.hero[2] - view.pos[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_GE(len, 2.0f) << "F" << f;
        EXPECT_LE(len, 10.0f) << "F" << f;
        const float cosine = (d[0] * view.at[0] + d[1] * view.at[1] + d[2] * view.at[2]) / std::max(len, 1e-6f);
        EXPECT_LE(std::acos(std::clamp(cosine, -1.0f, 1.0f)), 0.5f * view.fov) << "F" << f;
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
