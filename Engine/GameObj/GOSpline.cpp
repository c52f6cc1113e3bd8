// GOSpline: loading, rebuilding, editing, copying and the sample-based queries.
#include "Engine/GameObj/GOSpline.h"

#include <cmath>
#include <cstring>
#include <new>

#include "BaseUtils/Math/BUBezier.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameObj/CMStreamFields.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/CMChunkGOSpline.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"

// Turns a chain of cubic Bezier nodes into a table of samples with running distances, and answers
// position, tangent, nearest-point and sphere-contact queries from it. The loaders, the node edits
// and Copy put a node array in place and then call UpdateSpline, which rebuilds samples, segment
// boxes, lengths and the local box. Nodes, samples and boxes are in local space. The queries
// convert through mWorld and mInvWorld, which Refresh renews once the dirty flag is set, so each
// public query starts with Refresh. Every rebuild takes a new stamp, which tells a caller's cursor
// that its sample index is out of date.
BU_POOLED_CLASS_DEFINE(GOSpline, 16);

// Shared by all splines, so two rebuilds get different stamps even when they run on different
// threads.
std::atomic<int32_t> GOSpline::suiUpdateTotalCount{0};

namespace {

// Three vectors of three 4-byte floats: 3 x 3 x 4 = 36.
constexpr uint32_t kNodeRecordBytes = 36;

// The reads are separate statements because C++ leaves the evaluation order of function arguments
// open; inside the constructor call the components could be read in another order.
BUVector3 ReadVector(BUStream& stream) {
    const float x = CMReadStreamF32(stream);
    const float y = CMReadStreamF32(stream);
    const float z = CMReadStreamF32(stream);
    return BUVector3(x, y, z);
}

// Multiplies component by component; GetNearestPoint uses it to weight each axis of a difference.
BUVector3 Mul(const BUVector3& a, const BUVector3& b) { return BUVector3(a.x * b.x, a.y * b.y, a.z * b.z); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void ReleaseBlock(GLParamBlock* block) {
    if (block && gpParamBlockMgrPtr) gpParamBlockMgrPtr->Release(block);
}

}  // namespace

void GOSpline::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // Keeps the result of the pool set-up, so after a failure the next call tries again.
    sbDone = sPool.StaticInit(8, 4);
}

GOSpline::GOSpline(uint32_t identifier) : GOGameObj(identifier, kGOType_Spline) {
    // The two matrices must stay inverses of each other; identity keeps that true until the first
    // Refresh or LoadDynamic.
    mWorld.SetIdentity();
    mInvWorld.SetIdentity();
    AddFlags(kGOFlag_NotifyUpdateFrame);
}

GOSpline::~GOSpline() {
    DeleteLogic();
    FreeNodes();
    delete[] mpSamples;
    delete[] mpSegmentBoxes;
    mpSamples = nullptr;
    mpSegmentBoxes = nullptr;
}

// The blocks are released while muiNodeCount still covers them, since deleting the array does not
// return them to their manager. Samples and boxes stay; UpdateSpline and the destructor manage
// those.
void GOSpline::FreeNodes() {
    for (uint32_t i = 0; i < muiNodeCount; ++i) ReleaseBlock(mpNodes[i].pParamBlock);
    delete[] mpNodes;
    mpNodes = nullptr;
    muiNodeCount = 0;
}

// Takes ownership of the new array. The caller must already have moved or released the old block
// pointers, and must call UpdateSpline afterwards because the samples still describe the old
// nodes.
void GOSpline::SetNodeArray(GOSplineNodeInfo* nodes, uint32_t count) {
    delete[] mpNodes;  // the blocks were carried over by the caller
    mpNodes = nodes;
    muiNodeCount = count;
}

// Only marks the spline, so several moves between two queries cost one matrix inversion in
// Refresh.
void GOSpline::NotifyUpdateFrame() { miSplineFlags |= kSplineFlag_Dirty; }

// Runs before LoadNodes, which needs the declared count as its bound and the looped flag and
// subdivisions for the rebuild. The sphere from the record holds until that rebuild computes its
// own.
void GOSpline::Load(const CMChunkGOSpline& record) {
    // Replaces only the looped bit; a pending dirty bit survives.
    miSplineFlags = (miSplineFlags & ~kSplineFlag_Looped) | int32_t(record.uiFlags & kSplineFlag_Looped);
    muiSubdivisions = record.uiSubdivisions;
    muiNodeCount = 0;
    // The declared count is only a bound for LoadNodes; the nodes read decide.
    mvSphereCentre = record.vSphereCentre;
    mfSphereRadius = record.fSphereRadius;
    muiDeclaredNodes = record.uiNodeCount;
}

