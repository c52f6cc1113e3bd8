// The aerial attack and running start cameras.
#include "GameAssets/GameLogic/Common/Camera/CameraAerialAttack.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// Runs two cameras tied to the controlled player. CameraAerialAttack fixes its start, end and
// delay in EnterActive, and UpdateActive then only plays that path while aiming at the hero's
// present position. ExitActive puts back the transition time that EnterActive replaced, so the two
// must be paired. CameraRunningStart stores the view in the root bone's frame on entry and turns
// it back to world space each frame.
const BXVector3 kAerialWorldUp(0.0f, 1.0f, 0.0f);

}  // namespace

CameraAerialAttack::CameraAerialAttack(void* paramData)
    : BaseCameraControllerVK3380(paramData), mfDelay(0.0f), mfSavedTransitionTime(0.0f), mfElapsed(0.0f) {
    muiDefaultTransitionType = Enums::kCameraTransition_Linear;
}

CameraAerialAttack::~CameraAerialAttack() = default;

void CameraAerialAttack::Init() { UpdateInfo(); }

int32_t CameraAerialAttack::HandleMessage(uint32_t message, void* data) {
    // The info is refreshed before the base class sees the message.
    if (message == 18) UpdateInfo();
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraAerialAttack::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    mhAnchor = movecam::ControlledPlayer();
}

void CameraAerialAttack::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    const camparams::Reader params(GetParamData());
    mfDelay = movecam::Finite(params.F32(100, 0.0f));
    mfElapsed = 0.0f;
    // Saved before the block's value replaces it, for ExitActive to restore. A negative time
    // becomes 0.
    mfSavedTransitionTime = mfTransitionTime;
    mfTransitionTime = std::fmax(0.0f, movecam::Finite(params.F32(84, 0.0f)));
    mvStartAt = BXVector3(0.0f, 0.0f, 1.0f);
    mvStartUp = kAerialWorldUp;
    // Without a current view the start faces along +z with the world's up.
    if (mpActivity != nullptr && mpActivity->pViewOri != nullptr) {
        mvStartAt = mpActivity->pViewOri->row[2];
        mvStartUp = mpActivity->pViewOri->row[1];
    }
    const GameObjHandle hero = movecam::ControlledPlayer();
    BXVector3 heroAt(0.0f, 0.0f, 1.0f), heroPos;
    movecam::BonePose(hero, movecam::kNoBone, nullptr, nullptr, &heroAt, &heroPos);
    mvStartPos = mpActivity != nullptr && mpActivity->pViewPos != nullptr ? *mpActivity->pViewPos : heroPos;
    // A hero that does not answer leaves the point at the origin.
    BXVector3 point;
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetAerialAttackPoint, &point);
    // A point that is not finite is treated like no answer.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) point = BXVector3();
    // The camera moves by a share of the way from the hero to the point, not to the point itself.
    // With the hero at the origin, the point at (0, 0, 10), a share of 0.5 and a start at (0, 2,
    // -4), the end is (0, 2, 1).
    mvEndPos = mvStartPos + (point - heroPos) * movecam::Finite(params.F32(80, 0.0f));
    // A divisor of 0 keeps the raw end height.
    const float divisor = movecam::Finite(params.F32(108, 0.0f));
    // A divisor of 2 gives the mean height: 2 and 6 end at 4.
    if (divisor != 0.0f) mvEndPos.y = (mvStartPos.y + mvEndPos.y) / divisor;
    // Replaces the first delay, not adding to it, when the two at axes are about 143 degrees or
    // more apart.
    if (mvStartAt * heroAt <= kFacingDot) mfDelay = movecam::Finite(params.F32(104, 0.0f));
}

