// The navigation mesh map: reading chunk 3007 and the triangle queries.
#include "Engine/NavMesh/NMNavMeshMap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameLogic/GLNavMeshFacade.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Physic/Collision/PSShape.h"
#include "Platform/Os/Log.h"

// Turns one chunk into meshes, groups and an octree, then answers ray and nearest-point queries
// against them. Load runs in a fixed order: groups, meshes, octree, group parameters, because the
// octree check needs the triangle counts and the last step needs the group table. Checks are made
// while loading, and a failure goes through Refuse, which empties the map. Triangles sit in shared
// blocks that meshes only point into, so Free releases the blocks and not the mesh pointers.
// Queries try a start triangle and its neighbours when given one, and otherwise walk the octree,
// narrowing a shared fraction or squared distance as hits are found.
const uint32_t kuiOctreeNodePos[3][2] = {
    {0xFFFFFFAAu, 0xFFFFFF55u}, {0xFFFFFFCCu, 0xFFFFFF33u}, {0xFFFFFFF0u, 0xFFFFFF0Fu}};

namespace {

// Means "no index" in results and stored links; as the wanted mesh of an octree search it means
// that entries of all meshes are accepted.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Flags (4), centre (12), half extents (12) and eight child offsets (32). A leaf has an entry
// count in place of the offsets, which gives its 32-byte header.
constexpr uint32_t kBranchSize = 60;
constexpr uint32_t kLeafHeaderSize = 32;
// Check and Build recurse once per level, so this also bounds the call stack a file can demand.
constexpr uint32_t kMaxOctreeDepth = 32;

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p.
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float LEF(const uint8_t* p) {
    const uint32_t u = LE32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
BUVector3 LEV(const uint8_t* p) { return BUVector3(LEF(p), LEF(p + 4), LEF(p + 8)); }
bool Finite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float Dot(const BUVector3& a, const BUVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Axis(const BUVector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void SetAxis(BUVector3& v, int i, float f) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = f; }

// Reads len bytes that must lie before end.
bool ReadIn(BUStream& stream, uint64_t end, void* dst, uint32_t len) {
    // The position is compared with end first: the subtraction is unsigned and would wrap to a
    // huge remainder if the stream already stood past end.
    if (stream.GetPos() > end || end - stream.GetPos() < len) return false;
    return stream.Read(dst, len) == len && !stream.Fail();
}

// Scratch memory from the calling thread's work buffer when it has room, else from the heap;
// given back in the reverse order of taking (scope order).
class Scratch {
public:
    explicit Scratch(uint32_t len) : muiLen(len) {
        if (len == 0) return;
        // GetOwnThreadData is asked first because it never hands out a record. A foreign thread
        // without one uses the heap here instead of using up one of the few static records.
        MMWorkBuffer* wb = MTThreadMgr::GetOwnThreadData() ? MMMemoryMgr::GetWorkBuffer() : nullptr;
        // The room test rounds the length up to 16, so a request for 20 bytes needs 32 free.
        if (wb && wb->GetBase() && wb->GetSize() - wb->GetTop() >= ((len + 15u) & ~15u)) {
            mpData = wb->Get(len);
            if (mpData) mpBuffer = wb;
        }
        if (!mpData) mpData = MMGlobalAlloc(len, 16, 0);
    }
    ~Scratch() {
        if (mpBuffer) mpBuffer->Free(muiLen, mpData);
        else MMGlobalFree(mpData);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    template <class T>
    T* As() const { return static_cast<T*>(mpData); }
    // A zero-length request allocates nothing and still counts as success, so callers need no
    // special case for empty tables.
    bool Ok() const { return muiLen == 0 || mpData; }

private:
    uint32_t muiLen;
    void* mpData = nullptr;
    MMWorkBuffer* mpBuffer = nullptr;
};

// Binary search over a table sorted by ascending key; returns the entry's value, or kNone. With
// duplicate keys, whichever match is probed first wins.
uint32_t CRCLookup(const NMNavMeshMap::CRCTable::entry* e, uint32_t count, uint32_t key) {
    // Returns before count - 1 can wrap and before the table pointer, null for a map without
    // entries, is read.
    if (count == 0) return kNone;
    uint32_t lo = 0, hi = count - 1, mid = 0;
    if (hi >= 2) {
        do {
            mid = (lo + hi) / 2;
            // The bounds move to mid itself, not past it, so the loop ends with lo and hi adjacent
            // and neither ruled out; the probe afterwards settles it. For keys 10, 20, 30, 40 and
            // key 40, lo goes 0, 1, 2 with hi at 3, and the probe of hi finds it. Tables of one or
            // two entries skip the loop altogether.
            if (e[mid].uiKey < key) lo = mid;
            else if (e[mid].uiKey == key) break;
            else hi = mid;
        } while (lo + 1 < hi);
    }
    for (uint32_t i : {mid, lo, hi}) {
        if (e[i].uiKey == key) return e[i].value;
    }
    return kNone;
}

// Both tests must pass; only the second receives fraction, the position of the hit along delta
// that the octree walk uses as its limit.
bool TriHit(const NMNavMeshTriInfos& t, const BUVector3& origin, const BUVector3& delta, float& fraction) {
    return PSShape::IntersectLineTriangle(origin, delta, t.avVertices[0], t.avVertices[1], t.avVertices[2]) &&
           PSShape::IntersectLineSegmentTriangle(origin, delta, t.avVertices[0], t.avVertices[1], t.avVertices[2], fraction);
}

// The octree image's checks: nodes inside the image, each reached once, children after their
// parent, depth bounded, entries naming existing triangles, finite boxes.
struct OctreeImage {
    const uint8_t* data;
    uint32_t size;
    const NMNavMeshMap* map;
    std::vector<bool> seen;  // one bit per byte offset of the image
    uint32_t nodes = 0;
    uint32_t entries = 0;
    const char* error = nullptr;
    uint32_t errorAt = 0;

    bool Fail(const char* what, uint32_t at) {
        error = what;
        errorAt = at;
        return false;
    }

    bool Check(uint32_t off, uint32_t depth) {
        // The tests go from cheap to dependent: the offset is proved to leave room for a leaf
        // header before seen is indexed or any field is read.
        if (depth > kMaxOctreeDepth) return Fail("octree deeper than 32 levels", off);
        if (off > size || size - off < kLeafHeaderSize) return Fail("octree node past the image", off);
        // Without this, branches sharing a child would have it walked once for each parent, and
        // the work could multiply at every level.
        if (seen[off]) return Fail("octree node reached twice", off);
        seen[off] = true;
        ++nodes;
        const uint8_t* n = data + off;
        const uint32_t flags = LE32(n);
        const BUVector3 c = LEV(n + 4), h = LEV(n + 16);
        // Negative half extents are refused because the queries take them as distances from the
        // centre to the faces.
        if (!Finite(c) || !Finite(h) || h.x < 0.0f || h.y < 0.0f || h.z < 0.0f) return Fail("octree box invalid", off);
        if (flags & NMNavOctreeNode::kFlag_Leaf) {
            const uint32_t m = LE32(n + 28);
            // Dividing the remaining bytes avoids the overflow that multiplying the count could
            // cause. With a 100-byte image and a leaf at offset 0, (100 - 32) / 8 allows 8
            // entries.
            if (m > (size - off - kLeafHeaderSize) / 8) return Fail("octree leaf entries past the image", off);
            for (uint32_t i = 0; i < m; ++i) {
                const uint32_t mesh = LE32(n + 32 + 8 * i), tri = LE32(n + 36 + 8 * i);
                if (tri >= map->GetTriCount(mesh)) return Fail("octree entry names no triangle", off + 32 + 8 * i);
            }
            entries += m;
            return true;
        }
        // Only the 32 bytes of a leaf header were proved so far; a branch reads its child offsets
        // up to byte 60.
        if (size - off < kBranchSize) return Fail("octree branch past the image", off);
        for (uint32_t i = 0; i < 8; ++i) {
            if (!(flags & (1u << i))) continue;
            const uint32_t child = LE32(n + 28 + 4 * i);
            // Offsets count from the start of the image and must grow from parent to child, which
            // rules out cycles.
            if (child <= off) return Fail("octree child offset before its parent", off + 28 + 4 * i);
            if (!Check(child, depth + 1)) return false;
        }
        return true;
    }

    // Fills node array slots in the order Check visited them (preorder).
    NMNavOctreeNode* Build(uint32_t off, NMNavOctreeNode* nodesOut, uint32_t& next, NMNavOctreeEntry* entriesOut,
                           uint32_t& nextEntry) const {
        // Slots are claimed before the children are built, so the root takes slot 0 and mpOctree
        // can be used directly as the root pointer.
        NMNavOctreeNode* node = &nodesOut[next++];
        const uint8_t* n = data + off;
        node->uiFlags = LE32(n);
        node->vCentre = LEV(n + 4);
        node->vHalfExtents = LEV(n + 16);
        for (NMNavOctreeNode*& c : node->apChildren) c = nullptr;
        node->uiEntryCount = 0;
        node->pEntries = nullptr;
        if (node->IsLeaf()) {
            node->uiEntryCount = LE32(n + 28);
            // All leaves share one entry array; each takes the next run of it, so entries are not
            // freed per node.
            node->pEntries = entriesOut + nextEntry;
            for (uint32_t i = 0; i < node->uiEntryCount; ++i) {
                entriesOut[nextEntry].uiMesh = LE32(n + 32 + 8 * i);
                entriesOut[nextEntry].uiTriangle = LE32(n + 36 + 8 * i);
                ++nextEntry;
            }
            return node;
        }
        for (uint32_t i = 0; i < 8; ++i) {
            if (node->uiFlags & (1u << i)) {
                node->apChildren[i] = Build(LE32(n + 28 + 4 * i), nodesOut, next, entriesOut, nextEntry);
            }
        }
        return node;
    }
};

}  // namespace

NMNavMeshMap::NMNavMeshMap(EnvironmentHandle environment) : mhEnvironment(environment) {}

NMNavMeshMap::~NMNavMeshMap() { Free(); }

// Leaves an empty map that can be loaded again. It also has to cope with a load that stopped
// halfway, so it relies on each count covering only slots that have been filled.
void NMNavMeshMap::Free() {
    delete[] mpNavMeshes;
    mpNavMeshes = nullptr;
    muiNavMeshCount = 0;
    if (mpGroups) {
        for (uint32_t i = 0; i < muiGroupCount; ++i) {
            // The blocks belong to the parameter block manager and are handed back before the
            // array holding the pointers goes.
            if (mpGroups[i].pParamBlock && gpParamBlockMgrPtr) gpParamBlockMgrPtr->Release(mpGroups[i].pParamBlock);
        }
    }
    delete[] mpGroups;
    mpGroups = nullptr;
    muiGroupCount = 0;
    delete[] mpOctree;
    mpOctree = nullptr;
    delete[] mpOctreeEntries;
    mpOctreeEntries = nullptr;
    muiOctreeNodeCount = 0;
    for (uint32_t i = 0; i < muiBlockCount; ++i) MMGlobalFree(mppBlocks[i]);
    delete[] mppBlocks;
    mppBlocks = nullptr;
    delete[] mpBlockSizes;
    mpBlockSizes = nullptr;
    muiBlockCount = 0;
    delete[] mpMeshCRCs;
    mpMeshCRCs = nullptr;
    muiMeshCRCCount = 0;
    delete[] mpGroupCRCs;
    mpGroupCRCs = nullptr;
    muiGroupCRCCount = 0;
}

// Returns false so that a loader can report, clean up and fail in one statement. Everything loaded
// so far is gone afterwards, so callers must return at once.
bool NMNavMeshMap::Refuse(const char* what, uint64_t offset) {
    VK_LOG("navmesh", "map %08X: refused: %s at offset %llu", mhEnvironment, what, (unsigned long long)offset);
    LDChunk::ReportCorruption(kChunkType, offset, what);
    Free();
    return false;
}

uint32_t NMNavMeshMap::GetTotalTriCount() const {
    uint32_t t = 0;
    for (uint32_t i = 0; i < muiNavMeshCount; ++i) t += mpNavMeshes[i].uiTriCount;
    return t;
}

// Any earlier content is dropped first. A false return means the map was refused and is empty; the
// octree and group parameters may be absent without that being an error.
bool NMNavMeshMap::Load(LDChunk& chunk, BUStream& stream) {
    Free();
    LDChunk sub;
    // 1. Groups.
    if (!chunk.ReadSub(sub, stream)) return Refuse("no group sub-chunk", stream.GetPos());
    if (!LoadGroups(sub, stream)) return false;
    // 2. Meshes.
    if (!chunk.ReadSub(sub, stream)) return Refuse("no mesh sub-chunk", stream.GetPos());
    muiMeshVersion = sub.GetVersion();
    const uint64_t end = sub.GetEndPos();
    uint8_t b[8];
    if (!ReadIn(stream, end, b, 4)) return Refuse("mesh count past its sub-chunk", stream.GetPos());
    const uint32_t n = LE32(b);
    // The least number of bytes a mesh takes up: its size table entry (from version 3 on), its CRC
    // entry, its header and its triangle count. Dividing the sub-chunk by it bounds n by real data
    // before any allocation depends on n.
    const uint32_t perMesh = (muiMeshVersion > 2 ? 4u : 0u) + 8u + kMeshHeaderSize + 4u;
    if (n > (sub.GetSize() - 4) / perMesh) return Refuse("mesh count larger than its sub-chunk", stream.GetPos() - 4);
    Scratch sizes(muiMeshVersion > 2 ? n * 4 : 0);
    if (!sizes.Ok()) return Refuse("no scratch for the size table", stream.GetPos());
    if (muiMeshVersion > 2) {
        for (uint32_t i = 0; i < n; ++i) {
            if (!ReadIn(stream, end, b, 4)) return Refuse("size table past its sub-chunk", stream.GetPos());
            sizes.As<uint32_t>()[i] = LE32(b);
        }
    }
    // At least one element is allocated, so an empty map is not mistaken for a failed allocation
    // by the null test.
    mpNavMeshes = new (std::nothrow) NMNavMesh[n ? n : 1];
    mpMeshCRCs = new (std::nothrow) CRCTable::entry[n ? n : 1];
    if (!mpNavMeshes || !mpMeshCRCs) return Refuse("out of memory for the meshes", stream.GetPos());
    muiNavMeshCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        mpNavMeshes[i].uiTriCount = 0;
        mpNavMeshes[i].pTriangles = nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t at = stream.GetPos();
        if (!ReadIn(stream, end, b, 8)) return Refuse("mesh CRC table past its sub-chunk", at);
        mpMeshCRCs[i].uiKey = LE32(b);
        mpMeshCRCs[i].value = LE32(b + 4);
        if (mpMeshCRCs[i].value >= n) return Refuse("mesh CRC entry names no mesh", at);
        // FindNavMeshIndexFromCRC searches this table in halves, so an unsorted one would miss
        // meshes that exist. Equal keys are let through.
        if (i > 0 && mpMeshCRCs[i - 1].uiKey > mpMeshCRCs[i].uiKey) return Refuse("mesh CRC table not sorted", at);
    }
    muiMeshCRCCount = n;
    if (!LoadNavMesh(sub, stream, n, muiMeshVersion > 2 ? sizes.As<uint32_t>() : nullptr)) return false;
    // 3. The octree, when present.
    bool more = chunk.ReadSub(sub, stream);
    // If the next sub-chunk is not an octree, it is kept in sub and examined as group parameters
    // instead.
    if (more && sub.GetType() == kChunk_NavOctree) {
        if (!LoadOctree(sub, stream)) return false;
        more = chunk.ReadSub(sub, stream);
    }
    // 4. Group values and parameter blocks, when present.
    if (more && sub.GetType() == kChunk_NavGroupParams) {
        if (!LoadGroupParams(chunk, sub, stream)) return false;
    }
    // ReadSub also returns false at an ordinary end, so damage in the optional parts has to be
    // asked for separately.
    if (chunk.IsCorrupt() || stream.Fail()) return Refuse("sub-chunk runs past the chunk", stream.GetPos());
    // 5. Group indices without a group with data become none.
    for (uint32_t m = 0; m < muiNavMeshCount; ++m) {
        NMNavMesh& mesh = mpNavMeshes[m];
        for (uint32_t t = 0; t < mesh.uiTriCount; ++t) {
            uint32_t& g = mesh.pTriangles[t].uiGroup;
            if (g >= muiGroupCount || !mpGroups[g].pParamBlock || !mpGroups[g].pParamBlock->GetData()) g = kNone;
        }
    }
    VK_LOG("navmesh", "map %08X: version %u meshes %u triangles %u blocks %u groups %u octree %s", mhEnvironment,
           muiMeshVersion, muiNavMeshCount, GetTotalTriCount(), muiBlockCount, muiGroupCount,
           mpOctree ? "yes" : "no");
    return true;
}

bool NMNavMeshMap::LoadGroups(LDChunk& sub, BUStream& stream) {
    const uint32_t g = sub.GetSize() / 4;
    // No groups is valid: the table stays null, lookups give kNone, and the last step of Load
    // clears the group of each triangle.
    if (g == 0) return true;
    Scratch crcs(g * 4);
    if (!crcs.Ok()) return Refuse("no scratch for the group CRCs", stream.GetPos());
    if (!ReadIn(stream, sub.GetEndPos(), crcs.As<uint8_t>(), g * 4)) return Refuse("group CRCs unreadable", stream.GetPos());
    mpGroups = new (std::nothrow) NMNavMeshGroup[g];
    mpGroupCRCs = new (std::nothrow) CRCTable::entry[g];
    if (!mpGroups || !mpGroupCRCs) return Refuse("out of memory for the groups", stream.GetPos());
    muiGroupCount = muiGroupCRCCount = g;
    for (uint32_t i = 0; i < g; ++i) {
        mpGroups[i].uiValue = kNone;
        mpGroups[i].pParamBlock = nullptr;
        mpGroupCRCs[i].uiKey = LE32(crcs.As<uint8_t>() + 4 * i);
        // The file position is stored beside the key, since triangles name groups by that
        // position. CRCs 50, 20 become the sorted table 20 -> 1, 50 -> 0, while mpGroups keeps
        // file order.
        mpGroupCRCs[i].value = i;
    }
    std::qsort(mpGroupCRCs, g, sizeof(CRCTable::entry), CRCTable::CRCTableEntryCompare);
    return true;
}

// Works in two passes: the first decides how many bytes each block gets, the second reads the
// meshes into them. Both must group the meshes alike, which is why block sizes are exact sums.
// When sizes is null, the first pass finds the sizes by stepping through the records.
bool NMNavMeshMap::LoadNavMesh(LDChunk& chunk, BUStream& stream, uint32_t n, const uint32_t* sizes) {
    if (n == 0) return true;
    const uint64_t end = chunk.GetEndPos();
    const uint64_t start = stream.GetPos();
    uint8_t rec[kTriRecordSize];
    // 1. Block sizes; a mesh is never split, and a mesh over 128 KB has a block of its own.
    uint32_t blockSizes[kMaxBlocks] = {};
    uint32_t b = 0;
    uint64_t pos = start;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t s;
        if (sizes) {
            s = sizes[i];
            if (s % kTriRecordSize != 0) return Refuse("size table entry not a whole number of triangles", start);
        } else {
            // Walk the records without reading them.
            if (pos > end || end - pos < kMeshHeaderSize + 4) return Refuse("mesh header past its sub-chunk", pos);
            stream.SetPos(pos + kMeshHeaderSize);
            if (!ReadIn(stream, end, rec, 4)) return Refuse("triangle count unreadable", pos + kMeshHeaderSize);
            const uint32_t t = LE32(rec);
            pos += kMeshHeaderSize + 4;
            if (t > (end - pos) / kTriRecordSize) return Refuse("triangle count larger than its sub-chunk", pos - 4);
            s = t * kTriRecordSize;
            pos += s;
        }
        // The test for an empty block lets an oversized mesh in alone. Meshes of about 100, 40 and
        // 20 KB give two blocks: 100 + 40 exceeds 128, so the second block takes 40 + 20 = 60.
        if (blockSizes[b] != 0 && uint64_t(blockSizes[b]) + s > kBlockSize) {
            if (++b >= kMaxBlocks) return Refuse("more than 1000 triangle blocks", start);
        }
        // No block may claim more bytes than the stream has left for the meshes; this limits the
        // allocations and is tested in 64 bits, before the 32-bit sum is stored.
        if (uint64_t(blockSizes[b]) + s > end - start) return Refuse("meshes larger than their sub-chunk", start);
        blockSizes[b] += s;
    }
    // Only the walk moved the stream; with a size table it still stands at the first mesh header.
    if (!sizes) stream.SetPos(start);
    // 2. The blocks.
    muiBlockCount = 0;
    mppBlocks = new (std::nothrow) uint8_t*[b + 1];
    mpBlockSizes = new (std::nothrow) uint32_t[b + 1];
    if (!mppBlocks || !mpBlockSizes) return Refuse("out of memory for the block table", start);
    for (uint32_t i = 0; i <= b; ++i) {
        mppBlocks[i] = blockSizes[i] ? static_cast<uint8_t*>(MMGlobalAlloc(blockSizes[i], 16, 0)) : nullptr;
        mpBlockSizes[i] = blockSizes[i];
        // Raised before the null test, so a failure partway frees the blocks already taken and
        // never reads an unset slot.
        muiBlockCount = i + 1;
        if (blockSizes[i] && !mppBlocks[i]) return Refuse("out of memory for a triangle block", start);
    }
    // 3. The meshes.
    uint32_t block = 0, used = 0;
    for (uint32_t i = 0; i < n; ++i) {
        NMNavMesh& mesh = mpNavMeshes[i];
        const uint64_t at = stream.GetPos();
        if (!ReadIn(stream, end, rec, kMeshHeaderSize + 4)) return Refuse("mesh header past its sub-chunk", at);
        for (uint32_t w = 0; w < 6; ++w) mesh.auiHeader[w] = LE32(rec + 4 * w);
        const uint32_t t = LE32(rec + kMeshHeaderSize);
        // The layout was computed from the table, so a mesh with a different triangle count would
        // shift the ones after it.
        if (sizes && uint64_t(t) * kTriRecordSize != sizes[i]) return Refuse("size table disagrees with the mesh", at);
        const uint32_t bytes = t * kTriRecordSize;
        // The limit is the block's exact size, not the general maximum. In the 100, 40 and 20 KB
        // case, used is 100 after the first mesh and the first block is full, so the second mesh
        // moves on.
        if (used != 0 && uint64_t(used) + bytes > mpBlockSizes[block]) {
            ++block;
            used = 0;
        }
        if (block >= muiBlockCount || uint64_t(used) + bytes > mpBlockSizes[block]) {
            return Refuse("mesh does not fit the block layout", at);
        }
        mesh.uiTriCount = t & 0xFFFFu;
        mesh.pTriangles = reinterpret_cast<NMNavMeshTriInfos*>(mppBlocks[block] + used);
        // 4. Each record into the memory order.
        for (uint32_t k = 0; k < t; ++k) {
            const uint64_t ra = stream.GetPos();
            if (!ReadIn(stream, end, rec, kTriRecordSize)) return Refuse("triangle past its sub-chunk", ra);
            // The block is raw memory, so the record is constructed in place. The file interleaves
            // neighbour, cost and data for each edge, 12 bytes apart from offset 48 (edge 1's
            // neighbour is at 60); memory keeps three separate arrays.
            NMNavMeshTriInfos* tri = new (mppBlocks[block] + used + k * kTriRecordSize) NMNavMeshTriInfos;
            tri->vPosition = LEV(rec);
            bool finite = Finite(tri->vPosition);
            for (int v = 0; v < 3; ++v) {
                tri->avVertices[v] = LEV(rec + 12 + 12 * v);
                finite = finite && Finite(tri->avVertices[v]);
            }
            // A NaN makes ordered comparisons false, so such a triangle could never be chosen as
            // nearest.
            if (!finite) return Refuse("triangle coordinate not finite", ra);
            for (int e = 0; e < 3; ++e) {
                tri->auiNeighbors[e] = LE32(rec + 48 + 12 * e);
                tri->auiEdgeCost[e] = LE32(rec + 52 + 12 * e);
                tri->auiEdgeData[e] = LE32(rec + 56 + 12 * e);
                // Values of 0x10000 and above do not name a triangle of this mesh and are kept as
                // they are; the neighbour search skips them. Smaller ones are used as indices and
                // must be below the triangle count.
                if (tri->auiNeighbors[e] < 0x10000u && tri->auiNeighbors[e] >= (t & 0xFFFFu)) {
                    return Refuse("neighbour index names no triangle", ra + 48 + 12 * e);
                }
            }
            tri->uiGroup = LE32(rec + 84);
        }
        used += bytes;
    }
    return true;
}

bool NMNavMeshMap::LoadOctree(LDChunk& sub, BUStream& stream) {
    const uint32_t size = sub.GetSize();
    const uint64_t at = stream.GetPos();
    if (size < kLeafHeaderSize) return Refuse("octree image shorter than a node", at);
    // The image is read over whole (not cleared first: it is large and only read after the read).
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[size]);
    if (!image) return Refuse("out of memory for the octree", at);
    if (!ReadIn(stream, sub.GetEndPos(), image.get(), size)) return Refuse("octree image unreadable", at);
    OctreeImage img{image.get(), size, this, std::vector<bool>(size, false)};
    // Needs the meshes loaded, since leaf entries are checked against their triangle counts. The
    // failing offset is relative to the image, so the image's stream position is added for the
    // report.
    if (!img.Check(0, 0)) return Refuse(img.error, at + img.errorAt);
    mpOctree = new (std::nothrow) NMNavOctreeNode[img.nodes];
    mpOctreeEntries = new (std::nothrow) NMNavOctreeEntry[img.entries ? img.entries : 1];
    if (!mpOctree || !mpOctreeEntries) return Refuse("out of memory for the octree", at);
    uint32_t next = 0, nextEntry = 0;
    img.Build(0, mpOctree, next, mpOctreeEntries, nextEntry);
    muiOctreeNodeCount = img.nodes;
    return true;
}

