// The lights manager's portable part: the scene's ambient and directional lights, a camera's
// light lists, the HUD camera's lists and the affecting-lights query.
#include "Engine/Graphics/GRLightsMgr.h"

#include <cmath>

#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRLightGrid.h"

namespace {

// Collects lights for rendering and answers which lights reach given points. Update rebuilds the
// scene's ambient and directional entries; UpdateCamera must follow it, as it copies the entries
// sharing the camera's mask, then adds the visible point and spot lights with a distance fade.
// FillHudCameraLights fills the same kind of lists from an explicit array. CalcAffectingLights
// works apart from these lists: it resets the caller's entries, offers them one light after
// another, and adds light-grid ambient if asked.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

bool Shares(uint32_t a, uint32_t b) { return (a & b) != 0; }

}  // namespace

// Both state bits must be set, plus at least one of the four light flags, so a light that only
// casts shadows passes without being lit.
bool GRLightsMgrBC::PassesLitTest(const GOLight& light) {
    const uint32_t active = 0x01 | 0x80;
    if ((light.GetFlags() & active) != active) return false;
    return (light.GetLightFlags() & (GOLightBC::kLightFlag_Lit | 0x200u | GOLightBC::kLightFlag_3dObjShadows |
                                     GOLightBC::kLightFlag_ProjShadows)) != 0;
}

// With a start of 10 and an end of 20, d = 15 gives 0.5. The two early returns also cover a start
// equal to the end, so the division never sees a zero span.
float GRLightsMgrBC::DistanceFade(float d, float fadeStart, float fadeEnd) {
    if (d >= fadeEnd) return 0.0f;
    if (d <= fadeStart) return 1.0f;
    return 1.0f - (d - fadeStart) / (fadeEnd - fadeStart);
}

// A light with both kind flags enters both lists; lights beyond kMaxListLights are dropped.
void GRLightsMgrBC::AddSceneLight(GOLight* l) {
    if (!l || !PassesLitTest(*l)) return;
    const uint32_t flags = l->GetLightFlags();
    if ((flags & GOLightBC::kLightFlag_Ambient) && muiAmbientCount < kMaxListLights) {
        // Only the pointer is kept, and UpdateCamera reads through it, so the light must live
        // until the next Update.
        maAmbient[muiAmbientCount].pLight = l;
        maAmbient[muiAmbientCount++].uiGroupMask = l->GetLightGroupMask();
    }
    if ((flags & GOLightBC::kLightFlag_Directional) && muiDirectionalCount < kMaxListLights) {
        maDirectional[muiDirectionalCount].pLight = l;
        maDirectional[muiDirectionalCount++].uiGroupMask = l->GetLightGroupMask();
    }
}

void GRLightsMgrBC::Update(GOLight* const* lights, uint32_t count) {
    muiAmbientCount = muiDirectionalCount = 0;
    for (uint32_t i = 0; i < count; ++i) AddSceneLight(lights[i]);
}

void GRLightsMgrBC::Update() {
    // Reset before the manager check, so that without a manager the lists are empty instead of
    // stale.
    muiAmbientCount = muiDirectionalCount = 0;
    if (!gpGameObjMgrPtr) return;
    for (GOGameObj* o = gpGameObjMgrPtr->GetFirstObj(GOTypeIndex(kGOType_Light)); o; o = o->mpNext)
        AddSceneLight(static_cast<GOLight*>(o));
}

namespace {

// The full record of a point or spot light.
GRLight GRLightRecordOf(GOLight* l, const BUVector3& position, float fade) {
    GRLight r;
    r.pLight = l;
    r.uiGroupMask = l->GetLightGroupMask();
    r.vPosition = position;
    r.fRange = l->GetRangeEnd();
    r.fFade = fade;
    return r;
}

// Appends the visible lights of one clip list that pass the lit test and keep a fade.
void AppendVisible(std::vector<GRLight>& out, size_t limit, const GRObjClipResult* results, uint32_t n,
                   const BUVector3& position, float tanHalfFov) {
    for (uint32_t i = 0; results && i < n; ++i) {
        if (!results[i].pObj) continue;
        GOLight* l = static_cast<GOLight*>(results[i].pObj);
        if (!GRLightsMgrBC::PassesLitTest(*l)) continue;
        const BUVector3 lp = l->GetWorldMatrix().GetPosition();
        float d = (lp - position).Length();
        // A narrower view shrinks the distance, so lights fade out later when zoomed in: 40 units
        // count as 40 at a 90 degree field of view, but as 20 at about 53 degrees.
        d = (d > 0.0f ? d : 0.0f) * tanHalfFov;
        const float fade = GRLightsMgrBC::DistanceFade(d, l->GetFadeStart(), l->GetFadeEnd());
        // Stored even when the light is then dropped. A light holds one current fade, so with
        // several cameras the last one processed sets it.
        l->SetCurrentFade(fade);
        // When the list is full, the clip list's order decides which lights are left out, not
        // their brightness.
        if (fade > 0.001f && out.size() < limit) out.push_back(GRLightRecordOf(l, lp, fade));
    }
}

}  // namespace

