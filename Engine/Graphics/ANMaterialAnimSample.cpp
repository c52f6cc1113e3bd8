// Sampling of material animations into the material rendering's result record.
#include "Engine/Graphics/ANMaterialAnimSample.h"

#include <cmath>

#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRMaterialAnimation.h"

namespace {

// The keys around time: a and b with weight w of b (a == b at either end).
void MatAnimFindKeys(const MaterialAnimChannel& c, float time, unsigned& a, unsigned& b, float& w) {
    a = b = 0;
    w = 0.0f;
    // The negated test also sends a NaN time to the first key. The caller must have checked that
    // there is at least one key, or the count minus one below would wrap.
    if (!(time > c.pKeys[0].fTime)) return;
    const unsigned last = c.uiKeyCount - 1;
    // From the last key on its value holds. A channel with a single key also ends here, so the
    // search below has two or more.
    if (!(time < c.pKeys[last].fTime)) {
        a = b = last;
        return;
    }
    // Looks for the first key later than time. With keys at 0, 10 and 20 and time 15, k stops at
    // 2, giving a = 1, b = 2 and w = (15 - 10) / (20 - 10) = 0.5.
    unsigned k = 1;
    while (k < last && !(time < c.pKeys[k].fTime)) ++k;
    a = k - 1;
    b = k;
    const float span = c.pKeys[b].fTime - c.pKeys[a].fTime;
    w = span > 0.0f ? (time - c.pKeys[a].fTime) / span : 1.0f;
}

float MatAnimLerp(float x, float y, float w) { return x + (y - x) * w; }

}  // namespace

// Flag bits are only added, so a caller that reuses a result keeps the earlier bits unless it
// clears them first. If two channels drive the same target, the later one wins.
void ANMaterialAnimSample(const GRMaterialAnimation& animation, float time, ANMaterialAnimResult& result) {
    for (uint32_t i = 0; i < animation.GetChannelCount(); ++i) {
        const MaterialAnimChannel& c = *animation.GetChannel(i);
        if (c.uiKeyCount == 0 || !c.pKeys) continue;
        unsigned a, b;
        float w;
        MatAnimFindKeys(c, time, a, b, w);
        const MaterialKeyFrameData& ka = c.pKeys[a];
        const MaterialKeyFrameData& kb = c.pKeys[b];
        switch (c.ucType) {
        case kMatAnim_Colour: {
            // 0xAARRGGBB into R, G, B, A.
            static const unsigned kShift[4] = {16, 8, 0, 24};
            // Each byte is blended on its own: red going from 0x00 to 0xFF gives 0.5 at w 0.5.
            for (unsigned k = 0; k < 4; ++k) {
                const float x = float((ka.auiValues[0] >> kShift[k]) & 0xFF) / 255.0f;
                const float y = float((kb.auiValues[0] >> kShift[k]) & 0xFF) / 255.0f;
                result.afColours[c.uiTarget][k] = MatAnimLerp(x, y, w);
            }
            result.uiFlags |= ANMaterialAnimResult::kFlag_Colour0 << c.uiTarget;
            break;
        }
        case kMatAnim_AlphaRef:
            // Clamped before the cast, which would otherwise turn 256 into 0.
            result.uiAlphaRef = uint8_t(ka.auiValues[0] > 255 ? 255 : ka.auiValues[0]);
            result.uiFlags |= ANMaterialAnimResult::kFlag_AlphaRef;
            break;
        case kMatAnim_Intensity:
            result.fIntensity = MatAnimLerp(ka.GetFloat(0), kb.GetFloat(0), w);
            result.uiFlags |= ANMaterialAnimResult::kFlag_Intensity;
            break;
        case kMatAnim_TexTransform: {
            if (c.uiTarget > 2) break;
            using K = MaterialKeyFrameData;
            // The angle, in radians, is blended before sine and cosine are taken, so keys 0 and
            // 6.28 make a full turn.
            const float r = MatAnimLerp(ka.GetFloat(K::kRotation), kb.GetFloat(K::kRotation), w);
            const float su = MatAnimLerp(ka.GetFloat(K::kScaleU), kb.GetFloat(K::kScaleU), w);
            const float sv = MatAnimLerp(ka.GetFloat(K::kScaleV), kb.GetFloat(K::kScaleV), w);
            const float tu = MatAnimLerp(ka.GetFloat(K::kTranslateU), kb.GetFloat(K::kTranslateU), w);
            const float tv = MatAnimLerp(ka.GetFloat(K::kTranslateV), kb.GetFloat(K::kTranslateV), w);
            const float cs = std::cos(r), sn = std::sin(r);
            BUMatrix& m = result.aTexMatrices[c.uiTarget];
            for (auto& row : m.m)
                for (float& e : row) e = 0.0f;
            // For row vectors: u' = u * su * cs - v * sv * sn + tu, and v' = u * su * sn + v * sv
            // * cs + tv.
            m.m[0][0] = su * cs, m.m[0][1] = su * sn;
            m.m[1][0] = -sv * sn, m.m[1][1] = sv * cs;
            m.m[2][2] = 1.0f;
            m.m[3][0] = tu, m.m[3][1] = tv, m.m[3][3] = 1.0f;
            result.uiFlags |= ANMaterialAnimResult::kFlag_TexMatrix0 << c.uiTarget;
            break;
        }
        default:
            break;
        }
    }
}
