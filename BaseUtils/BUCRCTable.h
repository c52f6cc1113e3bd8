// Sorted tables of {CRC, value} pairs: the entry record, its sort comparison and a lookup.
#pragma once

#include <cstdint>

template <class T, T Invalid>
class BUCRCTable {
public:
    // 8 bytes: the CRC key, then its value.
    struct entry {
        uint32_t uiKey;
        T value;
    };

    // Comparison for the C library's qsort: -1, 0 or 1 by the keys as unsigned numbers.
    static int CRCTableEntryCompare(const void* a, const void* b) {
        uint32_t ka = static_cast<const entry*>(a)->uiKey;
        uint32_t kb = static_cast<const entry*>(b)->uiKey;
        return ka < kb ? -1 : (ka > kb ? 1 : 0);
    }

    // Bisects a table sorted by CRCTableEntryCompare; Invalid when the key is absent.
    static T Find(const entry* entries, uint32_t count, uint32_t key) {
        uint32_t lo = 0, hi = count;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (entries[mid].uiKey < key) lo = mid + 1;
            else hi = mid;
        }
        return (lo < count && entries[lo].uiKey == key) ? entries[lo].value : Invalid;
    }
};
