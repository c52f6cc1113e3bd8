// The game ROM's group fight (area EnemyCombat, input enemy-combat.txt): three enemy copies notice
// the hero and enter combat together, the combat manager gives each its own slot round him and
// they walk there (the middle copy round the low wall), attack orders come in turn at least 3 s
// apart, each swing lands one 10-point hit on the hero, no two copies and no copy and the hero come
// within 0.6 m of each other, and when the hero has left the attack zones they walk back to within
// 1 m of where they started. The combat music plays while they fight (the mix louder than in the
// second before) and stops with combat.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

// "[enemyframe] F<n> <name> <state> pos x y z ..."
struct CombatCopyFrame {
    int frame = -1;
    std::string name;
    unsigned state = 0;
    float pos[3] = {};
};

bool ParseCombatCopyFrame(const std::string& line, CombatCopyFrame& e) {
    char name[64] = {};
    if (std::sscanf(line.c_str(), "[enemyframe] F%d %63s %u pos %f %f %f", &e.frame, name, &e.state, &e.pos[0], &e.pos[1], &e.pos[2]) != 6) {
        return false;
    }
    e.name = name;
    return true;
}

// The name after a marker ("... enters combat" -> the word before it; "slot <name> ..." the word
// after it).
std::string CombatWordBefore(const std::string& l, const std::string& marker) {
    const size_t at = l.find(marker);
    if (at == std::string::npos || at == 0) return {};
    const size_t start = l.rfind(' ', at - 1);
    return l.substr(start + 1, at - start - 1);
}

}  // namespace

