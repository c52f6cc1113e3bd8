// Fuzz target: arbitrary movesets in the combo engine's five layers, then 200 frames of inputs.
// The input is cut into five blocks (each given its size word, so every read must stay inside
// exactly those bytes); the combo inputs of each frame come from a generator seeded with the
// input's length and first bytes. Every chosen node must be below 120 and have a move. With
// libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a driver that runs seeded
// mutations of the seeds (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/ComboHelper.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kFrames = 200;
constexpr uint32_t kLogicInputs[] = {42, 44, 43, 56, 77, 79, 45, 46, 47};

struct ComboWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj owner;
};

ComboWorld& World() {
    static ComboWorld* w = [] {
        ComboWorld* made = new ComboWorld;
        made->owner = made->sb.Spawn("SandboxEcho");
        if (!made->sb.Start() || !made->owner.Valid()) std::abort();
        made->sb.World().SetInputMask(1);
        return made;
    }();
    return *w;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    const std::vector<uint8_t> trace = tools::WithSizeWord(tools::ComboMovesetBlock(tools::TraceMoves()));
    const std::vector<uint8_t> hero = tools::WithSizeWord(tools::ComboMovesetBlock(tools::HeroMoves()));
    std::vector<uint8_t> both = trace;
    both.insert(both.end(), hero.begin(), hero.end());
    return {{"trace", trace}, {"hero", hero}, {"both", both}, {"empty", {}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x4000) return 0;
    ComboWorld& w = World();
    // Five blocks of the input's bytes, each with its size word in front.
    std::vector<std::vector<uint8_t>> blocks(kComboLayerCount);
    const size_t part = size / kComboLayerCount + 1;
    ComboHelper* combo = new ComboHelper;
    combo->Register(w.sb.Handle(w.owner), 1);
    for (uint32_t layer = 0; layer < kComboLayerCount; ++layer) {
        const size_t from = layer * part < size ? layer * part : size;
        const size_t to = from + part < size ? from + part : size;
        std::vector<uint8_t>& b = blocks[layer];
        b.resize(4 + (to - from));
        const uint32_t bytes = uint32_t(b.size());
        std::memcpy(b.data(), &bytes, 4);
        if (to > from) std::memcpy(b.data() + 4, data + from, to - from);
        combo->SetComboDataBlock(b.data(), layer);
    }
    uint32_t seed = uint32_t(size) * 2654435761u;
    for (size_t i = 0; i < size && i < 8; ++i) seed = seed * 31u + data[i];
    ComboData current;
    ComboHelperBattleData battle;
    for (uint32_t f = 0; f < kFrames; ++f) {
        w.sb.BeginFrame();
        for (uint32_t input : kLogicInputs) {
            seed = seed * 1103515245u + 12345u;
            w.sb.World().SetInput(input, (seed >> 16) % 3 == 0 ? 1.0f : 0.0f);
        }
        combo->CheckComboInput();
        if (combo->CheckCombo(battle, current, (seed >> 8) & 0xF)) {
            if (current.uiNode >= kComboNodeCount || combo->GetComboMove(current.uiNode) == nullptr) __builtin_trap();
        }
        combo->CheckComboInterruptTrigger(current);
        (void)combo->GetOptimalTargetingRange(current);
        if ((seed & 0x3F) == 0) current = ComboData{};
        w.sb.Step();
    }
    delete combo;
    w.sb.ClearRecord();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_combo_moveset",
        "usage: fuzz_combo_moveset [--runs N] | INPUT...\n"
        "  loads N seeded mutations of movesets into the combo engine's five layers and runs 200\n"
        "  frames of inputs on each (default 100), or each INPUT file once\n",
        100, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    fuzz::RunMutations(Seeds(), runs, 0xC0B0, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_combo_moveset: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
