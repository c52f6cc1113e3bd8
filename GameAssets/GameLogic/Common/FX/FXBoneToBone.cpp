// The bone-to-bone effect: an emitter copy run along bones of a 3D object.
#include "GameAssets/GameLogic/Common/FX/FXBoneToBone.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Passed to SetNextState when nothing should run: by Init while the object is inactive, and by
// Deactivate.
constexpr uint32_t kBonesNoState = 0xFFFF;
constexpr uint32_t kBonesMsgBlockChanged = 18;
// ResolveBones treats this result of a bone lookup as a miss, along with fxlogic::kNone.
constexpr uint32_t kBonesNoBone = 255;
constexpr EngineStates_e kBonesStepQueue = static_cast<EngineStates_e>(2);
// Compared with a squared distance, so 0.01 means within 0.1 units of the bone.
constexpr float kBonesArrived = 0.01f;
constexpr float kBonesDegToRad = 0.017453292f;
// These values index mafFields and must keep the order of kBonesFieldOffsets and kBonesFieldNames;
// ReadFields fills mafFields by walking those tables.
enum BonesField_e : uint32_t { kBonesRadius, kBonesPeriod, kBonesInterval, kBonesPauseMin, kBonesPauseMax, kBonesSpeedMin, kBonesSpeedMax };
constexpr size_t kBonesFieldOffsets[] = {FXBoneToBone::kOffCircleRadius, FXBoneToBone::kOffCirclePeriod, FXBoneToBone::kOffJumpInterval,
                                         FXBoneToBone::kOffPauseMin,     FXBoneToBone::kOffPauseMax,     FXBoneToBone::kOffSpeedMin,
                                         FXBoneToBone::kOffSpeedMax};
constexpr const char* kBonesFieldNames[] = {"radius", "period", "interval", "pause", "pause", "speed", "speed"};

// v rotated about the unit axis by `angle` radians (Rodrigues).
BXVector3 BonesRotate(const BXVector3& v, const BXVector3& axis, float angle) {
    // The product of two vectors is their dot product here, and the axis must have unit length or
    // the result is scaled as well as turned.
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + axis.Cross(v) * s + axis * ((axis * v) * (1.0f - c));
}

}  // namespace

FXBoneToBone::FXBoneToBone(void* paramData)
    : BaseLogic(1, paramData),
      mpBlock(paramData),
      mhTarget(kInvalidGameObjHandle),
      mhEffect(kInvalidGameObjHandle),
      muiIndex(0),
      mfTime(0.0f),
      mfLastDistance(kFarAway),
      muiPasses(0),
      muiPauseTimer(0),
      mfSpeed(0.0f),
      mucFlags(0),
      mafFields{} {
    SetStateFn(kState_Active, UpdateFn(&FXBoneToBone::UpdateActive), StateFn(&FXBoneToBone::EnterActive), nullptr);
    // ReadFields needs only mpBlock, but ResolveBones at the end looks bones up on mhTarget, so
    // the target has to be found before it.
    ReadFields();
    const uint32_t target = camparams::Reader(mpBlock).U32(kOffTarget, fxlogic::kNone);
    if (gpAPIGameObj != nullptr) {
        mhTarget = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, target);
        muiPauseTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
    }
    ResolveBones();
}

FXBoneToBone::~FXBoneToBone() {
    if (muiPauseTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiPauseTimer);
    muiPauseTimer = 0;
}

