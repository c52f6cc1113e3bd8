// The game ROM's challenge data.
#include "Tools/MakeDemo/ChallengeRom.h"

#include <string>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/MakeDemo/EnemyHitsArea.h"
#include "Tools/MakeDemo/HubScreensRom.h"
#include "Tools/MakeDemo/TreasureArea.h"

namespace challengerom {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A value array's header at `field` pointing at `values` appended to the block.
void ValueArray(tools::ParamBlockBuilder& b, size_t field, const std::vector<uint32_t>& values) {
    if (values.empty()) return;
    const size_t at = b.Record(values);
    b.SelfOffset(field, at);
    b.U16(field + 2, uint16_t(values.size()));
}

// A record array at `field` of records of `words` (each element: 12 header bytes, then them).
std::vector<size_t> Records(tools::ParamBlockBuilder& b, size_t field, uint32_t count, uint32_t words) {
    std::vector<size_t> at = b.List(field, count, 12 + 4 * words);
    for (size_t& a : at) a += 12;
    return at;
}

}  // namespace

std::vector<tools::NamedParamBlock> ChallengeTables(bool frontEnd) {
    std::vector<tools::NamedParamBlock> blocks;
    {
        tools::ParamBlockBuilder b(16);
        // Challenge 1, then challenges 2 and 3 (locked until challenge 1 opens them on the map;
        // no checkpoint of their own).
        const std::vector<size_t> r = Records(b, 12, 3, 18);
        const uint32_t words[18] = {kChallenge, 90, 0, kStartCheckpoint, 1, 0, 0, kLimits[0], kLimits[1], kLimits[2],
                                    kTitleCRC, kSubtitleCRC, kNone, kNone, kNone, kNone, 0, kGoldPackage};
        for (uint32_t w = 0; w < 18; ++w) b.U32(r[0] + 4 * w, words[w]);
        for (uint32_t c = 2; c <= 3; ++c) {
            const uint32_t more[18] = {c, 90, 0, kNone, 1, 0, c == 2 ? 1u : 4u, 20, 15, 10,
                                       kTitleCRC, kSubtitleCRC, kNone, kNone, kNone, kNone, 0, 0};
            for (uint32_t w = 0; w < 18; ++w) b.U32(r[c - 1] + 4 * w, more[w]);
        }
        blocks.push_back({"ChallengeDescTable", ChallengeManager::kChallengeDescTableCRC, b.Bytes()});
    }
    {
        // Statuses 3, 4 and 5 pay 50, 100 and 200 essences and 0, 1 and 2 golden collectibles;
        // no package type pays anything. The one essence table also holds the enemies' drops.
        tools::ParamBlockBuilder b(36);
        enemyhits::AddEssenceRecords(b);
        treasure::AddRewardActs(b);
        const std::vector<size_t> r = Records(b, 20, 3, 3);
        const uint32_t rows[3][3] = {{3, 50, 0}, {4, 100, 1}, {5, 200, 2}};
        for (uint32_t i = 0; i < 3; ++i) {
            for (uint32_t w = 0; w < 3; ++w) b.U32(r[i] + 4 * w, rows[i][w]);
        }
        blocks.push_back({"VelkarEssenceTable", ChallengeManager::kVelkarEssenceTableCRC, b.Bytes()});
    }
    {
        // The costume reward map: the gallery's costume 6 is locked behind challenge reward 60
        // (bought with a costume key), 13 behind 61 (hidden while locked); the other costumes
        // are not mapped (available).
        tools::ParamBlockBuilder b(16);
        const std::vector<size_t> r = Records(b, 12, 2, 2);
        b.U32(r[0], 6);
        b.U32(r[0] + 4, 60);
        b.U32(r[1], 13);
        b.U32(r[1] + 4, 61);
        blocks.push_back({"CostumeRewardMap", ChallengeManager::kCostumeRewardMapCRC, b.Bytes()});
    }
    {
        // The gallery's movies by movie id: the cinema (5) behind the gold package's first reward,
        // the first two logo cards behind rewards of their own (playing a movie unlocks its
        // reward, so the logos at power-on open them); the rest unmapped (174).
        tools::ParamBlockBuilder b(16);
        ValueArray(b, 12, {70, 71, 174, 174, 174, kGoldRewards[0]});
        blocks.push_back({"MovieRewardMap", ChallengeManager::kMovieRewardMapCRC, b.Bytes()});
    }
    {
        // The gallery's four concept pictures: the first two behind the gold package's rewards,
        // the other two behind rewards nothing gives.
        tools::ParamBlockBuilder b(16);
        ValueArray(b, 12, {kGoldRewards[0], kGoldRewards[1], 72, 73});
        blocks.push_back({"ConceptArtRewardMap", ChallengeManager::kConceptArtRewardMapCRC, b.Bytes()});
    }
    if (frontEnd) {
        // The gallery's three action figures: two behind the gold package's rewards, the third
        // behind a reward nothing gives. Only the front-end ROM has the gallery: in the game ROM
        // the same resource is the enemies' figure table of the hits yard (a record list).
        tools::ParamBlockBuilder b(16);
        ValueArray(b, 12, {kGoldRewards[0], kGoldRewards[1], 74});
        blocks.push_back({"ActionFigureRewardMap", ChallengeManager::kActionFigureRewardMapCRC, b.Bytes()});
    }
    return blocks;
}

