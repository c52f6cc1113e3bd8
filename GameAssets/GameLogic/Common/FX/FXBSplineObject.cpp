// The spline effect: a copy of an effect template carried along a spline object.
#include "GameAssets/GameLogic/Common/FX/FXBSplineObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Resources/RZParticleTypeBC.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Carries a copy of a template object along a spline and decides what happens at its end. Start,
// directly or through the start timer, chooses between Move, which advances mfDistance by mfSpeed,
// and RandomMove, which draws a new distance in each update. Both enter functions measure the
// spline before StartFX makes the copy, and UpdateEmitDirectionPos then places and turns it. At
// the end the run either stops and waits for the loop timer, which turns it round or restarts it,
// or finishes and lets go of the copy. Later steps rely on mhCopy being cleared whenever the copy
// is released.
constexpr uint32_t kSplineNoState = 0xFFFF;
constexpr uint32_t kSplineParticleType = 8;
constexpr uint32_t kSplineCurveType = 9;
constexpr uint32_t kSplineCueType = 12;
constexpr uint32_t kSplineSound3d = 2;
constexpr uint32_t kSplineStopMode = 3;
constexpr uint32_t kSplineDescTag = 0x87410000u;
constexpr uint32_t kSplineDescSize = 160;
constexpr uint32_t kSplineQueryTag = 0x33A60000u;
constexpr uint32_t kSplineQuerySize = 56;
constexpr uint32_t kSplineQueryMask = 0x7F;
constexpr float kSplineStartDistance = 0.01f;
// The speeds and intervals of the block, in the order mafFields keeps them.
enum SplineField_e : uint32_t { kSplineSpeedMin, kSplineSpeedMax, kSplineIntervalMin, kSplineIntervalMax };

}  // namespace

FXBSplineObject::FXBSplineObject(void* paramData)
    : BaseLogic(2, paramData),
      mhSecondary(kInvalidGameObjHandle),
      mhCopy(kInvalidGameObjHandle),
      mpBlock(paramData),
      mfDistance(0.0f),
      mfLength(0.0f),
      muiLoopCount(0),
      mfInterval(0.0f),
      muiLoopTimer(0),
      muiStartTimer(0),
      mfSpeed(0.0f),
      mhSound(fxlogic::kNone),
      mhSpline(kInvalidGameObjHandle),
      mhCue(fxlogic::kNone),
      mhCurve(fxlogic::kNone),
      mahTypes{},
      muiTypeCount(0),
      mucFlags(0),
      mafFields{} {
    // Neither state has an exit function, so whoever leaves a state has to stop the copy, the
    // sound and the timers itself.
    SetStateFn(kState_Move, UpdateFn(&FXBSplineObject::UpdateMove), StateFn(&FXBSplineObject::EnterMove), nullptr);
    SetStateFn(kState_RandomMove, UpdateFn(&FXBSplineObject::UpdateRandomMove), StateFn(&FXBSplineObject::EnterRandomMove), nullptr);
    // The cursor is handed to each GetPosAtDistance call and kept between them, so it needs
    // defined values before the first one.
    mCursor.fLastDistance = 0.0f;
    mCursor.uiLastSample = 0;
    mCursor.iUpdateStamp = -1;
    const camparams::Reader block(mpBlock);
    // The ranges are read once here, and Random draws from these stored values instead of from the
    // block.
    mafFields[kSplineSpeedMin] = fxlogic::Finite(block, kOffSpeedMin, 0.0f, "spline", "speed");
    mafFields[kSplineSpeedMax] = fxlogic::Finite(block, kOffSpeedMax, 0.0f, "spline", "speed");
    mafFields[kSplineIntervalMin] = fxlogic::Finite(block, kOffIntervalMin, 0.0f, "spline", "interval");
    mafFields[kSplineIntervalMax] = fxlogic::Finite(block, kOffIntervalMax, 0.0f, "spline", "interval");
    InitArgs();
}

// Stops the sound before the copy it was started on, then kills both timers. A timer handle of 0
// means there is none.
FXBSplineObject::~FXBSplineObject() {
    StopSound();
    StopCopy();
    if (gpAPIGameObj != nullptr) {
        if (muiStartTimer != 0) gpAPIGameObj->TimerKill(muiStartTimer);
        if (muiLoopTimer != 0) gpAPIGameObj->TimerKill(muiLoopTimer);
    }
    muiStartTimer = muiLoopTimer = 0;
}