// Pairs two lists by position: entry i gives a group CRC and a value, and the i-th block of the
// following container is that entry's parameter block. The targets array carries the group index
// from the first list to the second.
bool NMNavMeshMap::LoadGroupParams(LDChunk& chunk, LDChunk& sub, BUStream& stream) {
    const uint32_t e = sub.GetSize() / 8;
    Scratch entries(e * 8);
    if (!entries.Ok()) return Refuse("no scratch for the group values", stream.GetPos());
    if (e && !ReadIn(stream, sub.GetEndPos(), entries.As<uint8_t>(), e * 8)) {
        return Refuse("group values unreadable", stream.GetPos());
    }
    Scratch targets(e * 4);
    if (!targets.Ok()) return Refuse("no scratch for the group values", stream.GetPos());
    for (uint32_t i = 0; i < e; ++i) {
        const uint32_t crc = LE32(entries.As<uint8_t>() + 8 * i);
        uint32_t target = kNone;
        // The first group in file order with the CRC: the table is sorted by CRC, stable for
        // equal CRCs only by index, so look for the smallest index.
        for (uint32_t j = 0; j < muiGroupCRCCount; ++j) {
            if (mpGroupCRCs[j].uiKey == crc && mpGroupCRCs[j].value < target) target = mpGroupCRCs[j].value;
        }
        targets.As<uint32_t>()[i] = target;
        // If two entries name the same group, the later value overwrites the earlier one, whereas
        // for parameter blocks the first one loaded is kept.
        if (target != kNone) mpGroups[target].uiValue = LE32(entries.As<uint8_t>() + 8 * i + 4);
    }
    LDChunk container;
    // A missing container is accepted as long as the chunk is intact; the groups then have values
    // but no parameter data.
    if (!chunk.ReadSub(container, stream)) return !chunk.IsCorrupt() || Refuse("parameter blocks run past the chunk", stream.GetPos());
    LDChunk block;
    for (uint32_t i = 0; container.ReadSub(block, stream); ++i) {
        // Surplus blocks are stepped over rather than ending the loop, so damage further along in
        // the container is still noticed after it.
        if (i >= e) continue;
        const uint32_t j = targets.As<uint32_t>()[i];
        if (j == kNone || !gpParamBlockMgrPtr) continue;
        if (block.GetType() != GLParamBlockMgr::kChunkParamBlock && block.GetType() != GLParamBlockMgr::kChunkParamBlockOld) {
            continue;
        }
        if (mpGroups[j].pParamBlock) continue;
        const uint64_t at = stream.GetPos();
        if (!gpParamBlockMgrPtr->Load(block, stream, false, true, mpGroups[j].pParamBlock)) {
            return Refuse("parameter block unreadable", at);
        }
    }
    if (container.IsCorrupt()) return Refuse("parameter block runs past its container", stream.GetPos());
    return true;
}

