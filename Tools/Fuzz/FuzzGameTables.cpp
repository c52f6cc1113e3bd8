// Fuzz target: arbitrary bytes as one of the game manager's level-data blocks (game sessions with
// their hidden collectibles, acts, level transitions), read by all three readers, then the
// session and act lookups over what was read; and as each of the challenge manager's data blocks
// (the challenge table, its own block, the maps and the essence table), then its table fills;
// and as the front end's level table and developer level list; and as the challenge hub's shop
// category args, memo table and newspaper table. With libFuzzer (the sanitizer build) it is a
// libFuzzer target; otherwise a driver over seeded mutations of the seeds (--runs N) or each INPUT
// file once.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/DocumentScreens.h"
#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/HUDUpgradeBase.h"
#include "Tools/Lib/GameObjFixtures/ShopBlocks.h"
#include "Tools/Fuzz/FuzzDriver.h"

namespace {

// A block: size word, two header words, the array header at 12, then `count` elements of
// `stride` bytes whose words are filled from `words` (an element's word k at byte 4 k).
std::vector<uint8_t> Block(uint32_t count, uint32_t stride, const std::vector<std::vector<uint32_t>>& words) {
    std::vector<uint8_t> b(16 + 4 + size_t(count) * stride, 0);
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[12] = 4;  // table 4 bytes after the header
    b[14] = uint8_t(count);
    put32(16, stride);
    for (uint32_t e = 0; e < count && e < words.size(); ++e) {
        for (size_t k = 0; k < words[e].size(); ++k) put32(16 + size_t(e) * stride + 4 * k, words[e][k]);
    }
    put32(0, uint32_t(b.size()));
    return b;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = tools::ShopBlockSeeds();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> level = {
        {"sessions", Block(3, 32, {{0, 0, 0, 0, 0, 2, 0, 100}, {0, 0, 0, 1, 0, 10, 0, 101}, {0, 0, 0, 2, 0, 20, 0, 102}})},
        {"acts", Block(3, 20, {{0, 0, 0, 0, 2}, {0, 0, 0, 1, 20}, {0, 0, 0, 2, 150}})},
        {"transitions", Block(2, 32, {{0, 0, 0, 1, 2, 3, 40, 7}, {0, 0, 0, 2, 5, 0, 0, 0}})},
        {"challenges", Block(2, 84, {{0, 0, 0, 1, 10, 0, 1, 1, 0, 0, 14, 11, 10, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 0, 7},
                                     {0, 0, 0, 69, 10, 0, 2, 5, 0, 6, 3, 2, 1}})},
        {"costume map", Block(2, 20, {{0, 0, 0, 13, 20}, {0, 0, 0, 14, 174}})},
        {"front levels", Block(2, 52, {{0, 0, 0, 1, 0x11, 0, 0x21, 0, 0, 0, 10, 1, 0x31},
                                       {0, 0, 0, 2, 0x12, 1, 0x22, 0, 0, 0, 20, 5, 0x32}})},
        {"debug level groups", Block(1, 28, {{0, 0, 0, 0x21, 0, 0x31, 1}})},
    };
    seeds.insert(seeds.begin(), level.begin(), level.end());
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    const std::vector<uint8_t> in(data, data + size);
    GameManager::ResetStatics();
    GameManager::SetDataTables(in.data(), in.size(), in.data(), in.size(), in.data(), in.size());
    for (int32_t c = -2; c < 182; c += 3) (void)GameManager::GetCheckpointSession(c);
    for (int32_t s = -1; s < 18; ++s) (void)GameManager::GetSessionAct(s);
    // The challenge manager's tables over the same bytes, then its table fills and lookups.
    ChallengeManager::ResetStatics();
    ChallengeManager::Tables& t = ChallengeManager::smTables;
    (void)ChallengeManager::ParseChallengeDescTable(in.data(), in.size(), t.challenges);
    (void)ChallengeManager::ParseRecordMap(in.data(), in.size(), t.costumeMap);
    (void)ChallengeManager::ParseValueMap(in.data(), in.size(), t.movieMap);
    (void)ChallengeManager::ParseVelkarEssenceTable(in.data(), in.size(), t.statusPayouts, t.packagePayouts);
    // The collectibles' reward lookup and nested blocks over the same bytes.
    const collectible::View view(in.data(), uint32_t(in.size()));
    for (int32_t act = -1; act < 4; ++act) {
        uint32_t counts[4];
        bool launch = false;
        (void)collectible::FindReward(view, act, 0x69724254u, counts, launch);
    }
    for (uint32_t off = 0; off < 64; off += 4) (void)view.Nested(off).U32(12);
    ChallengeManager::OwnBlock own;
    (void)ChallengeManager::ParseOwnBlock(in.data(), in.size(), own);
    ChallengeManager::InitializeRewards(own);
    ChallengeManager::InitializeChallenges(t.challenges);
    ChallengeManager::InitializeChallengesReward(own);
    for (uint32_t k = 0; k < 200; k += 7) {
        (void)ChallengeManager::IsCompletedCostume(k);
        (void)ChallengeManager::IsCompletedMovie(k);
        uint32_t args[3];
        (void)ChallengeManager::ProgressionArgs(k, args);
        ChallengeInfo info;
        ChallengeManager::GetChallengeInfo(k, info);
        (void)ChallengeManager::GetReward(info, k % 4, (k + 1) % 4);
    }
    // The front end's level table and developer level list over the same bytes.
    std::vector<FrontLevelInfo> levels;
    (void)frontlevels::ParseLevelTable(in.data(), in.size(), levels);
    for (uint32_t c = 0; c < 40; c += 3) (void)frontlevels::FindPictureElement(levels, int32_t(c % 5) - 1, c);
    std::vector<FrontDebugGroup> groups;
    (void)frontlevels::ParseDebugGroups(in.data(), in.size(), groups);
    // The challenge hub's shop and document tables over the same bytes.
    std::vector<RewardCategoryArgs> categories;
    (void)ParseRewardCategoryArgs(in.data(), in.size(), categories);
    std::vector<docscreen::MemoRecord> memos;
    (void)docscreen::ParseMemoTable(in.data(), in.size(), memos);
    docscreen::NewspaperTable papers;
    (void)docscreen::ParseNewspaperTable(in.data(), in.size(), papers);
    if (memos.size() > docscreen::kMaxMemos || papers.papers.size() > docscreen::kMaxNewspapers) __builtin_trap();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_game_tables",
        "usage: fuzz_game_tables [--runs N] | INPUT...\n"
        "  reads N seeded mutations of the seed level-data blocks (default 2000), or each INPUT file\n"
        "  once, as the game manager's session, act and level-transition tables\n",
        2000, 10000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    const auto seeds = Seeds();
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.second.data(), s.second.size());
    fuzz::RunMutations(seeds, runs, 0x7AB1, 8, LLVMFuzzerTestOneInput);
    std::printf("fuzz_game_tables: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
