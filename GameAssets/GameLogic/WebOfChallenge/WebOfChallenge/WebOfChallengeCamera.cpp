// The node map's camera.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeCamera.h"

#include <cstring>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"
#include "Platform/Os/Log.h"

namespace {
// Glides a camera toward a goal position and a goal look target. Init first takes the map plane
// and the overview position from marker objects; HandleMessage uses them to turn a target message
// into goals and blends in mMotion. It then either jumps there or enters kMoving, where each
// update steps the motion and Place writes the result to the object. A glide reports its arrival
// once to the sender of the target; a jump sends no such message.
float LengthSq(const BUVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
}  // namespace

// Each call covers a fixed share of the remaining way, whatever the frame time: at blend 0.1 with
// 10 units left it moves 1, then 0.9. The steps keep shrinking, so distance limits decide when the
// camera has arrived and when it stops.
bool WebOfChallengeCameraMotion::Step(bool& still) {
    BUVector3 dp(vGoalPos.x - vPos.x - WebOfChallengeCamera::kTrail, vGoalPos.y - vPos.y, vGoalPos.z - vPos.z);
    BUVector3 dt(vGoalTarget.x - vTarget.x - WebOfChallengeCamera::kTrail, vGoalTarget.y - vTarget.y, vGoalTarget.z - vTarget.z);
    // The trail is taken off the x components: the camera settles that far short along x.
    bool arrivedNow = false;
    const float p2 = LengthSq(dp), t2 = LengthSq(dt);
    // Compares squared lengths, so 0.25 means 0.5 units. Only the position counts, measured before
    // this frame's move; the look target may still be on its way.
    if (ucArrived == 0 && p2 < 0.25f) {
        ucArrived = 1;
        arrivedNow = true;
    }
    // Position and look target stop separately, each once it is within 0.05 units, so one can rest
    // while the other still moves.
    const bool moveP = p2 >= 0.0025f, moveT = t2 >= 0.0025f;
    if (moveP) vPos = BUVector3(vPos.x + dp.x * fMoveBlend, vPos.y + dp.y * fMoveBlend, vPos.z + dp.z * fMoveBlend);
    if (moveT) vTarget = BUVector3(vTarget.x + dt.x * fZoomBlend, vTarget.y + dt.y * fZoomBlend, vTarget.z + dt.z * fZoomBlend);
    still = !moveP && !moveT;
    return arrivedNow;
}

WebOfChallengeCamera::WebOfChallengeCamera(void* paramData) : BaseLogic(2, paramData) {
    mhSelf = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    SetStateFn(kIdle, nullptr, nullptr, nullptr);
    SetStateFn(kMoving, UpdateFn(&WebOfChallengeCamera::UpdateMoving), nullptr, nullptr);
    if (paramData != nullptr) mfSideOffset = camparams::Reader(paramData, "WebOfChallengeCamera").F32In(12, 1.25f, -100.0f, 100.0f);
}

bool WebOfChallengeCamera::RegisterLense(GameObjHandle camera) {
    bool free = false;
    for (const CameraLenseWantedMask& l : GameStateManager::smCameraLenseWantedMaskList) {
        // An entry will do if it is already this camera's, is free, or belongs to a camera that no
        // longer exists.
        if (l.hCamera == camera || l.hCamera == kInvalidGameObjHandle ||
            (gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObj(l.hCamera, nullptr) == kInvalidGameObjHandle)) {
            free = true;
            break;
        }
    }
    if (!free) {
        // No ninth entry exists: the camera keeps rendering without its lens mask.
        VK_LOG("challenge", "F%u map camera: no lens entry left (8 cameras hold them)", camlog::Frame());
        return false;
    }
    return GameStateManager::SetCameraLense(camera, kLenseMask);
}

void WebOfChallengeCamera::Init() {
    BaseLogic::Init();
    // The hub runs over the paused game (the menus pause the packages below them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    const GameObjHandle self = mhSelf;
    RegisterLense(self);
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle plane = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kPlaneMarkerCRC);
    if (plane != kInvalidGameObjHandle) {
        BUVector3 x, y, z, pos;
        gpAPIGameObj->GetPos(plane, nullptr, &x, &y, &z, &pos);
        const float len2 = LengthSq(z);
        // The marker's z axis gives the plane normal. It is scaled to length 1 so that the plane
        // formula yields true distances; a zero axis would divide by zero, so it falls back to +z.
        mvPlaneNormal = len2 > 0.0f ? BUVector3(z.x / std::sqrt(len2), z.y / std::sqrt(len2), z.z / std::sqrt(len2)) : BUVector3(0.0f, 0.0f, 1.0f);
        // Chosen so that normal · point + distance is 0 on the plane: normal (0, 0, 1) with the
        // marker at z = 5 gives -5.
        mfPlaneDistance = -(mvPlaneNormal.x * pos.x + mvPlaneNormal.y * pos.y + mvPlaneNormal.z * pos.z);
        gpAPIGameObj->Kill(plane, nullptr);
    }
    const GameObjHandle overview = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kOverviewMarkerCRC);
    if (overview != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(overview, nullptr, nullptr, nullptr, nullptr, &mvOverview);
        gpAPIGameObj->Kill(overview, nullptr);
    }
}

