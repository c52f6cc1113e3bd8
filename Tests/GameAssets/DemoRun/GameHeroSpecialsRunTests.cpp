// The game ROM's special moves demo (area HeroSpecials, input hero-specials.txt): beside DummyG
// the hero grabs it (21 -> 22 -> 23), holds it 1.5 s within a metre and lets it go; from a second
// jump short of DummyE the eagle kick (68) comes down within 1.5 m of where DummyE stood and
// lands into its outro (69); beside DummyC the hero holds X and the charged attack climbs levels
// 1, 2 and 3, 0.8 s apart, strikes on the release and goes back to Idle; from 12 m before DummyW
// the hero asks for two web shots (node 75); each fires one stand-in bullet while the hero stands
// or runs, the bullets hit DummyW and its health falls. The bullet is seen: in flight, the place
// its logged position projects to through the logged camera view differs from the same place in
// the picture before the shot. Back at DummyL, the launcher (30) throws it 1.5 m or more up within
// 1 s, the hero is back in Idle within a second, jumps and, while DummyL is in the air, the aerial
// attack (70) carries him to it: where the displacement ends he is within 1.5 m of it, and on
// every 4th frame of the displacement the view has him 2 to 10 m away inside half its field of
// view; its outro (71) plays its whole clip before he falls; down again, the view is his own Idle
// camera's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"
#include "Tools/Lib/animwriter/HeroCombatAnims.h"