void FXBSplineObject::Log(const char* what) const {
    VK_LOG("fx", "F%u spline %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, what);
}

void FXBSplineObject::GoTo(uint32_t state) { SetNextState(state); }

// Takes the block offsets of a range and maps them to the stored fields. Only the four speed and
// interval offsets are meant here: any other offset would fall through to the upper interval.
float FXBSplineObject::Random(size_t minOffset, size_t maxOffset) const {
    const auto field = [](size_t offset) {
        switch (offset) {
        case kOffSpeedMin: return kSplineSpeedMin;
        case kOffSpeedMax: return kSplineSpeedMax;
        case kOffIntervalMin: return kSplineIntervalMin;
        default: return kSplineIntervalMax;
        }
    };
    return MathUtil::RandNbrf(mafFields[field(minOffset)], mafFields[field(maxOffset)]);
}

// Turns the CRCs of the block into handles. A CRC left at kNone gives no cue or curve, which
// PlaySound and StartSoundEvent then receive as kNone.
void FXBSplineObject::InitArgs() {
    const camparams::Reader block(mpBlock);
    // The spline may not be loaded yet. An invalid handle is accepted here because SplineLength
    // looks it up again when a run starts.
    mhSpline = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Spline, block.U32(kOffSpline, fxlogic::kNone))
                                       : kInvalidGameObjHandle;
    // The object holds ten particle-type slots: a longer list uses its first ten.
    uint32_t count = 0;
    block.ArrayElement(kOffParticleTypes, 0, kParticleTypeBytes, &count);
    muiTypeCount = 0;
    for (uint32_t i = 0; i < count && muiTypeCount < kMaxParticleTypes; ++i) {
        const uint32_t at = block.ArrayElement(kOffParticleTypes, i, kParticleTypeBytes, nullptr);
        // An offset of 0 means the element does not lie inside the block, and the list is cut off
        // there.
        if (at == 0) break;
        mahTypes[muiTypeCount++] =
            gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kSplineParticleType, block.U32(at + 16, fxlogic::kNone))
                                     : fxlogic::kNone;
    }
    const uint32_t cue = block.U32(kOffCue, fxlogic::kNone);
    const uint32_t curve = block.U32(kOffCurve, fxlogic::kNone);
    mhCue = cue != fxlogic::kNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kSplineCueType, cue) : fxlogic::kNone;
    mhCurve = curve != fxlogic::kNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kSplineCurveType, curve)
                                                                  : fxlogic::kNone;
}

void FXBSplineObject::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    // Without a template there is nothing to carry, so the object removes itself before creating
    // timers.
    if (camparams::Reader(mpBlock).U32(kOffTemplate, fxlogic::kNone) == fxlogic::kNone) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    mhSound = fxlogic::kNone;
    muiLoopCount = 0;
    // The tests for 0 keep a repeated Init from creating a second pair of timers and losing the
    // handles of the first.
    if (muiStartTimer == 0) muiStartTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kStartTimerId);
    if (muiLoopTimer == 0) muiLoopTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kLoopTimerId);
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        // Remembered for Reset, which restarts an object that was active here and returns any
        // other to idle.
        mucFlags |= kFlag_ActiveAtInit;
        // The start goes through the message queue, so it takes the same path through
        // HandleMessage as a start from outside.
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Activate, nullptr, 0, kPostQueue_Auto);
    } else {
        mucFlags &= uint8_t(~kFlag_ActiveAtInit);
        GoTo(kSplineNoState);
    }
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000u);
}

