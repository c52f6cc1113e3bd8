// Curve resources: loading, the segment search, values and tangents.
#include "Engine/Resources/RZCurve.h"

#include <cmath>
#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

// Turns a chunk into two arrays, samples and nodes, and evaluates the polyline between the
// samples. Load fills both arrays or leaves the curve empty. FindSampleNodeFromXAbs is the core of
// evaluation: it turns an x into a segment index and a fraction, which the value and tangent
// functions then blend with. The two counts may differ, so code that mixes nodes and samples has
// to hold its index to both.
BU_POOLED_CLASS_DEFINE(RZCurve, 16);

namespace {
// A node sub-chunk holds at least its own header, a value sub-chunk header and the value.
constexpr uint32_t kMinNodeBytes = 12 + 12 + 4;

// A zero vector comes back unchanged instead of dividing by 0; (3, 4) gives (0.6, 0.8).
BUVector2 Normalised(BUVector2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len > 0.0f) return BUVector2(v.x / len, v.y / len);
    return v;
}
}  // namespace

RZCurve::~RZCurve() { Unload(); }

void RZCurve::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(32, 8);
}

bool RZCurve::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    if (chunk.IsClosed()) return false;
    LDChunk countSub, samplesSub;
    uint8_t b[4];
    if (!chunk.ReadSub(countSub, stream) || countSub.GetSize() < 4 || stream.Read(b, 4) != 4 || stream.Fail() ||
        !chunk.ReadSub(samplesSub, stream)) {
        VK_LOG("resource", "curve %08X: node count or samples missing", GetCRC());
        return false;
    }
    const uint32_t nodes = RZReadLE32(b);
    // A sample is two little-endian floats, 8 bytes; a shorter tail is ignored, so 20 bytes give 2
    // samples.
    const uint32_t samples = samplesSub.GetSize() / 8;
    // Tested before the allocation, so a damaged count cannot ask for a huge array. At 28 bytes a
    // node, a chunk of 280 bytes holds at most 10.
    if (nodes > chunk.GetSize() / kMinNodeBytes) {
        VK_LOG("resource", "curve %08X: %u nodes do not fit %u bytes", GetCRC(), nodes, chunk.GetSize());
        return false;
    }
    mpSamples = samples ? new (std::nothrow) Sample[samples] : nullptr;
    mpNodes = nodes ? new (std::nothrow) Node[nodes] : nullptr;
    if ((samples && !mpSamples) || (nodes && !mpNodes)) {
        Unload();
        return false;
    }
    // Set before the reads, so that Unload on a later failure also releases the blocks of the
    // nodes read so far; the other nodes still have a null pBlock.
    muiSampleCount = samples;
    muiNodeCount = nodes;
    for (uint32_t i = 0; i < samples; ++i) {
        uint8_t s[8];
        if (stream.Read(s, 8) != 8) break;
        const uint32_t x = RZReadLE32(s), y = RZReadLE32(s + 4);
        // Copies the bit pattern, which turns the integer into a float without breaking the
        // aliasing rules.
        std::memcpy(&mpSamples[i].x, &x, 4);
        std::memcpy(&mpSamples[i].y, &y, 4);
    }
    if (stream.Fail()) {
        VK_LOG("resource", "curve %08X: samples could not be read", GetCRC());
        Unload();
        return false;
    }
    for (uint32_t i = 0; i < samples; ++i) {
        if (!std::isfinite(mpSamples[i].x) || !std::isfinite(mpSamples[i].y)) {
            VK_LOG("resource", "curve %08X: sample %u is not a finite number", GetCRC(), i);
            Unload();
            return false;
        }
    }
    if (nodes != samples) VK_LOG("resource", "curve %08X: %u nodes for %u samples", GetCRC(), nodes, samples);
    for (uint32_t i = 0; i < nodes; ++i) {
        LDChunk node, value, block;
        if (!chunk.ReadSub(node, stream) || !node.ReadSub(value, stream) || value.GetSize() < 4 || stream.Read(b, 4) != 4 ||
            stream.Fail()) {
            VK_LOG("resource", "curve %08X: node %u of %u missing", GetCRC(), i, nodes);
            Unload();
            return false;
        }
        mpNodes[i].uiValue = RZReadLE32(b);
        // The block is optional: when it is missing or fails to load, pBlock stays null and the
        // curve still loads.
        if (node.ReadSub(block, stream) && gpParamBlockMgrPtr) {
            GLParamBlock* pb = nullptr;
            if (gpParamBlockMgrPtr->Load(block, stream, false, false, pb)) mpNodes[i].pBlock = pb;
        }
        // Passes whatever is left of this node, so the next ReadSub starts at the following one.
        node.Skip(stream);
    }
    return true;
}

void RZCurve::Unload() {
    // The blocks go first, as their pointers live in the node array deleted below.
    for (uint32_t i = 0; i < muiNodeCount && mpNodes; ++i) {
        if (mpNodes[i].pBlock && gpParamBlockMgrPtr) gpParamBlockMgrPtr->Release(mpNodes[i].pBlock);
    }
    delete[] mpNodes;
    delete[] mpSamples;
    mpNodes = nullptr;
    mpSamples = nullptr;
    muiNodeCount = 0;
    muiSampleCount = 0;
}

