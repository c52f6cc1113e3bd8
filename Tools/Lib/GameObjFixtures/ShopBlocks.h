// Parameter blocks of the challenge hub's upgrade shop and document screens (the shop's category
// args, the memo table, the newspaper table), for the game ROM, the tests and the fuzz seeds.
// Each answers the block without its size word, as ParamBlockBuilder does (WithSizeWord of
// ComboMovesets.h puts it in front).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct ShopCategory {
    std::vector<uint32_t> rewards;
    uint32_t tabKind = 1;  // 1, 15, 4: tabs 0, 1, 2
    uint32_t category = 1;  // 1 essence, 0 golden
};
std::vector<uint8_t> ShopCategoryBlock(const std::vector<ShopCategory>& categories);

// Per memo: icon texture, picture texture, text string, challenge reward, title string.
std::vector<uint8_t> MemoTableBlock(const std::vector<std::array<uint32_t, 5>>& memos);

// Per newspaper: side A texture, icon texture, side B texture, side B reward, side A reward,
// side A caption, side B caption.
std::vector<uint8_t> NewspaperTableBlock(float flipPeriod, float holdTime,
                                         const std::vector<std::array<uint32_t, 7>>& papers);

// Fuzz seeds: each block, a cut copy and one with an inflated count.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ShopBlockSeeds();

}  // namespace tools
