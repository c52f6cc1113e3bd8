// Facade table APIGraphics: the entry bodies.
#include "Engine/GameLogic/GLAPIGraphics.h"

// Turns game-code calls into work on the graphics managers: checks the arguments, finds the target
// through a global manager pointer or a lookup helper, then forwards the call or edits the
// object's fields. A missing manager or bad handle ends in a quiet return or a fallback such as
// -1, 0 or 0xFFFFFFFF, so callers test results rather than catch errors. Texture entries borrow a
// counted reference and release it before returning. Webs and clippable spheres share the FLT_MAX
// distance mark that asks for fresh clipping results. Cached ray tests run in a fixed order:
// begin, any number of tests, end.
#define VK_API_SERVICE Graphics
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cfloat>
#include <cmath>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRDecalsMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightGrid.h"
#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"

namespace {

// Indexed by the screen enum, upper first: 400 / 240 gives 1.667 and 320 / 240 gives 1.333. Test
// the index with IsScreen before using it.
constexpr uint32_t kScreenWidth[2] = {400, 320};
constexpr uint32_t kScreenHeight = 240;
constexpr uint32_t kRenderFlag_Dome = GO3dObj::k3dFlag_Dome;

// Guards the kScreenWidth lookups, which have just two entries; other enum values must not get
// past it.
bool IsScreen(Screens_e s) { return s == kScreen_Upper || s == kScreen_Lower; }

// An 8-bit channel from a component in [0, 1].
uint8_t ColourByte(float c) {
    // The cut-off keeps the cast below in range: 1.0 * 256 would be 256, which wraps to 0 in a
    // byte.
    if (c >= 0.99999f) return 255;
    // Written as a negated test so that NaN, which fails every comparison, gives 0 along with
    // negatives.
    if (!(c > 0.0f)) return 0;
    // Scales by 256 and truncates, so 0.5 gives 128 and 0.25 gives 64.
    return uint8_t(c * 256.0f);
}

// NaN fails the first comparison and comes out as -1.
float Clamp1(float v) { return v > -1.0f ? (v < 1.0f ? v : 1.0f) : -1.0f; }

// A non-null result also proves that gpWebMgrPtr is set, which WebRemove relies on.
GRWeb* WebAt(int32_t web) { return gpWebMgrPtr != nullptr && web >= 0 ? gpWebMgrPtr->GetWeb(web) : nullptr; }

// Gives a texture with a reference the caller must Release on each path out, or null when there is
// nothing to release. Callers here take it for the length of one call.
RZTexture* AcquireTexture(ResourceHandle h) {
    if (h == 0 || h == kInvalidResourceHandle || gpResourceMgrPtr == nullptr) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(h);
    // A valid handle may name another kind of resource. Its reference is given back before the
    // pointer is dropped, and the check is what makes the static_cast below correct.
    if (r != nullptr && r->GetType() != kRes_Texture) {
        r->Release();
        r = nullptr;
    }
    return static_cast<RZTexture*>(r);
}

// A non-null result proves gpClippingMgrPtr is set, so ClippableSphereUnregister uses the pointer
// without testing it again.
GRSimpleClippableSphere* SphereAt(ClippableSphereHandle h) {
    return gpClippingMgrPtr != nullptr ? gpClippingMgrPtr->GetSimpleSphere(h) : nullptr;
}

// An environment handle packs the package index in the high 16 bits and the environment's index
// within it in the low 16: 0x00030002 is environment 2 of package 3. All-ones in either argument
// means none and is refused before the split.
GRLightGrid* LightGridAt(EnvironmentHandle environment, uint32_t grid) {
    if (environment == 0xFFFFFFFFu || grid == 0xFFFFFFFFu || gpPackageMgrPtr == nullptr) return nullptr;
    PKPackage* package = gpPackageMgrPtr->GetPackage(environment >> 16);
    return package != nullptr ? package->GetLightGrid(environment & 0xFFFFu, grid) : nullptr;
}

// One shared record behind the pointer GetDisplayCaps returns, so all callers see the same
// storage.
DisplayCaps sDisplayCaps;

}  // namespace

