// Facade table APIEnvironment: the entry bodies.
#include "Engine/GameLogic/GLAPIEnvironment.h"

// Lets game code work on a package's environments and on the materials, texts and occluders in
// them. An environment handle holds the package index in its upper 16 bits and the environment
// index in its lower 16. PackageOf and OctreeOf turn it into objects, and InfoOf and MaterialOf
// add a checked material index. InfoOf leads to the octree's own record of a material, MaterialOf
// to the material object itself. A step that finds nothing yields null, which the entries turn
// into a neutral answer or no action.
#define VK_API_SERVICE Environment
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cstdarg>

#include "Engine/GameLogic/GLAPIScratch.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

constexpr uint32_t kMaxPackageIndex = 4095;
constexpr uint32_t kAlphaWrite = 0x200;
// Two bits, 0x20 and 0x40, in which both materials of a swap must agree.
constexpr uint32_t kSwapFlagBits = 0x60;
constexpr uint32_t kTextAltColours = 4;

// The package of an environment handle, or null.
PKPackage* PackageOf(EnvironmentHandle env) {
    // 0x00030002 is environment 2 of package 3. The all-ones handle gives package 65535, which the
    // limit below turns away, so a failed search result can be passed in.
    const uint32_t package = env >> 16;
    if (package > kMaxPackageIndex || gpPackageMgrPtr == nullptr) return nullptr;
    return gpPackageMgrPtr->GetPackage(package);
}

GROctree* OctreeOf(EnvironmentHandle env) {
    PKPackage* p = PackageOf(env);
    return p != nullptr ? p->GetRenderOctree(env & 0xFFFFu) : nullptr;
}

// The octree's record of a material index below its material count, or null.
GROctreeMaterialInfo* InfoOf(GROctree* o, uint32_t material) {
    // Accepts a null octree so that callers can nest OctreeOf inside the call. A non-null result
    // therefore also proves that the octree exists.
    if (o == nullptr || material >= o->GetMaterialCount()) return nullptr;
    return o->GetMaterialInfo(material);
}

GRMaterial* MaterialOf(EnvironmentHandle env, uint32_t material) {
    GROctree* o = OctreeOf(env);
    return o != nullptr && material < o->GetMaterialCount() ? o->GetMaterial(material) : nullptr;
}

// Each component in 0..1 as 8 bits (255 from 0.99999 up), red in the top byte.
uint32_t Quantise(const BUVector4& c) {
    uint32_t out = 0;
    for (float v : {c.x, c.y, c.z, c.w}) {
        uint32_t b;
        // The negated test sends NaN to 0 together with negatives, as converting either to an
        // unsigned integer would not be defined.
        if (!(v > 0.0f)) b = 0;
        else if (v >= 0.99999f) b = 255;
        else b = uint32_t(v * 256.0f) > 255u ? 255u : uint32_t(v * 256.0f);
        // The first component is shifted furthest and ends in the top byte: (1, 0.5, 0, 1) becomes
        // 0xFF8000FF.
        out = (out << 8) | b;
    }
    return out;
}

BUVector4 Unquantise(uint32_t v) {
    // Dividing by 255 makes 255 exactly 1. Stored bytes survive a round trip through Quantise: 128
    // / 255 * 256 is about 128.5, which is cut back to 128.
    return BUVector4(float((v >> 24) & 0xFF) / 255.0f, float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f,
                     float(v & 0xFF) / 255.0f);
}

}  // namespace

EnvironmentHandle GLAPIEnvironment::FindEnvironmentFromCRC(uint32_t crc) {
    if (gpPackageMgrPtr == nullptr) return 0xFFFFFFFFu;
    return gpPackageMgrPtr->FindEnvironmentHandle(crc);
}