namespace {

constexpr int kSpecialsPngEvery = 2;

TEST(GameHeroSpecialsRun, TheGrabHoldsTheKickLandsTheChargeClimbsWebShotsHitAndTheAerialAttackFollowsTheLaunchedDummy) {
    testsupport::TestTempDir dir("game-hero-specials");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-specials.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 1340), "--log",
                                                        "hero,combat,cameraview"},
                                                       dir.Path() + "/png", kSpecialsPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    std::istringstream in(log);
    std::string line;
    uint32_t state = 0xFFFF, requests = 0, hits = 0, firstShot = 0;
    std::vector<uint32_t> firedStates, levels, levelFrames;
    uint32_t charges = 0, chargeEnds = 0, launchFrame = 0, launchEnd = 0;
    float launchFrom = 0.0f, launchTop = 0.0f;
    // The aerial attack: its start, the end of its displacement (where the hero got to) and
    // DummyL's places (its last one logged at each frame; it logs only while it moves or hangs).
    uint32_t aerialFrom = 0, aerialEnd = 0, aerials = 0;
    // The outro's first and last frames, and the state after it.
    uint32_t outroFrom = 0, outroTo = 0, afterOutro = 0;
    float aerialEndAt[3] = {};
    std::vector<std::pair<unsigned, std::array<float, 3>>> launched;
    std::vector<demorun::CameraViewLine> views;
    struct Seen {
        int frame;
        float p[3];
    };
    std::vector<Seen> flight;
    // The grab: the states it passes through, its hold's first and last frames, DummyG's places.
    std::vector<uint32_t> grabStates;
    uint32_t holdFrom = 0, holdTo = 0;
    std::vector<std::pair<unsigned, std::array<float, 2>>> grabbed;
    // The eagle kick: entered once, into its outro; the hero's place once back in Idle after it.
    uint32_t kicks = 0, kickEnd = 0, kickOutros = 0;
    while (std::getline(in, line)) {
        unsigned a = 0, b = 0, f = 0;
        const size_t st = line.find(" state ");
        if (line.rfind("[hero]", 0) == 0 && st != std::string::npos && std::sscanf(line.c_str() + st, " state %u -> %u", &a, &b) == 2) {
            state = b;
            unsigned at = 0;
            std::sscanf(line.c_str(), "[hero] F%u", &at);
            if (b >= 21 && b <= 23) grabStates.push_back(b);
            if (b == 22) holdFrom = at;
            if (a == 22) holdTo = at;
            if (b == 68 && a != 68) ++kicks;
            if (a == 68 && b == 69) ++kickOutros;
            if (b == 70 && a != 70 && aerialFrom == 0) aerialFrom = at;
            if (b == 70 && a != 70) ++aerials;
            if (b == 71 && a != 71 && outroFrom == 0) outroFrom = at;
            if (a == 71 && b != 71 && outroTo == 0) outroTo = at, afterOutro = b;
            if (kicks == 1 && kickEnd == 0 && b == 4) kickEnd = at;
        }
        float g[3];
        if (std::sscanf(line.c_str(), "[combat] F%u dummy DummyG at %f %f %f", &f, &g[0], &g[1], &g[2]) == 4) {
            grabbed.push_back({f, {g[0], g[2]}});
        }
        if (line.rfind("[hero]", 0) == 0 && st != std::string::npos && a != 28 && b == 28) ++charges;
        if (line.rfind("[hero]", 0) == 0 && st != std::string::npos && a == 28 && b == 4) ++chargeEnds;
        if (line.rfind("[hero]", 0) == 0 && st != std::string::npos && b == 30 && a != 30 && launchFrame == 0) {
            std::sscanf(line.c_str(), "[hero] F%u", &launchFrame);
        }
        if (line.rfind("[hero]", 0) == 0 && st != std::string::npos && a == 30 && b == 4 && launchEnd == 0) {
            std::sscanf(line.c_str(), "[hero] F%u", &launchEnd);
        }
        float w[3];
        if (std::sscanf(line.c_str(), "[combat] F%u dummy DummyL at %f %f %f", &f, &w[0], &w[1], &w[2]) == 4 ||
            std::sscanf(line.c_str(), "[combat] F%u dummy DummyL hangs at %f %f %f", &f, &w[0], &w[1], &w[2]) == 4) {
            // (Its first line, the frame the blow lands, has it where it stood.)
            if (launched.empty()) launchFrom = w[1];
            if (launchFrame != 0 && f <= launchFrame + 30) launchTop = std::max(launchTop, w[1] - launchFrom);
            launched.push_back({f, {w[0], w[1], w[2]}});
        }
        const size_t ae = line.find(" aerial end ");
        if (aerialEnd == 0 && aerialFrom != 0 && ae != std::string::npos && std::sscanf(line.c_str(), "[combat] F%u", &f) == 1 &&
            std::sscanf(line.c_str() + ae, " aerial end %f %f %f", &aerialEndAt[0], &aerialEndAt[1], &aerialEndAt[2]) == 3) {
            aerialEnd = f;
        }
        unsigned level = 0;
        const size_t cl = line.find(" charge level ");
        if (cl != std::string::npos && std::sscanf(line.c_str(), "[combat] F%u", &f) == 1 &&
            std::sscanf(line.c_str() + cl, " charge level %u", &level) == 1) {
            levels.push_back(level);
            levelFrames.push_back(f);
        }
        if (line.find("webshot request node 75") != std::string::npos) {
            ++requests;
            if (firstShot == 0 && std::sscanf(line.c_str(), "[combat] F%u", &f) == 1) firstShot = f;
        }
        if (line.find(" fired") != std::string::npos && line.find(" bullet ") != std::string::npos) firedStates.push_back(state);
        if (line.find(" hit DummyW") != std::string::npos && line.find("] F") != std::string::npos &&
            line.find("bullet ") != std::string::npos) {
            ++hits;
        }
        demorun::CameraViewLine v;
        if (demorun::ParseCameraViewLine(line, v, true)) views.push_back(v);
        Seen s{};
        unsigned n = 0;
        if (std::sscanf(line.c_str(), "[combat] F%u bullet %u at %f %f %f", &f, &n, &s.p[0], &s.p[1], &s.p[2]) == 5) {
            s.frame = int(f);
            flight.push_back(s);
        }
    }
    // The grab: into the hold and out through the outro, held 1.5 s (45 frames, 2 either way),
    // DummyG at most a metre from the hero from the hold's second frame on, then let go.
    EXPECT_EQ(grabStates, (std::vector<uint32_t>{21, 22, 23})) << log;
    EXPECT_NEAR(double(holdTo) - double(holdFrom), 45.0, 2.0);
    EXPECT_NE(log.find("grab DummyG held"), std::string::npos);
    EXPECT_NE(log.find("grab DummyG released"), std::string::npos);
    int heldChecked = 0;
    for (const auto& [frame, xz] : grabbed) {
        if (frame <= holdFrom || frame >= holdTo) continue;
        for (const demorun::CameraViewLine& v : views) {
            if (v.frame != frame) continue;
            ++heldChecked;
            EXPECT_LE(std::hypot(xz[0] - v.hero[0], xz[1] - v.hero[2]), 1.0f) << "F" << frame;
        }
    }
    EXPECT_GT(heldChecked, 40);
    // The eagle kick lands within 1.5 m of where DummyE stood (the area's x 1220, z 25), into its
    // outro.
    EXPECT_EQ(kicks, 1u) << log;
    EXPECT_EQ(kickOutros, 1u);
    EXPECT_NE(log.find(" special 68 target "), std::string::npos);
    EXPECT_NE(log.find(" aerial start "), std::string::npos);
    ASSERT_GT(kickEnd, 0u);
    bool kickChecked = false;
    for (const demorun::CameraViewLine& v : views) {
        if (v.frame != kickEnd) continue;
        kickChecked = true;
        EXPECT_LE(std::hypot(v.hero[0] - 1220.0f, v.hero[2] - 25.0f), 1.5f) << v.hero[0] << " " << v.hero[2];
    }
    EXPECT_TRUE(kickChecked);
    // The charge: levels 1, 2, 3 and no more, each 0.8 s (24 frames, 2 either way) after the last.
    EXPECT_EQ(charges, 1u) << log;
    EXPECT_EQ(chargeEnds, 1u);
    ASSERT_EQ(levels, (std::vector<uint32_t>{1, 2, 3})) << log;
    for (size_t i = 1; i < levelFrames.size(); ++i) {
        EXPECT_NEAR(double(levelFrames[i] - levelFrames[i - 1]), 24.0, 2.0) << i;
    }
    EXPECT_EQ(requests, 2u) << log;
    ASSERT_EQ(firedStates.size(), 2u) << log;
    for (uint32_t s : firedStates) EXPECT_TRUE(s == 4 || s == 5) << s;
    EXPECT_GE(hits, 1u);
    EXPECT_NE(log.find("dummy DummyW hit node 75 damage 10 health 190"), std::string::npos);
    // The launcher: DummyL up 1.5 m or more within 1 s of it; the move over within 1 s, the hero
    // back in Idle.
    ASSERT_GT(launchFrame, 0u) << log;
    EXPECT_GE(launchTop, 1.5f);
    ASSERT_GT(launchEnd, launchFrame) << log;
    EXPECT_LE(launchEnd, launchFrame + 30);
    // The aerial attack, once, while DummyL flies (0.5 m or more above where it stood); where its
    // displacement ends the hero is within 1.5 m of it.
    EXPECT_EQ(aerials, 1u) << log;
    ASSERT_GT(aerialFrom, launchEnd);
    ASSERT_GT(aerialEnd, aerialFrom) << log;
    const auto dummyAt = [&launched](unsigned frame) {
        std::array<float, 3> p = {};
        for (const auto& [f, at] : launched) {
            if (f <= frame) p = at;
        }
        return p;
    };
    EXPECT_GE(dummyAt(aerialFrom)[1] - launchFrom, 0.5f);
    const std::array<float, 3> reached = dummyAt(aerialEnd);
    EXPECT_LE(std::hypot(aerialEndAt[0] - reached[0], aerialEndAt[1] - reached[1], aerialEndAt[2] - reached[2]), 1.5f)
        << "F" << aerialEnd;
    // The outro follows the attack and lasts its clip (two frames either way) before the hero
    // falls.
    ASSERT_GT(outroFrom, aerialEnd) << log;
    ASSERT_GT(outroTo, outroFrom) << log;
    EXPECT_NEAR(double(outroTo - outroFrom), double(tools::kHeroAerialOutroLength) * 30.0, 2.0);
    EXPECT_EQ(afterOutro, 13u);
    // Seen: on every 4th frame of the displacement the view has the hero 2 to 10 m away, inside
    // half its field of view.
    int framed = 0;
    for (const demorun::CameraViewLine& v : views) {
        if (v.frame < aerialFrom || v.frame > aerialEnd || (v.frame - aerialFrom) % 4 != 0) continue;
        ++framed;
        const demorun::HeroSight sight = demorun::HeroSightOf(v);
        EXPECT_TRUE(demorun::HeroInView(v)) << "F" << v.frame << " " << v.name << " " << sight.distance << " m, "
                                            << sight.angle << " rad";
    }
    EXPECT_GE(framed, 2);
    // Down again and standing, the view is the hero's own Idle camera (slot 4), not left on the
    // moves' camera.
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back().name, "HeroSlotCam4") << "F" << views.back().frame;
    // Seen mid-flight: a saved picture's place under the bullet, 3 m or more from the hero, against
    // the picture saved before the first shot.
    ASSERT_GT(firstShot, 4u);
    if (!demorun::kChecksPictures) return;  // the sanitizer builds write no pictures
    const int before = int(firstShot - 2) / kSpecialsPngEvery * kSpecialsPngEvery;
    int checked = 0, differing = 0;
    for (const Seen& s : flight) {
        if (s.frame % kSpecialsPngEvery != 0) continue;
        for (const demorun::CameraViewLine& v : views) {
            if (int(v.frame) != s.frame) continue;
            const float dx = s.p[0] - v.hero[0], dz = s.p[2] - v.hero[2];
            int x = 0, y = 0;
            if (dx * dx + dz * dz < 9.0f || !demorun::ProjectToPicture(v, s.p, &x, &y)) continue;
            const float now = demorun::MeanGreyAround(dir.Path() + "/png", s.frame, x, y, 2),
                        then = demorun::MeanGreyAround(dir.Path() + "/png", before, x, y, 2);
            if (now < 0.0f || then < 0.0f) continue;
            ++checked;
            if (std::fabs(now - then) >= 12.0f) ++differing;
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_GE(differing, 1) << checked << " pictures checked";
}

}  // namespace
