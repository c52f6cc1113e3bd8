// The gravity control: a sequence of gravity steps for physics objects.
#include "GameAssets/GameLogic/Common/FX/FXGravityControl.h"

#include <cmath>
#include <cstdio>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Walks the listed objects through gravity steps, one for each kMsg_BoneToBoneStep it posts to
// itself. Entering the active state posts the first, and a timer message posts another while the
// control is active. ChangeGravity applies the step at muiIndex, arms the timer with a random
// interval and advances the index; after the last step it kills the timer and leaves the active
// state. Construct has to run before any step, since it prepares the timer, muiIndex and muiCount.
constexpr uint32_t kGravityNoState = 0xFFFF;
constexpr uint32_t kGravityMsgBlockChanged = 18;
constexpr uint32_t kGravityMsgAnimEvent = 6;

// A Rand result of 32767 gives exactly 1. Without the utility API the result is 0, which turns the
// spin direction in ChangeGravity into (-1, -1, -1) and the spin into spinMin.
float GravityRand01() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f; }

}  // namespace

FXGravityControl::FXGravityControl(void* paramData)
    : BaseLogic(1, paramData), mpBlock(paramData), muiTimer(kNoTimer), muiCount(0), muiIndex(0), mucFlags(0), muiState(kGravityNoState) {
    SetStateFn(kState_Active, nullptr, StateFn(&FXGravityControl::EnterActive), nullptr);
    Construct();
    // Kept as a flag because a level reset returns the control to the state it was placed in, not
    // to the state it last had.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) mucFlags |= kFlag_ActiveAtStart;
    GoTo((mucFlags & kFlag_ActiveAtStart) != 0 ? kState_Active : kGravityNoState);
}

FXGravityControl::~FXGravityControl() { KillTimer(); }

void FXGravityControl::GoTo(uint32_t state) {
    // muiState changes here at once, so a step message that is still queued when a stop arrives is
    // dropped by the check in ChangeGravity.
    muiState = state;
    SetNextState(state);
}

void FXGravityControl::KillTimer() {
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    // A later reset or restart makes a new timer.
    muiTimer = kNoTimer;
}

void FXGravityControl::Construct() {
    if (gpAPIGameObj != nullptr) {
        if (muiTimer == kNoTimer) {
            const uint32_t timer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
            // A timer id of 0 counts as a failed creation and is stored as kNoTimer, the one value
            // the other methods test for.
            muiTimer = timer != 0 ? timer : kNoTimer;
        } else {
            gpAPIGameObj->TimerReset(muiTimer);
        }
    }
    muiIndex = 0;
    uint32_t count = 0;
    const camparams::Reader block(mpBlock);
    block.ArrayElement(kOffSteps, 0, kStepBytes, &count);
    // Only the steps that lie inside the block count.
    while (count > 0 && block.ArrayElement(kOffSteps, count - 1, kStepBytes, nullptr) == 0) --count;
    // A stored count of 5 with only 3 whole steps inside the block ends up as 3, so muiIndex stays
    // within readable data.
    muiCount = count;
}

void FXGravityControl::EnterActive(uint32_t) {
    muiState = kState_Active;
    // A restart after the sequence ended runs on a live timer.
    if (muiTimer == kNoTimer || muiIndex >= muiCount) Construct();
    // The first step goes through the message queue like the timed ones, so it runs outside the
    // state entry and meets the same checks in ChangeGravity.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_BoneToBoneStep, nullptr, 0, kPostQueue_Auto);
}

