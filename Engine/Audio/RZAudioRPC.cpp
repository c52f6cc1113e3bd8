// Audio curves: loading, variable registration and evaluation; the reverb record.
#include "Engine/Audio/RZAudioRPC.h"

#include <algorithm>

#include <cmath>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioRead.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"

// Loads piecewise linear curves and evaluates them, and keeps a reverb settings record as raw
// bytes. RZAudioRPC::Load copies the points of its curves into one shared array, points each curve
// at its own part and registers the input variables once the whole resource is accepted. Evaluate
// is static and works from such a curve plus a segment index owned by the caller, so the resource
// must stay loaded while its curves are in use.
BU_POOLED_CLASS_DEFINE(RZAudioRPC, 16);
BU_POOLED_CLASS_DEFINE(RZAudioReverb, 8);

void RZAudioRPC::StaticInit() {
    if (RZAudioRPC::sPool.GetTotalSlots() == 0) RZAudioRPC::sPool.StaticInit(128, 32);
}

void RZAudioReverb::StaticInit() {
    if (RZAudioReverb::sPool.GetTotalSlots() == 0) RZAudioReverb::sPool.StaticInit(32, 8);
}

bool RZAudioRPC::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    auto refuse = [&](const LDChunk& at, const char* why) {
        VK_LOG("audio", "curve %08X refused at offset %llu: %s", GetCRC(),
               static_cast<unsigned long long>(at.GetStartPos()), why);
        Unload();
        return false;
    };
    if (chunk.IsClosed()) return refuse(chunk, "no body");
    LDChunk sub;
    ADReader r;
    if (!chunk.ReadSub(sub, stream) || !r.ReadPayload(sub, stream) || r.Left() < 8) return refuse(chunk, "no header");
    const uint32_t count = r.U32(), total = r.U32();
    // Every curve needs at least one point, so more curves than points cannot be valid. The cap is
    // checked before the arrays are sized.
    if (total > kMaxPoints || count > total) return refuse(sub, "curve or point count out of range");
    mCurves.resize(count);
    // Sized once, before pointers into it are stored in the curves; resizing it later would leave
    // them dangling.
    mPoints.resize(size_t(total) * 2);
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!chunk.ReadSub(sub, stream) || !r.ReadPayload(sub, stream) || r.Left() < AudioRPCCurveData::kFileBytes) {
            return refuse(sub, "curve record missing");
        }
        AudioRPCCurveData& c = mCurves[i];
        c.uiFlags = r.U32();
        c.uiPointCount = r.U32();
        c.uiVariable = r.U32();
        c.fDefault = r.F32();
        c.fMin = r.F32();
        c.fMax = r.F32();
        c.fCutOff = r.F32();
        // Evaluate takes the point count minus one as its last index, which would wrap on zero.
        if (c.uiPointCount == 0) return refuse(sub, "curve without points");
        if (c.uiPointCount > total - used) return refuse(sub, "points beyond the header's total");
        if (r.Left() < uint64_t(c.uiPointCount) * 8) return refuse(sub, "points past the curve record");
        // Inputs and outputs lie back to back, two floats per point. A first curve of 2 points
        // fills floats 0-3; a second of 3 points starts at 4, with inputs in 4-6 and outputs in
        // 7-9.
        float* in = mPoints.data() + size_t(used) * 2;
        float* out = in + c.uiPointCount;
        for (uint32_t k = 0; k < c.uiPointCount; ++k) in[k] = r.F32();
        for (uint32_t k = 0; k < c.uiPointCount; ++k) out[k] = r.F32();
        bool finite = ADAllFinite({c.fDefault, c.fMin, c.fMax, c.fCutOff});
        for (uint32_t k = 0; k < c.uiPointCount * 2; ++k) finite = finite && ADAllFinite({in[k]});
        if (!finite) return refuse(sub, "curve value or distance not a finite number");
        c.pfInputs = in;
        c.pfOutputs = out;
        used += c.uiPointCount;
    }
    muiCurveCount = count;
    muiTotalPoints = total;
    // Runs only after all curves have passed, so a refused resource registers no variable.
    for (const AudioRPCCurveData& c : mCurves) {
        if (gpAudioMgrPtr) gpAudioMgrPtr->CreateRPCVariable(c.uiVariable, c.fDefault, c.fMin, c.fMax);
    }
    VK_LOG("audio", "curve %08X loaded: %u curves, %u points", GetCRC(), count, total);
    return true;
}

void RZAudioRPC::Unload() {
    muiCurveCount = muiTotalPoints = 0;
    mCurves.clear();
    mPoints.clear();
}

float RZAudioRPC::GetSilentDistance() const {
    float d = 0.0f;
    for (uint32_t i = 0; i < muiCurveCount; ++i) {
        // The first curve seeds the result, so cut-offs that are all negative are not hidden by
        // the initial 0; without curves the result is 0.
        if (i == 0 || mCurves[i].fCutOff > d) d = mCurves[i].fCutOff;
    }
    return d;
}

// Inputs must be in increasing order. For inputs 0, 10, 30 and outputs 0, -6, -26, x = 20 lies
// halfway along segment 1 and gives -16. Outside the range the end outputs hold, and from an
// enabled cut-off on the result is kSilence with the segment left as it was.
float RZAudioRPC::Evaluate(float x, const AudioRPCCurveData& c, uint32_t& segment) {
    if ((c.uiFlags & AudioRPCCurveData::kFlag_CutOff) && x >= c.fCutOff) return kSilence;
    const float* in = c.pfInputs;
    const float* out = c.pfOutputs;
    const uint32_t last = c.uiPointCount - 1;
    auto lerp = [&](uint32_t i) {
        const float a = in[i], b = in[i + 1];
        // Two points with the same input form a step; returning early avoids a division by zero.
        if (x == a || a == b) return out[i];
        const float t = (x - a) / (b - a);
        return (1.0f - t) * out[i] + t * out[i + 1];
    };
    // The cached segment first: inputs that change little between calls stay in it.
    const uint32_t k = segment;
    // The bound is tested before indexing, so a segment cached from a longer curve does no harm.
    if (k < last && x >= in[k] && x < in[k + 1]) return lerp(k);
    if (x <= in[0]) {
        segment = 0;
        return out[0];
    }
    if (x >= in[last] || last == 0) {  // (a one-point curve also for an input that is not a number)
        segment = last;
        return out[last];
    }
    // Rising inputs step into the next segment; any other input is searched for.
    if (k + 1 < last && x >= in[k + 1] && x < in[k + 2]) {
        segment = k + 1;
        return lerp(k + 1);
    }
    // upper_bound finds the first input above x, and the segment starts one before it. An x that
    // is not a number fails every comparison and ends up past the last point; the clamp keeps i +
    // 1 inside the array.
    uint32_t i = uint32_t(std::upper_bound(in, in + last + 1, x) - in);
    i = i == 0 ? 0 : i - 1;
    if (i >= last) i = last - 1;
    segment = i;
    return lerp(i);
}

bool RZAudioReverb::Load(LDChunk& chunk, BUStream& stream) {
    ADReader r;
    // A longer body is accepted and its extra bytes are ignored; a refused one leaves the current
    // settings untouched.
    if (chunk.IsClosed() || !r.ReadPayload(chunk, stream) || r.Left() < kBytes) {
        VK_LOG("audio", "reverb %08X refused at offset %llu: settings shorter than %u bytes", GetCRC(),
               static_cast<unsigned long long>(chunk.GetStartPos()), kBytes);
        return false;
    }
    r.Bytes(maSettings, kBytes);
    VK_LOG("audio", "reverb %08X loaded", GetCRC());
    return true;
}
