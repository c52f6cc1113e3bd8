// GOLightBC (object type 260): the portable part of a light object: its kind (ambient,
// directional, point or spot), colour, intensity, attenuation range, cone angles, fade
// range, projected textures and shadow settings, and the bounding sphere the clipping manager
// culls point and spot lights with.
//
// Light flag 0x8 marks an ambient light. The light record keeps two colour/intensity pairs:
// pair A (offsets 84 and 96) is the ambient pair and pair B (88 and 100) the pair of every
// other kind, so Load takes pair A exactly when 0x8 is set. The lights manager then adds the
// colour x intensity of the 0x8 lights into a draw's ambient colour.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/Resources/RZResource.h"

class RZResource;
struct CMChunkGOLight;

// Main thread, except while a package loading thread builds the light.
class GOLightBC : public GOGameObj, public GRClippableObj {
public:
    // Light flags (the bits this class and its readers use).
    enum LightFlags_e : uint32_t {
        kLightFlag_Ambient = 0x8,           // ambient light: colour and intensity are record pair A
        kLightFlag_Point = 0x10,
        kLightFlag_Spot = 0x20,
        kLightFlag_Directional = 0x40,
        kLightFlag_3dObjShadows = 0x80,     // casts shadows of 3D objects
        kLightFlag_ProjShadows = 0x100,     // casts projected light shadows
        kLightFlag_ShadowCone = 0x800,      // spot cone length is max(range, shadow distance)
        kLightFlag_HudLight = 0x20000,      // lights 3D HUD windows
        kLightFlag_Lit = 0x40000,           // set by Load when the intensity is above 0
        kLightFlag_Kinds = kLightFlag_Point | kLightFlag_Spot | kLightFlag_Directional,
    };

    // Black, intensity 0, no range, exponents 1, angles 0, no textures, render camera mask 15.
    explicit GOLightBC(uint32_t identifier);
    // Leaves the clipping manager and releases both textures.
    ~GOLightBC() override;

    // Fills the light from its record: flags, the colour/intensity pair the ambient flag
    // chooses (bytes / 255), 0x40000 when the intensity is above 0, attenuation start and
    // range (start 0 -> 0.001 and range + 0.001; range 0 -> 0.001; start equal to range ->
    // range - 1), the fade range and range D (both 0: never; only the start 0: 0.001 and end +
    // 0.001; only the end 0: never), the values with defaults, both angles with their cosines,
    // textures A and B by CRC (kept with a reference when loaded); clears 0x800. The name is
    // not used. Loading thread.
    void Load(const CMChunkGOLight& record, const char* name);

    // Recomputes the bounding sphere in the clip entry (nothing without one): a point light's
    // sphere is its range around its position; a spot light's is the circumscribed sphere of
    // the cone's section through its axis and its first matrix row, or the range around the
    // apex when the outer angle is 0 or at least pi/2 or the matrix is degenerate. Both
    // distances of the entry become the largest float.
    void UpdateClippingBoundingVolume();
    // Nonzero when the light is directional, point or spot.
    uint32_t UpdateData() const { return muiLightFlags & kLightFlag_Kinds; }

    uint32_t GetLightFlags() const { return muiLightFlags; }
    void SetLightFlags(uint32_t flags) { muiLightFlags = flags; }
    const BUVector3& GetColour() const { return mvColour; }
    void SetColour(const BUVector3& colour) { mvColour = colour; }
    float GetIntensity() const { return mfIntensity; }
    void SetIntensity(float intensity) { mfIntensity = intensity; }
    float GetRangeStart() const { return mfRangeStart; }
    float GetRangeEnd() const { return mfRangeEnd; }
    // Sets the attenuation start and range as given (no rule applied).
    void SetRange(float start, float end) {
        mfRangeStart = start;
        mfRangeEnd = end;
    }
    float GetAttenuationExponent() const { return mfAttenuationExponent; }
    float GetConeExponent() const { return mfConeExponent; }
    float GetInnerAngle() const { return mfAngleInner; }
    float GetOuterAngle() const { return mfAngleOuter; }
    float GetCosInner() const { return mfCosInner; }
    float GetCosOuter() const { return mfCosOuter; }
    // Sets both cone angles and their cosines.
    void SetAngles(float inner, float outer);
    uint32_t GetLightGroupMask() const { return muiLightGroupMask; }
    float GetFadeStart() const { return mafFade[0]; }
    float GetFadeEnd() const { return mafFade[1]; }
    float GetCurrentFade() const { return mfCurrentFade; }
    void SetCurrentFade(float fade) { mfCurrentFade = fade; }
    float GetShadowDistance() const { return mfShadowDistance; }
    void SetShadowDistance(float d) { mfShadowDistance = d; }
    float GetRangeDStart() const { return mafRangeD[0]; }
    float GetRangeDEnd() const { return mafRangeD[1]; }
    float GetValue148() const { return mfValue148; }
    float Get3dObjShadowValue() const { return mafShadowValues[1]; }
    float GetLightShadowValue() const { return mafShadowValues[2]; }
    float GetShadowMapValue() const { return mafValues224[2]; }
    ResourceHandle GetTextureAHandle() const { return mhTextureA; }
    ResourceHandle GetTextureBHandle() const { return mhTextureB; }
    RZResource* GetTextureA() const { return mpTextureA; }
    RZResource* GetTextureB() const { return mpTextureB; }

protected:
    // The facade's light table reads and writes the description fields.
    friend class GLAPILight;

    // Copies what a copy takes over into target (the render camera mask is left to the
    // caller); textures get a new reference through their handles.
    void CopyBC(GOLightBC* target) const;
    // Releases texture A and B.
    void ReleaseTextures();

    uint32_t muiLightFlags;
    BUVector3 mvColour;
    float mfIntensity;
    float mfRangeStart;
    float mfRangeEnd;
    float mfAttenuationExponent;
    float mfConeExponent;
    float mfAngleInner;
    float mfCosInner;
    float mfAngleOuter;
    float mfCosOuter;
    uint32_t muiLightGroupMask;
    ResourceHandle mhTextureA;
    RZResource* mpTextureA;
    uint32_t muiWord132;
    float mafValues136[3];
    float mfValue148;
    float mafValues168[2];
    uint32_t mauiWords176[2];
    uint32_t muiWord192;
    float mfShadowDistance;
    float mafValues160[2];
    ResourceHandle mhTextureB;
    RZResource* mpTextureB;
    float mafFade[2];
    float mafShadowValues[3];
    uint32_t mauiWords208[4];
    float mafValues224[3];
    float mafRangeD[2];
    float mfCurrentFade;
};
