// The game ROM's club bearer (area ZooBasher, input zoo-basher.txt): the Basher jumps to its
// place (87) in a flight its cue's animation times and lands there, leaps (89) and rises,
// hangs in the air twice over a marker on the ground under it, dives with every offset between
// 0 and 15 m/s and lands 57 near the hero (7 farther), and swings its club (91), whose hit
// collisions its swing switches on and are off once the swing ends; the club takes the hero's
// health. Seen: the Basher's red high up in the picture while it hovers, above its marker's
// brighter red on the ground beside the hero. Heard: the club's thud as its first blow lands,
// within 2 frames of the hero's health falling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/FootstepOnsets.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kBasherPngEvery = 3;

// The enemy lines of the Basher (any copy number) holding `part`.
std::vector<const demorun::FrameLine*> BasherLines(const std::vector<demorun::FrameLine>& lines, const std::string& part) {
    std::vector<const demorun::FrameLine*> out;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "ZooBasherA#", "enemy")) {
        if (l->text.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// The Basher's logged place and target distance at `frame` (its enemyframe line of that frame or
// the last before it).
struct Place {
    int frame = -1;
    unsigned state = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, distance = 0.0f;
};
Place PlaceAt(const std::vector<demorun::FrameLine>& lines, int frame) {
    Place out;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "ZooBasherA#", "enemyframe")) {
        if (l->frame > frame) break;
        Place p;
        p.frame = l->frame;
        if (std::sscanf(l->text.c_str() + l->text.find(' '), " %u pos %f %f %f fwd %*f %*f tgt %f", &p.state, &p.x, &p.y, &p.z,
                        &p.distance) == 5) {
            out = p;
        }
    }
    return out;
}

}  // namespace