void* NMNavMeshMap::GetGroupData(uint32_t group, uint32_t* value) const {
    if (group >= muiGroupCount) return nullptr;
    // The value is written even when the group has no parameter data and null is returned; for an
    // index out of range it is left alone.
    if (value) *value = mpGroups[group].uiValue;
    return mpGroups[group].pParamBlock ? mpGroups[group].pParamBlock->GetData() : nullptr;
}

uint32_t NMNavMeshMap::FindGroupIndexFromCRC(uint32_t crc) const { return CRCLookup(mpGroupCRCs, muiGroupCRCCount, crc); }

uint32_t NMNavMeshMap::FindNavMeshIndexFromCRC(uint32_t crc, bool) const {
    return CRCLookup(mpMeshCRCs, muiMeshCRCCount, crc);
}

// A mesh of kNone searches all meshes through the octree; any other index out of range finds
// nothing. On a miss info.uiTriangle is kNone. The start triangle is a shortcut that takes the
// first hit, so it is bypassed when the nearest one is asked for.
void NMNavMeshMap::FindTriIdxFromRay(uint32_t mesh, const BUVector3& origin, const BUVector3& delta, uint32_t startTri,
                                     bool nearest, float& fraction, NMNavOctreeInfo& info) const {
    info.uiMesh = mesh;
    info.uiTriangle = kNone;
    if (mesh >= muiNavMeshCount) {
        if (mesh != kNone) return;
    } else if (startTri != kNone && startTri < mpNavMeshes[mesh].uiTriCount && !nearest) {
        const NMNavMesh& m = mpNavMeshes[mesh];
        if (TriHit(m.pTriangles[startTri], origin, delta, fraction)) {
            info.uiTriangle = startTri;
            return;
        }
        const uint32_t t = FindTriIdxFromPointInNeighbors(&m, &m.pTriangles[startTri], origin, delta, 1, fraction);
        if (t != kNone) {
            info.uiTriangle = t;
            return;
        }
    }
    if (!mpOctree) return;
    // Flag bit 0 makes the walk stop at its first hit; with it clear, the walk goes on looking for
    // closer ones.
    const NMNavRayIntersectIn in{origin, delta, nearest ? 0u : 1u};
    CheckRayIntersection(mpOctree, in, info, fraction);
}

