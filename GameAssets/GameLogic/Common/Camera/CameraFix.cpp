// The fixed camera.
#include "GameAssets/GameLogic/Common/Camera/CameraFix.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Holds, aims or shifts its own object according to a mode word in the parameter block. UpdateInfo
// reads the block into members, EnterActive picks target, bone and anchor, and UpdateActive
// re-reads the pose and hands over to UpdateFixPosOri, which writes the object. The flag
// mbTargetLost ties these together: ResolveTarget sets it, UpdateInfo clears it, and UpdateActive
// stops moving the camera while it is set. A field of view requested in EnterActive is withdrawn
// by ClearFov on exit or unregistration.
constexpr uint32_t kFixAnyType = 264;
constexpr uint32_t kFixNone = 0xFFFFFFFFu;
constexpr float kFixDegToRad = 0.017453292f;

// Without the game object API nothing can be proved alive, so each handle then counts as killed.
bool FixKilled(GameObjHandle h) { return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

}  // namespace

// The mode starts as kMode_Unread, which UpdateFixPosOri ignores just like kMode_Still, so the
// object is not moved before UpdateInfo has read the block.
CameraFix::CameraFix(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      muiFovPriority(Enums::kCameraPriority_None),
      mhFovLens(kInvalidGameObjHandle),
      mFixedOri(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mvFixedPos(kFarAway, kFarAway, kFarAway),
      mvWantedUp(0.0f, 1.0f, 0.0f),
      muiMode(kMode_Unread),
      mhTarget(kInvalidGameObjHandle),
      muiTargetBone(movecam::kNoBone),
      mbTargetLost(false),
      mbLostLogged(false) {
    muiDefaultTransitionType = Enums::kCameraTransition_Linear;
    muiTransitionTypeOut = Enums::kCameraTransition_Linear;
}

CameraFix::~CameraFix() = default;

void CameraFix::Init() { BaseCameraControllerVK3380::Init(); }

// Both 0 and 0xFFFFFFFF mean that no target is named; a block without the field yields the latter
// through the default.
bool CameraFix::NamesTarget() const {
    const uint32_t crc = camparams::Reader(GetParamData()).U32(96, kFixNone);
    return crc != 0 && crc != kFixNone;
}

void CameraFix::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    muiMode = params.U32(80, kMode_Still);
    mvWantedUp = params.Vec(84, BXVector3(0.0f, 1.0f, 0.0f));
    // Normalising a near-zero or non-finite vector would spread bad numbers into the look matrix,
    // so a unit axis replaces it.
    if (!std::isfinite(mvWantedUp.x) || !std::isfinite(mvWantedUp.y) || !std::isfinite(mvWantedUp.z) ||
        mvWantedUp.Length() <= 1e-6f) {
        mvWantedUp = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        mvWantedUp.Normalize();
    }
    mbTargetLost = false;
    mvTargetOffset = params.Vec(100, BXVector3());
    if (!std::isfinite(mvTargetOffset.x) || !std::isfinite(mvTargetOffset.y) || !std::isfinite(mvTargetOffset.z)) {
        mvTargetOffset = BXVector3();
    }
    ReadTargetPose(mFixedOri, mvFixedPos);
    mvPoiOffset = BXVector3(0.0f, 1.0f, 0.0f);
}

GameObjHandle CameraFix::ResolveTarget() {
    if (!NamesTarget()) return kInvalidGameObjHandle;
    const uint32_t crc = camparams::Reader(GetParamData()).U32(96, kFixNone);
    GameObjHandle target = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kFixAnyType, crc) : kInvalidGameObjHandle;
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // The answer starts as the target itself, so an object that leaves the message unanswered
        // stays the target.
        GameObjHandle answer = target;
        gpAPILogic->SendMessage(target, nullptr, kMsg_GetSpawnedObject, &answer);
        target = answer;
    }
    // The flag is only raised here; a later success does not lower it, so callers that merely
    // probe must restore it themselves.
    if (target == kInvalidGameObjHandle) mbTargetLost = true;
    return target;
}

int32_t CameraFix::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_CameraCanRegister) return BaseCameraControllerVK3380::HandleMessage(message, data);
    uint8_t allowed = 1;
    if (NamesTarget()) {
        // The registration query must not change the camera's state, so the flag that
        // ResolveTarget may raise is put back afterwards.
        const bool lost = mbTargetLost;
        const GameObjHandle target = ResolveTarget();
        mbTargetLost = lost;
        if (FixKilled(target)) allowed = 0;
    }
    if (data != nullptr) *static_cast<uint8_t*>(data) = allowed;
    return 1;
}

