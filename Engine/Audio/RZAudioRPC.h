// RZAudioRPC: distance and parameter curves (resource type 9), piecewise linear from an input
// variable to a volume or pitch output; and RZAudioReverb (type 22), a kept reverb record.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

// One curve: kind and flags, its points and the variable that drives it.
struct AudioRPCCurveData {
    static constexpr uint32_t kFlag_CutOff = 0x10000000;  // silent from the cut-off input on
    static constexpr uint32_t kFileBytes = 28;             // the part read from the file
    uint32_t uiFlags = 0;        // bits 0-1: 0 volume, 1 pitch
    uint32_t uiPointCount = 0;   // at least 1
    uint32_t uiVariable = 0;     // CRC of the input variable's name
    float fDefault = 0.0f;
    float fMin = 0.0f;
    float fMax = 0.0f;
    float fCutOff = 0.0f;
    const float* pfInputs = nullptr;   // increasing
    const float* pfOutputs = nullptr;
};

class RZAudioRPC : public RZResource {
    BU_POOLED_CLASS(RZAudioRPC, 16)

public:
    static constexpr uint32_t kMaxPoints = 65536;
    static constexpr float kSilence = -96.0f;

    explicit RZAudioRPC(uint32_t crc) : RZResource(kRes_AudioRPC, crc) {}
    ~RZAudioRPC() override { Unload(); }
    static void StaticInit();

    // Header sub-chunk (curve count, total point count), then one sub-chunk per curve. Refused
    // ("audio" line) when a curve has no point, the points run past the header's total or a
    // sub-chunk is shorter than its points. Registers each curve's variable with the manager.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;

    uint32_t GetCurveCount() const { return muiCurveCount; }
    uint32_t GetTotalPointCount() const { return muiTotalPoints; }
    const AudioRPCCurveData* GetCurve(uint32_t i) const { return i < muiCurveCount ? &mCurves[i] : nullptr; }
    // Largest cut-off input of the curves (the silent distance).
    float GetSilentDistance() const;

    // y for x on the curve; segment is the caller's cache of the last segment used.
    static float Evaluate(float x, const AudioRPCCurveData& curve, uint32_t& segment);

private:
    uint32_t muiCurveCount = 0;
    uint32_t muiTotalPoints = 0;
    std::vector<AudioRPCCurveData> mCurves;
    std::vector<float> mPoints;  // inputs then outputs of each curve in turn
};

class RZAudioReverb : public RZResource {
    BU_POOLED_CLASS(RZAudioReverb, 8)

public:
    static constexpr uint32_t kBytes = 40;
    explicit RZAudioReverb(uint32_t crc) : RZResource(kRes_AudioReverb, crc) {}
    static void StaticInit();
    // The 40-byte settings record; a shorter body is refused.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override {}
    const uint8_t* GetSettings() const { return maSettings; }

private:
    uint8_t maSettings[kBytes] = {};
};
