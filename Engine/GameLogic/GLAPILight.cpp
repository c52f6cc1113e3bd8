// Facade table APILight: the entry bodies.
#include "Engine/GameLogic/GLAPILight.h"

// Reads and changes the lights that a handle and its search parameters select. Setters act on
// every match, simple getters read the first one, and the shadow getters loop over the matches so
// that the last one's settings remain. Larger settings travel as tagged records: a setter stops if
// GLRecordRead refuses the caller's record, and a getter fills a local record before GLRecordWrite
// hands it over. Two of the shadow setters also add the light to, or remove it from, a graphics
// manager when its flag changes.
#define VK_API_SERVICE Light
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cfloat>

#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

constexpr uint32_t kFlag_ShadowMap = 0x200;
constexpr uint32_t kFlag_ShadowMapSecond = 0x2000;
constexpr uint32_t kProjBitsShift = 21;
// Three bits wide, bits 21 to 23, which makes the mask 0xE00000 and the stored values 0 to 7.
constexpr uint32_t kProjBitsMask = 0x7u << kProjBitsShift;

// Reads the flags back and changes only the given bits, so the other settings packed into the same
// word survive.
void SetFlag(GOLightBC& l, uint32_t flag, bool on) {
    l.SetLightFlags(on ? (l.GetLightFlags() | flag) : (l.GetLightFlags() & ~flag));
}

// Keeps the lit flag in step with the intensity: zero or a negative value clears it, anything
// above zero sets it. Intensity changes should go through here, or the flag goes stale.
void StoreIntensity(GOLightBC& l, float intensity) {
    l.SetIntensity(intensity);
    SetFlag(l, GOLightBC::kLightFlag_Lit, intensity > 0.0f);
}

}  // namespace

// Replaces the texture of one slot: the old reference is given back, a new one taken (none
// for handle -1).
static void SetLightTexture(ResourceHandle h, ResourceHandle& slotHandle, RZResource*& slot) {
    // An unchanged handle is skipped only if its resource is present or none is wanted. The same
    // handle with a null resource is looked up again, so an earlier failed lookup can still
    // succeed later.
    if (slotHandle == h && (slot != nullptr || h == 0xFFFFFFFFu)) return;
    if (slot != nullptr) {
        slot->Release();
        // Cleared at once because the lookup below may not run; otherwise the slot would keep
        // pointing at a resource whose reference was given back.
        slot = nullptr;
    }
    slotHandle = h;
    if (h != 0xFFFFFFFFu && gpResourceMgrPtr != nullptr) slot = gpResourceMgrPtr->GetResourceByHandle(h);
}

void GLAPILight::RangeSet(GameObjHandle h, GetObjParams* p, float range) {
    // Moves only the far end of the range; each light keeps its own start.
    ForEach<GOLight>(h, p, [range](GOLight& l) { l.SetRange(l.GetRangeStart(), range); });
}

void GLAPILight::IntensitySet(GameObjHandle h, GetObjParams* p, float intensity) {
    ForEach<GOLight>(h, p, [intensity](GOLight& l) { StoreIntensity(l, intensity); });
}

float GLAPILight::IntensityGet(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOLight>(h, p, 0.0f, [](GOLight& l) { return l.GetIntensity(); });
}

void GLAPILight::RenderCamMaskSet(GameObjHandle h, GetObjParams* p, uint32_t mask) {
    ForEach<GOLight>(h, p, [mask](GOLight& l) {
        l.SetRenderCamMask(mask);
        // Only lights that have a clip entry get their two distances reset to FLT_MAX; the others
        // just take the mask.
        if (GRClipObjEntry* e = l.GetClipEntry()) e->afDistances[0] = e->afDistances[1] = FLT_MAX;
    });
}

uint32_t GLAPILight::RenderCamMaskGet(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOLight>(h, p, 0u, [](GOLight& l) { return l.GetRenderCamMask(); });
}

void GLAPILight::ColorSet(GameObjHandle h, GetObjParams* p, const BUVector3& colour) {
    // Copied before the loop, so every light gets the same colour even if the reference points
    // into one of the lights being changed.
    const BUVector3 c = colour;
    ForEach<GOLight>(h, p, [&c](GOLight& l) { l.SetColour(c); });
}

void GLAPILight::ColorGet(GameObjHandle h, GetObjParams* p, BUVector3& colour) {
    // The returned 0 is there only to satisfy ForFirst. The real result goes through the
    // reference, which stays as the caller left it when nothing matches.
    ForFirst<GOLight>(h, p, 0, [&colour](GOLight& l) {
        colour = l.GetColour();
        return 0;
    });
}

