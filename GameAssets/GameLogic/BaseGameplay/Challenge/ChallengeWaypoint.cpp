// ChallengeWaypoint: the challenge goal's path, activation and sense registration.
#include "GameAssets/GameLogic/BaseGameplay/Challenge/ChallengeWaypoint.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Guides the hero to a challenge's goal. Init resolves the handles and measures the path; messages
// and actions then switch the waypoint on and off or replace the path. The path is stored as its
// first point plus the summed length behind it, so a distance query measures only one live leg,
// from the controlled hero to that point. Challenge messages are compared with GameManager's
// current challenge, while actions work without that test. Init must run first, because the sense
// registration and the path both need the own handle it fetches.
GL_LOGIC_FACTORY(ChallengeWaypoint)

namespace {

// Offset 12 is used for three different blocks: the waypoint's own, the set-path action's and the
// geometry's. An offset is only meaningful with the reader of its own block.
constexpr uint32_t kWpOffChallengeId = 12;
constexpr uint32_t kWpOffAutoActivate = 16;
constexpr uint32_t kWpOffSubWaypoints = 20;
constexpr uint32_t kWpOffActionPath = 12;
constexpr uint32_t kWpOffVisualEmitter = 12;
constexpr uint32_t kWpOffVisualBone = 16;
constexpr uint32_t kWpOffVisualAnimation = 20;
constexpr uint32_t kWpObjType = 257;
constexpr uint32_t kWpEmitterType = 259;
constexpr uint32_t kWpAnimationType = 23;
constexpr uint32_t kWpTreeType = 24;
constexpr uint32_t kWpTreeCRC = 0xAC0AE35Eu;
constexpr uint32_t kWpLoopCue = 0x8A289DE7u;
constexpr uint32_t kWpNone = 0xFFFFFFFFu;
constexpr uint32_t kWpNoBone = 255;

// Without the engine interface or a valid handle the result is the origin, so callers get a number
// in every case.
BUVector3 WpPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

float WpBetween(const BUVector3& a, const BUVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

ChallengeWaypoint::ChallengeWaypoint(void* paramData)
    : BaseLogic(0, paramData),
      mhSelf(kInvalidGameObjHandle),
      mhFirst(kInvalidGameObjHandle),
      mfPathLength(0.0f),
      mbVisual(false),
      mhEmitter(kInvalidGameObjHandle),
      muiBone(kWpNoBone),
      muiAnimation(kWpNone),
      muiChallengeId(kWpNone),
      muiAutoActivate(0) {
    const camparams::Reader block(paramData, "ChallengeWaypoint");
    muiChallengeId = block.U32(kWpOffChallengeId, kWpNone);
    muiAutoActivate = block.U32(kWpOffAutoActivate, 0);
}

// Takes the handle out of the sense ability before the object goes. If Init never ran, mhSelf is
// still invalid and Sense returns without sending.
ChallengeWaypoint::~ChallengeWaypoint() { Sense(kMsg_UnregisterVelkarSenseHandle); }

void ChallengeWaypoint::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    // The real handle is kept because the sense ability receives it in messages, where it must
    // name this object and not whoever is handling the message.
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    // The waypoint starts inactive and waits for its challenge to start or for an activate action.
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // The geometry's own block describes the look when it carries the waypoint's identifier.
    const GLParamBlock* visual = nullptr;
    if (gpAPI3dObj != nullptr && gpAPIResource != nullptr) {
        const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
        if (geometry != kInvalidResourceHandle) visual = gpAPIResource->GetParamBlock(geometry);
    }
    // The reader is built on null when no geometry block was found, so validity is asked before
    // the identifier at offset 4 is compared.
    const camparams::Reader look(visual != nullptr ? visual->GetData() : nullptr, "ChallengeWaypoint");
    mbVisual = look.Valid() && look.U32(4, 0) == kVisualBlockId;
    if (mbVisual) {
        mhEmitter = gpAPIGameObj->FindGameObjFromCRC(kWpEmitterType, look.U32(kWpOffVisualEmitter, kWpNone));
        if (gpAPI3dObj != nullptr) muiBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, look.U32(kWpOffVisualBone, kWpNone));
        // gpAPIResource needs no test here: the identifier can only have matched in a block that
        // was fetched through it.
        muiAnimation = gpAPIResource->FindResourceFromCRC(kWpAnimationType, look.U32(kWpOffVisualAnimation, kWpNone));
        if (gpAPIAnimation != nullptr) {
            gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kWpTreeType, kWpTreeCRC));
        }
    }
    PathFromBlock();
}

// Runs in Init and again on a level respawn, which brings back the block's path after an action
// has replaced it.
void ChallengeWaypoint::PathFromBlock() {
    const camparams::Reader block(GetParamData(), "ChallengeWaypoint");
    uint32_t crcs[kMaxSubWaypoints];
    const uint32_t n = fxlogic::CrcList(block, GetParamData(), kWpOffSubWaypoints, kMaxSubWaypoints, crcs);
    ComputePath(crcs, n);
}

