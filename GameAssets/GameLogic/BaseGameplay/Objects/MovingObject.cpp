// MovingObject: a level object moved between two points or along a spline.
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObject.h"

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PropContactHit.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Carries a level object between two points or along a spline, once, repeatedly or back and forth,
// with optional waits, and lets it hurt the hero, take hits and explode. Settings are read by
// offset from the parameter block. Activate and Respawn lead to Reset, which can call Start; that
// enters kState_Move at once or after a wait in kState_NotMoving. ManageMove advances the leg,
// from UpdateMove without a follow module, otherwise from the redirector's pre-update message.
// ComputeMovePoints must run before ComputeMoveData, which measures the leg between its points.
GL_LOGIC_FACTORY(MovingObject)

namespace {

constexpr uint32_t kMoNone = 0xFFFFFFFFu;
// Used as the smallest length that counts as a path and as the smallest time in seconds that
// counts as a wait.
constexpr float kMoEpsilon = 1e-6f;
constexpr uint32_t kMoAnyType = 264, kMoSplineType = 263, kMoFxType = 259, kMo3dType = 258, kMoCueType = 12;
constexpr uint32_t kMoAnimType = 23, kMoTreeType = 24, kMoTreeCRC = 0xAC0AE35Eu;
constexpr uint32_t kMoGroupMask = 0x8C000u, kMoGroup20 = 0x20u;
constexpr uint32_t kMoWaitTimerId = 0;
constexpr uint32_t kMoRedirectorType = 6, kMoFollowType = 8;
constexpr uint32_t kMoNoResponse = 0x20101u, kMoNoResponse200 = 0x20301u;
// The messages this class knows by the names of its own Part; the table names them otherwise.
constexpr uint32_t kMoMsgReset = kMsg_RespawnReset;             // 0x2DE0D24C
constexpr uint32_t kMoMsgResetState = kMsg_Reset;               // 0xA7C97DFD
constexpr uint32_t kMoMsgCheckpoint = kMsg_CheckpointReachedBroadcast;
constexpr uint32_t kMoMsgRespawnDone = kMsg_Respawned;
constexpr uint32_t kMoMsgKillObject = kMsg_StopAndRemove;
constexpr uint32_t kMoMsgGetSurfaceType = kMsg_SwingAnchorTaken;  // 0xCA56E456

// A non-negative, finite time from the block (anything else counts as 0).
float Seconds(const trigger::Block& block, uint32_t offset) {
    const float v = block.F32(offset, 0.0f);
    // The comparison is false for NaN, and isfinite catches infinity, so the result can be used in
    // sums and timers without another check.
    return v > 0.0f && std::isfinite(v) ? v : 0.0f;
}

// Resolves the self alias to the object's real handle, for calls that hand the object on as an FX
// parent or sound owner, or ask whether it is a run-time copy.
GameObjHandle MoSelf() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

// Three floats of the block (a vector reaching past its end, or not finite, is zero).
BXVector3 VecAt(const trigger::Block& block, uint32_t offset) {
    if (!block.Has(offset, 12)) return BXVector3(0.0f, 0.0f, 0.0f);
    const BXVector3 v(block.F32(offset), block.F32(offset + 4), block.F32(offset + 8));
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : BXVector3(0.0f, 0.0f, 0.0f);
}

BXVector3 ToBX(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }
BUVector3 ToBU(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }

}  // namespace

// Registers the two states, finds the spline, and creates the wait timer and the animation tree. A
// missing spline CRC leaves mhSpline invalid, which is how the other methods know that the path is
// a straight line between two points.
MovingObject::MovingObject(void* paramData)
    : BaseLogic(kStateCount, paramData), mvStart(0, 0, 0), mvEnd(0, 0, 0), mfElapsed(0.0f), mfWaitTime(0.0f),
      mfSpeedFactor(1.0f), mhSpline(kInvalidGameObjHandle), mhToucher(kInvalidGameObjHandle),
      mhAttachedFx(kInvalidGameObjHandle), mhMoveSound(kInvalidAudioHandle), mhActionAnim(kMoNone), muiWaitTimer(0),
      muiRedirector(0), muiFollow(0), muiHealth(0), meIdlingType(kIdle_None), mucDirection(0), muiFlags(0), muiFlags2(0) {
    SetStateFn(kState_Move, UpdateFn(&MovingObject::UpdateMove), StateFn(&MovingObject::EnterMove),
               StateFn(&MovingObject::ExitMove));
    SetStateFn(kState_NotMoving, nullptr, StateFn(&MovingObject::EnterNotMoving), StateFn(&MovingObject::ExitNotMoving));
    const trigger::Block block(paramData);
    if (block.Present() && block.Size() < kBlockSize) {
        VK_LOG("props", "F%u %s block of %u bytes: the fields beyond it default", fxlogic::Frame(),
               fxlogic::NameOf(kGameObjHandle_Self).sz, block.Size());
    }
    const uint32_t spline = block.U32(kOffSpline, kMoNone);
    if (spline != kMoNone && gpAPIGameObj != nullptr) mhSpline = gpAPIGameObj->FindGameObjFromCRC(kMoSplineType, spline);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    if (gpAPIGameObj != nullptr) {
        // One timer serves every kind of wait; meIdlingType tells the timer message which wait has
        // ended.
        muiWaitTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kMoWaitTimerId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr,
                                   kMoGroupMask | (block.Flag(kOffGroup20) ? kMoGroup20 : 0u));
    }
    muiHealth = block.U32(kOffHealth, 0);
    // The animation tree is set up just for the 3D object type, the same type HandleAction demands
    // before it plays, stops or pauses an animation.
    if (gpAPIGameObj != nullptr && gpAPIAnimation != nullptr && gpAPIResource != nullptr &&
        gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kMo3dType) {
        const ResourceHandle tree = gpAPIResource->FindResourceFromCRC(kMoTreeType, kMoTreeCRC);
        if (tree != kInvalidResourceHandle) gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, tree);
    }
}

