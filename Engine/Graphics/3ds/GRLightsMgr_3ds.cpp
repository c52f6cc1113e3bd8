// The lights manager's platform layer: the selection of a draw's eight lights and the
// intensity functions it ranks point and spot lights with.
#include <cfloat>
#include <cmath>

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRCameraBC.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/3ds/GRRenderLighting.h"

// Chooses which lights affect one draw and how strongly they count. UpdateCamera fills a camera's
// light lists for the view; SelectLights then filters those lists by group mask, sums the ambient
// lights into one packed colour and lets directional, point and spot lights compete for a fixed
// number of slots. Point and spot lights are ranked through functions the caller passes in,
// together with an untyped volume. That volume must be a BUSphere for the Sphere functions and a
// GRLightBox for the Box functions. The selection points into the camera's lists, so it holds only
// as long as they stay unchanged.
GRLightsMgrImp* gpLightsMgr = nullptr;

namespace {

// One shared bit is enough: 0x6 and 0x4 match. A group mask of 0 matches no light.
bool InGroup(uint32_t lightMask, uint32_t groupMask) { return (lightMask & groupMask) != 0; }

// Takes v into slot r when stronger; r moves to the first weakest slot.
inline void Offer(GRLightSelection& s, uint32_t& r, GRLight& record, float v) {
    // Equal strength keeps the light already there, and NaN is refused. Free slots hold -FLT_MAX,
    // so a light of strength 0 still takes one while there is room.
    if (!(v > s.afIntensities[r])) return;
    s.apLights[r] = &record;
    s.afIntensities[r] = v;
    if (s.uiCount < GRLightSelection::kMaxLights) ++s.uiCount;
    // The strict comparison finds the first of equal slots. Free slots are therefore filled in
    // order 0, 1, 2 and so on, which keeps the first uiCount pointers non-null. With all slots
    // taken and strengths starting 5, 3, 4, 3 and none lower, slot 1 is the next to be replaced.
    uint32_t weakest = 0;
    for (uint32_t i = 1; i < GRLightSelection::kMaxLights; ++i)
        if (s.afIntensities[i] < s.afIntensities[weakest]) weakest = i;
    r = weakest;
}

// Turns a colour sum into 0 to 255, cutting off the fraction: 0.5 gives 127.5 and so 127. Negative
// sums and NaN give 0, and sums of 1 or more give 255.
uint32_t Channel(float sum) {
    const float scaled = sum * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint32_t(scaled);
}

}  // namespace

void GRLightsMgrImp::UpdateCamera(GRCameraLights& lists, uint32_t renderCamMask, const BUVector3& position, float fov,
                                  uint32_t clipCamHandle, const GRClippingMgrBC* clipping) const {
    // Cleared before the lists are rebuilt, so that no light pointer noted before the update
    // survives it.
    for (GRLight*& l : GRRenderLighting::smppUploadedLights) l = nullptr;
    GRLightsMgrBC::UpdateCamera(lists, renderCamMask, position, fov, clipCamHandle, clipping);
}

void GRLightsMgrImp::UpdateCamera(GRCameraBC* camera) const {
    if (!camera) return;
    UpdateCamera(camera->mLights, camera->muiRenderCamMask, camera->mCameraMatrix.GetPosition(), camera->mfFov,
                 camera->muiClipCamHandle, gpClippingMgrPtr);
}

void GRLightsMgrImp::SelectLights(GRCameraBC* camera, unsigned groupMask, GRLightIntensityFn pointFn,
                                  GRLightIntensityFn spotFn, const void* volume, GRLightSelection* selection) {
    if (camera) {
        SelectLights(camera->mLights, groupMask, pointFn, spotFn, volume, selection);
        return;
    }
    // Without a camera the selection still runs, on default-constructed lists, so the caller's
    // structure is reset rather than left with old values.
    GRCameraLights none;
    SelectLights(none, groupMask, pointFn, spotFn, volume, selection);
}

void GRLightsMgrImp::SelectLights(GRCameraLights& lists, unsigned groupMask, GRLightIntensityFn pointFn,
                                  GRLightIntensityFn spotFn, const void* volume, GRLightSelection* selection) {
    GRLightSelection& s = *selection;
    s.uiCount = 0;
    for (uint32_t i = 0; i < GRLightSelection::kMaxLights; ++i) {
        s.apLights[i] = nullptr;
        s.afIntensities[i] = -FLT_MAX;
    }
    s.fLightScale = 1.0f;
    s.uiScaleCode = 0;
    s.uiAmbient = 0;

    float r = 0.0f, g = 0.0f, b = 0.0f;
    for (GRLight& a : lists.ambient) {
        if (!InGroup(a.uiGroupMask, groupMask) || !a.pLight) continue;
        const float i = a.pLight->GetIntensity();
        const BUVector3& c = a.pLight->GetColour();
        r += c.x * i;
        g += c.y * i;
        b += c.z * i;
    }
    // Clamped after summing, not per light, and packed with red in bits 16 to 23. Two lights
    // adding 0.3 and 0.4 of red give 0.7 * 255 = 178.5, stored as 178.
    s.uiAmbient = Channel(r) << 16 | Channel(g) << 8 | Channel(b);

    // One slot index runs through the three loops, so the kinds share the same slots. Directional
    // lights have no distance and rank by plain intensity.
    uint32_t slot = 0;
    for (GRLight& d : lists.directional)
        if (InGroup(d.uiGroupMask, groupMask) && d.pLight) Offer(s, slot, d, d.pLight->GetIntensity());
    for (GRLight& p : lists.point)
        if (InGroup(p.uiGroupMask, groupMask) && p.pLight) Offer(s, slot, p, pointFn(volume, p));
    for (GRLight& p : lists.spot)
        if (InGroup(p.uiGroupMask, groupMask) && p.pLight) Offer(s, slot, p, spotFn(volume, p));

    for (uint32_t i = 0; i < s.uiCount; ++i) {
        // The scale follows the lights' own intensities, not the attenuated strengths used for
        // ranking. One light above 2 decides it for the whole selection: intensities 0.8 and 1.5
        // give code 1 and scale 0.5, while adding a light of 3 gives code 2 and scale 0.25.
        // Exactly 2 is still code 1.
        const float own = s.apLights[i]->pLight->GetIntensity();
        if (own > 2.0f) {
            s.uiScaleCode = 2;
            break;
        }
        if (own > 1.0f) s.uiScaleCode = 1;
    }
    s.fLightScale = s.uiScaleCode == 2 ? 0.25f : (s.uiScaleCode == 1 ? 0.5f : 1.0f);
}