// The list order is the walking order and the waypoint itself is the last point. With
// sub-waypoints at (0,0,0) and (3,4,0) and the waypoint at (3,4,10), the first point is (0,0,0)
// and the length is 5 + 10 = 15.
void ChallengeWaypoint::ComputePath(const uint32_t* crcs, uint32_t count) {
    mfPathLength = 0.0f;
    // Set before any lookup, so an empty list, or one whose names are all unknown, leaves a direct
    // path of length 0 to the waypoint.
    mhFirst = mhSelf;
    if (count == 0 || gpAPIGameObj == nullptr) return;
    GameObjHandle previous = kInvalidGameObjHandle;
    for (uint32_t i = 0; i < count; ++i) {
        const GameObjHandle point = gpAPIGameObj->FindGameObjFromCRC(kWpObjType, crcs[i]);
        // An unknown name is left out and the next leg joins the points on either side of it.
        if (point == kInvalidGameObjHandle) continue;
        if (previous == kInvalidGameObjHandle) {
            mhFirst = point;
        } else {
            mfPathLength += WpBetween(WpPosOf(previous), WpPosOf(point));
        }
        previous = point;
    }
    // The closing leg to the waypoint; with a single sub-waypoint it is the whole length.
    if (previous != kInvalidGameObjHandle) mfPathLength += WpBetween(WpPosOf(previous), WpPosOf(mhSelf));
}

// The hero's leg leads to the first point wherever the hero stands. A hero 7 m from that point
// with a stored length of 15 gets 22. The stored part dates from the last ComputePath and does not
// follow points that move later.
float ChallengeWaypoint::Distance() const {
    return WpBetween(WpPosOf(PlayerData::GetObjControlled()), WpPosOf(mhFirst)) + mfPathLength;
}

bool ChallengeWaypoint::OwnChallenge() const { return GameManager::smuiCurrentChallenge == muiChallengeId; }

// Registering sends the full structure, with colour and range left at their zero defaults; any
// other message carries just the handle. The sense object is looked up on each call, and nothing
// is sent while there is none.
void ChallengeWaypoint::Sense(uint32_t message) {
    const GameObjHandle sense = PlayerData::GetSenseObject(PlayerData::kControlledHero);
    if (sense == kInvalidGameObjHandle || gpAPILogic == nullptr || mhSelf == kInvalidGameObjHandle) return;
    if (message == kMsg_RegisterVelkarSenseObject) {
        RegisterVelkarSenseData r;
        r.hObject = mhSelf;
        r.ucUseOwnRange = 1;
        r.ucHUDObjective = 1;
        r.uiType = kSenseType;
        gpAPILogic->SendMessage(sense, nullptr, message, &r);
        return;
    }
    GameObjHandle self = mhSelf;
    gpAPILogic->SendMessage(sense, nullptr, message, &self);
}

void ChallengeWaypoint::Activate() {
    if (muiAnimation != kWpNone) fxlogic::PlayOwnCue(kWpLoopCue, muiAnimation, 1);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    Sense(kMsg_RegisterVelkarSenseObject);
    // The emitter is valid only when the geometry block named one that was found, so a waypoint
    // without a visual block skips the effect. The effect starts at the bone's world position,
    // directed along its at axis.
    if (mhEmitter != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        BUVector3 side, up, at, pos;
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiBone, &side, &up, &at, &pos);
        FXUtil::StartFxEventPosInWorldThreadSafe(mhEmitter, &pos, nullptr, &at, true, false, nullptr);
    }
    VK_LOG("reminder", "F%u waypoint %s on", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
}

void ChallengeWaypoint::Deactivate() {
    Sense(kMsg_UnregisterVelkarSenseHandle);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    if (muiAnimation != kWpNone && gpAPIAnimation != nullptr) {
        AnimCueGetParams cue;
        cue.uiId = kWpLoopCue;
        gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, cue);
    }
    // The emitter is a separate object that may already have been killed, so this is checked
    // before the message is posted to it.
    if (mhEmitter != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr &&
        !gpAPIGameObj->IsKilled(mhEmitter, nullptr)) {
        gpAPILogic->PostMessage(mhEmitter, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhEmitter = kInvalidGameObjHandle;
    VK_LOG("reminder", "F%u waypoint %s off", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
}

int32_t ChallengeWaypoint::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_WaypointActivate: Activate(); return 1;
        case kAction_WaypointDeactivate: Deactivate(); return 1;
        case kAction_WaypointSetPath: {
            const camparams::Reader block(data->pAction, "ChallengeWaypoint");
            uint32_t crcs[kMaxSubWaypoints];
            // The argument is evaluated before the call, so the array is filled by the time
            // ComputePath reads it. This path lasts until another action or a level respawn.
            ComputePath(crcs, fxlogic::CrcList(block, data->pAction, kWpOffActionPath, kMaxSubWaypoints, crcs));
            return 1;
        }
        default: return 0;
    }
}

// The three waypoint messages are consumed with 1 even when another challenge is current; a level
// respawn is handled here and still goes on to the base class.
int32_t ChallengeWaypoint::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_WaypointChallengeStarted:
            if (OwnChallenge() && muiAutoActivate != 0) Activate();
            return 1;
        case kMsg_WaypointChallengeEnded:
            if (OwnChallenge()) Deactivate();
            return 1;
        case kMsg_WaypointDistance: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
            // A message of unknown size is accepted, but one known to be shorter than a float is
            // not, since four bytes are read and written back.
            if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(float)) || !OwnChallenge()) return 1;
            float in = 0.0f;
            std::memcpy(&in, data, sizeof in);
            const float d = Distance();
            // The caller's float gathers the smallest distance over the waypoints asked: holding
            // 50, it becomes 22 here, and a later waypoint at 30 leaves it. NaN is tested
            // separately because every comparison with it is false and it would otherwise stay.
            if (d < in || std::isnan(in)) std::memcpy(data, &d, sizeof d);
            VK_LOG("reminder", "F%u waypoint %s distance %.2f", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, double(d));
            return 1;
        }
        case kMsg_LevelRespawned:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            PathFromBlock();
            break;
        default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}
