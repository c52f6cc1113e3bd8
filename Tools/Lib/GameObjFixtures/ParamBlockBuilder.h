// A builder of game parameter blocks with lists: fields at byte offsets counted from the block's
// start (its size word, then two header words), lists of elements (a u16 offset and count
// header; the table starting with the element stride, whose first element shares that word) and
// records reached through u16 self-relative offsets, such as trigger actions. Bytes() gives the
// block without its size word, as PakParamBlock::Blob and the logic sandbox take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class PakWriter;

// A parameter-block resource (type 21) of a library: its name (its CRC names it unless crc is
// set) and the block without its size word.
struct NamedParamBlock {
    std::string name;
    uint32_t crc = 0;
    std::vector<uint8_t> bytes;
};
// Writes a parameter-block library (chunk 50), the blocks' identifiers counting from firstId.
void WriteParamBlockLibrary(PakWriter& w, const std::vector<NamedParamBlock>& blocks, uint32_t firstId);

class ParamBlockBuilder {
public:
    // A block whose fields end at `fieldsEnd` (from the block's start) and whose type word is
    // `typeCRC`.
    explicit ParamBlockBuilder(size_t fieldsEnd, uint32_t typeCRC = 0);

    void U32(size_t offset, uint32_t value);
    void F32(size_t offset, float value);
    void U16(size_t offset, uint16_t value);
    // Text, zero-padded to `bytes` (cut when longer).
    void Text(size_t offset, const std::string& text, size_t bytes);

    // Appends a list of `count` elements of `stride` bytes for the header at `headerOffset`; the
    // offsets of the elements (empty for count 0, which leaves the header zero).
    std::vector<size_t> List(size_t headerOffset, uint32_t count, uint32_t stride);
    // Appends a record of `words` and answers its offset.
    size_t Record(const std::vector<uint32_t>& words);
    // Appends `child` whole (its size word first) as a nested block and points the u16
    // self-relative offset at `field` to it; its offset.
    size_t Nested(size_t field, const ParamBlockBuilder& child);
    // Points the u16 self-relative offset at `field` to `target`.
    void SelfOffset(size_t field, size_t target);

    // Trigger actions: a list at `headerOffset` of {target name CRC, action record} elements,
    // each record holding {0, action, 0, parameter words...} (with `sized`, the record's byte
    // size in place of the first 0).
    struct Action {
        uint32_t uiTargetCRC;
        uint32_t uiAction;
        std::vector<uint32_t> params;
        bool sized = false;
    };
    void Actions(size_t headerOffset, const std::vector<Action>& actions);

    size_t Size() const { return mBytes.size() + 4; }
    // The block without its size word.
    std::vector<uint8_t> Bytes() const { return mBytes; }

private:
    uint8_t* At(size_t offset, size_t bytes);
    std::vector<uint8_t> mBytes;
};

}  // namespace tools
