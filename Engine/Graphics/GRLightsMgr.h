// The lights manager: which of the scene's lights light what. Per draw, SelectLights picks the
// eight lights strongest at the draw's bounding volume from a camera's light lists and computes
// the ambient colour and the light scale that fragment lighting loads into the GPU; for game
// code, CalcAffectingLights answers which lights affect a set of sample points and how much
// ambient light the level's light grids give them.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class GOLight;
class BUSphere;
class GRCameraBC;
class GRClippingMgrBC;
class GRLightGridsMgrBC;

// One light of a list. Records of the ambient lists set only light and group mask; records of
// a camera's directional list also set fade to 1.
struct GRLight {
    GRLight() {}
    GOLight* pLight;
    uint32_t uiGroupMask;
    BUVector3 vPosition;
    float fRange;  // the light's range end
    float fFade;   // per-camera factor, 0 to 1
};

// A box by centre and half extents.
struct GRLightBox {
    BUVector3 vCenter;
    BUVector3 vHalfExtents;
};

// The light lists of one camera, refilled before the camera renders.
struct GRCameraLights {
    static constexpr uint32_t kMaxAmbient = 16;
    static constexpr uint32_t kMaxDirectional = 16;
    static constexpr uint32_t kMaxPoint = 1024;
    static constexpr uint32_t kMaxSpot = 256;
    std::vector<GRLight> ambient, directional, point, spot;
};

// The lights of one draw: at most eight, with their strengths, the ambient colour and the
// light scale. The pointers point into the camera's lists.
struct GRLightSelection {
    static constexpr uint32_t kMaxLights = 8;
    uint32_t uiCount;
    GRLight* apLights[kMaxLights];
    float afIntensities[kMaxLights];  // the most negative float in a free slot
    float fLightScale;                // 1, 0.5 or 0.25
    uint32_t uiScaleCode;             // 0, 1 or 2
    uint32_t uiAmbient;               // 0x00RRGGBB
};

using GRLightIntensityFn = float (*)(const void*, GRLight&);

// One sample point of an affecting-lights query.
struct AffectingLightsEntry {
    uint32_t auiUser[2];         // the caller's own words; not read
    BUVector3 vPosition;
    BUVector3 vNormal;           // unit length expected
    uint32_t uiMaxLights;        // entries of the two arrays; 0 skips the point
    uint32_t uiFoundLights;      // written
    GameObjHandle* phLights;     // written: the lights found, -1 in unused slots
    float* pfStrengths;          // written: their strengths, 0 in unused slots
    float fAmbient;              // written: the light grids' ambient on the normal
};

// An affecting-lights query: which lights affect each sample point most, and how strongly.
struct AffectingLightsParams {
    enum Options_e : uint32_t {
        kOption_Directional = 0x1,  // directional lights count
        kOption_Spot = 0x2,         // spot lights count
        kOption_Point = 0x4,        // point lights count
        kOption_Ambient = 0x8,      // ambient lights count
        kOption_GridAmbient = 0x10, // each entry's ambient from the light grids
        kOption_Normal = 0x20,      // strengths weighted by the light's axis against the normal
        kOption_Intensity = 0x40,   // fIntensity instead of each light's intensity
        kOption_Luminance = 0x80,   // strengths weighted by the luminance of the light's colour
    };
    uint32_t auiUser[2];          // the caller's own words (the facade record's header); not read
    uint32_t uiOptions;
    uint32_t uiLightGroupMask;    // a light counts only when its group mask shares a bit
    uint32_t uiCameraMask;        // ... and its render camera mask shares a bit; the grids' mask
    float fIntensity;             // under kOption_Intensity
    uint32_t uiEntryCount;
    AffectingLightsEntry* pEntries;
};

// The portable part: the scene's light lists, a camera's lists and the affecting-lights query.
class GRLightsMgrBC {
public:
    static constexpr uint32_t kMaxListLights = 20;

    GRLightsMgrBC() = default;

    // Once per rendered frame: collects the lit ambient and directional lights of the scene
    // (in the order given) into the manager's lists; lights beyond 20 per list are left out.
    void Update(GOLight* const* lights, uint32_t count);
    // The same over the game object manager's lights, in list order (nothing without it).
    void Update();
    // Fills a camera's lists: ambient and directional lights sharing a bit with the camera's
    // render-camera mask, then the point and spot lights the clipping manager found visible
    // for its clip camera (none when the handle is 0), each with its distance fade, which is
    // also written to the light. Render thread.
    void UpdateCamera(GRCameraLights& lists, uint32_t renderCamMask, const BUVector3& position, float fov,
                      uint32_t clipCamHandle, const GRClippingMgrBC* clipping) const;