// With a bad handle info is left as the caller had it; a texture resource that has no graphics
// texture at present reports 0 by 0 instead.
void GLAPIGraphics::TextureGetInfo(ResourceHandle texture, TextureInfo& info) {
    RZTexture* t = AcquireTexture(texture);
    if (t == nullptr) return;
    const GRTexture* shown = t->GetTexture();
    info.uiWidth = shown != nullptr ? shown->GetWidth() : 0u;
    info.uiHeight = shown != nullptr ? shown->GetHeight() : 0u;
    t->Release();
}

uint32_t GLAPIGraphics::GetScreenWidth(Screens_e screen) { return IsScreen(screen) ? kScreenWidth[screen] : 0u; }

uint32_t GLAPIGraphics::GetScreenHeight(Screens_e screen) { return IsScreen(screen) ? kScreenHeight : 0u; }

void GLAPIGraphics::AddDome(GameObjHandle h, GetObjParams* p, uint32_t value) {
    // The flag is set on each matching object even without a graphics manager, so the flag and the
    // manager's list agree only while the manager exists. RemoveDome undoes both halves.
    ForEach<GO3dObj>(h, p, [value](GO3dObj& o) {
        if (gpGraphicsMgrPtr != nullptr) gpGraphicsMgrPtr->AddDome(o.GetHandle(), value);
        o.Add3dFlags(kRenderFlag_Dome);
    });
}

void GLAPIGraphics::RemoveDome(GameObjHandle h, GetObjParams* p) {
    // Only 3D objects carry the dome flag: other matches are passed over.
    ForEach<GO3dObj>(h, p, [](GO3dObj& o) {
        if (gpGraphicsMgrPtr != nullptr) gpGraphicsMgrPtr->RemoveDomeWithHandle(o.GetHandle());
        o.Remove3dFlags(kRenderFlag_Dome);
    });
}

void GLAPIGraphics::ClearScreen(const BUVector4& colour, Screens_e screen) {
    if (!IsScreen(screen) || gpGraphicsMgrPtr == nullptr) return;
    // Packs 0x00RRGGBB; the w component is ignored. For example (1, 0.5, 0) becomes 0xFF8000.
    const uint32_t rgb = uint32_t(ColourByte(colour.x)) << 16 | uint32_t(ColourByte(colour.y)) << 8 | ColourByte(colour.z);
    gpGraphicsMgrPtr->SetClearColor(screen, rgb);
}

// The 1.6 limit falls between the two ratios, 1.667 and 1.333, so the upper screen passes and the
// lower does not. An unknown screen has ratio 1 and fails too.
bool GLAPIGraphics::IsWidescreen(Screens_e screen) { return GetAspectRatio(screen) >= 1.6f; }

const DisplayCaps* GLAPIGraphics::GetDisplayCaps() {
    // Reset on each call, so anything a caller wrote through an earlier pointer is lost.
    sDisplayCaps = DisplayCaps();
    return &sDisplayCaps;
}

float GLAPIGraphics::GetGlobalLODDistanceFactor() {
    return gpGraphicsMgrPtr != nullptr ? gpGraphicsMgrPtr->mfGlobalLODDistanceFactor : 1.0f;
}

void GLAPIGraphics::SetGlobalLODDistanceFactor(float factor) {
    if (gpGraphicsMgrPtr != nullptr) gpGraphicsMgrPtr->mfGlobalLODDistanceFactor = factor;
}

// The fallback of 1 for an unknown screen keeps a caller that divides by the ratio away from zero.
float GLAPIGraphics::GetAspectRatio(Screens_e screen) {
    return IsScreen(screen) ? float(kScreenWidth[screen]) / float(kScreenHeight) : 1.0f;
}

void GLAPIGraphics::SetDisplayParameters(const DisplayParams& params) {
    DisplayParams in;
    uint32_t head[2];
    // Reads only the tag and size words first, because the rest of the record can be relied on
    // only once the size is known to match.
    std::memcpy(head, &params, sizeof head);
    // A record of the right size still has to pass GLRecordRead; if it fails, the defaults replace
    // whatever was read.
    if (head[1] == DisplayParams::kSize && !GLRecordRead(&params, in, "APIGraphics.SetDisplayParameters")) {
        in = DisplayParams();
    }
    // A record of another size is not an early return: it counts as the defaults, whose
    // adjustments are 0, so it resets the display adjustments.
    if (head[1] != DisplayParams::kSize) in = DisplayParams();
    if (gpGraphicsMgrPtr == nullptr) return;
    const float a0 = Clamp1(in.afAdjust[0]);
    const float a1 = Clamp1(in.afAdjust[1]);
    // Must compare before the stores below, or the old value would be gone and the change never
    // noticed. Clamping comes first, so going from 1.0 to a request of 3.0 is no change.
    if (a1 != gpGraphicsMgrPtr->mafDisplayAdjust[1]) gpGraphicsMgrPtr->mbDisplayChanged = true;
    gpGraphicsMgrPtr->mafDisplayAdjust[0] = a0;
    gpGraphicsMgrPtr->mafDisplayAdjust[1] = a1;
}

