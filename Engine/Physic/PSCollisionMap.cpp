// Loading the environment collision map through bounds checks, the material lookups and setters.
#include "Engine/Physic/PSCollisionMap.h"

#include <cstring>
#include <memory>
#include <new>

#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Loads an environment collision map from a chunk stream into native materials, triangles, shapes,
// primitives, instances and an octree. Load checks sizes and indices before it uses them and hands
// failures to Refuse, which frees the partial map. The octree is read twice: OctreeReader
// validates and counts, then OctreeBuilder fills arrays of exactly that size. BuildWalk finally
// derives a compact copy of the tree with its own triangle data. The material setters work on the
// loaded table and report changes to the physics manager.
constexpr uint32_t kChunkType = 3004;
constexpr uint32_t kMaterialSize = 28;
constexpr uint32_t kTriangleSize = 108;
constexpr uint32_t kPrimSize = 12;
constexpr uint32_t kInstanceSize = 96;
constexpr uint32_t kNodeCommon = 28;
constexpr uint32_t kBranchSize = 60;
constexpr uint32_t kMaxDepth = 32;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float LeF32(const uint8_t* p) {
    const uint32_t b = Le32(p);
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}
BUVector3 LeVec(const uint8_t* p) { return BUVector3(LeF32(p), LeF32(p + 4), LeF32(p + 8)); }
void LeMatrix(const uint8_t* p, BUMatrix& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = LeF32(p + 16 * r + 4 * c);
}

// The position is compared with end before the subtraction, which would otherwise wrap. A length
// of 0 succeeds without touching the stream, which Load needs for maps with no records after the
// triangles.
bool ReadIn(BUStream& stream, uint64_t end, void* dst, uint64_t len) {
    if (stream.GetPos() > end || end - stream.GetPos() < len) return false;
    return len == 0 || (stream.Read(dst, uint32_t(len)) == len && !stream.Fail());
}

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32. Each shape then starts on a
// 16-byte boundary of the shape block.
uint32_t AlignUp(uint32_t v) { return (v + 15u) & ~15u; }

}  // namespace

// Moves file bits 0-2 to the interior-edge field, bits 8-10 to the interior-vertex field and bit
// 16 to kTwoSided; kKeptBit stays in place and the rest is dropped. For example 0x10205 gives edge
// bits 5, vertex bits 2 and kTwoSided.
uint32_t PSEnvColTriangle::RepackFileFlags(uint32_t f) {
    return ((f & 0x7u) << kInteriorEdgeShift) | (((f >> 8) & 0x7u) << kInteriorVertexShift) |
           ((f & 0x10000u) ? kTwoSided : 0u) | (f & kKeptBit);
}

PSCollisionMapBC::~PSCollisionMapBC() { Free(); }

// Pointers and counts are reset along with the memory, so it can run again on an empty map: the
// destructor, Load and Refuse all call it.
void PSCollisionMapBC::Free() {
    // The shapes were built by placement new inside mpShapeBlock, so their destructors are called
    // by hand and must run before the block is released.
    for (PSShape* s : mShapes) s->~PSShape();
    mShapes.clear();
    ::operator delete[](mpShapeBlock, std::align_val_t(16), std::nothrow);
    mpShapeBlock = nullptr;
    for (uint32_t b = 0; b < muiBlockCount; ++b) delete[] mppBlocks[b];
    delete[] mppBlocks;
    mppBlocks = nullptr;
    muiBlockCount = muiTriangleCount = 0;
    delete[] mpMaterials;
    mpMaterials = nullptr;
    muiMaterialCount = 0;
    delete[] mpPrims;
    mpPrims = nullptr;
    muiPrimCount = 0;
    delete[] mpInstances;
    mpInstances = nullptr;
    muiInstanceCount = 0;
    mNodes.clear();
    mWalk.clear();
    mWalkFull.clear();
    mWalkEntries.clear();
    mWalkTriangles.clear();
    mWalkSources.clear();
    mLists.clear();
}