uint32_t GLAPIEnvironment::Activate(EnvironmentHandle env, uint32_t flags) {
    PKPackage* p = PackageOf(env);
    // The environment index is checked against the package's count before activation; 1 reports
    // that the call was made, 0 that the handle named nothing.
    if (p == nullptr || (env & 0xFFFFu) >= p->GetEnvironmentCount()) return 0;
    p->ActivateEnvironment(env & 0xFFFFu, flags);
    return 1;
}

void GLAPIEnvironment::GetRenderBox(EnvironmentHandle env, BUBox& box) {
    GROctree* o = OctreeOf(env);
    // Filled as locals first, so the caller's box stays untouched when there is no octree or it
    // has no bounds.
    BUVector3 centre, half;
    if (o == nullptr || !o->GetBBox(centre, half)) return;
    box.vCentre = centre;
    box.vHalf = half;
}

void GLAPIEnvironment::SetRenderCamMask(EnvironmentHandle env, uint32_t mask) {
    PKPackage* p = PackageOf(env);
    if (p == nullptr) return;
    if (p->GetEnvironmentCount() > 0) {
        if (GROctree* o = p->GetRenderOctree(env & 0xFFFFu)) o->uiRenderCamMask = mask;
    }
    // Outside the count test, so the foliage masks are refreshed even when the package has no
    // environment or no octree took the new mask.
    p->SetFoliageRenderCamMask();
}

uint32_t GLAPIEnvironment::GetRenderCamMask(EnvironmentHandle env) {
    GROctree* o = OctreeOf(env);
    return o != nullptr ? o->uiRenderCamMask : 0u;
}

int32_t GLAPIEnvironment::FindMaterialIndexFromCRC(EnvironmentHandle env, uint32_t crc) {
    GROctree* o = OctreeOf(env);
    return o != nullptr ? o->FindMaterialIndexFromCRC(crc) : -1;
}

void GLAPIEnvironment::MaterialSetEnable(EnvironmentHandle env, uint32_t material, bool enable) {
    if (GROctreeMaterialInfo* info = InfoOf(OctreeOf(env), material)) {
        // The flag is in the octree's record, so the material object is not altered. The cast is
        // needed because the bit operations widen the 8-bit flags to int.
        info->uiFlags = uint8_t(enable ? (info->uiFlags | GROctreeMaterialInfo::kFlag_Enabled)
                                       : (info->uiFlags & ~GROctreeMaterialInfo::kFlag_Enabled));
    }
}

void GLAPIEnvironment::MaterialSwap(EnvironmentHandle env, uint32_t material, uint32_t replacement) {
    GROctree* o = OctreeOf(env);
    GROctreeMaterialInfo* info = InfoOf(o, material);
    // The info test also covers a null octree, so it must come before o is used.
    if (info == nullptr || replacement >= o->GetMaterialCount()) return;
    const GRMaterial* a = o->GetMaterial(material);
    const GRMaterial* b = o->GetMaterial(replacement);
    if (a == nullptr || b == nullptr) return;
    // Blend modes must both be 0 or both be non-zero: 1 may replace 2, but 0 may not replace 1. A
    // refused swap is silent.
    if ((a->GetBlendMode() == 0) != (b->GetBlendMode() == 0)) return;
    if ((a->GetFlags() & kSwapFlagBits) != (b->GetFlags() & kSwapFlagBits)) return;
    // One-way: this record now points at the replacement, while the replacement's own record is
    // left alone.
    info->uiIndex = uint16_t(replacement);
}

void GLAPIEnvironment::MaterialSetAlphaWrite(EnvironmentHandle env, uint32_t material, bool on) {
    if (GRMaterial* m = MaterialOf(env, material)) {
        // Changes the material object rather than the octree's record, so whatever else uses this
        // material sees the change.
        m->SetFlags(on ? (m->GetFlags() | kAlphaWrite) : (m->GetFlags() & ~kAlphaWrite));
    }
}