void GLAPIGraphics::GetDisplayParameters(DisplayParams& params) {
    uint32_t size = 0;
    // The size word sits 4 bytes in, after the tag. The caller must fill it in beforehand, since a
    // mismatch leaves the whole record untouched.
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(&params) + 4, sizeof size);
    if (size != DisplayParams::kSize) return;
    DisplayParams out;
    out.usUpperWidth = uint16_t(kScreenWidth[0]);
    out.usUpperHeight = uint16_t(kScreenHeight);
    if (gpGraphicsMgrPtr != nullptr) {
        out.afAdjust[0] = gpGraphicsMgrPtr->mafDisplayAdjust[0];
        out.afAdjust[1] = gpGraphicsMgrPtr->mafDisplayAdjust[1];
    }
    // Overwrites the full record, so caller values in the tag, settings and other words are
    // replaced by the defaults.
    params = out;
}

// --- Webs ---

int32_t GLAPIGraphics::WebAdd(int32_t count, const BUVector3* points, float width, ResourceHandle texture) {
    // The count must be 1 to GRWebBC::kMaxBase. Failure gives -1, which WebAt refuses, so a failed
    // index can be handed to the other web entries without effect.
    if (points == nullptr || count <= 0 || count > GRWebBC::kMaxBase || gpWebMgrPtr == nullptr) return -1;
    return gpWebMgrPtr->AddWeb(count, points, width, texture);
}

void GLAPIGraphics::WebRefresh(int32_t web, int32_t count, const BUVector3* points) {
    if (count <= 0 || count > GRWebBC::kMaxBase) return;
    // The count obeys the same limits as in WebAdd, checked before the web is looked up.
    if (GRWeb* w = WebAt(web)) w->RefreshBasePositions(count, points);
}

void GLAPIGraphics::WebRemove(int32_t web) {
    if (WebAt(web) != nullptr) gpWebMgrPtr->RemoveWeb(web);
}

void GLAPIGraphics::WebSetLOD(int32_t web, GRWebLOD_e lod) {
    // kWebLOD_4 is the highest level accepted; a larger value leaves the current level in place.
    if (lod > kWebLOD_4) return;
    if (GRWeb* w = WebAt(web)) w->SetLOD(lod);
}

void GLAPIGraphics::WebSetTextureVTiling(int32_t web, float tiling) {
    if (GRWeb* w = WebAt(web)) w->mfVTiling = tiling;
}

void GLAPIGraphics::WebSetNbStrings(int32_t web, uint32_t count) {
    if (count > 64) return;  // a web keeps a few strings
    GRWeb* w = WebAt(web);
    if (w == nullptr) return;
    // The first string's start angle is read before the count changes and put back afterwards, so
    // resizing does not lose it. A web with no strings yet starts from 0.
    const float keep = w->mpStrings != nullptr && w->muiStringCount > 0 ? w->mpStrings[0].mfStartAngle : 0.0f;
    w->SetNbWebStrings(count);
    // The array is tested again after the resize, as it may be null, and a count of 0 leaves no
    // first string to write.
    if (w->mpStrings != nullptr && count > 0) {
        w->mpStrings[0].mfStartAngle = keep;
        for (uint32_t k = 1; k < count; ++k) {
            // Spreads the strings evenly round a full turn. With a count of 4, strings 1, 2 and 3
            // get a quarter, a half and three quarters of a turn: about 1.571, 3.142 and 4.712
            // radians. This overwrites angles set earlier through WebSetStringsParams.
            w->mpStrings[k].mfStartAngle = float(2.0 * 3.14159265358979323846 * double(k) / double(count));
        }
    }
}

uint32_t GLAPIGraphics::WebGetNbStrings(int32_t web) {
    const GRWeb* w = WebAt(web);
    return w != nullptr ? w->muiStringCount : 0u;
}

