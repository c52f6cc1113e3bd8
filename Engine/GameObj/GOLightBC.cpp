// GOLightBC: the light record's rules, the bounding sphere of point and spot lights, copies.
#include "Engine/GameObj/GOLightBC.h"

#include <cfloat>
#include <cmath>

#include "Engine/GameObj/CMChunkGOLight.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kNoCRC = 0xFFFFFFFFu;

// Used for the exponents, where a stored 0 is read as 1.
float OneIfZero(float v) { return v == 0.0f ? 1.0f : v; }
// FLT_MAX serves as a distance that is never reached.
float LightNeverIfZero(float v) { return v == 0.0f ? FLT_MAX : v; }

// A start/end pair: both 0 never; only the start 0: 0.001 and end + 0.001; only the end 0:
// the end is never.
void RangeRule(const float in[2], float out[2]) {
    // Tested first, since {0, 0} would otherwise fall into the next case. Examples: {0, 50} gives
    // {0.001, 50.001}, and {10, 0} gives {10, FLT_MAX}.
    if (in[0] == 0.0f && in[1] == 0.0f) {
        out[0] = FLT_MAX;
        out[1] = FLT_MAX;
    } else if (in[0] == 0.0f) {
        out[0] = 0.001f;
        out[1] = in[1] + 0.001f;
    } else {
        out[0] = in[0];
        out[1] = in[1] == 0.0f ? FLT_MAX : in[1];
    }
}

// The texture of a CRC with one reference taken; handle -1 and null when none is loaded.
RZResource* TextureByCRC(uint32_t crc, ResourceHandle& handle) {
    handle = kInvalidResourceHandle;
    if (crc == 0 || crc == kNoCRC || !gpResourceMgrPtr) return nullptr;
    handle = gpResourceMgrPtr->GetResourceHandleByCRC(kRes_Texture, crc);
    if (handle == kInvalidResourceHandle) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(handle);
    // Handle and pointer are kept in step: either both are valid or both say there is no texture.
    if (!r) handle = kInvalidResourceHandle;
    return r;
}

// A new reference on the texture of a handle (null for -1 or a stale handle).
RZResource* TextureByHandle(ResourceHandle handle) {
    if (handle == kInvalidResourceHandle || !gpResourceMgrPtr) return nullptr;
    return gpResourceMgrPtr->GetResourceByHandle(handle);
}

}  // namespace

// The textures start out null with invalid handles, so the ReleaseTextures call in the first Load
// has nothing to release.
GOLightBC::GOLightBC(uint32_t identifier)
    : GOGameObj(identifier, kGOType_Light),
      muiLightFlags(0),
      mvColour(0.0f, 0.0f, 0.0f),
      mfIntensity(0.0f),
      mfRangeStart(0.0f),
      mfRangeEnd(0.0f),
      mfAttenuationExponent(1.0f),
      mfConeExponent(1.0f),
      mfAngleInner(0.0f),
      mfCosInner(0.0f),
      mfAngleOuter(0.0f),
      mfCosOuter(0.0f),
      muiLightGroupMask(0),
      mhTextureA(kInvalidResourceHandle),
      mpTextureA(nullptr),
      muiWord132(0),
      mafValues136{0.0f, 0.0f, 0.0f},
      mfValue148(0.0f),
      mafValues168{FLT_MAX, FLT_MAX},
      mauiWords176{0, 0},
      muiWord192(0),
      mfShadowDistance(0.0f),
      mafValues160{0.0f, 0.0f},
      mhTextureB(kInvalidResourceHandle),
      mpTextureB(nullptr),
      mafFade{FLT_MAX, FLT_MAX},
      mafShadowValues{1.0f, 1.0f, 1.0f},
      mauiWords208{0, 0, 0, 0},
      mafValues224{150.0f, 170.0f, 1.0f},
      mafRangeD{FLT_MAX, FLT_MAX},
      mfCurrentFade(0.0f) {}

GOLightBC::~GOLightBC() {
    // A light destroyed while it still has a clip entry is taken off the clipping manager before
    // its members go.
    if (GetClipEntry() && gpClippingMgrPtr) gpClippingMgrPtr->UnregisterLight(this);
    ReleaseTextures();
}

void GOLightBC::ReleaseTextures() {
    if (mpTextureA) mpTextureA->Release();
    if (mpTextureB) mpTextureB->Release();
    // Clearing pointers and handles makes a second call do nothing, which matters because Load,
    // CopyBC and the destructor all come through here.
    mpTextureA = mpTextureB = nullptr;
    mhTextureA = mhTextureB = kInvalidResourceHandle;
}