void FXGravityControl::ChangeGravity() {
    if (muiState != kState_Active || muiIndex >= muiCount || gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    const uint32_t step = block.ArrayElement(kOffSteps, muiIndex, kStepBytes, nullptr);
    if (step == 0) return;
    float gravity[3];
    // The variable step is a byte offset into the block, so the three gravity components lie at
    // 12, 16 and 20 within the step. One that is not finite becomes 0.
    for (uint32_t k = 0; k < 3; ++k) gravity[k] = fxlogic::Finite(block, step + 12 + 4 * k, 0.0f, "gravity", "gravity");
    const float intervalMin = fxlogic::Finite(block, step + 24, 0.0f, "gravity", "interval");
    const float intervalMax = fxlogic::Finite(block, step + 28, 0.0f, "gravity", "interval");
    const uint32_t selector = block.U32(step + 32, 0);
    const float spinMin = fxlogic::Finite(block, kOffSpinMin, 0.0f, "gravity", "spin");
    const float spinMax = fxlogic::Finite(block, kOffSpinMax, 0.0f, "gravity", "spin");
    char text[32];
    std::snprintf(text, sizeof text, "step %u", muiIndex);
    VK_LOG("fx", "F%u gravity %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, text);
    uint32_t crcs[kMaxObjects];
    const uint32_t objects = fxlogic::CrcList(block, mpBlock, kOffObjects, kMaxObjects, crcs);
    for (uint32_t i = 0; i < objects; ++i) {
        const GameObjHandle object = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crcs[i]);
        if (object == kInvalidGameObjHandle) continue;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(object, nullptr, kMsg_SetGravity, gravity);
        if (gpAPIPhysic == nullptr) continue;
        if ((mucFlags & kFlag_Spun) == 0) {
            BUVector3 v(-1.0f + 2.0f * GravityRand01(), -1.0f + 2.0f * GravityRand01(), -1.0f + 2.0f * GravityRand01());
            const float spin = spinMin + GravityRand01() * (spinMax - spinMin);
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (length > 1e-6f) {
                // Scales the random direction to the length spin. A vector (0.5, 0, 0) with spin 4
                // has length 0.5 and becomes (4, 0, 0).
                v = BUVector3(v.x * spin / length, v.y * spin / length, v.z * spin / length);
            } else {
                // A vector this short would mean dividing by almost zero, so the whole spin goes
                // around z.
                v = BUVector3(0.0f, 0.0f, spin);
            }
            gpAPIPhysic->SetAngularVelocity(object, nullptr, v);
        }
        // Inverts the selector: 0 gives state 1, 1 gives state 0, and larger values also give 0.
        const uint32_t state = selector <= 1 ? 1 - selector : 0;
        gpAPIPhysic->SetBodyActivationState(object, nullptr, static_cast<PSActivationState_e>(state));
    }
    // Set after the loop, so that each object in the list gets its spin during the first step and
    // not just the first one.
    mucFlags |= kFlag_Spun;
    if (intervalMax == 0.0f) {
        // With no timer left the sequence rests on this step. A later entry to the active state
        // finds kNoTimer, runs Construct and so begins again at step 0.
        KillTimer();
    } else if (muiTimer != kNoTimer) {
        gpAPIGameObj->TimerSetInterval(muiTimer, MathUtil::RandNbrf(intervalMin, intervalMax));
        gpAPIGameObj->TimerStart(muiTimer);
    }
    ++muiIndex;
    if (muiIndex >= muiCount) {
        KillTimer();
        GoTo(kGravityNoState);
    }
}

int32_t FXGravityControl::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_GravityStart:
        GoTo(kState_Active);
        return 1;
    case kAction_GravityStop:
        // Stopping leaves the timer and muiIndex alone, so a start in the middle of the sequence
        // goes on with the next step instead of the first.
        GoTo(kGravityNoState);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FXGravityControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Timer:
        if (muiState == kState_Active && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_BoneToBoneStep, nullptr, 0, kPostQueue_Auto);
        }
        return 1;
    case kGravityMsgAnimEvent:
        return 0;
    case kGravityMsgBlockChanged:
        if (gpAPILogic != nullptr) {
            void* block = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
            // A null result keeps the previous block, because Construct and ChangeGravity read
            // through mpBlock.
            if (block != nullptr) mpBlock = block;
        }
        // The index and step count belong to the old block's contents, so both are worked out
        // again.
        Construct();
        return 0;
    case kMsg_LevelRespawned:  // kMsg_ResetObject
        GoTo((mucFlags & kFlag_ActiveAtStart) != 0 ? kState_Active : kGravityNoState);
        mucFlags &= uint8_t(~kFlag_Spun);
        Construct();
        return 1;
    case kMsg_Activate:
        GoTo(kState_Active);
        return 1;
    case kMsg_BoneToBoneStep:
        ChangeGravity();
        return 1;
    case kMsg_Deactivate:
        GoTo(kGravityNoState);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXGravityControl)
