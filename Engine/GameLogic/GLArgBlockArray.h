// An array of records inside a parameter block, read in place: a u16 offset to the element
// table (counted from the header's own address) and a u16 count; the table starts with the u32
// element stride, and element i begins at table + i x stride.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <class T>
class GLArgBlockArray {
public:
    uint16_t GetCount() const { return muiCount; }

    // The element stride in bytes; 0 for an empty array.
    uint32_t GetStride() const {
        if (muiCount == 0) return 0;
        uint32_t stride;
        std::memcpy(&stride, Table(), sizeof(stride));
        return stride;
    }

    // The start of element i; null when i is not below the count.
    const uint8_t* GetElementData(uint32_t i) const {
        if (i >= muiCount) return nullptr;
        return Table() + size_t(i) * GetStride();
    }
    // Element i as a record (the blob keeps no alignment, so it is copied out); false when i is
    // not below the count.
    bool GetElement(uint32_t i, T& out) const {
        const uint8_t* p = GetElementData(i);
        if (p == nullptr) return false;
        std::memcpy(&out, p, sizeof(T));
        return true;
    }

    // True when the header, the stride word and every element of sizeof(T) bytes lie inside
    // [begin, end): the check to make before reading an array of an untrusted blob.
    bool IsInside(const void* begin, const void* end) const {
        const uint8_t* b = static_cast<const uint8_t*>(begin);
        const uint8_t* e = static_cast<const uint8_t*>(end);
        const uint8_t* self = reinterpret_cast<const uint8_t*>(this);
        if (self < b || e - self < ptrdiff_t(sizeof(*this))) return false;
        if (muiCount == 0) return true;
        const uint8_t* table = Table();
        if (table < b || e - table < ptrdiff_t(sizeof(uint32_t))) return false;
        const uint64_t last = uint64_t(muiCount - 1) * GetStride() + sizeof(T);
        return uint64_t(e - table) >= last;
    }

    // The address a u16 self-relative offset field points at (an element's argument block).
    static const uint8_t* ResolveSelfOffset(const void* field) {
        uint16_t offset;
        std::memcpy(&offset, field, sizeof(offset));
        return static_cast<const uint8_t*>(field) + offset;
    }

private:
    const uint8_t* Table() const { return reinterpret_cast<const uint8_t*>(this) + muiOffset; }

    uint16_t muiOffset;
    uint16_t muiCount;
};
