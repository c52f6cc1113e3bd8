// Web ropes.
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Graphics/GRWebBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs a web line from creation to removal. An event block is decoded by Read, PrepareData turns
// it into a WebRopeData record, and CreateRope copies the template object and sends that record to
// the copy, whose HandleMessage stores it and requests the first state. The per-state updates only
// schedule the Post functions, which read both ends, rebuild the point list and hand it to the
// graphics API. Cuts arrive as messages, go through Kill, and end in Remove, which releases the
// line. The template handle, class texture, class width and table of limited ropes are static, so
// all ropes share them.
constexpr uint32_t kWrOffStartObj = 0x0C;
constexpr uint32_t kWrOffStartBone = 0x10;
constexpr uint32_t kWrOffStartOffset = 0x14;
constexpr uint32_t kWrOffEndObj = 0x20;
constexpr uint32_t kWrOffEndBone = 0x24;
constexpr uint32_t kWrOffEndOffset = 0x28;
constexpr uint32_t kWrOffSpeed = 0x34;
constexpr uint32_t kWrOffWave = 0x38;
constexpr uint32_t kWrOffAccel = 0x3C;
constexpr uint32_t kWrOffFadeWave = 0x40;
constexpr uint32_t kWrOffFadeTime = 0x44;
// The reserved handle that sends a message to every object a GetObjParams query selects.
constexpr GameObjHandle kWrEachObject = 0x80000004u;

// Leaves `out` untouched when there is no payload. kMsg_SetWebRopeTexture depends on this, since
// it reads straight into the shared class texture.
bool WrReadWord(const void* data, uint32_t& out) {
    if (data == nullptr) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

// Copies bytes rather than casting, so the block needs no particular alignment. There is no bounds
// check here: the caller must have checked the block's size first.
uint32_t WrU32(const uint8_t* p, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// A NaN kept here would spread into the travelled distance, where `mfTravelled > length` is false
// for NaN, and the rope would stay in Stretching.
float WrF32(const uint8_t* p, uint32_t offset) {
    float v;
    std::memcpy(&v, p + offset, sizeof v);
    return std::isfinite(v) ? v : 0.0f;
}

BXVector3 WrVec(const uint8_t* p, uint32_t offset) {
    return BXVector3(WrF32(p, offset), WrF32(p, offset + 4), WrF32(p, offset + 8));
}

// One end of a rope: the object's bone (by CRC) with the offset in the bone's axes, or the point.
void WrPlaceEnd(PositionHelper& end, GameObjHandle object, uint32_t boneCRC, const BXVector3& offset) {
    // Without an object the offset is itself the world position, and the bone CRC is ignored.
    if (object == kInvalidGameObjHandle) {
        end.Init(offset);
        return;
    }
    // The bone is looked up only for a 3D object and a real CRC; otherwise the end is attached to
    // the object with kNoBone.
    uint32_t bone = PositionHelper::kNoBone;
    if (boneCRC != ParamDescBlocks::StartWebRopeArgs::kNoCRC && gpAPI3dObj != nullptr && gpAPIGameObj != nullptr &&
        gpAPIGameObj->GetType(object, nullptr) == kGOType_3dObj) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, boneCRC);
    }
    end.Init(object, bone, &offset, Enums::kPositionOffset_Bone, nullptr);
}

// Without the game object API every handle counts as unusable, so callers take their "no such
// rope" path.
bool WrUsable(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

}  // namespace

namespace ParamDescBlocks {

// The record is reset before the size check, so a failed read cannot leave values from an earlier
// one. The last field starts at 0x44 and takes 4 bytes, which gives the 72 of kSize; longer blocks
// are accepted and the rest ignored.
bool StartWebRopeArgs::Read(const void* data, uint32_t size, StartWebRopeArgs& out) {
    out = StartWebRopeArgs{};
    if (data == nullptr || size < kSize) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.uiStartObjCRC = WrU32(p, kWrOffStartObj);
    out.uiStartBoneCRC = WrU32(p, kWrOffStartBone);
    out.vStartOffset = WrVec(p, kWrOffStartOffset);
    out.uiEndObjCRC = WrU32(p, kWrOffEndObj);
    out.uiEndBoneCRC = WrU32(p, kWrOffEndBone);
    out.vEndOffset = WrVec(p, kWrOffEndOffset);
    out.fSpeed = WrF32(p, kWrOffSpeed);
    out.fWaveRadius = WrF32(p, kWrOffWave);
    out.fAccel = WrF32(p, kWrOffAccel);
    out.fFadeWaveRadius = WrF32(p, kWrOffFadeWave);
    out.fFadeTime = WrF32(p, kWrOffFadeTime);
    return true;
}

}  // namespace ParamDescBlocks

