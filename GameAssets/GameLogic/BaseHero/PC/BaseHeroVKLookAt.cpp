// The hero turns its body toward a target or a point through its look helper, and asks the
// camera of a context to turn (kMsg_CameraSetDirection posted to itself, handed to the camera on
// the next message pass).
#include <cmath>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace {

// Turns the hero's body by way of mLookHelper and builds the requests for camera turns. The look
// methods reduce a target, bone or point to a direction from the hero, set it as the wanted look
// and advance the helper by dt, so a full turn takes repeated calls. The camera part uses none of
// that state and turns two optional directions into angles for one posted record.
constexpr float kLookPi = 3.14159265f;
constexpr float kLookFlatLimit = 1e-6f;
constexpr float kLookTurnDone = 0.001f;

// Gives the look helper the engine's own-object handle as long as mhSelf is not set.
GameObjHandle LookSelf(GameObjHandle self) { return self != kInvalidGameObjHandle ? self : kGameObjHandle_Self; }

}  // namespace

void BaseHeroVK::LookAtTarget(GameObjHandle target, float dt, const uint32_t* bone, bool keepUp, const BUVector3* up,
                              float heightOffset) {
    // 1.
    if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    // 2. The aim point.
    BUVector3 aim(0.0f, 0.0f, 0.0f);
    // Without the 3D object API a given bone is passed over and the target's position is used.
    if (bone != nullptr && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(target, nullptr, *bone, nullptr, nullptr, nullptr, &aim);
    } else {
        gpAPIGameObj->GetPos(target, nullptr, nullptr, nullptr, nullptr, &aim);
    }
    aim.y += heightOffset;
    // 3.
    BUVector3 heroUp(0.0f, 1.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &heroUp, nullptr, &pos);
    BXVector3 d(aim - pos);
    // With the hero on the aim point there is no direction to normalize, and the look stays as it
    // was.
    if (d.LengthSq() < 1e-12f) return;
    d.Normalize();
    // 4.
    BXMatrix3 orientation;
    // The flag chooses which axis is exact. With it the up axis holds and the hero just turns
    // about it; without it the hero points straight at the target and its up axis gives way.
    if (keepUp) {
        orientation.FromUpAndWantedAt(BXVector3(up != nullptr ? *up : heroUp), d);
    } else {
        orientation.FromAtAndWantedUp(d, BXVector3(heroUp));
    }
    // 5.
    mLookHelper.SetLookOri(orientation);
    mLookHelper.UpdateLook(dt, LookSelf(mhSelf), false, false);
}

bool BaseHeroVK::UpdateLookAt(const BUVector3& point, float dt, BUVector3* direction) {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    // 1.–2. Straight above or below: nothing to turn to.
    BUVector3 d = point - pos;
    d.y = 0.0f;
    // The limit applies to the squared length, so 1e-6 stands for a flat distance of 0.001.
    if (d.x * d.x + d.z * d.z <= kLookFlatLimit) return false;
    // 3.
    mLookHelper.SetLookAt(BXVector3(d), BXVector3(0.0f, 1.0f, 0.0f));
    // Written only when a turn is made; the vector is flat but not normalized, and its length is
    // the flat distance.
    if (direction != nullptr) *direction = d;
    // 4.
    const float remaining = mLookHelper.UpdateLook(dt, LookSelf(mhSelf), false, false);
    // True while more than 0.001 is left to turn, so a caller can repeat the call until it answers
    // false. The refusals above also answer false.
    return remaining > kLookTurnDone;
}

bool BaseHeroVK::UpdateLookAt(GameObjHandle target, float dt) {
    if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
    BUVector3 at(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(target, nullptr, nullptr, nullptr, nullptr, &at);
    return UpdateLookAt(at, dt, nullptr);
}

float BaseHeroVK::CamPitchFromVertical(const BUVector3* pitchDirection) {
    // The marker -1 lies outside the range of real results: angles from 0 to pi give values from
    // pi down to 0. Straight up gives pi, a level direction about 1.57.
    if (pitchDirection == nullptr) return -1.0f;
    return kLookPi - MathUtil::Get3DVectorAngle(BXVector3(*pitchDirection), BXVector3(0.0f, 1.0f, 0.0f));
}

float BaseHeroVK::CamYawOffset(const BUVector3* yawDirection) {
    if (yawDirection == nullptr) return -1.0f;
    // Measured against -Z about the vertical: a direction along -Z has the angle 0 and gives pi.
    return kLookPi - MathUtil::Get2DVectorAngle(BXVector3(0.0f, 0.0f, -1.0f), BXVector3(*yawDirection),
                                               BXVector3(0.0f, 1.0f, 0.0f));
}

void BaseHeroVK::ReOrientHeroCam(const BUVector3* pitchDirection, const BUVector3* yawDirection, float speed,
                                 Enums::CamContext_e context) {
    CamJITSettingsData record;
    record.uiContext = context;
    record.hCamera = kInvalidGameObjHandle;
    // A direction left null reaches the record as -1, so pitch and yaw can be asked for
    // separately.
    record.fPitchFromVertical = CamPitchFromVertical(pitchDirection);
    record.fYawOffset = CamYawOffset(yawDirection);
    record.fSpeed = speed;
    record.uiReferenceMode = 0;
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraSetDirection, &record, sizeof record,
                                EngineStates_e(0xFFFFFFFFu));
    }
}