// Guesses the index as if the samples were evenly spaced, then bisects. With x values 0, 1, 4, 10
// and x = 3 the guess is 3 * 3 / 10 = 0.9, so index 0; the steps then try 1 and 2, and end with
// index 1 and fraction (3 - 1) / 3 = 0.67.
bool RZCurve::FindSampleNodeFromXAbs(float x, uint32_t& index, float& frac) const {
    index = 0;
    frac = 0.0f;
    const uint32_t n = muiSampleCount;
    if (n == 0) return false;
    if (n == 1) return true;
    const float first = mpSamples[0].x;
    const float last = mpSamples[n - 1].x;
    if (!(x >= first)) x = first;  // NaN too
    if (x > last) x = last;
    const float range = last - first;
    if (!(range > 0.0f)) return true;
    uint32_t lo = 0, hi = n - 1;
    // Samples of infinite or NaN x can make the guess NaN: start from the first sample then.
    const float guess = float(n - 1) * (x - first) / range;
    // Limited before the cast, because converting a NaN or out-of-range float to an integer is
    // undefined.
    uint32_t g = !(guess >= 0.0f) ? 0 : guess >= float(n - 1) ? n - 1 : uint32_t(guess);
    // Each step narrows [lo, hi]; the bound only guards against samples out of order.
    for (uint32_t step = 0; step < 2 * n + 64; ++step) {
        const float v = mpSamples[g].x;
        if (v < x) {
            lo = g;
            g = (g + hi) / 2;
        } else if (v > x) {
            hi = g;
            g = (g + lo) / 2;
        } else {
            index = g;
            return true;
        }
        if (hi <= lo) {
            index = hi;
            return true;
        }
        if (hi == lo + 1) {
            index = lo;
            const float d = mpSamples[lo + 1].x - mpSamples[lo].x;
            frac = d > 0.0f ? (x - mpSamples[lo].x) / d : 0.0f;
            if (frac < 0.0f) frac = 0.0f;
            if (frac > 1.0f) frac = 1.0f;
            return true;
        }
    }
    index = lo;
    return true;
}

float RZCurve::GetYFromXAbs(float x) const {
    uint32_t i = 0;
    float f = 0.0f;
    if (!FindSampleNodeFromXAbs(x, i, f)) return 0.0f;
    // A fraction of 0 means the sample itself. This also covers a curve of one sample, which has
    // no right-hand neighbour to blend with.
    if (f == 0.0f || i + 1 >= muiSampleCount) return mpSamples[i].y;
    return mpSamples[i].y + (mpSamples[i + 1].y - mpSamples[i].y) * f;
}

// With x from 2 to 10, p = 0.25 evaluates at x = 4. A p outside 0 to 1 is clamped to an end by the
// search.
float RZCurve::GetYFromXPercent(float p) const {
    if (muiSampleCount == 0) return 0.0f;
    const float first = mpSamples[0].x;
    const float last = mpSamples[muiSampleCount - 1].x;
    return GetYFromXAbs(first + (last - first) * p);
}

uint32_t RZCurve::LastNode() const {
    const uint32_t n = muiNodeCount < muiSampleCount ? muiNodeCount : muiSampleCount;
    return n ? n - 1 : 0;
}

// Inner nodes use the difference of their two neighbours, the ends a one-sided one. For (0,0),
// (1,2), (2,0) the tangent at node 1 is (2,0), normalised to (1,0). Samples beyond LastNode take
// the backward branch, where i - 1 exists because i is at least 1.
void RZCurve::GetSampleNodeTangent(uint32_t i, BUVector2& out) const {
    if (i >= muiSampleCount || muiSampleCount < 2) return;
    const Sample* s = mpSamples;
    BUVector2 t;
    if (i == 0) {
        t = BUVector2(s[1].x - s[0].x, s[1].y - s[0].y);
    } else if (i < LastNode()) {
        t = BUVector2(s[i + 1].x - s[i - 1].x, s[i + 1].y - s[i - 1].y);
    } else {
        t = BUVector2(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
    }
    out = Normalised(t);
}

void RZCurve::GetTangentFromXAbs(float x, BUVector2& out) const {
    if (muiSampleCount < 2) return;
    uint32_t i = 0;
    float f = 0.0f;
    FindSampleNodeFromXAbs(x, i, f);
    if (f == 0.0f || i + 1 >= muiSampleCount) {
        GetSampleNodeTangent(i, out);
        return;
    }
    BUVector2 a(0.0f, 0.0f), b(0.0f, 0.0f);
    GetSampleNodeTangent(i, a);
    GetSampleNodeTangent(i + 1, b);
    // Normalised again because a blend of unit vectors is shorter than 1: (1,0) and (0,1) at f =
    // 0.5 give (0.5,0.5), of length 0.71.
    out = Normalised(BUVector2(a.x * (1.0f - f) + b.x * f, a.y * (1.0f - f) + b.y * f));
}

bool RZCurve::GetNode(uint32_t index, BUVector2& out) const {
    if (muiSampleCount == 0 || muiNodeCount == 0) return false;
    // Held to the nodes, then to the samples: index 9 with 5 nodes and 3 samples becomes 4, then
    // 2.
    uint32_t i = index < muiNodeCount - 1 ? index : muiNodeCount - 1;
    if (i >= muiSampleCount) i = muiSampleCount - 1;
    out = BUVector2(mpSamples[i].x, mpSamples[i].y);
    return true;
}

bool RZCurve::GetRange(float& first, float& last) const {
    if (muiSampleCount == 0) return false;
    first = mpSamples[0].x;
    last = mpSamples[muiSampleCount - 1].x;
    return true;
}
