// Game HUD: the HUD manager's per-frame resolution of forced actions with all 43 elements
// registered, every layer holding 32 members and 10 forced actions on every element and layer,
// beside the same decisions made by a flat loop over plain arrays. Then whole frames of the
// logic sandbox's engine (its HUD window tree updated and the frame recorded, lower screen
// included): BM_EngineHudOnly with the game's HUD manager alone, BM_HudUpdateAllElements with
// every HUD element class of the game registered and forced visible; the goal is the second at
// most 1.5 times the first.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

HUDElementData gElements[kHUDElementCount];
HUDLayerData gLayers[kHUDLayerCount];

// Deterministic priorities and types of the forced actions.
uint32_t Priority(uint32_t record, uint32_t entry) { return (record * 7u + entry * 13u) % 31u; }
HUDManagerForceType_e Type(uint32_t record, uint32_t entry) {
    static const HUDManagerForceType_e kTypes[4] = {kHUDForce_Show, kHUDForce_Hide, kHUDForce_FadeIn,
                                                     kHUDForce_FadeOut};
    return kTypes[(record + entry) % 4u];
}
uint32_t Member(uint32_t layer, uint32_t slot) { return (layer * 5u + slot) % kHUDElementCount; }

void Fill() {
    HUDManager::UseArrays(gElements, gLayers);
    HUDManager::ResetAll();
    for (uint32_t id = 0; id < kHUDElementCount; ++id) {
        gElements[id].hWrapper = 0x100 + id;
        gElements[id].hBase = 0x200 + id;
        gElements[id].bShown = 1;
        for (uint32_t e = 0; e < 10; ++e) {
            HUDManager::AddForceHUDAction(id, Type(id, e), Priority(id, e));
        }
    }
    for (uint32_t l = 0; l < kHUDLayerCount; ++l) {
        for (uint32_t m = 0; m < kHUDLayerMaxMembers; ++m) gLayers[l].auiMembers[m] = Member(l, m);
        gLayers[l].uiMemberCount = kHUDLayerMaxMembers;
        for (uint32_t e = 0; e < 10; ++e) {
            HUDManager::AddForceHUDAction(kHUDLayer_First + l, Type(100 + l, e), Priority(100 + l, e));
        }
    }
}

void BM_HudManagerResolve(benchmark::State& state) {
    Fill();
    for (auto _ : state) {
        HUDManager::ResolveForcedActions(1.0f / 30.0f);
        benchmark::DoNotOptimize(gElements[0].uiForcedType);
    }
}
BENCHMARK(BM_HudManagerResolve);

// The same decisions on flat arrays: best own priority and type, best layer among those the
// element belongs to, the winner and its state.
struct Flat {
    uint32_t ownPriority[kHUDElementCount][10];
    uint8_t ownType[kHUDElementCount][10];
    uint32_t layerPriority[kHUDLayerCount][10];
    uint8_t layerType[kHUDLayerCount][10];
    uint32_t members[kHUDLayerCount][kHUDLayerMaxMembers];
    uint8_t type[kHUDElementCount];
    float alpha[kHUDElementCount];
};

