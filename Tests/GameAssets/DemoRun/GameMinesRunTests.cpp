// The game ROM's mine yard (area Mines, input mines.txt): the hero runs over StaticMineA, which
// bursts as he reaches it (area hit 20); Seeker spots him 7.2 to 8 m away, locks its laser on for
// 1.5 s (a laser weapon cut where it meets him), flies at him faster and faster and bursts (area
// hit 15); FarMine opens as he comes within 32 m and never bursts; RocketPad wakes RocketStand,
// whose homing rockets fly their 0.5 s Trigger leg, home on him and burst within 3 s, each area
// hit falling off with the distance.
// The missile marker counts each rocket over the hero while it flies.
// Seen: each blast's white-orange flash on the upper screen. Heard: the first rocket's flight hum
// from its launch and every rocket's thud at its blast; the seeker's hum (750 Hz) only near it,
// rising as it speeds up and gone with its blast, and its chime (1 kHz) as it sets off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/MinesArea.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace minesrun {

constexpr int kPngEvery = 3;
using demorun::FrameLine;

std::vector<const FrameLine*> Starting(const std::vector<FrameLine>& lines, const std::string& prefix) {
    std::vector<const FrameLine*> out;
    for (const FrameLine& l : lines) {
        if (l.text.rfind(prefix, 0) == 0) out.push_back(&l);
    }
    return out;
}

struct HeroAt {
    int frame = -1;
    float x = 0.0f, z = 0.0f;
};

// The hero's feet each frame (heroframe: "VK3150 <state> pos x y z ...").
std::vector<HeroAt> HeroTrack(const std::vector<FrameLine>& lines) {
    std::vector<HeroAt> out;
    for (const FrameLine* l : Starting(lines, "VK3150")) {
        const size_t at = l->text.find(" pos ");
        if (at == std::string::npos) continue;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (std::sscanf(l->text.c_str() + at + 5, "%f %f %f", &x, &y, &z) == 3) out.push_back({l->frame, x, z});
    }
    return out;
}

const HeroAt* HeroOn(const std::vector<HeroAt>& track, int frame) {
    for (const HeroAt& h : track) {
        if (h.frame == frame) return &h;
    }
    return nullptr;
}

float Across(const HeroAt& h, float x, float z) { return std::hypot(h.x - x, h.z - z); }

// Pixels of the blast's white-orange (255, 215, 120) on the upper screen's left eye, -1 when the
// picture is missing.
int BlastPixels(const std::string& dir, int taken) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", taken);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        n += (r > 245 && g > 195 && g < 235 && b < 170) ? 1 : 0;
    }
    return n;
}

// The most blast pixels of the pictures within 0.3 s after `frame`, less those of the picture
// before it.
int BlastGain(const std::string& dir, int frame) {
    const int before = frame / kPngEvery * kPngEvery;
    int most = 0;
    for (int taken = before + kPngEvery; taken <= frame + 9; taken += kPngEvery) most = std::max(most, BlastPixels(dir, taken));
    return most - BlastPixels(dir, before);
}

}  // namespace minesrun