// Depth first: each neighbour is tested, then its own neighbours, before the next edge. Depth 1
// therefore tests at most 3 + 9 = 12 triangles, and the starting triangle may be among them again.
uint32_t NMNavMeshMap::FindTriIdxFromPointInNeighbors(const NMNavMesh* mesh, const NMNavMeshTriInfos* triangle,
                                                      const BUVector3& origin, const BUVector3& delta, uint32_t depth,
                                                      float& fraction) const {
    for (int k = 0; k < 3; ++k) {
        const uint32_t nb = triangle->auiNeighbors[k];
        if (nb >= 0x10000u || nb >= mesh->uiTriCount) continue;
        const NMNavMeshTriInfos& t = mesh->pTriangles[nb];
        if (TriHit(t, origin, delta, fraction)) return nb;
        if (depth != 0) {
            const uint32_t r = FindTriIdxFromPointInNeighbors(mesh, &t, origin, delta, depth - 1, fraction);
            if (r != kNone) return r;
        }
    }
    return kNone;
}

bool NMNavMeshMap::CheckRayIntersection(const NMNavOctreeNode* node, const NMNavRayIntersectIn& in,
                                        NMNavOctreeInfo& info, float& fraction) const {
    // info.uiMesh comes in as the filter and goes out as the result. It is passed by value as
    // well, because the first hit overwrites it and would otherwise narrow a search of all meshes
    // to that one.
    return CheckRay(node, in, info.uiMesh, info, fraction);
}

