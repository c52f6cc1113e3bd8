// Dialog resources as level data holds them (a parameter block of type 21): the lines with
// their voice-over, speaker, bone, delays, TV flag and action lists, the chance and the TV
// resource. Used by the demo-data maker, the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"

namespace tools {

struct DialogBlock {
    struct Line {
        uint32_t voCRC = 0xFFFFFFFFu;
        uint32_t boneCRC = 0xFFFFFFFFu;
        uint32_t speakerCRC = 0xFFFFFFFFu;
        float minDelay = 0.0f, maxDelay = 0.0f;
        bool onTV = false;
        TriggerActions play, end;
        uint32_t animCRC = 0xFFFFFFFFu;
    };
    std::vector<Line> lines;
    float chance = 1.0f;
    uint32_t tvCRC = 0xFFFFFFFFu;
    // The block without its size word.
    std::vector<uint8_t> Bytes() const;
};

}  // namespace tools
