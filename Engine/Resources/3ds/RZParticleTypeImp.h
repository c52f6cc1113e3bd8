// RZParticleTypeImp: the particle type's precomputed curve segments, so that the renderer
// evaluates a curve at a normalised age a in segment k as intercept[k] + slope[k] x a.
#pragma once

#include "Engine/Resources/RZParticleTypeBC.h"

class RZParticleTypeImp : public RZParticleTypeBC {
public:
    // The vertex-shader constant vectors, in order: segment start times (0, t1, t2, t3); the
    // colour intercepts of segments 0 to 3 (one vector each); the colour slopes of segments 0
    // to 3; size x intercepts, size x slopes, size y intercepts, size y slopes, scalar
    // intercepts, scalar slopes (one vector each, a component per segment).
    static constexpr uint32_t kConstantVectors = 15;

    explicit RZParticleTypeImp(uint32_t crc);

    // Recomputes every segment table from the key times and curves: a segment shorter than
    // 1e-6 (or reversed) is flat at its first key's value; segment 3 is flat at key 3.
    void UpdatePrecalc();

    const float (*GetShaderConstants() const)[4] { return mafConstants; }
    // A curve's value at normalised age a from the tables (component c of the colour, or
    // curve 0 size x, 1 size y, 2 scalar through GetScalarCurveValue).
    float GetColourValue(uint32_t component, float a) const;
    float GetScalarCurveValue(uint32_t curve, float a) const;

private:
    uint32_t SegmentOf(float a) const;

    float mafConstants[kConstantVectors][4] = {};
};
