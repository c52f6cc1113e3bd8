// The chunk tree of a package file: which chunks hold sub-chunks and in what layout, and a walk
// of the whole tree that checks every chunk against its parent and the file. The package load
// checks a file with it before any reader sees it; the package dumper prints what it walks.
#pragma once

#include <cstdint>

class BUStream;

// One chunk as the walk meets it, in file order.
struct LDPakTreeEntry {
    uint64_t offset;  // position of its header in the file
    uint32_t depth;   // 0 for top-level chunks
    uint32_t type;
    uint16_t version;
    uint16_t reserved;
    uint32_t size;
};

enum LDPakTreeResults_e {
    kPakTree_Ok = 0,
    kPakTree_Corrupt = 1,     // a chunk runs past its parent or the file, or stray bytes follow
    kPakTree_ReadFailed = 2,  // the stream failed
};

// Where and why a walk stopped.
struct LDPakTreeError {
    const char* what = "";
    uint64_t offset = 0;     // header position of the offending chunk (or the stray bytes)
    uint32_t type = 0;       // type of the chunk whose payload was being walked
    uint64_t parentEnd = 0;  // end of that chunk (or of the file)
    uint64_t stoppedAt = 0;  // the stream's position when the walk stopped
};

// Layouts of chunk lists. Sub-chunk numbers are chosen by the reader of their parent, so what a
// type means depends on the list it stands in.
enum LDPakTreeLayouts_e : uint32_t {
    kPakLayout_Data = 0,         // a payload of data, never walked
    kPakLayout_TopLevel,         // the file's chunks, and those of a container chunk 59
    kPakLayout_StreamedData,     // the streamed data area after chunk 38: each chunk is data
    kPakLayout_PackageList,      // chunk 56: one sub-chunk (data) per package
    kPakLayout_LibraryList,      // chunk 10: every sub-chunk is a resource library
    kPakLayout_Library,          // a resource library, at its first sub-chunk (the count)
    kPakLayout_LibraryEntries,   // a library after its count: entries 5005
    kPakLayout_LibraryEnd,       // a library after the sub-chunk that ended it (5019 or another type)
    kPakLayout_Entry,            // a library entry: header, reference list, parameter block, body
    // Hierarchy (5) and geometry (7) libraries, whose entry bodies are walked too.
    kPakLayout_HierarchyLibrary,  // at its count
    kPakLayout_HierarchyEntries,  // entries 5005
    kPakLayout_HierarchyEntry,    // header, references, body 5001
    kPakLayout_HierarchyBody,     // the bone, collision, transform, extra, constraint and flag sub-chunks
    kPakLayout_GeometryLibrary,
    kPakLayout_GeometryEntries,
    kPakLayout_GeometryEntry,
    kPakLayout_GeometryBody,      // sub-models, information record, materials, LODs 802, morph names
    kPakLayout_GeometryLOD,       // a LOD: its header, then one sub-chunk per primitive
    kPakLayout_StreamedGeometry,  // a geometry's chunk 7 in the streamed data area: header, LODs 810
    kPakLayout_StreamedLOD,       // header, index data, vertex data, morph 814 and soft-body 822 blocks
    kPakLayout_Blocks,           // every sub-chunk is data
    kPakLayout_StringLib,        // chunk 18 at its count
    kPakLayout_StringTables,     // chunk 18 after its count: headers (5000) and tables
    kPakLayout_HUDLib,           // chunk 19 at its count
    kPakLayout_HUDEntries,       // chunk 19 after its count: one sub-chunk per window entry
    kPakLayout_HUDEntry,         // header (5000), variants, reference list (5020)
    kPakLayout_HUDVariants,      // window sub-chunks: record and parts (1603, 1604, 1605)
    kPakLayout_EnvLib,           // chunk 48 at its count
    kPakLayout_Environments,     // chunk 48 after its count: one sub-chunk per environment
    kPakLayout_EnvParts,         // header (5000) and parts (3003 to 3007, 3050)
};

// Matches every chunk type in a row.
constexpr uint32_t kLDPakTreeAnyType = 0xFFFFFFFFu;

// A chunk of `type` standing in a list of layout `within` holds `leading` bytes of data, then
// sub-chunks of layout `holds` (kPakLayout_Data: its whole payload is data); the chunks after it
// in the same list are of layout `next`. The first row that matches counts; a chunk that no row
// matches is data and leaves its list's layout as it was. A container whose sub-chunks have its
// own list's layout stands for its chunks (chunk 59): the layout its chunks end in goes on after it.
struct LDPakTreeRow {
    uint32_t within;
    uint32_t type;
    uint32_t leading;
    uint32_t holds;
    uint32_t next;
};

// A file format for the walk: its rows, the layout of the file's own chunk list, and the layout
// whose empty chunks are passed over without a row applying (kPakLayout_Data for none).
struct LDPakTreeFormat {
    const LDPakTreeRow* rows;
    uint32_t rowCount;
    uint32_t topLevel;
    uint32_t emptyPassedOver;
};

// The package file format: the top-level chunks, container 59, the package list, resource
// libraries (and lists of them) with their entries; every other payload is data.
const LDPakTreeFormat& LDPackageFormat();

using LDPakTreeVisitor = void (*)(const LDPakTreeEntry& entry, void* user);

// Walks a package of fileSize bytes from the stream's position 0: the leading header, then the
// top-level chunks to the end of the file, descending only into the chunks the format names as
// containers (the package format when null). A container's leading data and sub-chunks must
// fill it exactly; a data payload is never looked at. Calls visit for every chunk. Reads nothing
// past the chunk being walked.
LDPakTreeResults_e LDWalkPakTree(BUStream& stream, uint64_t fileSize, LDPakTreeVisitor visit, void* user,
                                 LDPakTreeError* error, const LDPakTreeFormat* format = nullptr);