std::vector<uint8_t> ChallengeManagerBlock() {
    tools::ParamBlockBuilder b(28);
    // Rewards: record 0 (skipped), then rewards 1 to 75. The shop's three are priced in essence
    // (type 2) on the first tab, its two golden ones on the second; every other one is owned from
    // the start (price code -2) and applies nothing (type 12).
    const std::vector<size_t> r = Records(b, 12, 76, 11);
    std::vector<std::pair<size_t, std::string>> names;
    for (uint32_t reward = 1; reward < 76; ++reward) {
        const size_t o = r[reward];
        uint32_t shop = 3;
        for (uint32_t s = 0; s < 3; ++s) {
            if (kShopRewards[s] == reward) shop = s;
        }
        const uint32_t prices[3] = {50, 100, 200};
        // The shop's two golden upgrades (the second needs the first).
        uint32_t golden = 2;
        for (uint32_t g = 0; g < 2; ++g) {
            if (hubscreens::kGoldenRewards[g] == reward) golden = g;
        }
        const bool named = shop < 3 || golden < 2;
        b.U32(o, named ? hubscreens::RewardNameCRC(reward) : kNone);
        b.U32(o + 4, kNone);
        b.U32(o + 8, named ? 2 : 12);
        b.U32(o + 12, shop < 3 ? prices[shop] : golden < 2 ? hubscreens::kGoldenPrices[golden] : uint32_t(-2));
        b.U32(o + 16, reward);
        // The second essence upgrade needs the first, and so does the second golden one.
        b.U32(o + 20, reward == kShopRewards[1] ? kShopRewards[0] : golden == 1 ? hubscreens::kGoldenRewards[0] : 0);
        b.U32(o + 24, shop < 3 ? 1u : golden < 2 ? 15u : 0u);
        b.U32(o + 28, kNone);
        b.U32(o + 36, kNone);
        b.U32(o + 40, 0);
        if (shop < 3) {
            static const char* const kNames[3] = {"WEB STRIKE", "QUICK ZIP", "IRON GRIP"};
            names.emplace_back(o + 32, kNames[shop]);
        }
    }
    // The gold package's two challenge rewards (type 0: gallery items).
    const std::vector<size_t> cr = Records(b, 16, 2, 3);
    for (uint32_t i = 0; i < 2; ++i) {
        b.U32(cr[i], kGoldRewards[i]);
        b.U32(cr[i] + 4, kNone);
        b.U32(cr[i] + 8, 0);
    }
    // Package 7 (type 0) lists rewards 20 and 21.
    const std::vector<size_t> pk = Records(b, 24, 1, 11);
    b.U32(pk[0], kGoldPackage);
    b.U32(pk[0] + 4, 0);
    b.U32(pk[0] + 8, kNone);
    b.U32(pk[0] + 12, kNone);
    b.U32(pk[0] + 20, 1);  // one costume key (the gallery's costumes page spends it)
    b.U32(pk[0] + 24, uint32_t(-1));
    b.U32(pk[0] + 36, kNone);
    b.U32(pk[0] + 40, kNone);
    ValueArray(b, pk[0] + 16, {kGoldRewards[0], kGoldRewards[1]});
    // The shop rewards' name texts.
    for (const auto& [field, text] : names) {
        const size_t at = b.Size();
        b.Text(at, text, (text.size() + 4) & ~size_t(3));
        b.SelfOffset(field, at);
    }
    return b.Bytes();
}

void AddChallengeControls(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const struct {
        const char* name;
        const char* className;
        uint32_t crc;
    } templates[] = {{"TimerChallengeTemplate", "TimerChallengeControl", 0x0DFB0B57u},
                     {"HitChallengeTemplate", "MinimizeHitChallengeControl", 0x14C3B74Cu},
                     {"ComboChallengeTemplate", "ComboChallengeControl", 0x4F1A323Du},
                     {"CollectibleChallengeTemplate", "CollectibleChallengeControl", 0xB3C889C5u}};
    for (const auto& t : templates) {
        classes.push_back(tools::LogicResource(t.className));
        tools::PakGameObj o;
        o.name = t.name;
        o.crc = t.crc;
        o.hasLogic = true;
        o.logic.className = t.className;
        objects.push_back(o);
    }
}

}  // namespace challengerom
