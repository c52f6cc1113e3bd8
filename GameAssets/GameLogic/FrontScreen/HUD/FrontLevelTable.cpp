/*
 * Turns two resource blocks into vectors of native records and picks the picture element for a
 * save. Each Load function fetches its block by CRC, hands the bytes and their size to the
 * matching Parse function, and logs when the parser returns false. The parsers clear the output
 * first and read through LevelDataReader, so they need no engine and can run on any byte buffer.
 * The returned vectors hold values, with no pointer into the block.
 */
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"

#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"
#include "Platform/Os/Log.h"

namespace {

constexpr size_t kLevelTableAt = 12;
constexpr size_t kLevelTableElementSize = 52;       // fields up to the name at 48
constexpr size_t kLevelGroupElementSize = 28;       // fields up to the level id at 24
constexpr size_t kLevelEntryElementSize = 32;       // fields up to the challenge index at 28
constexpr uint32_t kLevelTableBlockType = 21;

// The pointer returned is the block's own data, not a copy, so the caller only reads it. On every
// null return size stays 0.
const uint8_t* LevelTableBytes(uint32_t crc, size_t& size) {
    size = 0;
    if (gpAPIResource == nullptr) return nullptr;
    const GLParamBlock* block = gpAPIResource->GetParamBlock(gpAPIResource->FindResourceFromCRC(kLevelTableBlockType, crc));
    if (block == nullptr || block->GetData() == nullptr) return nullptr;
    size = block->GetSize();
    return static_cast<const uint8_t*>(block->GetData());
}

}  // namespace

namespace frontlevels {

bool ParseLevelTable(const uint8_t* block, size_t size, std::vector<FrontLevelInfo>& out) {
    out.clear();
    const LevelDataReader r{block, size};
    size_t table;
    uint32_t count, stride;
    // The check covers the minimum element size too, so the reads up to byte 48 below need no test
    // of their own.
    if (!r.Array(kLevelTableAt, kLevelTableElementSize, table, count, stride)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Elements are stepped by the stride stored in the block, not by the constant: with a
        // stride of 64, element 2 starts 128 bytes after the table.
        const size_t e = table + size_t(i) * stride;
        out.push_back({r.U32(e + 12), r.U32(e + 16), r.U32(e + 20), r.U32(e + 24), r.U32(e + 40), r.U32(e + 44),
                       r.U32(e + 48)});
    }
    return true;
}

bool ParseDebugGroups(const uint8_t* block, size_t size, std::vector<FrontDebugGroup>& out) {
    out.clear();
    const LevelDataReader r{block, size};
    size_t table;
    uint32_t count, stride;
    if (!r.Array(kLevelTableAt, kLevelGroupElementSize, table, count, stride)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = table + size_t(i) * stride;
        FrontDebugGroup group;
        group.uiPictureCRC = r.U32(e + 12);
        group.uiNameCRC = r.U32(e + 20);
        group.uiLevelId = r.U32(e + 24);
        size_t entries;
        uint32_t entryCount, entryStride;
        // The group's own array descriptor sits inside the element at byte 16. One bad group drops
        // the groups already parsed, so a caller never sees a partial list.
        if (!r.Array(e + 16, kLevelEntryElementSize, entries, entryCount, entryStride)) {
            out.clear();
            return false;
        }
        for (uint32_t k = 0; k < entryCount; ++k) {
            const size_t x = entries + size_t(k) * entryStride;
            group.entries.push_back({r.U32(x + 12), r.U32(x + 16), r.U32(x + 20), r.U32(x + 24), r.U32(x + 28)});
        }
        out.push_back(std::move(group));
    }
    return true;
}

std::vector<FrontLevelInfo> LoadLevelTable() {
    size_t size;
    const uint8_t* block = LevelTableBytes(kLevelTableCRC, size);
    std::vector<FrontLevelInfo> out;
    // A missing block gives an empty table without a log line; only a refused one is reported.
    if (block != nullptr && !ParseLevelTable(block, size, out))
        VK_LOG("frontend", "level table refused: an array runs past its %zu-byte block", size);
    return out;
}

std::vector<FrontDebugGroup> LoadDebugGroups() {
    size_t size;
    const uint8_t* block = LevelTableBytes(kDebugGroupsCRC, size);
    std::vector<FrontDebugGroup> out;
    if (block != nullptr && !ParseDebugGroups(block, size, out))
        VK_LOG("frontend", "level list refused: an array runs past its %zu-byte block", size);
    return out;
}

int32_t FindPictureElement(const std::vector<FrontLevelInfo>& table, int32_t session, uint32_t checkpoint) {
    if (table.empty()) return -1;
    int32_t best = -1;
    uint32_t bar = table[0].uiStartIndex;
    for (size_t j = 0; j < table.size(); ++j) {
        const FrontLevelInfo& e = table[j];
        // Example: starts 0, 0, 3, 3, 7, where all but element 0 belong to the session, and
        // checkpoint 5. The bar goes from 0 to 3, the second 3 replaces the first because equality
        // passes, 7 is too late, and the result is 3.
        if (int32_t(e.uiLevelIndex) != session || e.uiStartIndex > checkpoint || e.uiStartIndex < bar) continue;
        best = int32_t(j);
        bar = e.uiStartIndex;
    }
    return best;
}

}  // namespace frontlevels