// Cached by Init and looked up again once the cached object is no longer usable.
GameObjHandle WebRope::smhBaseWebRopeHandle = kInvalidGameObjHandle;
uint32_t WebRope::smhTextureHandle = 0xFFFFFFFFu;
float WebRope::smfClassWidth = WebRope::kDefaultWidth;
// Holds just the ropes made with bCountLimit; a slot is free when its handle is invalid or its
// rope has been killed.
WebRope::WebRopeInstanceInfo WebRope::smWebRopeInstances[WebRope::kLimitedRopes];

// Examples: 12.7 gives 13 points, 3.0 gives 4 and is raised to 10, 40.0 is cut to 30, gives 31 and
// is lowered to 30. Capping the length before the cast keeps the float within the integer's range.
// An infinite length takes the minimum, like NaN and negative ones.
uint32_t WebRope::PointCountFor(float length) {
    if (!std::isfinite(length) || length < 0.0f) return kMinWebPts;
    const float whole = std::floor(std::min(length, float(kMaxWebPts)));
    const uint32_t n = whole == 0.0f ? 2u : uint32_t(whole) + 1u;
    return std::clamp(n, kMinWebPts, kMaxWebPts);
}

// Takes handles the caller has already resolved. Mid1, Mid2, the flags and the texture are left
// alone, so a curved rope needs its middle points set by the caller.
void WebRope::PrepareData(GameObjHandle hStart, GameObjHandle hEnd, const ParamDescBlocks::StartWebRopeArgs* pArgs,
                          WebRopeData& data) {
    if (pArgs == nullptr) return;
    WrPlaceEnd(data.Start, hStart, pArgs->uiStartBoneCRC, pArgs->vStartOffset);
    WrPlaceEnd(data.End, hEnd, pArgs->uiEndBoneCRC, pArgs->vEndOffset);
    data.fStretchSpeed = pArgs->fSpeed;
    data.fWaveRadius = pArgs->fWaveRadius;
    data.fStretchAccel = pArgs->fAccel;
    data.fFadeWaveRadius = pArgs->fFadeWaveRadius;
    data.fFadeTime = pArgs->fFadeTime;
}