void CameraFix::EnterActive() {
    bool lost = false;
    if (NamesTarget()) {
        mhTarget = ResolveTarget();
        // Kept in a local across the base call and written back after it, so that a reset during
        // that call, such as the one UpdateInfo makes, cannot hide a missing target.
        lost = mbTargetLost;
    } else {
        mhTarget = kInvalidGameObjHandle;
    }
    const uint32_t boneCRC = camparams::Reader(GetParamData()).U32(112, kFixNone);
    muiTargetBone = (boneCRC == kFixNone || mhTarget == kInvalidGameObjHandle || gpAPI3dObj == nullptr)
                        ? movecam::kNoBone
                        : gpAPI3dObj->FindBoneIndexFromCRC(mhTarget, nullptr, boneCRC);
    // Without a target the hero becomes the anchor. Anchor and bone are set before the base class
    // enters its active state.
    mhAnchor = mhTarget != kInvalidGameObjHandle ? mhTarget : movecam::ControlledPlayer();
    muiAnchorBone = muiTargetBone;
    mbLostLogged = false;
    BaseCameraControllerVK3380::EnterActive();
    mbTargetLost = lost;
    const camparams::Reader params(GetParamData());
    // The word at 116 wins over the one at 120: with both set, the pose comes from ReadTargetPose
    // and the current view is not consulted.
    if (params.U32(116, 0) != 0) {
        ReadTargetPose(mFixedOri, mvFixedPos);
        mvAnchorPos = mvFixedPos;
    } else if (params.U32(120, 0) != 0 && mpActivity != nullptr && mpActivity->pViewOri != nullptr && mpActivity->pViewPos != nullptr) {
        mFixedOri = *mpActivity->pViewOri;
        mvFixedPos = *mpActivity->pViewPos;
        mAnchorHelper.GetTruePos(mvAnchorPos);
    }
    // Places the object at once with a zero time step, so that the pose is in force before the
    // first UpdateActive.
    UpdateFixPosOri(0.0f);
    // The block holds degrees: 60 becomes about 1.047 radians. Zero, negative or missing values
    // leave the lens alone, and muiFovPriority then stays at None.
    const float fov = movecam::Finite(params.F32(124, 0.0f)) * kFixDegToRad;
    if (fov > 0.0f && mpActivity != nullptr) {
        // Priority and lens are remembered because ClearFov must name the same pair later, when
        // mpActivity may no longer supply it.
        muiFovPriority = mpActivity->uiPriority;
        mhFovLens = mpActivity->hRenderCamera;
        const float blend = movecam::Finite(params.F32(128, 0.0f));
        CamPropertiesManager::SetPropertyValue(mpActivity->hRenderCamera, kCamProperty_FOV, fov, muiFovPriority, blend, blend,
                                               3.4028235e38f);
    }
}

void CameraFix::UpdateActive(float dt) {
    // The anchor is tested rather than mhTarget, so a camera that follows the hero also stops when
    // the hero is killed or absent.
    if (mbTargetLost || FixKilled(mhAnchor)) {
        // The log line and the unregister request go out once per activation; EnterActive rearms
        // them. Later frames just leave the pose frozen.
        if (!mbLostLogged) {
            VK_LOG("camera", "F%u %s target lost", camlog::Frame(), camlog::Name(mhSelf).szText);
            mbLostLogged = true;
            RegisterCamData record;
            record.hCamera = mhSelf;
            CameraManager::SendOrPost(ManagerOfUniverse(muiUniverse), kMsg_UnregisterCamera, &record, sizeof record);
        }
        return;
    }
    BaseCameraControllerVK3380::UpdateActive(dt);
    ReadTargetPose(mFixedOri, mvFixedPos);
    UpdateFixPosOri(dt);
}

void CameraFix::UpdateFixPosOri(float dt) {
    if (gpAPIGameObj == nullptr) return;
    BXVector3 p;
    mAnchorHelper.GetPos(p);
    if (muiMode == kMode_Look) {
        // The offset is added in world axes here, while follow mode applies it along the camera's
        // fixed axes.
        BXVector3 d = p + mvTargetOffset - mvFixedPos;
        // With the camera exactly on the look point there is no direction to normalise, so it
        // faces world z.
        if (d.Length() <= 1e-6f) {
            d = BXVector3(0.0f, 0.0f, 1.0f);
        } else {
            d.Normalize();
        }
        BXMatrix3 ori;
        ori.FromAtAndWantedUp(d, mvWantedUp);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &ori.row[2], &mvFixedPos);
    } else if (muiMode == kMode_Follow) {
        // With identity axes, an anchor at (5, 0, 5) and an offset of (0, 3, -4) give a camera at
        // (5, 3, 1).
        BXVector3 c = p + mFixedOri.row[0] * mvTargetOffset.x + mFixedOri.row[1] * mvTargetOffset.y +
                      mFixedOri.row[2] * mvTargetOffset.z;
        BXVector3 anchorY(0.0f, 1.0f, 0.0f);
        if (mhAnchor != kInvalidGameObjHandle) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, &anchorY, nullptr, nullptr);
        // The anchor's own up axis lifts the start of the collision test, so it tilts with the
        // anchor. World up stands in when there is no anchor.
        mvPoiOffset = anchorY;
        // The position goes in by reference, so this must come before SetPos for a correction to
        // take effect.
        HandlePhysicCollision(dt, 2.0f, p + mvPoiOffset, c, mfUnknown);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mFixedOri.row[1], &mFixedOri.row[2], &c);
    }
}

void CameraFix::HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos, float& ratio) {
    // In the other modes the camera does not travel with the anchor, so a collision call from
    // anywhere leaves the position and the ratio untouched.
    if (muiMode != kMode_Follow) return;
    BaseCameraControllerVK3380::HandlePhysicCollision(dt, rate, from, pos, ratio);
}

void CameraFix::ClearFov() {
    // A priority below None marks a request in force. Resetting it afterwards makes a second call
    // harmless, which matters because exit and unregistration both come here.
    if (muiFovPriority >= Enums::kCameraPriority_None) return;
    CamPropertiesManager::ClearPropertyValue(mhFovLens, kCamProperty_FOV, muiFovPriority);
    muiFovPriority = Enums::kCameraPriority_None;
}

void CameraFix::ExitActive() {
    ClearFov();
    BaseCameraControllerVK3380::ExitActive();
}

void CameraFix::OnUnregistered() {
    BaseCameraControllerVK3380::OnUnregistered();
    ClearFov();
}

GL_LOGIC_FACTORY(CameraFix)