// With a delayed start this only arms the start timer. The object is activated and the state
// chosen later, in HandleTimer.
void FXBSplineObject::Start() {
    if (camparams::Reader(mpBlock).U32(kOffDelayedStart, 0) != 0) {
        SetOnStartTimer();
        return;
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    GoTo(camparams::Reader(mpBlock).U32(kOffRandomMove, 0) != 0 ? kState_RandomMove : kState_Move);
}

// Draws a new delay on each call. With a range of 1 to 3 the start comes after some time between
// the two.
void FXBSplineObject::SetOnStartTimer() {
    if (gpAPIGameObj == nullptr || muiStartTimer == 0) return;
    mfInterval = Random(kOffIntervalMin, kOffIntervalMax);
    gpAPIGameObj->TimerSetInterval(muiStartTimer, mfInterval);
    // Resetting before starting makes the whole new interval count, even if the timer had already
    // run for part of an earlier one.
    gpAPIGameObj->TimerReset(muiStartTimer);
    gpAPIGameObj->TimerStart(muiStartTimer);
}

// Emitters and other objects are treated differently throughout: an emitter is paused and stopped
// by message or event, while other objects are deactivated or killed.
bool FXBSplineObject::CopyIsEmitter() const {
    return mhCopy != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->GetType(mhCopy, nullptr) == kGOType_Emitter;
}

// Tested before motion trails are touched, and false for an invalid handle, so callers can pass
// mhCopy or mhSecondary unchecked.
bool FXBSplineObject::Is3dObject(GameObjHandle object) const {
    return object != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->GetType(object, nullptr) == kGOType_3dObj;
}

// Looked up anew on each call instead of being stored, so an object that appears after this one is
// still found.
GameObjHandle FXBSplineObject::Linked() const {
    const uint32_t crc = camparams::Reader(mpBlock).U32(kOffLinked, fxlogic::kNone);
    if (crc == fxlogic::kNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crc);
}

void FXBSplineObject::PlaySound() {
    // The sound is started on the copy, so StartFX calls this after it has tried to make one.
    if (mhCue == fxlogic::kNone || mhCopy == kInvalidGameObjHandle) return;
    mhSound = FXUtil::StartSoundEvent(mhCopy, nullptr, mhCue, kSplineSound3d, mhCurve, false, 0, false, BUVector3(0.0f, 0.0f, 0.0f));
}

void FXBSplineObject::StopSound() { FXUtil::StopSoundEvent(&mhSound, kSplineStopMode); }

// Makes the copy if there is none and starts the sound. An existing copy, for instance after a
// pause, is kept along with the speed drawn for it.
void FXBSplineObject::StartFX() {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const camparams::Reader block(mpBlock);
    const uint32_t secondary = block.U32(kOffSecondary, fxlogic::kNone);
    if (mhSecondary == kInvalidGameObjHandle && secondary != fxlogic::kNone) {
        mhSecondary = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, secondary);
    }
    if (mhCopy == kInvalidGameObjHandle) {
        const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(kOffTemplate, fxlogic::kNone));
        if (templ != kInvalidGameObjHandle) {
            mhCopy = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
            // The template is switched off after being copied, so that only the copy is seen. If
            // the copying failed, mhCopy stays invalid and the block below is skipped.
            gpAPIGameObj->Activate(templ, nullptr, 0);
        }
        if (mhCopy != kInvalidGameObjHandle) {
            gpAPIGameObj->Activate(mhCopy, nullptr, 1);
            gpAPILogic->PostMessage(mhCopy, nullptr, kMsg_Activate, nullptr, 0, kPostQueue_Auto);
            // This draws the first speed of the run. It needs mfLength, which is why the enter
            // functions measure the spline before calling StartFX.
            SetTimeParticleFrequency();
            if (mhSecondary != kInvalidGameObjHandle) {
                // The secondary object becomes a child of the copy and so travels with it, since
                // the movement code places only the copy.
                gpAPIGameObj->AddChild(mhCopy, nullptr, mhSecondary, nullptr);
                const BUVector3 zero(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->SetPos(mhSecondary, nullptr, nullptr, nullptr, &zero);
            }
        }
    }
    if (mhSecondary != kInvalidGameObjHandle && mhCopy != kInvalidGameObjHandle) {
        gpAPIGameObj->Activate(mhCopy, nullptr, 1);
        gpAPILogic->PostMessage(mhCopy, nullptr, kMsg_Activate, nullptr, 0, kPostQueue_Auto);
    }
    PlaySound();
}

// Draws a new speed and matches the particles' life to the time one pass along the spline takes.
// The direction of travel survives: at -4, a new draw of 5 gives -5.
void FXBSplineObject::SetTimeParticleFrequency() {
    const float sign = mfSpeed < 0.0f ? -1.0f : 1.0f;
    mfSpeed = Random(kOffSpeedMin, kOffSpeedMax);
    // A speed of 0 never reaches the end: the particles keep the life they have.
    if (mfSpeed != 0.0f && gpAPIEmitter != nullptr) {
        // A length of 10 at speed 5 gives a life of 2, just enough for a particle to last from one
        // end to the other.
        const float life = std::fabs(mfLength / mfSpeed);
        for (uint32_t i = 0; i < muiTypeCount; ++i) {
            if (mahTypes[i] == fxlogic::kNone) continue;
            ParticleTypeDesc desc;
            // The leading tag and size words are filled in before the call. The descriptor is read
            // first and then written back, so its other fields keep their values.
            desc.auiLeading[0] = kSplineDescTag;
            desc.auiLeading[1] = kSplineDescSize;
            gpAPIEmitter->GetParticleTypeDesc(mahTypes[i], desc);
            desc.fLifeMin = life;
            desc.fLifeMax = life;
            gpAPIEmitter->SetParticleTypeDesc(mahTypes[i], desc);
        }
    }
    // The sign is put back only after the life has been worked out, so a return trip keeps running
    // backwards.
    mfSpeed *= sign;
    // The emissions are reset through a message to this object, which HandleMessage passes on to
    // the copy if it is an emitter.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_ResetEmissions, nullptr, 0, kPostQueue_Auto);
}

