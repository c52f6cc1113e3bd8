// The game message table: rows in file order and a name lookup by value.
#include "GameAssets/GameLogic/Main/GameMessages.h"

#include <algorithm>
#include <array>

namespace {

constexpr GameMessageInfo kRows[] = {
#define GAME_MESSAGE(name, value, payload, size) {#name, value, size},
#include "GameAssets/GameLogic/Main/GameMessages.def"
#undef GAME_MESSAGE
};
constexpr uint32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Row indices ordered by value, built once at compile time for the binary search.
constexpr std::array<uint16_t, kRowCount> SortedByValue() {
    std::array<uint16_t, kRowCount> order{};
    for (uint32_t i = 0; i < kRowCount; ++i) order[i] = static_cast<uint16_t>(i);
    std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
        return kRows[a].uiValue < kRows[b].uiValue || (kRows[a].uiValue == kRows[b].uiValue && a < b);
    });
    return order;
}
constexpr std::array<uint16_t, kRowCount> kByValue = SortedByValue();

}  // namespace

const GameMessageInfo* GameMessageTable(uint32_t* count) {
    if (count != nullptr) *count = kRowCount;
    return kRows;
}

const char* GameMessageName(uint32_t value) {
    const auto it = std::lower_bound(kByValue.begin(), kByValue.end(), value,
                                     [](uint16_t row, uint32_t v) { return kRows[row].uiValue < v; });
    if (it == kByValue.end() || kRows[*it].uiValue != value) return nullptr;
    return kRows[*it].szName;
}