// Recursive walk that visits a branch's octants in the order the segment crosses them, and gives
// up once fraction lies before the next crossing.
bool NMNavMeshMap::CheckRay(const NMNavOctreeNode* node, const NMNavRayIntersectIn& in, uint32_t want,
                            NMNavOctreeInfo& info, float& fraction) const {
    const BUVector3 o = in.vOrigin - node->vCentre;
    const BUVector3& h = node->vHalfExtents;
    const BUVector3& d = in.vDelta;
    float e = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float oi = Axis(o, i), di = Axis(d, i);
        const float out = std::fabs(oi) - Axis(h, i);
        if (out > 0.0f) {
            // Outside this face and moving away or parallel to it, so the box cannot be reached. A
            // zero delta ends here too, which keeps the division below from dividing by zero.
            if (oi * di >= 0.0f) return false;
            const float f = out / std::fabs(di);
            // The box is entered when the last axis comes inside. With half extent 10, origin 30
            // and delta -40, the overshoot is 20 and the entry fraction 0.5. Leaving another axis
            // earlier is not checked, so a missed box may still be walked; that costs time, not
            // wrong hits.
            if (f > e) e = f;
        }
    }
    if (e > fraction) return false;
    bool hit = false;
    if (node->IsLeaf()) {
        for (uint32_t i = 0; i < node->uiEntryCount; ++i) {
            const NMNavOctreeEntry& en = node->pEntries[i];
            if (want != kNone && en.uiMesh != want) continue;
            if (en.uiMesh >= muiNavMeshCount || en.uiTriangle >= mpNavMeshes[en.uiMesh].uiTriCount) continue;
            if (TriHit(mpNavMeshes[en.uiMesh].pTriangles[en.uiTriangle], in.vOrigin, d, fraction)) {
                info.uiMesh = en.uiMesh;
                info.uiTriangle = en.uiTriangle;
                hit = true;
                if (in.uiFlags & 1u) return true;
            }
        }
        return hit;
    }
    const BUVector3 p = o + d * e;
    // Bit 0, 1 and 2 stand for the positive side in x, y and z. An entry point of (3, -2, 5) gives
    // octant 1 + 4 = 5.
    uint32_t c = (p.x > 0.0f ? 1u : 0u) | (p.y > 0.0f ? 2u : 0u) | (p.z > 0.0f ? 4u : 0u);
    BUVector3 q;
    for (int i = 0; i < 3; ++i) {
        // q is the ray's origin relative to the octant's centre, which lies half an extent from
        // the node's centre. With extent 10 and origin 30, the positive octant gives 25 and the
        // negative one 35.
        SetAxis(q, i, Axis(o, i) + Axis(h, i) * 0.5f - ((c >> i) & 1u ? Axis(h, i) : 0.0f));
    }
    for (;;) {
        if (node->apChildren[c] && CheckRay(node->apChildren[c], in, want, info, fraction)) {
            hit = true;
            if (in.uiFlags & 1u) return true;
        }
        float best = 10000.0f;
        int a = -1;
        for (int i = 0; i < 3; ++i) {
            const float di = Axis(d, i);
            if (di == 0.0f) continue;
            // Fraction at which the ray leaves the octant through this axis; the smallest decides
            // the next step. With extent 10, origin -8 and delta 16, q is -3 in the negative
            // octant and (5 + 3) / 16 = 0.5, exactly where x crosses the node's centre.
            const float f = di > 0.0f ? (Axis(h, i) * 0.5f - Axis(q, i)) / di : (-Axis(h, i) * 0.5f - Axis(q, i)) / di;
            if (f < best) {
                best = f;
                a = i;
            }
        }
        // Leaving the octant beyond fraction means later octants hold nothing closer. a stays -1
        // when no axis gave an exit, as with a zero delta.
        if (fraction < best || a < 0) return hit;
        const bool positive = Axis(d, a) > 0.0f;
        // Already on the side the ray is heading for, so this exit leaves the node itself. Each
        // axis can thus flip only once, and at most four octants are visited.
        if ((((c >> a) & 1u) != 0) == positive) return hit;
        c ^= 1u << a;
        SetAxis(q, a, Axis(q, a) + ((c >> a) & 1u ? -Axis(h, a) : Axis(h, a)));
    }
}