// The record travels by pointer and the copy's HandleMessage stores it by value, so the rope keeps
// no reference to the caller's record.
GameObjHandle WebRope::CreateRope(WebRopeData* pData, bool bCountLimit) {
    if (pData == nullptr || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    // Checks that a texture is named, not that the record's CRC can be found; CreateWeb deals with
    // a failed lookup.
    if (smhTextureHandle == 0xFFFFFFFFu && pData->uiTextureCRC == 0xFFFFFFFFu) return kInvalidGameObjHandle;
    if (!WrUsable(smhBaseWebRopeHandle)) {
        VK_LOG("logic", "web rope: no template object (crc:%08X), no rope made", kTemplateCRC);
        return kInvalidGameObjHandle;
    }
    const GameObjHandle copy = gpAPIGameObj->Copy(smhBaseWebRopeHandle, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    gpAPILogic->SendMessage(copy, nullptr, kMsg_CreateWebRope, pData);
    if (bCountLimit) CheckForCountLimit(copy);
    return copy;
}

// Takes the first free slot, or else the slot with the lowest frame number. With frames 40, 12,
// 30, 12, 50 the second slot is chosen, because the strict comparison keeps the earlier of two
// equals. The rope pushed out leaves the table at once but is still drawn while it fades, so more
// than five can be visible for a moment.
void WebRope::CheckForCountLimit(GameObjHandle hRope) {
    WebRopeInstanceInfo* slot = nullptr;
    for (WebRopeInstanceInfo& info : smWebRopeInstances) {
        if (!WrUsable(info.hRope)) {
            slot = &info;
            break;
        }
    }
    if (slot == nullptr) {
        slot = &smWebRopeInstances[0];
        for (WebRopeInstanceInfo& info : smWebRopeInstances) {
            if (info.uiFrame < slot->uiFrame) slot = &info;
        }
        const float fade = kLimitFadeTime;
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(slot->hRope, nullptr, kMsg_WebRopeCut, &fade, sizeof fade, kPostQueue_Auto);
        }
    }
    slot->hRope = hRope;
    slot->uiFrame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
}

// The empty payload means "no fade time given", so the rope fades with the time it already holds,
// or goes at once if bFadeOnKill is 0.
void WebRope::KillRope(GameObjHandle hRope) {
    if (!WrUsable(hRope) || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(hRope, nullptr, kMsg_WebRopeCut, nullptr, 0, kPostQueue_Auto);
}

// Reaches ropes through the group id each copy sets while handling kMsg_CreateWebRope. Every rope
// then compares the index with its own two ends.
void WebRope::KillAllRopeWithBone(uint32_t uiBone) {
    if (gpAPILogic == nullptr) return;
    GetObjParams ropes;
    ropes.muiFlags = kGetObj_Identifier | 0x1u;  // plain objects (the first type list) of the ropes' group
    ropes.muiIdentifier = kRopeGroupId;
    gpAPILogic->SendMessage(kWrEachObject, &ropes, kMsg_KillWebRopeAtBone, &uiBone);
}

namespace {

// Elements of the template's Sounds array: slot at 0x0C, sound CRC at 0x10.
struct WrSoundElement {
    uint8_t header[12];
    uint32_t uiSlot;
    uint32_t uiSoundCRC;
};
constexpr uint32_t kWrOffSounds = 0x10;
constexpr float kWrPi = 3.14159265f;

// Maps a random value of 0 to `a` and 32767 to `b`. Without the utility API the result is `a`.
float WrRandRange(float a, float b) {
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    return a + float(r) / 32767.0f * (b - a);
}

// v rotated about the unit axis u by `angle` (Rodrigues).
BXVector3 WrRotate(const BXVector3& v, const BXVector3& u, float angle) {
    // For these vectors `^` is the cross product and `*` between two vectors the dot product.
    // Turning (1, 0, 0) by a quarter turn about (0, 0, 1) gives (0, 1, 0). The axis must have unit
    // length.
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + (u ^ v) * s + u * ((u * v) * (1.0f - c));
}

// A unit direction; (0, 0, 1) for a (nearly) zero or non-finite vector.
BXVector3 WrUnit(const BXVector3& d) {
    const float length = d.Length();
    if (length > 1.0e-6f && std::isfinite(length)) return d * (1.0f / length);
    return BXVector3(0.0f, 0.0f, 1.0f);
}

BXVector3 WrBezier(const BXVector3& a, const BXVector3& c1, const BXVector3& c2, const BXVector3& b, float t) {
    const float u = 1.0f - t;
    return a * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + b * (t * t * t);
}

}  // namespace

float WebRope::CubicY(float y0, float y1, float y2, float y3, float t) {
    const float u = 1.0f - t;
    return y0 * u * u * u + y1 * 3.0f * u * u * t + y2 * 3.0f * u * t * t + y3 * t * t * t;
}

WebRope::WebRope(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Stretching, UpdateFn(&WebRope::UpdateStretching), StateFn(&WebRope::EnterStretching), nullptr);
    SetStateFn(kState_Stretched, UpdateFn(&WebRope::UpdateStretched), StateFn(&WebRope::EnterStretched), nullptr);
    SetStateFn(kState_Fading, UpdateFn(&WebRope::UpdateFading), StateFn(&WebRope::EnterFading), nullptr);
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    // Slots the template does not list must read as "no sound", and the array has no initializer
    // of its own.
    for (uint32_t& sound : mauiSounds) sound = 0xFFFFFFFFu;
    // The impact sounds by slot, from the template's block (slots of 16 and up are ignored).
    const trigger::Block block(paramData);
    const GLArgBlockArray<WrSoundElement>* sounds = block.Array<WrSoundElement>(kWrOffSounds);
    const uint32_t count = sounds != nullptr ? sounds->GetCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        WrSoundElement element;
        // Elements that cannot be read are skipped too. If two elements name the same slot, the
        // later one wins.
        if (!sounds->GetElement(i, element) || element.uiSlot >= kSoundSlots) continue;
        mauiSounds[element.uiSlot] = gpAPIResource != nullptr
                                         ? gpAPIResource->FindResourceFromCRC(kSoundType, element.uiSoundCRC)
                                         : 0xFFFFFFFFu;
    }
}

// Covers a rope destroyed without going through Remove. After Remove, miWeb is -1 and the detach
// message is already marked as sent, so neither is done twice.
WebRope::~WebRope() {
    if (GetCurrentState() != kBaseObjectNoState && GetCurrentState() < kStateCount) PostAttached(0);
    if (miWeb >= 0 && gpAPIGraphics != nullptr) gpAPIGraphics->WebRemove(miWeb);
    miWeb = -1;
}

