// Ledge-run splines and their moving ledge nodes.
#include "GameAssets/GameLogic/BaseGameplay/WebNode/LedgeRunSpline.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace ParamDescBlocks {

// Runs a spline ledge as two objects of one class, the placed level object and the copy it makes
// of itself in PostInit. IsCopy tells them apart, and most handlers branch on it: the level object
// forwards or answers with its copy's handle, while the copy does the tracking. UpdateLedgeNodePos
// finds the spline point nearest the hero and stores parameter and tangent, which the message
// handlers and HandleGetNodeParamData then hand out. PostInit has to run before the level object
// can name a moving node.
bool LedgeRunSplineArgs::Read(const void* block, LedgeRunSplineArgs& out) {
    // Reset first, so that a missing block leaves the defaults and nothing from an earlier read.
    out = LedgeRunSplineArgs{};
    const ParamFields fields(block);
    if (!fields.Present()) return false;
    out.uiSplineCRC = fields.U32(kOffSpline, WebZipNodeArgs::kNoCRC);
    out.uiLedgeSurfaceType = fields.U32(kOffSurface, 0);
    out.bLeaveAtStart = fields.U32(kOffLeaveStart, 0);
    out.bLeaveAtEnd = fields.U32(kOffLeaveEnd, 0);
    out.bDropOff = fields.U32(kOffDropOff, 0);
    out.bRegisterSource = fields.U32(kOffRegisterSource, 0);
    out.uiSourcePlacement = fields.U32(kOffPlacement, 0);
    return true;
}

}  // namespace ParamDescBlocks

namespace {


// Copies bytes, so the payload pointer needs no alignment. A null payload gives false, which the
// handlers turn into an answer of 0.
bool LrsWriteWord(void* data, uint32_t word) {
    if (data == nullptr) return false;
    std::memcpy(data, &word, sizeof word);
    return true;
}

bool LrsReadWord(const void* data, uint32_t& out) {
    if (data == nullptr) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

}  // namespace

LedgeRunSpline::LedgeRunSpline(void* paramData) : WebZipSpline(paramData) {
    // The result is not needed: without a block the arguments hold their defaults.
    ParamDescBlocks::LedgeRunSplineArgs::Read(paramData, mLedgeArgs);
    if (gpAPIGameObj != nullptr) {
        // Fetched here because IsCopy looks up the CRC of mhOwn and is used from Init onwards.
        mhOwn = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    }
}

LedgeRunSpline::~LedgeRunSpline() = default;

bool LedgeRunSpline::IsCopy() const {
    // A run-time copy has no name CRC. Without the object API the answer is also true, which keeps
    // the object off the level-object paths.
    return gpAPIGameObj == nullptr || gpAPIGameObj->GetGameObjCRC(mhOwn, nullptr) == 0xFFFFFFFFu;
}

void LedgeRunSpline::Init() {
    // A copy knows its level object from the engine until that one tells it.
    if (IsCopy() && mhSourceObj == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        mhSourceObj = gpAPIGameObj->GetSourceGameObj(kGameObjHandle_Self, nullptr);
    }
    WebZipSpline::Init();
}

void LedgeRunSpline::PostInit() {
    WebZipSpline::PostInit();
    // Stops the copy from copying itself in turn, which would never end. It also means that mhCopy
    // gets a value only in a level object.
    if (IsCopy() || gpAPIGameObj == nullptr) return;
    mhSourceObj = mhOwn;
    mhCopy = gpAPIGameObj->Copy(kGameObjHandle_Self, nullptr, nullptr, 0);
    if (mhCopy == kInvalidGameObjHandle) {
        VK_LOG("logic", "ledge-run spline 0x%08X: no moving node", mhOwn);
        return;
    }
    uint32_t source = mhSourceObj;
    // Replaces the source the copy took from the engine in its own Init.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_SetLedgeRunSource, &source);
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    // The sphere centre is the position for placement 0, and also for 1 and 2 when the spline has
    // no nodes.
    BUVector3 at = mvSphereCenter;
    const uint32_t nodes = gpAPIBSpline->GetNodeCount(mhSpline, nullptr);
    if (mLedgeArgs.uiSourcePlacement == 1 && nodes > 0) {
        gpAPIBSpline->GetNodePosition(mhSpline, nullptr, 0, at, nullptr, nullptr);
    } else if (mLedgeArgs.uiSourcePlacement == 2 && nodes > 0) {
        // The check for nodes > 0 matters here, as 0 - 1 would wrap to a huge index. With 5 nodes
        // the last is index 4.
        gpAPIBSpline->GetNodePosition(mhSpline, nullptr, nodes - 1, at, nullptr, nullptr);
    } else if (mLedgeArgs.uiSourcePlacement > 2) {
        // An unknown placement leaves the level object where it was.
        return;
    }
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
}

bool LedgeRunSpline::RegisterWebZipNode(GameObjHandle hNode, GameObjHandle hZone,
                                        const ParamDescBlocks::WebZipNodeArgs* pArgs, const BXVector3* pSphereCenter,
                                        float fRadius) {
    if (mLedgeArgs.bRegisterSource == 0 && !IsCopy()) return false;
    // Calls WebZipNode's version directly, past the immediate base class WebZipSpline.
    return WebZipNode::RegisterWebZipNode(hNode, hZone, pArgs, pSphereCenter, fRadius);
}

void LedgeRunSpline::HandleGetNodeParamData(AnchorParams* out) const {
    if (out == nullptr) return;
    // The base fills the record first; the ledge's values then overwrite some of its fields, so
    // this order must stay.
    WebZipSpline::HandleGetNodeParamData(out);
    out->uiFirstMode = 1;
    out->uiSecondMode = 1;
    out->fFirstTuning = 0.0f;
    if (IsCopy()) out->hPath = mhSpline;
    // The tangent of the last successful update, or zero before the first one.
    out->vVector = mvLedgeTangent;
}

void LedgeRunSpline::Activate(bool bActivate, bool bSilent) {
    // The copy is told first. In the copy itself mhCopy is invalid, so the forwarding ends there.
    if (mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhCopy, nullptr, bActivate ? kMsg_Activate : kMsg_Deactivate, nullptr);
    }
    WebZipNode::Activate(bActivate, bSilent);
}

