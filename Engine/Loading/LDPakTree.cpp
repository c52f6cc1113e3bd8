// Chunk tree walk: the chunk cursor over a whole package, descending only into the chunks the
// file format names as containers, with an explicit stack so that deep nesting cannot exhaust
// the thread's stack.
#include "Engine/Loading/LDPakTree.h"

#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"

namespace {

constexpr uint32_t kHeader = LDChunk::kHeaderSize;

// A top-level resource library chunk: its sub-chunks are a count, then entries.
constexpr LDPakTreeRow Library(uint32_t type) {
    return {kPakLayout_TopLevel, type, 0, kPakLayout_Library, kPakLayout_TopLevel};
}

const LDPakTreeRow kPackageRows[] = {
    // Top level: a container's chunks are top-level chunks; chunk 38 starts the streamed data
    // area, where the top-level walk ends.
    {kPakLayout_TopLevel, kChunk_Container, 0, kPakLayout_TopLevel, kPakLayout_TopLevel},
    {kPakLayout_TopLevel, kChunk_DiscardableData, 0, kPakLayout_Data, kPakLayout_StreamedData},
    {kPakLayout_TopLevel, kChunk_PackageList, 0, kPakLayout_PackageList, kPakLayout_TopLevel},
    {kPakLayout_TopLevel, kChunk_RezLib10, 0, kPakLayout_LibraryList, kPakLayout_TopLevel},
    {kPakLayout_TopLevel, kChunk_HierarchyLib, 0, kPakLayout_HierarchyLibrary, kPakLayout_TopLevel},
    {kPakLayout_TopLevel, kChunk_GeometryLib, 0, kPakLayout_GeometryLibrary, kPakLayout_TopLevel},
    Library(kChunk_HAnimLib),
    Library(kChunk_LogicCodeLib), Library(kChunk_TextureLib), Library(kChunk_FontLib),
    Library(kChunk_ParticleTypeLib), Library(kChunk_BinaryDataLib), Library(kChunk_CutSceneLib),
    Library(kChunk_AudioSoundLib), Library(kChunk_AudioCueLib), Library(kChunk_AudioSampleLib),
    Library(kChunk_AudioCategoryLib), Library(kChunk_AudioRPCLib), Library(kChunk_RezLib34),
    Library(kChunk_MotionTrailLib), Library(kChunk_RezLib39), Library(kChunk_ParamBlockLib),
    Library(kChunk_AudioReverbLib), Library(kChunk_AnimationCueLib), Library(kChunk_AnimTreeLib),
    Library(kChunk_TextStyleLib), Library(kChunk_AnimGraphLib), Library(kChunk_CurveLib),
    Library(kChunk_ResourcesListLib), Library(kChunk_RezLib62),
    // Every sub-chunk of a list of libraries is a library, whatever its type; hierarchy and
    // geometry libraries are walked into their bodies.
    {kPakLayout_LibraryList, kChunk_HierarchyLib, 0, kPakLayout_HierarchyLibrary, kPakLayout_LibraryList},
    {kPakLayout_LibraryList, kChunk_GeometryLib, 0, kPakLayout_GeometryLibrary, kPakLayout_LibraryList},
    {kPakLayout_LibraryList, kLDPakTreeAnyType, 0, kPakLayout_Library, kPakLayout_LibraryList},
    // A library: the count (any type), then entries until a sub-chunk of another type (the
    // auto-preload list 5019 or any other) ends it.
    {kPakLayout_Library, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_LibraryEntries},
    {kPakLayout_LibraryEntries, kSubChunk_LibraryEntry, 0, kPakLayout_Entry, kPakLayout_LibraryEntries},
    {kPakLayout_LibraryEntries, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_LibraryEnd},
    // Hierarchy and geometry libraries: as above, with the entries' bodies (5001) walked.
    {kPakLayout_HierarchyLibrary, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_HierarchyEntries},
    {kPakLayout_HierarchyEntries, kSubChunk_LibraryEntry, 0, kPakLayout_HierarchyEntry, kPakLayout_HierarchyEntries},
    {kPakLayout_HierarchyEntries, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_LibraryEnd},
    {kPakLayout_HierarchyEntry, kSubChunk_EntryBody, 0, kPakLayout_HierarchyBody, kPakLayout_HierarchyEntry},
    {kPakLayout_GeometryLibrary, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_GeometryEntries},
    {kPakLayout_GeometryEntries, kSubChunk_LibraryEntry, 0, kPakLayout_GeometryEntry, kPakLayout_GeometryEntries},
    {kPakLayout_GeometryEntries, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_LibraryEnd},
    {kPakLayout_GeometryEntry, kSubChunk_EntryBody, 0, kPakLayout_GeometryBody, kPakLayout_GeometryEntry},
    {kPakLayout_GeometryBody, kSubChunk_GeometryLOD, 0, kPakLayout_GeometryLOD, kPakLayout_GeometryBody},
    // The streamed data area: a geometry's chunk holds its streamed LODs.
    {kPakLayout_StreamedData, kChunk_GeometryLib, 0, kPakLayout_StreamedGeometry, kPakLayout_StreamedData},
    {kPakLayout_StreamedGeometry, kSubChunk_StreamedLOD, 0, kPakLayout_StreamedLOD, kPakLayout_StreamedGeometry},
    // A texture's and a key-frame animation's streamed data are lists of sub-chunks: each is held
    // to its parent when the package loads, not only when the data is streamed in.
    {kPakLayout_StreamedData, kChunk_TextureLib, 0, kPakLayout_Blocks, kPakLayout_StreamedData},
    {kPakLayout_StreamedData, kChunk_HAnimLib, 0, kPakLayout_Blocks, kPakLayout_StreamedData},
    // String tables, HUD window libraries, environments and the light grids of environment 0.
    {kPakLayout_TopLevel, kChunk_StringTableLib, 0, kPakLayout_StringLib, kPakLayout_TopLevel},
    {kPakLayout_TopLevel, kChunk_HUDWindowLib, 0, kPakLayout_HUDLib, kPakLayout_TopLevel},
    {kPakLayout_TopLevel, kChunk_Environments, 0, kPakLayout_EnvLib, kPakLayout_TopLevel},
    {kPakLayout_TopLevel, kChunk_LightGrids, 0, kPakLayout_Blocks, kPakLayout_TopLevel},
    {kPakLayout_Blocks, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_Blocks},
    {kPakLayout_StringLib, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_StringTables},
    {kPakLayout_StringTables, kSubChunk_ResourceHeader, 0, kPakLayout_Data, kPakLayout_StringTables},
    {kPakLayout_StringTables, kLDPakTreeAnyType, 0, kPakLayout_Blocks, kPakLayout_StringTables},
    {kPakLayout_HUDLib, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_HUDEntries},
    {kPakLayout_HUDEntries, kLDPakTreeAnyType, 0, kPakLayout_HUDEntry, kPakLayout_HUDEntries},
    {kPakLayout_HUDEntry, kSubChunk_ResourceHeader, 0, kPakLayout_Data, kPakLayout_HUDEntry},
    {kPakLayout_HUDEntry, kSubChunk_RefList, 0, kPakLayout_Data, kPakLayout_HUDEntry},
    {kPakLayout_HUDEntry, kLDPakTreeAnyType, 0, kPakLayout_HUDVariants, kPakLayout_HUDEntry},
    {kPakLayout_HUDVariants, kLDPakTreeAnyType, 0, kPakLayout_Blocks, kPakLayout_HUDVariants},
    {kPakLayout_EnvLib, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_Environments},
    {kPakLayout_Environments, kLDPakTreeAnyType, 0, kPakLayout_EnvParts, kPakLayout_Environments},
    {kPakLayout_EnvParts, kChunk_EnvOccluders, 0, kPakLayout_Blocks, kPakLayout_EnvParts},
    {kPakLayout_EnvParts, kChunk_EnvLightGrids, 0, kPakLayout_Blocks, kPakLayout_EnvParts},
    {kPakLayout_EnvParts, kLDPakTreeAnyType, 0, kPakLayout_Data, kPakLayout_EnvParts},
};

// The package loader passes over an empty top-level chunk without handling it.
const LDPakTreeFormat kPackageFormat = {kPackageRows, uint32_t(sizeof(kPackageRows) / sizeof(kPackageRows[0])),
                                      kPakLayout_TopLevel, kPakLayout_TopLevel};

// One open container: its chunk and the layouts around it.
struct Frame {
    LDChunk chunk;
    uint32_t layout;   // layout of its sub-chunks, as far as the walk has come
    uint32_t next;     // layout of its own list after it
    bool transparent;  // its sub-chunks have its own list's layout: they stand for it
};

const LDPakTreeRow* Find(const LDPakTreeFormat& format, uint32_t layout, const LDChunk& chunk) {
    if (chunk.GetSize() == 0 && layout == format.emptyPassedOver) return nullptr;
    for (uint32_t i = 0; i < format.rowCount; ++i) {
        const LDPakTreeRow& r = format.rows[i];
        if (r.within == layout && (r.type == kLDPakTreeAnyType || r.type == chunk.GetType())) return &r;
    }
    return nullptr;
}

LDPakTreeEntry EntryOf(const LDChunk& chunk, uint32_t depth) {
    LDPakTreeEntry e;
    e.offset = chunk.GetEndPos() - chunk.GetSize() - kHeader;
    e.depth = depth;
    e.type = chunk.GetType();
    e.version = chunk.GetVersion();
    e.reserved = chunk.GetReserved();
    e.size = chunk.GetSize();
    return e;
}

LDPakTreeResults_e Stop(LDPakTreeResults_e result, LDPakTreeError* error, const char* what, uint64_t offset, uint32_t type,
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

// Handles a chunk just opened in a list of the given layout: a data chunk is skipped (and may
// change the list's layout), a container is entered past its leading data.
LDPakTreeResults_e Open(const LDPakTreeFormat& format, LDChunk& chunk, uint32_t* listLayout, std::vector<Frame>* frames,
                      BUStream& stream, LDPakTreeError* error, uint64_t at, uint64_t parentEnd) {
    const LDPakTreeRow* row = Find(format, *listLayout, chunk);
    if (!row || row->holds == kPakLayout_Data) {
        if (chunk.Skip(stream) != LDChunk::kFinish_Skipped) {
            return Stop(kPakTree_ReadFailed, error, "seek failed", at, chunk.GetType(), parentEnd, stream);
        }
        if (row) *listLayout = row->next;
        return kPakTree_Ok;
    }
    if (row->leading > chunk.GetSize()) {
        return Stop(kPakTree_Corrupt, error, "leading data runs past its chunk", at, chunk.GetType(),
                    chunk.GetEndPos(), stream);
    }
    if (row->leading) {
        const uint64_t first = chunk.GetCursor() + row->leading;
        if (stream.SetPos(first, BUStream::kOri_Begin) != first) {
            return Stop(kPakTree_ReadFailed, error, "seek failed", at, chunk.GetType(), chunk.GetEndPos(), stream);
        }
    }
    frames->push_back({chunk, row->holds, row->next, row->holds == *listLayout});
    return kPakTree_Ok;
}

// Walks the containers opened by the last top-level chunk until all are finished.
LDPakTreeResults_e WalkFrames(const LDPakTreeFormat& format, std::vector<Frame>* frames, uint32_t* topLayout,
                            BUStream& stream, LDPakTreeVisitor visit, void* user, LDPakTreeError* error) {
    while (!frames->empty()) {
        Frame& frame = frames->back();
        LDChunk child;
        const uint64_t childAt = stream.GetPos() > frame.chunk.GetCursor() ? stream.GetPos() : frame.chunk.GetCursor();
        if (frame.chunk.ReadSub(child, stream)) {
            if (visit) visit(EntryOf(child, uint32_t(frames->size())), user);
            uint32_t layout = frame.layout;
            const uint64_t parentEnd = frame.chunk.GetEndPos();
            const size_t depth = frames->size();
            LDPakTreeResults_e r = Open(format, child, &layout, frames, stream, error, childAt, parentEnd);
            if (r != kPakTree_Ok) return r;
            (*frames)[depth - 1].layout = layout;
            continue;
        }
        if (frame.chunk.IsCorrupt()) {
            return Stop(kPakTree_Corrupt, error, "sub-chunk runs past its parent", childAt, frame.chunk.GetType(),
                        frame.chunk.GetEndPos(), stream);
        }
        if (stream.Fail() || stream.GetPos() != frame.chunk.GetEndPos()) {
            return Stop(kPakTree_ReadFailed, error, "sub-chunk header could not be read", childAt,
                        frame.chunk.GetType(), frame.chunk.GetEndPos(), stream);
        }
        const uint32_t after = frame.transparent ? frame.layout : frame.next;
        frames->pop_back();
        if (frames->empty()) {
            *topLayout = after;
        } else {
            frames->back().layout = after;
        }
    }
    return kPakTree_Ok;
}

}  // namespace

const LDPakTreeFormat& LDPackageFormat() { return kPackageFormat; }

LDPakTreeResults_e LDWalkPakTree(BUStream& stream, uint64_t fileSize, LDPakTreeVisitor visit, void* user,
                                 LDPakTreeError* error, const LDPakTreeFormat* format) {
    const LDPakTreeFormat& fmt = format ? *format : kPackageFormat;
    uint8_t leading[kHeader];
    if (fileSize < kHeader || stream.Read(leading, kHeader) != kHeader) {
        return Stop(kPakTree_Corrupt, error, "no leading chunk header", 0, 0, fileSize, stream);
    }
    uint32_t topLayout = fmt.topLevel;
    std::vector<Frame> frames;
    for (;;) {
        const uint64_t at = stream.GetPos();
        if (at >= fileSize) break;
        if (fileSize - at < kHeader) {
            return Stop(kPakTree_Corrupt, error, "stray bytes after the last chunk", at, 0, fileSize, stream);
        }
        LDChunk top;
        if (!top.Read(stream)) {
            return Stop(kPakTree_ReadFailed, error, "top-level header could not be read", at, 0, fileSize, stream);
        }
        if (top.GetEndPos() > fileSize) {
            return Stop(kPakTree_Corrupt, error, "chunk runs past the end of the file", at, top.GetType(), fileSize,
                        stream);
        }
        if (visit) visit(EntryOf(top, 0), user);
        LDPakTreeResults_e r = Open(fmt, top, &topLayout, &frames, stream, error, at, fileSize);
        if (r == kPakTree_Ok) r = WalkFrames(fmt, &frames, &topLayout, stream, visit, user, error);
        if (r != kPakTree_Ok) return r;
        if (stream.Fail()) {
            return Stop(kPakTree_ReadFailed, error, "read failed", at, top.GetType(), fileSize, stream);
        }
    }
    return kPakTree_Ok;
}