void WebRope::Init() {
    BaseLogic::Init();
    // Only copies made by CreateRope run; the template itself stays inactive (a copy made into a
    // rope before its Init keeps running).
    if (gpAPIGameObj == nullptr || mbCreated) return;
    // The creation message switches the copy on again once it has its record.
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // The first Init after the cached template has died carries on and finds the new one; the
    // others stop here.
    if (WrUsable(smhBaseWebRopeHandle)) return;
    const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kTemplateCRC);
    if (tmpl != kInvalidGameObjHandle) smhBaseWebRopeHandle = tmpl;
    // The template's block may name the class texture (word at 12) and the class width (float at
    // 16); a field past the block's end, a texture not found or a width not positive is ignored.
    if (mhSelf != smhBaseWebRopeHandle) return;
    const ParamFields fields(GetParamData(), "WebRope");
    const uint32_t texture = fields.U32(12, 0xFFFFFFFFu);
    // A class texture already set, for instance by kMsg_SetWebRopeTexture, is kept.
    if (texture != 0xFFFFFFFFu && smhTextureHandle == 0xFFFFFFFFu && gpAPIResource != nullptr) {
        smhTextureHandle = gpAPIResource->FindResourceFromCRC(kTextureType, texture);
    }
    const float width = fields.F32In(16, 0.0f, 0.0f, 2.0f);
    if (width > 0.0f && std::isfinite(width)) smfClassWidth = width;
}

void WebRope::GetEnds(BXVector3& start, BXVector3& end) const {
    mData.Start.GetPos(start);
    mData.End.GetPos(end);
}

// Applies no scale: it turns a negative or non-finite step into 0, so the fade timer cannot run
// backwards or become NaN.
float WebRope::ScaledDt(float dt) const {
    if (!std::isfinite(dt) || dt < 0.0f) return 0.0f;
    return dt;
}