// Ends what the object started and still holds: the attached FX, the moving sound, the wait timer
// and both physics modules. An FX that has already been killed gets no message, and a timer or
// module id of 0 means that there is none.
MovingObject::~MovingObject() {
    if (mhAttachedFx != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr &&
        !gpAPIGameObj->IsKilled(mhAttachedFx, nullptr)) {
        gpAPILogic->SendMessage(mhAttachedFx, nullptr, kMsg_Deactivate, nullptr);
    }
    if (mhMoveSound != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhMoveSound, 3);
    if (muiWaitTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiWaitTimer);
    if (gpAPIPhysic != nullptr) {
        if (muiFollow != 0) gpAPIPhysic->ModuleKill(muiFollow);
        if (muiRedirector != 0) gpAPIPhysic->ModuleKill(muiRedirector);
    }
}

bool MovingObject::HasBody() const {
    return gpAPIGameObj != nullptr && gpAPIPhysic != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
}

// Interpolates between lo and hi: with lo 1 and hi 3, a Rand of 0 gives 1, 32767 gives 3 and 8192
// gives about 1.5. Without the utility API the result is lo.
float MovingObject::Random(float lo, float hi) const {
    const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f;
    return lo + r * (hi - lo);
}

// Prepares everything a move needs but starts none; the first leg begins when a later message or
// PostInit leads to Reset.
void MovingObject::Init() {
    BaseLogic::Init();
    // The state at load stands in for a checkpoint until the first checkpoint message overwrites
    // it. PostInit and Respawn read this bit, so it has to be set here.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) muiFlags2 |= kFlag2_ActiveAtCheckpoint;
    if (gpAPILogic != nullptr) {
        UpdateFrequencyCurve curve;
        curve.fNearDistance = 100.0f, curve.fNearDelay = 0.0f;
        curve.fMiddleDistance = 500.0f, curve.fMiddleDelay = 0.1f;
        curve.fFarDistance = 1000.0f, curve.fFarDelay = 1.0f;
        curve.fMaxDistance = 0.0f;
        UpdateFrequencyParams params;
        params.mVisible = curve;
        // Visible and hidden objects share one curve, so being out of view does not change how
        // often the object updates.
        params.mHidden = curve;
        gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, params);
    }
    // The body is set up before ComputeMovePoints, which may already place the object at the
    // beginning of its spline.
    InitPhysics();
    ComputeMovePoints();
    mfElapsed = 0.0f;
}

void MovingObject::PostInit() {
    BaseLogic::PostInit();
    // Runs after Init, which has by then set the active bit and the move points that Respawn
    // depends on.
    if (GameManager::smuiSpawnStatus == 2 && (muiFlags2 & kFlag2_ActiveAtCheckpoint) != 0) Respawn();
    InitAutoDeactivate();
}

// Called from PostInit and again after each respawn message; it does nothing unless the block asks
// for automatic deactivation.
void MovingObject::InitAutoDeactivate() {
    const trigger::Block block(GetParamData());
    if (!block.Flag(kOffAutoDeactivate) || gpAPIGameObj == nullptr) return;
    GODeactivableDistances distances;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
}

void MovingObject::InitPhysics() {
    const trigger::Block block(GetParamData());
    if (!block.ListEmpty(kOffTouchActions)) {
        const uint32_t toucher = block.U32(kOffToucher, kMoNone);
        if (toucher == kMoNone) {
            // The hero is looked up at each contact instead of being stored here, so a change of
            // the controlled hero is followed.
            muiFlags2 |= kFlag2_ToucherIsHero;
        } else if (gpAPIGameObj != nullptr) {
            mhToucher = gpAPIGameObj->FindGameObjFromCRC(kMo3dType, toucher);
        }
    }
    // The toucher is settled before this test, and the rest needs a body. Without one muiFollow
    // stays 0 and UpdateMove drives the object.
    if (!HasBody()) return;
    // Contacts matter if they can hurt, explode the object or fire the touch list; otherwise the
    // primitives below do without the extra 0x10 flag.
    const bool notify = block.Flag(kOffContactDamage) || block.Flag(kOffExplodeOnContact) || !block.ListEmpty(kOffTouchActions);
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < prims; ++i) {
        // Whatever environment and object flags the primitive came with are taken off first, so
        // the set added below is the complete object set.
        gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, i,
                                                    gpAPIPhysic->ColPrimCollisionFlagsEnvGet(kGameObjHandle_Self, nullptr, i));
        gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, i,
                                                    gpAPIPhysic->ColPrimCollisionFlagsObjGet(kGameObjHandle_Self, nullptr, i));
        uint32_t flags = 0x20001u;
        if (block.Flag(kOffColFlag200)) flags |= 0x200u;
        if (block.Flag(kOffColFlag4)) flags |= 0x4u;
        if (block.Flag(kOffGroup20)) flags |= 0xC0u;
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, flags);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, i, 0x210u);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, notify ? 0x13u : 3u);
    }
    // Matches the state EnterMove sets up; EnterNotMoving turns the response on again when the
    // object comes to rest.
    if (!block.Flag(kOffResponseWhileStill)) SetContactResponse(false);
    PSPhysicParams params;
    // Read before writing, so that the gravity is the one parameter that changes.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 8u);
    muiRedirector = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, static_cast<PSModuleTypes_e>(kMoRedirectorType));
    if (muiRedirector != 0) {
        gpAPIPhysic->ModuleSetContext(muiRedirector, 2);
        uint32_t record[3] = {0x4E3F0017u, 12u, 0u};
        gpAPIPhysic->ModuleGetParams(muiRedirector, record);
        // The first two words are written again because the read fills the same array; the third
        // is the setting that is changed.
        record[0] = 0x4E3F0017u, record[1] = 12u, record[2] = 3u;
        gpAPIPhysic->ModuleSetParams(muiRedirector, record);
    }
    // From here on a non-zero muiFollow decides who moves the object: UpdateMove steps aside, and
    // ManageMove hands its target to this module instead of setting the position itself.
    muiFollow = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, static_cast<PSModuleTypes_e>(kMoFollowType));
    if (muiFollow != 0) gpAPIPhysic->ModuleSetContext(muiFollow, 1);
    gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, static_cast<PSActivationState_e>(1));
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
    PSUpdateFrequencyParams frequency;
    frequency.fDistance0 = 0.0f;
    frequency.fDistance1 = 15.0f;
    gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
}

