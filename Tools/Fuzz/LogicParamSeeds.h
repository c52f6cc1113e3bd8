// Seeds of fuzz_logic_params: parameter blocks as level data gives them (a few words, a float, a
// long block) for the fuzz target's driver and the seed corpus (fuzzseeds).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/GameObjFixtures/AbilityBlocks.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
#include "Tools/Lib/GameObjFixtures/DialogBlocks.h"
#include "Tools/Lib/GameObjFixtures/MovieBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/TharnBlocks.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"

namespace tools {

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> LogicParamSeeds() {
    std::vector<uint8_t> counting(96);
    for (size_t i = 0; i < counting.size(); ++i) counting[i] = uint8_t(i);
    return {
        {"one-byte", {1}},
        {"word", {2, 0, 0, 0}},
        {"words-and-float", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 12, 0, 0, 0}},
        {"all-ones", std::vector<uint8_t>(40, 0xFF)},
        {"counting", counting},
        // The tendril boss's block in both stages.
        {"tharn-s13", [] {
             TharnArgs a;
             a.uiStageType = 0;
             a.phases = {{0, {2}}, {0, {0, 4}}, {0, {0}}};
             return TharnArgsBlock(a);
         }()},
        {"tharn-s15", TharnArgsBlock(TharnArgs{})},
        // A camera controller's block: transition 1 s, chance 1, collision on, no curve or
        // parallax, looseness vectors, a holder animation array of one element.
        {"camera-controller", [] {
             std::vector<uint8_t> b(96, 0);
             auto put = [&b](size_t at, uint32_t v) {
                 for (int k = 0; k < 4; ++k) b[at - 4 + k] = uint8_t(v >> (8 * k));
             };
             put(12, 0x3F800000u), put(20, 0x3F800000u), put(24, 1), put(28, 0xFFFFFFFFu), put(32, 0xFFFFFFFFu);
             put(60, 0x00010010u), put(76, 0x3F800000u), put(88, 1);
             return b;
         }()},
        // A camera holder's block: its shake table of one element (type 3) and the names.
        {"camera-holder", [] {
             std::vector<uint8_t> b(64, 0);
             auto put = [&b](size_t at, uint32_t v) {
                 for (int k = 0; k < 4; ++k) b[at - 4 + k] = uint8_t(v >> (8 * k));
             };
             put(12, 0xFFFFFFFFu), put(16, 0x00010014u), put(20, 0x1234u), put(24, 0x5678u), put(36, 24), put(48, 3);
             put(52, 0x9ABCu), put(56, 0xFFFFFFFFu);
             return b;
         }()},
        // An arena's block: two waves (time limit, kills, delay, zones, a list of spawner names
        // each), read by the arena controller; the same bytes as a spawner's or patrol point's.
        {"arena-waves", [] {
             tools::ParamBlockBuilder b(40);
             b.U32(16, 0xFFFFFFFFu);
             const std::vector<size_t> w = b.List(12, 2, 44);
             for (size_t i = 0; i < w.size(); ++i) {
                 b.F32(w[i] + 12, i == 0 ? 0.5f : 0.0f), b.U32(w[i] + 16, uint32_t(2 - i)), b.F32(w[i] + 20, 1.0f);
                 b.U32(w[i] + 24, 0xFFFFFFFFu), b.U32(w[i] + 28, 0xFFFFFFFFu);
                 const std::vector<size_t> s = b.List(w[i] + 32, 3, 16);
                 for (size_t k = 0; k < s.size(); ++k) b.U32(s[k] + 12, 0x2000u + uint32_t(k));
             }
             return b.Bytes();
         }()},
        // A light block: lists of names at 12 and 84 (elements' CRCs at 12), fade times, a
        // template list as the animated light reads it and an effect list at 56.
        {"light-lists", [] {
             tools::ParamBlockBuilder b(112);
             for (size_t at : {size_t(12), size_t(56), size_t(84)}) {
                 const std::vector<size_t> e = b.List(at, 3, 20);
                 for (size_t k = 0; k < e.size(); ++k) b.U32(e[k] + 12, 0x1000u + uint32_t(k)), b.U32(e[k] + 16, 0xFFFFFFFFu);
             }
             b.F32(16, 0.5f), b.F32(20, 0.25f), b.U32(24, 0xFFFFFFFFu), b.U32(28, 0xFFFFFFFFu), b.F32(64, 0.1f);
             return b.Bytes();
         }()},
        // The movie player's block: the game's logos, the first with an end action.
        {"movie-player", [] {
             std::vector<tools::MovieEntry> movies = tools::GameMovies();
             movies[0].endActions = {{0x1234u, 0xFDB1B17Du, {}}};
             return tools::MoviePlayerBlock(movies);
         }()},
        // The cutscene player's block: prepared at construction, the cutscene DemoIntro by CRC.
        {"cutscene-player", [] {
             std::vector<uint8_t> b(48, 0);
             auto put = [&b](size_t at, uint32_t v) {
                 for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
             };
             put(0, 48), put(12, 1), put(16, 0xF35965E9u);
             return b;
         }()},
        // A cutscene settings block after its type word: one object entry (a foreign name),
        // one sound track, the options on, universe 2.
        {"cutscene-settings", [] {
             std::vector<uint8_t> b(160 - 8, 0);
             auto put = [&b](size_t at, uint32_t v) {
                 for (int k = 0; k < 4; ++k) b[at - 8 + k] = uint8_t(v >> (8 * k));
             };
             put(12, 0x00010054u), put(16, 0x00010074u);  // lists: tables at 96 and 132
             for (size_t at = 32; at <= 44; at += 4) put(at, 1);
             put(68, 1), put(80, 1), put(84, 15), put(92, 2);
             put(96, 36), put(108, 0x1234u), put(124, 2), put(128, 0xFFFFFFFFu);
             put(132, 28), put(144, 0x5678u), put(152, 0xFFFFFFFFu), put(156, 0xFFFFFFFFu);
             return b;
         }()},
        {"trigger", [] {
             tools::TriggerBlock b;
             b.name = "Seed";
             b.mode = 2;
             b.param = 6;
             b.enterActions = {{0x1234u, 0xFDB1B17Du, {1, 2}}};
             b.enterMessages = {{0x1234u, 0x705598E1u, {3}}};
             return b.Bytes();
         }()},
        // An effect block with lists: the emitter's field enables (10, past its 8 fields) and
        // actions, then a spawner's weighted list and an attached-effect list.
        {"effect-lists", [] {
             tools::ParamBlockBuilder b(156);
             b.F32(12, 0.5f);
             b.U32(36, 1);
             b.F32(108, 1.0f);
             for (size_t at : b.List(68, 10, 4)) b.U32(at, 1);
             b.Actions(140, {{0x1234u, 0xD684C31Du, {}}});
             const std::vector<size_t> e = b.List(28, 2, 20);
             b.U32(e[0] + 12, 0x1234u);
             b.F32(e[0] + 16, 60.0f);
             b.U16(e[1] + 16, 4);
             return b.Bytes();
         }()},
        // A web-zip node that starts active: reach margin, perch height, surface, third value.
        {"web-zip-node", [] {
             tools::ParamBlockBuilder b(72);
             b.F32(0x0C, 0.5f);
             b.F32(0x10, 14.0f);
             b.U32(0x2C, 1);
             b.U32(0x34, 7);
             b.F32(0x3C, 1.5f);
             return b.Bytes();
         }()},
        // The special ability manager's settings for both universes, with perfect start and stop
        // actions (the level's special ability HUD as their target).
        {"ability-settings", [] {
             tools::AbilitySettingsElement e;
             e.startActions = {{0x6EF56C32u, 0x7BB9DE04u, {}}};
             e.stopActions = {{0x6EF56C32u, 0xB3A85D83u, {}}};
             return tools::AbilitySettingsBlock({e, tools::AbilitySettingsElement()});
         }()},
        {"flux", tools::FluxBlock()},
        // The level's triggers: a proximity trigger with two objects, a counter with wrap and a
        // timer with an event.
        {"proximity", [] {
             tools::ProximityTriggerBlock p;
             p.radius = 4.0f;
             p.objects = {{0x1234u, {{0x1234u, 0xFDB1B17Du, {}}}, {}}, {0x5678u, {}, {{0x1234u, 0x385494D0u, {}}}}};
             p.anyEnter = {{0x1234u, 0xFDB1B17Du, {}}};
             return p.Bytes();
         }()},
        {"counter", tools::SandboxCounterBlock()},
        {"timer", [] {
             tools::TimerTriggerBlock t;
             t.duration = 0.05f;
             t.events = {{0.0f, {{0x1234u, 0xFDB1B17Du, {}}}}, {1.0f, {}}};
             t.end = {{0x1234u, 0xFDB1B17Du, {}}};
             return t.Bytes();
         }()},
        // A dialog resource: two lines of the fuzz target's cue with their lists, a TV line.
        {"dialog", [] {
             tools::DialogBlock d;
             tools::DialogBlock::Line l;
             l.voCRC = 0x7D39F992u;  // FuzzLine
             l.onTV = true;
             l.play = {{0x1234u, 0xFDB1B17Du, {}}};
             l.end = {{0x1234u, 0xFDB1B17Du, {}}};
             d.lines = {l, l};
             d.lines[1].onTV = false;
             return d.Bytes();
         }()},
        // A hatchling's block (class 14): start perched, a mutation spawner, an attack list of four
        // hits and its effects; a mother's (class 15): counters, decreases and an egg spawner.
        {"creature", [] {
             tools::ParamBlockBuilder b(0x14C);
             b.U32(16, 14), b.U32(20, 0xFFFFFFFFu), b.U32(28, 0xFFFFFFFFu);
             b.U32(0x60, 1), b.U32(0x64, 0), b.U32(0x68, 0x1234u);
             for (uint32_t i = 0; i < 4; ++i) b.U32(0x84 + 40 * i, 2), b.F32(0x84 + 40 * i + 8, 0.5f), b.U32(0x84 + 40 * i + 16, 5);
             for (uint32_t i = 0; i < 10; ++i) b.U32(0x124 + 4 * i, i == 3 ? 0x5678u : 0xFFFFFFFFu);
             return b.Bytes();
         }()},
        {"creature-mother", [] {
             tools::ParamBlockBuilder b(0xE8);
             b.U32(16, 15), b.U32(20, 0xFFFFFFFFu), b.U32(28, 0xFFFFFFFFu);
             b.U32(0x60, 3), b.U32(0x64, 0xFFFFFFFFu), b.U32(0x68, 1), b.U32(0x6C, 2), b.U32(0x70, 0x1234u);
             for (uint32_t i = 0; i < 9; ++i) b.U32(0xC4 + 4 * i, 0xFFFFFFFFu);
             return b.Bytes();
         }()},
        // A grenade's block after the projectile's (mode 5: read as 0) and an egg's.
        {"enemy-grenade", [] {
             tools::ParamBlockBuilder b(0xBC);
             b.F32(0x10, 6.0f), b.F32(0x14, 3.0f), b.F32(0x4C, 0.5f), b.U32(0xA0, 0xFFFFFFFFu), b.U32(0xB4, 5), b.U32(0xB8, 0x1234u);
             return b.Bytes();
         }()},
        {"enemy-egg", [] {
             tools::ParamBlockBuilder b(0xC4);
             b.F32(0x10, 4.0f), b.F32(0x14, 3.0f), b.F32(0x4C, 2.0f), b.U32(0xB0, 0x1234u), b.U32(0xB4, 0x5678u), b.U32(0xB8, 0x9ABCu);
             b.U32(0xBC, 0xFFFFFFFFu), b.U32(0xC0, 0xFFFFFFFFu);
             return b.Bytes();
         }()},
        // The CEO boss's fight block (also read as its own block) and its own block.
        {"ceo-fight", tools::CEOFightBlock(tools::DemoCEOTuning())},
        {"ceo-object", tools::CEOObjectBlock({})},
    };
}

}  // namespace tools