void GRLightsMgrBC::UpdateCamera(GRCameraLights& lists, uint32_t renderCamMask, const BUVector3& position, float fov,
                                 uint32_t clipCamHandle, const GRClippingMgrBC* clipping) const {
    lists.ambient.clear();
    lists.directional.clear();
    lists.point.clear();
    lists.spot.clear();
    for (uint32_t i = 0; i < muiAmbientCount; ++i)
        if ((maAmbient[i].pLight->GetRenderCamMask() & renderCamMask) && lists.ambient.size() < GRCameraLights::kMaxAmbient)
            lists.ambient.push_back(maAmbient[i]);
    for (uint32_t i = 0; i < muiDirectionalCount; ++i)
        if ((maDirectional[i].pLight->GetRenderCamMask() & renderCamMask) &&
            lists.directional.size() < GRCameraLights::kMaxDirectional) {
            lists.directional.push_back(maDirectional[i]);
            // Update fills in only the light and its group mask, so the fade is set here.
            lists.directional.back().fFade = 1.0f;
        }
    // Without a clip camera the ambient and directional lists stand, and the point and spot lists
    // stay empty.
    if (clipCamHandle == 0 || !clipping) return;
    const float t = std::tan(fov * 0.5f);
    uint32_t n = 0;
    const GRObjClipResult* r = clipping->GetVisiblePointLights(clipCamHandle, &n);
    AppendVisible(lists.point, GRCameraLights::kMaxPoint, r, n, position, t);
    // Reset so the point light count cannot carry over into the spot query.
    n = 0;
    r = clipping->GetVisibleSpotLights(clipCamHandle, &n);
    AppendVisible(lists.spot, GRCameraLights::kMaxSpot, r, n, position, t);
}

void GRLightsMgrBC::FillHudCameraLights(GRCameraLights& lists, GOLight* const* lights, uint32_t count,
                                        uint32_t mask) {
    lists.ambient.clear();
    lists.directional.clear();
    lists.point.clear();
    lists.spot.clear();
    if (mask == 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        GOLight* l = lights[i];
        // Stricter than PassesLitTest: the lit flag itself is required, and shadow flags do not
        // stand in for it.
        if (!l || (l->GetFlags() & 0x81u) != 0x81u || !(l->GetLightGroupMask() & mask) ||
            !(l->GetLightFlags() & GOLightBC::kLightFlag_Lit))
            continue;
        const uint32_t f = l->GetLightFlags();
        // Directional is the default for a light with none of the flags tested below. The first
        // match wins, so a light flagged both point and spot goes to the point list only.
        std::vector<GRLight>* list = &lists.directional;
        size_t limit = kMaxListLights;
        if (f & GOLightBC::kLightFlag_Point) {
            list = &lists.point;
            limit = GRCameraLights::kMaxPoint;
        } else if (f & GOLightBC::kLightFlag_Spot) {
            list = &lists.spot;
            limit = GRCameraLights::kMaxSpot;
        } else if (f & GOLightBC::kLightFlag_Ambient) {
            list = &lists.ambient;
        } else if (f & 0x80000u) {
            continue;
        }
        // HUD lights get no distance fade, hence the constant 1.
        if (list->size() < limit) list->push_back(GRLightRecordOf(l, l->GetWorldMatrix().GetPosition(), 1.0f));
    }
}

// A range from 5 to 15 gives 0.5 at distance 10. An empty or reversed range becomes a hard cut at
// rangeStart.
float GRLightsMgrBC::Attenuation(float distance, float rangeStart, float rangeEnd) {
    const float span = rangeEnd - rangeStart;
    if (!(span > 0.0f)) return distance <= rangeStart ? 1.0f : 0.0f;
    return Clamp01(1.0f - (distance - rangeStart) / span);
}

