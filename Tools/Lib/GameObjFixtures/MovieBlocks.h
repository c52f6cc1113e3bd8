// Parameter blocks of the game's movie player (MoviePlayer), for the game ROM, the tests, the
// logic sandbox and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

struct MovieEntry {
    uint32_t id = 0;
    std::string file;              // under "video\" in the ROM, without extension
    uint32_t subtitleCRC = 0;      // the subtitle string's name CRC; 0 none
    float kept = 1.5f;
    std::vector<ParamBlockBuilder::Action> endActions;
    std::vector<ParamBlockBuilder::Action> playActions;
    std::vector<ParamBlockBuilder::Action> stopActions;
    std::vector<ParamBlockBuilder::Action> preparedActions;
};

// The player's block listing `movies` (without its size word).
std::vector<uint8_t> MoviePlayerBlock(const std::vector<MovieEntry>& movies);
// The movies of the game ROM: the three logos (ids 0 to 2) and the cinema (5, subtitled by
// DemoCinemaSub).
std::vector<MovieEntry> GameMovies();

}  // namespace tools