    // The HUD camera's lists from the HUD's lights: each running, lit light sharing a group
    // bit with mask goes, at full fade, to the point, spot or ambient list by its kind (in that
    // order of tests), is left out with flag 0x80000, else goes to the directional list; a
    // full list leaves the light out. A mask of 0 leaves the lists empty.
    static void FillHudCameraLights(GRCameraLights& lists, GOLight* const* lights, uint32_t count, uint32_t mask);
    // True when the light is active and lit (or casts shadows, or carries flag 0x200).
    static bool PassesLitTest(const GOLight& light);
    // The fade of a light at camera distance measure d (distance times tan(fov / 2)).
    static float DistanceFade(float d, float fadeStart, float fadeEnd);
    // The clamped distance attenuation (full within the range start; a range start not below
    // the range end lights its range fully) and the clamped cone term (a spot whose inner and
    // outer cones coincide has a hard edge).
    static float Attenuation(float distance, float rangeStart, float rangeEnd);
    static float Cone(float cosAngle, float cosInner, float cosOuter);

    uint32_t GetAmbientCount() const { return muiAmbientCount; }
    uint32_t GetDirectionalCount() const { return muiDirectionalCount; }

    // For each entry of the query: the lights among the game object manager's active lights
    // that affect its position most (up to its maximum, unsorted, strongest kept), and under
    // kOption_GridAmbient the ambient light of the light grids (gpLightGridsMgr) falling on
    // its normal. Entries without a maximum or without arrays get no lights. Main thread.
    void CalcAffectingLights(AffectingLightsParams* params) const;
    // The same over the given lights, in order, and the given grids (none: ambient 0).
    void CalcAffectingLights(AffectingLightsParams* params, GOLight* const* lights, uint32_t count,
                             const GRLightGridsMgrBC* grids) const;

protected:
    // Appends a lit ambient or directional light to the lists that have room.
    void AddSceneLight(GOLight* light);
    // The query's steps: entries emptied; one light offered to every entry; grid ambient.
    static void ResetAffectingEntries(AffectingLightsParams& params);
    static void AddAffectingLight(AffectingLightsParams& params, GOLight& light);
    static void AddGridAmbient(AffectingLightsParams& params, const GRLightGridsMgrBC* grids);

    uint32_t muiAmbientCount = 0;
    GRLight maAmbient[kMaxListLights];
    uint32_t muiDirectionalCount = 0;
    GRLight maDirectional[kMaxListLights];
};

// The platform layer (3ds/GRLightsMgr_3ds.cpp): the selection of a draw's lights and the
// intensity functions it ranks them with.
class GRLightsMgrImp : public GRLightsMgrBC {
public:
    GRLightsMgrImp() = default;

    // Forgets the lights fragment lighting holds in its slots (their records are about to be
    // rewritten), then fills the camera's lists.
    void UpdateCamera(GRCameraLights& lists, uint32_t renderCamMask, const BUVector3& position, float fov,
                      uint32_t clipCamHandle, const GRClippingMgrBC* clipping) const;
    // The same for a render camera: its own lists, mask, position, lens and clip camera. A main
    // camera calls it before it draws.
    void UpdateCamera(GRCameraBC* camera) const;

    // The selection of one draw from a camera's lists (no camera: no lights, scale 1).
    static void SelectLights(GRCameraBC* camera, unsigned groupMask, GRLightIntensityFn pointFn,
                             GRLightIntensityFn spotFn, const void* volume, GRLightSelection* selection);
    // Fills the selection for one draw from the camera's lists: the ambient sum of the lists'
    // ambient lights sharing a group bit, then directional, point and spot lights in list order,
    // each replacing the weakest selected light when stronger (free slots fill in order).
    // Allocates nothing. Render thread.
    static void SelectLights(GRCameraLights& lists, unsigned groupMask, GRLightIntensityFn pointFn,
                             GRLightIntensityFn spotFn, const void* volume, GRLightSelection* selection);

    // Strength of a light at a sphere (BUSphere) or a box (GRLightBox). A light whose range
    // start is not below its range end lights its range fully; a spot whose inner and outer
    // cones coincide has a hard edge.
    static float PointLightIntensitySphere(const void* sphere, GRLight& light);
    static float SpotLightIntensitySphere(const void* sphere, GRLight& light);
    static float PointLightIntensityBox(const void* box, GRLight& light);
    static float SpotLightIntensityBox(const void* box, GRLight& light);
    // The offset from the light to the nearest point of the box: its length and the cosine
    // against the light's axis. True when the box is nearer than the range.
    static bool IsBoxInRange(const GRLightBox* box, GRLight& light, float* distance, float* cosAngle);
};

// The lights manager, made by the graphics manager's Init and deleted by its StopRendering
// (null outside). Main thread.
extern GRLightsMgrImp* gpLightsMgr;
