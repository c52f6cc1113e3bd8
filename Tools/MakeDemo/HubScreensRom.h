// The challenge hub's upgrade shop, memo and newspaper screens (package 8 of the front-end ROM):
// the shop's three tabs of essence and golden upgrades, its list, selection panel and counters;
// the memo table with its pictures and texts; the newspaper table with its two-sided pages and
// captions; the windows, textures, strings and blocks they read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace hubscreens {

// The shop's rewards: tab 0 sells three essence upgrades (the second needs the first), tab 1 two
// golden ones (the second needs the first).
constexpr uint32_t kEssenceRewards[3] = {69, 70, 71};
constexpr uint32_t kGoldenRewards[2] = {62, 72};
constexpr uint32_t kGoldenPrices[2] = {1, 5};
// The memos' challenge rewards: the first unlocked by the challenge run's gold package.
constexpr uint32_t kMemoRewards[3] = {20, 72, 73};

struct HubScreensData {
    std::vector<huddemo::PlainWindow> windows;
    std::vector<std::pair<uint32_t, std::u16string>> strings;
    std::vector<tools::PakStreamedEntry> textures;
    std::vector<tools::NamedParamBlock> blocks;
    std::vector<tools::PakGameObj> objects;
    std::vector<const char*> classes;
};

// The shop's, the memo screen's and the newspaper screen's data for the hub's package.
HubScreensData ShopAndMemo();

// The game HUD's part: the shop list's text styles (their colours tint the pulse).
void AddHubHudData(huddemo::GameHudData& hud);

// The shop rewards' names, for the main package: the challenge manager resolves them as that
// package starts, before the front end has loaded any other string.
std::vector<std::pair<uint32_t, std::u16string>> RewardNames();

// The name string CRC of a shop reward.
uint32_t RewardNameCRC(uint32_t reward);

}  // namespace hubscreens