// Needs mNodes and the triangles in their final place, since the walk data keeps node indices and
// triangle pointers. Run it again whenever the nodes are rebuilt.
void PSCollisionMapBC::BuildWalk() {
    mWalk.clear();
    mWalkFull.clear();
    mWalkEntries.clear();
    mWalkTriangles.clear();
    mWalkSources.clear();
    if (mNodes.empty()) return;
    // Every full node is one walk node; the room is taken up front so slots stay put.
    mWalk.resize(1);
    mWalk.reserve(mNodes.size());
    mWalkFull.assign(mNodes.size(), 0);
    // Maps each triangle to its index in mWalkTriangles, so one that several leaves list is copied
    // once.
    std::unordered_map<const PSEnvColTriangle*, uint32_t> copies;
    copies.reserve(muiTriangleCount);
    FillWalk(0, mNodes[0], copies);
}

// Writes node into the given slot of mWalk and recurses into its children. node must be an element
// of mNodes, because its index is taken from its address.
void PSCollisionMapBC::FillWalk(uint32_t slot, const PSOctreeNode& node,
                                std::unordered_map<const PSEnvColTriangle*, uint32_t>& copies) {
    PSOctreeWalkNode w;
    w.vCentre = node.vCentre;
    w.vHalfExtents = node.vHalfExtents;
    mWalkFull[slot] = uint32_t(&node - mNodes.data());
    if (node.IsLeaf()) {
        const uint32_t count = node.ppTriangles ? node.uiTriangleCount : 0;
        w.uiInfo = PSOctreeWalkNode::kLeaf;
        w.uiFirst = uint32_t(mWalkEntries.size());
        // A leaf with primitives or instances, or with more triangles than the count field holds,
        // gets no entries here. kLeafFull marks it, and mWalkFull leads from the slot to the full
        // node and its lists.
        if (node.uiPrimCount || node.uiInstanceCount || count > PSOctreeWalkNode::kMaxLeafCount) {
            w.uiInfo |= PSOctreeWalkNode::kLeafFull;
        } else {
            w.uiInfo |= count << PSOctreeWalkNode::kLeafCountShift;
            for (uint32_t i = 0; i < count; ++i) {
                PSEnvColTriangle* tri = node.ppTriangles[i];
                // The index offered is the place the copy is about to take. If the triangle is
                // already known, nothing is inserted and it->second is the earlier index.
                const auto [it, added] = copies.try_emplace(tri, uint32_t(mWalkTriangles.size()));
                if (added) {
                    PSOctreeWalkTriangle copy;
                    copy.vNormal = tri->vNormal;
                    copy.fD = tri->fD;
                    for (int k = 0; k < 3; ++k) copy.aEdgePlanes[k] = tri->aEdgePlanes[k];
                    // Both arrays grow together, so one index finds the copied planes and the
                    // matching source triangle with its material.
                    mWalkTriangles.push_back(copy);
                    mWalkSources.push_back(PSOctreeWalkSource{tri, tri->pMaterial});
                }
                mWalkEntries.push_back(it->second);
            }
        }
        mWalk[slot] = w;
        return;
    }
    // Children take consecutive slots from here, and absent ones take none. With uiFirst 9 and
    // children 0, 2 and 5 present, the mask is 0x25 and they sit in slots 9, 10 and 11.
    w.uiFirst = uint32_t(mWalk.size());
    for (uint32_t c = 0; c < 8; ++c)
        if (node.apChildren[c]) w.uiInfo |= 1u << c;
    mWalk[slot] = w;
    // All sibling slots are claimed before any recursion. Deeper nodes then append behind them,
    // and the siblings stay contiguous.
    mWalk.resize(mWalk.size() + size_t(__builtin_popcount(w.uiInfo)));
    uint32_t next = w.uiFirst;
    for (uint32_t c = 0; c < 8; ++c)
        if (node.apChildren[c]) FillWalk(next++, *node.apChildren[c], copies);
}

// Every block but the last is full. With 1,024 triangles per block, 2,500 triangles give blocks of
// 1,024, 1,024 and 452; a block index out of range gives 0.
uint32_t PSCollisionMapBC::GetBlockSize(uint32_t block) const {
    if (block >= muiBlockCount) return 0;
    return block + 1 < muiBlockCount ? kTrianglesPerBlock : muiTriangleCount - block * kTrianglesPerBlock;
}

