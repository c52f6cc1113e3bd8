// Bounds-checked reads from a parameter block (its first word is its size): plain words, record
// arrays and value arrays by their 4-byte headers, and texts by self-relative offsets. A read
// that would run past the block answers false and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"

// A parameter block read through bounds-checked accessors (offsets count from its size word).
class ParamBlockReader {
public:
    ParamBlockReader(const uint8_t* p, size_t n) : mp(p), mn(p != nullptr ? n : 0) {}
    bool U32(size_t off, uint32_t& v) const {
        if (off > mn || mn - off < 4) return false;
        v = uint32_t(mp[off]) | uint32_t(mp[off + 1]) << 8 | uint32_t(mp[off + 2]) << 16 | uint32_t(mp[off + 3]) << 24;
        return true;
    }
    bool U16(size_t off, uint32_t& v) const {
        if (off > mn || mn - off < 2) return false;
        v = uint32_t(mp[off]) | uint32_t(mp[off + 1]) << 8;
        return true;
    }
    // A record array whose header is at `field`: the offset of each record's word 0 (12 bytes
    // into its element) for records of at least `words` words; false when the header, the
    // stride or a record runs past the block, or the stride is too short for the words.
    bool Records(size_t field, uint32_t words, std::vector<size_t>& out) const {
        out.clear();
        uint32_t rel = 0, count = 0, stride = 0;
        if (!U16(field, rel) || !U16(field + 2, count)) return false;
        if (count == 0) return true;
        const size_t table = field + rel;
        if (!U32(table, stride)) return false;
        if (stride < 12 + 4 * words) return false;
        const uint64_t end = uint64_t(table) + 12 + uint64_t(count - 1) * stride + 4ull * words;
        if (end > mn) return false;
        for (uint32_t i = 0; i < count; ++i) out.push_back(table + 12 + size_t(i) * stride);
        return true;
    }
    // A value array whose header is at `field`: its values; false when they run past the block.
    bool Values(size_t field, std::vector<uint32_t>& out) const {
        out.clear();
        uint32_t rel = 0, count = 0;
        if (!U16(field, rel) || !U16(field + 2, count)) return false;
        const size_t at = field + rel;
        if (count != 0 && (uint64_t(at) + 4ull * count > mn)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t v = 0;
            U32(at + 4 * i, v);
            out.push_back(v);
        }
        return true;
    }
    // The text a u16 self-relative offset at `field` points to, cut at 31 characters and at the
    // block's end.
    void Text(size_t field, char (&out)[32]) const {
        std::memset(out, 0, sizeof out);
        uint32_t rel = 0;
        if (!U16(field, rel) || rel == 0) return;
        const size_t at = field + rel;
        for (size_t i = 0; i < 31 && at + i < mn && mp[at + i] != 0; ++i) out[i] = char(mp[at + i]);
    }

private:
    const uint8_t* mp;
    size_t mn;
};

// A parameter block resource's (type 21) data with its size word, or null when it is not loaded.
inline const uint8_t* FindParamBlockResource(uint32_t crc, size_t& size) {
    constexpr uint32_t kParamBlockType = 21;
    size = 0;
    if (gpAPIResource == nullptr) return nullptr;
    const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kParamBlockType, crc);
    if (r == 0xFFFFFFFFu) return nullptr;
    GLParamBlock* pb = gpAPIResource->GetParamBlock(r);
    if (pb == nullptr || pb->GetData() == nullptr) return nullptr;
    size = pb->GetSize();
    return static_cast<const uint8_t*>(pb->GetData());
}