// Angles are in radians. The cosines are stored beside them, so an angle changed without this
// method would leave its cosine stale.
void GOLightBC::SetAngles(float inner, float outer) {
    mfAngleInner = inner;
    mfCosInner = std::cos(inner);
    mfAngleOuter = outer;
    mfCosOuter = std::cos(outer);
}

void GOLightBC::Load(const CMChunkGOLight& r, const char* name) {
    (void)name;
    muiLightFlags = r.uiLightFlags;
    const bool ambient = (muiLightFlags & kLightFlag_Ambient) != 0;
    const uint8_t* colour = ambient ? r.aucColourA : r.aucColourB;
    // Bytes 0 to 255 become 0 to 1: 51 gives 0.2.
    mvColour = BUVector3(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f);
    mfIntensity = ambient ? r.fIntensityA : r.fIntensityB;
    if (mfIntensity > 0.0f) muiLightFlags |= kLightFlag_Lit;

    mfRangeEnd = r.fRangeEnd;
    mfRangeStart = r.fRangeStart;
    // A start of 0 shifts both ends by 0.001, so a record of 0 to 20 becomes 0.001 to 20.001.
    if (mfRangeStart == 0.0f) {
        mfRangeStart = 0.001f;
        mfRangeEnd += 0.001f;
    }
    // This tests the record and not mfRangeEnd, which the step above may already have raised from
    // 0 to 0.001.
    if (r.fRangeEnd == 0.0f) mfRangeEnd = 0.001f;
    // Keeps the range from having zero width: 10 to 10 becomes 9 to 10, and a record of 0 to 0
    // ends as -0.999 to 0.001.
    if (mfRangeStart == mfRangeEnd) mfRangeStart = mfRangeEnd - 1.0f;

    mfAttenuationExponent = OneIfZero(r.afExponents[0]);
    mfConeExponent = OneIfZero(r.afExponents[1]);
    SetAngles(r.fAngleInner, r.fAngleOuter);
    muiLightGroupMask = r.uiLightGroupMask;
    muiWord132 = r.uiWord132;
    for (uint32_t i = 0; i < 3; ++i) mafValues136[i] = r.afValues136[i];
    mfValue148 = r.fValue148 < 0.01f ? 0.01f : r.fValue148;
    for (uint32_t i = 0; i < 2; ++i) {
        mafValues168[i] = LightNeverIfZero(r.afValues168[i]);
        mauiWords176[i] = r.auiWords176[i];
        mafValues160[i] = r.afValues160[i];
        mafValues224[i] = r.afValues224[i];
    }
    muiWord192 = r.uiWord192;
    mfShadowDistance = r.fShadowDistance;
    // Unlike the main range above, an end of 0 here means never, not 0.001.
    RangeRule(r.afFade, mafFade);
    RangeRule(r.afRangeD, mafRangeD);
    mafShadowValues[1] = r.f3dObjShadowValue;
    mafShadowValues[2] = r.fLightShadowValue;
    for (uint32_t i = 0; i < 4; ++i) mauiWords208[i] = r.auiWords208[i];
    mafValues224[2] = r.fShadowMapValue;

    // Load can run again on the same light, so the references from the earlier record are given
    // back first.
    ReleaseTextures();
    mpTextureA = TextureByCRC(r.uiTextureACRC, mhTextureA);
    mpTextureB = TextureByCRC(r.uiTextureBCRC, mhTextureB);
    // Cleared whatever the record says, so after a load the shadow distance does not lengthen the
    // clipping sphere until this flag is set again.
    muiLightFlags &= ~uint32_t(kLightFlag_ShadowCone);
}