// Binary search over mCRCs, which Load accepts only in ascending order. Returns the material
// index, or -1 when the CRC is absent or the table is empty. Among entries with equal CRCs,
// whichever the search meets is returned.
int32_t PSCollisionMapBC::FindColMatIndexFromCRC(uint32_t crc, bool) const {
    if (mCRCs.empty()) return -1;
    uint32_t lo = 0, hi = uint32_t(mCRCs.size()) - 1, mid = 0;
    // Bounds move onto mid, not past it, so the loop stops with lo and hi adjacent and possibly
    // untested; the check below covers them. Seeking 40 in 10, 20, 30, 40 ends with lo at 30 and
    // hi at 40.
    while (lo + 1 < hi) {
        mid = (lo + hi) / 2;
        if (mCRCs[mid].uiCRC < crc) lo = mid;
        else if (mCRCs[mid].uiCRC > crc) hi = mid;
        else break;
    }
    for (uint32_t i : {mid, lo, hi})
        if (mCRCs[i].uiCRC == crc) return int32_t(mCRCs[i].uiIndex);
    return -1;
}

void PSCollisionMapBC::ReportToWorld(uint32_t flags, uint32_t mask) {
    if (gpPhysicMgrPtr) gpPhysicMgrPtr->ReportMaterialChange(flags, mask);
}

void PSCollisionMapBC::ColMaterialSetFlags(uint32_t index, uint32_t flags) {
    if (index >= muiMaterialCount) return;
    PSEnvColMaterial& m = mpMaterials[index];
    if (flags == m.mAttrib.uiFlags) return;
    const bool was = (m.mAttrib.uiFlags & PSEnvColMaterial::kFlag_NoCollision) != 0;
    const bool now = (flags & PSEnvColMaterial::kFlag_NoCollision) != 0;
    if (was == now) return;
    // kFlag_Changed is added to the caller's bits and stays set until ClearMaterialChangedBits
    // runs.
    m.mAttrib.uiFlags = flags | PSEnvColMaterial::kFlag_Changed;
    // The world's next step refreshes the contacts of the bodies that asked for map changes.
    if (now) ReportToWorld(0x8, m.mAttrib.uiCollisionMask);
    else ReportToWorld(0x4, 0);
}

void PSCollisionMapBC::ColMaterialSetCollisionFlags(uint32_t index, uint32_t mask) {
    if (index >= muiMaterialCount) return;
    PSEnvColMaterial& m = mpMaterials[index];
    const uint32_t old = m.mAttrib.uiCollisionMask;
    if (mask == old) return;
    m.mAttrib.uiFlags |= PSEnvColMaterial::kFlag_Changed;
    m.mAttrib.uiCollisionMask = mask;
    // With no old bits there is nothing to remove, so a single report carries the whole new mask.
    if (old == 0) {
        ReportToWorld(0x18, mask);
        return;
    }
    // Added bits are those of the new mask not in the old one; removed bits are reported apart.
    const uint32_t added = mask & ~old;
    if (added) ReportToWorld(0x8, added);
    if (old & ~mask) ReportToWorld(0x4, 0);
}

void PSCollisionMap::ClearMaterialChangedBits() {
    for (uint32_t i = 0; i < muiMaterialCount; ++i) mpMaterials[i].mAttrib.uiFlags &= ~PSEnvColMaterial::kFlag_Changed;
}

// A map without an octree cannot be registered, and repeating the current state does nothing. Each
// map therefore adds at most one to suiRegistered, and takes away only what it added.
void PSCollisionMap::SetRegistered(bool on) {
    if (on && GetOctree() == nullptr) return;
    if (on == mbRegistered) return;
    mbRegistered = on;
    if (on) suiRegistered.fetch_add(1, std::memory_order_acq_rel);
    else suiRegistered.fetch_sub(1, std::memory_order_acq_rel);
    VK_LOG("collision", "map %08X %s", hEnvironment, on ? "registered" : "unregistered");
}

// Logs, reports the corruption and frees whatever Load had built so far. It returns false so that
// Load can return its result directly.
bool PSCollisionMap::Refuse(const char* why, uint64_t offset) {
    VK_LOG("collision", "map %08X refused: %s at offset %llu", hEnvironment, why, static_cast<unsigned long long>(offset));
    LDChunk::ReportCorruption(kChunkType, offset, why);
    Free();
    return false;
}

namespace {

// The octree walk: the file's nodes (either version) into native nodes, with every offset and
// index checked. Lists are built in a second pass once the node count is known.
struct OctreeReader {
    const uint8_t* tree;
    uint32_t size;
    bool v3;
    uint32_t triangles, instances, prims;
    const char* why = nullptr;
    uint32_t whyAt = 0;
    uint32_t nodes = 0;
    uint64_t listEntries = 0;

