// The tendril boss's parameter block, for the game ROM, the tests, the fuzz seeds and the
// benchmark: the block without its size word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct TharnArgs {
    uint32_t uiStageType = 1;
    uint32_t uiHealth = 300;
    float fWalkNormal = 1.0f, fWalkFar = 2.5f;
    float fPreGrabHold = 1.0f, fFarDist = 14.0f, fNearDist = 8.0f, fFarTime = 4.0f;
    struct Phase {
        uint32_t uiPursuit;
        std::vector<uint32_t> codes;
    };
    std::vector<Phase> phases = {{2, {1, 3}}, {0, {0}}, {0, {0}}, {0, {}}};
    struct Tendril {
        std::string name;
        uint32_t uiHits;
    };
    std::vector<Tendril> tendrils = {{"TharnTendril0", 3}, {"TharnTendril1", 3}, {"TharnTendril2", 3}, {"TharnTendril3", 3}};
    std::vector<std::string> points = {"TharnPointA", "TharnPointB"};
    // One action (kAction_Activate to the named object) in the first-hit-while-electrocuted and
    // grab-missed lists when set.
    std::string actionTarget;
};

std::vector<uint8_t> TharnArgsBlock(const TharnArgs& args);

}  // namespace tools
