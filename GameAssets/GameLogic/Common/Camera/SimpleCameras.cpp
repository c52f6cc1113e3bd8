// The small camera controllers.
#include "GameAssets/GameLogic/Common/Camera/SimpleCameras.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Drives five camera controllers; four write the pose of the camera's own object on each active
// update, while the end-cutscene camera takes a pose once and then waits to be released. Small
// helpers find the player, read poses and send messages to the manager named in mpActivity.
// UpdateInfo sets up the anchor, partly from the parameter block read by byte offset, and the
// later updates use it. The shoulder camera replaces only the pose calculation of Camera3rd, and
// the picture-in-picture camera turns the pose that is there after the Camera3rd update.
constexpr uint32_t kAnyObjType = 264;
constexpr uint32_t kNoBone = 255;

// The controlled player's object; -1 when none or killed.
GameObjHandle ControlledPlayer() {
    const GameObjHandle h = PlayerData::GetObjControlled();
    // One invalid value covers both an absent and a killed player, so callers can hand the result
    // to BonePose without a test of their own.
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr)) return kInvalidGameObjHandle;
    return h;
}

// The world pose of an object's bone, or of the object itself for bone 255.
bool BonePose(GameObjHandle h, uint32_t bone, BXVector3* up, BXVector3* at, BXVector3* pos) {
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
    // A missing 3D object interface also falls back to the object's pose, so a true result does
    // not prove that the bone itself was read.
    if (bone == kNoBone || gpAPI3dObj == nullptr) {
        gpAPIGameObj->GetPos(h, nullptr, nullptr, up, at, pos);
    } else {
        gpAPI3dObj->BoneGetWorldPos(h, nullptr, bone, nullptr, up, at, pos);
    }
    return true;
}

// Drops the message when there is no activity or the activity has no manager, so callers may pass
// mpActivity unchecked.
void SendToManager(const CameraActivityData* activity, uint32_t message, void* data) {
    if (activity == nullptr || gpAPILogic == nullptr || activity->hManager == kInvalidGameObjHandle) return;
    gpAPILogic->SendMessage(activity->hManager, nullptr, message, data);
}

// Reports the value 1. Camera1st does so in ExitTransition, CameraFollowBone as soon as it becomes
// active.
void SetReportedValue(const CameraActivityData* activity) {
    float one = 1.0f;
    SendToManager(activity, kMsg_CameraSetReportedValue, &one);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Camera1st::Camera1st(void* paramData) : BaseCameraControllerVK3380(paramData) {}
Camera1st::~Camera1st() = default;

// Replaces the base Init instead of extending it, so work added to the base Init does not run for
// this camera.
void Camera1st::Init() { UpdateInfo(); }

// The reported value is cleared on entry and again in ExitActive; in between, ExitTransition sets
// it to 1.
void Camera1st::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    SendToManager(mpActivity, kMsg_CameraClearReportedValue, nullptr);
}

void Camera1st::UpdateActive(float) {
    BXVector3 up, at, pos;
    // Without a player the camera keeps its last pose and anchor position. A true result also
    // proves that gpAPIGameObj is not null for the call below.
    if (!BonePose(ControlledPlayer(), kNoBone, &up, &at, &pos)) return;
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    mvAnchorPos = pos;
}

void Camera1st::ExitActive() {
    BaseCameraControllerVK3380::ExitActive();
    SendToManager(mpActivity, kMsg_CameraClearReportedValue, nullptr);
}

void Camera1st::ExitTransition() {
    StopTransitionSound();
    SetReportedValue(mpActivity);
}

// Gives the render camera's position, not a point on the player. With no activity or render
// camera, out stays a default vector.
void Camera1st::GetPointOfInterestPos(BXVector3& out) const {
    out = BXVector3();
    if (mpActivity != nullptr && gpAPIGameObj != nullptr && mpActivity->hRenderCamera != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(mpActivity->hRenderCamera, nullptr, nullptr, nullptr, nullptr, &out);
    }
}

GL_LOGIC_FACTORY(Camera1st)

// ---------------------------------------------------------------------------------------------