    // The offset counts from the start of the octree; Load adds the data start before reporting
    // it. The false result travels up through the recursion unchanged.
    bool Bad(const char* w, uint32_t at) {
        why = w;
        whyAt = at;
        return false;
    }
    // Counts nodes and list entries, checking every node lies inside the block; children must
    // come after their parent, so the walk ends.
    bool Count(uint32_t at, uint32_t depth) {
        if (depth > kMaxDepth) return Bad("octree deeper than 32 levels", at);
        if (at > size || size - at < kNodeCommon + 4) return Bad("octree node past the octree", at);
        // Counted in the same traversal that Build makes later, so the total is exactly the number
        // of nodes Build takes.
        ++nodes;
        const uint32_t flags = Le32(tree + at);
        if (flags & PSOctreeNode::kFlag_Leaf) {
            if (v3) {
                // A version-3 leaf holds its triangle count at 28 and the indices inline from 32,
                // so three triangles take 44 bytes. The check above guarantees the first 32, which
                // keeps the subtraction from wrapping.
                const uint32_t n = Le32(tree + at + 28);
                if (uint64_t(n) * 4 > size - at - 32) return Bad("leaf triangle list past the octree", at);
                for (uint32_t i = 0; i < n; ++i)
                    if (Le32(tree + at + 32 + 4 * i) >= triangles) return Bad("leaf triangle index out of range", at);
                listEntries += n;
                return true;
            }
            if (size - at < 52) return Bad("octree leaf past the octree", at);
            // A version-4 leaf has three counts at 28 and three list offsets at 40, counted from
            // the octree start. The order is triangles, instances, primitives, and limits must
            // follow it.
            const uint32_t counts[3] = {Le32(tree + at + 28), Le32(tree + at + 32), Le32(tree + at + 36)};
            const uint32_t limits[3] = {triangles, instances, prims};
            for (int k = 0; k < 3; ++k) {
                const uint32_t list = Le32(tree + at + 40 + 4 * k);
                // The offset of an empty list is neither checked nor followed; List returns null
                // for it before reading.
                if (counts[k] == 0) continue;
                if (list > size || uint64_t(counts[k]) * 4 > size - list) return Bad("leaf list past the octree", at);
                for (uint32_t i = 0; i < counts[k]; ++i)
                    if (Le32(tree + list + 4 * i) >= limits[k]) return Bad("leaf list index out of range", at);
                listEntries += counts[k];
            }
            return true;
        }
        if (size - at < kBranchSize) return Bad("octree branch past the octree", at);
        for (uint32_t c = 0; c < 8; ++c) {
            // Offset 0 means no child. It is the root's own offset, so no real child can have it.
            const uint32_t child = Le32(tree + at + 28 + 4 * c);
            if (child == 0) continue;
            if (child <= at) return Bad("octree child before its parent", at);
            if (!Count(child, depth + 1)) return false;
        }
        return true;
    }
};

}  // namespace

namespace {

// Turns a tree that OctreeReader::Count has accepted into linked nodes. It repeats none of those
// checks, and nodes and lists must already have their final size, because pointers to their
// elements are handed out during the build.
struct OctreeBuilder {
        const PSCollisionMapBC* map;
        std::vector<PSOctreeNode>& nodes;
        std::vector<void*>& lists;
        const uint8_t* tree;
        bool v3;
        uint32_t& nextNode;
        size_t& nextList;
        PSOctreeNode* Build(uint32_t at) {
            // The parent takes its element before its children, so the root is always mNodes[0].
            PSOctreeNode& n = nodes[nextNode++];
            n.uiFlags = Le32(tree + at);
            n.vCentre = LeVec(tree + at + 4);
            n.vHalfExtents = LeVec(tree + at + 16);
            if (n.IsLeaf()) {
                if (v3) {
                    n.uiTriangleCount = Le32(tree + at + 28);
                    n.ppTriangles = List<PSEnvColTriangle>(tree + at + 32, n.uiTriangleCount, 0);
                } else {
                    n.uiTriangleCount = Le32(tree + at + 28);
                    n.uiInstanceCount = Le32(tree + at + 32);
                    n.uiPrimCount = Le32(tree + at + 36);
                    n.ppTriangles = List<PSEnvColTriangle>(tree + Le32(tree + at + 40), n.uiTriangleCount, 0);
                    n.ppInstances = List<PSEnvColPrimInstances>(tree + Le32(tree + at + 44), n.uiInstanceCount, 1);
                    n.ppPrims = List<PSEnvColPrim>(tree + Le32(tree + at + 48), n.uiPrimCount, 2);
                }
                return &n;
            }
            for (uint32_t c = 0; c < 8; ++c) {
                const uint32_t child = Le32(tree + at + 28 + 4 * c);
                n.apChildren[c] = child ? Build(child) : nullptr;
            }
            return &n;
        }
        // Takes the next count slots of the shared lists array and fills them with pointers looked
        // up by index. kind must agree with T: 0 for triangles, 1 for instances, 2 for primitives.
        template <class T>
        T** List(const uint8_t* src, uint32_t count, int kind) {
            if (count == 0) return nullptr;
            T** out = reinterpret_cast<T**>(&lists[nextList]);  // pointer slots of one kind
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t idx = Le32(src + 4 * i);
                void* target = kind == 0   ? static_cast<void*>(map->GetTriangle(idx))
                               : kind == 1 ? static_cast<void*>(map->GetInstance(idx))
                                           : static_cast<void*>(map->GetPrim(idx));
                lists[nextList++] = target;
            }
            return out;
        }
};

}  // namespace