void GLAPIGraphics::WebSetStringsParams(int32_t web, uint32_t string, const GRWebStringParams& params) {
    GRWeb* w = WebAt(web);
    if (w == nullptr || string >= w->muiStringCount) return;
    GRWebStringParams in;
    // Works on a local bytewise copy, so SetStringParams is handed this function's record and not
    // the caller's memory.
    std::memcpy(static_cast<void*>(&in), &params, sizeof in);
    w->SetStringParams(string, in);
}

void GLAPIGraphics::WebGetStringsParams(int32_t web, uint32_t string, GRWebStringParams& params) {
    const GRWeb* w = WebAt(web);
    // A bad web or index leaves params untouched, so the caller should fill it in first if it
    // needs a known value.
    if (w == nullptr || w->mpStrings == nullptr || string >= w->muiStringCount) return;
    const GRWebStringData& s = w->mpStrings[string];
    for (int i = 0; i < 5; ++i) {
        params.afAmplitude[i] = s.mafAmplitude[i];
        params.afTwist[i] = s.mafTwist[i];
    }
    params.fDensity = s.mfDensity;
    params.fStartAngle = s.mfStartAngle;
}

void GLAPIGraphics::WebSetFlags(int32_t web, uint32_t flags) {
    // Replaces the whole flag word. To change one bit, read it with WebGetFlags, alter it and
    // write it back.
    if (GRWeb* w = WebAt(web)) w->muiFlags = flags;
}

uint32_t GLAPIGraphics::WebGetFlags(int32_t web) {
    const GRWeb* w = WebAt(web);
    return w != nullptr ? w->muiFlags : 0u;
}