// Cosines fall as angles grow, so the outer value is the smaller one: inner 0.9 and outer 0.7 give
// 0.5 at 0.8. With no span between them the cone has a hard edge.
float GRLightsMgrBC::Cone(float cosAngle, float cosInner, float cosOuter) {
    if (cosAngle < cosOuter) return 0.0f;
    const float span = cosInner - cosOuter;
    if (!(span > 0.0f)) return 1.0f;
    return Clamp01((cosAngle - cosOuter) / span);
}

namespace {

// Luminance weights of a colour, for the luminance option and the grids' ambient.
const BUVector3& LuminanceWeights() {
    // The weights sum to one, so white keeps its full intensity.
    static const BUVector3 skvIntensity(0.299f, 0.587f, 0.114f);
    return skvIntensity;
}

}  // namespace

void GRLightsMgrBC::ResetAffectingEntries(AffectingLightsParams& params) {
    for (uint32_t i = 0; params.pEntries && i < params.uiEntryCount; ++i) {
        AffectingLightsEntry& e = params.pEntries[i];
        e.fAmbient = 0.0f;
        e.uiFoundLights = 0;
        // The ambient is cleared before this test because AddGridAmbient also fills entries that
        // have no light slots.
        if (e.uiMaxLights == 0) continue;
        for (uint32_t k = 0; e.phLights && k < e.uiMaxLights; ++k) e.phLights[k] = kInvalidGameObjHandle;
        for (uint32_t k = 0; e.pfStrengths && k < e.uiMaxLights; ++k) e.pfStrengths[k] = 0.0f;
    }
}

void GRLightsMgrBC::AddAffectingLight(AffectingLightsParams& params, GOLight& light) {
    const uint32_t active = 0x01 | 0x80;
    if ((light.GetFlags() & active) != active) return;
    if (!Shares(light.GetRenderCamMask(), params.uiCameraMask) ||
        !Shares(light.GetLightGroupMask(), params.uiLightGroupMask))
        return;
    // A light of a kind the query leaves out is skipped (a light of several kinds when any of
    // them is left out). The lit flag is not looked at.
    const uint32_t f = light.GetLightFlags();
    const uint32_t o = params.uiOptions;
    if (((f & GOLightBC::kLightFlag_Directional) && !(o & AffectingLightsParams::kOption_Directional)) ||
        ((f & GOLightBC::kLightFlag_Spot) && !(o & AffectingLightsParams::kOption_Spot)) ||
        ((f & GOLightBC::kLightFlag_Point) && !(o & AffectingLightsParams::kOption_Point)) ||
        ((f & GOLightBC::kLightFlag_Ambient) && !(o & AffectingLightsParams::kOption_Ambient)))
        return;
    // The caller's intensity replaces the light's own when that option is set.
    float base = (o & AffectingLightsParams::kOption_Intensity) ? params.fIntensity : light.GetIntensity();
    if (o & AffectingLightsParams::kOption_Luminance) base *= LuminanceWeights().Dot(light.GetColour());

    const bool ranged = (f & (GOLightBC::kLightFlag_Point | GOLightBC::kLightFlag_Spot)) != 0;
    const BUVector3 position = light.GetWorldMatrix().GetPosition();
    // Row 2 is taken as the direction the light shines in, for both the cone and the facing test.
    const BUVector3 axis = light.GetWorldMatrix().GetRow(2);
    const float rangeEnd = light.GetRangeEnd();
    GameObjHandle handle = kInvalidGameObjHandle;
    bool haveHandle = false;
    for (uint32_t i = 0; params.pEntries && i < params.uiEntryCount; ++i) {
        AffectingLightsEntry& e = params.pEntries[i];
        if (e.uiMaxLights == 0 || !e.phLights || !e.pfStrengths) continue;
        float h = base;
        if (ranged) {
            const BUVector3 w = e.vPosition - position;
            const float lengthSq = w.LengthSq();
            // Comparing squares spares the root for points out of range; a point exactly at the
            // range end is dropped.
            if (!(lengthSq < rangeEnd * rangeEnd)) continue;
            const float length = std::sqrt(lengthSq);
            float att = std::pow(Attenuation(length, light.GetRangeStart(), rangeEnd),
                                 light.GetAttenuationExponent());
            // A point at the light's own position has no direction, so it skips the cone and the
            // division by zero.
            if ((f & GOLightBC::kLightFlag_Spot) && length > 0.0f) {
                const float cosA = (w / length).Dot(axis);
                att *= std::pow(Cone(cosA, light.GetCosInner(), light.GetCosOuter()),
                                light.GetConeExponent());
            }
            h = base * att;
        }
        // The light's axis stands for its direction, a point light's too.
        if ((o & AffectingLightsParams::kOption_Normal) && !(f & GOLightBC::kLightFlag_Ambient)) {
            // A light shining straight down on an upward normal gives 1; a surface turned away
            // gives 0 and is dropped below.
            const float facing = -axis.Dot(e.vNormal);
            h *= facing > 0.0f ? facing : 0.0f;
        }
        if (!(h > 0.0f)) continue;
        // The handle is fetched once, when the first entry accepts the light, and reused for the
        // others.
        if (!haveHandle) {
            handle = light.GetHandle();
            haveHandle = true;
        }
        if (e.uiFoundLights < e.uiMaxLights) {
            e.phLights[e.uiFoundLights] = handle;
            e.pfStrengths[e.uiFoundLights] = h;
            ++e.uiFoundLights;
            continue;
        }
        // Full: the weakest (the last of equal weakest) gives way to a stronger light.
        uint32_t weakest = 0;
        for (uint32_t k = 1; k < e.uiMaxLights; ++k)
            if (e.pfStrengths[k] <= e.pfStrengths[weakest]) weakest = k;
        // Equal strength does not replace. With 0.2, 0.5 and 0.2 held, a light of 0.3 takes the
        // third slot; the slots are not sorted.
        if (h > e.pfStrengths[weakest]) {
            e.phLights[weakest] = handle;
            e.pfStrengths[weakest] = h;
        }
    }
}

