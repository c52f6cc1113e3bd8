// Seeds of fuzz_logic_params: parameter blocks as level data gives them (a few words, a float, a
// long block) for the fuzz target's driver and the seed corpus (fuzzseeds).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
        {"trigger", [] {
             tools::TriggerBlock b;
             b.name = "Seed";
             b.mode = 2;
             b.param = 6;
             b.enterActions = {{0x1234u, 0xFDB1B17Du, {1, 2}}};
             b.enterMessages = {{0x1234u, 0x705598E1u, {3}}};
             return b.Bytes();
         }()},
    };
}

}  // namespace tools
