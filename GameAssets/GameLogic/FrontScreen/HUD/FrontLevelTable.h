// The front end's level data, read with bounds into native records: the level table (type-21
// block 0x195D6A33: one element per level with its id, list icon, completion bit, picture,
// start checkpoint and name) and the developer level list (block 0x048E2540: groups of entries
// with a package and a checkpoint each). Both tables sit in a GLArgBlockArray at byte 12 of
// their block; a table whose array or elements run past the block, or whose stride is shorter
// than the fields read, is refused whole (empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FrontLevelInfo {
    uint32_t uiLevelId = 0;
    uint32_t uiIconCRC = 0;
    uint32_t uiLevelIndex = 0;
    uint32_t uiPictureCRC = 0;
    uint32_t uiStartSection = 0;
    uint32_t uiStartIndex = 0;
    uint32_t uiNameCRC = 0;
};

struct FrontDebugEntry {
    uint32_t uiPackage = 0xFFFFFFFFu;  // -1: no entry
    uint32_t uiSection = 0;
    uint32_t uiIndex = 0;
    uint32_t uiNameCRC = 0;
    uint32_t uiChallenge = 0;
};

struct FrontDebugGroup {
    uint32_t uiPictureCRC = 0;
    uint32_t uiNameCRC = 0;
    uint32_t uiLevelId = 0;
    std::vector<FrontDebugEntry> entries;
};

namespace frontlevels {

constexpr uint32_t kLevelTableCRC = 0x195D6A33u;
constexpr uint32_t kDebugGroupsCRC = 0x048E2540u;
constexpr uint32_t kLevelCount = 17;  // the levels the game counts as completable

bool ParseLevelTable(const uint8_t* block, size_t size, std::vector<FrontLevelInfo>& out);
bool ParseDebugGroups(const uint8_t* block, size_t size, std::vector<FrontDebugGroup>& out);

// The level table of the loaded data (empty when missing or refused; refusals are logged on
// the `frontend` channel).
std::vector<FrontLevelInfo> LoadLevelTable();
std::vector<FrontDebugGroup> LoadDebugGroups();

// The element whose picture stands for a save reached at `checkpoint` of `session`: among the
// elements of that session whose start checkpoint is not after `checkpoint`, the latest start
// (ties to the later element); element 0's start is the bar a match must reach. -1 when none
// matches (always for an empty table).
int32_t FindPictureElement(const std::vector<FrontLevelInfo>& table, int32_t session, uint32_t checkpoint);

}  // namespace frontlevels