// The flag setPause selects what is changed. When false, enable is applied, and pause too if
// enabling; when true, only pause is applied. EnterMove passes true, false, false and so gets
// trails that are enabled and not paused.
void FXBSplineObject::SetTrails(GameObjHandle object, bool enable, bool pause, bool setPause) {
    if (!Is3dObject(object) || gpAPI3dObj == nullptr) return;
    const uint32_t count = gpAPI3dObj->MotionTrailGetCount(object, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        if (!setPause) gpAPI3dObj->MotionTrailSetEnable(object, nullptr, enable, i);
        if (setPause || enable) gpAPI3dObj->MotionTrailSetPause(object, nullptr, pause, i);
    }
}

float FXBSplineObject::SplineLength() {
    // A spline that loaded after this object is found at the start; a spline CRC that names no
    // spline has no length, so the run ends at once.
    if (mhSpline == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        mhSpline = gpAPIGameObj->FindGameObjFromCRC(kGOType_Spline, camparams::Reader(mpBlock).U32(kOffSpline, fxlogic::kNone));
    }
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return 0.0f;
    const float length = gpAPIBSpline->GetLength(mhSpline, nullptr);
    // A negative or non-finite length counts as 0. The start distance 0.01 is then already past
    // the end, and the first UpdateMove takes the end branch.
    return std::isfinite(length) && length > 0.0f ? length : 0.0f;
}

void FXBSplineObject::EnterMove(uint32_t) {
    // The length is known before the copy starts, so that its particles' life (length / speed)
    // is right from the first run.
    mfLength = SplineLength();
    StartFX();
    mfDistance = kSplineStartDistance;
    if (gpAPIBSpline != nullptr) {
        BUVector3 p(0.0f, 0.0f, 0.0f), t(0.0f, 0.0f, 1.0f);
        // The position and tangent are thrown away; what remains of this call is its effect on
        // mCursor.
        gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, kSplineStartDistance, &p, &t, &mCursor);
    }
    mfInterval = Random(kOffIntervalMin, kOffIntervalMax);
    // The interval is set here but the timer is not started. UpdateMove starts it once the end is
    // reached, so it measures the wait at the end and not the travel.
    if (gpAPIGameObj != nullptr && muiLoopTimer != 0) gpAPIGameObj->TimerSetInterval(muiLoopTimer, mfInterval);
    // Without this UpdateMove would return at once after an earlier run that had stopped at the
    // end.
    mucFlags &= uint8_t(~kFlag_Stopped);
    for (GameObjHandle o : {mhCopy, mhSecondary}) {
        if (!Is3dObject(o)) continue;
        gpAPIGameObj->Activate(o, nullptr, 1);
        SetTrails(o, true, false, false);
    }
    mucFlags &= uint8_t(~kFlag_TrailsOff);
    Log("start");
}