// Expects the first node chunk already opened in nodeChunk and reads the later ones from
// objectChunk. A broken node ends the reading but keeps the nodes before it; the load fails only
// when no node is left, memory runs out or the rebuild refuses.
bool GOSpline::LoadNodes(LDChunk& objectChunk, LDChunk& nodeChunk, BUStream& stream) {
    FreeNodes();
    // Each node needs at least kMinNodeChunkBytes of the object chunk: a count larger than the
    // chunk can hold is cut to what fits.
    const uint64_t pos = stream.GetPos();
    // The comparison keeps the unsigned subtraction from wrapping to a huge room when the stream
    // is already past the chunk's end.
    const uint64_t room = objectChunk.GetEndPos() > pos ? objectChunk.GetEndPos() - pos : 0;
    // The added one leaves room for the node chunk that is already open, so before the cut to the
    // declared count the bound is at least 1. It can therefore reach 0 only when no nodes are
    // declared.
    uint64_t capacity = room / kMinNodeChunkBytes + 1;
    if (capacity > muiDeclaredNodes) capacity = muiDeclaredNodes;
    if (capacity == 0) {
        VK_LOG("spline", "spline %08X: no nodes declared", GetNameCRC());
        return false;
    }
    GOSplineNodeInfo* nodes = new (std::nothrow) GOSplineNodeInfo[capacity];
    if (!nodes) {
        VK_LOG("spline", "spline %08X: no memory for %llu nodes", GetNameCRC(), static_cast<unsigned long long>(capacity));
        return false;
    }
    uint32_t read = 0;
    LDChunk* current = &nodeChunk;
    LDChunk next;
    while (read < capacity) {
        if (current->GetType() != kGOChunk_SplineNodes) {
            VK_LOG("spline", "spline %08X: chunk of type %u among its nodes, %u nodes kept", GetNameCRC(),
                   current->GetType(), read);
            break;
        }
        LDChunk part;
        // The record must hold all 36 bytes before nine floats are read from it.
        if (!current->ReadSub(part, stream) || part.GetSize() < kNodeRecordBytes) {
            VK_LOG("spline", "spline %08X: node %u has no record, %u nodes kept", GetNameCRC(), read, read);
            break;
        }
        GOSplineNodeInfo& n = nodes[read];
        n.vBefore = ReadVector(stream);
        n.vPosition = ReadVector(stream);
        n.vAfter = ReadVector(stream);
        n.pParamBlock = nullptr;
        n.fLength = 0.0f;
        // Leaves before read is raised, so a half-read node is not counted; its block pointer is
        // still null, so nothing has to be released.
        if (stream.Fail()) break;
        // The second sub-chunk is optional: when it is absent or does not load, the node is kept
        // without a parameter block.
        if (current->ReadSub(part, stream) && gpParamBlockMgrPtr) {
            GLParamBlock* block = nullptr;
            if (gpParamBlockMgrPtr->Load(part, stream, false, false, block)) n.pParamBlock = block;
        }
        ++read;
        // Stops before asking for another chunk, so nothing after the last wanted node is consumed
        // from the object chunk.
        if (read == capacity) break;
        if (!objectChunk.ReadSub(next, stream)) break;
        current = &next;
    }
    if (read < muiDeclaredNodes) {
        VK_LOG("spline", "spline %08X: %u of %u declared nodes read", GetNameCRC(), read, muiDeclaredNodes);
    }
    // The array must belong to the object before the rebuild, because UpdateSpline reads mpNodes
    // and checks its argument against muiNodeCount. It also lets FreeNodes release the loaded
    // blocks on failure.
    mpNodes = nodes;
    muiNodeCount = read;
    if (read == 0 || !UpdateSpline(read, muiSubdivisions)) {
        FreeNodes();
        return false;
    }
    return true;
}

