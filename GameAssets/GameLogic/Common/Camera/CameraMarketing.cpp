// The marketing camera.
#include "GameAssets/GameLogic/Common/Camera/CameraMarketing.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Holds a captured view at a fixed offset from the controlled player. A register message turns
// capturing on and offers the camera to the manager; on activation AttachToTarget breaks the
// current view down into three offsets and three angles, and UpdatePosAndOri rebuilds the view
// from them on each update. The anchor's orientation is frozen in mAttachFrame on entry, so the
// camera follows the player's movement but not later turns.
CameraMarketing::CameraMarketing(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mAttachFrame(0, 0, 0, 0, 0, 0, 0, 0, 0),
      mAnchorOri(0, 0, 0, 0, 0, 0, 0, 0, 0),
      mfOffsetSide(0.0f), mfOffsetUp(0.0f), mfOffsetAt(0.0f),
      mfYaw(0.0f), mfPitch(0.0f), mfRoll(0.0f),
      mucFlags(0) {
    // A marketing camera placed in a level removes itself at once.
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        VK_LOG("camera", "F%u %s killed in construction", camlog::Frame(), camlog::Name(self).szText);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
    mucFlags = uint8_t(mucFlags & ~(kFlag_Capture | kFlag_Option));
}

CameraMarketing::~CameraMarketing() = default;

// Calls BaseCameraController directly and so passes over the Init of BaseCameraControllerVK3380.
void CameraMarketing::Init() { BaseCameraController::Init(); }

void CameraMarketing::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    // The controlled universe's hero (a killed one counts as none).
    mhAnchor = movecam::ControlledPlayer();
    muiAnchorBone = movecam::kNoBone;
    mvPoiOffset = BXVector3();
}

int32_t CameraMarketing::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_MarketingCameraRegister) {
        // Nothing in this class clears the flag after construction, so later activations capture
        // the view afresh too.
        mucFlags = uint8_t(mucFlags | kFlag_Capture);
        RegisterCamData record;
        record.Set(mhSelf, kPriority, kLayer, 0, 0.0f, 0, 0.0f, 0, 0);
        // Starts at 0, so without an answer the camera is not registered.
        uint8_t allowed = 0;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_CameraCanRegister, &allowed);
        if (allowed != 0) CameraManager::SendOrPost(ManagerOfUniverse(PlayerData::kControlledHero), kMsg_RegisterCamera, &record, sizeof record);
        return 1;
    }
    if (message == kMsg_MarketingCameraUnregister) {
        RegisterCamData record;
        record.hCamera = mhSelf;
        CameraManager::SendOrPost(ManagerOfUniverse(PlayerData::kControlledHero), kMsg_UnregisterCamera, &record, sizeof record);
        return 1;
    }
    if (message == kMsg_MarketingCameraSetOption) {
        // Kept, read by nothing.
        if (data == nullptr) return 1;
        const bool on = (*static_cast<const uint8_t*>(data) & 1) != 0;
        mucFlags = on ? uint8_t(mucFlags | kFlag_Option) : uint8_t(mucFlags & ~kFlag_Option);
        return 1;
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

namespace {

// Yaw about the frame's up; pitch about the side axis once yawed; roll about the at axis once
// pitched (each measured in the frame turned by the angles before it, so any view is rebuilt).
void MarketingTurn(const BXMatrix3& frame, float yaw, float pitch, float roll, BXVector3& side, BXVector3& up, BXVector3& at) {
    at = frame.row[2];
    at.Rotate(frame.row[1], yaw);
    side = frame.row[0];
    // The side axis must be yawed before the pitch below turns about it. Up is derived last from
    // the other two, which keeps the three perpendicular.
    side.Rotate(frame.row[1], yaw);
    at.Rotate(side, pitch);
    side.Rotate(at, roll);
    up = at.Cross(side);
}

}  // namespace

void CameraMarketing::AttachToTarget() {
    // Taken even when no view is captured; offsets and angles then keep their earlier values, zero
    // at first.
    mAttachFrame = mAnchorOri;
    if ((mucFlags & kFlag_Capture) == 0 || mpActivity == nullptr || mpActivity->pViewOri == nullptr || mpActivity->pViewPos == nullptr) return;
    const BXMatrix3& v = *mpActivity->pViewOri;
    const BXVector3 e = *mpActivity->pViewPos - mvAnchorPosition;
    // Dot products along the view's own axes: a view 3 units behind the anchor gives 0, 0 and -3,
    // and UpdatePosAndOri adds them back along the rebuilt axes.
    mfOffsetSide = e * v.row[0];
    mfOffsetUp = e * v.row[1];
    mfOffsetAt = e * v.row[2];
    BXVector3 side, up, at;
    mfYaw = MathUtil::Get2DVectorAngle(v.row[2], mAttachFrame.row[2], mAttachFrame.row[1]);
    // Each angle is measured in the frame turned by those already found, with the missing ones at
    // 0, so yaw, pitch and roll must be solved in this order.
    MarketingTurn(mAttachFrame, mfYaw, 0.0f, 0.0f, side, up, at);
    mfPitch = MathUtil::Get2DVectorAngle(v.row[2], at, side);
    MarketingTurn(mAttachFrame, mfYaw, mfPitch, 0.0f, side, up, at);
    mfRoll = MathUtil::Get2DVectorAngle(v.row[1], up, at);
    VK_LOG("camera", "F%u %s captured view", camlog::Frame(), camlog::Name(mhSelf).szText);
}

void CameraMarketing::UpdatePosAndOri() {
    MarketingTurn(mAttachFrame, mfYaw, mfPitch, mfRoll, mvCameraSide, mvCameraUp, mvCameraAt);
    mvCameraPos = mvAnchorPosition + mvCameraSide * mfOffsetSide + mvCameraUp * mfOffsetUp + mvCameraAt * mfOffsetAt;
}

void CameraMarketing::EnterActive() {
    BaseCameraController::EnterActive();
    // AttachToTarget measures against this anchor pose, so it has to be fetched first. Rebuilding
    // right after the capture reproduces the captured view, and the camera starts without a jump.
    GetAnchorPosOri(mvAnchorPosition, mAnchorOri);
    AttachToTarget();
    UpdatePosAndOri();
    BaseCameraController::HandlePhysicCollision(0.0f, 1.0f, mvAnchorPosition, mvCameraPos, mfUnknown);
}

void CameraMarketing::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    GetAnchorPosOri(mvAnchorPosition, mAnchorOri);
    // Rebuilt from the stored offsets on each update, so a collision correction to the position
    // does not build up.
    UpdatePosAndOri();
    BaseCameraController::HandlePhysicCollision(dt, 1.0f, mvAnchorPosition, mvCameraPos, mfUnknown);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mvCameraUp, &mvCameraAt, &mvCameraPos);
}

void CameraMarketing::ExitActive() {
    BaseCameraController::ExitActive();
    // With a zero frame the rebuilt axes would be zero as well, so UpdatePosAndOri is meaningful
    // only between EnterActive and ExitActive.
    mAttachFrame = BXMatrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
}

GL_LOGIC_FACTORY(CameraMarketing)