TEST(GameZooRun, ClubBearerJumpsLeapsHoversDivesAndSwings) {
    testsupport::TestTempDir dir("game-zoo-basher");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/p", wav = dir.Path() + "/mix.wav";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-basher.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 700), "--log", "enemy,enemyframe,weapon,hero", "--wav", wav},
                                                       png, kBasherPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> jump = BasherLines(lines, " -> 87");
    const std::vector<const demorun::FrameLine*> flight = BasherLines(lines, " jump to ");
    const std::vector<const demorun::FrameLine*> leap = BasherLines(lines, " -> 89");
    const std::vector<const demorun::FrameLine*> hover = BasherLines(lines, " leap hover ");
    const std::vector<const demorun::FrameLine*> dive = BasherLines(lines, " dive offset ");
    const std::vector<const demorun::FrameLine*> swing = BasherLines(lines, " -> 91");
    ASSERT_FALSE(jump.empty()) << log;
    ASSERT_FALSE(leap.empty()) << log;
    ASSERT_FALSE(dive.empty()) << log;
    ASSERT_FALSE(swing.empty()) << log;
    ASSERT_FALSE(flight.empty()) << log;
    EXPECT_LT(jump[0]->frame, leap[0]->frame);
    // The flight takes its animation's time (a flight of none would be over at once).
    float seconds = 0.0f;
    ASSERT_EQ(std::sscanf(flight[0]->text.c_str() + flight[0]->text.find(" in "), " in %f s", &seconds), 1) << flight[0]->text;
    EXPECT_GT(seconds, 0.1f) << flight[0]->text;
    // It lands within 0.5 m of the place it jumped to: its place once 87 is over.
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    ASSERT_EQ(std::sscanf(flight[0]->text.c_str() + flight[0]->text.find(" jump to "), " jump to %f %f %f", &ox, &oy, &oz), 3);
    const std::vector<const demorun::FrameLine*> jumpEnd = BasherLines(lines, "state 6 -> 7");
    int landed = -1;
    for (const demorun::FrameLine* l : jumpEnd) landed = landed < 0 && l->frame > flight[0]->frame ? l->frame : landed;
    ASSERT_GT(landed, 0) << log;
    const Place there = PlaceAt(lines, landed);
    EXPECT_LT(std::hypot(there.x - ox, there.z - oz), 0.5f) << "landed at " << there.x << " " << there.z;
    // Two hovers in the first leap, before its dive.
    int hovers = 0;
    for (const demorun::FrameLine* l : hover) hovers += l->frame > leap[0]->frame && l->frame <= dive[0]->frame ? 1 : 0;
    EXPECT_EQ(hovers, 2) << log;
    for (const demorun::FrameLine* l : dive) {
        float speed = -1.0f;
        ASSERT_EQ(std::sscanf(l->text.c_str() + l->text.find(" dive offset "), " dive offset %f", &speed), 1) << l->text;
        EXPECT_GE(speed, 0.0f) << l->text;
        EXPECT_LE(speed, 15.0f) << l->text;
    }
    // The leap rises: 1 m or more above the ground before its dive.
    float top = 0.0f;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "ZooBasherA#", "enemyframe")) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        unsigned state = 0;
        if (l->frame > leap[0]->frame && l->frame <= dive[0]->frame &&
            std::sscanf(l->text.c_str() + l->text.find(' '), " %u pos %f %f %f", &state, &x, &y, &z) == 4) {
            top = std::max(top, y);
        }
    }
    EXPECT_GE(top, 1.0f) << log;
    // While it leaps the marker lies on the floor (0 m) right under it: 0.5 m above the ground its
    // ray meets.
    const std::vector<const demorun::FrameLine*> marker = BasherLines(lines, " marker at ");
    ASSERT_FALSE(marker.empty()) << log;
    for (const demorun::FrameLine* l : marker) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        ASSERT_EQ(std::sscanf(l->text.c_str() + l->text.find(" marker at "), " marker at %f %f %f", &x, &y, &z), 3) << l->text;
        EXPECT_GE(y, 0.0f) << l->text;
        EXPECT_LE(y, 0.6f) << l->text;
        const Place p = PlaceAt(lines, l->frame);
        EXPECT_LT(std::hypot(p.x - x, p.z - z), 0.05f) << l->text << " under " << p.x << " " << p.z;
    }
    // Each leap ends in 57 when it lands nearer the hero than 3 m, else in 7.
    const std::vector<const demorun::FrameLine*> ends = BasherLines(lines, "state 89 -> ");
    ASSERT_FALSE(ends.empty()) << log;
    bool near = false;
    for (const demorun::FrameLine* l : ends) {
        const Place p = PlaceAt(lines, l->frame);
        const bool toBack = l->text.find("89 -> 57") != std::string::npos;
        EXPECT_EQ(toBack, p.distance < 3.0f) << l->text << " at " << p.distance << " m";
        near = near || toBack;
    }
    EXPECT_TRUE(near) << "no dive came near the hero";
    // The swing switches the club's hit collisions on.
    bool on = false;
    for (const demorun::FrameLine& l : lines) {
        on = on || (l.channel == "weapon" && l.text.rfind("ZooClub#", 0) == 0 && l.frame >= swing[0]->frame && l.text.find(" hitcols on") != std::string::npos);
    }
    EXPECT_TRUE(on) << log;
    // The swing ends with the club's hit collisions off.
    int off = -1;
    for (const demorun::FrameLine& l : lines) {
        if (off < 0 && l.channel == "weapon" && l.text.rfind("ZooClub#", 0) == 0 && l.frame > swing[0]->frame &&
            l.text.find(" hitcols off") != std::string::npos) {
            off = l.frame;
        }
    }
    EXPECT_GT(off, swing[0]->frame) << log;
    // The club takes the hero's health.
    int before = -1, fell = -1;
    for (const demorun::FrameLine& l : lines) {
        int now = 0;
        if (l.channel != "hero" || std::sscanf(l.text.c_str(), "health %d/", &now) != 1) continue;
        if (fell < 0 && before >= 0 && now < before && l.frame >= swing[0]->frame) fell = l.frame;
        before = now;
    }
    ASSERT_GT(fell, 0) << log;
    // The thud is heard as the blow lands.
    demorun::HumFreeMix mix;
    ASSERT_TRUE(mix.Read(wav, fell - 30));
    const size_t onset = mix.OnsetNear(fell);
    ASSERT_NE(onset, 0u) << "no onset near F" << fell;
    EXPECT_NEAR((double(onset) - fell * demorun::kSamplesPerGameFrame) / demorun::kSamplesPerGameFrame, 0.0, 2.0);

    if (!demorun::kChecksPictures) return;
    // Its red as the yard's light shades it.
    const auto red = [](int r, int g, int b) { return r >= g + 40 && r >= b + 40; };
    ASSERT_FALSE(hover.empty()) << log;
    EXPECT_GE(demorun::CountPixels(png, hover[0]->frame, kBasherPngEvery, red), 30);
    // Up in the air: its red in the upper quarter of the picture while it hovers, where none was
    // before it leapt.
    const auto upperRed = [&](int frame) {
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        const int taken = frame / kBasherPngEvery * kBasherPngEvery;
        if (!demorun::ReadUpperPicture(png, taken, rgb, w, h)) return -1;
        int n = 0;
        for (uint32_t y = 0; y < h / 4; ++y) {
            for (uint32_t x = 0; x < w; ++x) n += red(rgb[3 * (y * w + x)], rgb[3 * (y * w + x) + 1], rgb[3 * (y * w + x) + 2]) ? 1 : 0;
        }
        return n;
    };
    EXPECT_GE(upperRed(hover[0]->frame), 20);
    EXPECT_EQ(upperRed(leap[0]->frame), 0);
    // The marker in its bright red on the ground beside the hero, and the Basher's shaded red
    // above it: in the marker's columns every Basher pixel lies well above the marker, up in the
    // upper quarter, where the picture before the leap had none of its red.
    const auto markerRed = [](int r, int g, int b) { return r >= 150 && g < 90 && b < 90; };
    const auto body = [&](int r, int g, int b) { return red(r, g, b) && !markerRed(r, g, b); };
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    const int hoverTaken = hover[0]->frame / kBasherPngEvery * kBasherPngEvery;
    ASSERT_TRUE(demorun::ReadUpperPicture(png, hoverTaken, rgb, w, h));
    const auto at = [&](const std::vector<uint8_t>& p, uint32_t x, uint32_t y) { return &p[3 * (y * w + x)]; };
    uint32_t x0 = w, x1 = 0, y0 = h;
    int markerPixels = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* c = at(rgb, x, y);
            if (!markerRed(c[0], c[1], c[2])) continue;
            ++markerPixels;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y);
        }
    }
    ASSERT_GE(markerPixels, 20) << "no marker in the picture of F" << hoverTaken;
    constexpr uint32_t kMargin = 15, kAbove = 10;
    const uint32_t left = x0 > kMargin ? x0 - kMargin : 0, right = std::min(w - 1, x1 + kMargin);
    const auto bodyIn = [&](const std::vector<uint8_t>& p, uint32_t yFrom, uint32_t yTo) {
        int n = 0;
        for (uint32_t y = yFrom; y < yTo; ++y) {
            for (uint32_t x = left; x <= right; ++x) n += body(at(p, x, y)[0], at(p, x, y)[1], at(p, x, y)[2]) ? 1 : 0;
        }
        return n;
    };
    EXPECT_GE(bodyIn(rgb, 0, h / 4), 20) << "columns " << left << ".." << right;
    EXPECT_EQ(bodyIn(rgb, y0 > kAbove ? y0 - kAbove : 0, h), 0) << "the Basher's red at or below the marker (row " << y0 << ")";
    std::vector<uint8_t> preLeap;
    uint32_t bw = 0, bh = 0;
    ASSERT_TRUE(demorun::ReadUpperPicture(png, leap[0]->frame / kBasherPngEvery * kBasherPngEvery, preLeap, bw, bh));
    ASSERT_EQ(bw, w);
    EXPECT_EQ(bodyIn(preLeap, 0, h / 4), 0);
}
