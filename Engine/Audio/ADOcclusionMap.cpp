/*
 * Loads a sound occlusion map from three blocks of bytes and finds where a segment crosses its
 * triangles. Load takes the sub-chunks from the stream and passes them to LoadFromParts, which
 * checks sizes, offsets and indices so that queries can follow them unchecked.
 * CheckRayIntersection walks the octree down to TestPrim, which writes a stamp into each primitive
 * it tests. The propagation graph is separate state: UpdateNodeDistanceToListener has to run
 * before SortNodesByDistanceToListener, because the sort reads the distances it writes.
 */
#include "Engine/Audio/ADOcclusionMap.h"

#include <algorithm>
#include <cmath>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioRead.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kNodeHeader = 28;  // flags, centre, half size
// Resolve refuses deeper trees, which also bounds the stack that the recursive Query needs.
constexpr uint32_t kMaxDepth = 48;
constexpr uint32_t kHeaderBytes = 16;  // data size, primitive count, octree size, material count

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Entry and exit parameters of the segment o + t s (t in [0, 1]) through a box; false when it
// misses.
bool SlabTest(const float* c, const float* h, const float* o, const float* s, float& t0, float& t1) {
    // Starts with the whole segment and cuts it down axis by axis. A box from 4 to 6 on x, with o
    // = 0 and s = 10, leaves t from 0.4 to 0.6; an origin inside the box keeps t0 at 0.
    t0 = 0.0f;
    t1 = 1.0f;
    for (int a = 0; a < 3; ++a) {
        const float lo = c[a] - h[a], hi = c[a] + h[a];
        // Parallel to these two faces the division below would blow up. The axis then sets no
        // limit, unless the origin lies outside the faces.
        if (std::fabs(s[a]) < 1e-12f) {
            if (o[a] < lo || o[a] > hi) return false;
            continue;
        }
        float ta = (lo - o[a]) / s[a], tb = (hi - o[a]) / s[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- propagation graph

void ADPropagationGraph::Init(const FileNode* nodes, uint32_t n, const FileConnection* connections, uint32_t c) {
    // Two query nodes follow the data nodes, each with its own n connections after the c file
    // ones. With n = 3 and c = 5 they are nodes 3 and 4 with connections 5 to 7 and 8 to 10, so
    // the listeners do not overwrite each other's lengths.
    mNodes.assign(n ? n + 2 : 0, ADPropagationNode{});
    mConnections.assign(n ? c + 2 * n : 0, ADPropagationConnection{});
    muiDataNodes = n;
    maSorted[0].clear();
    maSorted[1].clear();
    if (!n) return;
    for (uint32_t i = 0; i < c; ++i) {
        mConnections[i].uiTarget = connections[i].uiTarget;
        mConnections[i].auiValue[0] = mConnections[i].auiValue[1] = uint8_t(connections[i].uiValue & 0xFF);
    }
    for (uint32_t i = 0; i < n; ++i) {
        ADPropagationNode& d = mNodes[i];
        d.vPosition = nodes[i].vPosition;
        d.fAttenuation = nodes[i].fAttenuation;
        // A first index of kMaxConnections or more marks a node without connections.
        if (nodes[i].uiFirst < kMaxConnections) {
            // Linked in file order.
            for (uint32_t k = nodes[i].uiCount; k-- > 0;) {
                const uint32_t ci = nodes[i].uiFirst + k;
                // Each connection goes to the head of the list, so the range is walked backwards
                // to end with its lowest index in front.
                mConnections[ci].iNext = d.iFirstConnection;
                d.iFirstConnection = int32_t(ci);
            }
        }
    }
    for (uint32_t q = 0; q < 2; ++q) {
        ADPropagationNode& qn = mNodes[n + q];
        qn.fAttenuation = 1.0f;
        qn.auiFlags[0] = qn.auiFlags[1] = kPropNode_QueryNode;
        for (uint32_t k = n; k-- > 0;) {
            const uint32_t ci = c + q * n + k;
            mConnections[ci].uiTarget = k;
            mConnections[ci].iNext = qn.iFirstConnection;
            qn.iFirstConnection = int32_t(ci);
        }
    }
    // Lengths between data nodes are final here; those of the query nodes are replaced at each
    // listener update.
    for (uint32_t i = 0; i < n + 2; ++i) {
        for (int32_t ci = mNodes[i].iFirstConnection; ci >= 0; ci = mConnections[ci].iNext) {
            mConnections[ci].fLength = (mNodes[mConnections[ci].uiTarget].vPosition - mNodes[i].vPosition).Length();
        }
    }
}

// Dijkstra's search outward from the listener's query node, with a linear scan for the nearest
// open node instead of a heap. kPropNode_SeesListener is read but not set here, so it has to be up
// to date before the call.
void ADPropagationGraph::UpdateNodeDistanceToListener(const BUVector3& position, uint32_t listener) {
    if (!muiDataNodes) return;
    const uint32_t l = listener & 1;
    const uint32_t qi = muiDataNodes + l;
    ADPropagationNode& q = mNodes[qi];
    q.vPosition = position;
    q.fAttenuation = 1.0f;
    q.afDistance[l] = 0.0f;
    q.aiNext[l] = -1;
    q.auiFlags[l] &= uint8_t(~kPropNode_Visited);
    for (uint32_t i = 0; i < muiDataNodes; ++i) {
        mNodes[i].auiFlags[l] &= uint8_t(~kPropNode_Visited);
        mNodes[i].afDistance[l] = FLT_MAX;
        mNodes[i].aiNext[l] = -1;
    }
    // FLT_MAX closes the direct way to a node the listener does not see; it can still be reached
    // through other nodes.
    for (int32_t ci = q.iFirstConnection; ci >= 0; ci = mConnections[ci].iNext) {
        const ADPropagationNode& t = mNodes[mConnections[ci].uiTarget];
        mConnections[ci].fLength =
            (t.auiFlags[l] & kPropNode_SeesListener) ? (t.vPosition - position).Length() : FLT_MAX;
    }
    uint32_t cur = qi;
    for (;;) {
        ADPropagationNode& cn = mNodes[cur];
        for (int32_t ci = cn.iFirstConnection; ci >= 0; ci = mConnections[ci].iNext) {
            const ADPropagationConnection& k = mConnections[ci];
            ADPropagationNode& t = mNodes[k.uiTarget];
            if (t.auiFlags[l] & kPropNode_Visited) continue;
            if (k.fLength == FLT_MAX) continue;
            const float cand = k.fLength + cn.afDistance[l];
            if (cand < t.afDistance[l]) {
                t.afDistance[l] = cand;
                // A node reached straight from the listener gets -1. If the listener sees A at 5
                // and B at 20, and A leads to B over 10, B ends at 15 with A as its next node.
                t.aiNext[l] = cur == qi ? -1 : int32_t(cur);
            }
        }
        cn.auiFlags[l] |= kPropNode_Visited;
        uint32_t best = UINT32_MAX;
        // The strict comparison passes over nodes still at FLT_MAX, so the search ends when the
        // rest are unreachable, and they keep that distance.
        float bestD = FLT_MAX;
        for (uint32_t i = 0; i < muiDataNodes; ++i) {
            if (!(mNodes[i].auiFlags[l] & kPropNode_Visited) && mNodes[i].afDistance[l] < bestD) {
                bestD = mNodes[i].afDistance[l];
                best = i;
            }
        }
        if (best == UINT32_MAX) break;
        cur = best;
    }
}

// Unreachable nodes share FLT_MAX and go last; the stable sort keeps ties in index order.
void ADPropagationGraph::SortNodesByDistanceToListener(uint32_t listener) {
    const uint32_t l = listener & 1;
    std::vector<uint32_t>& v = maSorted[l];
    v.resize(muiDataNodes);
    for (uint32_t i = 0; i < muiDataNodes; ++i) v[i] = i;
    std::stable_sort(v.begin(), v.end(),
                     [&](uint32_t a, uint32_t b) { return mNodes[a].afDistance[l] < mNodes[b].afDistance[l]; });
}

// ---------------------------------------------------------------- segment query

bool ADOcclusionMapBC::TestPrim(ADOcclusionPrim& p, const float* o, const float* s, ADRayIntersectionOut* hits,
                                uint32_t& count, uint32_t stamp, float segLen) {
    // A primitive can be listed in several leaves and remembers the last stamp that tested it.
    // Stamps start at 0, so each new query needs a larger value than the one before, or primitives
    // already tested are skipped.
    if (p.uiStamp >= stamp) return false;
    p.uiStamp = stamp;
    const float sn = Dot3(s, p.afPlane);
    if (std::fabs(sn) < 0.000001f) return false;
    // With the plane x = 4 stored as (1, 0, 0, -4), o at the origin and s = (10, 0, 0), sn is 10
    // and t is 0.4, which gives a distance of 4.
    const float t = -(Dot3(o, p.afPlane) + p.afPlane[3]) / sn;
    // The negated range rejects a NaN as well.
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    const float pt[3] = {o[0] + t * s[0], o[1] + t * s[1], o[2] + t * s[2]};
    for (int e = 0; e < 3; ++e) {
        if (Dot3(pt, p.afEdges[e]) + p.afEdges[e][3] > 0.0f) return false;
    }
    // The calling loops keep count below maximum, so hits needs room for that many entries.
    hits[count].fDistance = t * segLen;
    hits[count].fTransmission = p.pMaterial ? p.pMaterial->fTransmission : 1.0f;
    hits[count].uiMaterial = p.pMaterial ? p.pMaterial->uiWord : 0;
    ++count;
    return true;
}

void ADOcclusionMapBC::Query(uint32_t ni, const float* o, const float* s, ADRayIntersectionOut* hits, uint32_t& count,
                             uint32_t maximum, uint32_t stamp, float segLen) {
    const ADOctreeNode& n = mOctree[ni];
    // The limit applies to the running count, so hits the caller already holds use up part of
    // kMaxHitsPerQuery.
    if (n.uiFlags & 0x100) {
        for (uint32_t r = 0; r < n.uiRefCount && count < maximum && count < kMaxHitsPerQuery; ++r) {
            TestPrim(*mRefs[n.uiFirstRef + r], o, s, hits, count, stamp, segLen);
        }
        return;
    }
    // Children in the order the segment enters them.
    struct Entry {
        float t;
        uint32_t node;
    } order[8];
    uint32_t k = 0;
    for (int c = 0; c < 8; ++c) {
        if (n.aiChild[c] < 0) continue;
        const ADOctreeNode& ch = mOctree[uint32_t(n.aiChild[c])];
        float t0, t1;
        if (SlabTest(ch.afCentre, ch.afHalf, o, s, t0, t1)) order[k++] = {t0, uint32_t(n.aiChild[c])};
    }
    // Nearer boxes go first, so that the limit is spent on them before farther ones. Inside a leaf
    // the reference order decides, so the hits are not sorted by distance.
    std::sort(order, order + k, [](const Entry& a, const Entry& b) { return a.t < b.t; });
    for (uint32_t i = 0; i < k && count < maximum; ++i) Query(order[i].node, o, s, hits, count, maximum, stamp, segLen);
}

void ADOcclusionMapBC::CheckRayIntersection(const ADRayIntersectionIn& in, ADRayIntersectionOut* hits,
                                            uint32_t& count, uint32_t maximum, uint32_t stamp) {
    if (mOctree.empty() || count >= maximum) return;
    const float o[3] = {in.vOrigin.x, in.vOrigin.y, in.vOrigin.z};
    const float s[3] = {in.vSegment.x, in.vSegment.y, in.vSegment.z};
    float t0, t1;
    // Query tests the boxes of a node's children but not the node's own, so the root is tested
    // here.
    if (!SlabTest(mOctree[0].afCentre, mOctree[0].afHalf, o, s, t0, t1)) return;
    Query(0, o, s, hits, count, maximum, stamp, in.vSegment.Length());
}

void ADOcclusionMapBC::CheckRayIntersectionBruteForce(const ADRayIntersectionIn& in, ADRayIntersectionOut* hits,
                                                      uint32_t& count, uint32_t maximum, uint32_t stamp) {
    const float o[3] = {in.vOrigin.x, in.vOrigin.y, in.vOrigin.z};
    const float s[3] = {in.vSegment.x, in.vSegment.y, in.vSegment.z};
    const float len = in.vSegment.Length();
    // Shares the stamps with the octree query, so running both on one segment takes a new stamp
    // for the second.
    for (uint32_t i = 0; i < muiPrimCount && count < maximum && count < kMaxHitsPerQuery; ++i) {
        TestPrim(*Prim(i), o, s, hits, count, stamp, len);
    }
}

// References point into the primitive blocks and primitives into the materials, so these are
// dropped together. The refused and registered states stay as they are.
void ADOcclusionMapBC::Clear() {
    mBlocks.clear();
    muiPrimCount = 0;
    mMaterials.clear();
    mOctree.clear();
    mRefs.clear();
    mGraph.Init(nullptr, 0, nullptr, 0);
}

// ---------------------------------------------------------------- loading

ADOcclusionMap::~ADOcclusionMap() { SetRegistered(false); }

// Returns true so that a loader can return its result directly and still report success, with the
// map left empty.
bool ADOcclusionMap::Refuse(const char* why) {
    VK_LOG("audio", "sound occlusion map refused: %s (no occlusion)", why);
    Clear();
    mbRefused = true;
    return true;
}

namespace {

// Resolves the octree blob depth first; children must lie after their parent (no cycles).
struct OctreeResolver {
    const uint8_t* blob;
    uint32_t size;
    uint32_t primCount;
    std::vector<ADOctreeNode>& nodes;
    std::vector<uint32_t>& refs;  // primitive indices
    const char* error = nullptr;

    // Appends the node at this byte offset, then its children, so the root gets index 0. Returns
    // the node's index, or -1 after a failure, with the reason in error.
    int32_t Resolve(uint32_t at, uint32_t depth) {
        if (error) return -1;
        if (depth > kMaxDepth) return Fail("octree too deep");
        // A child named by two parents is resolved twice, so the blob's size alone does not bound
        // the node count.
        if (nodes.size() >= ADOcclusionMapBC::kMaxOctreeNodes) return Fail("octree too large");
        ADReader r;
        if (uint64_t(at) + kNodeHeader > size) return Fail("octree node outside the blob");
        r.SetBytes(blob + at, size - at);
        ADOctreeNode n{};
        n.uiFlags = r.U32();
        for (float& f : n.afCentre) f = r.F32();
        for (float& f : n.afHalf) f = r.F32();
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(n.afCentre[a]) || !std::isfinite(n.afHalf[a]) || n.afHalf[a] < 0.0f) {
                return Fail("octree box not finite");
            }
        }
        for (int32_t& c : n.aiChild) c = -1;
        // The recursion below can grow the vector and move its elements, so the stored node is
        // reached by index and not through a reference.
        const uint32_t index = uint32_t(nodes.size());
        nodes.push_back(n);
        if (n.uiFlags & 0x100) {
            const uint32_t cnt = r.U32();
            if (r.IsShort() || cnt > r.Left() / 4) return Fail("leaf references outside the blob");
            nodes[index].uiFirstRef = uint32_t(refs.size());
            nodes[index].uiRefCount = cnt;
            for (uint32_t i = 0; i < cnt; ++i) {
                const uint32_t off = r.U32();
                // The file names primitives by byte offset: 216 is primitive 2, while 220 is
                // refused.
                if (off % ADOcclusionPrim::kFileSize || off / ADOcclusionPrim::kFileSize >= primCount) {
                    return Fail("primitive reference out of range");
                }
                refs.push_back(off / ADOcclusionPrim::kFileSize);
            }
            return int32_t(index);
        }
        uint32_t offs[8];
        for (uint32_t& o : offs) o = r.U32();
        if (r.IsShort()) return Fail("inner node outside the blob");
        for (int c = 0; c < 8; ++c) {
            if (!(n.uiFlags & (1u << c))) continue;
            if (offs[c] <= at || offs[c] >= size) return Fail("octree child offset out of range");
            const int32_t ci = Resolve(offs[c], depth + 1);
            if (ci < 0) return -1;
            nodes[index].aiChild[c] = ci;
        }
        return int32_t(index);
    }
    int32_t Fail(const char* why) {
        error = why;
        return -1;
    }
};

}  // namespace

bool ADOcclusionMap::LoadFromParts(const uint8_t* header, uint32_t headerSize, const uint8_t* data, uint32_t dataSize,
                                   uint32_t dataVersion, const uint8_t* graph, uint32_t graphSize) {
    Clear();
    mbRefused = false;
    if (!dataSize) return true;  // no occlusion map
    ADReader h;
    h.SetBytes(header, headerSize);
    const uint32_t D = h.U32(), P = h.U32(), O = h.U32(), M = h.U32();
    if (h.IsShort()) return Refuse("short header");
    if (P > kMaxPrims) return Refuse("too many primitives");
    // The octree fills the data up to O, the materials lie between O and D, and the primitives
    // start at D. With O = 100 and M = 2, D has to be at least 116; with D = 116 and P = 3 the
    // data needs 116 + 324 = 440 bytes. The 64-bit terms keep large counts from wrapping.
    if (O > dataSize || D < O || uint64_t(D - O) < uint64_t(M) * 8 || uint64_t(D) + uint64_t(P) * 108 > dataSize) {
        return Refuse("sizes do not fit the data");
    }
    if (O < kNodeHeader) return Refuse("no octree root");
    // Materials.
    ADReader r;
    r.SetBytes(data + O, D - O);
    // One default material is made when M is 0, so that the fallback to index 0 below stays valid.
    // Primitives keep pointers into this vector, so it must not be resized after they are read.
    mMaterials.resize(M ? M : 1);
    for (uint32_t i = 0; i < M; ++i) {
        mMaterials[i].uiWord = r.U32();
        float a = r.F32();
        // In version 1 the factor halves for every 10 units down: 0 gives 1, -10 gives 0.5, and
        // -100 or less is cut to 0. Other versions store the factor itself.
        if (dataVersion == 1) a = a <= -100.0f ? 0.0f : std::exp2(0.1f * a);
        if (!std::isfinite(a)) return Refuse("material not finite");
        mMaterials[i].fTransmission = a;
    }
    // Primitives, in blocks.
    muiPrimCount = P;
    const uint32_t blocks = (P + kPrimsPerBlock - 1) / kPrimsPerBlock;
    mBlocks.resize(blocks);
    for (uint32_t b = 0; b < blocks; ++b) mBlocks[b].reset(new ADOcclusionPrim[kPrimsPerBlock]);
    r.SetBytes(data + D, dataSize - D);
    for (uint32_t i = 0; i < P; ++i) {
        ADOcclusionPrim& p = *Prim(i);
        const uint32_t m = r.U32();
        p.pMaterial = &mMaterials[m < M ? m : 0];
        for (float& f : p.afPlane) f = r.F32();
        // These 36 bytes are stepped over. With the word after the edges, a record comes to 4 + 16
        // + 36 + 48 + 4 = 108 bytes.
        uint8_t skip[36];
        r.Bytes(skip, sizeof skip);
        for (auto& e : p.afEdges) {
            for (float& f : e) f = r.F32();
        }
        r.U32();
        p.uiStamp = 0;
    }
    if (r.IsShort()) return Refuse("short primitive table");
    // Octree.
    std::vector<uint32_t> refIdx;
    OctreeResolver res{data, O, P, mOctree, refIdx};
    if (res.Resolve(0, 0) < 0) return Refuse(res.error);
    mRefs.resize(refIdx.size());
    for (size_t i = 0; i < refIdx.size(); ++i) mRefs[i] = Prim(refIdx[i]);
    // Graph.
    if (graph && graphSize) {
        ADReader g;
        g.SetBytes(graph, graphSize);
        const uint32_t N = g.U32(), C = g.U32();
        if (g.IsShort() || uint64_t(N) * 24 + uint64_t(C) * 8 > g.Left()) return Refuse("graph records outside the chunk");
        // A larger graph is cut to its first nodes and connections. The loops still read the
        // dropped records, because the connections start after the last node.
        const uint32_t keptN = std::min(N, ADPropagationGraph::kMaxNodes);
        const uint32_t keptC = std::min(C, ADPropagationGraph::kMaxConnections);
        std::vector<ADPropagationGraph::FileNode> nodes(keptN);
        for (uint32_t i = 0; i < N; ++i) {
            ADPropagationGraph::FileNode fn;
            fn.vPosition.x = g.F32();
            fn.vPosition.y = g.F32();
            fn.vPosition.z = g.F32();
            fn.fAttenuation = g.F32();
            fn.uiFirst = g.U32();
            fn.uiCount = g.U32();
            if (i >= keptN) continue;
            if (!std::isfinite(fn.vPosition.x) || !std::isfinite(fn.vPosition.y) || !std::isfinite(fn.vPosition.z) ||
                !std::isfinite(fn.fAttenuation)) {
                return Refuse("propagation node not finite");
            }
            // With 256 kept connections, a first index of 254 and a count of 3 reach 257, and the
            // map is refused.
            if (fn.uiFirst < ADPropagationGraph::kMaxConnections && uint64_t(fn.uiFirst) + fn.uiCount > keptC) {
                return Refuse("connection range out of range");
            }
            nodes[i] = fn;
        }
        std::vector<ADPropagationGraph::FileConnection> cons(keptC);
        for (uint32_t i = 0; i < C; ++i) {
            ADPropagationGraph::FileConnection fc;
            fc.uiTarget = g.U32();
            fc.uiValue = g.U32();
            if (i < keptC) cons[i] = fc;
        }
        // Only connections a kept node uses must name a kept node.
        for (uint32_t i = 0; i < keptN; ++i) {
            if (nodes[i].uiFirst >= ADPropagationGraph::kMaxConnections) continue;
            for (uint32_t k = 0; k < nodes[i].uiCount; ++k) {
                if (cons[nodes[i].uiFirst + k].uiTarget >= keptN) return Refuse("connection target out of range");
            }
        }
        // Two nodes must not share a connection (each has one next link).
        std::vector<uint8_t> used(keptC, 0);
        for (uint32_t i = 0; i < keptN; ++i) {
            if (nodes[i].uiFirst >= ADPropagationGraph::kMaxConnections) continue;
            for (uint32_t k = 0; k < nodes[i].uiCount; ++k) {
                if (used[nodes[i].uiFirst + k]++) return Refuse("connection shared by two nodes");
            }
        }
        if (g.IsShort()) return Refuse("short graph");
        mGraph.Init(nodes.data(), keptN, cons.data(), keptC);
    }
    return true;
}

bool ADOcclusionMap::Load(LDChunk& chunk, BUStream& stream) {
    LDChunk sub;
    std::vector<uint8_t> parts[3];
    uint32_t versions[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        if (!chunk.ReadSub(sub, stream)) {
            // Sub-chunks that do not tile the chunk are damage to the package, not a map to go
            // without (the reader has reported where).
            if (stream.Fail() || chunk.IsCorrupt()) {
                VK_LOG("audio", "sound occlusion map unreadable: its sub-chunks do not fit the chunk");
                Clear();
                return false;
            }
            Clear();
            return Refuse(i == 0 ? "no header" : "missing sub-chunk");
        }
        if (i == 0 && sub.GetSize() != kHeaderBytes) {
            // A header of another size leaves words unread or read past its end.
            VK_LOG("audio", "sound occlusion map unreadable: header of %u bytes, %u expected", sub.GetSize(), kHeaderBytes);
            LDChunk::ReportCorruption(sub.GetType(), sub.GetStartPos(), "sound occlusion header not 16 bytes");
            Clear();
            return false;
        }
        // Tested before the resize, so that a size from the file cannot ask for an unbounded
        // allocation.
        if (sub.GetSize() > ADReader::kMaxPayload) return Refuse("sub-chunk too large");
        parts[i].resize(sub.GetSize());
        versions[i] = sub.GetVersion();
        if (!parts[i].empty() && (stream.Read(parts[i].data(), uint32_t(parts[i].size())) != parts[i].size() || stream.Fail())) {
            return false;
        }
        // Empty data ends the load before the graph sub-chunk is asked for.
        if (i == 1 && parts[1].empty()) {
            Clear();
            return true;  // no occlusion map; reading stops
        }
    }
    return LoadFromParts(parts[0].data(), uint32_t(parts[0].size()), parts[1].data(), uint32_t(parts[1].size()),
                         versions[1], parts[2].data(), uint32_t(parts[2].size()));
}

// The early return pairs each increment with one decrement. The counter includes empty and refused
// maps, but the manager is given just those with an octree, so a map has to be loaded before it is
// registered. The destructor calls this with false, so the manager is told before the memory goes.
void ADOcclusionMap::SetRegistered(bool on) {
    if (on == mbRegistered) return;
    mbRegistered = on;
    if (on) {
        suiRegistered.fetch_add(1, std::memory_order_acq_rel);
        if (gpAudioMgrPtr && !mbRefused && HasOctree()) gpAudioMgrPtr->AddOcclusionMap(this);
    } else {
        suiRegistered.fetch_sub(1, std::memory_order_acq_rel);
        if (gpAudioMgrPtr) gpAudioMgrPtr->RemoveOcclusionMap(this);
    }
}
