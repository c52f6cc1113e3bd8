// Ledge-run splines and their moving ledge nodes.
#include "GameAssets/GameLogic/Common/GameplayObjects/LedgeRunSpline.h"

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

// Keeps a web-zip node on the point of a spline nearest to the controlled hero. One class plays
// two parts, told apart by IsCopy: the object placed in the level makes one copy of itself in
// PostInit, and that copy is the node that moves. The level object passes activation, position
// questions and spline changes on to the copy. The copy has no update of its own here; it moves
// when a message asks for its position, at most once per frame count. InitSpline must have run
// before registration, which uses the sphere it stores.
bool LedgeRunSplineArgs::Read(const void* block, LedgeRunSplineArgs& out) {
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

// The hero's anchor search asks spline nodes to move to their best point (its record is the
// hero's; a moving ledge node only needs the question).
constexpr uint32_t kLrsMsg_SetNearestToPos = 0x140BB4ECu;

// Copies through memcpy, so the payload needs no alignment. With null data nothing is written and
// the handlers turn the false into an answer of 0.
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

LedgeRunSpline::LedgeRunSpline(void* paramData) : WebZipNode(paramData) {
    ParamDescBlocks::LedgeRunSplineArgs::Read(paramData, mLedgeArgs);
    if (gpAPIGameObj != nullptr) {
        // The concrete handle is kept because it is later given to others, as the answer to
        // kMsg_GetLedgeNode and as the source object.
        mhOwn = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    }
}

LedgeRunSpline::~LedgeRunSpline() = default;

// A run-time copy has no name CRC and reads as 0xFFFFFFFF, so an object placed in the level needs
// a CRC to count as the source. Without the object API the answer is true, which also keeps
// PostInit from copying.
bool LedgeRunSpline::IsCopy() const {
    return gpAPIGameObj == nullptr || gpAPIGameObj->GetGameObjCRC(mhOwn, nullptr) == 0xFFFFFFFFu;
}

void LedgeRunSpline::InitSpline() {
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    float radius = 0.0f;
    gpAPIBSpline->GetBSphere(mhSpline, nullptr, &centre, &radius);
    mvSphereCenter = centre;
    // A NaN radius would make every distance test in UpdateLedgeNodePos fail; with 0 the node
    // still follows within kFollowMargin.
    mfSphereRadius = std::isfinite(radius) ? radius : 0.0f;
    const BUVector3 pos = mvSphereCenter;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
}

void LedgeRunSpline::Init() {
    mhSpline = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr && mLedgeArgs.uiSplineCRC != ParamDescBlocks::WebZipNodeArgs::kNoCRC) {
        mhSpline = gpAPIGameObj->FindGameObjFromCRC(kGOType_Spline, mLedgeArgs.uiSplineCRC);
    }
    // A missing spline is only logged. The object carries on as a node, and UpdateLedgeNodePos
    // returns early for it.
    if (mhSpline == kInvalidGameObjHandle) {
        VK_LOG("logic", "ledge-run spline 0x%08X: no spline 0x%08X", mhOwn, mLedgeArgs.uiSplineCRC);
    }
    // Must come before WebZipNode::Init, because RegisterWebZipNode hands on the sphere set here.
    InitSpline();
    // A copy knows its level object from the engine until that one tells it.
    if (IsCopy() && mhSourceObj == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        mhSourceObj = gpAPIGameObj->GetSourceGameObj(kGameObjHandle_Self, nullptr);
    }
    // The node registers itself when active (deferred to the main thread).
    WebZipNode::Init();
}

void LedgeRunSpline::PostInit() {
    WebZipNode::PostInit();
    // Stops the chain: a copy that got past this line would make a copy of itself in turn.
    if (IsCopy() || gpAPIGameObj == nullptr) return;
    mhSourceObj = mhOwn;
    mhCopy = gpAPIGameObj->Copy(kGameObjHandle_Self, nullptr, nullptr, 0);
    if (mhCopy == kInvalidGameObjHandle) {
        VK_LOG("logic", "ledge-run spline 0x%08X: no moving node", mhOwn);
        return;
    }
    // Replaces the source the copy took from the engine in its own Init with this object's handle.
    uint32_t source = mhSourceObj;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_SetLedgeRunSource, &source);
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    // The sphere centre serves placement 0 and also a spline without nodes. Placement 1 takes the
    // first node and 2 the last, so with 8 nodes placement 2 reads node 7. A value above 2 returns
    // and leaves the object where InitSpline put it.
    BUVector3 at = mvSphereCenter;
    const uint32_t nodes = gpAPIBSpline->GetNodeCount(mhSpline, nullptr);
    if (mLedgeArgs.uiSourcePlacement == 1 && nodes > 0) {
        gpAPIBSpline->GetNodePosition(mhSpline, nullptr, 0, at, nullptr, nullptr);
    } else if (mLedgeArgs.uiSourcePlacement == 2 && nodes > 0) {
        gpAPIBSpline->GetNodePosition(mhSpline, nullptr, nodes - 1, at, nullptr, nullptr);
    } else if (mLedgeArgs.uiSourcePlacement > 2) {
        return;
    }
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
}

