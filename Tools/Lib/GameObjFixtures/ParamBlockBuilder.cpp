// Parameter blocks with lists and records.
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

#include <cstring>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {
// Fills a growing byte buffer at offsets counted from the block's start, while the buffer itself
// begins four bytes later, after the size word. Scalar writers go through At, which converts the
// offset and zero-fills new space. Lists, records and nested blocks are appended at Size() and
// linked by u16 distances. Appending can move the buffer, so methods pass offsets between them,
// not pointers.
constexpr size_t kSizeWord = 4;
}  // namespace

ParamBlockBuilder::ParamBlockBuilder(size_t fieldsEnd, uint32_t typeCRC)
    : mBytes(fieldsEnd > kSizeWord + 8 ? fieldsEnd - kSizeWord : 8, 0) {
    U32(4, typeCRC);
}

// The offset must be at least 4. The pointer holds until the next write that grows the buffer.
uint8_t* ParamBlockBuilder::At(size_t offset, size_t bytes) {
    const size_t at = offset - kSizeWord;
    if (mBytes.size() < at + bytes) mBytes.resize(at + bytes, 0);
    return mBytes.data() + at;
}

void ParamBlockBuilder::U32(size_t offset, uint32_t value) {
    uint8_t* p = At(offset, 4);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

void ParamBlockBuilder::F32(size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    U32(offset, bits);
}

void ParamBlockBuilder::U16(size_t offset, uint16_t value) {
    uint8_t* p = At(offset, 2);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void ParamBlockBuilder::Text(size_t offset, const std::string& text, size_t bytes) {
    uint8_t* p = At(offset, bytes);
    for (size_t i = 0; i < bytes; ++i) p[i] = i < text.size() ? uint8_t(text[i]) : 0;
}

// With a header at 12 in a 16-byte block, two elements of stride 24 put the table at 16, store
// distance 4 and count 2, and return 16 and 40. Distance and count must each fit in 16 bits.
std::vector<size_t> ParamBlockBuilder::List(size_t headerOffset, uint32_t count, uint32_t stride) {
    std::vector<size_t> elements;
    if (count == 0) return elements;
    const size_t table = Size();
    At(table, size_t(count) * stride);
    U16(headerOffset, uint16_t(table - headerOffset));
    U16(headerOffset + 2, uint16_t(count));
    // This word lies inside element 0, so callers put their own data after it.
    U32(table, stride);
    for (uint32_t i = 0; i < count; ++i) elements.push_back(table + size_t(i) * stride);
    return elements;
}

size_t ParamBlockBuilder::Record(const std::vector<uint32_t>& words) {
    const size_t at = Size();
    for (size_t i = 0; i < words.size(); ++i) U32(at + 4 * i, words[i]);
    return at;
}

size_t ParamBlockBuilder::Nested(size_t field, const ParamBlockBuilder& child) {
    const std::vector<uint8_t> bytes = child.Bytes();
    // Rounds up to whole words: 10 child bytes take three words plus the size word, which holds
    // 14.
    std::vector<uint32_t> words(1 + (bytes.size() + 3) / 4, 0);
    words[0] = uint32_t(child.Size());
    std::memcpy(&words[1], bytes.data(), bytes.size());
    const size_t at = Record(words);
    SelfOffset(field, at);
    return at;
}

void ParamBlockBuilder::SelfOffset(size_t field, size_t target) { U16(field, uint16_t(target - field)); }

void ParamBlockBuilder::Actions(size_t headerOffset, const std::vector<Action>& actions) {
    const std::vector<size_t> elements = List(headerOffset, uint32_t(actions.size()), 20);
    for (size_t i = 0; i < actions.size(); ++i) {
        U32(elements[i] + 12, actions[i].uiTargetCRC);
        std::vector<uint32_t> words = {0, actions[i].uiAction, 0};
        words.insert(words.end(), actions[i].params.begin(), actions[i].params.end());
        // The size counts the three leading words too: two parameters give 20.
        if (actions[i].sized) words[0] = uint32_t(4 * words.size());
        SelfOffset(elements[i] + 16, Record(words));
    }
}

void WriteParamBlockLibrary(PakWriter& w, const std::vector<NamedParamBlock>& blocks, uint32_t firstId) {
    constexpr uint32_t kParamBlockLib = 50;
    constexpr uint32_t kLibraryEntry = 5005;
    w.Begin(kParamBlockLib, 1);
    w.Begin(0, 1);
    w.U32(uint32_t(blocks.size()));
    w.End();
    for (size_t i = 0; i < blocks.size(); ++i) {
        w.Begin(kLibraryEntry, 1);
        PakResource header;
        header.name = blocks[i].name;
        header.crc = blocks[i].crc;
        WriteResourceHeader(w, header);
        WriteParamBlock(w, {firstId + uint32_t(i), PakParamBlock::Blob(blocks[i].bytes)});
        w.End();
    }
    w.End();
}

}  // namespace tools