// Builds the spline from a description in memory instead of a stream. The points may be given in
// world space; they are stored in local space either way.
bool GOSpline::LoadDynamic(const BSplineDefinition& d, unsigned packageIndex) {
    if (!d.pPoints || d.uiPointCount == 0) {
        VK_LOG("spline", "dynamic spline without points refused");
        return false;
    }
    SetIdentifier(0);
    SetPackageIndex(uint16_t(packageIndex));
    miSplineFlags = int32_t(d.uiFlags & BSplineDefinition::kFlag_Looped);
    muiSubdivisions = d.uiSubdivisions;
    mvSphereCentre = BUVector3(0.0f, 0.0f, 0.0f);
    mfSphereRadius = 0.0f;
    BUMatrix m;
    m.SetIdentity();
    // The transform is four rows of three floats: row 2 takes elements 6, 7 and 8, and row 3 takes
    // 9, 10 and 11.
    for (int row = 0; row < 4; ++row) m.SetRow(row, BUVector3(d.afTransform[row * 3], d.afTransform[row * 3 + 1], d.afTransform[row * 3 + 2]));
    GetFrame().mLocalMatrix = m;
    // Set directly instead of through Refresh, because the loop below already needs mInvWorld to
    // bring world-space points into local space.
    mWorld = m;
    mWorld.Invert(mInvWorld);

    GOSplineNodeInfo* nodes = new (std::nothrow) GOSplineNodeInfo[d.uiPointCount];
    // The block starts with its own 4-byte size, so a size below 4 means no blocks. The trailing
    // parentheses zero the buffer, and the same buffer serves every node.
    uint8_t* scratch = d.uiParamBlockSize >= 4 ? new (std::nothrow) uint8_t[d.uiParamBlockSize]() : nullptr;
    if (!nodes || (d.uiParamBlockSize >= 4 && !scratch)) {
        delete[] nodes;
        delete[] scratch;
        VK_LOG("spline", "dynamic spline of %u points: no memory", d.uiPointCount);
        return false;
    }
    if (scratch) std::memcpy(scratch, &d.uiParamBlockSize, 4);
    const bool world = (d.uiFlags & BSplineDefinition::kFlag_WorldSpace) != 0;
    for (uint32_t i = 0; i < d.uiPointCount; ++i) {
        const BSplinePoint& p = d.pPoints[i];
        GOSplineNodeInfo& n = nodes[i];
        n.vPosition = p.vPosition;
        n.vBefore = p.vBefore;
        n.vAfter = p.vAfter;
        if (world) {
            mInvWorld.TransformPoint(n.vPosition, p.vPosition);
            mInvWorld.TransformPoint(n.vBefore, p.vBefore);
            mInvWorld.TransformPoint(n.vAfter, p.vAfter);
        }
        n.pParamBlock = nullptr;
        if (scratch && gpParamBlockMgrPtr) gpParamBlockMgrPtr->Create(scratch, n.pParamBlock);
        n.fLength = 0.0f;
    }
    delete[] scratch;
    // The old nodes go only when the new array is complete. FreeNodes has to come first, since
    // SetNodeArray would drop their block pointers without releasing them.
    FreeNodes();
    SetNodeArray(nodes, d.uiPointCount);
    if (!UpdateSpline(d.uiPointCount, muiSubdivisions)) {
        FreeNodes();
        return false;
    }
    UpdateFrame();
    Refresh();
    return true;
}