void GLAPIGraphics::WebSetOpacity(int32_t web, float opacity) {
    GRWeb* w = WebAt(web);
    if (w == nullptr) return;
    // Scales by 255 and truncates, unlike ColourByte: 0.5 gives 127 here but 128 through
    // WebSetColor. Values outside 0 to 1 are clamped and NaN gives 0.
    const float v = opacity * 255.0f;
    const uint8_t a = uint8_t(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
    w->maucColour[3] = a;
    // Each string holds its own colour copy, so the alpha goes there as well as to the web.
    // WebGetOpacity reads the web's copy alone.
    for (uint32_t i = 0; w->mpStrings != nullptr && i < w->muiStringCount; ++i) w->mpStrings[i].maucColour[3] = a;
}

float GLAPIGraphics::WebGetOpacity(int32_t web) {
    const GRWeb* w = WebAt(web);
    return w != nullptr ? float(w->maucColour[3]) / 255.0f : 0.0f;
}

void GLAPIGraphics::WebSetRenderCamMask(int32_t web, uint32_t mask) {
    GRWeb* w = WebAt(web);
    if (w == nullptr) return;
    w->SetRenderCamMask(mask);
    // The old distances were worked out under the previous mask. FLT_MAX marks them as not yet
    // computed, the same mark ClippableSphereIsValid tests for.
    if (GRClipObjEntry* e = w->GetClipEntry()) e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

uint32_t GLAPIGraphics::WebGetRenderCamMask(int32_t web) {
    const GRWeb* w = WebAt(web);
    return w != nullptr ? w->GetRenderCamMask() : 0u;
}

void GLAPIGraphics::WebSetColor(int32_t web, const BUVector4& colour) {
    GRWeb* w = WebAt(web);
    if (w == nullptr) return;
    // The alpha byte is written too, so this replaces an opacity set earlier by WebSetOpacity.
    const uint8_t c[4] = {ColourByte(colour.x), ColourByte(colour.y), ColourByte(colour.z), ColourByte(colour.w)};
    std::memcpy(w->maucColour, c, 4);
    for (uint32_t i = 0; w->mpStrings != nullptr && i < w->muiStringCount; ++i) std::memcpy(w->mpStrings[i].maucColour, c, 4);
}

BUVector4 GLAPIGraphics::WebGetColor(int32_t web) {
    const GRWeb* w = WebAt(web);
    if (w == nullptr) return BUVector4(1.0f, 1.0f, 1.0f, 1.0f);
    // Dividing by 255 while ColourByte multiplies by 256 keeps the round trip stable: byte 128
    // reads as 0.50196, which converts back to 128.
    return BUVector4(w->maucColour[0] / 255.0f, w->maucColour[1] / 255.0f, w->maucColour[2] / 255.0f,
                     w->maucColour[3] / 255.0f);
}

void GLAPIGraphics::WebSetUVOffset(int32_t web, float u, float v) {
    GRWeb* w = WebAt(web);
    if (w == nullptr) return;
    w->mfUOffset = u;
    w->mfVOffset = v;
    // The strings keep their own offsets, so the web's pair is copied to each of them.
    for (uint32_t i = 0; w->mpStrings != nullptr && i < w->muiStringCount; ++i) {
        w->mpStrings[i].mfUOffset = u;
        w->mpStrings[i].mfVOffset = v;
    }
}

// --- Textures and decals ---

void GLAPIGraphics::TextureReplace(ResourceHandle texture, ResourceHandle replacement) {
    RZTexture* t = AcquireTexture(texture);
    RZTexture* r = AcquireTexture(replacement);
    // A texture named as its own replacement is passed as null, so it is never set to stand in for
    // itself. Both handles must resolve or nothing changes.
    if (t != nullptr && r != nullptr) t->TextureReplace(texture == replacement ? nullptr : r);
    // Each lookup took its own reference, even when both handles are the same, so both are
    // released.
    if (r != nullptr) r->Release();
    if (t != nullptr) t->Release();
}

uint32_t GLAPIGraphics::DecalGroupCreate(ResourceHandle texture, uint16_t count, float fadeStart, float fadeEnd,
                                         bool additive) {
    RZTexture* t = AcquireTexture(texture);
    if (t == nullptr || gpDecalsMgrPtr == nullptr) {
        // The texture may have been found while the decal manager is missing, so its reference
        // still has to be released here.
        if (t != nullptr) t->Release();
        return 0xFFFFFFFFu;
    }
    const uint32_t id = gpDecalsMgrPtr->CreateGroup(t, count, fadeStart, fadeEnd, additive);
    // Drops this function's reference whether or not a group was made.
    t->Release();
    return id;
}

uint32_t GLAPIGraphics::DecalInstanceCreate(uint32_t group, const BUVector3& position, const BUVector3& normal,
                                            float size) {
    return gpDecalsMgrPtr != nullptr ? gpDecalsMgrPtr->CreateInstance(group, position, normal, size) : 0xFFFFFFFFu;
}

uint32_t GLAPIGraphics::DecalInstanceCreateWithUp(uint32_t group, const BUVector3& position, const BUVector3& normal,
                                                  const BUVector3& up, float size) {
    return gpDecalsMgrPtr != nullptr ? gpDecalsMgrPtr->CreateInstanceWithUp(group, position, normal, up, size)
                                     : 0xFFFFFFFFu;
}

void GLAPIGraphics::DecalGroupSetOpacity(uint32_t group, float opacity) {
    if (gpDecalsMgrPtr != nullptr) gpDecalsMgrPtr->SetGroupOpacity(group, opacity);
}

void GLAPIGraphics::DecalInstanceSetOpacity(uint32_t group, uint32_t instance, float opacity) {
    if (gpDecalsMgrPtr != nullptr) gpDecalsMgrPtr->SetInstanceOpacity(group, instance, opacity);
}

void GLAPIGraphics::DecalGroupDestroy(uint32_t group) {
    if (gpDecalsMgrPtr != nullptr) gpDecalsMgrPtr->DestroyGroup(group);
}

void GLAPIGraphics::DecalInstanceDestroy(uint32_t group, uint32_t instance) {
    if (gpDecalsMgrPtr != nullptr) gpDecalsMgrPtr->DestroyInstance(group, instance);
}

// --- Light grids ---

int32_t GLAPIGraphics::FindLightGridIndexFromCRC(EnvironmentHandle environment, uint32_t crc) {
    // Splits the handle as LightGridAt does. A result of -1 becomes 0xFFFFFFFF when passed on as
    // an unsigned grid index, which LightGridAt refuses.
    if (environment == 0xFFFFFFFFu || gpPackageMgrPtr == nullptr) return -1;
    PKPackage* package = gpPackageMgrPtr->GetPackage(environment >> 16);
    return package != nullptr ? package->FindLightGridIndexFromCRC(environment & 0xFFFFu, crc) : -1;
}

void GLAPIGraphics::SetLightGridActive(EnvironmentHandle environment, uint32_t grid, bool on) {
    if (GRLightGrid* g = LightGridAt(environment, grid)) g->SetActive(on);
}

bool GLAPIGraphics::IsLightGridActive(EnvironmentHandle environment, uint32_t grid) {
    const GRLightGrid* g = LightGridAt(environment, grid);
    // Bit 0 of the header flags holds the active state; a missing grid counts as inactive.
    return g != nullptr && (g->GetHeader().uiFlags & 1u) != 0;
}

// --- Clippable spheres ---

ClippableSphereHandle GLAPIGraphics::ClippableSphereRegister(const BUVector3& centre, float radius) {
    return gpClippingMgrPtr != nullptr ? gpClippingMgrPtr->RegisterSimpleSphere(centre, radius) : 0xFFFFFFFFu;
}

void GLAPIGraphics::ClippableSphereUnregister(ClippableSphereHandle sphere) {
    // The handle is looked up first, so an unknown one never reaches UnregisterSimpleSphere.
    if (SphereAt(sphere) != nullptr) gpClippingMgrPtr->UnregisterSimpleSphere(sphere);
}

void GLAPIGraphics::ClippableSphereSetSphere(ClippableSphereHandle sphere, const BUVector3& centre, float radius) {
    GRSimpleClippableSphere* s = SphereAt(sphere);
    GRClipObjEntry* e = s != nullptr ? s->GetClipEntry() : nullptr;
    if (e == nullptr) return;
    e->mSphere = BUSphere(centre, radius);
    // Distances for the old sphere no longer apply, so ClippableSphereIsValid reports false until
    // new ones are written.
    e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

bool GLAPIGraphics::ClippableSphereGetSphere(ClippableSphereHandle sphere, BUVector3& centre, float& radius) {
    const GRSimpleClippableSphere* s = SphereAt(sphere);
    if (s == nullptr) return false;
    if (const GRClipObjEntry* e = s->GetClipEntry()) {
        centre = e->mSphere.center;
        radius = e->mSphere.radius;
    } else {
        // A sphere with no clip entry reports a unit sphere at the origin and still returns true;
        // false means that the handle itself is unknown.
        centre = BUVector3(0.0f, 0.0f, 0.0f);
        radius = 1.0f;
    }
    return true;
}

void GLAPIGraphics::ClippableSphereSetRenderCamMask(ClippableSphereHandle sphere, uint32_t mask) {
    GRSimpleClippableSphere* s = SphereAt(sphere);
    if (s == nullptr) return;
    s->SetRenderCamMask(mask);
    if (GRClipObjEntry* e = s->GetClipEntry()) e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

uint32_t GLAPIGraphics::ClippableSphereGetRenderCamMask(ClippableSphereHandle sphere) {
    const GRSimpleClippableSphere* s = SphereAt(sphere);
    return s != nullptr ? s->GetRenderCamMask() : 0u;
}

bool GLAPIGraphics::ClippableSphereIsValid(ClippableSphereHandle sphere) {
    const GRSimpleClippableSphere* s = SphereAt(sphere);
    const GRClipObjEntry* e = s != nullptr ? s->GetClipEntry() : nullptr;
    // Valid means the first distance has been filled in since the last change of sphere or mask,
    // not merely that the handle exists.
    return e != nullptr && e->afDistances[0] != FLT_MAX;
}

bool GLAPIGraphics::ClippableSphereIsVisible(ClippableSphereHandle sphere) {
    const GRSimpleClippableSphere* s = SphereAt(sphere);
    const GRClipObjEntry* e = s != nullptr ? s->GetClipEntry() : nullptr;
    // Without a camera manager the mask is 0, so nothing counts as visible. Visibility bits are
    // not cleared by ClippableSphereSetSphere, so check ClippableSphereIsValid as well after a
    // move.
    const uint32_t active = gpCameraMgrPtr != nullptr ? gpCameraMgrPtr->GetMainClipCamMask() : 0u;
    return e != nullptr && (e->uiVisibility & active) != 0;
}

// --- Game-made motion trails ---

uint32_t GLAPIGraphics::MotionTrailGLCreate(ResourceHandle trail, float width) {
    if (gpMotionTrailMgrPtr == nullptr || trail == kInvalidResourceHandle) return 0xFFFFFFFFu;
    const int id = gpMotionTrailMgrPtr->CreateNewGLTrail(trail, width);
    // The manager signals failure with a negative number; it is turned into the 0xFFFFFFFF that
    // the other creation entries use.
    return id < 0 ? 0xFFFFFFFFu : uint32_t(id);
}

void GLAPIGraphics::MotionTrailGLDestroy(uint32_t id) {
    // Looks the trail up first, so an id with no trail is ignored.
    if (gpMotionTrailMgrPtr != nullptr && gpMotionTrailMgrPtr->GetGLTrail(id) != nullptr) {
        gpMotionTrailMgrPtr->DestroyGLTrail(id);
    }
}

void GLAPIGraphics::MotionTrailGLAddNewPoint(uint32_t id, const BUVector3& position) {
    if (gpMotionTrailMgrPtr == nullptr) return;
    if (GRMotionTrailBC* t = gpMotionTrailMgrPtr->GetGLTrail(id)) t->AddGLPosition(position);
}

// --- Cached environment ray ---

bool GLAPIGraphics::RayIntersectBeginCache(const BUVector3& origin, const BUVector3& delta, float radius,
                                           GRRayIntersectionCache& cache) {
    // The cache is set to empty before the first early return, so RayIntersect and
    // RayIntersectEndCache can be called after a failed begin. End a cache before beginning it
    // again, as its old pointer is dropped here.
    cache.pVertices = nullptr;
    cache.usCount = 0;
    cache.usCapacity = 6144;
    if (gpGraphicsMgrPtr == nullptr) return false;
    // A unit vector across the segment: from the axis of delta's smallest component.
    const float ax = std::fabs(delta.x), ay = std::fabs(delta.y), az = std::fabs(delta.z);
    // The axis least aligned with delta is chosen so that removing delta's share of it cannot
    // leave almost nothing. A zero delta picks x.
    BUVector3 axis = ax <= ay && ax <= az ? BUVector3(1, 0, 0) : ay <= az ? BUVector3(0, 1, 0) : BUVector3(0, 0, 1);
    const float dd = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
    if (dd > 0.0f) {
        // Subtracts the part of the axis that lies along delta. For delta (1, 2, 2), x is chosen,
        // dd is 9 and k is 1/9, leaving (8/9, -2/9, -2/9), whose dot product with delta is 0.
        const float k = (axis.x * delta.x + axis.y * delta.y + axis.z * delta.z) / dd;
        axis = BUVector3(axis.x - delta.x * k, axis.y - delta.y * k, axis.z - delta.z * k);
    }
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // The negated test also stops a NaN length from reaching the division.
    if (!(len > 0.0f)) return false;
    const BUVector3 up(axis.x / len, axis.y / len, axis.z / len);
    const BUVector3 target(origin.x + delta.x, origin.y + delta.y, origin.z + delta.z);
    uint16_t count = 0;
    GRVertex* vertices = nullptr;
    const bool ok = gpGraphicsMgrPtr->ProjectInOctrees(origin, target, up, radius, count, vertices, 2048, 0x2000000u, true);
    cache.pVertices = vertices;
    // The count is kept only with an array. An array may be present even when the result is false,
    // so RayIntersectEndCache is due either way.
    cache.usCount = vertices != nullptr ? count : 0;
    return ok;
}

// The cache is const and its pointer is not cleared, so end it once and do not test rays against
// it afterwards.
void GLAPIGraphics::RayIntersectEndCache(const GRRayIntersectionCache& cache) {
    // The projection hands its array over to the cache; it is given back here.
    delete[] cache.pVertices;
}

// Tests each cached triangle with the Möller-Trumbore method and keeps the nearest hit. Without a
// hit, out is left untouched.
bool GLAPIGraphics::RayIntersect(const GRRayIntersectionCache& cache, const GRRayIntersectionIn& in,
                                 GRRayIntersectionOut& out) {
    if (cache.pVertices == nullptr) return false;
    // Never reads beyond the stated capacity, even if the count is larger.
    const uint32_t n = cache.usCount < cache.usCapacity ? cache.usCount : cache.usCapacity;
    const float o[3] = {in.vOrigin.x, in.vOrigin.y, in.vOrigin.z};
    const float d[3] = {in.vDelta.x, in.vDelta.y, in.vDelta.z};
    // Distances are fractions of delta, so 1 is the segment's end, and a hit at exactly 1 is not
    // counted. From (0, 0, 5) with delta (0, 0, -10), a triangle at z = 0 is hit at t = 0.5.
    float best = 1.0f;
    bool hit = false;
    // Vertices come in threes; the bound skips an incomplete last group, so a count of 7 tests two
    // triangles.
    for (uint32_t i = 0; i + 2 < n; i += 3) {
        // The corners are taken in reverse of their stored order, which sets the direction of the
        // normal computed below.
        const float* a = cache.pVertices[i + 2].afPos;
        const float* b = cache.pVertices[i + 1].afPos;
        const float* c = cache.pVertices[i].afPos;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const float det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
        if (std::fabs(det) < 1e-12f) continue;  // the line runs along the triangle
        const float inv = 1.0f / det;
        const float tv[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
        const float u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) * inv;
        // u and v are the hit's weights along the two edges from a. The point is inside when both
        // are at least 0 and their sum is at most 1.
        if (u < 0.0f || u > 1.0f) continue;
        const float qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2], tv[0] * e1[1] - tv[1] * e1[0]};
        const float v = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) * inv;
        // Rejects hits behind the origin and those no nearer than the best so far, so the stored
        // triangles need no sorting.
        if (t < 0.0f || t >= best) continue;
        best = t;
        hit = true;
        // The normal follows the corner order and is not turned towards the ray. Both faces count
        // as hits, so it may point away from the origin.
        float nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float nl = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        if (nl > 0.0f) {
            for (float& x : nrm) x /= nl;
        }
        out.vPoint = BUVector3(o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t);
        out.vNormal = BUVector3(nrm[0], nrm[1], nrm[2]);
    }
    return hit;
}

// --- Screenshots ---

void GLAPIGraphics::GrabScreenshot(GameObjHandle h, GetObjParams* p, uint32_t, uint32_t) {
    ForEach<GOGameObj>(h, p, [](GOGameObj& o) {
        if (gpGraphicsMgrPtr == nullptr) return;
        // There is a single request record, so when several objects match, the last one visited is
        // the one that stays.
        GRGraphicsMgrBase::ScreenshotRequest& r = gpGraphicsMgrPtr->mScreenshotRequest;
        r.uiKind = 6;
        r.bPending = true;
        r.hObj = o.GetHandle();
        r.ausValues[0] = r.ausValues[1] = 0;
        r.uiCount = 0;
    });
}

ScreenshotHandle GLAPIGraphics::GetNewScreenshotHandle(uint8_t* data, uint32_t size) {
    if (data == nullptr || gpGraphicsMgrPtr == nullptr) return kNoScreenshot;
    return gpGraphicsMgrPtr->AddNewScreenshot(data, size);
}

void GLAPIGraphics::ReleaseScreenshotHandle(ScreenshotHandle screenshot) {
    // The range check keeps kNoScreenshot and other handles beyond the slots away from the
    // manager, given that slot handles run from 0.
    if (screenshot < GRGraphicsMgrBase::kScreenshotSlots && gpGraphicsMgrPtr != nullptr) {
        gpGraphicsMgrPtr->ReleaseScreenshot(screenshot);
    }
}

void GLAPIGraphics::ReplaceTextureWithScreenshot(ScreenshotHandle screenshot, ResourceHandle texture) {
    if (screenshot >= GRGraphicsMgrBase::kScreenshotSlots || gpGraphicsMgrPtr == nullptr) return;
    RZTexture* t = AcquireTexture(texture);
    if (t == nullptr) return;
    // The texture is acquired first, so a bad texture handle does not mark the screenshot as used.
    // Pair each success with one RestoreOriginalTexture.
    if (GRTexture* shot = gpGraphicsMgrPtr->UseScreenshot(screenshot)) t->SetOverride(shot);
    t->Release();
}

void GLAPIGraphics::RestoreOriginalTexture(ScreenshotHandle screenshot, ResourceHandle texture) {
    if (screenshot >= GRGraphicsMgrBase::kScreenshotSlots || gpGraphicsMgrPtr == nullptr) return;
    if (gpGraphicsMgrPtr->GetScreenshot(screenshot) == nullptr) return;
    RZTexture* t = AcquireTexture(texture);
    if (t == nullptr) return;
    // The override is cleared before the screenshot is marked unused, so the texture no longer
    // points at it when the manager is told.
    t->SetOverride(nullptr);
    gpGraphicsMgrPtr->UnuseScreenshot(screenshot);
    t->Release();
}