// Turns the physical response of all primitives on or off by removing or adding bits in their
// no-response mask. The same mask has to be used both ways, which holds because it depends on the
// block alone. It includes 0x200 in the case where InitPhysics gives the primitives that flag.
void MovingObject::SetContactResponse(bool on) {
    if (!HasBody()) return;
    const uint32_t flags = trigger::Block(GetParamData()).Flag(kOffColFlag200) ? kMoNoResponse200 : kMoNoResponse;
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < prims; ++i) {
        if (on) gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, i, flags);
        else gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, i, flags);
    }
}

// Clears the speed left in the body, which would otherwise carry on after the object stops or is
// put back.
void MovingObject::ZeroVelocities() {
    if (!HasBody()) return;
    const BUVector3 zero(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, zero);
    gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, zero);
}

// Fixes the two ends of a straight path from the position at load. For an object at (0, 0, 0) with
// an end offset of (0, 5, 0), the path runs up to (0, 5, 0); with the reverse flag it starts there
// and runs down. It must not run again after the object has moved, as the current position is
// taken as one end.
void MovingObject::ComputeMovePoints() {
    const trigger::Block block(GetParamData());
    const bool reverse = block.Flag(kOffReverse);
    if (mhSpline != kInvalidGameObjHandle) {
        if (gpAPIBSpline == nullptr) return;
        BUVector3 p(0, 0, 0);
        gpAPIBSpline->GetPos(mhSpline, nullptr, reverse ? 1.0f : 0.0f, &p, nullptr, nullptr);
        // A spline needs no end points: mvStart and mvEnd stay zero, and the object is put at the
        // end where its first leg begins.
        PlaceAt(ToBX(p), nullptr);
        return;
    }
    BUVector3 a(0, 0, 0);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &a);
    BXVector3 b = ToBX(a) + VecAt(block, kOffEndOffset);
    const uint32_t endObject = block.U32(kOffEndObject, kMoNone);
    if (endObject != kMoNone && gpAPIGameObj != nullptr) {
        const GameObjHandle h = gpAPIGameObj->FindGameObjFromCRC(kMoAnyType, endObject);
        if (h != kInvalidGameObjHandle) {
            BUVector3 pos(0, 0, 0);
            gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &pos);
            // An end object that is found replaces the offset; if the search fails, the offset
            // stands.
            b = ToBX(pos);
        }
    }
    mvStart = reverse ? b : ToBX(a);
    mvEnd = reverse ? ToBX(a) : b;
}

// Builds the motion profile for one leg from its length, travel time and acceleration time, and
// points the object at the first leg again. Both legs of a back-and-forth path share this profile.
// A spline without its API has length 0, and ManageMove then does not move.
void MovingObject::ComputeMoveData() {
    const trigger::Block block(GetParamData());
    float length = 0.0f;
    if (mhSpline != kInvalidGameObjHandle) {
        length = gpAPIBSpline != nullptr ? gpAPIBSpline->GetLength(mhSpline, nullptr) : 0.0f;
    } else {
        length = (mvEnd - mvStart).Length();
    }
    mMove = MovingObjectMove::Compute(length, Seconds(block, kOffTravelTime), Seconds(block, kOffAccelTime));
    mucDirection = 0;
}

// Gives the horizontal unit direction of the spline at f, or returns false and leaves tangent
// untouched when the object is not to be turned. A direction of (3, 5, 4) loses its height and
// becomes (0.6, 0, 0.8).
bool MovingObject::OrientTangent(float f, BXVector3& tangent) const {
    const trigger::Block block(GetParamData());
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr || !block.Flag(kOffOrient)) return false;
    BUVector3 p(0, 0, 0), dir(0, 0, 0);
    gpAPIBSpline->GetPos(mhSpline, nullptr, f, &p, &dir, nullptr);
    BXVector3 t(dir.x, 0.0f, dir.z);
    // The two flags cancel out: the direction is turned round when exactly one of them is set.
    if (block.Flag(kOffOrientReversed) != block.Flag(kOffReverse)) t = BXVector3(-t.x, 0.0f, -t.z);
    const float len = t.Length();
    // A vertical piece of the spline has no horizontal direction, so a fixed forward axis avoids a
    // division by zero.
    tangent = len > kMoEpsilon ? BXVector3(t.x / len, 0.0f, t.z / len) : BXVector3(0.0f, 0.0f, 1.0f);
    return true;
}

