// Chunk tree walk: the engine's chunk cursor over a whole package, with an explicit stack so
// that deep nesting cannot exhaust the thread's stack.
#include "Tools/pakdump/PakTree.h"

#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"

namespace tools {

namespace {

constexpr uint32_t kHeader = LDChunk::kHeaderSize;

// Whether the chunk just opened starts with a sub-chunk that fits its payload. Reads the first
// 12 payload bytes (inside the chunk) and moves back.
bool LooksNested(const LDChunk& chunk, BUStream& stream) {
    // A payload shorter than a header cannot hold a sub-chunk, and the read below would leave the
    // chunk.
    if (chunk.GetSize() < kHeader) return false;
    uint64_t at = stream.GetPos();
    uint8_t b[kHeader];
    bool read = stream.Read(b, kHeader) == kHeader;
    // Moves back even after a short read, so the caller finds the stream at the start of the
    // payload.
    stream.SetPos(at, BUStream::kOri_Begin);
    if (!read) return false;
    // Kept in 64 bits so that adding the header cannot wrap. In a payload of 40 bytes a size of 28
    // fits exactly, while 29 makes the payload plain data.
    uint64_t size = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    return kHeader + size <= chunk.GetSize();
}

PakTreeEntry EntryOf(const LDChunk& chunk, uint32_t depth) {
    PakTreeEntry e;
    // Counted back from the end of the payload: an end of 100 and a size of 30 put the header at
    // 58.
    e.offset = chunk.GetEndPos() - chunk.GetSize() - kHeader;
    e.depth = depth;
    e.type = chunk.GetType();
    e.version = chunk.GetVersion();
    e.reserved = chunk.GetReserved();
    e.size = chunk.GetSize();
    return e;
}

// Fills in the error, if the caller wants one, and hands back the result, so each failure is a
// single return. stoppedAt is the stream's position at the time of the call.
PakTreeResults_e Stop(PakTreeResults_e result, PakTreeError* error, const char* what, uint64_t offset, uint32_t type,
                      uint64_t parentEnd, BUStream& stream) {
    if (error) {
        error->what = what;
        error->offset = offset;
        error->type = type;
        error->parentEnd = parentEnd;
        error->stoppedAt = stream.GetPos();
    }
    return result;
}

}  // namespace

PakTreeResults_e WalkPakTree(BUStream& stream, uint64_t fileSize, PakTreeVisitor visit, void* user,
                             PakTreeError* error) {
    uint8_t leading[kHeader];
    // The leading header is read only to get past it; its contents are not checked.
    if (fileSize < kHeader || stream.Read(leading, kHeader) != kHeader) {
        return Stop(kPakTree_Corrupt, error, "no leading chunk header", 0, 0, fileSize, stream);
    }
    std::vector<LDChunk> parents;
    for (;;) {
        uint64_t at = stream.GetPos();
        if (at >= fileSize) break;
        // 1 to 11 bytes are left, too few for a header.
        if (fileSize - at < kHeader) {
            return Stop(kPakTree_Corrupt, error, "stray bytes after the last chunk", at, 0, fileSize, stream);
        }
        LDChunk top;
        if (!top.Read(stream)) {
            return Stop(kPakTree_ReadFailed, error, "top-level header could not be read", at, 0, fileSize, stream);
        }
        // Checked before the visit, so the visitor does not see a top-level chunk that overruns
        // the file.
        if (top.GetEndPos() > fileSize) {
            return Stop(kPakTree_Corrupt, error, "chunk runs past the end of the file", at, top.GetType(), fileSize,
                        stream);
        }
        if (visit) visit(EntryOf(top, 0), user);
        if (!LooksNested(top, stream)) {
            if (top.Skip(stream) != LDChunk::kFinish_Skipped) {
                return Stop(kPakTree_ReadFailed, error, "seek failed", at, top.GetType(), fileSize, stream);
            }
            continue;
        }
        parents.push_back(top);
        // Depth first: the innermost open chunk is at the back, and each turn reads its next
        // sub-chunk.
        while (!parents.empty()) {
            LDChunk child;
            LDChunk& parent = parents.back();
            // Taken before ReadSub moves the stream, so that an error can name where the child
            // began. The parent's cursor may lag behind the stream, so the further of the two
            // counts.
            uint64_t childAt = stream.GetPos() > parent.GetCursor() ? stream.GetPos() : parent.GetCursor();
            if (parent.ReadSub(child, stream)) {
                // The stack's size is the depth: 1 for a direct child of a top-level chunk.
                if (visit) visit(EntryOf(child, uint32_t(parents.size())), user);
                if (LooksNested(child, stream)) {
                    // This may move the vector's storage and leave the parent reference dangling,
                    // so it must not be used after this; the next turn fetches it again.
                    parents.push_back(child);
                } else if (child.Skip(stream) != LDChunk::kFinish_Skipped) {
                    return Stop(kPakTree_ReadFailed, error, "seek failed", childAt, child.GetType(), parent.GetEndPos(),
                                stream);
                }
                continue;
            }
            // ReadSub also returns false at the normal end of a list, so corruption is ruled out
            // first, then a failed read. What remains is a parent filled exactly.
            if (parent.IsCorrupt()) {
                return Stop(kPakTree_Corrupt, error, "sub-chunk runs past its parent", childAt, parent.GetType(),
                            parent.GetEndPos(), stream);
            }
            if (stream.Fail() || stream.GetPos() != parent.GetEndPos()) {
                return Stop(kPakTree_ReadFailed, error, "sub-chunk header could not be read", childAt,
                            parent.GetType(), parent.GetEndPos(), stream);
            }
            // The stream now stands at this chunk's end, where its own parent goes on.
            parents.pop_back();
        }
        if (stream.Fail()) {
            return Stop(kPakTree_ReadFailed, error, "read failed", at, top.GetType(), fileSize, stream);
        }
    }
    return kPakTree_Ok;
}

}  // namespace tools
