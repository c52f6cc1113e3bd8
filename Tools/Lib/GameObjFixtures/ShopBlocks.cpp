// Parameter blocks of the upgrade shop and the document screens.
#include "Tools/Lib/GameObjFixtures/ShopBlocks.h"

#include <cstring>

#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

namespace {

// Builds the shop, memo and newspaper blocks around one list whose header sits at byte 12, with
// each element's data starting 12 bytes in. Fixed fields are written before the list, and reward
// arrays are appended after it. RecordTable serves the tables whose rows are plain words, and the
// seed function damages copies of all three blocks.
template <size_t N>
std::vector<uint8_t> RecordTable(const std::vector<std::array<uint32_t, N>>& rows, ParamBlockBuilder& b) {
    const std::vector<size_t> at = b.List(12, uint32_t(rows.size()), uint32_t(12 + 4 * N));
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t k = 0; k < N; ++k) b.U32(at[i] + 12 + 4 * k, rows[i][k]);
    }
    return b.Bytes();
}

}  // namespace

std::vector<uint8_t> ShopCategoryBlock(const std::vector<ShopCategory>& categories) {
    ParamBlockBuilder b(16);
    const std::vector<size_t> at = b.List(12, uint32_t(categories.size()), 24);
    for (size_t i = 0; i < categories.size(); ++i) {
        const size_t element = at[i] + 12;
        b.U32(element + 4, categories[i].tabKind);
        b.U32(element + 8, categories[i].category);
        if (!categories[i].rewards.empty()) {
            // Rewards are bare words without a stride word, so this uses Record and writes the
            // count by hand. With three categories the table spans 16 to 88; the first rewards
            // land at 88, a distance of 60 from their field at 28.
            b.SelfOffset(element, b.Record(categories[i].rewards));
            b.U16(element + 2, uint16_t(categories[i].rewards.size()));
        }
    }
    return b.Bytes();
}

std::vector<uint8_t> MemoTableBlock(const std::vector<std::array<uint32_t, 5>>& memos) {
    ParamBlockBuilder b(16);
    return RecordTable(memos, b);
}

std::vector<uint8_t> NewspaperTableBlock(float flipPeriod, float holdTime, const std::vector<std::array<uint32_t, 7>>& papers) {
    // The two floats follow the list header, so the table starts at 24 and the header stores
    // distance 12. Rows of seven words give a stride of 40.
    ParamBlockBuilder b(24);
    b.F32(16, flipPeriod);
    b.F32(20, holdTime);
    return RecordTable(papers, b);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ShopBlockSeeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks = {
        {"shop", WithSizeWord(ShopCategoryBlock({{{1, 2, 3}, 1, 1}, {{4}, 15, 0}, {{}, 4, 1}}))},
        {"memo", WithSizeWord(MemoTableBlock({{1, 2, 3, 20, 4}, {5, 6, 7, 21, 8}}))},
        {"newspaper", WithSizeWord(NewspaperTableBlock(3.0f, 5.0f, {{1, 2, 3, 21, 20, 4, 5}}))}};
    for (const auto& [name, bytes] : blocks) {
        seeds.push_back({name, bytes});
        std::vector<uint8_t> cut = bytes;
        // Removes the last word and half of the one before it, while the size word in front stays
        // unchanged.
        cut.resize(cut.size() - 6);
        seeds.push_back({name + "-cut", cut});
        std::vector<uint8_t> many = bytes;
        // With the size word in place, indices equal block offsets. This is the low byte of the
        // count, so the shop's 3 becomes 127 with no elements added.
        many[14] = 0x7F;  // the count of the array whose header is 12 bytes into the block
        seeds.push_back({name + "-count", many});
    }
    return seeds;
}

}  // namespace tools
