// libFuzzer target: arbitrary bytes read as a package by the engine's chunk reader, first as a
// whole tree walk (in the package format, and in one where every chunk is a container with
// leading data), then through a sequence of cursor operations chosen by the input itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/PakTree/PakTree.h"

namespace {

// Every chunk the walk reports must lie inside its parent (or the file) and follow its elder
// sibling: the reader never hands out a chunk that runs past its parent.
struct NestingCheck {
    uint64_t fileSize;
    std::vector<uint64_t> ends;  // end of the open chunk at each depth
    std::vector<uint64_t> next;  // where the next chunk at each depth may start
};

void CheckEntry(const tools::PakTreeEntry& e, void* user) {
    NestingCheck* c = static_cast<NestingCheck*>(user);
    c->ends.resize(e.depth + 1);
    c->next.resize(e.depth + 1, 0);
    uint64_t limit = e.depth == 0 ? c->fileSize : c->ends[e.depth - 1];
    uint64_t end = e.offset + LDChunk::kHeaderSize + e.size;
    if (end > limit || e.offset < c->next[e.depth]) __builtin_trap();
    c->ends[e.depth] = end;
    c->next[e.depth] = end;
    if (c->next.size() > e.depth + 1) c->next[e.depth + 1] = e.offset + LDChunk::kHeaderSize;
}

// Opens chunks and sub-chunks, reads parts of payloads, skips and closes, as the bytes of
// `ops` say; every operation must stay within the data.
void DriveCursor(const uint8_t* data, size_t size, const uint8_t* ops, size_t opCount) {
    BUMemStream s;
    s.Open(const_cast<uint8_t*>(data), uint32_t(size), BUStream::kAcc_Read);
    std::vector<LDChunk> open;
    LDChunk child;
    uint8_t scratch[64];
    for (size_t i = 0; i < opCount; ++i) {
        uint8_t op = ops[i];
        switch (op & 7) {
            case 0: {
                LDChunk top;
                if (top.Read(s)) open.push_back(top);
                break;
            }
            case 1:
                if (!open.empty() && open.back().ReadSub(child, s)) open.push_back(child);
                break;
            case 2:
                s.Read(scratch, 1u + (op >> 3));
                break;
            case 3:
                if (!open.empty()) {
                    open.back().Skip(s);
                    open.pop_back();
                }
                break;
            case 4:
                if (!open.empty()) {
                    open.back().Close(s);
                    open.pop_back();
                }
                break;
            case 5:
                s.SetPos(uint64_t(op) * 5u % (size + 1), BUStream::kOri_Begin);
                break;
            default:
                if (!open.empty()) open.back().ReadSub(child, s);
                break;
        }
        if (s.GetPos() > size) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFu) return 0;
    BUMemStream s;
    s.Open(const_cast<uint8_t*>(data), uint32_t(size), BUStream::kAcc_Read);
    tools::PakTreeError error;
    NestingCheck check{size, {}, {}};
    tools::WalkPakTree(s, size, &CheckEntry, &check, &error);
    if (error.stoppedAt > size) __builtin_trap();
    // Every chunk a container, the top-level ones with up to 15 bytes of leading data.
    const uint32_t leading = size > 0 ? data[0] & 15u : 0;
    const tools::PakTreeRow rows[] = {
        {tools::kPakLayout_TopLevel, tools::kPakTreeAnyType, leading, tools::kPakLayout_Entry, tools::kPakLayout_TopLevel},
        {tools::kPakLayout_Entry, tools::kPakTreeAnyType, 0, tools::kPakLayout_Entry, tools::kPakLayout_Entry},
    };
    const tools::PakTreeFormat nested = {rows, 2, tools::kPakLayout_TopLevel, tools::kPakLayout_Data};
    BUMemStream again;
    again.Open(const_cast<uint8_t*>(data), uint32_t(size), BUStream::kAcc_Read);
    NestingCheck check2{size, {}, {}};
    tools::PakTreeError error2;
    tools::WalkPakTree(again, size, &CheckEntry, &check2, &error2, &nested);
    if (error2.stoppedAt > size) __builtin_trap();
    // The last quarter of the input drives the cursor over the first three quarters.
    size_t split = size - size / 4;
    DriveCursor(data, split, data + split, size - split);
    return 0;
}
