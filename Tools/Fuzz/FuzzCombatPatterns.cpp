// Fuzz target: arbitrary pattern loader blocks (the input, its size word put first) read into
// pattern records, which must keep their caps: at most ten roles of classes 0..39, bands
// 0..5, eight requirements a role, and events and conditions within their caps. With
// libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a driver that runs
// seeded mutations of the seeds (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/BaseEnemies/Control/CombatPattern.h"
#include "Platform/Os/Log.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace {

// A loader block of one pattern: two roles (class 3 with bands 1 and 2 and a requirement,
// class 1), two events, a target-state and a class-count condition.
std::vector<uint8_t> OnePatternSeed() {
    tools::ParamBlockBuilder b(20);
    const size_t e = b.List(12, 1, 64)[0];
    b.U32(e + 16, 1);
    b.F32(e + 44, 4.0f);
    b.F32(e + 48, 1.0f);
    const std::vector<size_t> roles = b.List(e + 20, 2, 24);
    b.U32(roles[0] + 12, 3);
    b.SelfOffset(roles[0] + 16, b.Record({4, 1, 2}));
    b.U16(roles[0] + 18, 2);
    const size_t req = b.List(roles[0] + 20, 1, 20)[0];
    b.U32(req + 12, 1);
    b.U32(roles[1] + 12, 1);
    const std::vector<size_t> events = b.List(e + 12, 2, 48);
    for (size_t k = 0; k < events.size(); ++k) {
        b.U32(events[k] + 12, uint32_t(k));
        b.U32(events[k] + 16, 2 + uint32_t(k));
        b.F32(events[k] + 20, 1.5f * float(k));
    }
    b.U32(b.List(e + 24, 1, 20)[0] + 12, 3);
    const size_t cc = b.List(e + 32, 1, 32)[0];
    b.U32(cc + 20, 2);
    b.SelfOffset(cc + 24, b.Record({4, 0, 5}));
    b.U16(cc + 26, 2);
    b.U32(cc + 28, 3);
    return b.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    std::vector<uint8_t> block(4 + size);
    const uint32_t total = uint32_t(block.size());
    std::memcpy(block.data(), &total, 4);
    if (size != 0) std::memcpy(block.data() + 4, data, size);
    std::vector<CombatPattern> out;
    combatpattern::ReadPatterns(block.data(), 12, "fuzz", out);
    for (const CombatPattern& p : out) {
        if (p.uiRoleCount > CombatPattern::kMaxRoles || p.events.size() > CombatPattern::kMaxEvents ||
            p.conditions.size() > CombatPattern::kMaxConditions) {
            __builtin_trap();
        }
        for (uint32_t r = 0; r < p.uiRoleCount; ++r) {
            const CombatPatternRole& role = p.aRoles[r];
            if (role.uiClass >= 40 || role.uiBandCount > CombatPatternRole::kMaxBands ||
                role.uiRequirementCount > CombatPatternRole::kMaxRequirements) {
                __builtin_trap();
            }
            for (uint32_t b = 0; b < role.uiBandCount; ++b) {
                if (role.aucBands[b] >= CombatPatternRole::kMaxBands) __builtin_trap();
            }
        }
        for (const CombatPatternCondition& c : p.conditions) {
            if (c.eKind == CombatPatternCondition::kKind_ClassCount && c.uiClass >= 40) __builtin_trap();
        }
    }
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_combat_patterns",
        "usage: fuzz_combat_patterns [--runs N] | INPUT...\n"
        "  reads N seeded mutations of pattern loader blocks (default 2000), or each INPUT file once\n",
        2000, 10000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    fuzz::RunMutations({{"one-pattern", OnePatternSeed()}, {"empty", {}}}, runs, 0x9a77e, 8, LLVMFuzzerTestOneInput);
    std::printf("fuzz_combat_patterns: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