void WebRope::PostAttached(uint8_t attached) {
    // The end object hears of the detachment once.
    if (attached == 0) {
        if (mbDetachSent) return;
        // Set even if the end is a fixed point and there is nobody to tell. It is not cleared
        // again, so a rope reports its detachment at most once.
        mbDetachSent = true;
    }
    const GameObjHandle end = mData.End.GetObjHandle();
    if (end == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(end, nullptr, kMsg_WebRopeAttached, &attached, sizeof attached, kPostQueue_Auto);
}

// Runs once, on entering Stretching, and needs mData filled. Chooses texture and width, fixes the
// point count from the length at that moment, creates the line and sets up the side axes for the
// spiral. Later changes of length move the points but do not add any.
void WebRope::CreateWeb() {
    uint32_t texture = smhTextureHandle;
    if (mData.uiTextureCRC != 0xFFFFFFFFu && gpAPIResource != nullptr) {
        texture = gpAPIResource->FindResourceFromCRC(kTextureType, mData.uiTextureCRC);
    }
    // A width of 0 or a non-finite one falls back to the class width.
    const float width = mData.fWidth != 0.0f && std::isfinite(mData.fWidth) ? mData.fWidth : smfClassWidth;
    BXVector3 start, end;
    GetEnds(start, end);
    const BXVector3 d = end - start;
    muiNbPts = PointCountFor(d.Length());
    // Drawn once and kept, so the irregular spiral holds its shape from frame to frame instead of
    // flickering.
    for (uint32_t i = 0; i < muiNbPts; ++i) mafPtFactors[i] = WrRandRange(0.7f, 1.1f);
    if (gpAPIGraphics != nullptr) {
        // A stub of one hundredth of the length, enough to create the line; the first refresh
        // replaces it with the full point list.
        const BUVector3 points[2] = {start, start + d * 0.01f};
        miWeb = gpAPIGraphics->WebAdd(2, points, width, texture == 0xFFFFFFFFu ? 0u : texture);
        if (miWeb >= 0) {
            gpAPIGraphics->WebSetLOD(miWeb, GRWebLOD_e(0));
            gpAPIGraphics->WebSetRenderCamMask(miWeb, mData.uiRenderCamMask);
            gpAPIGraphics->WebSetRenderCamMask(miWeb, 255);
            gpAPIGraphics->WebSetOpacity(miWeb, 1.0f);
            gpAPIGraphics->WebSetNbStrings(miWeb, 1);
            AdjustWebParams(1.0f, 1.0f);
        }
    }
    // A frame around the rope, turned by a random angle.
    const BXVector3 u = WrUnit(d);
    // The helper axis must not be close to parallel with the rope, or the cross product below
    // would shrink towards zero. A rope with |u.y| of 0.9 or more uses x instead of y.
    mvSideAxis1 = std::fabs(u.y) < 0.9f ? BXVector3(0.0f, 1.0f, 0.0f) : BXVector3(1.0f, 0.0f, 0.0f);
    // The random turn makes ropes fired in the same direction spiral differently. The axes are
    // perpendicular to the rope but not of unit length, which is why AddRadiusToWebPts normalizes
    // what it derives from them.
    mvSideAxis2 = WrRotate(mvSideAxis1 ^ u, u, WrRandRange(-kWrPi, kWrPi));
    mvSideAxis1 = u ^ mvSideAxis2;
}

// Scales the amplitudes by `a` and the twists by `f`, starting from the constant tables each time,
// so repeated calls do not accumulate. Stretching takes `a` from about 1 down to 0.1 and fading
// takes it from 0.1 up to 1.1, so the two phases join without a jump.
void WebRope::AdjustWebParams(float a, float f) {
    if (miWeb < 0 || gpAPIGraphics == nullptr) return;
    static constexpr float kAmplitudes[5] = {0.05f, 0.3f, 0.1f, 0.05f, 0.05f};
    static constexpr float kTwists[5] = {4.363323f, 2.6179938f, 0.6981317f, 2.6179938f, 0.5235988f};
    GRWebStringParams params;
    // Reads the current parameters first so that fields not set below keep their values.
    gpAPIGraphics->WebGetStringsParams(miWeb, 0, params);
    for (uint32_t i = 0; i < 5; ++i) {
        params.afAmplitude[i] = a * kAmplitudes[i];
        params.afTwist[i] = f * kTwists[i];
    }
    params.fStartAngle = GRWebStringParams{}.fStartAngle;
    gpAPIGraphics->WebSetStringsParams(miWeb, 0, params);
}

// Pushes the inner points sideways to form a spiral. The first and last points are not moved, so
// the rope stays on its ends, and fewer than three points leave nothing to move.
void WebRope::AddRadiusToWebPts(BUVector3* points, uint32_t n, const BXVector3& dir, float r, float k,
                                bool bShaped) const {
    if (n < 3) return;
    const BXVector3 u = WrUnit(dir);
    const BXVector3 side2 = WrUnit(mvSideAxis1 ^ u);
    BXVector3 offsets[6];
    // Six directions 60 degrees apart (1.0471976 is pi / 3); taking them by `i % 6` winds the
    // points around the rope, one turn every six points.
    for (uint32_t j = 0; j < 6; ++j) offsets[j] = WrRotate(side2 * -1.0f, u, float(j) * 1.0471976f);
    float rStart = r * k, rEnd = r * k;
    if (bShaped) {
        // `k` is 1 for the full spiral and 0 for none. At k = 0.5 the start keeps 0.575 of the
        // radius and the far end only 0.125, so the far end straightens first.
        const float t = 1.0f - k;
        rStart = r * CubicY(1.0f, 1.2f, 0.0f, 0.0f, t);
        rEnd = r * CubicY(1.0f, 0.0f, 0.0f, 0.0f, t);
    }
    for (uint32_t i = 1; i + 1 < n; ++i) {
        // Blends from rStart to rEnd along the rope, then applies the point's own random factor.
        const float radius = (rStart + (rEnd - rStart) * float(i) / float(n - 1)) * mafPtFactors[i];
        points[i] = BXVector3(points[i]) + offsets[i % 6] * radius;
    }
}

uint32_t WebRope::BuildStraightPoints(const BXVector3& a, const BXVector3& b, float k, float r, bool bShaped,
                                      BUVector3* out) const {
    // At least two points, or the division by n - 1 would be by zero; at most kMaxWebPts, the room
    // `out` must have.
    const uint32_t n = std::clamp(muiNbPts, 2u, kMaxWebPts);
    for (uint32_t i = 0; i < n; ++i) out[i] = a + (b - a) * (float(i) / float(n - 1));
    if (r > 0.01f) AddRadiusToWebPts(out, n, b - a, r, k, bShaped);
    return n;
}

void WebRope::RefreshWeb(const BXVector3& a, const BXVector3& b, float k, float r, bool bShaped) {
    if (miWeb < 0 || gpAPIGraphics == nullptr) return;
    BUVector3 points[kMaxWebPts];
    const uint32_t n = BuildStraightPoints(a, b, k, r, bShaped, points);
    gpAPIGraphics->WebRefresh(miWeb, int32_t(n), points);
}

// Here `r` comes before `k`, the reverse of RefreshWeb. Draws only the part of the curve from t0
// to t1, which lets it grow from the start or recede from it. A tension of 1 uses m1 and m2 as
// control points; 0 moves them onto the ends and gives a straight line.
void WebRope::RefreshBezierWeb(const BXVector3& a, const BXVector3& m1, const BXVector3& b, const BXVector3& m2,
                               float t0, float t1, float r, float k) {
    if (miWeb < 0 || gpAPIGraphics == nullptr) return;
    const BXVector3 c1 = a + (m1 - a) * mData.fBezierTension;
    const BXVector3 c2 = b + (m2 - b) * mData.fBezierTension;
    const uint32_t n = std::clamp(muiNbPts, 2u, kMaxWebPts);
    BUVector3 points[kMaxWebPts];
    for (uint32_t i = 0; i < n; ++i) points[i] = WrBezier(a, c1, c2, b, t0 + (t1 - t0) * float(i) / float(n - 1));
    if (r > 0.01f) AddRadiusToWebPts(points, n, b - a, r, k, true);
    gpAPIGraphics->WebRefresh(miWeb, int32_t(n), points);
}

void WebRope::EnterStretching(uint32_t) {
    mfTravelled = 0.0f;
    mfTipSpeed = mData.fStretchSpeed;
    CreateWeb();
    VK_LOG("web", "F%u %s rope stretch", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
}

void WebRope::EnterStretched(uint32_t) {
    PostAttached(1);
    PlayImpactSound();
    VK_LOG("web", "F%u %s rope stretched", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
}

void WebRope::PlayImpactSound() {
    if (mbImpactSoundPlayed) return;
    // Set before the checks below, so a rope with no usable sound does not try again.
    mbImpactSoundPlayed = true;
    uint32_t slot = mData.uiImpactSoundIndex;
    if (slot == 0xFFFFFFFFu) slot = 0;
    if (slot >= kSoundSlots) return;
    const uint32_t sound = mauiSounds[slot];
    if (sound == 0xFFFFFFFFu || sound == 0 || gpAPIAudio == nullptr || gpAPIGameObj == nullptr) return;
    BXVector3 start, end;
    GetEnds(start, end);
    const BUVector3 at = end;
    // The cue is played on the rope's own object, so the object is first moved to the end point,
    // where the impact is.
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
    gpAPIAudio->PlayCue(kGameObjHandle_Self, nullptr, sound, 2, false, 0, kInvalidGameObjHandle, nullptr);
}

void WebRope::EnterFading(uint32_t) {
    // With no line on screen there is nothing to fade, so the rope goes at once.
    if (miWeb < 0 || muiNbPts == 0) {
        Remove();
        return;
    }
    if ((mData.uiFlags & kFlag_FlyOff) != 0) {
        BUVector3 velocity(0.0f, 0.0f, 0.0f);
        const GameObjHandle start = mData.Start.GetObjHandle();
        // The velocity has to be read while Start still follows its object; further down Start may
        // become a fixed point.
        if (start != kInvalidGameObjHandle && gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(start, nullptr, velocity);
        mvFadeDir = velocity;
        const float speed2 = mvFadeDir.SquaredLength();
        // Written as a negated comparison so that NaN fails too. Clearing the flag makes
        // PostFading treat a start at rest, or one without an object, as an ordinary fade.
        if (!(speed2 > 1.0e-6f) || !std::isfinite(speed2)) {
            mData.uiFlags = uint8_t(mData.uiFlags & ~kFlag_FlyOff);
        } else {
            // The velocity is split into a unit direction and a speed, because PostFading slows
            // the speed and leaves the direction as it is.
            mfFadeInitSpeed = mfFadeSpeed = std::sqrt(speed2);
            mvFadeDir = mvFadeDir * (1.0f / mfFadeInitSpeed);
        }
    }
    // Must come before End is frozen below: PostAttached takes the receiver from mData.End, and a
    // plain point has no object.
    PostAttached(0);
    mfFadeTimer = 0.0f;
    // The control points freeze where they are now (ends the flags keep attached excepted).
    BXVector3 start, end;
    GetEnds(start, end);
    if ((mData.uiFlags & kFlag_KeepStart) == 0) mData.Start.Init(start);
    mData.Mid1.Init(mData.Mid1.GetPos());
    if ((mData.uiFlags & kFlag_KeepEnd) == 0) mData.End.Init(end);
    mData.Mid2.Init(mData.Mid2.GetPos());
    VK_LOG("web", "F%u %s rope fade %.2f", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, double(mData.fFadeTime));
}

// The three updates only defer the work, so GetEnds sees the positions objects and bones have
// after physics and the line does not trail behind them.
void WebRope::UpdateStretching(float) { CallPostUpdate<&WebRope::PostStretching>(kEngineState_Physics); }
void WebRope::UpdateStretched(float) { CallPostUpdate<&WebRope::PostStretched>(kEngineState_Physics); }
void WebRope::UpdateFading(float) { CallPostUpdate<&WebRope::PostFading>(kEngineState_Physics); }

void WebRope::PostStretching(float frameDt) {
    // A cut or removal may have requested another state since this call was scheduled. Going on
    // could overwrite that request with kState_Stretched.
    if (GetNextState() != kState_Stretching) return;
    const float dt = ScaledDt(frameDt);
    // The speed is raised before it is used. At speed 80 without acceleration, a step of 0.025 s
    // moves the tip 2 units; on a rope 10 long, k is 0.2, the spiral factor 0.8 and the amplitude
    // scale 0.82.
    mfTipSpeed += mData.fStretchAccel * dt;
    mfTravelled += mfTipSpeed * dt;
    BXVector3 start, end;
    GetEnds(start, end);
    // Measured anew each frame, since either end may move while the tip is on its way.
    const float length = (end - start).Length();
    float k = 1.0f;
    if (mfTravelled > length) {
        SetNextState(kState_Stretched);
    } else {
        // The guard covers a rope whose ends coincide: it is drawn complete instead of dividing by
        // zero.
        k = length > 0.0f ? mfTravelled / length : 1.0f;
    }
    if ((mData.uiFlags & kFlag_Curved) != 0) {
        RefreshBezierWeb(start, mData.Mid1.GetPos(), end, mData.Mid2.GetPos(), 0.0f, k, mData.fWaveRadius, 1.0f - k);
    } else {
        RefreshWeb(start, start + (end - start) * k, 1.0f - k, mData.fWaveRadius, true);
    }
    AdjustWebParams(0.1f + 0.9f * (1.0f - k), 1.0f);
}

// Redraws every frame because the ends may move. The zero radius skips the spiral, and the line
// keeps the low amplitude that stretching finished with.
void WebRope::PostStretched(float) {
    if (GetNextState() != kState_Stretched) return;
    BXVector3 start, end;
    GetEnds(start, end);
    if ((mData.uiFlags & kFlag_Curved) != 0) {
        RefreshBezierWeb(start, mData.Mid1.GetPos(), end, mData.Mid2.GetPos(), 0.0f, 1.0f, 0.0f, 0.0f);
    } else {
        RefreshWeb(start, end, 0.0f, 0.0f, false);
    }
}

void WebRope::PostFading(float frameDt) {
    if (GetNextState() != kState_Fading) return;
    const float dt = ScaledDt(frameDt);
    mfFadeTimer += dt;
    bool done = false;
    // A fade time of 0 finishes on the first call. Holding the timer at the fade time keeps f at 1
    // or below, so the opacity does not go negative.
    if (!(mfFadeTimer < mData.fFadeTime)) {
        mfFadeTimer = mData.fFadeTime;
        done = true;
    }
    const float f = mData.fFadeTime > 0.0f ? mfFadeTimer / mData.fFadeTime : 1.0f;
    if (miWeb >= 0 && gpAPIGraphics != nullptr) gpAPIGraphics->WebSetOpacity(miWeb, 1.0f - f);
    AdjustWebParams(f + 0.1f, 1.0f);
    // The wave comes in quickly and then levels off: f = 0 gives 0, 0.5 gives 0.8 and 1 gives 1.
    const float w = CubicY(0.0f, 0.8f, 1.0f, 1.0f, f);
    BXVector3 start, end;
    GetEnds(start, end);
    if ((mData.uiFlags & kFlag_Curved) != 0) {
        // A curved rope recedes from its start by 0.05 of the curve parameter per second, so 0.7 s
        // takes off 0.035.
        RefreshBezierWeb(start, mData.Mid1.GetPos(), end, mData.Mid2.GetPos(), mfFadeTimer * 0.05f, 1.0f,
                         mData.fFadeWaveRadius, w);
    } else {
        BXVector3 d = start - end;
        if ((mData.uiFlags & kFlag_FlyOff) != 0) {
            const float length = d.Length();
            // The start is carried along its old velocity, then put back at its previous distance
            // from the end, so the rope swings about the end rather than growing longer.
            const BXVector3 moved = start + mvFadeDir * (mfFadeSpeed * dt);
            // Loses 1.3 times the initial speed per second, reaching rest after about 0.77 s; the
            // minimum stops it from turning backwards.
            mfFadeSpeed -= std::min(mfFadeInitSpeed * 1.3f * dt, mfFadeSpeed);
            d = WrUnit(moved - end) * length;
        }
        d = d - d * (kFadeShrinkPerSecond * dt);
        start = end + d;
        // Stored as a fixed point so the next frame continues from this shortened, moved start.
        mData.Start.Init(start);
        RefreshWeb(start, end, w, mData.fFadeWaveRadius, true);
    }
    // Comes after the last redraw, because Remove gives up the line.
    if (done) Remove();
}

// A given time of 0, or an invalid one, means removal without a fade. A given time also replaces
// the current one during a fade: with 0.5 s elapsed, a new time of 0.4 ends the rope on its next
// update.
void WebRope::Kill(bool bHasFadeTime, float fFadeTime) {
    if (bHasFadeTime) {
        mData.fFadeTime = std::isfinite(fFadeTime) && fFadeTime > 0.0f ? fFadeTime : 0.0f;
        if (mData.fFadeTime == 0.0f) mData.bFadeOnKill = 0;
    }
    if (mData.bFadeOnKill == 0) {
        Remove();
        return;
    }
    // Entering Fading a second time would reset its timer, so a repeated cut must not request it
    // again.
    if (GetNextState() != kState_Fading && GetCurrentState() != kState_Fading) SetNextState(kState_Fading);
}

// Returns 1 when a rope message was handled and 0 when its payload is missing; respawn, the end
// object change and unknown messages return the base class's answer.
int32_t WebRope::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_CreateWebRope: {
        // A second creation message is refused, so a running rope keeps its line and record.
        if (data == nullptr || mbCreated) return 0;
        mbCreated = true;
        mData = *static_cast<const WebRopeData*>(data);
        // Replaces whatever fade time the record carried. To get a different one, pass it with
        // kMsg_WebRopeCut.
        mData.fFadeTime = kCreatedFadeTime;
        if (gpAPIGameObj != nullptr) {
            gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRopeGroupMask);
            gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kRopeGroupId);
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        }
        SetNextState(kState_Stretching);
        return 1;
    }
    case kMsg_WebRopeCut: {
        float fade = 0.0f;
        const bool hasFade = data != nullptr;
        if (hasFade) std::memcpy(&fade, data, sizeof fade);
        Kill(hasFade, fade);
        return 1;
    }
    case kMsg_KillWebRopeAtBone: {
        uint32_t bone = 0;
        if (!WrReadWord(data, bone)) return 0;
        // The "no bone" index never matches: a rope between plain objects stays.
        if (bone != PositionHelper::kNoBone &&
            (mData.Start.GetBoneIndex() == bone || mData.End.GetBoneIndex() == bone)) {
            Kill(false, 0.0f);
        }
        return 1;
    }
    case kMsg_SetWebRopeStartBone:
    case kMsg_SetWebRopeEndBone: {
        uint32_t bone = 0;
        if (!WrReadWord(data, bone)) return 0;
        (message == kMsg_SetWebRopeStartBone ? mData.Start : mData.End).SetBoneIndex(bone);
        return 1;
    }
    case kMsg_SetWebRopeEndObj: {
        uint32_t object = 0;
        if (!WrReadWord(data, object)) return 0;
        // The old bone index belonged to the previous object, so it is dropped. A bone on the new
        // object must be sent after this message, not before.
        mData.End.SetObjHandle(object, PositionHelper::kNoBone);
        return BaseLogic::HandleMessage(message, data);
    }
    case kMsg_SetWebRopeTexture:
        // Changes the texture shared by the class, not that of the receiving rope: CreateWeb reads
        // it once, so ropes already drawn keep theirs.
        return WrReadWord(data, smhTextureHandle) ? 1 : 0;
    case kMsg_RopeGetEnd: {
        if (data == nullptr) return 0;
        BXVector3 start, end;
        GetEnds(start, end);
        // Here the payload is the output: the sender must provide room for three floats.
        std::memcpy(data, &end, sizeof(float) * 3);
        return 1;
    }
    case kMsg_LevelRespawned:
        // No fade on a respawn; the rope disappears at once.
        Remove();
        return BaseLogic::HandleMessage(message, data);
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

// Gives up the limit slot, the line and the state, then kills the object. Repeated calls do
// little: miWeb is -1 by then and the detach message has been marked as sent.
void WebRope::Remove() {
    for (WebRopeInstanceInfo& info : smWebRopeInstances) {
        if (info.hRope == mhSelf) {
            info.hRope = kInvalidGameObjHandle;
            break;
        }
    }
    if (miWeb >= 0 && gpAPIGraphics != nullptr) gpAPIGraphics->WebRemove(miWeb);
    miWeb = -1;
    // An object that has not run as a rope and is not about to, such as the template, has nobody
    // to inform.
    if (GetCurrentState() < kStateCount || GetNextState() < kStateCount) PostAttached(0);
    SetNextState(0xFFFF);
    // The template must survive, for example when a respawn message reaches it, because CreateRope
    // copies it for each new rope.
    if (gpAPIGameObj != nullptr && mhSelf != smhBaseWebRopeHandle) {
        if (!gpAPIGameObj->IsKilled(kGameObjHandle_Self, nullptr)) {
            VK_LOG("web", "F%u %s rope removed", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
        }
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
}

GL_LOGIC_FACTORY(WebRope)