TEST(GameMinesRun, MinesSeekerAndRockets) {
    testsupport::TestTempDir dir("game-mines");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string wav = dir.Path() + "/mines.wav";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/mines.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 1100), "--wav", wav, "--log",
                                                        "mine,rocket,aoe,turret,health,heroframe,trigger,gamehud"},
                                                       png, minesrun::kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<minesrun::HeroAt> track = minesrun::HeroTrack(lines);
    const arena::Area& area = arena::RequireArea("Mines");
    auto all = [&](const std::string& text) {
        std::vector<int> f;
        for (const demorun::FrameLine& l : lines) {
            if (l.text == text) f.push_back(l.frame);
        }
        return f;
    };
    auto one = [&](const std::string& text) {
        const std::vector<int> f = all(text);
        EXPECT_EQ(f.size(), 1u) << text << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    // The first area hit on the hero from `from` on, and its damage.
    auto hitAfter = [&](int from, int* damage) {
        for (const demorun::FrameLine* l : minesrun::Starting(lines, "hit Hero ")) {
            if (l->frame < from) continue;
            const size_t at = l->text.find(" dmg ");
            *damage = at == std::string::npos ? -1 : std::atoi(l->text.c_str() + at + 5);
            return l;
        }
        return static_cast<const demorun::FrameLine*>(nullptr);
    };
    std::vector<int> blasts;
    std::vector<int> launches, bursts;  // the rockets'

    // StaticMineA: the blast within 2 frames of the hero reaching it, 20 on him within 0.3 s.
    const int ground = one("StaticMineA explode");
    blasts.push_back(ground);
    int reached = -1;
    for (const minesrun::HeroAt& h : track) {
        if (minesrun::Across(h, area.startX, area.startZ + mines::kStaticAhead) < 0.6f) {
            reached = h.frame;
            break;
        }
    }
    ASSERT_GE(reached, 0) << log;
    EXPECT_GE(ground, reached);
    EXPECT_LE(ground, reached + 2);
    int damage = 0;
    const demorun::FrameLine* groundHit = hitAfter(ground, &damage);
    ASSERT_NE(groundHit, nullptr) << log;
    EXPECT_LE(groundHit->frame - ground, 9);
    EXPECT_EQ(damage, 20);
    EXPECT_NE(log.find("[health] F" + std::to_string(groundHit->frame) + " damage 20 "), std::string::npos) << log;

    // Seeker: spotted 7.2 to 8 m away, the laser red in 1.5 s, 45 frames of tracking, the ramp.
    const int spotted = one("Seeker state Idle -> TargetDetected");
    const minesrun::HeroAt* atSpot = minesrun::HeroOn(track, spotted);
    ASSERT_NE(atSpot, nullptr) << log;
    const float spotDistance = minesrun::Across(*atSpot, area.startX + mines::kSeekerEast, area.startZ + mines::kSeekerAhead);
    EXPECT_GE(spotDistance, 7.2f);
    EXPECT_LE(spotDistance, 8.0f);
    const std::vector<const demorun::FrameLine*> laser = minesrun::Starting(lines, "Seeker laser ");
    ASSERT_EQ(laser.size(), 1u) << log;
    EXPECT_NE(laser[0]->text.find(" red in 1.50"), std::string::npos) << laser[0]->text;
    const int homing = one("Seeker state TargetDetected -> Homing");
    EXPECT_NEAR(homing - spotted, 45, 2);
    // The seeker's laser is a laser weapon copy: told to turn red in the same 1.5 s, its beam cut
    // where it meets the hero while it tracks him, and gone (length 0) once the seeker homes.
    const std::string beam = "laser crc:5E38B645 ";
    EXPECT_EQ(minesrun::Starting(lines, beam + "red in 1.50").size(), 1u) << log;
    bool cut = false;
    int off = -1;
    for (const demorun::FrameLine* l : minesrun::Starting(lines, beam + "length ")) {
        const float length = std::strtof(l->text.c_str() + beam.size() + 7, nullptr);
        if (l->frame > spotted && l->frame < homing && length > 0.0f && length < 9.0f) cut = true;
        if (l->frame >= homing && length == 0.0f && off < 0) off = l->frame;
    }
    EXPECT_TRUE(cut) << "the beam meets the hero\n" << log;
    EXPECT_NEAR(off, homing, 2) << log;
    std::vector<float> speeds;
    for (const demorun::FrameLine* l : minesrun::Starting(lines, "Seeker homing speed ")) speeds.push_back(std::strtof(l->text.c_str() + 20, nullptr));
    ASSERT_GE(speeds.size(), 2u) << log;
    EXPECT_NEAR(speeds[0], 2.5f, 0.2f);
    EXPECT_NEAR(speeds[1], 5.0f, 0.2f);
    const int seeker = one("Seeker explode");
    blasts.push_back(seeker);
    const demorun::FrameLine* seekerHit = hitAfter(seeker, &damage);
    ASSERT_NE(seekerHit, nullptr) << log;
    EXPECT_LE(seekerHit->frame - seeker, 9);
    EXPECT_EQ(damage, 15);

    // FarMine opens as the hero comes within 32 m and never bursts.
    const int opened = one("FarMine state Close -> Open");
    const minesrun::HeroAt* atOpen = minesrun::HeroOn(track, opened);
    ASSERT_NE(atOpen, nullptr) << log;
    const float openDistance = minesrun::Across(*atOpen, area.startX, area.startZ + mines::kFarAhead);
    EXPECT_GE(openDistance, 31.5f);
    EXPECT_LE(openDistance, 32.0f);
    EXPECT_EQ(log.find("FarMine explode"), std::string::npos);

    // The rockets: the pad wakes the stand; each flies its Trigger leg (15 frames), bursts within
    // 3 s and hits the hero for 10 + ceil((1 - min(d, r) / 3) x 15).
    const int pad = one("trigger RocketPad enter");
    EXPECT_NEAR(one("RocketStand state Off -> Active"), pad, 2);
    const std::vector<const demorun::FrameLine*> triggers = minesrun::Starting(lines, "HomingRocket#");
    int rockets = 0;
    for (const demorun::FrameLine* t : triggers) {
        if (t->text.size() < 8 || t->text.compare(t->text.size() - 8, 8, " trigger") != 0) continue;
        const std::string name = t->text.substr(0, t->text.size() - 8);
        int attack = -1, burst = -1;
        for (const demorun::FrameLine& l : lines) {
            if (l.frame < t->frame) continue;
            if (attack < 0 && l.text == name + " attack") attack = l.frame;
            if (burst < 0 && l.text.rfind(name + " explode at ", 0) == 0) burst = l.frame;
        }
        if (burst < 0) continue;  // launched too late in the run to end in it
        ++rockets;
        SCOPED_TRACE(name + " launched at " + std::to_string(t->frame));
        EXPECT_NEAR(attack - t->frame, 15, 1);
        EXPECT_LE(burst - t->frame, 90);
        blasts.push_back(burst);
        launches.push_back(t->frame);
        bursts.push_back(burst);
        const demorun::FrameLine* hit = hitAfter(burst, &damage);
        ASSERT_NE(hit, nullptr) << log;
        EXPECT_LE(hit->frame - burst, 9);
        float d = 0.0f, r = 0.0f;
        ASSERT_EQ(std::sscanf(hit->text.c_str(), "hit Hero d %f r %f", &d, &r), 2) << hit->text;
        // d and r are logged to 3 decimals: either rounding of d may lie behind the damage.
        auto falloff = [r](float dd) { return 10 + int(std::ceil((1.0f - std::fmin(dd, r) / 3.0f) * 15.0f)); };
        EXPECT_TRUE(damage == falloff(d - 0.0005f) || damage == falloff(d + 0.0005f)) << hit->text;
        // The missile marker counts the rocket over the hero from its launch and none after its blast.
        int marked = -1, cleared = -1;
        for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "missile ", "gamehud")) {
            if (marked < 0 && l->frame >= t->frame && l->text.rfind("missile 1 target Hero ", 0) == 0) marked = l->frame;
            if (marked >= 0 && cleared < 0 && l->frame >= burst && l->text.rfind("missile 0 ", 0) == 0) cleared = l->frame;
        }
        EXPECT_GE(marked, t->frame) << log;
        EXPECT_LE(marked - t->frame, 2) << log;
        EXPECT_GE(cleared, burst) << log;
        EXPECT_LE(cleared - burst, 2) << log;
    }
    EXPECT_GE(rockets, 3) << log;

    // Heard: the mix (RMS) louder in the first rocket's flight than before its launch, and louder
    // in the quarter second of each blast than in the half second before it.
    {
        std::vector<int16_t> pcm;
        uint32_t rate = 0;
        std::string why;
        ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;
        auto rms = [&](double from, double to) {
            const size_t a = size_t(std::max(0.0, from) * rate), b = std::min(size_t(to * rate), pcm.size());
            double sum = 0.0;
            for (size_t i = a; i < b; ++i) sum += double(pcm[i]) * pcm[i];
            return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
        };
        ASSERT_FALSE(launches.empty());
        const double launch = demorun::GameFrameSeconds(launches[0]);
        EXPECT_GT(rms(launch + 0.2, launch + 1.0), rms(launch - 0.6, launch) * 1.2) << "flight at " << launch << " s";
        for (int b : bursts) {
            const double t = demorun::GameFrameSeconds(b);
            EXPECT_GT(rms(t, t + 0.25), rms(t - 0.5, t - 0.25) * 1.2) << "blast at " << t << " s";
        }
        auto tone = [&](double hz, double from, double to) {
            const size_t a = size_t(std::max(0.0, from) * rate), b = std::min(size_t(to * rate), pcm.size());
            return b > a ? soundbank::ToneAmplitude(pcm.data() + a, b - a, 1, hz, double(rate)) : 0.0;
        };
        constexpr double kHum = 750.0, kChime = 1000.0;
        const double start = demorun::GameFrameSeconds(offset), spot = demorun::GameFrameSeconds(spotted);
        const double launch0 = demorun::GameFrameSeconds(homing), blast = demorun::GameFrameSeconds(seeker);
        const double far = tone(kHum, start + 0.5, start + 1.5), idle = tone(kHum, spot - 1.0, spot);
        const double locked = tone(kHum, launch0 - 0.5, launch0), fast = tone(kHum, launch0 + 0.5, launch0 + 1.0);
        const double after = tone(kHum, blast + 0.5, blast + 1.5);
        // The hum is placed at the seeker: 30 m off at the start it is not heard, near it it is.
        EXPECT_GT(idle, 200.0) << "idle hum " << soundbank::Dbfs(idle);
        EXPECT_LT(far, idle * 0.1) << "hum from 30 m " << soundbank::Dbfs(far) << " against " << soundbank::Dbfs(idle);
        // Its speed variable raises it once the seeker flies; its blast stops it.
        EXPECT_GT(fast, locked * 1.5) << soundbank::Dbfs(fast) << " homing against " << soundbank::Dbfs(locked);
        EXPECT_LT(after, idle * 0.1) << "hum after the blast " << soundbank::Dbfs(after);
        // The homing chime starts as the seeker sets off.
        const double chime = tone(kChime, launch0, launch0 + 0.4), before = tone(kChime, launch0 - 0.5, launch0 - 0.1);
        EXPECT_GT(chime, before * 3.0) << soundbank::Dbfs(chime) << " against " << soundbank::Dbfs(before);
        std::printf("seeker hum: far %.1f idle %.1f locked %.1f homing %.1f after %.1f; chime %.1f before %.1f\n", far, idle, locked,
                    fast, after, chime, before);
    }

    if (!demorun::kChecksPictures) return;
    for (int b : blasts) {
        SCOPED_TRACE("blast at frame " + std::to_string(b));
        EXPECT_GE(minesrun::BlastGain(png, b), 200);
    }
}