void LedgeRunSpline::UpdateLedgeNodePos() {
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr || gpAPIGameObj == nullptr) return;
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // Several questions in one frame share one spline search. The initial 0xFFFFFFFF lets the
    // first call through even on frame 0.
    if (frame == muiLastUpdateFrame) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
    const float reach = mfSphereRadius + kFollowMargin;
    // Squares are compared, so no root is needed: with a sphere radius of 10 the reach is 40, and
    // a squared distance of 1600 or more stops here. Written as a negated less-than, the test also
    // stops on NaN. The last parameter and tangent stay as they were.
    if (!((BXVector3(pos) - mvSphereCenter).SquaredLength() < reach * reach)) return;
    BUVector3 nearest = pos, tangent(0.0f, 0.0f, 0.0f);
    const float t = gpAPIBSpline->GetNearestPoint(mhSpline, nullptr, 2, pos, &nearest, &tangent);
    // A parameter that is not finite is stored as 0, so callers are never handed a NaN.
    mfLedgeSplinePos = std::isfinite(t) ? t : 0.0f;
    mvLedgeTangent = tangent;
    // Noted only after a successful search; a call that gave up for want of a hero or for distance
    // can be tried again in the same frame.
    muiLastUpdateFrame = frame;
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &nearest);
}

int32_t LedgeRunSpline::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_GetLedgeNode:
        // The moving node: the copy answers itself, the level object its copy.
        if (data == nullptr) return 0;
        // If the copy could not be made, the level object writes the invalid handle and still
        // answers 1, so the answer alone does not prove that a node exists.
        return LrsWriteWord(data, IsCopy() ? mhOwn : mhCopy) ? 1 : 0;
    case kMsg_GetLedgePosition:
        if (data == nullptr) return 0;
        if (!IsCopy()) {
            // The caller's pointer is passed on, so the copy writes straight into it and its
            // answer becomes this one's.
            return mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr
                       ? gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_GetLedgePosition, data)
                       : 0;
        }
        UpdateLedgeNodePos();
        // Written even if the update gave up, so a distant hero gets the last known parameter and
        // an answer of 1.
        std::memcpy(data, &mfLedgeSplinePos, sizeof mfLedgeSplinePos);
        return 1;
    case kMsg_GetLedgeRunSource:
        return LrsWriteWord(data, mhSourceObj) ? 1 : 0;
    case kMsg_SetLedgeRunSource: {
        uint32_t source = kInvalidGameObjHandle;
        // A null payload leaves the known source untouched.
        if (!LrsReadWord(data, source)) return 0;
        mhSourceObj = source;
        return 1;
    }
    case kMsg_SetNearestToPos:
        // The hero's anchor search refreshes the moving node; a level object placed at an end
        // stays there.
        if (IsCopy()) {
            UpdateLedgeNodePos();
        } else if (mLedgeArgs.uiSourcePlacement == 0) {
            SetNearest(static_cast<const SetNearestToPosData*>(data));
        }
        return 1;
    case kMsg_GetLedgeNodeTangent:
        if (data == nullptr) return 0;
        UpdateLedgeNodePos();
        // Copies three floats, so the caller's buffer must hold 12 bytes.
        std::memcpy(data, &mvLedgeTangent, sizeof(float) * 3);
        return 1;
    case kMsg_SetSpline: {
        // The copy takes the same spline first.
        uint32_t spline = kInvalidGameObjHandle;
        // Checked before anything is forwarded, so a null payload changes neither object and the
        // two keep the same spline.
        if (!LrsReadWord(data, spline)) return 0;
        if (mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_SetSpline, data);
        return WebZipSpline::HandleMessage(message, data);
    }
    case kMsg_SwingAnchorTaken:
        // The taker's word receives the ledge's own surface kind.
        if (data == nullptr) return 0;
        return LrsWriteWord(data, mLedgeArgs.uiLedgeSurfaceType) ? 1 : 0;
    default:
        return WebZipSpline::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(LedgeRunSpline)
