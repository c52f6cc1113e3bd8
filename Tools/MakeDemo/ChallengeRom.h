// The game ROM's challenge data: the challenge description table and the essence payout table
// (parameter-block resources of the main package), the challenge manager's own block (the shop's
// rewards, the challenge rewards and the reward packages) and the level's four control templates.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace challengerom {

// The one challenge of the arena: A to B, from checkpoint A (its index), limits in seconds.
constexpr uint32_t kChallenge = 1;
constexpr uint32_t kStartCheckpoint = 1;
constexpr uint32_t kLimits[3] = {14, 11, 10};
constexpr uint32_t kGoldPackage = 7;
constexpr uint32_t kGoldRewards[2] = {20, 21};
constexpr uint32_t kTitleCRC = 0x5E1E2D03u;     // "A TO B"
constexpr uint32_t kSubtitleCRC = 0x5E1E2D04u;  // "RUN FROM A TO B"
// The shop's three rewards (the others are owned from the start and priced at nothing).
constexpr uint32_t kShopRewards[3] = {69, 70, 71};

// ChallengeDescTable, VelkarEssenceTable and the reward maps (the gallery's figure map only for
// the front-end ROM).
std::vector<tools::NamedParamBlock> ChallengeTables(bool frontEnd);
// The manager's own block.
std::vector<uint8_t> ChallengeManagerBlock();
// The control templates (level 10), found by their name CRCs.
void AddChallengeControls(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace challengerom