MaterialAnimHandle GLAPIEnvironment::FindMaterialAnimHandleFromCRC(EnvironmentHandle env, uint32_t material, uint32_t crc) {
    const GRMaterial* m = MaterialOf(env, material);
    if (m == nullptr) return 0xFFFFFFFFu;
    const int index = m->FindMatAnimIndexFromCRC(crc);
    // Material 2 with animation 5 gives 0x00020005. The negative index must be caught first, or
    // its set bits would swamp the material half.
    return index < 0 ? 0xFFFFFFFFu : (material << 16) | uint32_t(index);
}

uint32_t GLAPIEnvironment::MaterialAnimPlay(EnvironmentHandle env, uint32_t material, MaterialAnimHandle anim,
                                            uint32_t flags, GameObjHandle h, GetObjParams* p) {
    (void)p;
    GROctree* o = OctreeOf(env);
    if (o == nullptr || material >= o->GetMaterialCount()) return 0;
    // The handle is passed on as it came, without being resolved here. The 1 returned below says
    // that the material index was valid, not that an animation started.
    o->MaterialAnimPlay(material, anim, flags, h);
    return 1;
}

void GLAPIEnvironment::MaterialAnimPause(EnvironmentHandle env, uint32_t material, bool pause) {
    if (GROctree* o = OctreeOf(env)) o->MaterialAnimPause(material, pause);
}

void GLAPIEnvironment::MaterialAnimStop(EnvironmentHandle env, uint32_t material) {
    if (GROctree* o = OctreeOf(env)) o->MaterialAnimStop(material);
}

float GLAPIEnvironment::MaterialAnimGetDuration(EnvironmentHandle env, uint32_t material) {
    GROctree* o = OctreeOf(env);
    return o != nullptr ? o->MaterialAnimGetDuration(material) : 0.0f;
}

void GLAPIEnvironment::MaterialAnimSetTime(EnvironmentHandle env, uint32_t material, float t) {
    if (GROctree* o = OctreeOf(env)) o->MaterialAnimSetTime(material, t);
}

void GLAPIEnvironment::MaterialAnimSetSpeedScale(EnvironmentHandle env, uint32_t material, float scale) {
    if (GROctree* o = OctreeOf(env)) o->MaterialAnimSetSpeedScale(material, scale);
}

float GLAPIEnvironment::MaterialAnimGetSpeedScale(EnvironmentHandle env, uint32_t material) {
    GROctree* o = OctreeOf(env);
    return o != nullptr ? o->MaterialAnimGetSpeedScale(material) : 0.0f;
}

void GLAPIEnvironment::MaterialSetText(EnvironmentHandle env, uint32_t material, StringHandle s, ...) {
    GROctree* o = OctreeOf(env);
    GROctreeMaterialInfo* info = InfoOf(o, material);
    // Materials whose record has no text are refused before scratch memory is taken.
    if (info == nullptr || !info->bHasText) return;
    GLAPIScratch scratch(kGLAPIFormatScratchBytes);
    char16_t* text = scratch.As<char16_t>();
    if (text == nullptr) return;
    // Makes the buffer a valid empty string, so the copy below has a terminator even if formatting
    // writes nothing.
    text[0] = 0;
    va_list args;
    va_start(args, s);
    GetHUDTxtMgr().FormatTextID(text, s, 0, true, false, args, nullptr);
    va_end(args);
    // The u16string is a copy made while the scratch buffer still exists; a pointer into the
    // buffer must not outlive this function.
    o->SetText(material, std::u16string(text));
}

uint32_t GLAPIEnvironment::MaterialGetText(EnvironmentHandle env, uint32_t material, uint16_t* buffer, uint32_t size) {
    GROctree* o = OctreeOf(env);
    if (o != nullptr && buffer != nullptr && material < o->GetMaterialCount()) {
        o->GetText(material, reinterpret_cast<char16_t*>(buffer), size);
    }
    // The text comes back through the buffer alone; the answer is 0 whether or not it was filled.
    return 0;
}

