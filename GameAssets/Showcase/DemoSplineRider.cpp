// The demo spline rider.
#include "GameAssets/Showcase/DemoSplineRider.h"

#include <cstring>

#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOSpline.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Platform/Os/Log.h"

// Moves its own object along a named spline by adding speed times dt to a running distance and
// turning that distance into a position and tangent. The constructor takes the spline and speed
// from the parameter block; Update does the rest, with one-time setup on its first run that finds
// the object. The distance and the cursor carry the ride from one update to the next.
GL_LOGIC_FACTORY(DemoSplineRider)

namespace {

constexpr uint32_t kState_Ride = 0;

}  // namespace

DemoSplineRider::DemoSplineRider(void* paramData)
    : BaseObject(1, paramData, false),
      muiSplineCRC(0xFFFFFFFFu),
      mfSpeed(10.0f),
      mfDistance(0.0f),
      muiUpdates(0),
      mbReferenceSet(false) {
    if (paramData != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(paramData);
        uint32_t size;
        std::memcpy(&size, bytes, 4);
        // A block shorter than 16 bytes is ignored whole, which leaves speed 10 and the spline CRC
        // 0xFFFFFFFF.
        if (size >= kParamSize) {
            std::memcpy(&muiSplineCRC, bytes + 4, 4);
            float speed;
            std::memcpy(&speed, bytes + 8, 4);
            if (speed != 0.0f) mfSpeed = speed;
        }
    }
    SetStateFn(kState_Ride, UpdateFn(&DemoSplineRider::Update), nullptr, nullptr);
    SetNextState(kState_Ride);
}

int32_t DemoSplineRider::HandleMessage(uint32_t message, void*) {
    VK_LOG("logic", "DemoSplineRider: message %u", message);
    return 0;
}

void DemoSplineRider::Update(float dt) {
    GOGameObj* self = GOGameObjMgrBC::GetObj(kGameObjHandle_Self, nullptr, nullptr, kGOType_Any);
    if (!self || !gpGameObjMgrPtr) return;
    if (!mbReferenceSet) {
        if (GOAutoDeactivationMgr* ad = gpGameObjMgrPtr->GetAutoDeactivationMgr()) ad->SetReferenceGameObject(self);
        // A riding camera shows the upper screen.
        if (self->GetType() == kGOType_Camera && gpCameraMgrPtr)
            gpCameraMgrPtr->SetRenderCam(static_cast<GOCamera*>(self), 0);
        mbReferenceSet = true;
    }
    // Looked up again on each update, so no spline pointer is held between updates. While the
    // spline is missing or has no length, the distance stands still.
    const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Spline, muiSplineCRC, true);
    auto* spline = static_cast<GOSpline*>(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Spline));
    if (!spline || spline->GetTotalLength() <= 0.0f) return;
    mfDistance += mfSpeed * dt;
    // On a loop of length 120, a distance of 119.9 plus a step of 0.3 gives 120.2, which wraps to
    // 0.2. Keeping the remainder avoids a jump at the seam.
    if (spline->IsLooped() && mfDistance >= spline->GetTotalLength()) mfDistance -= spline->GetTotalLength();
    BUVector3 position, tangent;
    const uint32_t sample = spline->GetPosAbsolute(mfDistance, &position, &tangent, &mCursor);
    BUMatrix m = self->GetWorldMatrix();
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    m.MakeOrthoNormal(&up, &tangent, &position);
    self->SetPos(m, true, true, false);
    // Counts only updates that moved the object, and logs the 1st, 16th, 31st and so on.
    if (muiUpdates++ % 15 == 0) {
        VK_LOG("spline", "rider %08X at %.2f of %.2f (sample %u): (%.2f, %.2f, %.2f)", self->GetCachedHandle(),
               double(mfDistance), double(spline->GetTotalLength()), sample, double(position.x), double(position.y),
               double(position.z));
    }
}
