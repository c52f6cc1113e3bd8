// Segment tables of the particle type's curves.
#include "Engine/Resources/3ds/RZParticleTypeImp.h"

namespace {

// Intercepts and slopes of one curve with values v at keys 0 to 3 and key times t.
void Segments(const float t[4], const float v[4], float intercept[4], float slope[4]) {
    // Each segment becomes a line in absolute time, not time since its key, so evaluation needs
    // one multiplication and one addition.
    for (uint32_t k = 0; k < 3; ++k) {
        const float d = t[k + 1] - t[k];
        // The negated test also catches NaN, which a plain less-than would let through to the
        // division.
        if (!(d >= 1e-6f)) {
            slope[k] = 0.0f;
            intercept[k] = v[k];
        } else {
            slope[k] = (v[k + 1] - v[k]) / d;
            // With times 0.2 to 0.6 and values 1 to 3 the slope is 5 and the intercept 1 - 2 * 0.2
            // / 0.4 = 0, so time 0.4 gives 2, halfway.
            intercept[k] = v[k] - (v[k + 1] - v[k]) * t[k] / d;
        }
    }
    slope[3] = 0.0f;
    intercept[3] = v[3];
}

}  // namespace

// Fills the tables at once, so they match the initial parameters before any curve is evaluated.
RZParticleTypeImp::RZParticleTypeImp(uint32_t crc) : RZParticleTypeBC(crc) { UpdatePrecalc(); }

void RZParticleTypeImp::UpdatePrecalc() {
    const GOParticleType& p = mParams;
    const float t[4] = {0.0f, p.afKeyTimes[0], p.afKeyTimes[1], p.afKeyTimes[2]};
    for (uint32_t k = 0; k < 4; ++k) mafConstants[0][k] = t[k];
    for (uint32_t c = 0; c < 4; ++c) {
        const float v[4] = {p.afColourCurve[c], p.afColourCurve[4 + c], p.afColourCurve[8 + c], p.afColourCurve[12 + c]};
        float intercept[4], slope[4];
        Segments(t, v, intercept, slope);
        for (uint32_t k = 0; k < 4; ++k) {
            // Colour rows are per segment with a component per column, the transpose of the size
            // and scalar rows below.
            mafConstants[1 + k][c] = intercept[k];
            mafConstants[5 + k][c] = slope[k];
        }
    }
    for (uint32_t curve = 0; curve < 3; ++curve) {
        float v[4];
        // The size curve interleaves x and y, so curve 1 reads elements 1, 3, 5 and 7.
        for (uint32_t k = 0; k < 4; ++k) v[k] = curve < 2 ? p.afSizeCurve[2 * k + curve] : p.afScalarCurve[k];
        Segments(t, v, mafConstants[9 + 2 * curve], mafConstants[10 + 2 * curve]);
    }
}

// An age exactly on a key time belongs to the segment starting there, and ages before the first
// one use segment 0.
uint32_t RZParticleTypeImp::SegmentOf(float a) const {
    uint32_t k = 0;
    while (k < 3 && a >= mafConstants[0][k + 1]) ++k;
    return k;
}

float RZParticleTypeImp::GetColourValue(uint32_t component, float a) const {
    const uint32_t k = SegmentOf(a);
    return mafConstants[1 + k][component & 3] + mafConstants[5 + k][component & 3] * a;
}

float RZParticleTypeImp::GetScalarCurveValue(uint32_t curve, float a) const {
    const uint32_t k = SegmentOf(a);
    // Curves 0, 1 and 2 start at rows 9, 11 and 13, with the slopes one row further; larger
    // numbers fall back to the scalar curve.
    const uint32_t row = 9 + 2 * (curve < 3 ? curve : 2);
    return mafConstants[row][k] + mafConstants[row + 1][k] * a;
}