// Samples each segment at equal parameter steps and adds up the distances between samples. With 4
// nodes and 9 subdivisions an open spline has 3 segments and 4 + 27 = 31 samples; a looped one has
// 4 segments and 40 samples. When the rebuild is refused or memory runs out, the previous table
// stays.
bool GOSpline::UpdateSpline(unsigned nodeCount, unsigned subdivisions) {
    if (nodeCount == 0 || nodeCount > muiNodeCount || !mpNodes) {
        VK_LOG("spline", "spline %08X: rebuild with %u nodes refused", GetNameCRC(), nodeCount);
        return false;
    }
    const uint32_t n = nodeCount;
    const uint32_t g = IsLooped() ? n : n - 1;
    // Computed in 64 bits so that a large product reaches the limit check instead of wrapping to a
    // small count.
    const uint64_t m64 = uint64_t(n) + uint64_t(subdivisions) * g;
    if (m64 > kMaxSamples) {
        VK_LOG("spline", "spline %08X: %llu samples exceed %llu, rebuild refused", GetNameCRC(),
               static_cast<unsigned long long>(m64), static_cast<unsigned long long>(kMaxSamples));
        return false;
    }
    const uint32_t m = uint32_t(m64);
    GOSplineSample* samples = mpSamples;
    BUAABB* boxes = mpSegmentBoxes;
    // An array of the right size is reused. Otherwise the old one is kept until both allocations
    // have succeeded, and the failure path frees only what was newly allocated.
    if (m != muiSampleCount || !samples) samples = new (std::nothrow) GOSplineSample[m];
    if (g != muiSegmentCount || (!boxes && g)) boxes = g ? new (std::nothrow) BUAABB[g] : nullptr;
    if (!samples || (g && !boxes)) {
        if (samples != mpSamples) delete[] samples;
        if (boxes != mpSegmentBoxes) delete[] boxes;
        VK_LOG("spline", "spline %08X: no memory for %u samples", GetNameCRC(), m);
        return false;
    }
    if (samples != mpSamples) delete[] mpSamples;
    if (boxes != mpSegmentBoxes) delete[] mpSegmentBoxes;
    mpSamples = samples;
    mpSegmentBoxes = boxes;
    // Taken even when the arrays are reused, because the samples in them change and cursors must
    // stop matching.
    miUpdateStamp = ++suiUpdateTotalCount;
    muiNodeCount = n;
    muiSubdivisions = subdivisions;
    muiSegmentCount = g;
    muiSampleCount = m;
    mfTotalLength = 0.0f;

    const uint32_t per = subdivisions + 1;
    BUVector3 previous = mpNodes[0].vPosition;
    for (uint32_t i = 0; i < m; ++i) {
        // Sample i lies in segment k at step r. With 10 samples per segment, sample 13 is segment
        // 1 at parameter 0.3; r = 0 is the node itself.
        const uint32_t k = i / per;
        const uint32_t r = i % per;
        GOSplineNodeInfo& node = mpNodes[k];
        BUVector3 p;
        if (r == 0) {
            p = node.vPosition;
            node.fLength = 0.0f;
        } else {
            const GOSplineNodeInfo& next = mpNodes[(k + 1) % n];
            BUBezierInterpolate(p, node.vPosition, node.vAfter, next.vBefore, next.vPosition, float(r) / float(per));
        }
        const float d = (p - previous).Length();
        // A step counts towards the node its end sample belongs to, so the step arriving at node k
        // is part of node k's length. The node lengths therefore add up to the last sample's
        // distance, which Validate checks.
        node.fLength += d;
        mfTotalLength += d;
        mpSamples[i].vPosition = p;
        mpSamples[i].fDistance = mfTotalLength;
        previous = p;
    }
    // The step from the last sample back to sample 0 has no sample of its own, so the total of a
    // looped spline may exceed the last sample's distance.
    if (IsLooped()) mfTotalLength += (mpSamples[0].vPosition - mpSamples[m - 1].vPosition).Length();

    mLocalBox = BUAABB(mpSamples[0].vPosition, mpSamples[0].vPosition);
    for (uint32_t i = 1; i < m; ++i) mLocalBox.InsertPoint(mpSamples[i].vPosition);
    for (uint32_t s = 0; s < g; ++s) {
        const uint32_t first = s * per;
        BUAABB box(mpSamples[first].vPosition, mpSamples[first].vPosition);
        // The end is inclusive, so neighbouring boxes share the node sample between them. In the
        // last segment of a looped spline that index equals m and stands for sample 0: with 40
        // samples, segment 3 covers 30 to 39 and then 0.
        for (uint32_t i = first + 1; i <= (s + 1) * per; ++i) box.InsertPoint(mpSamples[i >= m ? 0 : i].vPosition);
        mpSegmentBoxes[s] = box;
    }
    UpdateSphereFromBox();
    VK_LOG("spline", "spline %08X rebuilt: %u nodes, %u segments, %u samples, length %.3f, stamp %d", GetNameCRC(), n,
           g, m, double(mfTotalLength), miUpdateStamp);
    return true;
}

void GOSpline::UpdateSphereFromBox() {
    const BUVector3 centre = (mLocalBox.min + mLocalBox.max) * 0.5f;
    mWorld.TransformPoint(mvSphereCentre, centre);
    const float diagonal2 = (mLocalBox.max - mLocalBox.min).LengthSq();
    // Half the box diagonal: a 3 x 4 x 0 box gives a radius of 2.5. A diagonal of up to 0.01
    // counts as a point.
    mfSphereRadius = diagonal2 <= 1e-4f ? 0.0f : std::sqrt(diagonal2) * 0.5f;
}

// Returns whether anything was renewed. The sphere comes after the matrices because its centre is
// transformed by the new mWorld.
bool GOSpline::Refresh() {
    if (!(miSplineFlags & kSplineFlag_Dirty)) return false;
    mWorld = GetWorldMatrix();
    mWorld.Invert(mInvWorld);
    UpdateSphereFromBox();
    miSplineFlags &= ~kSplineFlag_Dirty;
    return true;
}

void GOSpline::Update(float dt) {
    Refresh();
    GOGameObj::Update(dt);
}

BUVector3 GOSpline::ToLocal(const BUVector3& p) {
    Refresh();
    BUVector3 out;
    mInvWorld.TransformPoint(out, p);
    return out;
}

