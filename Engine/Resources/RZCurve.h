// RZCurve: an authored 2D polyline sampled by linear interpolation, with per-node values.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUVector2.h"
#include "Engine/Resources/RZResource.h"

class GLParamBlock;

// Resource type 27. The samples are ordered by increasing x; each node also has a 32-bit
// value and an optional parameter block. Evaluation is safe on any data: no samples give 0, one
// sample its y, equal neighbouring x no division by zero, and node accesses never reach past
// the samples. Read-only once loaded (any thread).
class RZCurve : public RZResource {
    BU_POOLED_CLASS(RZCurve, 16)

public:
    struct Node {
        uint32_t uiValue = 0;
        GLParamBlock* pBlock = nullptr;
    };
    struct Sample {
        float x = 0.0f;
        float y = 0.0f;
    };

    explicit RZCurve(uint32_t crc) : RZResource(kRes_Curve, crc) {}
    ~RZCurve() override;
    // Makes the pool's first chunk (32, then 8 at a time). Main thread, start-up.
    static void StaticInit();

    // Reads the node count, the samples and one sub-chunk per node (value, optional parameter
    // block). A node count that the chunk cannot hold, or a sample that is not a finite number,
    // is refused; a node count that differs from the sample count is reported and kept. False
    // when a sub-chunk is missing. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    // Releases the parameter blocks and frees both arrays.
    void Unload() override;

    // The segment containing x (clamped to the x range): index and fraction within it. False
    // (index 0, fraction 0) without samples.
    bool FindSampleNodeFromXAbs(float x, uint32_t& index, float& frac) const;
    // y at x (0 without samples).
    float GetYFromXAbs(float x) const;
    // y at first x + (last x - first x) * p.
    float GetYFromXPercent(float p) const;
    // Normalised tangent at a node; out unchanged for an index past the samples or a curve of
    // fewer than two samples.
    void GetSampleNodeTangent(uint32_t index, BUVector2& out) const;
    // Normalised tangent at x; out unchanged without two samples.
    void GetTangentFromXAbs(float x, BUVector2& out) const;
    // Sample min(index, node count - 1), held to the samples; false (out unchanged) without.
    bool GetNode(uint32_t index, BUVector2& out) const;
    // The node's parameter block, or null.
    GLParamBlock* GetNodeData(uint32_t index) const { return index < muiNodeCount ? mpNodes[index].pBlock : nullptr; }
    // First and last sample x; false without samples.
    bool GetRange(float& first, float& last) const;

    uint32_t GetNodeCount() const { return muiNodeCount; }
    uint32_t GetSampleCount() const { return muiSampleCount; }
    const Node* GetNodes() const { return mpNodes; }
    const Sample* GetSamples() const { return mpSamples; }

private:
    // The last node the tangent formula may use: the smaller of the two counts, minus 1.
    uint32_t LastNode() const;

    uint32_t muiNodeCount = 0;
    Node* mpNodes = nullptr;
    uint32_t muiSampleCount = 0;
    Sample* mpSamples = nullptr;
};