void FXBoneToBone::Log(const char* what) const {
    VK_LOG("fx", "F%u bones %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, what);
}

void FXBoneToBone::LogBone() const {
    char text[40];
    // muiPasses counts the restarts so far, so the run in progress is one more: 0 is logged as run
    // 1.
    std::snprintf(text, sizeof text, "run %u bone %u", muiPasses + 1, ListIndexAt(muiIndex));
    Log(text);
}

void FXBoneToBone::ReadFields() {
    const camparams::Reader block(mpBlock);
    // The bound of 7 has to match the length of the offset and name tables.
    for (uint32_t i = 0; i < 7; ++i) mafFields[i] = fxlogic::Finite(block, uint32_t(kBonesFieldOffsets[i]), 0.0f, "bones", kBonesFieldNames[i]);
}

// Rebuilds both lists from the block. mBones holds the bones that were found, each with its index
// in the block's list; mOrder holds indices into mBones and is the only one that gets reversed. It
// must run again whenever mhTarget or mpBlock changes, because bone indices belong to one object.
void FXBoneToBone::ResolveBones() {
    mBones.clear();
    mOrder.clear();
    const camparams::Reader block(mpBlock);
    uint32_t count = 0;
    block.ArrayElement(kOffBones, 0, kBoneEntryBytes, &count);
    // The cap counts bones found, not entries read, so skipped entries don't use up room.
    for (uint32_t i = 0; i < count && mBones.size() < kMaxBones; ++i) {
        const uint32_t at = block.ArrayElement(kOffBones, i, kBoneEntryBytes, nullptr);
        if (at == 0) break;
        if (gpAPI3dObj == nullptr || mhTarget == kInvalidGameObjHandle) break;
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(mhTarget, nullptr, block.U32(at + 12, fxlogic::kNone));
        if (bone == kBonesNoBone || bone == fxlogic::kNone) continue;  // a CRC that names no bone is skipped
        // Pushed before the bone itself, so the value is the index that the bone is about to get:
        // 0, 1, 2 and so on.
        mOrder.push_back(uint32_t(mBones.size()));
        mBones.push_back(Bone{i, bone});
    }
    mucFlags &= uint8_t(~kFlag_Reversed);
}

void FXBoneToBone::Init() {
    BaseLogic::Init();
    muiIndex = 0;
    mhEffect = kInvalidGameObjHandle;
    mfTime = 0.0f;
    mfLastDistance = kFarAway;
    muiPasses = 0;
    mfSpeed = 0.0f;
    // Back to the block's order.
    for (uint32_t i = 0; i < mOrder.size(); ++i) mOrder[i] = i;
    mucFlags &= uint8_t(~kFlag_Reversed);
    // An object that is not active yet waits here until a start message or action calls
    // StartActive.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        SetNextState(kState_Active);
    } else {
        SetNextState(kBonesNoState);
    }
}

// Maps the two block offsets back to their slots in mafFields, so draws use the values ReadFields
// has already checked rather than the raw block. An offset missing from the table falls back to
// slot 0, the radius, so pass only listed offsets.
float FXBoneToBone::Random(size_t minOffset, size_t maxOffset) const {
    const auto field = [](size_t offset) {
        for (uint32_t i = 0; i < 7; ++i) {
            if (kBonesFieldOffsets[i] == offset) return i;
        }
        return 0u;
    };
    return MathUtil::RandNbrf(mafFields[field(minOffset)], mafFields[field(maxOffset)]);
}

// The pause length is drawn together with the speed at the start of a run, and is used when that
// run ends in PauseRun.
void FXBoneToBone::DrawSpeedAndPause() {
    mfSpeed = Random(kOffSpeedMin, kOffSpeedMax);
    if (gpAPIGameObj != nullptr && muiPauseTimer != 0) gpAPIGameObj->TimerSetInterval(muiPauseTimer, Random(kOffPauseMin, kOffPauseMax));
}

// The argument is a position in the current running order, not an index into mBones. An index past
// the end, or a missing 3D API, gives the world origin.
BXVector3 FXBoneToBone::BonePos(uint32_t i) const {
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (i < mOrder.size() && gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, mBones[mOrder[i]].uiBone, &side, &up, &at, &pos);
    return pos;
}

void FXBoneToBone::Teleport(uint32_t i) {
    if (i >= mOrder.size() || gpAPI3dObj == nullptr) return;
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, mBones[mOrder[i]].uiBone, &side, &up, &at, &pos);
    if (mhEffect != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(mhEffect, nullptr, &up, &at, &pos);
    // UpdateMove advances from mvPos and not from the copy's own position, so the two must be
    // brought together here.
    mvPos = pos;
}