// An index equal to the node count appends. The node structures are copied whole, so their blocks
// move along; the new node starts without one.
bool GOSpline::AddNode(unsigned index, const BSplinePoint& point, bool worldSpace) {
    if (index > muiNodeCount) return false;
    GOSplineNodeInfo* nodes = new (std::nothrow) GOSplineNodeInfo[muiNodeCount + 1];
    if (!nodes) return false;
    // Inserting at 1 into three nodes keeps node 0 and moves nodes 1 and 2 to 2 and 3.
    for (uint32_t i = 0; i < muiNodeCount; ++i) nodes[i < index ? i : i + 1] = mpNodes[i];
    GOSplineNodeInfo& n = nodes[index];
    n.vPosition = worldSpace ? ToLocal(point.vPosition) : point.vPosition;
    n.vBefore = worldSpace ? ToLocal(point.vBefore) : point.vBefore;
    n.vAfter = worldSpace ? ToLocal(point.vAfter) : point.vAfter;
    n.pParamBlock = nullptr;
    n.fLength = 0.0f;
    SetNodeArray(nodes, muiNodeCount + 1);
    UpdateSpline(muiNodeCount, muiSubdivisions);
    return true;
}

bool GOSpline::RemoveNode(unsigned index) {
    // At least two nodes must remain after the removal.
    if (index >= muiNodeCount || muiNodeCount < 3) return false;
    GOSplineNodeInfo* nodes = new (std::nothrow) GOSplineNodeInfo[muiNodeCount - 1];
    if (!nodes) return false;
    // Released only after the allocation succeeded, and before the copy below leaves this pointer
    // out.
    ReleaseBlock(mpNodes[index].pParamBlock);
    for (uint32_t i = 0, j = 0; i < muiNodeCount; ++i)
        if (i != index) nodes[j++] = mpNodes[i];
    SetNodeArray(nodes, muiNodeCount - 1);
    UpdateSpline(muiNodeCount, muiSubdivisions);
    return true;
}

// With rebuild false a caller can move several nodes and pay for one rebuild at the end; until
// then the queries still answer from the old samples.
void GOSpline::SetNodePosition(unsigned index, const BUVector3& position, const BUVector3& controlBefore,
                               const BUVector3& controlAfter, bool worldSpace, bool rebuild) {
    if (index >= muiNodeCount) return;
    GOSplineNodeInfo& n = mpNodes[index];
    n.vPosition = worldSpace ? ToLocal(position) : position;
    n.vBefore = worldSpace ? ToLocal(controlBefore) : controlBefore;
    n.vAfter = worldSpace ? ToLocal(controlAfter) : controlAfter;
    if (rebuild) UpdateSpline(muiNodeCount, muiSubdivisions);
}

void GOSpline::SetNodeParamBlock(unsigned index, void* data) {
    if (index >= muiNodeCount || !data) return;
    GLParamBlock* block = mpNodes[index].pParamBlock;
    if (!block) return;
    // The first four bytes, where LoadDynamic stores the block size, are taken from the current
    // block. This writes into the caller's buffer, which must hold at least four bytes.
    if (const void* current = block->GetData()) std::memcpy(data, current, 4);
    block->SetParamBlock(data);
}

GOGameObj* GOSpline::Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) {
    GOSpline* spline = static_cast<GOSpline*>(target);
    bool made = false;
    if (!spline) {
        StaticInit();
        spline = new GOSpline(GetConstructorIdentifier());
        if (!spline) {
            VK_LOG("gameobj", "copy of spline 0x%08X: no memory for the spline", GetConstructorIdentifier());
            return nullptr;
        }
        made = true;
    }
    GOSplineNodeInfo* nodes = muiNodeCount ? new (std::nothrow) GOSplineNodeInfo[muiNodeCount] : nullptr;
    if (muiNodeCount && !nodes) {
        // Only a spline made here is deleted; a target passed in stays with the caller.
        if (made) delete spline;
        return nullptr;
    }
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        nodes[i] = mpNodes[i];
        // Each copy needs its own block, because both splines release their blocks in FreeNodes.
        nodes[i].pParamBlock =
            mpNodes[i].pParamBlock && gpParamBlockMgrPtr ? gpParamBlockMgrPtr->Copy(mpNodes[i].pParamBlock, true) : nullptr;
    }
    spline->FreeNodes();
    spline->SetNodeArray(nodes, muiNodeCount);
    // Must precede UpdateSpline, since the looped flag decides the number of segments. The target
    // keeps its own dirty bit.
    spline->miSplineFlags = (spline->miSplineFlags & kSplineFlag_Dirty) | (miSplineFlags & kSplineFlag_Looped);
    spline->muiSubdivisions = muiSubdivisions;
    spline->mvSphereCentre = mvSphereCentre;
    spline->mfSphereRadius = mfSphereRadius;
    spline->muiDeclaredNodes = muiNodeCount;
    if (muiNodeCount) spline->UpdateSpline(muiNodeCount, muiSubdivisions);
    return GOGameObj::Copy(logicCopyContext, copyFlag, packageIndex, spline);
}