// Looks near the start triangle in this mesh first and otherwise asks the facade, which takes the
// segment's end point instead of a delta. An unknown mesh returns kNone without touching the
// outputs.
uint32_t NMNavMeshMap::FindNavMeshTriIdxFromRay(uint32_t mesh, const BUVector3& origin, const BUVector3& delta,
                                                uint32_t startTri, bool nearest, EnvironmentHandle& environment,
                                                uint32_t& meshOut) const {
    if (mesh >= muiNavMeshCount) return kNone;
    const NMNavMesh& m = mpNavMeshes[mesh];
    if (startTri != kNone && startTri < m.uiTriCount && !nearest) {
        float fraction = 1.0f;
        uint32_t t = TriHit(m.pTriangles[startTri], origin, delta, fraction) ? startTri : kNone;
        if (t == kNone) {
            // Reset so that the neighbours are tested against the whole segment, whatever the
            // failed test left behind.
            fraction = 1.0f;
            t = FindTriIdxFromPointInNeighbors(&m, &m.pTriangles[startTri], origin, delta, 1, fraction);
        }
        if (t != kNone) {
            environment = mhEnvironment;
            meshOut = mesh;
            return t;
        }
    }
    return GLNavMeshFindNearestTriIdxFromRay(origin, origin + delta, environment, meshOut);
}