void FXBoneToBone::EnterActive(uint32_t) {
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle emitter = gpAPIGameObj->FindGameObjFromCRC(kGOType_Emitter, camparams::Reader(mpBlock).U32(kOffEmitter, fxlogic::kNone));
        // If the emitter isn't found, mhEffect stays invalid and Step returns early, so the state
        // runs without moving anything.
        mhEffect = emitter != kInvalidGameObjHandle ? gpAPIGameObj->Copy(emitter, nullptr, nullptr, 0) : kInvalidGameObjHandle;
        if (mhEffect != kInvalidGameObjHandle) {
            gpAPIGameObj->Activate(mhEffect, nullptr, 1);
            gpAPILogic->SendMessage(mhEffect, nullptr, kMsg_Activate, nullptr);
        }
    }
    muiIndex = 0;
    mfTime = 0.0f;
    muiPasses = 0;
    mfLastDistance = kFarAway;
    Teleport(0);
    DrawSpeedAndPause();
    mucFlags &= uint8_t(~kFlag_Paused);
    Log("run 1 start");
}

// Doesn't move the copy itself: it posts the frame time to this object, and HandleMessage passes
// it to Step when the queue is handled.
void FXBoneToBone::UpdateActive(float dt) {
    if ((mucFlags & kFlag_Paused) != 0 || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_BoneToBoneStep, &dt, sizeof dt, kBonesStepQueue);
}

void FXBoneToBone::Step(float dt) {
    // The pause is tested again because a step posted before the pause or the stop can still
    // arrive after it.
    if ((mucFlags & kFlag_Paused) != 0 || mhEffect == kInvalidGameObjHandle) return;
    if (camparams::Reader(mpBlock).U32(kOffJumpMode, 0) != 0) {
        UpdateTeleport(dt);
    } else {
        UpdateMove(dt);
    }
    // The handle is checked a second time because either update may have called Deactivate, which
    // clears it.
    if (mhEffect != kInvalidGameObjHandle && camparams::Reader(mpBlock).U32(kOffCircle, 0) != 0) UpdateCircle(dt);
}

// Moves towards the bone after muiIndex and steps the index on arrival. With three bones the index
// goes 0, 1, 2; at 2 there is no next bone, so the following step ends the run by pausing or
// deactivating.
void FXBoneToBone::UpdateMove(float dt) {
    const uint32_t count = uint32_t(mOrder.size());
    if (count == 0) {
        Deactivate();
        return;
    }
    const uint32_t last = count - 1;
    const uint32_t next = muiIndex < last ? muiIndex + 1 : muiIndex;
    const BXVector3 target = BonePos(next);
    // At the last bone there is nowhere further to go: the run ends there.
    const bool arrived = ValidateDistance(target) || next == muiIndex;
    // An arrival step only advances the index. The copy is not snapped to the bone, and movement
    // resumes on the next step from wherever mvPos is.
    if (arrived && muiIndex < last) {
        if (camparams::Reader(mpBlock).U32(kOffSpeedPerBone, 0) != 0) mfSpeed = Random(kOffSpeedMin, kOffSpeedMax);
        ++muiIndex;
        LogBone();
        return;
    }
    if (arrived) {
        const camparams::Reader block(mpBlock);
        // The test runs before muiPasses is raised, so the limit counts repeats: with 2, runs end
        // at 0, 1 and 2 passes, and the third one deactivates. Zero means no limit in this mode.
        const uint32_t maxRuns = block.U32(kOffMaxRuns, 0);
        if (block.U32(kOffRepeat, 0) == 0 || (maxRuns != 0 && muiPasses >= maxRuns)) {
            Deactivate();
        } else {
            PauseRun();
        }
        return;
    }
    if (next != muiIndex) {
        // The direction is taken from bone to bone each step, so it follows an animated skeleton,
        // while mvPos keeps any sideways offset it has.
        BXVector3 dir = target - BonePos(muiIndex);
        const float length = dir.Length();
        // Two bones at the same place give no direction; the fixed axis avoids a division by zero.
        dir = length > 1e-6f ? dir * (1.0f / length) : BXVector3(0.0f, 0.0f, 1.0f);
        mvPos += dir * (dt * mfSpeed);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(mhEffect, nullptr, nullptr, nullptr, &mvPos);
    }
}

bool FXBoneToBone::ValidateDistance(const BXVector3& next) {
    const float d2 = (next - mvPos).SquaredLength();
    if (d2 < kBonesArrived || d2 > mfLastDistance) {
        // The next segment starts with a long distance, which would look like an overshoot against
        // the old small value.
        mfLastDistance = kFarAway;
        return true;
    }
    mfLastDistance = d2;
    return false;
}