// Advances the copy, or handles the end of the run. The range test uses the distance left by the
// previous update, so the end is handled one update after it is passed. With length 10, distance
// 9.9 and a step of 0.5, this update reaches 10.4 and the next one ends the run.
void FXBSplineObject::UpdateMove(float dt) {
    // A run stopped at the end stays here until the loop timer clears the flag.
    if ((mucFlags & kFlag_Stopped) != 0) return;
    if (mfDistance >= 0.0f && mfDistance <= mfLength) {
        mfDistance += mfSpeed * dt;
    } else {
        Log("end");
        const GameObjHandle linked = Linked();
        const camparams::Reader block(mpBlock);
        const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(static_cast<const uint8_t*>(mpBlock) + kOffEndActions);
        // The end actions are used only if the block reaches at least four bytes past their
        // offset, so that the count can be read.
        const bool hasActions = block.Size() >= kOffEndActions + 4;
        const uint8_t* begin = static_cast<const uint8_t*>(mpBlock);
        if (block.U32(kOffStopAtEnd, 0) != 0) {
            // Set first so that the end is handled once. Without it the next update would send the
            // end messages and actions again.
            mucFlags |= kFlag_Stopped;
            if (mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                uint8_t pause = 1;
                gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_Pause, &pause);
            }
            if (gpAPIGameObj != nullptr && muiLoopTimer != 0) {
                // From here the loop timer runs, and its expiry in HandleTimer turns the run round
                // or restarts it.
                gpAPIGameObj->TimerReset(muiLoopTimer);
                gpAPIGameObj->TimerStart(muiLoopTimer);
            }
            StopSound();
            if (linked != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(linked, nullptr, kMsg_SplineEndReached, nullptr, 0, kPostQueue_Auto);
            }
            if (hasActions && actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, begin, begin + block.Size());
            for (GameObjHandle o : {mhCopy, mhSecondary}) SetTrails(o, false, false, true);
            StartFXReachEndSpline();
        } else {
            if (linked != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(linked, nullptr, kMsg_SplineEndReached, nullptr, 0, kPostQueue_Auto);
            }
            if (hasActions && actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, begin, begin + block.Size());
            // Has to come before the copy is released below, because end effects may be placed at
            // the copy.
            StartFXReachEndSpline();
            // A run-time copy of this object is finished for good and posts itself a Deactivate,
            // which stops its copy and kills it. A level object lets go of its copy here and
            // stays, ready for another start.
            if (fxlogic::IsCopy(kGameObjHandle_Self)) {
                if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
            } else if (mhCopy != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
                if (CopyIsEmitter()) {
                    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_Deactivate, nullptr);
                } else {
                    gpAPIGameObj->Kill(mhCopy, nullptr);
                }
                // Cleared so that the next StartFX makes a new copy instead of using one that is
                // ending.
                mhCopy = kInvalidGameObjHandle;
            }
            if (mhSecondary != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(mhSecondary, nullptr, kMsg_Deactivate, nullptr);
                gpAPIGameObj->Activate(mhSecondary, nullptr, 0);
            }
            GoTo(kSplineNoState);
        }
    }
    // The copy is placed only while it is inside the spline. Outside it, with the mid-spline field
    // set, the copy is put at half the length instead, for example at 5 on a spline of 10.
    if (mfDistance >= 0.0f && mfDistance < mfLength) {
        UpdateEmitDirectionPos(nullptr, nullptr);
    } else if (camparams::Reader(mpBlock).U32(kOffMidSpline, 0) != 0 && mhCopy != kInvalidGameObjHandle && gpAPIBSpline != nullptr &&
               gpAPIGameObj != nullptr) {
        BUVector3 p(0.0f, 0.0f, 0.0f), t(0.0f, 0.0f, 1.0f);
        gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, mfLength * 0.5f, &p, &t, &mCursor);
        gpAPIGameObj->SetPos(mhCopy, nullptr, nullptr, nullptr, &p);
    }
}

// Places and turns the copy. UpdateMove passes null and gets the point at mfDistance, while
// UpdateRandomMove passes the point it has already looked up. If either pointer is null, both
// values come from the spline.
void FXBSplineObject::UpdateEmitDirectionPos(const BXVector3* position, const BXVector3* tangent) {
    if (gpAPIGameObj == nullptr || mhCopy == kInvalidGameObjHandle) return;
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), here(0.0f, 0.0f, 0.0f);
    // The copy's current axes serve two purposes: at and up remain in force for an unlisted
    // orientation, and side gives the direction of the side offset.
    gpAPIGameObj->GetPos(mhCopy, nullptr, &side, &up, &at, &here);
    BXVector3 p, t(0.0f, 0.0f, 1.0f);
    if (position == nullptr || tangent == nullptr) {
        BUVector3 q(0.0f, 0.0f, 0.0f), d(0.0f, 0.0f, 1.0f);
        if (gpAPIBSpline != nullptr) gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, mfDistance, &q, &d, &mCursor);
        p = q;
        t = d;
    } else {
        p = *position;
        t = *tangent;
    }
    const BXVector3 y(0.0f, 1.0f, 0.0f);
    BXVector3 newAt = at, newUp = up;
    // Chooses the at and up axes from the tangent and the world Y axis. For a tangent of (0,0,1),
    // case 0 faces along it with Y up, case 2 faces (-1,0,0) with the tangent as up, and case 4
    // faces Y with (-1,0,0) as up. The odd cases are the reversed partners of the even ones.
    switch (camparams::Reader(mpBlock).U32(kOffOrientation, 0)) {
    case 0: newAt = t, newUp = y; break;
    case 1: newAt = -t, newUp = -y; break;
    case 2: newAt = t.Cross(y), newUp = t; break;
    case 3: newAt = y.Cross(t), newUp = -t; break;
    case 4: newAt = y, newUp = t.Cross(y); break;
    case 5: newAt = -y, newUp = y.Cross(t); break;
    default: break;
    }
    const float sideOffset = camparams::Reader(mpBlock).F32(kOffSideOffset, 0.0f);
    // The offset follows the side axis the copy had before this turn. An offset of 0.5 with side
    // (1,0,0) adds 0.5 to x; a non-finite value is ignored.
    if (sideOffset != 0.0f && std::isfinite(sideOffset)) p += BXVector3(side) * sideOffset;
    gpAPIGameObj->SetPosAt(mhCopy, nullptr, &newUp, &newAt, &p);
    // Trails switched off by TrailsOff come back only after the copy has been placed at its new
    // position, so that they do not stretch across the jump between two runs.
    if ((mucFlags & kFlag_TrailsOff) != 0) {
        mucFlags &= uint8_t(~kFlag_TrailsOff);
        for (GameObjHandle o : {mhCopy, mhSecondary}) {
            if (!Is3dObject(o) || gpAPI3dObj == nullptr) continue;
            const uint32_t count = gpAPI3dObj->MotionTrailGetCount(o, nullptr);
            for (uint32_t i = 0; i < count; ++i) gpAPI3dObj->MotionTrailSetEnable(o, nullptr, true, i);
        }
    }
}

