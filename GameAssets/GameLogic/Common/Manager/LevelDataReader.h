#pragma once
// Bounded little-endian reads of a level-data parameter block (the game manager's session, act
// and transition tables, the front end's level tables).

#include <cstddef>
#include <cstdint>

struct LevelDataReader {
    const uint8_t* p;
    size_t n;
    bool Has(size_t off, size_t len) const { return p != nullptr && off <= n && len <= n - off; }
    uint16_t U16(size_t off) const { return uint16_t(p[off] | p[off + 1] << 8); }
    uint32_t U32(size_t off) const {
        return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
    }
    // An array header at `at` (u16 self-relative offset to the table, u16 count; the table's
    // first u32 the stride): the table's offset, count and stride once every element of
    // `elementSize` bytes lies inside the block. A lone element's stride is never stepped over,
    // so only arrays of two or more need a stride covering the element.
    bool Array(size_t at, size_t elementSize, size_t& table, uint32_t& count, uint32_t& stride) const {
        if (!Has(at, 4)) return false;
        count = U16(at + 2);
        if (count == 0) {
            stride = 0;
            table = 0;
            return true;
        }
        table = at + U16(at);
        if (!Has(table, 4)) return false;
        stride = U32(table);
        if (stride < elementSize && count > 1) return false;
        const uint64_t last = uint64_t(count - 1) * stride + elementSize;
        return uint64_t(n - table) >= last;
    }
};