void WebOfChallengeCamera::Place() const {
    if (gpAPIGameObj == nullptr) return;
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPosAt(mhSelf, nullptr, &up, &mMotion.vTarget, &mMotion.vPos);
}

void WebOfChallengeCamera::UpdateMoving(float) {
    bool still = false;
    // Step comes first in the condition so that the motion advances even when there is no sender
    // to tell.
    if (mMotion.Step(still) && mhSender != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhSender, nullptr, kMsg_CameraArrived, nullptr);
    }
    // Step moved nothing in this case, so the object already stands where it should and needs no
    // placing.
    if (still) {
        SetNextState(kIdle);
        return;
    }
    Place();
}

int32_t WebOfChallengeCamera::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_WebCameraTarget) {
        if (data == nullptr) return 1;
        WebCameraTargetData t;
        std::memcpy(&t, data, sizeof t);
        mhSender = t.hSender;
        // Capped at 1, the whole remaining way; a larger share would overshoot the goal.
        mMotion.fMoveBlend = t.fMoveBlend < 1.0f ? t.fMoveBlend : 1.0f;
        mMotion.fZoomBlend = t.fZoomBlend < 1.0f ? t.fZoomBlend : 1.0f;
        mMotion.vGoalTarget = t.vTarget;
        if (t.ucOverview != 0) {
            mMotion.vGoalPos = mvOverview;
        } else {
            // Signed distance from the plane, used to drop the target onto it. With the plane z =
            // 5 and a target of (4, 2, 8), d is 3 and onPlane is (4, 2, 5). A side offset of 1.25
            // then puts the camera at (5.25, 2, 5), looking at (2.75, 2, 8).
            const float d = mvPlaneNormal.x * t.vTarget.x + mvPlaneNormal.y * t.vTarget.y + mvPlaneNormal.z * t.vTarget.z + mfPlaneDistance;
            const BUVector3 onPlane(t.vTarget.x - mvPlaneNormal.x * d, t.vTarget.y - mvPlaneNormal.y * d, t.vTarget.z - mvPlaneNormal.z * d);
            mMotion.vGoalPos = BUVector3(onPlane.x + mfSideOffset, onPlane.y, onPlane.z);
            mMotion.vGoalTarget = BUVector3(t.vTarget.x - mfSideOffset, t.vTarget.y, t.vTarget.z);
        }
        // Rearms the arrival report for the new target.
        mMotion.ucArrived = 0;
        // Both blends must be full for a jump; with one below 1 the camera glides. The jump lands
        // on the goals themselves, without the trail that Step takes off, and places the object
        // here because kIdle has no update.
        if (mMotion.fMoveBlend >= 1.0f && mMotion.fZoomBlend >= 1.0f) {
            mMotion.vPos = mMotion.vGoalPos;
            mMotion.vTarget = mMotion.vGoalTarget;
            Place();
            SetNextState(kIdle);
        } else {
            SetNextState(kMoving);
        }
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(WebOfChallengeCamera)