void MovingObject::PlaceAt(const BXVector3& point, const BXVector3* tangent) {
    if (gpAPIGameObj == nullptr) return;
    BUVector3 side, up(0, 1, 0), at(0, 0, 1), pos;
    // The current axes are read first, so that a call without a tangent keeps the object's
    // orientation.
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    if (tangent != nullptr) {
        // A tangent along the object's own up axis gives no forward axis: dropped.
        const float cosine = std::fabs(tangent->x * up.x + tangent->y * up.y + tangent->z * up.z);
        if (cosine < 0.999999f) at = ToBU(*tangent);
    }
    const BUVector3 target = ToBU(point);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &target);
}

// Advances the leg by dt, places the object and deals with the arrival. The position is computed
// from the total elapsed time instead of being added up step by step, so rounding errors do not
// gather in it.
void MovingObject::ManageMove(float dt) {
    // A change to another state is already pending. Going on would, for example, begin the return
    // leg before the wait at the turning point.
    if (GetNextState() != kNoState && GetNextState() != GetCurrentState()) return;
    // Also protects the divisions by the length below.
    if (mMove.fLength < kMoEpsilon) return;
    // A negative, NaN or infinite step counts as 0, since one bad value would spoil mfElapsed for
    // the rest of the leg.
    if (!(dt > 0.0f) || !std::isfinite(dt)) dt = 0.0f;
    // Slow motion scales the time, so the object follows the same speed profile over the same
    // path, just later.
    mfElapsed += dt * mfSpeedFactor;
    const float d = mMove.Distance(mfElapsed);
    const trigger::Block block(GetParamData());
    const bool reverse = block.Flag(kOffReverse);
    const bool onSpline = mhSpline != kInvalidGameObjHandle;
    bool forward = mucDirection == 0;
    // A reversed straight path already has its ends swapped by ComputeMovePoints, so only a spline
    // needs its direction turned here.
    if (onSpline && reverse) forward = !forward;
    // With a length of 10 and d at 2.5, a forward leg is at 0.25 and a backward leg at 0.75. A
    // reversed spline thus begins its first leg at 1 and runs to 0.
    const float f = forward ? d / mMove.fLength : 1.0f - d / mMove.fLength;
    VK_LOG("props", "F%u %s move t %.4f d %.4f", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
           double(mfElapsed), double(d));
    BXVector3 point = mvStart + (mvEnd - mvStart) * f;
    BXVector3 tangent(0, 0, 1);
    bool hasTangent = false;
    if (onSpline) {
        BUVector3 p(0, 0, 0);
        if (gpAPIBSpline != nullptr) gpAPIBSpline->GetPos(mhSpline, nullptr, f, &p, nullptr, nullptr);
        point = ToBX(p);
        hasTangent = OrientTangent(f, tangent);
    }
    if (muiFollow != 0) {
        // The follow module gets a target and the physics step brings the body there; without the
        // module the object is set in place directly.
        PhysicUtil::SetFollowPositionParams(muiFollow, point, hasTangent ? &tangent : nullptr);
    } else {
        PlaceAt(point, hasTangent ? &tangent : nullptr);
    }
    // Tested after the placing, so that the last step of a leg still puts the object on its end
    // point.
    if (!mMove.Arrived(mfElapsed)) return;
    VK_LOG("props", "F%u %s arrive dir %u", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, unsigned(mucDirection));
    const bool forwardLeg = mucDirection == 0;
    // Chooses by the direction along the authored path: the first leg of a reversed object fires
    // the backward list, its return leg the forward one.
    SendList(forwardLeg != reverse ? kOffArriveForwardActions : kOffArriveBackwardActions);
    if (block.Flag(kOffBackAndForth)) {
        const bool wait = Seconds(block, kOffEndWait) > kMoEpsilon;
        mucDirection ^= 1u;
        mfElapsed = 0.0f;
        // Without a wait the object stays in kState_Move, so neither the start and stop lists nor
        // the sounds run at the turn. With a wait the state is left and entered again, and
        // mucDirection survives it.
        if (wait) StartIdling(kIdle_LegEnd);
    } else if ((muiFlags & kFlag_Restart) != 0) {
        // One-way paths with a restart delay jump back to the beginning and wait there, as
        // EnterNotMoving resets the position for this kind of wait.
        StartIdling(kIdle_RestartDelay);
    } else {
        SetNextState(kNoState);
    }
}

// An object with a follow module is moved from the physics message instead; doing both would
// advance the time twice.
void MovingObject::UpdateMove(float dt) {
    if (muiFollow == 0) ManageMove(dt);
}

// Begins a leg: the elapsed time goes to 0 while mucDirection is kept, so that a leg after a
// turning wait runs the other way.
void MovingObject::EnterMove(uint32_t) {
    const trigger::Block block(GetParamData());
    mfElapsed = 0.0f;
    VK_LOG("props", "F%u %s move start dir %u", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
           unsigned(mucDirection));
    const uint32_t cue = block.U32(kOffMoveCue, kMoNone);
    // A sound that is still held is not started a second time; ExitMove stops it and clears the
    // handle.
    if (cue != kMoNone && gpAPIResource != nullptr && gpAPIAudio != nullptr && mhMoveSound == kInvalidAudioHandle) {
        const ResourceHandle res = gpAPIResource->FindResourceFromCRC(kMoCueType, cue);
        if (res != kInvalidResourceHandle) {
            mhMoveSound = gpAPIAudio->PlayCue(kGameObjHandle_Self, nullptr, res, 2, false, 255, MoSelf(), nullptr);
        }
    }
    if (!block.Flag(kOffBackAndForth)) {
        // Works out from the block whether the path repeats. ManageMove reads the flag on arrival
        // and Reset reads it to start again despite the stay-stopped setting.
        if (Seconds(block, kOffRestartDelayMax) > kMoEpsilon) muiFlags |= kFlag_Restart;
        else muiFlags &= uint8_t(~kFlag_Restart);
    }
    if (muiFollow != 0) {
        if (!block.Flag(kOffResponseWhileStill)) SetContactResponse(false);
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 3);
        BUVector3 pos(0, 0, 0);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        // The first target is where the object stands now, so the module does not pull it towards
        // a target left from before.
        PhysicUtil::SetFollowPositionParams(muiFollow, ToBX(pos));
    }
    SendList(kOffStartActions);
}

