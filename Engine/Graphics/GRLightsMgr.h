// The lights manager: which of the scene's lights light what. Per draw, SelectLights picks the
// eight lights strongest at the draw's bounding volume from a camera's light lists and computes
// the ambient colour and the light scale that fragment lighting loads into the GPU.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"

class GOLight;
class BUSphere;
class GRCameraBC;
class GRClippingMgrBC;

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

    uint32_t GetAmbientCount() const { return muiAmbientCount; }
    uint32_t GetDirectionalCount() const { return muiDirectionalCount; }

protected:
    // Appends a lit ambient or directional light to the lists that have room.
    void AddSceneLight(GOLight* light);

    uint32_t muiAmbientCount = 0;
    GRLight maAmbient[kMaxListLights];
    uint32_t muiDirectionalCount = 0;
    GRLight maDirectional[kMaxListLights];
};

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

    // The clamped distance attenuation and the clamped cone term, guarded as above.
    static float Attenuation(float distance, float rangeStart, float rangeEnd);
    static float Cone(float cosAngle, float cosInner, float cosOuter);
};

// The lights manager, made by the graphics manager's Init and deleted by its StopRendering
// (null outside). Main thread.
extern GRLightsMgrImp* gpLightsMgr;
