// The strike and strike-evade cameras.
#include "GameAssets/GameLogic/Common/Camera/CameraWebStrike.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Camera/CamProperties.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Two cameras frame the hero against his combat target, and both place their own game object
// through StrikePlace. On entry each saves the transition time, picks the side the view is already
// on and records the opponent's position once; leaving restores the time. The first then rebuilds
// an over-the-shoulder position from the hero's pose every frame and falls back to the current
// view when a ray is blocked. The second lays a three-node curve from the current view past the
// opponent on entry and moves along it by elapsed time.
constexpr float kStrikeDegToRad = 0.017453292f;
const BXVector3 kStrikeWorldUp(0.0f, 1.0f, 0.0f);

// The hero's combat target (-1 when it has none or does not answer).
GameObjHandle StrikeOpponentOf(GameObjHandle hero) {
    GameObjHandle target = kInvalidGameObjHandle;
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetCombatTarget, &target);
    return target;
}

// Matrix rows are side, up and forward in this file; SetPos gets the last two.
void StrikePlace(const BXMatrix3& ori, const BXVector3& pos) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &ori.row[2], &pos);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CameraWebStrike::CameraWebStrike(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mFraming{0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      mfSavedTransitionTime(0.0f),
      mCameraOri(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mucWide(0),
      mucRightSide(1),
      mhOpponent(kInvalidGameObjHandle),
      mfFov(0.0f),
      mfFovFade(0.0f),
      muiOwnPriority(Enums::kCameraPriority_None) {
    muiDefaultTransitionType = Enums::kCameraTransition_Angular;
}

CameraWebStrike::~CameraWebStrike() = default;

// The comparison is exact, so an aspect ratio that differs even slightly from both constants
// counts as not wide.
bool CameraWebStrike::IsWideScreen(float aspect) { return aspect == kWideAspect || aspect == kNarrowWideAspect; }

void CameraWebStrike::Init() {
    // This must precede UpdateInfo, which picks the framing block by the flag. The aspect ratio is
    // not read again when message 18 reloads the parameters.
    mucWide = gpAPIGraphics != nullptr && IsWideScreen(gpAPIGraphics->GetAspectRatio(kScreen_Upper)) ? 1 : 0;
    UpdateInfo();
}

void CameraWebStrike::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    // Each screen shape has its own run of five floats, 80 to 96 for wide and 100 to 116
    // otherwise. The look ratio, for example, is read at 92 or at 112.
    const uint32_t first = mucWide != 0 ? 80 : 100;
    mFraming.fHeight = movecam::Finite(params.F32(first, 0.0f));
    mFraming.fSideOffset = movecam::Finite(params.F32(first + 4, 0.0f));
    mFraming.fBackDistance = movecam::Finite(params.F32(first + 8, 0.0f));
    mFraming.fLookRatio = movecam::Finite(params.F32(first + 12, 0.0f));
    mFraming.fLookHeight = movecam::Finite(params.F32(first + 16, 0.0f));
    // A negative fade time becomes 0.
    mfFovFade = std::fmax(0.0f, movecam::Finite(params.F32(120, 0.0f)));
    // The parameter is in degrees and stored in radians: 60 becomes about 1.047.
    mfFov = movecam::Finite(params.F32(128, 0.0f)) * kStrikeDegToRad;
    mhAnchor = movecam::ControlledPlayer();
}

int32_t CameraWebStrike::HandleMessage(uint32_t message, void* data) {
    if (message == 18) {
        UpdateInfo();
    } else if (message == kMsg_WebStrikeFOVOn) {
        // The field of view is changed only while this camera knows its own priority, which
        // EnterActive asks the manager for. After the off message or ExitActive the priority is
        // back at none and a further request is ignored until the next entry.
        if (muiOwnPriority < Enums::kCameraPriority_None && gpAPILogic != nullptr) {
            CamPropertiesManager::SetDataMsg m{};
            m.fFadeIn = mfFovFade;
            m.fFadeOut = 0.0f;
            m.fValue = mfFov;
            // The largest float as lifetime means the value does not run out by itself in
            // practice.
            m.fTimeToLive = FLT_MAX;
            m.set.ucProperty = kCamProperty_FOV;
            m.set.uiPriority = muiOwnPriority;
            m.set.hLens = mpActivity != nullptr ? mpActivity->hRenderCamera : kInvalidGameObjHandle;
            gpAPILogic->PostMessage(CamProperties::smhManager, nullptr, kMsg_SetCamProperty, &m, sizeof m, EngineStates_e(0xFFFFFFFFu));
        }
    } else if (message == kMsg_WebStrikeFOVOff) {
        muiOwnPriority = Enums::kCameraPriority_None;
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraWebStrike::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    // Saved before the strike's own time replaces it, so ExitActive can put it back; otherwise the
    // short-term value would remain after the strike.
    mfSavedTransitionTime = mfTransitionTime;
    mfTransitionTime = kActiveTransitionTime;
    const GameObjHandle hero = movecam::ControlledPlayer();
    BXMatrix3 ori(1, 0, 0, 0, 1, 0, 0, 0, 1);
    BXVector3 pos;
    movecam::BonePose(hero, movecam::kNoBone, &ori.row[0], &ori.row[1], &ori.row[2], &pos);
    // Without a current view the hero's own position takes its place in the side test.
    const BXVector3 view = mpActivity != nullptr && mpActivity->pViewPos != nullptr ? *mpActivity->pViewPos : pos;
    // Staying on the side where the view already is spares the camera a swing across the hero's
    // back.
    mucRightSide = movecam::IsOnRightSide(ori, pos, view) ? 1 : 0;
    float fraction = 1.0f;
    const BXVector3 probe = ori.row[0] * (mucRightSide != 0 ? kSideProbe : -kSideProbe);
    // A short ray toward the chosen side looks for a wall; a hit switches to the other side, which
    // is not probed in turn.
    if (movecam::CastRay(pos, probe, 0.0f, movecam::kStrikeRayObjMask, movecam::kStrikeRayEnvMask, hero, fraction)) {
        mucRightSide = mucRightSide != 0 ? 0 : 1;
    }
    // The camera handle in the record tells the manager which slot is asked for. With no manager
    // the priority keeps the record's initial value.
    RegisterCamData slot;
    slot.hCamera = mhSelf;
    if (mpActivity != nullptr && gpAPILogic != nullptr && mpActivity->hManager != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mpActivity->hManager, nullptr, kMsg_CameraGetSlot, &slot);
    }
    muiOwnPriority = slot.uiPriority;
    mhOpponent = StrikeOpponentOf(hero);
    if (mhOpponent != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(mhOpponent, nullptr, nullptr, nullptr, nullptr, &mvOpponentPos);
    } else {
        // With no opponent, a point straight ahead of the hero serves as the target, so the
        // framing below works unchanged.
        mvOpponentPos = pos + ori.row[2] * kNoOpponentAhead;
    }
}

void CameraWebStrike::UpdateActive(float) {
    const GameObjHandle hero = movecam::ControlledPlayer();
    BXMatrix3 ori(1, 0, 0, 0, 1, 0, 0, 0, 1);
    BXVector3 pos;
    movecam::BonePose(hero, movecam::kNoBone, &ori.row[0], &ori.row[1], &ori.row[2], &pos);
    mvAnchorPos = pos;
    const float side = mucRightSide != 0 ? mFraming.fSideOffset : -mFraming.fSideOffset;
    // The offsets run along the hero's own axes. With the hero at the origin and unturned, height
    // 1.5, side 0.5 on the right and back 3 give (0.5, 1.5, -3).
    mvCameraPos = pos + ori.row[1] * mFraming.fHeight + ori.row[0] * side - ori.row[2] * mFraming.fBackDistance;
    // The ray starts one unit above the hero's position but keeps the vector to the camera, so it
    // runs parallel to that line and ends one unit above the camera.
    const BXVector3 from = pos + BXVector3(0.0f, 1.0f, 0.0f);
    float fraction = 1.0f;
    if (movecam::CastRay(from, mvCameraPos - pos, 0.0f, movecam::kStrikeRayObjMask, movecam::kStrikeRayEnvMask, hero, fraction)) {
        // A wall between hero and shoulder: keep the view where it is, above the hero.
        mfTransitionTime = kBlockedTransitionTime;
        if (mpActivity != nullptr && mpActivity->pViewPos != nullptr) mvCameraPos = *mpActivity->pViewPos;
        // A view less than one unit above the hero is lifted to two. With the hero at height 10, a
        // view at 10.5 goes to 12 while one at 11.2 stays.
        if (mvCameraPos.y < pos.y + 1.0f) mvCameraPos.y = pos.y + 2.0f;
    }
    // Ratio 0 looks at the hero, 1 at the opponent and 0.5 halfway between them. The opponent's
    // position is the one recorded on entry; the hero's is current.
    mvLookPoint = pos + (mvOpponentPos - pos) * mFraming.fLookRatio + ori.row[1] * mFraming.fLookHeight;
    // Taken after the wall check, so the camera still faces the look point from the position it
    // fell back to.
    mvViewVector = mvLookPoint - mvCameraPos;
    mCameraOri.FromAtAndWantedUp(mvViewVector, kStrikeWorldUp);
    StrikePlace(mCameraOri, mvCameraPos);
}

void CameraWebStrike::ExitActive() {
    BaseCameraControllerVK3380::ExitActive();
    mfTransitionTime = mfSavedTransitionTime;
    // Dropping the priority makes a field-of-view request that arrives after the exit have no
    // effect.
    muiOwnPriority = Enums::kCameraPriority_None;
}

GL_LOGIC_FACTORY(CameraWebStrike)

// ---------------------------------------------------------------------------------------------

CameraWebStrikeEvade::CameraWebStrikeEvade(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mhOpponent(kInvalidGameObjHandle),
      mhCurve(kInvalidGameObjHandle),
      mucRightSide(1),
      mfSavedTransitionTime(0.0f),
      mfCurveLength(0.0f),
      mfElapsed(0.0f),
      mfLookHeight(0.0f),
      mfInitialLookHeight(0.0f),
      mCameraOri(1, 0, 0, 0, 1, 0, 0, 0, 1) {
    muiDefaultTransitionType = Enums::kCameraTransition_Angular;
}

// The curve is a game object that this camera created in Init and has to remove itself. It may
// already have been killed, hence the test before the call.
CameraWebStrikeEvade::~CameraWebStrikeEvade() {
    if (mhCurve != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhCurve, nullptr)) {
        gpAPIGameObj->Kill(mhCurve, nullptr);
    }
}

void CameraWebStrikeEvade::Init() {
    UpdateInfo();
    if (gpAPIBSpline == nullptr) return;
    // The curve is created once with three points at the origin as placeholders; each EnterActive
    // moves them to their real places.
    const BSplinePoint zero[3] = {};
    BSplineDefinition definition;
    definition.pPoints = zero;
    definition.uiPointCount = 3;
    definition.uiSubdivisions = kCurveSubdivisions;
    definition.uiFlags = BSplineDefinition::kFlag_WorldSpace;
    mhCurve = gpAPIBSpline->Create(definition);
}

// Nothing is cached here, because EnterActive and UpdateActive read this camera's own parameters
// at the moment of use.
void CameraWebStrikeEvade::UpdateInfo() { BaseCameraControllerVK3380::UpdateInfo(); }

int32_t CameraWebStrikeEvade::HandleMessage(uint32_t message, void* data) {
    if (message == 18) UpdateInfo();
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraWebStrikeEvade::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    const GameObjHandle hero = movecam::ControlledPlayer();
    mhAnchor = hero;
    mfSavedTransitionTime = mfTransitionTime;
    mfElapsed = 0.0f;
    BXMatrix3 ori(1, 0, 0, 0, 1, 0, 0, 0, 1);
    BXVector3 pos;
    movecam::BonePose(hero, movecam::kNoBone, &ori.row[0], &ori.row[1], &ori.row[2], &pos);
    mvAnchorPos = pos;
    mhOpponent = StrikeOpponentOf(hero);
    // No opponent: the position of handle -1 (the origin).
    mvOpponentPos = BXVector3();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhOpponent, nullptr, nullptr, nullptr, nullptr, &mvOpponentPos);
    mvStartPos = mpActivity != nullptr && mpActivity->pViewPos != nullptr ? *mpActivity->pViewPos : pos;
    mucRightSide = movecam::IsOnRightSide(ori, pos, mvStartPos) ? 1 : 0;
    // Mirrors the side offsets of both later nodes, so the curve stays on the side where the view
    // started.
    const float s = mucRightSide != 0 ? 1.0f : -1.0f;
    const camparams::Reader params(GetParamData());
    // The current look height sinks during the move, while the initial one is kept for working out
    // the rate.
    mfLookHeight = mfInitialLookHeight = movecam::Finite(params.F32(104, 0.0f));
    mfTransitionTime = std::fmax(0.0f, movecam::Finite(params.F32(12, 0.0f)));
    // One distance shapes the whole curve: it spaces the extra control points of all three nodes.
    const float t = movecam::Finite(params.F32(84, 0.0f));
    const BXVector3& side = ori.row[0];
    const BXVector3& up = ori.row[1];
    const BXVector3& at = ori.row[2];
    // The middle node lies above the opponent and off to the chosen side.
    const BXVector3 node1 = mvOpponentPos + kStrikeWorldUp * movecam::Finite(params.F32(80, 0.0f)) +
                            side * (movecam::Finite(params.F32(88, 0.0f)) * s);
    // The last node is shifted along the hero's forward axis. With the opponent at (0, 0, 5), an
    // unturned hero, 3 forward, 2 up and 1 sideways on the left, it is (-1, 2, 8).
    const BXVector3 node2 = mvOpponentPos + at * movecam::Finite(params.F32(108, 0.0f)) +
                            kStrikeWorldUp * movecam::Finite(params.F32(112, 0.0f)) +
                            side * (movecam::Finite(params.F32(92, 0.0f)) * s);
    const BXVector3 raised = mvStartPos + kStrikeWorldUp * t;
    if (mhCurve != kInvalidGameObjHandle && gpAPIBSpline != nullptr) {
        // Node 0 gets a control point straight above it, node 1 one before and one after it along
        // the hero's forward axis, and node 2 one above it along the hero's up axis.
        gpAPIBSpline->SetNodePosition(mhCurve, nullptr, 0, mvStartPos, mvStartPos, raised, true, true);
        gpAPIBSpline->SetNodePosition(mhCurve, nullptr, 1, node1, node1 - at * t, node1 + at * t, true, true);
        gpAPIBSpline->SetNodePosition(mhCurve, nullptr, 2, node2, node2 + up * t, node2, true, true);
        // Measured only after all three nodes are set, since UpdateActive turns time into distance
        // with this length.
        mfCurveLength = gpAPIBSpline->GetLength(mhCurve, nullptr);
    }
    // Changed only now, because node 0 needed the unraised position.
    mvStartPos = raised;
    mvCameraPos = mvStartPos;
}

void CameraWebStrikeEvade::UpdateActive(float dt) {
    mfElapsed += dt;
    const camparams::Reader params(GetParamData());
    const float duration = movecam::Finite(params.F32(100, 0.0f));
    const float lowest = movecam::Finite(params.F32(128, 0.0f));
    const float k = duration * mfInitialLookHeight;
    // The test on k avoids a division by zero when the duration or the initial look height is 0;
    // the look height then stays as it is. Otherwise it never sinks below the lowest value.
    if (mfLookHeight > lowest && k != 0.0f) mfLookHeight = std::fmax(lowest, mfLookHeight - mfElapsed / k);
    const GameObjHandle hero = movecam::ControlledPlayer();
    // The position from entry is the starting value, so pos is defined even if BonePose writes
    // nothing.
    BXVector3 pos = mvAnchorPos;
    movecam::BonePose(hero, movecam::kNoBone, nullptr, nullptr, nullptr, &pos);
    mvLookPoint = pos + (mvOpponentPos - pos) * movecam::Finite(params.F32(96, 0.0f)) + kStrikeWorldUp * mfLookHeight;
    // A duration of 0 puts the camera at the end at once.
    const float along = duration > 0.0f ? mfElapsed / duration * mfCurveLength : mfCurveLength;
    // Keeps the distance on the curve. With duration 2 and length 12, 0.5 seconds give 3, while 3
    // seconds would give 18 and are held at 12, so the camera waits at the end.
    const float distance = std::fmin(mfCurveLength, std::fmax(0.0f, along));
    if (mhCurve != kInvalidGameObjHandle && gpAPIBSpline != nullptr) {
        gpAPIBSpline->GetPosAtDistance(mhCurve, nullptr, distance, &mvCameraPos, nullptr, nullptr);
    }
    mvViewVector = mvLookPoint - mvCameraPos;
    mCameraOri.FromAtAndWantedUp(mvViewVector, kStrikeWorldUp);
    float fraction = 1.0f;
    // The ray goes from the look point out to the camera. A hit at fraction 0.6 moves the camera
    // 40 percent of the way back along the view line, onto the hit; the direction does not change,
    // so the orientation computed above still fits.
    if (movecam::CastRay(mvLookPoint, mvCameraPos - mvLookPoint, kViewRayRadius, 4, 4, hero, fraction)) {
        mvCameraPos += mvViewVector * (1.0f - fraction);
    }
    StrikePlace(mCameraOri, mvCameraPos);
}

void CameraWebStrikeEvade::ExitActive() {
    BaseCameraControllerVK3380::ExitActive();
    // Undoes the transition time that EnterActive took from the parameter at 12.
    mfTransitionTime = mfSavedTransitionTime;
}

GL_LOGIC_FACTORY(CameraWebStrikeEvade)