CameraFollowBone::CameraFollowBone(void* paramData) : BaseCameraControllerVK3380(paramData) {
    muiDefaultTransitionType = Enums::kCameraTransition_Linear;
    muiTransitionTypeOut = Enums::kCameraTransition_Linear;
}
CameraFollowBone::~CameraFollowBone() = default;

void CameraFollowBone::Init() { UpdateInfo(); }

void CameraFollowBone::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    // 0xFFFFFFFF marks an absent field. With no object named, the lookup is skipped and the anchor
    // stays as it is, so a target given by kMsg_SetFocusTarget is not overwritten here.
    const uint32_t object = params.U32(80, 0xFFFFFFFFu);
    if (object != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
        mhAnchor = gpAPIGameObj->FindGameObjFromCRC(kAnyObjType, object);
        const uint32_t bone = params.U32(84, 0xFFFFFFFFu);
        // The bone is searched on the object just found, so the object lookup must come first.
        // With no object or no bone CRC the camera follows the object's own pose.
        muiAnchorBone = (mhAnchor != kInvalidGameObjHandle && gpAPI3dObj != nullptr && bone != 0xFFFFFFFFu)
                            ? gpAPI3dObj->FindBoneIndexFromCRC(mhAnchor, nullptr, bone)
                            : kNoBone;
    }
    mvPoiOffset = BXVector3();
}

int32_t CameraFollowBone::HandleMessage(uint32_t message, void* data) {
    // A block that names both an object and a bone drops its anchor here, and UpdateActive then
    // places nothing until an anchor is set again. If either is absent, the anchor is kept.
    if (message == 18) {
        const camparams::Reader params(GetParamData());
        if (params.U32(80, 0xFFFFFFFFu) != 0xFFFFFFFFu && params.U32(84, 0xFFFFFFFFu) != 0xFFFFFFFFu) {
            mhAnchor = kInvalidGameObjHandle;
            muiAnchorBone = kNoBone;
        }
    } else if (message == kMsg_SetFocusTarget && data != nullptr) {
        uint32_t words[2];
        // The payload is two 32-bit words, object handle then bone index, so the sender must
        // supply 8 bytes; memcpy reads them at any alignment.
        std::memcpy(words, data, sizeof words);
        mhAnchor = words[0];
        muiAnchorBone = words[1];
        // The helper gets the same pair as the members, so that both refer to one target.
        mAnchorHelper.Init(mhAnchor, muiAnchorBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraFollowBone::EnterActive() {
    SetReportedValue(mpActivity);
    BaseCameraControllerVK3380::EnterActive();
}

void CameraFollowBone::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    if (mhAnchor == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BXVector3 pos;
    BXMatrix3 ori;
    GetAnchorPosOri(pos, ori);
    BXVector3 q;
    // The collision step works from the player's origin and can change pos, so it has to run
    // before SetPos. With no player the anchor's pose is used as it is.
    if (BonePose(ControlledPlayer(), kNoBone, nullptr, nullptr, &q)) HandlePhysicCollision(dt, 1.0f, q, pos);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &ori.row[2], &pos);
}

void CameraFollowBone::UpdateActiveOut(float) {}

// The word at byte 88 is the switch: 0 or an absent word leaves pos alone. mfUnknown is passed by
// reference as the ratio, so what the base writes there carries over to the next update.
void CameraFollowBone::HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos) {
    if (camparams::Reader(GetParamData()).U32(88, 0) == 0) return;
    BaseCameraController::HandlePhysicCollision(dt, rate, from, pos, mfUnknown);
}

// Clears the value that EnterActive reported; this camera has no ExitActive of its own to do it.
void CameraFollowBone::OnUnregistered() {
    BaseCameraControllerVK3380::OnUnregistered();
    if (mpActivity != nullptr) SendToManager(mpActivity, kMsg_CameraClearReportedValue, nullptr);
}

void CameraFollowBone::GetPointOfInterestPos(BXVector3& out) const {
    out = BXVector3();
    // The result can be ignored: on failure BonePose writes nothing and out keeps the default set
    // above.
    BonePose(mhAnchor, muiAnchorBone, nullptr, nullptr, &out);
}

GL_LOGIC_FACTORY(CameraFollowBone)

// ---------------------------------------------------------------------------------------------

CameraEndCutscene::CameraEndCutscene(void* paramData) : BaseCameraControllerVK3380(paramData), mbReleased(false) {}
CameraEndCutscene::~CameraEndCutscene() = default;

void CameraEndCutscene::Init() {
    BaseCameraControllerVK3380::Init();
    // Zeroed after the base call, here and in UpdateInfo, so that a time set by the base does not
    // survive.
    mfTransitionTime = 0.0f;
}

void CameraEndCutscene::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    mfTransitionTime = 0.0f;
    // UpdateActive does not place the camera from this anchor; the view stays the one copied in
    // EnterActive.
    mhAnchor = ControlledPlayer();
    muiAnchorBone = 0;
    mvPoiOffset = BXVector3(0.0f, 1.0f, 0.0f);
}