void BM_PlainLoop(benchmark::State& state) {
    static Flat f;
    for (uint32_t id = 0; id < kHUDElementCount; ++id) {
        for (uint32_t e = 0; e < 10; ++e) {
            f.ownPriority[id][e] = Priority(id, e);
            f.ownType[id][e] = Type(id, e);
        }
        f.type[id] = 0;
        f.alpha[id] = 1.0f;
    }
    for (uint32_t l = 0; l < kHUDLayerCount; ++l) {
        for (uint32_t e = 0; e < 10; ++e) {
            f.layerPriority[l][e] = Priority(100 + l, e);
            f.layerType[l][e] = Type(100 + l, e);
        }
        for (uint32_t m = 0; m < kHUDLayerMaxMembers; ++m) f.members[l][m] = Member(l, m);
    }
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (uint32_t id = 0; id < kHUDElementCount; ++id) {
            uint32_t own = 0;
            uint8_t type = 0;
            for (uint32_t e = 0; e < 10; ++e) {
                if (f.ownPriority[id][e] >= own) {
                    own = f.ownPriority[id][e];
                    type = f.ownType[id][e];
                }
            }
            uint32_t layerBest = 0;
            uint8_t layerType = 0;
            for (uint32_t l = 0; l < kHUDLayerCount; ++l) {
                bool member = false;
                for (uint32_t m = 0; m < kHUDLayerMaxMembers && !member; ++m) member = f.members[l][m] == id;
                if (!member) continue;
                uint32_t best = 0;
                uint8_t t = 0;
                for (uint32_t e = 0; e < 10; ++e) {
                    if (f.layerPriority[l][e] >= best) {
                        best = f.layerPriority[l][e];
                        t = f.layerType[l][e];
                    }
                }
                if (best > layerBest) {
                    layerBest = best;
                    layerType = t;
                }
            }
            if (layerBest > own) type = layerType;
            f.type[id] = type;
            if (type == kHUDForce_FadeOut && f.alpha[id] > 0.0f) f.alpha[id] -= dt;
            if (type == kHUDForce_FadeIn && f.alpha[id] < 1.0f) f.alpha[id] += dt;
        }
        benchmark::DoNotOptimize(f.type[0]);
    }
}
BENCHMARK(BM_PlainLoop);

// ---- Whole frames with and without the game's elements -----------------------------------------

// The game's HUD element classes (each registers itself with the HUD manager).
constexpr const char* kGameHudElementClasses[] = {
    "HUDButtonHelper",   "HUDTransitionScreen", "HUDCheckpoint",     "HUDNotification",       "HUDNotificationBonus",
    "HUDChallengeResult", "HUDChallengeStatus", "HUDChallengeMedal", "HUDSaving",             "HUDPopupManager",
    "HUDTargetBase",     "HUDTarget3D",         "HUDVelkarEssence",  "HUDHiddenVelkars",      "HUDHiddenVelkarsHints",
    "HUDMiniLoading",    "HUDLoadingScreen",    "SubtitleManager",   "HUDCharacterMenu",      "HUDGenericSelector",
};

// One sandbox for the program: the HUD manager first; the elements join on first use.
struct GameHudFrames {
    sandbox::LogicSandbox sb;
    bool elements = false;
    uint32_t registered = 0;
};

GameHudFrames& HudFrames() {
    static GameHudFrames* f = [] {
        auto* h = new GameHudFrames;
        h->sb.Spawn("HUDManagerVK3380");
        if (!h->sb.Start()) std::abort();
        for (int i = 0; i < 5; ++i) h->sb.Step();
        h->sb.ClearRecord();
        return h;
    }();
    return *f;
}

void AddGameHudElements(GameHudFrames& f) {
    if (f.elements) return;
    f.elements = true;
    for (const char* name : kGameHudElementClasses) f.sb.Spawn(name);
    for (int i = 0; i < 5; ++i) f.sb.Step();
    // Every registered element forced visible.
    for (uint32_t id = 0; id < kHUDElementCount; ++id) {
        const HUDElementData* d = HUDManager::GetElementData(id);
        if (d == nullptr || d->hElement == kInvalidGameObjHandle) continue;
        ++f.registered;
        HUDManager::AddForceHUDAction(id, kHUDForce_Show, 30);
    }
    for (int i = 0; i < 30; ++i) f.sb.Step();
    f.sb.ClearRecord();
}

void BM_EngineHudOnly(benchmark::State& state) {
    GameHudFrames& f = HudFrames();
    if (f.elements) {
        state.SkipWithError("the elements are already registered (run this benchmark first)");
        return;
    }
    uint32_t frames = 0;
    for (auto _ : state) {
        f.sb.Step();
        if (++frames % 256 == 0) f.sb.ClearRecord();
    }
    f.sb.ClearRecord();
}
BENCHMARK(BM_EngineHudOnly);

void BM_HudUpdateAllElements(benchmark::State& state) {
    GameHudFrames& f = HudFrames();
    AddGameHudElements(f);
    uint32_t frames = 0;
    for (auto _ : state) {
        f.sb.Step();
        if (++frames % 256 == 0) f.sb.ClearRecord();
    }
    f.sb.ClearRecord();
    state.counters["elements"] = double(f.registered);
}
BENCHMARK(BM_HudUpdateAllElements);

}  // namespace