void GLAPILight::LightInfoGet(GameObjHandle h, GetObjParams* p, LightInfo& info) {
    ForFirst<GOLight>(h, p, 0, [&info](GOLight& l) {
        LightInfo out;
        out.uiValue = l.muiWord132;
        out.afColour[0] = l.mvColour.x;
        out.afColour[1] = l.mvColour.y;
        out.afColour[2] = l.mvColour.z;
        out.fIntensity = l.mfIntensity;
        // fRange and fFarRange both carry the range end, so a record read here and given to
        // LightInfoSet restores the same range whichever branch it takes there.
        out.fRange = l.mfRangeEnd;
        out.fNearRange = l.mfRangeStart;
        out.fFarRange = l.mfRangeEnd;
        out.fConeAngle1 = l.mfAngleInner;
        out.fConeAngle2 = l.mfAngleOuter;
        const uint32_t f = l.muiLightFlags;
        // The directional flag wins if both are set, and a light with neither flag reports 2.
        // LightInfoSet ignores this field, so a light's kind cannot be changed through the record.
        out.uiKind = (f & GOLightBC::kLightFlag_Directional) ? 0u : (f & GOLightBC::kLightFlag_Point) ? 1u : 2u;
        out.hTexture1 = l.mhTextureA;
        out.auiValues[0] = l.mauiWords176[0];
        out.auiValues[1] = l.mauiWords176[1];
        out.auiValues[2] = l.muiWord192;
        out.auiValues[3] = l.mauiWords208[0];
        out.auiValues[4] = l.mauiWords208[1];
        out.hTexture2 = l.mhTextureB;
        GLRecordWrite(&info, out, "APILight.LightInfoGet");
        return 0;
    });
}

void GLAPILight::LightInfoSet(GameObjHandle h, GetObjParams* p, const LightInfo& info) {
    LightInfo in;
    if (!GLRecordRead(&info, in, "APILight.LightInfoSet")) return;
    uint32_t size = 0;
    // The size comes from the caller's record at byte offset 4, not from the local copy. 80 means
    // the record carries a second texture, 76 that it ends before it.
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(&info) + 4, sizeof(size));
    const bool full = size == 80;
    ForEach<GOLight>(h, p, [&](GOLight& l) {
        l.muiWord132 = in.uiValue;
        l.mvColour = BUVector3(in.afColour[0], in.afColour[1], in.afColour[2]);
        StoreIntensity(l, in.fIntensity);
        l.mfRangeEnd = in.fRange;
        // Differing near and far values override fRange. With fRange 10, near 2 and far 8 the
        // light gets 2 to 8; with near and far both 0 it keeps its start and ends at 10.
        if (in.fNearRange != in.fFarRange) {
            l.mfRangeStart = in.fNearRange;
            l.mfRangeEnd = in.fFarRange;
        }
        l.SetAngles(in.fConeAngle1, in.fConeAngle2);
        // Goes through the helper so that the handle and the held resource change together and the
        // old reference is given back.
        SetLightTexture(in.hTexture1, l.mhTextureA, l.mpTextureA);
        l.mauiWords176[0] = in.auiValues[0];
        l.mauiWords176[1] = in.auiValues[1];
        l.muiWord192 = in.auiValues[2];
        l.mauiWords208[0] = in.auiValues[3];
        l.mauiWords208[1] = in.auiValues[4];
        if (full) {
            SetLightTexture(in.hTexture2, l.mhTextureB, l.mpTextureB);
        } else {
            l.mhTextureB = 0xFFFFFFFFu;  // the resource stays held
        }
    });
}

void GLAPILight::Shadow3dObjCastGet(GameObjHandle h, GetObjParams* p, Shadow3dObjCast& cast) {
    Shadow3dObjCast out;
    // ForEach's result tells whether anything matched. Without a match the caller's record is not
    // written at all, rather than filled with defaults.
    if (ForEach<GOLight>(h, p, [&out](GOLight& l) {
            out.bEnabled = (l.GetLightFlags() & GOLightBC::kLightFlag_3dObjShadows) != 0;
            out.fValue = l.mafShadowValues[1];
        }) != 0) {
        GLRecordWrite(&cast, out, "APILight.Shadow3dObjCastGet");
    }
}

void GLAPILight::Shadow3dObjCastSet(GameObjHandle h, GetObjParams* p, const Shadow3dObjCast& cast) {
    Shadow3dObjCast in;
    if (!GLRecordRead(&cast, in, "APILight.Shadow3dObjCastSet")) return;
    const bool on = in.bEnabled != 0;
    GR3dObjShadowsMgrImp* shadows = gpGraphicsMgrPtr != nullptr ? gpGraphicsMgrPtr->GetShadowsMgr() : nullptr;
    ForEach<GOLight>(h, p, [&](GOLight& l) {
        // The old state decides whether the manager is called, so enabling twice does not add the
        // light twice. Without a manager only the flag and the value change.
        const bool was = (l.GetLightFlags() & GOLightBC::kLightFlag_3dObjShadows) != 0;
        if (shadows != nullptr && was && !on) shadows->RemoveLight(&l);
        if (shadows != nullptr && !was && on) shadows->AddLight(&l);
        SetFlag(l, GOLightBC::kLightFlag_3dObjShadows, on);
        l.mafShadowValues[1] = in.fValue;
    });
}