// Checks the table against the rules UpdateSpline builds it by. A spline without samples counts as
// valid.
bool GOSpline::Validate() const {
    if (muiSampleCount == 0) return true;
    if (!mpNodes || !mpSamples || muiNodeCount == 0) return false;
    const uint32_t g = IsLooped() ? muiNodeCount : muiNodeCount - 1;
    if (muiSegmentCount != g || uint64_t(muiSampleCount) != muiNodeCount + uint64_t(muiSubdivisions) * g) return false;
    if (g != 0 && !mpSegmentBoxes) return false;
    auto inside = [](const BUAABB& b, const BUVector3& p) {
        return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z && p.z <= b.max.z;
    };
    if (mpSamples[0].fDistance != 0.0f) return false;
    float sumNodes = 0.0f;
    for (uint32_t i = 0; i < muiNodeCount; ++i) sumNodes += mpNodes[i].fLength;
    const float last = mpSamples[muiSampleCount - 1].fDistance;
    // The node lengths and the running distance round differently, so the tolerance grows with the
    // length: at 100 it is about 0.1.
    if (std::fabs(sumNodes - last) > 1e-3f * (1.0f + last) || mfTotalLength < last) return false;
    const uint32_t per = muiSubdivisions + 1;
    for (uint32_t i = 0; i < muiSampleCount; ++i) {
        if (i && mpSamples[i].fDistance < mpSamples[i - 1].fDistance) return false;
        if (!inside(mLocalBox, mpSamples[i].vPosition)) return false;
        const uint32_t s = i / per;
        if (s < g && !inside(mpSegmentBoxes[s], mpSamples[i].vPosition)) return false;
        // A node's sample must also lie in the box of the segment that ends there.
        if (s > 0 && i % per == 0 && !inside(mpSegmentBoxes[s - 1], mpSamples[i].vPosition)) return false;
    }
    return true;
}

// --- Queries ---

void GOSpline::SegmentPoints(uint32_t k, BUVector3 p[4]) const {
    const GOSplineNodeInfo& a = mpNodes[k];
    // The modulo joins the last node of a looped spline to node 0.
    const GOSplineNodeInfo& b = mpNodes[(k + 1) % muiNodeCount];
    p[0] = a.vPosition;
    p[1] = a.vAfter;
    p[2] = b.vBefore;
    p[3] = b.vPosition;
}

uint32_t GOSpline::NodeOfSample(uint32_t sample) const {
    uint32_t k = sample / (muiSubdivisions + 1);
    // The final node of an open spline starts no segment: with 31 samples and 10 per segment,
    // sample 30 gives 3 and is cut to segment 2.
    const uint32_t last = muiSegmentCount ? muiSegmentCount - 1 : 0;
    return k > last ? last : k;
}

// Uses the share of the node's length covered by x as the Bezier parameter, and gives a unit
// vector in world space. Without samples or with a bad node the output is left untouched, so
// callers set it to zero first.
void GOSpline::GetTangentFromNode(float x, unsigned node, BUVector3& tangent) const {
    if (node >= muiNodeCount || !mpSamples) return;
    const uint32_t first = node * (muiSubdivisions + 1);
    const float start = first < muiSampleCount ? mpSamples[first].fDistance : mfTotalLength;
    const float length = mpNodes[node].fLength;
    // A node of length 0 (coincident nodes) has no parameter to measure: take its start.
    float t = length > 0.0f ? (x - start) / length : 0.0f;
    // Written as a negation so that NaN is caught as well. Staying off both ends matters because
    // the derivative vanishes there when a control point coincides with its node.
    if (!(t >= 0.0001f)) t = 0.0001f;
    if (t > 0.9999f) t = 0.9999f;
    BUVector3 p[4];
    SegmentPoints(node, p);
    BUVector3 local;
    BUBezierInterpolateDerivate(local, p[0], p[1], p[2], p[3], t);
    mWorld.TransformVector(tangent, local);
    const float len = tangent.Length();
    if (len > 0.0f) tangent *= 1.0f / len;
}

// Finds the last sample at or before x within low to high. With distances 0, 1, 2, 3, 4 and x =
// 2.5, the middle 2 becomes low, 3 becomes high, and 2 is returned. Needs at least one sample.
uint32_t GOSpline::FindMinSampleFromDistance(float x, uint32_t low, uint32_t high) const {
    const GOSplineSample* s = mpSamples;
    const uint32_t last = muiSampleCount - 1;
    // Tests low first, since a cursor moving in small steps usually still lies in the same sample
    // step.
    if (x >= s[low].fDistance) {
        if (low == last || x < s[low + 1].fDistance) return low;
        if (IsLooped() && low + 1 == high) return high;
    } else if (x >= s[high].fDistance) {
        return high;
    }
    // Bisection keeping distance[low] <= x; only the first high (the last sample of a looped
    // spline, before its closing step) may lie at or below x.
    while (low + 1 < high) {
        // The integer part of (high - low + 0.5) x 0.5 is (high - low) / 2.
        const uint32_t mid = low + (high - low) / 2;
        const float d = s[mid].fDistance;
        if (x < d) high = mid;
        else if (x > d) low = mid;
        else return mid;
    }
    return x >= s[high].fDistance ? high : low;
}