// The flag stops both UpdateActive and Step. The run resumes through the timer: kMsg_Timer posts
// kMsg_CameraTimerExpired, which calls NextRun.
void FXBoneToBone::PauseRun() {
    mucFlags |= kFlag_Paused;
    Log("pause");
    if (gpAPILogic != nullptr) {
        uint8_t pause = 1;
        gpAPILogic->SendMessage(mhEffect, nullptr, kMsg_Pause, &pause);
    }
    if (gpAPIGameObj != nullptr && muiPauseTimer != 0) {
        gpAPIGameObj->TimerReset(muiPauseTimer);
        gpAPIGameObj->TimerStart(muiPauseTimer);
    }
}

void FXBoneToBone::UpdateTeleport(float dt) {
    mfTime += dt;
    if (mfTime <= mafFields[kBonesInterval]) return;
    // The excess is dropped, not carried over: with an interval of 0.5 and steps of 0.2, the jump
    // comes on the third step and counting restarts from 0.
    mfTime = 0.0f;
    const camparams::Reader block(mpBlock);
    const uint32_t count = uint32_t(mOrder.size());
    if (block.U32(kOffRandomJump, 0) != 0) {
        // No bones to jump to: the effect ends instead of drawing modulo 0.
        if (count == 0 || gpAPIUtil == nullptr) {
            Deactivate();
            return;
        }
        muiIndex = uint32_t(gpAPIUtil->Rand()) % count;
        LogBone();
        return;
    }
    if (count != 0 && muiIndex + 1 < count) {
        ++muiIndex;
        Teleport(muiIndex);
        LogBone();
        return;
    }
    const uint32_t maxRuns = block.U32(kOffMaxRuns, 0);
    // Unlike UpdateMove, this mode restarts at once without a pause, and a limit of 0 ends the
    // effect after the first run.
    if (count != 0 && block.U32(kOffRepeat, 0) != 0 && maxRuns > 0 && muiPasses < maxRuns) {
        ReInitIndexBone();
        Teleport(muiIndex);
        char text[32];
        std::snprintf(text, sizeof text, "run %u start", muiPasses + 1);
        Log(text);
    } else {
        Deactivate();
    }
}

// Offsets and turns the copy around an axis after the main update. It leaves mvPos alone, so the
// offset doesn't affect the arrival test.
void FXBoneToBone::UpdateCircle(float dt) {
    if (gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    BXVector3 axis(0.0f, 0.0f, 1.0f);
    switch (block.U32(kOffCircleAxis, 0)) {
    case 1: axis = BXVector3(1.0f, 0.0f, 0.0f); break;
    case 2: axis = BXVector3(0.0f, 1.0f, 0.0f); break;
    case 3: axis = BXVector3(0.0f, 0.0f, 1.0f); break;
    default: {
        const uint32_t count = uint32_t(mOrder.size());
        if (count < 2) break;
        // The last bone has no next one, so the previous segment is used with the subtraction
        // swapped, which keeps the axis pointing along the running order.
        const bool atLast = muiIndex + 1 >= count;
        const BXVector3 here = BonePos(muiIndex), there = BonePos(atLast ? muiIndex - 1 : muiIndex + 1);
        axis = atLast ? here - there : there - here;
        const float length = axis.Length();
        axis = length > 1e-6f ? axis * (1.0f / length) : BXVector3(0.0f, 0.0f, 1.0f);
        // A reversed order flips the segment direction; negating it restores the block's
        // direction, so the spin keeps its sense on the way back.
        if ((mucFlags & kFlag_Reversed) != 0) axis = -axis;
        break;
    }
    }
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhEffect, nullptr, &side, &up, &at, &pos);
    const BXVector3 u(up);
    BXVector3 p(pos);
    // The offset is at right angles to both up and the axis. Its length equals the radius only
    // when those two are perpendicular, and shrinks to zero when they are parallel.
    p += u.Cross(axis) * mafFields[kBonesRadius];
    // A period of 0 or less turns nothing.
    const float period = mafFields[kBonesPeriod];
    // Degrees for this step: a period of 2 and a dt of 0.05 give 180 * 0.05 = 9.
    const float degrees = period > 0.0f ? 360.0f / period * dt : 0.0f;
    // The third axis turns with the second, so the frame stays square.
    const BXVector3 turned = BonesRotate(u, axis, degrees * kBonesDegToRad);
    const BXVector3 third = BonesRotate(BXVector3(at), axis, degrees * kBonesDegToRad);
    gpAPIGameObj->SetPos(mhEffect, nullptr, &turned, &third, &p);
}

