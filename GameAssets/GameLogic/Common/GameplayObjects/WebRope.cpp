// Web ropes.
#include "GameAssets/GameLogic/Common/GameplayObjects/WebRope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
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

// Draws a web line between two tracked ends and manages the ropes' lifetime. The template's Init
// stores its handle, and possibly a texture and width, in statics shared by all ropes; CreateRope
// needs that handle, copies the template and sends the copy its record. The copy then adds a
// graphics web and recomputes its points from both ends on each update, until a cut, a bone kill
// or a level respawn leads to Remove. A small static table limits the ropes that were created with
// the count limit.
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

bool WrReadWord(const void* data, uint32_t& out) {
    if (data == nullptr) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

// Has no bounds check of its own; Read tests the block size before calling it.
uint32_t WrU32(const uint8_t* p, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

float WrF32(const uint8_t* p, uint32_t offset) {
    float v;
    std::memcpy(&v, p + offset, sizeof v);
    // Turns NaN and infinity into 0, so they cannot spread from a block into positions and speeds.
    return std::isfinite(v) ? v : 0.0f;
}

BXVector3 WrVec(const uint8_t* p, uint32_t offset) {
    return BXVector3(WrF32(p, offset), WrF32(p, offset + 4), WrF32(p, offset + 8));
}

// One end of a rope: the object's bone (by CRC) with the offset in the bone's axes, or the point.
void WrPlaceEnd(PositionHelper& end, GameObjHandle object, uint32_t boneCRC, const BXVector3& offset) {
    // Without an object the offset is itself the world point.
    if (object == kInvalidGameObjHandle) {
        end.Init(offset);
        return;
    }
    // Stays at "no bone" when the block gives no bone CRC or the object is not a 3D object, as
    // bones are looked up on that type only.
    uint32_t bone = PositionHelper::kNoBone;
    if (boneCRC != ParamDescBlocks::StartWebRopeArgs::kNoCRC && gpAPI3dObj != nullptr && gpAPIGameObj != nullptr &&
        gpAPIGameObj->GetType(object, nullptr) == kGOType_3dObj) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, boneCRC);
    }
    end.Init(object, bone, &offset, Enums::kPositionOffset_Bone, nullptr);
}

// Handles kept in statics can outlive their objects, so a killed object counts as unusable, just
// like the invalid handle.
bool WrUsable(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

}  // namespace

