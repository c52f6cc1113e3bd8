// A fixed set of N bits stored in words of type T (bit i in word i / bits-per-word at position
// i mod bits-per-word). Built from a list of members; TestBit of an index at or beyond N is
// false.
#pragma once

#include <cstdint>
#include <initializer_list>

template <class T, uint32_t N>
class BitSetBase {
public:
    static constexpr uint32_t kBitsPerWord = sizeof(T) * 8;
    static constexpr uint32_t kWordCount = (N + kBitsPerWord - 1) / kBitsPerWord;

    constexpr BitSetBase() : maWords{} {}
    constexpr BitSetBase(std::initializer_list<uint32_t> members) : maWords{} {
        for (uint32_t i : members) SetBit(i);
    }

    constexpr bool TestBit(uint32_t i) const {
        return i < N && ((maWords[i / kBitsPerWord] >> (i % kBitsPerWord)) & 1u) != 0;
    }
    constexpr void SetBit(uint32_t i) {
        if (i < N) maWords[i / kBitsPerWord] = T(maWords[i / kBitsPerWord] | T(1u << (i % kBitsPerWord)));
    }
    constexpr void ClearBit(uint32_t i) {
        if (i < N) maWords[i / kBitsPerWord] = T(maWords[i / kBitsPerWord] & T(~T(1u << (i % kBitsPerWord))));
    }
    constexpr const T* Words() const { return maWords; }

private:
    T maWords[kWordCount];
};