// Distance is measured to each triangle's vPosition, not to its surface. radius goes in as the
// search limit and comes out as the distance found, or as the clamped limit when nothing is
// nearer.
void NMNavMeshMap::FindNearestTriIdxFromPoint(uint32_t mesh, const BUVector3& point, float& radius,
                                              NMNavOctreeInfo& info) const {
    info.uiMesh = mesh;
    info.uiTriangle = kNone;
    if (mesh >= muiNavMeshCount && mesh != kNone) return;
    int32_t bits;
    std::memcpy(&bits, &radius, 4);
    int32_t maxBits;
    std::memcpy(&maxBits, &kMaxPointRadius, 4);
    // Compared as integers: for non-negative floats the bit patterns sort like the values, and
    // infinity or a positive NaN also lands above the limit and is clamped, which a float
    // comparison would not do for NaN.
    if (bits > maxBits) radius = kMaxPointRadius;
    // The search works on squares: a radius of 5 starts best at 25, a triangle 3 away lowers it to
    // 9, and the root gives 3 back.
    float best = radius * radius;
    if (mpOctree) GetNearestPrimInSphere(mpOctree, BUSphere(point, radius), info, best);
    radius = best > 0.0f ? std::sqrt(best) : 0.0f;
}

bool NMNavMeshMap::GetNearestPrimInSphere(const NMNavOctreeNode* node, const BUSphere& sphere, NMNavOctreeInfo& info,
                                          float& best) const {
    return NearestInSphere(node, sphere, info.uiMesh, info, best);
}