// x is a length along the spline, not a fraction. The result is the index of the sample at or
// before it, and 0 also when there are no samples.
uint32_t GOSpline::GetPosAbsolute(float x, BUVector3* position, BUVector3* tangent, BSplineCursor* cursor) {
    Refresh();
    if (!mpSamples || muiSampleCount == 0) return 0;
    const uint32_t m = muiSampleCount;
    uint32_t result = 0;
    float stored = x;
    BUVector3 local;
    BUVector3 tan(0.0f, 0.0f, 0.0f);
    if (x <= 0.0f || (x >= mfTotalLength && IsLooped())) {
        // Before the start, or past the end of a looped spline: the start. The cursor takes 0
        // so that a later query searches from the start again.
        local = mpSamples[0].vPosition;
        if (tangent) GetTangentFromNode(0.0f, 0, tan);
        stored = 0.0f;
    } else if (x >= mfTotalLength) {
        local = mpSamples[m - 1].vPosition;
        // The last node of an open spline starts no segment, so the tangent comes from the segment
        // before it.
        if (tangent) GetTangentFromNode(mfTotalLength, muiNodeCount >= 2 ? muiNodeCount - 2 : 0, tan);
        result = m - 1;
        stored = mfTotalLength;
    } else {
        uint32_t low = 0;
        uint32_t high = m - 1;
        // A cursor narrows the search only if it was filled by this spline since its last rebuild;
        // otherwise the whole table is searched.
        if (cursor && cursor->pSpline == this && cursor->iUpdateStamp == miUpdateStamp && m >= 2) {
            uint32_t cs = cursor->uiLastSample;
            // Keeps low below high, which is m - 1 when searching forwards.
            if (cs > m - 2) cs = m - 2;
            if (x >= cursor->fLastDistance) {
                low = cs;
            } else {
                // One sample past the cursor is included because x may have moved back within the
                // same step. From sample 12 the search covers 0 to 13.
                high = cs == 0 ? (m - 1 < 2 ? m - 1 : 2) : cs + 1;
            }
        }
        result = FindMinSampleFromDistance(x, low, high);
        const bool wraps = result + 1 >= m;
        const float d0 = mpSamples[result].fDistance;
        // Past the last sample of a looped spline the step ends at sample 0, whose distance there
        // is the total length, not 0.
        const float d1 = wraps ? mfTotalLength : mpSamples[result + 1].fDistance;
        const BUVector3& a = mpSamples[result].vPosition;
        const BUVector3& b = wraps ? mpSamples[0].vPosition : mpSamples[result + 1].vPosition;
        // Coincident samples have no length to interpolate over.
        const float f = d1 > d0 ? (x - d0) / (d1 - d0) : 0.0f;
        local = a + (b - a) * f;
        if (tangent) GetTangentFromNode(x, NodeOfSample(result), tan);
    }
    if (position) mWorld.TransformPoint(*position, local);
    if (tangent) *tangent = tan;
    if (cursor) {
        cursor->fLastDistance = stored;
        cursor->uiLastSample = result;
        cursor->pSpline = this;
        cursor->iUpdateStamp = miUpdateStamp;
    }
    return result;
}

