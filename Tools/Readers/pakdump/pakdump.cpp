// pakdump: prints the chunk tree of a package file read through the engine's streaming layer
// (type, version, size and depth of every chunk); reports a corrupt file and exits non-zero.
#include <cstdio>
#include <new>
#include <string>

#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"
#include "Tools/Lib/ToolSupport/RomTool.h"
#include "Tools/Lib/PakTree/PakTree.h"

namespace {

struct Counts {
    unsigned top = 0;
    unsigned all = 0;
};

void PrintEntry(const tools::PakTreeEntry& e, void* user) {
    Counts* counts = static_cast<Counts*>(user);
    if (e.depth == 0) ++counts->top;
    ++counts->all;
    std::printf("%*stype %u version %u size %u depth %u\n", int(e.depth * 2), "", e.type, unsigned(e.version), e.size,
                e.depth);
}

// Reads the package and prints its tree: 0 when whole, 1 when it cannot be read or is corrupt.
int Dump(const char* path) {
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "pakdump: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        return 1;
    }
    uint64_t size = stream.GetSize();
    std::printf("%s: %llu bytes\n", path, (unsigned long long)size);
    Counts counts;
    tools::PakTreeError error;
    tools::PakTreeResults_e result = tools::WalkPakTree(stream, size, &PrintEntry, &counts, &error);
    if (result != tools::kPakTree_Ok) {
        std::fprintf(stderr,
                     "pakdump: %s is %s: %s (chunk at offset %llu, in chunk type %u ending at offset %llu); "
                     "stopped at offset %llu\n",
                     path, result == tools::kPakTree_Corrupt ? "corrupt" : "unreadable", error.what,
                     (unsigned long long)error.offset, error.type, (unsigned long long)error.parentEnd,
                     (unsigned long long)error.stoppedAt);
        return 1;
    }
    std::printf("%u top-level chunk%s, %u in all\n", counts.top, counts.top == 1 ? "" : "s", counts.all);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    const int status = tools::StartRomTool(
        "pakdump",
        "Prints the chunk tree of a package. Containers (chunk 59, the package list 56, resource libraries\n"
        "and lists of them, library entries) are shown with their sub-chunks; every other payload is data.\n",
        argc, argv, &path);
    if (status >= 0) return status;
    gpStreamMgrPtr = new (guiStreamMgrBuf) STStreamMgr;
    int result = 1;
    if (gpStreamMgrPtr->Init()) {
        result = Dump(path);
    } else {
        std::fprintf(stderr, "pakdump: the stream manager did not start\n");
    }
    gpStreamMgrPtr->Quit();
    gpStreamMgrPtr->~STStreamMgr();
    gpStreamMgrPtr = nullptr;
    platform::RomUnmount();
    return result;
}