bool LedgeRunSpline::RegisterWebZipNode(GameObjHandle hNode, GameObjHandle hZone,
                                        const ParamDescBlocks::WebZipNodeArgs* pArgs, const BXVector3*, float) {
    // The copy may always register, the level object only when its block asks for it. The caller's
    // position and radius are ignored in favour of the spline's sphere, so the entry covers the
    // whole spline wherever the node stands.
    if (mLedgeArgs.bRegisterSource == 0 && !IsCopy()) return false;
    return WebZipNode::RegisterWebZipNode(hNode, hZone, pArgs, &mvSphereCenter, mfSphereRadius);
}

void LedgeRunSpline::HandleGetNodeParamData(AnchorParams* out) const {
    if (out == nullptr) return;
    // The base fills the record first; the ledge values below then overwrite its fields, so the
    // order matters.
    WebZipNode::HandleGetNodeParamData(out);
    out->uiFirstMode = 1;
    out->uiSecondMode = 1;
    out->fFirstTuning = 0.0f;
    if (IsCopy()) out->hPath = mhSpline;
    out->vVector = mvLedgeTangent;
}

void LedgeRunSpline::Activate(bool bActivate, bool bSilent) {
    // On the copy mhCopy stays invalid, since PostInit returns before setting it, so the message
    // goes no further.
    if (mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhCopy, nullptr, bActivate ? kMsg_Activate : kMsg_Deactivate, nullptr);
    }
    WebZipNode::Activate(bActivate, bSilent);
}

void LedgeRunSpline::UpdateLedgeNodePos() {
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr || gpAPIGameObj == nullptr) return;
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // Several questions in one frame share a single spline search.
    if (frame == muiLastUpdateFrame) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
    const float reach = mfSphereRadius + kFollowMargin;
    // Compares squares to spare a root. Written as a negated "less than", it also returns when the
    // distance is NaN; a hero exactly at the reach is not followed.
    if (!((BXVector3(pos) - mvSphereCenter).SquaredLength() < reach * reach)) return;
    BUVector3 nearest = pos, tangent(0.0f, 0.0f, 0.0f);
    const float t = gpAPIBSpline->GetNearestPoint(mhSpline, nullptr, 2, pos, &nearest, &tangent);
    mfLedgeSplinePos = std::isfinite(t) ? t : 0.0f;
    mvLedgeTangent = tangent;
    // Stamped only after a full update, so a call that found no hero, or one out of reach, does
    // not block a later try in the same frame.
    muiLastUpdateFrame = frame;
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &nearest);
}

int32_t LedgeRunSpline::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_GetLedgeNode:
        // The moving node: the copy answers itself, the level object its copy.
        if (data == nullptr) return 0;
        return LrsWriteWord(data, IsCopy() ? mhOwn : mhCopy) ? 1 : 0;
    case kMsg_GetLedgePosition:
        if (data == nullptr) return 0;
        if (!IsCopy()) {
            return mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr
                       ? gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_GetLedgePosition, data)
                       : 0;
        }
        // Moves the node before answering. If the update returns early, the last stored spline
        // position is given and the answer is still 1.
        UpdateLedgeNodePos();
        std::memcpy(data, &mfLedgeSplinePos, sizeof mfLedgeSplinePos);
        return 1;
    case kMsg_GetLedgeRunSource:
        return LrsWriteWord(data, mhSourceObj) ? 1 : 0;
    case kMsg_SetLedgeRunSource: {
        uint32_t source = kInvalidGameObjHandle;
        if (!LrsReadWord(data, source)) return 0;
        mhSourceObj = source;
        return 1;
    }
    case kLrsMsg_SetNearestToPos:
        // The hero's anchor search refreshes the moving node.
        if (IsCopy()) UpdateLedgeNodePos();
        return 1;
    case kMsg_SetSpline: {
        // The copy takes the same spline first.
        uint32_t spline = kInvalidGameObjHandle;
        // Read before anything is passed on, so null data changes neither the copy nor this
        // object.
        if (!LrsReadWord(data, spline)) return 0;
        if (mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_SetSpline, data);
        mhSpline = spline;
        InitSpline();
        return 1;
    }
    case kMsg_SwingAnchorTaken:
        // The taker's word receives the ledge's own surface kind.
        if (data == nullptr) return 0;
        return LrsWriteWord(data, mLedgeArgs.uiLedgeSurfaceType) ? 1 : 0;
    default:
        return WebZipNode::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(LedgeRunSpline)