void FXBSplineObject::EnterRandomMove(uint32_t) {
    mfLength = SplineLength();
    StartFX();
    // StartFX has just started the sound, and it is stopped again because this state runs without
    // one.
    StopSound();
    mfDistance = MathUtil::RandNbrf(kSplineStartDistance, mfLength);
    if (gpAPIBSpline != nullptr) {
        BUVector3 p(0.0f, 0.0f, 0.0f), t(0.0f, 0.0f, 1.0f);
        gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, mfDistance, &p, &t, &mCursor);
    }
    Log("start");
}

// Jumps to a new random point in each update and takes no account of time. There is no end test,
// so this state lasts until a stop, pause or reset.
void FXBSplineObject::UpdateRandomMove(float) {
    mfDistance = MathUtil::RandNbrf(kSplineStartDistance, mfLength);
    BUVector3 p(0.0f, 0.0f, 0.0f), t(0.0f, 0.0f, 1.0f);
    if (gpAPIBSpline != nullptr) gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, mfDistance, &p, &t, &mCursor);
    const BXVector3 position(p), tangent(t);
    UpdateEmitDirectionPos(&position, &tangent);
}

// Starts the effects listed for the end of the spline, either at the copy or as separate copies of
// their templates.
void FXBSplineObject::StartFXReachEndSpline() {
    if (gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    const bool atCopy = block.U32(kOffEndAtCopy, 0) != 0;
    uint32_t count = 0;
    block.ArrayElement(kOffEndEffects, 0, kEndEffectBytes, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = block.ArrayElement(kOffEndEffects, i, kEndEffectBytes, nullptr);
        // The first element outside the block ends the list, while a template that is not found is
        // only skipped.
        if (at == 0) break;
        const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(at + 12, fxlogic::kNone));
        if (templ == kInvalidGameObjHandle) continue;
        if (atCopy) {
            FXUtil::StartFxEventPosAtObjectThreadSafe(mhCopy, nullptr, templ, 0, false, nullptr, nullptr, nullptr, false, false, nullptr);
            continue;
        }
        // The copy is made through a query record of the object.
        uint32_t query[kSplineQuerySize / 4] = {};
        // The record is 56 bytes, or 14 words. The first three describe it, the last, word 13, is
        // kNone, and those between stay 0.
        query[0] = kSplineQueryTag;
        query[1] = kSplineQuerySize;
        query[2] = kSplineQueryMask;
        query[kSplineQuerySize / 4 - 1] = fxlogic::kNone;
        const GameObjHandle copy = gpAPIGameObj->Copy(templ, nullptr, query, 0);
        if (copy == kInvalidGameObjHandle) continue;
        gpAPIGameObj->Activate(copy, nullptr, 1);
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(copy, nullptr, kMsg_Activate, nullptr);
    }
}