void GLAPIEnvironment::MaterialSetTextStyle(EnvironmentHandle env, uint32_t material, ResourceHandle style) {
    GROctreeMaterialInfo* info = InfoOf(OctreeOf(env), material);
    if (info == nullptr) return;
    // The record owns a reference to its style, so the old one is given back before the pointer is
    // overwritten. Pointer and handle are then cleared together, which leaves the material without
    // a style if a step below stops early. Passing the all-ones handle is the way to remove a
    // style.
    if (info->pTextStyle != nullptr) info->pTextStyle->Release();
    info->pTextStyle = nullptr;
    info->hTextStyle = 0xFFFFFFFFu;
    if (style == 0xFFFFFFFFu || gpResourceMgrPtr == nullptr) return;
    info->pTextStyle = gpResourceMgrPtr->GetResourceByHandle(style);
    // The handle is stored just when the resource was found, so handle and pointer agree. The
    // reference from the lookup is kept until the next change of style.
    if (info->pTextStyle != nullptr) info->hTextStyle = style;
}

ResourceHandle GLAPIEnvironment::MaterialGetTextStyle(EnvironmentHandle env, uint32_t material) {
    const GROctreeMaterialInfo* info = InfoOf(OctreeOf(env), material);
    return info != nullptr ? info->hTextStyle : 0xFFFFFFFFu;
}

void GLAPIEnvironment::MaterialSetTextAlternateColor(EnvironmentHandle env, uint32_t material, uint32_t index,
                                                     const BUVector4& colour) {
    GROctreeMaterialInfo* info = InfoOf(OctreeOf(env), material);
    if (info == nullptr || !info->bHasText || index >= kTextAltColours) return;
    // Stored as 8 bits per component, so reading it back can differ slightly: 0.5 returns as 128 /
    // 255, about 0.502.
    info->auiAltColours[index] = Quantise(colour);
}

void GLAPIEnvironment::MaterialGetTextAlternateColor(EnvironmentHandle env, uint32_t material, uint32_t index,
                                                     BUVector4& colour) {
    const GROctreeMaterialInfo* info = InfoOf(OctreeOf(env), material);
    // On refusal the caller's colour keeps its value, so preset it if a default is needed.
    if (info == nullptr || !info->bHasText || index >= kTextAltColours) return;
    colour = Unquantise(info->auiAltColours[index]);
}

int32_t GLAPIEnvironment::FindOccluderIndexFromCRC(EnvironmentHandle env, uint32_t crc) {
    PKPackage* p = PackageOf(env);
    // -1 means that the package was not found; the search itself uses the environment half of the
    // handle.
    return p != nullptr ? p->FindOccluderIndexFromCRC(env & 0xFFFFu, crc) : -1;
}

void GLAPIEnvironment::OccluderRegister(EnvironmentHandle env, uint32_t occluder) {
    if (PKPackage* p = PackageOf(env)) p->RegisterOccluder(env & 0xFFFFu, occluder);
}

void GLAPIEnvironment::OccluderUnregister(EnvironmentHandle env, uint32_t occluder) {
    if (PKPackage* p = PackageOf(env)) p->UnregisterOccluder(env & 0xFFFFu, occluder);
}

uint32_t GLAPIEnvironment::MaterialGetCount(EnvironmentHandle env) {
    GROctree* o = OctreeOf(env);
    return o != nullptr ? o->GetMaterialCount() : 0u;
}

const char* GLAPIEnvironment::MaterialGetName(EnvironmentHandle env, uint32_t material) {
    // An existing material answers with an empty string and a missing one with null, so callers
    // can still tell the two apart.
    return MaterialOf(env, material) != nullptr ? "" : nullptr;
}

void GLAPIEnvironment::MaterialSetFormatedText(EnvironmentHandle env, uint32_t material, const char16_t* text) {
    GROctree* o = OctreeOf(env);
    // Unlike MaterialSetText, this asks for a valid record but not for its text flag, and the
    // string is set as it stands, without formatting.
    if (text == nullptr || InfoOf(o, material) == nullptr) return;
    o->SetText(material, std::u16string(text));
}