void MovingObject::ExitMove(uint32_t) {
    const trigger::Block block(GetParamData());
    if (mhMoveSound != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhMoveSound, 3);
    mhMoveSound = kInvalidAudioHandle;
    const uint32_t cue = block.U32(kOffStopCue, kMoNone);
    if (cue != kMoNone && gpAPIResource != nullptr && gpAPIAudio != nullptr) {
        const ResourceHandle res = gpAPIResource->FindResourceFromCRC(kMoCueType, cue);
        // 255 stands for no bone: the cue is then played without a bone, as the comparison in the
        // call shows.
        uint32_t bone = 255;
        const bool is3d = gpAPIGameObj != nullptr && gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kMo3dType;
        if (is3d && gpAPI3dObj != nullptr) bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, block.U32(kOffStopCueBone, kMoNone));
        if (res != kInvalidResourceHandle) gpAPIAudio->PlayCue(kGameObjHandle_Self, nullptr, res, 0, bone != 255, bone, kInvalidGameObjHandle, nullptr);
    }
    if (muiFollow != 0) {
        // Undoes the context set by EnterMove and takes the remaining speed from the body.
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
        ZeroVelocities();
        if (!block.Flag(kOffResponseWhileStill)) SetContactResponse(true);
    }
    SendList(kOffStopActions);
}

void MovingObject::EnterNotMoving(uint32_t) {
    // A wait time of -1, used for waiting until started, sets no timer, and the object then stands
    // still until something else starts it.
    if (mfWaitTime > 0.0f && muiWaitTimer != 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerSetInterval(muiWaitTimer, mfWaitTime);
        gpAPIGameObj->TimerReset(muiWaitTimer);
        gpAPIGameObj->TimerStart(muiWaitTimer);
    }
    if (muiFollow != 0) {
        // Done here as well as in ExitMove, because this state can also be entered without a move
        // before it.
        ZeroVelocities();
        if (!trigger::Block(GetParamData()).Flag(kOffResponseWhileStill)) SetContactResponse(true);
    }
    // The jump back happens at the beginning of the restart delay, so the object spends the wait
    // at its first point.
    if (meIdlingType == kIdle_RestartDelay) ResetPosition();
}

void MovingObject::ExitNotMoving(uint32_t next) {
    // A finished wait leaves no type behind; HandleAction relies on this to tell an object waiting
    // for its start action from others.
    if (next != kState_NotMoving) meIdlingType = kIdle_None;
}

// Enters the move directly, or first waits a random start delay if the block gives one. With the
// once setting, the delay is skipped after it has been taken, until Activate or the respawn reset
// clears the flag.
void MovingObject::Start() {
    const trigger::Block block(GetParamData());
    const bool onceDone = block.Flag(kOffStartDelayOnce) && (muiFlags & kFlag_StartedOnce) != 0;
    // The finite test is needed besides the comparison, as an infinite or NaN maximum passes it.
    if (onceDone || block.F32(kOffStartDelayMax, 0.0f) <= kMoEpsilon || !std::isfinite(block.F32(kOffStartDelayMax, 0.0f))) {
        SetNextState(kState_Move);
        return;
    }
    muiFlags |= kFlag_StartedOnce;
    StartIdling(kIdle_StartDelay);
}

// Works out the length of the wait for its type, then enters kState_NotMoving, whose enter
// function starts the timer. An unknown type changes nothing.
void MovingObject::StartIdling(uint8_t type) {
    const trigger::Block block(GetParamData());
    switch (type) {
        case kIdle_UntilStarted: mfWaitTime = -1.0f; break;
        case kIdle_LegEnd: mfWaitTime = Seconds(block, kOffEndWait); break;
        case kIdle_StartDelay:
        case kIdle_RestartDelay: {
            const uint32_t lo = type == kIdle_StartDelay ? kOffStartDelayMin : kOffRestartDelayMin;
            // The maximum is read from the four bytes after the minimum, so the two must stay
            // neighbours in the block.
            mfWaitTime = Random(Seconds(block, lo), Seconds(block, lo + 4));
            // A delay this short would set no useful timer, so the move begins without a wait.
            if (mfWaitTime < kMoEpsilon) {
                mfElapsed = 0.0f;
                SetNextState(kState_Move);
                return;
            }
            break;
        }
        default: return;
    }
    meIdlingType = MovingObjectIdlingType_e(type);
    if (GetCurrentState() != kState_NotMoving) {
        SetNextState(kState_NotMoving);
        return;
    }
    // Already waiting: leave and enter anew through a message posted for the next pass.
    SetNextState(kNoState);
    if (gpAPILogic != nullptr) {
        // The type travels in the message because leaving the state clears meIdlingType. When it
        // arrives, this method runs again and draws a new random delay.
        uint8_t payload = type;
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_RestartIdling, &payload, 1, 0,
                                       MsgTimeDelayTypes_e(0), 0.0f, 0);
    }
}

void MovingObject::StopWaitTimer() {
    if (muiWaitTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiWaitTimer);
}

