// Walks the chunk tree of a package file on any stream with the engine's chunk reader, for the
// package dumper and the chunk reader's fuzz target.
#pragma once

#include <cstdint>

class BUStream;

namespace tools {

// One chunk as the walk meets it, in file order.
struct PakTreeEntry {
    uint64_t offset;  // position of its header in the file
    uint32_t depth;   // 0 for top-level chunks
    uint32_t type;
    uint16_t version;
    uint16_t reserved;
    uint32_t size;
};

enum PakTreeResults_e {
    kPakTree_Ok = 0,
    kPakTree_Corrupt = 1,     // a chunk runs past its parent or the file, or stray bytes follow
    kPakTree_ReadFailed = 2,  // the stream failed
};

// Where and why a walk stopped.
struct PakTreeError {
    const char* what = "";
    uint64_t offset = 0;     // header position of the offending chunk (or the stray bytes)
    uint32_t type = 0;       // type of the chunk whose payload was being walked
    uint64_t parentEnd = 0;  // end of that chunk (or of the file)
    uint64_t stoppedAt = 0;  // the stream's position when the walk stopped
};

using PakTreeVisitor = void (*)(const PakTreeEntry& entry, void* user);

// Walks a package of fileSize bytes from the stream's position 0: the leading header, then
// the top-level chunks to the end of the file. A chunk whose payload starts with a sub-chunk
// that fits it is read as a list of sub-chunks, which must then fill it exactly; any other
// payload is data. Calls visit for every chunk. Reads nothing past the chunk being walked.
PakTreeResults_e WalkPakTree(BUStream& stream, uint64_t fileSize, PakTreeVisitor visit, void* user,
                             PakTreeError* error);

}  // namespace tools