TEST(GameEnemyCombatRun, TheGroupClosesInAttacksInTurnAndWalksHome) {
    testsupport::TestTempDir dir("game-enemy-combat");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/enemy-combat.txt";
    const std::string wav = dir.Path() + "/combat.wav";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 940), "--wav", wav, "--log",
                                                        "combat,enemy,enemyframe,heroframe,hero,gameaudio,path"},
                                                       dir.Path() + "/combat", 30),
                                 err));
    std::vector<std::string> lines;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    std::map<std::string, int> entered;            // copy -> frame
    std::map<std::string, std::string> slotOf;     // copy -> "row r slot s" (the last)
    std::map<std::string, std::vector<std::pair<int, std::array<float, 2>>>> slotAt;  // copy -> frame, x z
    std::map<std::string, std::array<float, 2>> homeTo, homeAt;
    std::map<std::string, int> firstSight;  // copy -> the frame it first saw the hero
    std::vector<int> attacks, starts, stops, notices, hits, leaves, musicOn;
    std::vector<std::pair<int, int>> health;  // frame, the hero's health
    int combatMusicAt = -1, musicAfterStop = -1, lastMusicCount = -1;
    std::vector<CombatCopyFrame> frames;
    std::vector<demorun::HeroFrameLine> hero;
    for (const std::string& l : lines) {
        CombatCopyFrame e;
        demorun::HeroFrameLine h;
        if (ParseCombatCopyFrame(l, e)) frames.push_back(e);
        else if (demorun::ParseHeroFrameLine(l, h)) hero.push_back(h);
        int hf = 0;
        unsigned hp = 0, hpMax = 0;
        if (std::sscanf(l.c_str(), "[hero] F%d health %u/%u", &hf, &hp, &hpMax) == 3) health.push_back({hf, int(hp)});
        if (l.rfind("[gameaudio]", 0) == 0 && l.find(" music play ") != std::string::npos) {
            const int f = demorun::HeroLineFrame(l);
            if (l.find("music play DemoMusicCombat") != std::string::npos) {
                if (combatMusicAt < 0) combatMusicAt = f;
            } else if (!stops.empty() && musicAfterStop < 0) {
                musicAfterStop = f;
            }
        }
        if (l.rfind("[combat]", 0) != 0 && l.rfind("[enemy]", 0) != 0) continue;
        const int f = demorun::HeroLineFrame(l);
        if (l.find(" hit Hero type 2 dmg 10") != std::string::npos) hits.push_back(f);
        if (l.find("] F" + std::to_string(f) + " leave ") != std::string::npos) leaves.push_back(f);
        int k = 0;
        if (std::sscanf(l.c_str(), "[combat] F%*d music enemies %d", &k) == 1) {
            lastMusicCount = k;
            if (k > 0) musicOn.push_back(f);
        }
        if (l.find(" notices the hero") != std::string::npos) notices.push_back(f);
        if (l.find(" sees Hero 1 ") != std::string::npos) {
            const std::string who = CombatWordBefore(l, " sees Hero 1 ");
            if (firstSight.count(who) == 0) firstSight[who] = f;
        }
        if (l.find(" enters combat") != std::string::npos) entered[CombatWordBefore(l, " enters combat")] = f;
        if (l.find(" start") != std::string::npos && l.find("] F" + std::to_string(f) + " start") != std::string::npos) starts.push_back(f);
        if (l.find("] F" + std::to_string(f) + " stop") != std::string::npos) stops.push_back(f);
        if (l.find(" type 3 -> state 10") != std::string::npos) attacks.push_back(f);
        char name[64] = {};
        unsigned row = 0, slot = 0;
        float x = 0.0f, z = 0.0f;
        if (std::sscanf(l.c_str(), "[combat] F%*d slot %63s row %u slot %u at %f %f", name, &row, &slot, &x, &z) == 5) {
            slotOf[name] = "row " + std::to_string(row) + " slot " + std::to_string(slot);
            slotAt[name].push_back({f, {x, z}});
        }
        if (std::sscanf(l.c_str(), "[combat] F%*d %63s walks home to %f %f", name, &x, &z) == 3) homeTo[name] = {x, z};
        if (std::sscanf(l.c_str(), "[combat] F%*d %63s home at %f %f", name, &x, &z) == 3) homeAt[name] = {x, z};
    }

    // Noticed: all three in combat within 3 s of the hero coming into their sight; combat
    // started once.
    ASSERT_EQ(entered.size(), 3u) << demorun::FileText(err).substr(0, 4000);
    ASSERT_FALSE(notices.empty());
    for (const auto& [name, f] : entered) {
        ASSERT_EQ(firstSight.count(name), 1u) << name;
        EXPECT_LE(f - firstSight[name], 90) << name;
    }
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_FALSE(stops.empty());

    // Slots: each copy its own, and it stood within 0.6 m of its slot at some frame after the slot
    // was logged.
    std::set<std::string> distinct;
    for (const auto& [name, s] : slotOf) distinct.insert(s);
    EXPECT_EQ(slotOf.size(), 3u);
    EXPECT_EQ(distinct.size(), slotOf.size());
    for (const auto& [name, list] : slotAt) {
        bool reached = false;
        for (const auto& [f, p] : list) {
            for (const CombatCopyFrame& e : frames) {
                reached = reached || (e.name == name && e.frame >= f && std::hypot(e.pos[0] - p[0], e.pos[2] - p[1]) < 0.6f);
            }
        }
        EXPECT_TRUE(reached) << name;
    }

    // The middle copy (the one that started at the area's middle, the others 6 m beside it) went
    // round the low wall: at the wall's line (1 m either side) it stood beyond its ends (4 m).
    ASSERT_EQ(homeTo.size(), 3u);
    float middleX = 0.0f;
    std::string middle;
    {
        float sum = 0.0f;
        for (const auto& [name, p] : homeTo) sum += p[0];
        const float mean = sum / 3.0f;
        for (const auto& [name, p] : homeTo) {
            if (std::fabs(p[0] - mean) < 1.0f) middle = name, middleX = p[0];
        }
    }
    ASSERT_FALSE(middle.empty());
    const float wallZ = homeTo[middle][1] - 6.0f;
    bool round = false;
    for (const CombatCopyFrame& e : frames) {
        round = round || (e.name == middle && std::fabs(e.pos[2] - wallZ) < 1.0f && std::fabs(e.pos[0] - middleX) > 4.0f);
    }
    EXPECT_TRUE(round) << middle;

    // Attacks in turn, at least 3 s apart; each swing lands one hit on the hero within its second
    // and his health drops by 10 in that frame (his regrowth may raise it between attacks).
    ASSERT_GE(attacks.size(), 3u);
    for (size_t i = 1; i < attacks.size(); ++i) EXPECT_GE(attacks[i] - attacks[i - 1], 90);
    for (const int a : attacks) {
        SCOPED_TRACE("attack at F" + std::to_string(a));
        std::vector<int> landed;
        for (const int h : hits) {
            if (h >= a && h <= a + 30) landed.push_back(h);
        }
        ASSERT_EQ(landed.size(), 1u);
        // The last health line of the hit's frame against the line before it.
        int before = -1, after = -1;
        for (size_t i = 1; i < health.size(); ++i) {
            if (health[i].first != landed[0]) continue;
            after = health[i].second;
            before = health[i - 1].second;
        }
        EXPECT_EQ(before - after, 10);
    }

    // Music: the combat music from the start of combat; after the stop another takes over.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(combatMusicAt, starts.front());
    ASSERT_FALSE(stops.empty());
    EXPECT_GE(musicAfterStop, stops.front());
    // The stop: with the last leaver, or by the timer 3 s (and at most one 13-frame cycle) after
    // the last count of music enemies above 0.
    ASSERT_FALSE(leaves.empty());
    const bool withLastLeave = stops.front() == leaves.back();
    const bool byTimer = !musicOn.empty() && lastMusicCount == 0 && stops.front() - musicOn.back() >= 90 &&
                         stops.front() - musicOn.back() <= 90 + 13;
    EXPECT_TRUE(withLastLeave || byTimer) << "stop F" << stops.front() << ", last leave F" << leaves.back();
    // Heard: the mix (RMS in 0.5 s windows) louder all through the fight than in the second
    // before it started.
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
        const double start = demorun::GameFrameSeconds(starts.front()), stop = demorun::GameFrameSeconds(stops.front());
        const double quiet = rms(start - 1.0, start);
        ASSERT_GT(stop - start, 2.0);
        for (double t = start + 0.5; t + 0.5 <= stop; t += 0.5) EXPECT_GT(rms(t, t + 0.5), quiet * 1.1) << "at " << t << " s";
    }

    // Apart through the fight: the copies' centres (logged every other frame together) and the
    // hero's.
    std::map<int, std::vector<const CombatCopyFrame*>> byFrame;
    for (const CombatCopyFrame& e : frames) {
        if (entered.count(e.name) != 0 && e.state != 31 && e.frame >= notices.front()) byFrame[e.frame].push_back(&e);
    }
    std::map<int, const demorun::HeroFrameLine*> heroAt;
    for (const demorun::HeroFrameLine& h : hero) heroAt[h.frame] = &h;
    for (const auto& [f, list] : byFrame) {
        for (size_t i = 0; i < list.size(); ++i) {
            for (size_t j = i + 1; j < list.size(); ++j) {
                EXPECT_GE(std::hypot(list[i]->pos[0] - list[j]->pos[0], list[i]->pos[2] - list[j]->pos[2]), 0.6f) << "F" << f;
            }
            const auto h = heroAt.find(f);
            if (h != heroAt.end()) {
                EXPECT_GE(std::hypot(list[i]->pos[0] - h->second->pos[0], list[i]->pos[2] - h->second->pos[2]), 0.6f) << "F" << f;
            }
        }
    }

    // Home: each walked back to within 1 m of its start.
    for (const auto& [name, p] : homeTo) {
        ASSERT_EQ(homeAt.count(name), 1u) << name;
        EXPECT_LT(std::hypot(homeAt[name][0] - p[0], homeAt[name][1] - p[1]), 1.0f) << name;
    }
}