void FXBoneToBone::ReInitIndexBone() {
    ++muiPasses;
    muiIndex = 0;
    mfLastDistance = kFarAway;
    if (camparams::Reader(mpBlock).U32(kOffRestartAtFirst, 0) != 0) {
        Teleport(0);
        return;
    }
    // No teleport is needed when moving: after the reversal, index 0 is the bone the run has just
    // reached.
    InverseOrderBone();
}

void FXBoneToBone::InverseOrderBone() {
    // The order is the object's own: the block's list stays as loaded.
    for (size_t a = 0, b = mOrder.size(); a + 1 < b; ++a, --b) std::swap(mOrder[a], mOrder[b - 1]);
    mucFlags ^= kFlag_Reversed;
}

void FXBoneToBone::NextRun() {
    // A timer message that arrives outside a pause must not restart a run in progress.
    if ((mucFlags & kFlag_Paused) == 0) return;
    ReInitIndexBone();
    DrawSpeedAndPause();
    mucFlags &= uint8_t(~kFlag_Paused);
    if (gpAPILogic != nullptr && mhEffect != kInvalidGameObjHandle) {
        uint8_t pause = 0;
        gpAPILogic->SendMessage(mhEffect, nullptr, kMsg_Pause, &pause);
    }
    char text[32];
    std::snprintf(text, sizeof text, "run %u start", muiPasses + 1);
    Log(text);
}

// Ends the whole effect, not just the run: the copy is asked to deactivate through a posted
// message, its handle is dropped, and this object kills itself.
void FXBoneToBone::Deactivate() {
    Log("off");
    if (mhEffect != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(mhEffect, nullptr)) {
        gpAPILogic->PostMessage(mhEffect, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhEffect = kInvalidGameObjHandle;
    SetNextState(kBonesNoState);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

void FXBoneToBone::StartActive() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    SetNextState(kState_Active);
}

int32_t FXBoneToBone::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_BoneToBoneStart: StartActive(); break;
    case kAction_BoneToBoneStop: Deactivate(); break;
    default: break;
    }
    return BaseLogic::HandleAction(data);
}

int32_t FXBoneToBone::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
    case kMsg_FXStart: {
        // A start message with an object retargets the effect to that object's bones.
        GameObjHandle target = kInvalidGameObjHandle;
        if (data != nullptr) std::memcpy(&target, data, sizeof target);
        // Both 0 and the invalid handle mean that no object was given, in which case the current
        // target stays.
        if (target != kInvalidGameObjHandle && target != 0 && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(target, nullptr)) {
            mhTarget = target;
            ResolveBones();
        }
        StartActive();
        return 1;
    }
    case kMsg_Deactivate:
        Deactivate();
        return 1;
    case kMsg_BoneToBoneStep: {
        float dt = 0.0f;
        if (data != nullptr) std::memcpy(&dt, data, sizeof dt);
        // A non-finite step would spread into mvPos and mfTime and stay there, so it is dropped.
        if (std::isfinite(dt)) Step(dt);
        return 1;
    }
    case kMsg_CameraTimerExpired:
        NextRun();
        return 1;
    case kMsg_Timer:
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraTimerExpired, nullptr, 0, kPostQueue_Auto);
        return 2;
    case kBonesMsgBlockChanged:
        // The block pointer is fetched again first, since both readers below go through it.
        if (gpAPILogic != nullptr) mpBlock = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
        ReadFields();
        ResolveBones();
        // The old copy has to be killed before Init, which clears mhEffect and would lose the only
        // handle to it.
        if (mhEffect != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(mhEffect, nullptr);
        Init();
        return 0;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXBoneToBone)
