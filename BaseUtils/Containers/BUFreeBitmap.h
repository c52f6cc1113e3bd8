// The free entries of a fixed table as a three-level bitmap: the lowest free entry in constant
// time, whatever the table size.
#pragma once

#include <bit>
#include <cstdint>

// Bit i of level 0 is set while entry i is free; a level-1 bit is set while its level-0 word
// has a set bit, and a level-2 bit likewise for level 1. No lock: the owner serialises access.
template <unsigned N>
class BUFreeBitmap {
    static constexpr unsigned kWords0 = (N + 63) / 64;
    static constexpr unsigned kWords1 = (kWords0 + 63) / 64;
    static_assert(N > 0 && kWords1 <= 64, "at most 262,144 entries");

public:
    // Every entry free.
    BUFreeBitmap() {
        for (unsigned w = 0; w < kWords0; ++w) {
            const unsigned bits = N - w * 64 < 64 ? N - w * 64 : 64;
            muiLevel0[w] = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
        }
        for (unsigned w = 0; w < kWords1; ++w) {
            const unsigned bits = kWords0 - w * 64 < 64 ? kWords0 - w * 64 : 64;
            muiLevel1[w] = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
        }
        muiLevel2 = kWords1 == 64 ? ~uint64_t(0) : (uint64_t(1) << kWords1) - 1;
    }

    // The lowest free entry; N when none is free.
    unsigned FindLowestFree() const {
        if (!muiLevel2) return N;
        const unsigned w1 = unsigned(std::countr_zero(muiLevel2));
        const unsigned w0 = w1 * 64 + unsigned(std::countr_zero(muiLevel1[w1]));
        return w0 * 64 + unsigned(std::countr_zero(muiLevel0[w0]));
    }

    bool IsFree(unsigned i) const { return (muiLevel0[i / 64] >> (i % 64)) & 1u; }

    // Marks entry i (below N) taken.
    void SetUsed(unsigned i) {
        const unsigned w0 = i / 64, w1 = w0 / 64;
        muiLevel0[w0] &= ~(uint64_t(1) << (i % 64));
        if (muiLevel0[w0]) return;
        muiLevel1[w1] &= ~(uint64_t(1) << (w0 % 64));
        if (!muiLevel1[w1]) muiLevel2 &= ~(uint64_t(1) << w1);
    }

    // Marks entry i (below N) free.
    void SetFree(unsigned i) {
        const unsigned w0 = i / 64, w1 = w0 / 64;
        muiLevel0[w0] |= uint64_t(1) << (i % 64);
        muiLevel1[w1] |= uint64_t(1) << (w0 % 64);
        muiLevel2 |= uint64_t(1) << w1;
    }

private:
    uint64_t muiLevel0[kWords0];
    uint64_t muiLevel1[kWords1];
    uint64_t muiLevel2;
};