void CameraEndCutscene::EnterActive() {
    mbReleased = false;
    // The holder's pose is copied before the base entry runs, so the base finds the camera already
    // at the view it takes over.
    if (mpActivity != nullptr && gpAPIGameObj != nullptr && mpActivity->hHolder != kInvalidGameObjHandle) {
        BXVector3 up, at, pos;
        gpAPIGameObj->GetPos(mpActivity->hHolder, nullptr, nullptr, &up, &at, &pos);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    }
    BaseCameraControllerVK3380::EnterActive();
    const GameObjHandle player = ControlledPlayer();
    if (player != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // A copy is passed, so the receiver cannot change mhSelf through the pointer.
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(player, nullptr, kMsg_SetCameraToUnregister, &self);
    }
}

void CameraEndCutscene::Release() {
    if (mbReleased) return;
    // Set before the manager is called, so a release message that arrives during the unregistering
    // returns at once.
    mbReleased = true;
    VK_LOG("camera", "F%u %s released", camlog::Frame(), camlog::Name(mhSelf).szText);
    // The controlled player's manager; the manager that holds the camera when no player is
    // controlled.
    GameObjHandle manager = PlayerData::GetCameraManager(PlayerData::kControlledHero);
    if (manager == kInvalidGameObjHandle && mpActivity != nullptr) manager = mpActivity->hManager;
    CameraManager::UnregisterCamera(manager, mhSelf);
}

// Writes no pose. Either axis beyond 1e-6 releases the camera: x = 0.01 is enough, two exact zeros
// are not. While outgoing, the stick is ignored.
void CameraEndCutscene::UpdateActive(float) {
    float x = 0.0f, y = 0.0f;
    GetCameraAnalogInput(x, y);
    if (IsOutgoing()) return;
    if (std::fabs(x) > kStickRelease || std::fabs(y) > kStickRelease) Release();
}