// Replaces the current contents, reading the header sub-chunk and then the data sub-chunk. The
// order of parts matters: triangles point to materials, primitives to shapes and materials,
// instances to primitives, and octree leaves to triangles, instances and primitives. Returns true
// only with a complete octree.
bool PSCollisionMap::Load(LDChunk& chunk, BUStream& stream) {
    Free();
    mCRCs.clear();
    LDChunk header;
    if (!chunk.ReadSub(header, stream)) return Refuse("no header sub-chunk", stream.GetPos());
    const bool v3Header = header.GetVersion() == 3;
    // Zeroed because a version-3 header fills 24 of the 48 bytes; words 6 to 11 then read as 0.
    uint8_t words[48] = {};
    const uint32_t headerBytes = v3Header ? 24 : 48;
    if (!ReadIn(stream, header.GetEndPos(), words, headerBytes)) return Refuse("header words past the header sub-chunk", stream.GetPos());
    uint32_t w[12];
    for (int i = 0; i < 12; ++i) w[i] = Le32(words + 4 * i);
    const uint32_t materialCount = w[3];
    const uint64_t crcBytes = uint64_t(materialCount) * 8;
    // Checked before the resize, so a wrong count cannot ask for more entries than the sub-chunk
    // could hold.
    if (crcBytes > header.GetEndPos() - stream.GetPos()) return Refuse("material CRC table past the header sub-chunk", stream.GetPos());
    mCRCs.resize(materialCount);
    for (uint32_t i = 0; i < materialCount; ++i) {
        uint8_t e[8];
        if (!ReadIn(stream, header.GetEndPos(), e, 8)) return Refuse("material CRC table unreadable", stream.GetPos());
        mCRCs[i] = {Le32(e), Le32(e + 4)};
        // FindColMatIndexFromCRC relies on this order. Equal neighbours are accepted.
        if (i > 0 && mCRCs[i - 1].uiCRC > mCRCs[i].uiCRC) return Refuse("material CRC table not sorted", stream.GetPos() - 8);
    }
    LDChunk data;
    if (!chunk.ReadSub(data, stream)) return Refuse("no data sub-chunk", stream.GetPos());
    const uint64_t dataAt = stream.GetPos();
    const uint32_t payload = data.GetSize();
    // An empty payload is not reported as corruption. The map simply has no octree, and
    // SetRegistered(true) will ignore it.
    if (payload == 0) {
        VK_LOG("collision", "map %08X: empty data sub-chunk, no octree", hEnvironment);
        return false;
    }
    const bool v3 = data.GetVersion() == 3;
    muiVersion = v3 ? 3 : 4;
    if (v3) w[6] = w[7] = w[8] = w[9] = w[10] = w[11] = 0;
    // Every part's size against the payload.
    const uint32_t octreeSize = w[2], triangleCount = w[1];
    // The first block is the octree followed by the materials. An octree of 1,000 bytes with 10
    // materials needs w[0] to be exactly 1,280.
    if (w[0] < octreeSize || uint64_t(w[0] - octreeSize) != uint64_t(materialCount) * kMaterialSize)
        return Refuse("material block size disagrees with the material count", dataAt);
    // Triangles with a bad material index fall back to material 0 below, so at least one must
    // exist.
    if (triangleCount != 0 && materialCount == 0) return Refuse("triangles without a material", dataAt);
    // An end before the start becomes the largest 32-bit value instead of a wrapped small size, so
    // the size checks below refuse the map.
    const uint32_t shapeBytes = w[7] >= w[6] ? w[7] - w[6] : 0xFFFFFFFFu;
    // Summed in 64 bits, so large counts cannot wrap to a small total. Every later read relies on
    // this sum fitting the payload.
    uint64_t need = uint64_t(w[0]) + uint64_t(triangleCount) * kTriangleSize;
    if (!v3) need += uint64_t(shapeBytes) + uint64_t(w[8]) * kPrimSize + uint64_t(w[11]) * kInstanceSize;
    if (need > payload) return Refuse("parts larger than the data sub-chunk", dataAt);
    if (octreeSize < kNodeCommon + 4) return Refuse("octree smaller than a node", dataAt);
    // The octree and materials are kept for the walk below; triangles are read a block at a time
    // through one scratch block; the version-4 records after them are read in one piece.
    std::unique_ptr<uint8_t[]> headBytes(new (std::nothrow) uint8_t[w[0]]);
    if (!headBytes) return Refuse("out of memory for the octree", dataAt);
    if (!ReadIn(stream, data.GetEndPos(), headBytes.get(), w[0])) return Refuse("data sub-chunk unreadable", dataAt);
    const uint8_t* head = headBytes.get();
    const uint8_t* p = head;
    // Materials.
    mpMaterials = new (std::nothrow) PSEnvColMaterial[materialCount ? materialCount : 1];
    if (!mpMaterials) return Refuse("out of memory for the materials", dataAt);
    muiMaterialCount = materialCount;
    for (uint32_t i = 0; i < materialCount; ++i) {
        const uint8_t* m = p + octreeSize + kMaterialSize * i;
        PSEnvColMaterial& mat = mpMaterials[i];
        mat.uiUnused = uint16_t(m[0] | m[1] << 8);
        mat.uiSurfaceId = uint16_t(m[2] | m[3] << 8);
        mat.mAttrib.uiFlags = Le32(m + 4);
        mat.mAttrib.uiCollisionMask = Le32(m + 8);
        mat.fFriction = LeF32(m + 12);
        mat.fRestitutionWeight = LeF32(m + 16);
        mat.fRestitution = LeF32(m + 20);
        mat.pMap = this;
    }
    // Lookups return these indices for use with the material setters, so each one must name a
    // loaded material.
    for (const CRCEntry& e : mCRCs)
        if (e.uiIndex >= materialCount) return Refuse("material CRC entry names no material", dataAt);
    // Triangles in blocks of 1,024.
    muiBlockCount = (triangleCount + kTrianglesPerBlock - 1) / kTrianglesPerBlock;
    // The trailing parentheses set all slots to null, so Free can delete the blocks when loading
    // stops before each one is allocated.
    mppBlocks = new (std::nothrow) PSEnvColTriangle*[muiBlockCount ? muiBlockCount : 1]();
    if (!mppBlocks) return Refuse("out of memory for the triangle blocks", dataAt);
    std::unique_ptr<uint8_t[]> triBytes(new (std::nothrow) uint8_t[size_t(kTrianglesPerBlock) * kTriangleSize]);
    if (!triBytes) return Refuse("out of memory for the triangle scratch", dataAt);
    for (uint32_t b = 0; b < muiBlockCount; ++b) {
        const uint32_t n = b + 1 < muiBlockCount ? kTrianglesPerBlock : triangleCount - b * kTrianglesPerBlock;
        mppBlocks[b] = new (std::nothrow) PSEnvColTriangle[n];
        if (!mppBlocks[b]) return Refuse("out of memory for a triangle block", dataAt);
        if (!ReadIn(stream, data.GetEndPos(), triBytes.get(), uint64_t(n) * kTriangleSize))
            return Refuse("triangles unreadable", stream.GetPos());
        const uint8_t* t = triBytes.get();
        for (uint32_t k = 0; k < n; ++k, t += kTriangleSize) {
            PSEnvColTriangle& tri = mppBlocks[b][k];
            uint32_t mi = Le32(t);
            // A bad material index does not refuse the map; the triangle takes the first material.
            if (mi >= materialCount) mi = 0;
            tri.pMaterial = &mpMaterials[mi];
            tri.vNormal = LeVec(t + 4);
            tri.fD = LeF32(t + 16);
            for (int v = 0; v < 3; ++v) tri.av[v] = LeVec(t + 20 + 12 * v);
            // Each edge plane takes 16 bytes, a normal and then its distance. The three run from
            // byte 56 to 103, just before the flags at 104.
            for (int e = 0; e < 3; ++e) tri.aEdgePlanes[e] = BUPlane(LeVec(t + 56 + 16 * e), LeF32(t + 68 + 16 * e));
            tri.uiFlags = PSEnvColTriangle::RepackFileFlags(Le32(t + 104));
        }
    }
    muiTriangleCount = triangleCount;
    // The version-4 records, read in one piece; offsets in refusals count from the data start.
    const uint64_t tailBase = uint64_t(w[0]) + uint64_t(triangleCount) * kTriangleSize;
    // Comes to 0 for version 3, where need holds no further parts; the read below then succeeds
    // without reading.
    const uint64_t tailSize = need - tailBase;
    std::vector<uint8_t> tailBytes;
    tailBytes.resize(size_t(tailSize));
    if (!ReadIn(stream, data.GetEndPos(), tailBytes.data(), tailSize)) return Refuse("data sub-chunk unreadable", stream.GetPos());
    p = tailBytes.data();
    const uint64_t tailAt = dataAt + tailBase;
    size_t at = 0;
    // Version 4: shapes, primitives and instances.
    std::vector<uint32_t> shapeOffsets;
    // Shape by record number, null where the record's type builds none. Primitives name records,
    // not positions in mShapes.
    std::vector<PSShape*> byRecord;
    uint32_t shapesBuilt = 0;
    if (!v3) {
        const uint32_t records = w[8];
        byRecord.assign(records, nullptr);
        shapeOffsets.assign(records, 0);
        // First pass: record lengths and the bytes the shapes take.
        size_t r = at;
        const size_t shapeEnd = at + shapeBytes;
        uint32_t built = 0;
        std::vector<uint8_t> types(records);
        for (uint32_t i = 0; i < records; ++i) {
            // The common part of a record is one type byte and a 64-byte matrix. r never passes
            // shapeEnd, so the subtraction is valid.
            if (shapeEnd - r < 65) return Refuse("shape record past the shape block", tailAt + r);
            const uint8_t type = p[r];
            types[i] = type;
            uint64_t extra = 0;
            if (type == kCMColPrimType_Sphere) extra = 4;
            else if (type == kCMColPrimType_SweptSphere) extra = 8;
            else if (type == kCMColPrimType_Box) extra = 12;
            else if (type == kCMColPrimType_ConvexHull) {
                if (shapeEnd - r - 65 < 72) return Refuse("hull record past the shape block", tailAt + r);
                const uint8_t* h = p + r + 65;
                extra = 72 + 24ull * (h[0] | h[1] << 8) + 20ull * (h[2] | h[3] << 8) + 20ull * (h[4] | h[5] << 8) +
                        6ull * (h[6] | h[7] << 8);
            }
            if (extra > shapeEnd - r - 65) return Refuse("shape record past the shape block", tailAt + r);
            // Spheres and boxes advance built; other types take no room, and their offset is not
            // used. The limit is tested at every record, which also keeps the sum from
            // overflowing.
            shapeOffsets[i] = built;
            if (type == kCMColPrimType_Sphere) built += AlignUp(sizeof(PSColSphere));
            else if (type == kCMColPrimType_Box) built += AlignUp(sizeof(PSColBox));
            if (built > kShapeScratchSize) return Refuse("environment shapes exceed 32768 bytes", tailAt + r);
            r += 65 + size_t(extra);
        }
        if (built) {
            mpShapeBlock = static_cast<uint8_t*>(::operator new[](built, std::align_val_t(16), std::nothrow));
            if (!mpShapeBlock) return Refuse("out of memory for the shapes", dataAt);
        }
        // The second pass starts again at the first record and must step by the same lengths as
        // the first, which has already checked them. A sphere takes 65 + 4 = 69 bytes and a box 65
        // + 12 = 77.
        r = at;
        BUMatrix identity;
        identity.SetIdentity();
        for (uint32_t i = 0; i < records; ++i) {
            BUMatrix m;
            LeMatrix(p + r + 1, m);
            const uint8_t* d = p + r + 65;
            PSShape* s = nullptr;
            if (types[i] == kCMColPrimType_Sphere) {
                PSColSphere* sp = new (mpShapeBlock + shapeOffsets[i]) PSColSphere();
                sp->SetRadius(LeF32(d));
                s = sp;
                r += 69;
            } else if (types[i] == kCMColPrimType_Box) {
                PSColBox* bx = new (mpShapeBlock + shapeOffsets[i]) PSColBox();
                bx->SetHalfExtents(LeVec(d));
                s = bx;
                r += 77;
            } else if (types[i] == kCMColPrimType_SweptSphere) {
                r += 73;
            } else if (types[i] == kCMColPrimType_ConvexHull) {
                r += 65 + 72 + 24ull * (d[0] | d[1] << 8) + 20ull * (d[2] | d[3] << 8) + 20ull * (d[4] | d[5] << 8) +
                     6ull * (d[6] | d[7] << 8);
            } else {
                r += 65;
            }
            if (s) {
                s->SetTransform(m);
                s->PrecalcData(nullptr, &m, identity, false);
                // Listed so that Free calls its destructor; mpShapeBlock itself is raw memory.
                mShapes.push_back(s);
                byRecord[i] = s;
                ++shapesBuilt;
            }
        }
        // Primitives start after the declared size of the shape block, even if its records ended
        // earlier.
        at += shapeBytes;
        // Primitives: a record whose shape built none is skipped.
        muiHeaderWord9 = w[9];
        if (records) {
            mpPrims = new (std::nothrow) PSEnvColPrim[records];
            if (!mpPrims) return Refuse("out of memory for the primitives", dataAt);
            muiPrimCount = records;
        }
        for (uint32_t i = 0; i < records; ++i, at += kPrimSize) {
            const uint32_t shape = Le32(p + at + 4), material = Le32(p + at + 8);
            if (shape >= records) return Refuse("primitive names no shape record", tailAt + at);
            if (material >= materialCount) return Refuse("primitive names no material", tailAt + at);
            mpPrims[i].pMaterial = &mpMaterials[material];
            // May be null, so users of a primitive must test pShape.
            mpPrims[i].pShape = byRecord[shape];
            if (!byRecord[shape])
                VK_LOG("collision", "map %08X: primitive %u has a shape record of type %u that builds no shape, skipped",
                       hEnvironment, i, uint32_t(types[shape]));
        }
        if (w[11]) {
            mpInstances = new (std::nothrow) PSEnvColPrimInstances[w[11]];
            if (!mpInstances) return Refuse("out of memory for the instances", dataAt);
            muiInstanceCount = w[11];
        }
        for (uint32_t i = 0; i < w[11]; ++i, at += kInstanceSize) {
            const uint8_t* q = p + at;
            const uint32_t prim = Le32(q + 92);
            if (prim >= records) return Refuse("instance names no primitive", tailAt + at);
            mpInstances[i].vAabbMin = LeVec(q + 4);
            mpInstances[i].vAabbMax = LeVec(q + 16);
            LeMatrix(q + 28, mpInstances[i].mWorld);
            mpInstances[i].pPrim = &mpPrims[prim];
        }
    }
    // Octree: checked, counted, then built as native nodes.
    OctreeReader reader{head, octreeSize, v3, triangleCount, muiInstanceCount, muiPrimCount};
    if (!reader.Count(0, 0)) return Refuse(reader.why, dataAt + reader.whyAt);
    // Both arrays get their full size before Build runs. Growing them later would move the
    // elements and break the pointers between nodes and into the lists.
    mNodes.resize(reader.nodes);
    mLists.resize(size_t(reader.listEntries));
    uint32_t nextNode = 0;
    size_t nextList = 0;
    OctreeBuilder builder{this, mNodes, mLists, head, v3, nextNode, nextList};
    builder.Build(0);
    // Comes last because it copies from the finished nodes and triangles.
    BuildWalk();
    vRootCentre = mNodes[0].vCentre;
    vRootHalfExtents = mNodes[0].vHalfExtents;
    VK_LOG("collision", "map %08X: version %u triangles %u materials %u nodes %u shapes %u", hEnvironment, muiVersion,
           muiTriangleCount, muiMaterialCount, uint32_t(mNodes.size()), shapesBuilt);
    return true;
}