// Puts the object back at the beginning of its path and chooses what comes next: waiting for a
// start action, starting, or staying still. Waiting is tested first, and a repeating path starts
// even if the block says to stay stopped. The final two calls restore the position and the first
// leg, including its direction.
void MovingObject::Reset() {
    const trigger::Block block(GetParamData());
    // Both are cleared so that the object can hurt the hero and explode again.
    muiFlags &= uint8_t(~(kFlag_ContactLock | kFlag_Exploded));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
    ZeroVelocities();
    if (block.Flag(kOffWaitForStart)) {
        StartIdling(kIdle_UntilStarted);
    } else if ((muiFlags & kFlag_Restart) != 0 || !block.Flag(kOffStayStopped)) {
        mfElapsed = 0.0f;
        Start();
    } else {
        SetNextState(kNoState);
    }
    ResetPosition();
    ComputeMoveData();
}

void MovingObject::ResetPosition() {
    const trigger::Block block(GetParamData());
    if (mhSpline == kInvalidGameObjHandle) {
        PlaceAt(mvStart, nullptr);
        return;
    }
    if (gpAPIBSpline == nullptr || gpAPIGameObj == nullptr) return;
    // Lies a thousandth inside the end where the first leg begins; position and tangent are both
    // taken at this same f.
    const float f = block.Flag(kOffReverse) ? 0.999f : 0.001f;
    BUVector3 p(0, 0, 0);
    gpAPIBSpline->GetPos(mhSpline, nullptr, f, &p, nullptr, nullptr);
    BXVector3 tangent;
    if (OrientTangent(f, tangent)) {
        // With a tangent the object stands upright on the world's up axis, whereas PlaceAt keeps
        // its own.
        const BUVector3 up(0, 1, 0), at = ToBU(tangent);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &p);
    } else {
        PlaceAt(ToBX(p), nullptr);
    }
}

void MovingObject::SendList(uint32_t offset) const {
    trigger::Block(GetParamData()).SendList(offset);
}

// Handles two separate things: the touch list, fired once by the chosen toucher, and the damage or
// explosion caused by the hero. The touch part comes first, because the hero's lock must not hold
// it back.
void MovingObject::HandleContact(const void* data) {
    if (data == nullptr) return;
    PhysicPrimCollision_MsgData contact;
    std::memcpy(&contact, data, sizeof contact);
    const trigger::Block block(GetParamData());
    const GameObjHandle hero = trigger::ControlledHero();
    const GameObjHandle other = contact.hOther;
    if ((muiFlags & kFlag_Touched) == 0 && !block.ListEmpty(kOffTouchActions)) {
        // An object named in the block as toucher but not found has an invalid handle, and the
        // list then does not fire.
        const GameObjHandle toucher = (muiFlags2 & kFlag2_ToucherIsHero) != 0 ? hero : mhToucher;
        if (toucher != kInvalidGameObjHandle && other == toucher) {
            muiFlags |= kFlag_Touched;
            SendList(kOffTouchActions);
        }
    }
    if ((muiFlags & kFlag_ContactLock) != 0 || hero == kInvalidGameObjHandle || other != hero) return;
    // One touch can report several contacts. The lock lets the first through and holds until the
    // message posted at the end of this method comes back.
    muiFlags |= kFlag_ContactLock;
    if (block.Flag(kOffContactDamage) && gpAPILogic != nullptr) {
        // The hero's immunity query has no id yet: the hit is always posted, as with an answer of 0.
        HitData hit;
        const uint32_t def = block.Has(kOffHitDefinition, 2) ? (block.U32(kOffHitDefinition) & 0xFFFFu) : 0u;
        if (def != 0) {
            // The word holds an offset counted from its own place in the block: a value of 40 puts
            // the record at kOffHitDefinition + 40 and its four fields 12 to 27 bytes into it. 0
            // means no record, and one that reaches past the block is ignored.
            const uint32_t at = kOffHitDefinition + def;
            if (block.Has(at + 12, 16)) {
                hit.uiType = block.U32(at + 12);
                hit.uiEffect = block.U32(at + 16);
                hit.fForce = block.F32(at + 20, 1.0f);
                hit.uiWord = block.U32(at + 24);
            }
        }
        // The damage has its own field, so it is set even when there is no hit definition.
        hit.iDamage = int32_t(block.U32(kOffDamage));
        prophit::PostContactHit(hit, hero, contact.vPoint);
    }
    if (block.Flag(kOffExplodeOnContact)) {
        SetNextState(kNoState);
        // Posted, not called, so that the object is not switched off in the middle of its own
        // contact handling.
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Explode, nullptr, 0, kPostQueue_Auto);
    }
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_ClearContactDamageLock, nullptr, 0, EngineStates_e(2));
    }
}

// Takes damage from the health and posts the explosion once a hit exceeds what is left. With 10
// health a hit of 4 leaves 6, and a following hit of 7 explodes. A negative damage counts as 0, so
// it cannot heal.
void MovingObject::HandleHit(const void* data) {
    if (data == nullptr) return;
    const HitData hit = HitData::FromBytes(data, HitData::kWireSize);
    const uint32_t damage = hit.iDamage > 0 ? uint32_t(hit.iDamage) : 0u;
    if (damage <= muiHealth) {
        muiHealth -= damage;
        return;
    }
    muiHealth = 0;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Explode, nullptr, 0, kPostQueue_Auto);
}

