// A parameter block read with bounds, for the breakable props and their debris: fields at byte
// offsets from the block's start (its size word), element lists (u16 self-relative offset and
// count; the table starts with the stride), nested blocks reached through a u16 self-relative
// offset and action lists sent through TriggerUtil. Reads outside the block answer the fallback.
#pragma once

#include <cstdint>
#include <cstring>

#include "Engine/GameLogic/GLArgBlockArray.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

namespace breakables {

class BlockView {
public:
    BlockView() = default;
    // A block whose first word is its size.
    explicit BlockView(const void* block) : mpData(static_cast<const uint8_t*>(block)) {
        if (mpData != nullptr) std::memcpy(&muiSize, mpData, 4);
        if (muiSize < 4) mpData = nullptr, muiSize = 0;
    }
    // `size` bytes at `data` (capped by the size word when that is smaller and not 0).
    BlockView(const void* data, uint32_t size) : mpData(static_cast<const uint8_t*>(data)), muiSize(size) {
        if (mpData == nullptr || muiSize < 4) mpData = nullptr, muiSize = 0;
    }
    const uint8_t* Data() const { return mpData; }
    uint32_t Size() const { return muiSize; }
    bool Has(uint32_t offset, uint32_t bytes) const { return mpData != nullptr && uint64_t(offset) + bytes <= muiSize; }
    uint32_t U32(uint32_t offset, uint32_t fallback) const {
        if (!Has(offset, 4)) return fallback;
        uint32_t v;
        std::memcpy(&v, mpData + offset, 4);
        return v;
    }
    float F32(uint32_t offset, float fallback) const {
        if (!Has(offset, 4)) return fallback;
        float v;
        std::memcpy(&v, mpData + offset, 4);
        return v;
    }
    // The offset of element `index` (with `bytes` bytes) of the list at `offset`, 0 when the list
    // or the element lies outside the block; *count gets the list's count when the header fits.
    uint32_t Element(uint32_t offset, uint32_t index, uint32_t bytes, uint32_t* count) const {
        if (count != nullptr) *count = 0;
        if (!Has(offset, 4)) return 0;
        uint16_t rel = 0, n = 0;
        std::memcpy(&rel, mpData + offset, 2);
        std::memcpy(&n, mpData + offset + 2, 2);
        if (n == 0) return 0;
        const uint64_t table = uint64_t(offset) + rel;
        if (table + 4 > muiSize) return 0;
        if (count != nullptr) *count = n;
        if (index >= n) return 0;
        uint32_t stride = 0;
        std::memcpy(&stride, mpData + table, 4);
        const uint64_t element = table + uint64_t(index) * stride;
        if (element == 0 || element + bytes > muiSize) return 0;
        return uint32_t(element);
    }
    // The count of the plain u32 list at `offset` (u16 self-relative offset, u16 count, then the
    // words without a stride), counting only the words that lie inside the block.
    uint32_t WordCount(uint32_t offset) const {
        if (!Has(offset, 4)) return 0;
        uint16_t rel = 0, n = 0;
        std::memcpy(&rel, mpData + offset, 2);
        std::memcpy(&n, mpData + offset + 2, 2);
        const uint64_t table = uint64_t(offset) + rel;
        uint32_t inside = 0;
        while (inside < n && table + 4 * (uint64_t(inside) + 1) <= muiSize) ++inside;
        return inside;
    }
    // Word `index` of that list (`fallback` outside it).
    uint32_t Word(uint32_t offset, uint32_t index, uint32_t fallback) const {
        if (index >= WordCount(offset)) return fallback;
        uint16_t rel = 0;
        std::memcpy(&rel, mpData + offset, 2);
        return U32(uint32_t(offset + rel + 4 * index), fallback);
    }
    // The position helper block reached through the u16 self-relative offset at `offset`.
    bool Nested(uint32_t offset, uint32_t bytes, ParamDescBlocks::PositionHelperArgs* out) const {
        if (!Has(offset, 2)) return false;
        uint16_t rel = 0;
        std::memcpy(&rel, mpData + offset, 2);
        const uint64_t at = uint64_t(offset) + rel;
        if (rel == 0 || at + bytes > muiSize) return false;
        return ParamDescBlocks::PositionHelperArgs::Read(mpData + at, uint32_t(muiSize - at), *out);
    }
    // The block reached through the u16 self-relative offset at `offset`, bounded by this one's
    // end (empty when the offset is 0 or leads outside).
    BlockView Sub(uint32_t offset) const {
        if (!Has(offset, 2)) return {};
        uint16_t rel = 0;
        std::memcpy(&rel, mpData + offset, 2);
        const uint64_t at = uint64_t(offset) + rel;
        if (rel == 0 || at + 4 > muiSize) return {};
        return BlockView(mpData + at, uint32_t(muiSize - at));
    }
    // Sends the action list whose header lies at `offset`; false when it is empty or outside.
    bool SendList(uint32_t offset) const {
        if (!Has(offset, 4)) return false;
        const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(mpData + offset);
        if (list->GetCount() == 0) return false;
        TriggerUtil::SendActions(*list, nullptr, mpData, mpData + muiSize);
        return true;
    }

private:
    const uint8_t* mpData = nullptr;
    uint32_t muiSize = 0;
};

}  // namespace breakables