namespace ParamDescBlocks {

bool StartWebRopeArgs::Read(const void* data, uint32_t size, StartWebRopeArgs& out) {
    out = StartWebRopeArgs{};
    // One test covers all the fixed offsets: the last field starts at 0x44 (68) and takes 4 bytes,
    // ending at 72, which is kSize.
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

GameObjHandle WebRope::smhBaseWebRopeHandle = kInvalidGameObjHandle;
uint32_t WebRope::smhTextureHandle = 0xFFFFFFFFu;
float WebRope::smfClassWidth = WebRope::kDefaultWidth;
WebRope::WebRopeInstanceInfo WebRope::smWebRopeInstances[WebRope::kLimitedRopes];

uint32_t WebRope::PointCountFor(float length) {
    if (!std::isfinite(length) || length < 0.0f) return kMinWebPts;
    // Capping before the conversion keeps a huge length within integer range. A length of 12.7
    // gives 12 + 1 = 13 points; 0.4 gives 2, raised to 10; 45 is capped to 30, gives 31 and is
    // clamped back to 30.
    const float whole = std::floor(std::min(length, float(kMaxWebPts)));
    const uint32_t n = whole == 0.0f ? 2u : uint32_t(whole) + 1u;
    return std::clamp(n, kMinWebPts, kMaxWebPts);
}

void WebRope::PrepareData(GameObjHandle hStart, GameObjHandle hEnd, const ParamDescBlocks::StartWebRopeArgs* pArgs,
                          WebRopeData& data) {
    if (pArgs == nullptr) return;
    WrPlaceEnd(data.Start, hStart, pArgs->uiStartBoneCRC, pArgs->vStartOffset);
    WrPlaceEnd(data.End, hEnd, pArgs->uiEndBoneCRC, pArgs->vEndOffset);
    // From here the block's values replace the record's defaults even when they are 0.
    data.fStretchSpeed = pArgs->fSpeed;
    data.fWaveRadius = pArgs->fWaveRadius;
    data.fStretchAccel = pArgs->fAccel;
    data.fFadeWaveRadius = pArgs->fFadeWaveRadius;
    data.fFadeTime = pArgs->fFadeTime;
}

GameObjHandle WebRope::CreateRope(WebRopeData* pData, bool bCountLimit) {
    if (pData == nullptr || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    // Refused before copying, so no rope object is left behind without a texture.
    if (smhTextureHandle == 0xFFFFFFFFu && pData->uiTextureCRC == 0xFFFFFFFFu) return kInvalidGameObjHandle;
    if (!WrUsable(smhBaseWebRopeHandle)) {
        VK_LOG("logic", "web rope: no template object (crc:%08X), no rope made", kTemplateCRC);
        return kInvalidGameObjHandle;
    }
    const GameObjHandle copy = gpAPIGameObj->Copy(smhBaseWebRopeHandle, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    // Sent, not posted: the handler copies the record during this call, so the caller may keep it
    // on the stack.
    gpAPILogic->SendMessage(copy, nullptr, kMsg_CreateWebRope, pData);
    if (bCountLimit) CheckForCountLimit(copy);
    return copy;
}

void WebRope::CheckForCountLimit(GameObjHandle hRope) {
    WebRopeInstanceInfo* slot = nullptr;
    for (WebRopeInstanceInfo& info : smWebRopeInstances) {
        // An entry is free when it was never used or its rope has been killed, so dead ropes need
        // no separate clean-up.
        if (!WrUsable(info.hRope)) {
            slot = &info;
            break;
        }
    }
    if (slot == nullptr) {
        slot = &smWebRopeInstances[0];
        for (WebRopeInstanceInfo& info : smWebRopeInstances) {
            // The strict comparison keeps the first of equal frames: with frames 40, 12, 30, 12,
            // 50 the second entry is given up.
            if (info.uiFrame < slot->uiFrame) slot = &info;
        }
        KillRope(slot->hRope);
    }
    // The entry is overwritten before the old rope's posted cut arrives. Remove looks for the
    // rope's own handle, so that late cut cannot clear the new rope's entry.
    slot->hRope = hRope;
    slot->uiFrame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
}

void WebRope::KillRope(GameObjHandle hRope) {
    if (!WrUsable(hRope) || gpAPILogic == nullptr) return;
    // Posted, so the rope still exists when this returns and goes when the message is delivered.
    gpAPILogic->PostMessage(hRope, nullptr, kMsg_WebRopeCut, nullptr, 0, kPostQueue_Auto);
}

void WebRope::KillAllRopeWithBone(uint32_t uiBone) {
    if (gpAPILogic == nullptr) return;
    GetObjParams ropes;
    ropes.muiFlags = kGetObj_Identifier | 0x1u;  // plain objects (the first type list) of the ropes' group
    // Ropes join this group while handling kMsg_CreateWebRope, which is how the query finds them.
    ropes.muiIdentifier = kRopeGroupId;
    gpAPILogic->SendMessage(kWrEachObject, &ropes, kMsg_KillWebRopeAtBone, &uiBone);
}

WebRope::WebRope(void* paramData) : BaseLogic(1, paramData) {
    // Registered in the constructor because the creation message, which selects this state, may
    // arrive before Init.
    SetStateFn(kState_Stretched, UpdateFn(&WebRope::UpdateStretched), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

WebRope::~WebRope() {
    // Covers a rope destroyed without Remove. Remove sets miWeb to -1, so the web is not removed
    // twice.
    if (miWeb >= 0 && gpAPIGraphics != nullptr) gpAPIGraphics->WebRemove(miWeb);
    miWeb = -1;
}

void WebRope::Init() {
    BaseLogic::Init();
    // Only copies made by CreateRope run; the template itself stays inactive (a copy made into a
    // rope before its Init keeps running).
    if (gpAPIGameObj == nullptr || mbCreated) return;
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // Looks the template up only when the stored handle is invalid or its object was killed, so a
    // new template can take over from a dead one.
    if (WrUsable(smhBaseWebRopeHandle)) return;
    const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kTemplateCRC);
    if (tmpl != kInvalidGameObjHandle) smhBaseWebRopeHandle = tmpl;
    // The template's block may name the class texture (word at 12) and the class width (float at
    // 16); a field past the block's end, a texture not found or a width not positive is ignored.
    if (mhSelf != smhBaseWebRopeHandle) return;
    const ParamFields fields(GetParamData(), "WebRope");
    const uint32_t texture = fields.U32(12, 0xFFFFFFFFu);
    // A class texture that is already set, for example by kMsg_SetWebRopeTexture, is kept.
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

int32_t WebRope::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_CreateWebRope: {
        // A second creation would add another web and lose the index of the first.
        if (data == nullptr || mbCreated) return 0;
        mbCreated = true;
        mData = *static_cast<const WebRopeData*>(data);
        mData.fFadeTime = 0.7f;
        if (gpAPIGameObj != nullptr) {
            gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRopeGroupMask);
            gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kRopeGroupId);
            // Undoes the deactivation by Init if that ran first; mbCreated, already set, keeps a
            // later Init from switching the rope off.
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        }
        BXVector3 start, end;
        GetEnds(start, end);
        // Fixed for the rope's life: when the ends move apart the points spread out, but their
        // number stays.
        muiNbPts = PointCountFor((end - start).Length());
        uint32_t texture = smhTextureHandle;
        // A texture named by the record takes the place of the class texture for this rope alone.
        if (mData.uiTextureCRC != 0xFFFFFFFFu && gpAPIResource != nullptr) {
            texture = gpAPIResource->FindResourceFromCRC(kTextureType, mData.uiTextureCRC);
        }
        const float width = mData.fWidth != 0.0f && std::isfinite(mData.fWidth) ? mData.fWidth : smfClassWidth;
        if (gpAPIGraphics != nullptr) {
            // A short stub along the first hundredth of the line creates the web; Refresh below
            // replaces it at once with the full set of points.
            const BUVector3 points[2] = {start, start + (end - start) * 0.01f};
            miWeb = gpAPIGraphics->WebAdd(2, points, width, texture == 0xFFFFFFFFu ? 0u : texture);
        }
        Refresh();
        SetNextState(kState_Stretched);
        return 1;
    }
    case kMsg_WebRopeCut:
        Remove();
        return 1;
    case kMsg_KillWebRopeAtBone: {
        uint32_t bone = 0;
        if (!WrReadWord(data, bone)) return 0;
        // The "no bone" index never matches: a rope between plain objects stays.
        if (bone != PositionHelper::kNoBone &&
            (mData.Start.GetBoneIndex() == bone || mData.End.GetBoneIndex() == bone)) {
            Remove();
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
        // The old bone index belonged to the former object, so it is dropped. A new end bone must
        // be set after this message, not before.
        mData.End.SetObjHandle(object, PositionHelper::kNoBone);
        return BaseLogic::HandleMessage(message, data);
    }
    case kMsg_SetWebRopeTexture:
        // Writes the shared class texture: ropes created later pick it up, while those already
        // drawn keep theirs.
        return WrReadWord(data, smhTextureHandle) ? 1 : 0;
    case kMsg_RopeGetEnd: {
        if (data == nullptr) return 0;
        BXVector3 start, end;
        GetEnds(start, end);
        // Writes exactly three floats, so the sender's buffer must hold 12 bytes.
        std::memcpy(data, &end, sizeof(float) * 3);
        return 1;
    }
    case kMsg_LevelRespawned:
        Remove();
        return BaseLogic::HandleMessage(message, data);
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

void WebRope::UpdateStretched(float) { Refresh(); }

void WebRope::Refresh() {
    // Besides a missing web, this rules out fewer than 2 points, for which the divisor n - 1 below
    // would be 0 or wrap around.
    if (miWeb < 0 || gpAPIGraphics == nullptr || muiNbPts < 2) return;
    BXVector3 start, end;
    GetEnds(start, end);
    BUVector3 points[kMaxWebPts];
    const uint32_t n = std::min(muiNbPts, kMaxWebPts);
    // Spaces the points evenly with both ends included: with 13 points the step is 1/12 and i = 12
    // gives the factor 1, the end itself.
    for (uint32_t i = 0; i < n; ++i) points[i] = start + (end - start) * (float(i) / float(n - 1));
    gpAPIGraphics->WebRefresh(miWeb, int32_t(n), points);
}

void WebRope::Remove() {
    for (WebRopeInstanceInfo& info : smWebRopeInstances) {
        // Frees the limit entry at once for the next rope. A rope made without the limit matches
        // none.
        if (info.hRope == mhSelf) {
            info.hRope = kInvalidGameObjHandle;
            break;
        }
    }
    if (miWeb >= 0 && gpAPIGraphics != nullptr) gpAPIGraphics->WebRemove(miWeb);
    miWeb = -1;
    // Not a state registered here, so UpdateStretched no longer runs for the rope.
    SetNextState(0xFFFF);
    // The template is spared, since killing it would leave CreateRope with nothing to copy.
    if (gpAPIGameObj != nullptr && mhSelf != smhBaseWebRopeHandle) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

GL_LOGIC_FACTORY(WebRope)
