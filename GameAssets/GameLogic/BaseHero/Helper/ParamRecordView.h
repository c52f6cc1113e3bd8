// Bounded reading of generated parameter records: every record and sub-record begins with a
// 12-byte header whose first word is its size; a reference is a 16-bit offset from its own
// position; a list is such an offset and a 16-bit count (records: the stride is the first
// record's size word). Reads past the record or the block answer the fallback; lists are cut
// where the block ends.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace paramrecord {

constexpr uint32_t kHeaderBytes = 12;

// A record inside a block: its fields are read within the record, while references and lists
// may point anywhere inside the block. Every read past either end answers the fallback.
class RecordView {
public:
    RecordView() = default;
    RecordView(const uint8_t* block, uint32_t blockSize, uint32_t at) : mpBlock(block), muiBlockSize(blockSize), muiAt(at) {
        if (mpBlock == nullptr || uint64_t(at) + kHeaderBytes > blockSize) {
            mpBlock = nullptr;
            return;
        }
        uint32_t size = 0;
        std::memcpy(&size, mpBlock + at, 4);
        // A record shorter than its header is absent; one longer than the block is cut.
        if (size < kHeaderBytes) {
            mpBlock = nullptr;
            return;
        }
        muiSize = uint64_t(at) + size > blockSize ? blockSize - at : size;
    }
    // An element of a record list: `size` bytes from `at` (the list's stride).
    RecordView(const uint8_t* block, uint32_t blockSize, uint32_t at, uint32_t size)
        : mpBlock(block), muiBlockSize(blockSize), muiAt(at), muiSize(size) {
        if (mpBlock == nullptr || size < kHeaderBytes || uint64_t(at) + size > blockSize) mpBlock = nullptr, muiSize = 0;
    }
    bool Valid() const { return mpBlock != nullptr; }
    uint32_t At() const { return muiAt; }
    uint32_t Size() const { return muiSize; }
    const uint8_t* Data() const { return mpBlock != nullptr ? mpBlock + muiAt : nullptr; }
    // The enclosing block (its size word first) and its size.
    const uint8_t* Block() const { return mpBlock; }
    uint32_t BlockSize() const { return mpBlock != nullptr ? muiBlockSize : 0; }

    uint32_t U32(uint32_t offset, uint32_t fallback = 0) const {
        if (!Valid() || uint64_t(offset) + 4 > muiSize) return fallback;
        uint32_t v;
        std::memcpy(&v, mpBlock + muiAt + offset, 4);
        return v;
    }
    float F32(uint32_t offset, float fallback = 0.0f) const {
        if (!Valid() || uint64_t(offset) + 4 > muiSize) return fallback;
        float v;
        std::memcpy(&v, mpBlock + muiAt + offset, 4);
        return v;
    }
    // The sub-record a 16-bit self-relative reference at `offset` names (invalid when 0 or
    // outside the block).
    RecordView Ref(uint32_t offset) const {
        if (!Valid() || uint64_t(offset) + 2 > muiSize) return {};
        uint16_t rel = 0;
        std::memcpy(&rel, mpBlock + muiAt + offset, 2);
        if (rel == 0) return {};
        return RecordView(mpBlock, muiBlockSize, muiAt + offset + rel);
    }
    // A list header at `offset`: the table's position in the block and its count, cut to the
    // entries of `stride` bytes that fit in the block.
    bool List(uint32_t offset, uint32_t stride, uint32_t* table, uint32_t* count) const {
        *table = 0, *count = 0;
        if (!Valid() || uint64_t(offset) + 4 > muiSize || stride == 0) return false;
        uint16_t rel = 0, n = 0;
        std::memcpy(&rel, mpBlock + muiAt + offset, 2);
        std::memcpy(&n, mpBlock + muiAt + offset + 2, 2);
        if (n == 0) return false;
        const uint64_t start = uint64_t(muiAt) + offset + rel;
        if (start >= muiBlockSize) return false;
        const uint64_t fit = (muiBlockSize - start) / stride;
        *table = uint32_t(start);
        *count = uint32_t(n < fit ? n : fit);
        return *count != 0;
    }
    // A list of 32-bit numbers.
    std::vector<uint32_t> Numbers(uint32_t offset) const {
        uint32_t table = 0, count = 0;
        std::vector<uint32_t> out;
        if (!List(offset, 4, &table, &count)) return out;
        out.resize(count);
        std::memcpy(out.data(), mpBlock + table, size_t(count) * 4);
        return out;
    }
    // A list of records, the stride being the size word of the first one: each element's view.
    std::vector<RecordView> Records(uint32_t offset) const {
        std::vector<RecordView> out;
        uint32_t table = 0, count = 0;
        if (!List(offset, kHeaderBytes, &table, &count)) return out;
        uint32_t stride = 0;
        std::memcpy(&stride, mpBlock + table, 4);
        if (stride < kHeaderBytes) return out;
        const uint64_t fit = (muiBlockSize - table) / stride;
        if (count > fit) count = uint32_t(fit);
        out.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            RecordView element(mpBlock, muiBlockSize, table + i * stride, stride);
            if (element.Valid()) out.push_back(element);
        }
        return out;
    }

private:
    const uint8_t* mpBlock = nullptr;
    uint32_t muiBlockSize = 0;
    uint32_t muiAt = 0;
    uint32_t muiSize = 0;
};

// The whole block (its size word first) as a record; invalid for null or a short block.
inline RecordView BlockView(const void* block) {
    if (block == nullptr) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    uint32_t size = 0;
    std::memcpy(&size, bytes, 4);
    return RecordView(bytes, size, 0);
}

}  // namespace paramrecord