// Finds the closest sample and then refines along one neighbouring step. The weights w apply to
// local axes: (1, 1, 0) ignores local z. Returns the position as a fraction of the total length.
float GOSpline::GetNearestPoint(const BUVector3& w, const BUVector3& point, BUVector3* nearest, BUVector3* tangent) {
    Refresh();
    if (!mpSamples || muiSampleCount == 0) return 0.0f;
    const uint32_t m = muiSampleCount;
    BUVector3 p;
    mInvWorld.TransformPoint(p, point);
    uint32_t s = 0;
    float best = 0.0f;
    for (uint32_t i = 0; i < m; ++i) {
        const float d = Mul(p - mpSamples[i].vPosition, w).LengthSq();
        // The strict comparison keeps the first of equally near samples.
        if (i == 0 || d < best) {
            best = d;
            s = i;
        }
    }
    const BUVector3 sp = mpSamples[s].vPosition;
    const BUVector3 pw = Mul(p - sp, w);
    BUVector3 result = sp;
    float direction = 1.0f;
    // Moves from sample s towards `other` by the weighted projection of p on that step.
    auto project = [&](const BUVector3& other) {
        const BUVector3 step = other - sp;
        const float len2 = Mul(step, w).LengthSq();
        // With an offset of (3, 1, 0), a step of (4, 0, 0) and weights of 1 this is 12 / 16 =
        // 0.75. A step without weighted length leaves the result on the sample.
        const float u = len2 > 0.0f ? Clamp01(pw.Dot(Mul(step, w)) / len2) : 0.0f;
        result = sp + step * u;
    };
    if (m >= 2) {
        if (IsLooped() || (s != 0 && s != m - 1)) {
            const BUVector3& prev = mpSamples[s == 0 ? m - 1 : s - 1].vPosition;
            const BUVector3& next = mpSamples[(s + 1) % m].vPosition;
            const float F = pw.Dot(Mul(prev - sp, w));
            const float H = pw.Dot(Mul(next - sp, w));
            // Neither neighbour is favoured, so the sample itself is the answer.
            if ((std::fabs(F) < 0.0001f && std::fabs(H) < 0.0001f) || F == H) {
                direction = 1.0f;
            } else if (F < H) {
                direction = 1.0f;
                project(next);
            } else {
                direction = -1.0f;
                project(prev);
            }
        } else if (s == 0) {
            project(mpSamples[1].vPosition);
        } else {
            direction = -1.0f;
            project(mpSamples[m - 2].vPosition);
        }
    }
    // Measured with the unweighted length, because the sample distances are unweighted too.
    float distance = mpSamples[s].fDistance + direction * (result - sp).Length();
    // Behind sample 0 of a looped spline lies its closing step: the distance wraps to the end.
    if (distance < 0.0f && IsLooped()) distance += mfTotalLength;
    if (distance < 0.0f) distance = 0.0f;
    if (distance > mfTotalLength) distance = mfTotalLength;
    if (nearest) mWorld.TransformPoint(*nearest, result);
    if (tangent) {
        uint32_t seg = s;
        // After a move backwards the point lies in the step that starts at the previous sample:
        // from sample 10 with 10 per segment, that is sample 9 in segment 0.
        if (direction < 0.0f) seg = s == 0 ? m - 1 : s - 1;
        *tangent = BUVector3(0.0f, 0.0f, 0.0f);
        GetTangentFromNode(distance, NodeOfSample(seg), *tangent);
    }
    return mfTotalLength > 0.0f ? distance / mfTotalLength : 0.0f;
}

// Returns the first entry into the sphere as a fraction of the total length, or -1 for none. The
// bounding sphere, the local box and the segment boxes rule out most work before single steps are
// tested.
float GOSpline::GetContactWithSphere(const BUSphere& sphere) {
    Refresh();
    if (!mpSamples || muiSampleCount < 2 || mfTotalLength <= 0.0f) return -1.0f;
    const float reach = sphere.radius + mfSphereRadius;
    if (reach * reach < (sphere.center - mvSphereCentre).LengthSq()) return -1.0f;
    BUSphere local(BUVector3(0.0f, 0.0f, 0.0f), sphere.radius);
    mInvWorld.TransformPoint(local.center, sphere.center);
    if (!mLocalBox.IntersectWithSphere(local)) return -1.0f;
    const uint32_t m = muiSampleCount;
    const uint32_t per = muiSubdivisions + 1;
    const float r2 = local.radius * local.radius;
    for (uint32_t g = 0; g < muiSegmentCount; ++g) {
        if (!mpSegmentBoxes[g].IntersectWithSphere(local)) continue;
        // Only the steps of a segment whose box meets the sphere can reach it; in order, the
        // first hit is the first contact along the spline.
        for (uint32_t j = g * per; j < (g + 1) * per; ++j) {
            const BUVector3 a = mpSamples[j].vPosition;
            const BUVector3 b = mpSamples[(j + 1) % m].vPosition;
            BUVector3 dir = b - a;
            const float h = dir.Length();
            if (h <= 0.0f) continue;  // coincident samples make no step
            dir *= 1.0f / h;
            const BUVector3 mv = a - local.center;
            const float c = mv.LengthSq() - r2;
            const float bb = mv.Dot(dir);
            // Skips a step that starts outside and heads away, or whose line misses the sphere.
            // The second test also keeps the square root below from taking a negative value.
            if ((c > 0.0f && bb > 0.0f) || bb * bb - c < 0.0f) continue;
            // The smaller root is the entry point. For radius 1, a start 3 before the centre and a
            // step straight at it, c = 8 and bb = -3, so e = 3 - 1 = 2. A step starting inside
            // gives a negative e and is no entry.
            const float e = -bb - std::sqrt(bb * bb - c);
            if (e >= 0.0f && e <= h) return (mpSamples[j].fDistance + e) / mfTotalLength;
        }
    }
    return -1.0f;
}