// Writes the light's bounding sphere into its clip entry, and does nothing while it has none. A
// light without the spot flag gets its range around its position; a spot light gets a sphere
// fitted around its cone where one can be computed.
void GOLightBC::UpdateClippingBoundingVolume() {
    GRClipObjEntry* entry = GetClipEntry();
    if (!entry) return;
    const BUMatrix& m = GetWorldMatrix();
    const BUVector3 apex = m.GetPosition();
    BUSphere sphere(apex, mfRangeEnd);
    if (muiLightFlags & kLightFlag_Spot) {
        float length = mfRangeEnd;
        // The sphere has to cover the longer reach: a range of 20 with a shadow distance of 35
        // uses 35.
        if ((muiLightFlags & kLightFlag_ShadowCone) && mfShadowDistance > length) length = mfShadowDistance;
        sphere.radius = length;
        BUVector3 axis = m.GetRow(2);
        BUVector3 side = m.GetRow(0);
        // The matrix rows may carry scale, so both axes are brought to unit length before
        // distances are measured along them.
        const float axisLen = axis.Length();
        const float sideLen = side.Length();
        // An angle of 0 or a half-space cone has no finite section: keep the range around the
        // apex. So does a matrix without usable axes.
        if (mfAngleOuter > 0.0f && mfAngleOuter < kHalfPi && axisLen > 0.0f && sideLen > 0.0f) {
            axis *= 1.0f / axisLen;
            side *= 1.0f / sideLen;
            const float baseRadius = length * std::tan(mfAngleOuter);
            const BUVector3 centre = apex + axis * length;
            // a and b run from the apex to two opposite points on the rim of the cone's base. A
            // sphere through the apex and both points encloses the cone when the two axes are
            // perpendicular.
            const BUVector3 a = centre + side * baseRadius - apex;
            const BUVector3 b = centre - side * baseRadius - apex;
            const BUVector3 n = a ^ b;
            const float n2 = n.LengthSq();
            // A zero cross product means a and b are parallel; the division below would fail, so
            // the sphere around the apex stays.
            if (n2 > 0.0f) {
                // Circumcentre of the triangle (apex, apex + a, apex + b).
                const BUVector3 offset = ((b * a.LengthSq() - a * b.LengthSq()) ^ n) * (0.5f / n2);
                sphere.center = apex + offset;
                // Product of the three sides over four times the area. With length 10 and base
                // radius 5, the sides are twice the root of 125 and 10, and n has length 100: 125
                // * 10 / 200 gives 6.25, against 10 for the sphere around the apex.
                sphere.radius = a.Length() * b.Length() * (a - b).Length() / (2.0f * std::sqrt(n2));
            }
        }
    }
    entry->mSphere = sphere;
    entry->afDistances[0] = FLT_MAX;
    entry->afDistances[1] = FLT_MAX;
}

// Copies the light settings only; the base object's data is left to the caller. t must not be this
// light, because releasing its textures would clear the handles before they are read.
void GOLightBC::CopyBC(GOLightBC* t) const {
    t->muiLightFlags = muiLightFlags;
    t->mvColour = mvColour;
    t->mfIntensity = mfIntensity;
    t->mfRangeStart = mfRangeStart;
    t->mfRangeEnd = mfRangeEnd;
    t->mfAttenuationExponent = mfAttenuationExponent;
    t->mfConeExponent = mfConeExponent;
    t->mfAngleInner = mfAngleInner;
    t->mfCosInner = mfCosInner;
    t->mfAngleOuter = mfAngleOuter;
    t->mfCosOuter = mfCosOuter;
    t->muiLightGroupMask = muiLightGroupMask;
    // Releases both of the target's textures, so texture B can be assigned further down without
    // another release.
    t->ReleaseTextures();
    // The copy takes its own reference through the handle instead of sharing the pointer. If the
    // handle is stale, the copy ends up with no texture and an invalid handle.
    t->mpTextureA = TextureByHandle(mhTextureA);
    t->mhTextureA = t->mpTextureA ? mhTextureA : kInvalidResourceHandle;
    t->muiWord132 = muiWord132;
    for (uint32_t i = 0; i < 3; ++i) t->mafValues136[i] = mafValues136[i];
    t->mfValue148 = mfValue148;
    for (uint32_t i = 0; i < 2; ++i) {
        t->mafValues168[i] = mafValues168[i];
        t->mauiWords176[i] = mauiWords176[i];
        t->mafValues160[i] = mafValues160[i];
        t->mafFade[i] = mafFade[i];
        t->mafRangeD[i] = mafRangeD[i];
    }
    t->muiWord192 = muiWord192;
    t->mfShadowDistance = mfShadowDistance;
    t->mpTextureB = TextureByHandle(mhTextureB);
    t->mhTextureB = t->mpTextureB ? mhTextureB : kInvalidResourceHandle;
    t->mafShadowValues[1] = mafShadowValues[1];
    t->mafShadowValues[2] = mafShadowValues[2];
    for (uint32_t i = 0; i < 4; ++i) t->mauiWords208[i] = mauiWords208[i];
    for (uint32_t i = 0; i < 3; ++i) t->mafValues224[i] = mafValues224[i];
}