void GRLightsMgrBC::AddGridAmbient(AffectingLightsParams& params, const GRLightGridsMgrBC* grids) {
    const BUVector3& weights = LuminanceWeights();
    for (uint32_t i = 0; params.pEntries && i < params.uiEntryCount; ++i) {
        AffectingLightsEntry& e = params.pEntries[i];
        BUVector3 cube[6];
        if (grids) grids->GetInterpolatedCube(e.vPosition, params.uiCameraMask, cube);
        else
            for (BUVector3& c : cube) c = BUVector3(0, 0, 0);
        float l[6];
        for (int k = 0; k < 6; ++k) l[k] = weights.Dot(cube[k]);
        const BUVector3& n = e.vNormal;
        // Faces pair up by sign, and negative terms are dropped below, so only faces on the
        // normal's side count. A normal of (0.6, 0.8, 0) gives 0.6 * l[0] + 0.8 * l[2].
        const float terms[6] = {l[0] * n.x, -l[1] * n.x, l[2] * n.y, -l[3] * n.y, l[4] * n.z, -l[5] * n.z};
        float ambient = 0.0f;
        for (float t : terms) ambient += t > 0.0f ? t : 0.0f;
        e.fAmbient = ambient;
    }
}

void GRLightsMgrBC::CalcAffectingLights(AffectingLightsParams* params, GOLight* const* lights, uint32_t count,
                                        const GRLightGridsMgrBC* grids) const {
    if (!params) return;
    // Must come first, since AddAffectingLight appends from the found count that this sets to
    // zero.
    ResetAffectingEntries(*params);
    for (uint32_t i = 0; lights && i < count; ++i)
        if (lights[i]) AddAffectingLight(*params, *lights[i]);
    if (params->uiOptions & AffectingLightsParams::kOption_GridAmbient) AddGridAmbient(*params, grids);
}

void GRLightsMgrBC::CalcAffectingLights(AffectingLightsParams* params) const {
    if (!params) return;
    ResetAffectingEntries(*params);
    if (gpGameObjMgrPtr) {
        for (GOGameObj* o = gpGameObjMgrPtr->GetFirstActive(GOTypeIndex(kGOType_Light)); o; o = o->GetNextActive())
            AddAffectingLight(*params, *static_cast<GOLight*>(o));
    }
    // A null grid manager is accepted and gives an ambient of zero.
    if (params->uiOptions & AffectingLightsParams::kOption_GridAmbient) AddGridAmbient(*params, gpLightGridsMgr);
}