void GLAPILight::LightShadowCastGet(GameObjHandle h, GetObjParams* p, LightShadowCast& cast) {
    LightShadowCast out;
    if (ForEach<GOLight>(h, p, [&out](GOLight& l) {
            out.bEnabled = (l.GetLightFlags() & GOLightBC::kLightFlag_ProjShadows) != 0;
            out.fValue = l.mafShadowValues[2];
            // Brings the field down to 0 to 7: flags of 0xA00000 give 5.
            out.uiBits = (l.GetLightFlags() & kProjBitsMask) >> kProjBitsShift;
        }) != 0) {
        GLRecordWrite(&cast, out, "APILight.LightShadowCastGet");
    }
}

void GLAPILight::LightShadowCastSet(GameObjHandle h, GetObjParams* p, const LightShadowCast& cast) {
    LightShadowCast in;
    if (!GLRecordRead(&cast, in, "APILight.LightShadowCastSet")) return;
    const bool on = in.bEnabled != 0;
    GRLightShadowsMgrBC* shadows = gpGraphicsMgrPtr != nullptr ? gpGraphicsMgrPtr->GetLightShadowsMgr() : nullptr;
    ForEach<GOLight>(h, p, [&](GOLight& l) {
        const bool was = (l.GetLightFlags() & GOLightBC::kLightFlag_ProjShadows) != 0;
        SetFlag(l, GOLightBC::kLightFlag_ProjShadows, on);
        l.mafShadowValues[2] = in.fValue;
        // The old field is cleared first so its bits cannot mix with the new ones. Only the low
        // three bits are taken, so 9 is stored as 1 and cannot spill into neighbouring flags.
        l.SetLightFlags((l.GetLightFlags() & ~kProjBitsMask) | ((in.uiBits & 0x7u) << kProjBitsShift));
        // Only registered lights are added or removed, and only on a real change; others just keep
        // the flag. Here the flag is written before the manager is called, while
        // Shadow3dObjCastSet calls first.
        if (shadows != nullptr && (l.GetFlags() & kGOFlag_Registered) != 0 && was != on) {
            if (on) shadows->AddLight(&l);
            else shadows->RemoveLight(&l);
        }
    });
}

void GLAPILight::ShadowMapCastGet(GameObjHandle h, GetObjParams* p, ShadowMapCast& cast) {
    ShadowMapCast out;
    if (ForEach<GOLight>(h, p, [&out](GOLight& l) {
            out.bCast = (l.GetLightFlags() & kFlag_ShadowMap) != 0;
            out.bSecond = (l.GetLightFlags() & kFlag_ShadowMapSecond) != 0;
            out.fValue = l.mafValues224[0];
            // Copies the raw bits, since these float fields hold integers. An assignment would
            // convert the number and return a different value.
            std::memcpy(&out.auiValues[0], &l.mafValues224[1], sizeof(uint32_t));
            std::memcpy(&out.auiValues[1], &l.mafValues224[2], sizeof(uint32_t));
        }) != 0) {
        GLRecordWrite(&cast, out, "APILight.ShadowMapCastGet");
    }
}

void GLAPILight::ShadowMapCastSet(GameObjHandle h, GetObjParams* p, const ShadowMapCast& cast) {
    ShadowMapCast in;
    if (!GLRecordRead(&cast, in, "APILight.ShadowMapCastSet")) return;
    ForEach<GOLight>(h, p, [&in](GOLight& l) {
        // The two flags are independent, and no manager is told of the change, unlike in the other
        // two shadow setters.
        SetFlag(l, kFlag_ShadowMap, in.bCast != 0);
        SetFlag(l, kFlag_ShadowMapSecond, in.bSecond != 0);
        l.mafValues224[0] = in.fValue;
        std::memcpy(&l.mafValues224[1], &in.auiValues[0], sizeof(uint32_t));
        std::memcpy(&l.mafValues224[2], &in.auiValues[1], sizeof(uint32_t));
    });
}

void GLAPILight::GetAffectingLights(AffectingLightsParams& params) {
    // Without a lights manager the parameters are left untouched, so the caller should set its
    // result fields beforehand.
    if (gpLightsMgr != nullptr) gpLightsMgr->CalcAffectingLights(&params);
}