// The caller has already checked that data is not null. The message is copied into a local
// structure before its fields are read.
void FXBSplineObject::HandleTimer(const void* data) {
    Timer_MsgData timer{};
    std::memcpy(&timer, data, sizeof timer);
    if (gpAPIGameObj == nullptr) return;
    // Both the id and the handle must match. The delayed start then does what Start does without a
    // delay.
    if (timer.uiId == kStartTimerId && timer.uiHandle == muiStartTimer) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        GoTo(camparams::Reader(mpBlock).U32(kOffRandomMove, 0) != 0 ? kState_RandomMove : kState_Move);
        return;
    }
    if (timer.uiId != kLoopTimerId || timer.uiHandle != muiLoopTimer) return;
    ++muiLoopCount;
    const camparams::Reader block(mpBlock);
    const uint32_t limit = block.U32(kOffLoopLimit, 0);
    // With a limit of 3 the third expiry ends the effect. A limit of 0 lets it loop without end.
    if (limit != 0 && muiLoopCount == limit) {
        Deactivate();
        GoTo(kSplineNoState);
        return;
    }
    // An emitter gets a new speed and particle life for each pass; other copies keep the speed
    // they have. This comes before the reversal below, which then turns the new speed round.
    if (CopyIsEmitter()) SetTimeParticleFrequency();
    if (block.U32(kOffRestart, 0) != 0) {
        mfDistance = 0.0f;
    } else {
        mfSpeed = -mfSpeed;
        // Starts the return from the end that was passed. On a spline of 10, a run that stopped at
        // 10.4 goes on from 10 with the speed reversed, and one that stopped at -0.1 goes on from
        // 0.01.
        mfDistance = mfDistance >= 0.0f ? mfLength : kSplineStartDistance;
    }
    // Draws the wait for the end of the coming pass. As in EnterMove, the timer is started by
    // UpdateMove.
    mfInterval = Random(kOffIntervalMin, kOffIntervalMax);
    if (muiLoopTimer != 0) gpAPIGameObj->TimerSetInterval(muiLoopTimer, mfInterval);
    mucFlags &= uint8_t(~kFlag_Stopped);
    if (gpAPILogic != nullptr) {
        if (mhCopy != kInvalidGameObjHandle) gpAPILogic->PostMessage(mhCopy, nullptr, kMsg_Activate, nullptr, 0, kPostQueue_Auto);
        if (mhSecondary != kInvalidGameObjHandle) {
            gpAPILogic->PostMessage(mhSecondary, nullptr, kMsg_Activate, nullptr, 0, kPostQueue_Auto);
        }
    }
    // The old sound has to be stopped first, because PlaySound overwrites mhSound and its handle
    // would be lost.
    StopSound();
    PlaySound();
    if (Is3dObject(mhCopy) && gpAPILogic != nullptr) {
        // The message comes back to this object, where HandleMessage answers it with TrailsOff.
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraTimerExpired, nullptr, 0, kPostQueue_Auto);
    }
    char text[24];
    // The longest text is 15 characters, "loop " and ten digits, so it fits the buffer with its
    // terminator.
    std::snprintf(text, sizeof text, "loop %u", muiLoopCount);
    Log(text);
}

void FXBSplineObject::TrailsOff() {
    if (gpAPI3dObj == nullptr) return;
    for (GameObjHandle o : {mhCopy, mhSecondary}) {
        if (!Is3dObject(o)) continue;
        const uint32_t count = gpAPI3dObj->MotionTrailGetCount(o, nullptr);
        for (uint32_t i = 0; i < count; ++i) gpAPI3dObj->MotionTrailSetEnable(o, nullptr, false, i);
        // Asks UpdateEmitDirectionPos to switch the trails on again at its next placement. Without
        // a 3D object the flag is left alone.
        mucFlags |= kFlag_TrailsOff;
    }
}

// An emitter stays active and is told about the pause by message, while any other copy is switched
// off and on.
void FXBSplineObject::Pause(bool pause) {
    if (gpAPIGameObj == nullptr) return;
    const bool emitter = CopyIsEmitter();
    if (emitter && gpAPILogic != nullptr) {
        uint8_t p = pause ? 1 : 0;
        gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_Pause, &p);
    }
    if (pause) {
        if (!emitter && mhCopy != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhCopy, nullptr, 0);
        if (mhSecondary != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhSecondary, nullptr, 0);
        // Stopped so that a paused effect does not begin its next pass.
        if (muiLoopTimer != 0) gpAPIGameObj->TimerStop(muiLoopTimer);
        GoTo(kSplineNoState);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        StopSound();
        return;
    }
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    const camparams::Reader block(mpBlock);
    if (block.U32(kOffDelayedStart, 0) != 0) {
        SetOnStartTimer();
        return;
    }
    if (!emitter && mhCopy != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhCopy, nullptr, 1);
    if (mhSecondary != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhSecondary, nullptr, 1);
    // Resuming enters the state anew, so EnterMove sets the distance back to the start of the
    // spline and does not continue from the point of the pause.
    GoTo(block.U32(kOffRandomMove, 0) != 0 ? kState_RandomMove : kState_Move);
}