// The range test uses the distance to the sphere's centre, the falloff the distance to its
// surface. With the centre 10 away, radius 3 and range 12, attenuation is taken at 7; a light
// inside the sphere attenuates at 0.
float GRLightsMgrImp::PointLightIntensitySphere(const void* volume, GRLight& light) {
    const BUSphere& sphere = *static_cast<const BUSphere*>(volume);
    const float d = (sphere.center - light.vPosition).Length();
    if (light.fRange <= d) return 0.0f;
    const float surface = d - sphere.radius > 0.0f ? d - sphere.radius : 0.0f;
    const GOLight& l = *light.pLight;
    return l.GetIntensity() * Attenuation(surface, l.GetRangeStart(), light.fRange) * light.fFade;
}

float GRLightsMgrImp::SpotLightIntensitySphere(const void* volume, GRLight& light) {
    const BUSphere& sphere = *static_cast<const BUSphere*>(volume);
    const BUVector3 v = sphere.center - light.vPosition;
    const float d = v.Length();
    if (light.fRange <= d) return 0.0f;
    const float surface = d - sphere.radius > 0.0f ? d - sphere.radius : 0.0f;
    const GOLight& l = *light.pLight;
    // Cosine between the light's axis, row 2 of its world matrix, and the direction to the
    // sphere's centre. Closer than 0.001 there is no usable direction to divide out, so the sphere
    // counts as lying on the axis.
    const float cosA = d < 0.001f ? 1.0f : v.Dot(l.GetWorldMatrix().GetRow(2)) / d;
    const float cone = Cone(cosA, l.GetCosInner(), l.GetCosOuter());
    return cone * (l.GetIntensity() * Attenuation(surface, l.GetRangeStart(), light.fRange) * light.fFade);
}

// Measures from the light to the nearest point of a box aligned with the world axes. Both outputs
// are written even when the result is false. The angle is taken to that nearest point, not to the
// box's centre.
bool GRLightsMgrImp::IsBoxInRange(const GRLightBox* box, GRLight& light, float* distance, float* cosAngle) {
    const BUVector3 v = box->vCenter - light.vPosition;
    // Signed gap along one axis, 0 when the light lies within the box's extent there. For half
    // extents of 2, offsets 5, 1 and -4 become 3, 0 and -2, a distance of about 3.61.
    auto axis = [](float c, float half) {
        const float a = (c < 0.0f ? -c : c) - half;
        const float m = a > 0.0f ? a : 0.0f;
        return c < 0.0f ? -m : m;
    };
    const BUVector3 o(axis(v.x, box->vHalfExtents.x), axis(v.y, box->vHalfExtents.y), axis(v.z, box->vHalfExtents.z));
    const float d = o.Length();
    *distance = d;
    *cosAngle = d < 0.001f ? 1.0f : o.Dot(light.pLight->GetWorldMatrix().GetRow(2)) / d;
    return d < light.fRange;
}

float GRLightsMgrImp::PointLightIntensityBox(const void* volume, GRLight& light) {
    float d, cosA;
    if (!IsBoxInRange(static_cast<const GRLightBox*>(volume), light, &d, &cosA)) return 0.0f;
    const GOLight& l = *light.pLight;
    return l.GetIntensity() * Attenuation(d, l.GetRangeStart(), light.fRange) * light.fFade;
}

// As for the sphere, but distance and angle both come from the box's nearest point. A light inside
// the box has distance 0 and cosine 1, so it counts as shining straight at it.
float GRLightsMgrImp::SpotLightIntensityBox(const void* volume, GRLight& light) {
    float d, cosA;
    if (!IsBoxInRange(static_cast<const GRLightBox*>(volume), light, &d, &cosA)) return 0.0f;
    const GOLight& l = *light.pLight;
    const float cone = Cone(cosA, l.GetCosInner(), l.GetCosOuter());
    return cone * (l.GetIntensity() * Attenuation(d, l.GetRangeStart(), light.fRange) * light.fFade);
}