bool NMNavMeshMap::NearestInSphere(const NMNavOctreeNode* node, const BUSphere& sphere, uint32_t want,
                                   NMNavOctreeInfo& info, float& best) const {
    const float r = sphere.radius;
    const BUVector3 rel = sphere.center - node->vCentre;
    auto misses = [&](const NMNavOctreeNode* n) {
        const BUVector3 rl = sphere.center - n->vCentre;
        // The best found so far bounds the search as well as the sphere.
        float k = best < r * r ? best : r * r;
        for (int i = 0; i < 3; ++i) {
            const float x = std::fabs(Axis(rl, i)) - Axis(n->vHalfExtents, i);
            if (x > 0.0f) {
                k -= x * x;
                if (k < 0.0f) return true;
            }
        }
        return false;
    };
    auto testLeaf = [&](const NMNavOctreeNode* leaf) {
        bool found = false;
        for (uint32_t i = 0; i < leaf->uiEntryCount; ++i) {
            const NMNavOctreeEntry& en = leaf->pEntries[i];
            if (want != kNone && en.uiMesh != want) continue;
            if (en.uiMesh >= muiNavMeshCount || en.uiTriangle >= mpNavMeshes[en.uiMesh].uiTriCount) continue;
            const BUVector3 dv = sphere.center - mpNavMeshes[en.uiMesh].pTriangles[en.uiTriangle].vPosition;
            const float d2 = Dot(dv, dv);
            // Strict, so on a tie the first entry found stays, and a triangle exactly at the
            // radius is not accepted.
            if (best > d2) {
                best = d2;
                info.uiMesh = en.uiMesh;
                info.uiTriangle = en.uiTriangle;
                found = true;
            }
        }
        return found;
    };
    if (misses(node)) return false;
    if (node->IsLeaf()) return testLeaf(node);
    uint32_t m = 0xFFu;
    for (int i = 0; i < 3; ++i) {
        // A sphere wholly on one side of a centre plane cannot touch the octants across it. With r
        // = 2 and rel = (5, 0, -1), only x is decided: the mask becomes 0xAA, children 1, 3, 5 and
        // 7.
        if (Axis(rel, i) > r) m &= kuiOctreeNodePos[i][0];
        else if (Axis(rel, i) < -r) m &= kuiOctreeNodePos[i][1];
    }
    m &= node->uiFlags;
    if ((m & 0xFFu) == 0) return false;
    bool found = false;
    for (uint32_t i = 0; i < 8; ++i) {
        const NMNavOctreeNode* child = node->apChildren[i];
        if (!(m & (1u << i)) || !child) continue;
        // Branches test their own box on entry to the recursion; leaves are tested here, which
        // saves a call. best may have shrunk since the last child, so later children are pruned
        // harder.
        if (!child->IsLeaf()) {
            if (NearestInSphere(child, sphere, want, info, best)) found = true;
        } else if (!misses(child) && testLeaf(child)) {
            found = true;
        }
    }
    return found;
}