void CameraAerialAttack::UpdateActive(float dt) {
    const camparams::Reader params(GetParamData());
    mfDelay -= dt;
    mfElapsed += dt;
    float u = 0.0f;
    const float travel = movecam::Finite(params.F32(88, 0.0f));
    // Elapsed time is held at 0 during the delay, so the travel begins from its start. The frame
    // that ends the delay counts in full.
    if (mfDelay > 0.0f) {
        mfElapsed = 0.0f;
    } else {
        // No travel time: at the end as soon as the delay is over.
        u = travel > 0.0f ? mfElapsed / travel : 1.0f;
    }
    u = MathUtil::Clamp(u, 0.0f, 1.0f);
    // Clamped again because the ease's two parameters can shape the curve; the position stays
    // between start and end.
    const float w = MathUtil::Clamp(movecam::CubicEase(u, movecam::Finite(params.F32(92, 0.0f)), movecam::Finite(params.F32(96, 0.0f))), 0.0f, 1.0f);
    BXVector3 pos = mvStartPos + (mvEndPos - mvStartPos) * w;
    const GameObjHandle hero = movecam::ControlledPlayer();
    BXVector3 heroUp = kAerialWorldUp, heroAt(0.0f, 0.0f, 1.0f), heroPos;
    movecam::BonePose(hero, movecam::kNoBone, nullptr, &heroUp, &heroAt, &heroPos);
    // The flattened axis is not made unit length again, so a hero pitched up by 60 degrees is
    // looked ahead of by only half the distance.
    BXVector3 flat = heroAt;
    flat.y = 0.0f;
    const BXVector3 look = heroPos + flat * movecam::Finite(params.F32(112, 0.0f)) + heroUp * movecam::Finite(params.F32(116, 0.0f));
    // Taken before the collision step, which may move pos; the aim stays that of the planned path.
    const BXVector3 view = look - pos;
    BXMatrix3 ori;
    ori.FromAtAndWantedUp(view, kAerialWorldUp);
    BXVector3 poi;
    GetPointOfInterestPos(poi);
    // The qualified call is not virtual, so it runs the base version whatever a subclass
    // overrides.
    BaseCameraController::HandlePhysicCollision(dt, 2.0f, poi, pos, mfUnknown);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &view, &pos);
}

void CameraAerialAttack::ExitActive() {
    BaseCameraControllerVK3380::ExitActive();
    mfTransitionTime = mfSavedTransitionTime;
}

GL_LOGIC_FACTORY(CameraAerialAttack)

// ---------------------------------------------------------------------------------------------

CameraRunningStart::CameraRunningStart(void* paramData)
    : BaseCameraControllerVK3380(paramData), mLocalAxes(1, 0, 0, 0, 1, 0, 0, 0, 1) {}

CameraRunningStart::~CameraRunningStart() = default;

void CameraRunningStart::Init() {
    BaseCameraControllerVK3380::Init();
    mfTransitionTime = 0.0f;
}

// The time is set to 0 again after the base update, so the camera still cuts in whatever the base
// has done to it.
void CameraRunningStart::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    mfTransitionTime = 0.0f;
    mhAnchor = movecam::ControlledPlayer();
    muiAnchorBone = kRootBone;
    mvPoiOffset = BXVector3(0.0f, 1.0f, 0.0f);
}

void CameraRunningStart::EnterActive() {
    BXMatrix3 bone(1, 0, 0, 0, 1, 0, 0, 0, 1);
    BXVector3 p;
    movecam::BonePose(movecam::ControlledPlayer(), kRootBone, &bone.row[0], &bone.row[1], &bone.row[2], &p);
    // Without a current view the camera starts on the bone itself, with a zero offset.
    BXMatrix3 view(1, 0, 0, 0, 1, 0, 0, 0, 1);
    BXVector3 c = p;
    if (mpActivity != nullptr && mpActivity->pViewOri != nullptr && mpActivity->pViewPos != nullptr) {
        view = *mpActivity->pViewOri;
        c = *mpActivity->pViewPos;
    }
    // The object is put on the current view before the base class's EnterActive runs.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &view.row[1], &view.row[2], &c);
    // Multiplying with the matrix on the left takes dot products with the bone's axes. With the at
    // axis along +x and the camera at (-3, 0, 0) from the bone, the stored offset is (0, 0, -3), 3
    // behind. UpdateActive multiplies from the other side to undo this, which relies on the axes
    // being perpendicular and of unit length.
    mvOffset = bone * (c - p);
    for (int i = 0; i < 3; ++i) mLocalAxes.row[i] = bone * view.row[i];
    BaseCameraControllerVK3380::EnterActive();
}

// The pose is written after the base update, so it has the last word. If the bone gives no pose,
// this camera writes none for the frame.
void CameraRunningStart::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    BXMatrix3 bone(1, 0, 0, 0, 1, 0, 0, 0, 1);
    BXVector3 p;
    if (!movecam::BonePose(movecam::ControlledPlayer(), kRootBone, &bone.row[0], &bone.row[1], &bone.row[2], &p)) return;
    const BXVector3 pos = p + mvOffset * bone;
    const BXVector3 up = mLocalAxes.row[1] * bone;
    const BXVector3 at = mLocalAxes.row[2] * bone;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
}

// Both collision hooks leave the position and ratio as passed, which keeps the view rigid to the
// bone.
void CameraRunningStart::HandleTransitionPhysicCollision(float, const BXVector3&, BXVector3&, float&) {}

void CameraRunningStart::HandlePhysicCollision(float, float, const BXVector3&, BXVector3&, float&) {}

GL_LOGIC_FACTORY(CameraRunningStart)
