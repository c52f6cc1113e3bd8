// pakdump: prints the chunk tree of a package file read through the engine's streaming layer
// (type, version, size and depth of every chunk); reports a corrupt file and exits non-zero.
// With --objects it lists the package's game objects instead: name, name CRC, object type, logic
// class and the size of the logic's parameter block.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameObj/GOGameObjRecords.h"
#include "Engine/Loading/CMChunkTypes.h"

#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"
#include "Tools/Lib/ToolSupport/RomTool.h"
#include "Tools/Lib/PakTree/PakTree.h"

// The class names level data uses, and the stand-ins built beside them (their name CRCs name the
// logic code).
#include "GameAssets/GameLogic/VK3380/GLLogicFactories.h"

namespace {

const char* const kPakDumpClassNames[] = {
#define GAME_CLASS(library, name) #name,
#include "GameAssets/GameLogic/VK3380/GLLogicClasses.def"
#undef GAME_CLASS
#define PAKDUMP_BUILT_CLASS(name) #name,
    GL_BUILT_CLASSES(PAKDUMP_BUILT_CLASS)
#undef PAKDUMP_BUILT_CLASS
};

std::string ClassName(uint32_t crc) {
    for (const char* name : kPakDumpClassNames) {
        if (BUCRCGenerate(name) == crc) return name;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", crc);
    return text;
}

// One chunk inside a byte range: its type, payload and where the next one starts; false when
// the header or payload does not fit.
struct PakDumpChunk {
    uint32_t type = 0;
    const uint8_t* payload = nullptr;
    uint32_t size = 0;
};
bool NextChunk(const uint8_t*& at, const uint8_t* end, PakDumpChunk& c) {
    if (end - at < 12) return false;
    c.type = CMReadLe32(at);
    c.size = CMReadLe32(at + 8);
    if (uint64_t(end - at - 12) < c.size) return false;
    c.payload = at + 12;
    at += 12 + uint64_t(c.size);
    return true;
}

// Prints one object entry (a library entry of the game object chunk); false when malformed.
bool PrintObject(const uint8_t* at, const uint8_t* end) {
    std::string name;
    uint32_t crc = 0, type = 0, classCrc = 0, blockBytes = 0;
    bool hasLogic = false, hasBlock = false;
    PakDumpChunk c;
    while (at < end) {
        if (!NextChunk(at, end, c)) return false;
        if (c.type == kSubChunk_ResourceHeader && c.size >= 4) {
            crc = CMReadLe32(c.payload);
            // The name is the header's last 64 bytes.
            if (c.size >= 64 + 4) {
                const char* text = reinterpret_cast<const char*>(c.payload + c.size - 64);
                name.assign(text, strnlen(text, 64));
            }
        } else if (c.type == 0) {
            const uint8_t* o = c.payload;
            const uint8_t* oEnd = c.payload + c.size;
            PakDumpChunk part;
            while (o < oEnd) {
                if (!NextChunk(o, oEnd, part)) return false;
                // Only the logic and information chunks hold sub-chunks read here.
                if (part.type != kGOChunk_Logic && part.type != kGOChunk_Info) continue;
                const uint8_t* p = part.payload;
                const uint8_t* pEnd = part.payload + part.size;
                PakDumpChunk sub;
                while (p < pEnd) {
                    if (!NextChunk(p, pEnd, sub)) return false;
                    if (part.type == kGOChunk_Logic && sub.type == 1 && sub.size >= 4) {
                        hasLogic = true;
                        classCrc = CMReadLe32(sub.payload);
                    } else if (part.type == kGOChunk_Logic && sub.type == kGOChunk_ParamBlock && sub.size >= 8) {
                        hasBlock = true;
                        blockBytes = CMReadLe32(sub.payload + 4);
                    } else if (part.type == kGOChunk_Info && sub.type == 1 && sub.size >= 4) {
                        type = CMReadLe32(sub.payload);
                    }
                }
            }
        }
    }
    std::printf("object %s crc 0x%08X type %u", name.c_str(), crc, type);
    if (hasLogic) std::printf(" class %s", ClassName(classCrc).c_str());
    if (hasBlock) std::printf(" block %u bytes", blockBytes);
    std::printf("\n");
    return true;
}

// Lists the objects of every game object chunk of the file; false when one is malformed.
bool ListObjects(STIOStream& stream, uint64_t size, const std::vector<tools::PakTreeEntry>& chunks, unsigned& count) {
    for (const tools::PakTreeEntry& e : chunks) {
        if (e.depth != 0 || e.type != kChunk_GameObjects) continue;
        std::vector<uint8_t> bytes(e.size);
        if (e.offset + 12 + e.size > size || stream.SetPos(e.offset + 12) != e.offset + 12 ||
            stream.Read(bytes.data(), e.size) != e.size) {
            return false;
        }
        const uint8_t* at = bytes.data();
        const uint8_t* end = at + bytes.size();
        PakDumpChunk c;
        while (at < end) {
            if (!NextChunk(at, end, c)) return false;
            if (c.type != kSubChunk_LibraryEntry) continue;
            if (!PrintObject(c.payload, c.payload + c.size)) return false;
            ++count;
        }
    }
    return true;
}

struct Counts {
    unsigned top = 0;
    unsigned all = 0;
    bool objects = false;                   // list the objects rather than the tree
    std::vector<tools::PakTreeEntry> tops;  // the top-level chunks
};

void PrintEntry(const tools::PakTreeEntry& e, void* user) {
    Counts* counts = static_cast<Counts*>(user);
    if (e.depth == 0) ++counts->top, counts->tops.push_back(e);
    ++counts->all;
    if (counts->objects) return;
    std::printf("%*stype %u version %u size %u depth %u\n", int(e.depth * 2), "", e.type, unsigned(e.version), e.size,
                e.depth);
}

// Reads the package and prints its tree: 0 when whole, 1 when it cannot be read or is corrupt.
int Dump(const char* path, bool objects) {
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "pakdump: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        return 1;
    }
    uint64_t size = stream.GetSize();
    std::printf("%s: %llu bytes\n", path, (unsigned long long)size);
    Counts counts;
    counts.objects = objects;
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
    if (objects) {
        unsigned count = 0;
        if (!ListObjects(stream, size, counts.tops, count)) {
            std::fprintf(stderr, "pakdump: %s: a game object chunk is malformed\n", path);
            return 1;
        }
        std::printf("%u object%s\n", count, count == 1 ? "" : "s");
        return 0;
    }
    std::printf("%u top-level chunk%s, %u in all\n", counts.top, counts.top == 1 ? "" : "s", counts.all);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // "--objects" anywhere on the line lists the game objects.
    bool objects = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--objects") == 0) {
            objects = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    const char* path = nullptr;
    const int status = tools::StartRomTool(
        "pakdump",
        "Prints the chunk tree of a package. Containers (chunk 59, the package list 56, resource libraries\n"
        "and lists of them, library entries) are shown with their sub-chunks; every other payload is data.\n"
        "With --objects it lists the game objects instead: name, name CRC, object type, logic class and\n"
        "the size of the logic's parameter block.\n",
        argc, argv, &path);
    if (status >= 0) return status;
    gpStreamMgrPtr = new (guiStreamMgrBuf) STStreamMgr;
    int result = 1;
    if (gpStreamMgrPtr->Init()) {
        result = Dump(path, objects);
    } else {
        std::fprintf(stderr, "pakdump: the stream manager did not start\n");
    }
    gpStreamMgrPtr->Quit();
    gpStreamMgrPtr->~STStreamMgr();
    gpStreamMgrPtr = nullptr;
    platform::RomUnmount();
    return result;
}