void FXBSplineObject::StopCopy() {
    if (mhCopy == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    // The copy may have been killed from elsewhere. Its handle is then just forgotten, without a
    // second stop.
    if (gpAPIGameObj->IsKilled(mhCopy, nullptr)) {
        mhCopy = kInvalidGameObjHandle;
        return;
    }
    if (CopyIsEmitter()) {
        FXUtil::StopEmitterEvent(&mhCopy);
    } else {
        gpAPIGameObj->Kill(mhCopy, nullptr);
    }
    mhCopy = kInvalidGameObjHandle;
}

// Ends the effect for good, killing this object whether it is a run-time copy or a level object.
// The linked object is told first.
void FXBSplineObject::Deactivate() {
    Log("off");
    const GameObjHandle linked = Linked();
    if (linked != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(linked, nullptr, kMsg_SplineFXEnded, nullptr, 0, kPostQueue_Auto);
    }
    StopCopy();
    // The secondary was found by its CRC and not made here, so it is switched off and detached
    // from the copy but not killed.
    if (mhSecondary != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhSecondary, nullptr, kMsg_Deactivate, nullptr);
        gpAPIGameObj->Activate(mhSecondary, nullptr, 0);
        gpAPIGameObj->LeaveParent(mhSecondary, nullptr);
    }
    StopSound();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

// Brings the effect back to idle without killing the object. The timers are stopped but kept, so a
// later start can use them again.
void FXBSplineObject::Respawn() {
    StopCopy();
    if (mhSecondary != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(mhSecondary, nullptr, 0);
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhSecondary, nullptr, kMsg_Deactivate, nullptr);
    }
    StopSound();
    muiLoopCount = 0;
    if (gpAPIGameObj != nullptr) {
        if (muiLoopTimer != 0) gpAPIGameObj->TimerStop(muiLoopTimer);
        if (muiStartTimer != 0) gpAPIGameObj->TimerStop(muiStartTimer);
    }
}

// Restores the situation at Init: an object that was inactive then goes idle, and one that was
// active begins a new run.
void FXBSplineObject::Reset() {
    if ((mucFlags & kFlag_ActiveAtInit) == 0) {
        Respawn();
        GoTo(kSplineNoState);
        return;
    }
    StopCopy();
    if (mhSecondary != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhSecondary, nullptr, 0);
    const camparams::Reader block(mpBlock);
    if (block.U32(kOffDelayedStart, 0) != 0) {
        GoTo(kSplineNoState);
        SetOnStartTimer();
    } else if (block.U32(kOffRandomMove, 0) != 0) {
        // The enter function is called directly, so the old copy is replaced and the distance set
        // before the message returns.
        EnterRandomMove(kState_RandomMove);
    } else {
        EnterMove(kState_Move);
    }
}

int32_t FXBSplineObject::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_SplineStart:
        Start();
        return 1;
    case kAction_SplineStop:
        Deactivate();
        return 1;
    case kAction_SplinePause: {
        uint32_t p = 0;
        // The pause flag is the word at byte 12 of the action: non-zero pauses, 0 resumes.
        std::memcpy(&p, static_cast<const uint8_t*>(data->pAction) + 12, 4);
        Pause(p != 0);
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FXBSplineObject::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Timer:
        if (data != nullptr) HandleTimer(data);
        return 2;
    case kMsg_LevelRespawned:  // kMsg_ResetObject
        Reset();
        return 1;
    case kMsg_Pause:
        // A message without data counts as a resume.
        Pause(data != nullptr && *static_cast<const uint8_t*>(data) != 0);
        return 1;
    case kMsg_Activate:
    case kMsg_FXStart:
        Start();
        return 1;
    case kMsg_ResetEmissions:
        if (CopyIsEmitter() && gpAPIEmitter != nullptr) {
            const uint32_t count = gpAPIEmitter->GetEmissionCount(mhCopy, nullptr);
            // Resets the emissions of the copy one by one after SetTimeParticleFrequency has
            // changed the particle life. Nothing happens if the copy is no emitter.
            for (uint32_t i = 0; i < count; ++i) gpAPIEmitter->Reset(mhCopy, nullptr, i);
        }
        return 1;
    case kMsg_CameraTimerExpired:
        TrailsOff();
        return 1;
    case kMsg_GetFXHandle:
        // The sender must provide four bytes for the handle. It receives kInvalidGameObjHandle
        // while there is no copy.
        if (data != nullptr) std::memcpy(data, &mhCopy, 4);
        return 1;
    case kMsg_Deactivate:
        Deactivate();
        return 1;
    case kMsg_EmitterLightSetup: {
        uint32_t crc = fxlogic::kNone;
        if (data != nullptr) std::memcpy(&crc, data, 4);
        // Replaces the spline by the one whose CRC the message carries. mfLength is not measured
        // again here, so the new length counts from the next entry into a state.
        if (gpAPIGameObj != nullptr) mhSpline = gpAPIGameObj->FindGameObjFromCRC(kGOType_Spline, crc);
        return 1;
    }
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXBSplineObject)