void MovingObject::Explode() {
    // Contact and hits can both post the message before it is handled; the flag lets the first one
    // through until Reset clears it.
    if ((muiFlags & kFlag_Exploded) != 0) return;
    muiFlags |= kFlag_Exploded;
    const trigger::Block block(GetParamData());
    SendList(kOffExplodeActions);
    if (block.Flag(kOffChunks)) {
        // The debris chunks belong to the chunk helper, not built yet.
        VK_LOG("props", "F%u %s chunks left out", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    }
    const uint32_t fx = block.U32(kOffExplosionFx, kMoNone);
    if (fx != kMoNone && gpAPIGameObj != nullptr) {
        const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kMoFxType, fx);
        BUVector3 pos(0, 0, 0);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        const BXVector3 at = ToBX(pos) + VecAt(block, kOffExplosionOffset);
        const BUVector3 where = ToBU(at);
        if (templ != kInvalidGameObjHandle) FXUtil::StartFxEventPosInWorld(templ, &where, nullptr, nullptr, false, true);
    }
    VK_LOG("props", "F%u %s explode", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    // A run-time copy is removed by a delayed message, after this call has finished. An object
    // placed in the level is merely deactivated, so that a respawn can bring it back.
    if (fxlogic::IsCopy(MoSelf())) {
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_RemoveExploded, nullptr, 0, 0,
                                           MsgTimeDelayTypes_e(0), 0.0f, 0);
        }
    } else {
        Deactivate();
    }
}

// Starts the looping partner of the object's life: one FX parented to a bone, or to bone 255 if
// the object is not a 3D one. A held handle blocks a second start, so Activate and Respawn may
// both call this freely.
void MovingObject::StartVFXOnObject() {
    const trigger::Block block(GetParamData());
    const uint32_t fx = block.U32(kOffAttachedFx, kMoNone);
    if (mhAttachedFx != kInvalidGameObjHandle || fx == kMoNone || gpAPIGameObj == nullptr) return;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kMoFxType, fx);
    if (templ == kInvalidGameObjHandle) return;
    uint32_t bone = 255;
    if (gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kMo3dType && gpAPI3dObj != nullptr) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, block.U32(kOffAttachedFxBone, kMoNone));
    }
    mhAttachedFx = FXUtil::StartFxEventParentAtBone(MoSelf(), nullptr, templ, bone, nullptr, nullptr, nullptr, false, true);
}

void MovingObject::Deactivate() {
    SetNextState(kNoState);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0u);
    if (mhAttachedFx != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr &&
        !gpAPIGameObj->IsKilled(mhAttachedFx, nullptr)) {
        gpAPILogic->SendMessage(mhAttachedFx, nullptr, kMsg_Deactivate, nullptr);
    }
    // Cleared so that the next StartVFXOnObject starts a new FX.
    mhAttachedFx = kInvalidGameObjHandle;
}

// Makes a fresh start. The old timer must be stopped before Reset, which may begin a new wait on
// the same timer.
void MovingObject::Activate() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
    StartVFXOnObject();
    muiFlags &= uint8_t(~(kFlag_StartedOnce | 0x02));
    StopWaitTimer();
    Reset();
}

// Restores what the last checkpoint recorded: an object that had exploded by then is left alone,
// one that was inactive is switched off, and any other starts again with full health.
void MovingObject::Respawn() {
    if ((muiFlags & kFlag_ExplodedAtCheckpoint) != 0) return;
    if ((muiFlags2 & kFlag2_ActiveAtCheckpoint) == 0) {
        Deactivate();
        return;
    }
    StartVFXOnObject();
    muiFlags &= uint8_t(~kFlag_Restart);
    // A touch made before the checkpoint stays used up; one made after it may fire its list again.
    if ((muiFlags & kFlag_TouchedAtCheckpoint) == 0) muiFlags &= uint8_t(~kFlag_Touched);
    Reset();
    muiHealth = trigger::Block(GetParamData()).U32(kOffHealth, 0);
}

