// Seeds of the save-image target: the reference file, a new game's file, a truncated copy, a
// copy with bytes flipped in every slot and a game with a challenge won. Shared by the target's driver and fuzzseeds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Tools/Lib/SaveGolden/SaveImageGolden.h"

namespace tools {

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> SaveImageSeeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    const std::vector<uint8_t> golden = savegolden::HandBuiltFile();
    seeds.emplace_back("golden", golden);
    seeds.emplace_back("new-game", MakeSaveFile(SaveGameData()));
    seeds.emplace_back("truncated", std::vector<uint8_t>(golden.begin(), golden.begin() + 4000));
    std::vector<uint8_t> flipped = golden;
    for (size_t at : {size_t(16 + 24 + 1188), size_t(16 + 3116 + 24 + 96), size_t(16 + 2 * 3116 + 24 + 1820 + 1224),
                      size_t(16 + 20)}) {
        flipped[at] ^= 0xFF;
    }
    seeds.emplace_back("byte-flipped", flipped);
    // A game whose challenge 1 is won with gold: its status and best time, its gold package's
    // two rewards unlocked, three shop rewards not owned.
    SaveGameData won;
    won.aSlots[0].uiEmpty = 0;
    ChallengeManagerSaveData& c = won.aSlots[0].mData.mChallenge;
    for (uint8_t& st : c.auiState) st = 1;
    c.auiState[1] = 5;
    c.auiValue[1] = 872;
    for (uint8_t& r : c.auiRewardState) r = 1;
    c.auiRewardState[20] = c.auiRewardState[21] = 2;
    for (uint8_t& f : c.auiRewardFlags) f = 1;
    c.auiRewardFlags[69] = c.auiRewardFlags[70] = c.auiRewardFlags[71] = 0;
    seeds.emplace_back("challenge-won", MakeSaveFile(won));
    return seeds;
}

}  // namespace tools