int32_t CameraEndCutscene::HandleMessage(uint32_t message, void* data) {
    // Answered with 1 and kept from the base, even when the camera is outgoing and nothing is
    // released.
    if (message == kMsg_UnregisterWhenActing) {
        if (!IsOutgoing()) Release();
        return 1;
    }
    // Unlike the message above, this one releases an outgoing camera too and still reaches the
    // base.
    if (message == kMsg_EndCutsceneRelease) Release();
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

// Both collision steps are empty, so walls do not shift the view taken from the holder, neither in
// a transition nor afterwards.
void CameraEndCutscene::HandleTransitionPhysicCollision(float, const BXVector3&, BXVector3&, float&) {}
void CameraEndCutscene::HandlePhysicCollision(float, float, const BXVector3&, BXVector3&, float&) {}

GL_LOGIC_FACTORY(CameraEndCutscene)

// ---------------------------------------------------------------------------------------------

CameraShoulder::CameraShoulder(void* paramData) : Camera3rd(paramData) {}
CameraShoulder::~CameraShoulder() = default;

// The three angles are unused; heading comes from the anchor frame and pitch from mfDefaultPitch.
void CameraShoulder::Update3rdPosOri(float, float, float, BXVector3& pos, BXMatrix3& ori) {
    const BXVector3 worldUp(0.0f, 1.0f, 0.0f);
    BXVector3 at = mAnchorFrameOri.row[2];
    // World up cannot also be the wanted forward direction, and a near-zero vector has none. An
    // anchor tipped back to face the sky has its up axis pointing backwards, so the negated axis
    // gives its heading.
    if (at == worldUp || at.SquaredLength() <= 1e-12f) at = -mAnchorFrameOri.row[1];
    BXMatrix3 m;
    m.FromUpAndWantedAt(worldUp, at);
    // Tilting before the offsets are applied makes distance and height run along the tilted axes,
    // so the framing keeps its shape at any pitch.
    m.Rotate(m.row[0], -mfDefaultPitch);
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    // With distance 3, height 0.5 and side offset 0.4, the camera stands 3 behind the offset
    // anchor, 0.5 along its own up axis and 0.4 along row 0.
    pos = anchor + mvPoiOffset - m.row[2] * mDistance.mfCurrent + m.row[1] * mfHeight + m.row[0] * mfSideOffset;
    ori = m;
}

GL_LOGIC_FACTORY(CameraShoulder)

// ---------------------------------------------------------------------------------------------

CameraPiPFocus::CameraPiPFocus(void* paramData) : Camera3rd(paramData), mfLoggedAspect(0.0f) {}
CameraPiPFocus::~CameraPiPFocus() = default;

void CameraPiPFocus::Init() { UpdateInfo(); }

void CameraPiPFocus::TakePlayer() {
    mhAnchor = ControlledPlayer();
    muiAnchorBone = kNoBone;
    mvPoiOffset = BXVector3();
}

void CameraPiPFocus::UpdateInfo() {
    Camera3rd::UpdateInfo();
    // Runs after the base so that the player replaces any anchor the base has set.
    TakePlayer();
}

void CameraPiPFocus::EnterActive() {
    // Taken again before the base entry, because the controlled player may have changed since the
    // last UpdateInfo.
    TakePlayer();
    Camera3rd::EnterActive();
}

float CameraPiPFocus::YawOffsetFor(float aspect) const {
    const camparams::Reader params(GetParamData());
    // The ratio is matched within 0.001, since a computed 1.6 need not be bit-equal. 1280 by 800
    // passes; 1.7778 and the -1 of a missing render camera take the wide offset.
    const bool narrow = aspect > 0.0f && std::fabs(aspect - kNarrowAspect) < 1e-3f;
    float yaw = params.F32(narrow ? 212 : 204, 0.0f);
    return std::isfinite(yaw) ? yaw : 0.0f;
}

void CameraPiPFocus::UpdateActive(float dt) {
    Camera3rd::UpdateActive(dt);
    if (gpAPIGameObj == nullptr) return;
    float aspect = -1.0f;
    if (mpActivity != nullptr && mpActivity->hRenderCamera != kInvalidGameObjHandle && gpAPICamera != nullptr &&
        !gpAPIGameObj->IsKilled(mpActivity->hRenderCamera, nullptr)) {
        aspect = gpAPICamera->GetAspectRatio(mpActivity->hRenderCamera, nullptr);
    }
    // Logs only when the ratio changes; mfLoggedAspect has no part in choosing the offset.
    if (aspect != mfLoggedAspect) {
        mfLoggedAspect = aspect;
        VK_LOG("camera", "F%u %s aspect %.4f uses the %s yaw offset", camlog::Frame(), camlog::Name(mhSelf).szText, double(aspect),
               std::fabs(aspect - kNarrowAspect) < 1e-3f ? "1.6" : "wide");
    }
    // The offsets are added to the object's current orientation, so they rely on Camera3rd having
    // rewritten it in this update. Otherwise a yaw of 0.1 would grow to 0.2 on the second pass.
    BXMatrix3 m;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &m.row[0], &m.row[1], &m.row[2], nullptr);
    m.Rotate(m.row[1], YawOffsetFor(aspect));
    float pitch = camparams::Reader(GetParamData()).F32(208, 0.0f);
    // A non-finite pitch would spoil the whole matrix, so it counts as 0, as YawOffsetFor does for
    // yaw.
    if (!std::isfinite(pitch)) pitch = 0.0f;
    // Pitch turns about the side axis that the yaw has already moved; swapping the two rotations
    // gives a different view.
    m.Rotate(m.row[0], pitch);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &m.row[1], &m.row[2], nullptr);
}

void CameraPiPFocus::UpdateActiveOut(float) {}

GL_LOGIC_FACTORY(CameraPiPFocus)