int32_t MovingObject::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    const bool is3d = gpAPIGameObj != nullptr && gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kMo3dType;
    // Play, stop and pause share this id, so they all address the same animation cue.
    AnimCueGetParams cueParams;
    cueParams.hTree = 0;
    cueParams.uiId = kAnimCue;
    switch (action) {
        case kAction_Activate:
            // An object that is already active ignores the action, or its move would be thrown
            // back to the beginning.
            if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) Activate();
            return 1;
        case kAction_Deactivate: Deactivate(); return 1;
        case kAction_MovingObjectStart:
            // Starts an object that has no state or is waiting for this very action. One that is
            // moving, or in a timed wait, is not disturbed.
            if ((muiFlags & kFlag_Restart) == 0 &&
                (GetCurrentState() == kNoState ||
                 (GetCurrentState() == kState_NotMoving && meIdlingType == kIdle_UntilStarted))) {
                Start();
            }
            return 1;
        case kAction_PlayObjectAnim: {
            trigger::Action a;
            uint32_t crc = kMoNone;
            if (!is3d || !trigger::ReadAction(data, a) || !a.Word(0, crc) || gpAPIResource == nullptr ||
                gpAPIAnimation == nullptr) {
                // The action counts as handled even if it cannot be carried out, and is not passed
                // on to the base class.
                return 1;
            }
            mhActionAnim = gpAPIResource->FindResourceFromCRC(kMoAnimType, crc);
            AnimCuePlayParams play;
            play.uiFlags = 1;
            play.hCueRes = mhActionAnim;
            gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, cueParams, &play);
            return 1;
        }
        case kAction_StopObjectAnim:
            if (is3d && mhActionAnim != kMoNone && gpAPIAnimation != nullptr) {
                gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, cueParams);
            }
            mhActionAnim = kMoNone;
            return 1;
        case kAction_PauseObjectAnim: {
            trigger::Action a;
            uint32_t on = 0;
            if (is3d && mhActionAnim != kMoNone && gpAPIAnimation != nullptr && trigger::ReadAction(data, a) && a.Word(0, on)) {
                gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, cueParams, on != 0);
            }
            return 1;
        }
        case kAction_ResetObjectHierarchy: {
            trigger::Action a;
            uint32_t on = 0;
            if (is3d && gpAPI3dObj != nullptr && trigger::ReadAction(data, a) && a.Word(0, on)) {
                gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, on != 0);
                // With the animation forgotten, later stop and pause actions do not reach the cue.
                if (on != 0) mhActionAnim = kMoNone;
            }
            return 1;
        }
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t MovingObject::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Timer: {
            Timer_MsgData timer{};
            if (data != nullptr) std::memcpy(&timer, data, sizeof timer);
            // Timers with another id belong to someone else and do not change the state.
            if (data == nullptr || timer.uiId != kMoWaitTimerId) return 2;
            if (meIdlingType == kIdle_RestartDelay) {
                mfElapsed = 0.0f;
                // A restart delay has ended: Reset puts the object back and picks the next state,
                // and the stay-stopped setting then overrides that choice. After the other waits
                // the move simply begins or goes on.
                Reset();
                if (trigger::Block(GetParamData()).Flag(kOffStayStopped)) SetNextState(kNoState);
            } else {
                SetNextState(kState_Move);
            }
            return 2;
        }
        case kMsg_PhysicPrimCollision: HandleContact(data); return 1;
        case kMsg_PSRedirectorPreUpdate: {
            PSRedirector_Base_MsgData step;
            if (data == nullptr) return 0;
            std::memcpy(&step, data, sizeof step);
            // The step comes from physics, so the target moves in time with the body that follows
            // it. Outside kState_Move the message has no effect.
            if (GetCurrentState() == kState_Move) ManageMove(step.fStep);
            return 1;
        }
        case kMsg_PSRedirectorUpdate: {
            // The result: 1 for no other object, or for the controlled hero unless the contact
            // response stays on while moving; else 0.
            if (data == nullptr) return 0;
            auto* update = static_cast<PSRedirector_Update_MsgData*>(data);
            // With uiSide at 1 this object is side A and the other one is B; otherwise it is the
            // reverse.
            const GameObjHandle other = update->uiSide == 1 ? update->hObjB : update->hObjA;
            const bool hero = other != kInvalidGameObjHandle && other == trigger::ControlledHero();
            update->cResult = other == kInvalidGameObjHandle ||
                                      (hero && !trigger::Block(GetParamData()).Flag(kOffResponseWhileStill))
                                  ? 1
                                  : 0;
            return 1;
        }
        case kMoMsgReset:
            // Stops everything before a respawn; the position is restored later, when the
            // respawned message calls Respawn.
            SetNextState(kNoState);
            muiFlags &= uint8_t(~(kFlag_StartedOnce | 0x02));
            mfSpeedFactor = 1.0f;
            StopWaitTimer();
            return 1;
        case kMoMsgKillObject:
        case kMsg_RemoveExploded:
            // Placed objects ignore both messages, since they have to exist for the next respawn.
            if (fxlogic::IsCopy(MoSelf()) && gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
            return 1;
        case kMoMsgCheckpoint:
            // Clears the two remembered bits and sets them again from the present ones. An object
            // that has exploded but not been touched thus keeps the exploded bit and loses the
            // touched one.
            muiFlags = uint8_t((muiFlags & ~(kFlag_ExplodedAtCheckpoint | kFlag_TouchedAtCheckpoint)) |
                               ((muiFlags & kFlag_Exploded) != 0 ? kFlag_ExplodedAtCheckpoint : 0) |
                               ((muiFlags & kFlag_Touched) != 0 ? kFlag_TouchedAtCheckpoint : 0));
            // An object with automatic deactivation is recorded as active even if it is inactive
            // at this moment, so Respawn will start it again.
            if (trigger::Block(GetParamData()).Flag(kOffAutoDeactivate) ||
                (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr))) {
                muiFlags2 |= kFlag2_ActiveAtCheckpoint;
            } else {
                muiFlags2 &= uint8_t(~kFlag2_ActiveAtCheckpoint);
            }
            return 1;
        case kMsg_RestartIdling: {
            if (data == nullptr) return 0;  // a payload shorter than its byte is refused
            uint8_t type = 0;
            std::memcpy(&type, data, 1);
            StartIdling(type);
            return 1;
        }
        case kMsg_Explode: Explode(); return 1;
        case kMsg_Activate:
        case kMoMsgResetState: Activate(); return 1;
        case kMsg_SlowMotion: {
            uint8_t on = 0;
            if (data != nullptr) std::memcpy(&on, data, 1);
            // A message without data counts as switching slow motion off.
            mfSpeedFactor = on != 0 ? kSlowMotionFactor : 1.0f;
            return 1;
        }
        case kMsg_ClearContactDamageLock: muiFlags &= uint8_t(~kFlag_ContactLock); return 1;
        case kMoMsgRespawnDone:
            // Registers for automatic deactivation again before Respawn decides whether the object
            // is active.
            InitAutoDeactivate();
            Respawn();
            return 1;
        case kMsg_QueryAllowContact:
            if (data != nullptr) *static_cast<uint8_t*>(data) = 0;
            return 1;
        case kMoMsgGetSurfaceType:
            if (data != nullptr) {
                // The caller must provide room for four bytes; without data the message is still
                // answered with 1.
                const uint32_t surface = trigger::Block(GetParamData()).U32(kOffSurfaceType);
                std::memcpy(data, &surface, 4);
            }
            return 1;
        case kMsg_HitData: HandleHit(data); return 1;
        case kMsg_Deactivate: Deactivate(); return 1;
        default: return BaseLogic::HandleMessage(message, data);
    }
}
