// AntiGravityManager: the lift, the timed releases and the restore.
#include "GameAssets/GameLogic/BaseGameplay/Manager/AntiGravityManager.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a timed lift and fall of a group of physics objects as a small state machine. An action
// selects a state, entering that state posts a message to the manager itself, and the message
// handler changes gravity on the matching objects. While the start state runs, its update posts
// releases one at a time, and each takes gravity off the next slice of the enumeration. The lift
// has to be handled before the first release, because it counts the objects and sets the batch
// size and limit the releases work with.
GL_LOGIC_FACTORY(AntiGravityManager)

namespace {

// Used by both ChangeGravity and Release. Release finds its place by position in the enumeration,
// so it counts on getting the same objects in the same order as the lift did.
GetObjParams AntiGravityQuery() {
    GetObjParams query;
    query.muiFlags = kGetObj_RunningOnly | kGetObj_IdentifierMask | 0x2u;
    query.muiIdentifierMask = AntiGravityManager::kGroupMask;
    return query;
}

}  // namespace

// Four states cover ids 0 to 3. Init gives functions to 1, 2 and 3; state 0 has none and is where
// a level respawn puts the manager. muiSteps starts at 1 because ChangeGravity divides by it.
AntiGravityManager::AntiGravityManager(void* paramData)
    : BaseLogic(4, paramData), mfStartTime(0.0f), mfEndTime(0.0f), muiSteps(1), mfTimer(0.0f), mfNextRelease(0.0f),
      mfInterval(0.0f), muiAffected(0), muiReleased(0), muiBatchSize(0), muiReleaseLimit(0) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroup_LevelRespawn);
}

void AntiGravityManager::Init() {
    BaseLogic::Init();
    SetStateFn(kState_AntiGravityStart, UpdateFn(&AntiGravityManager::UpdateStart), StateFn(&AntiGravityManager::EnterStart), nullptr);
    SetStateFn(kState_AntiGravity, UpdateFn(&AntiGravityManager::Idle), StateFn(&AntiGravityManager::IdleEnter), nullptr);
    SetStateFn(kState_Gravity, UpdateFn(&AntiGravityManager::Idle), StateFn(&AntiGravityManager::EnterGravity), nullptr);
    const camparams::Reader block(GetParamData());
    mfStartTime = fxlogic::Finite(block, kOffStartTime, 0.0f, "debris", "start time");
    mfEndTime = fxlogic::Finite(block, kOffEndTime, 0.0f, "debris", "end time");
    muiSteps = block.U32(kOffSteps, 1);
    if (muiSteps == 0) {
        // The batch size divides by the steps: a block with none releases everything at once.
        VK_LOG("debris", "F%u anti-gravity %s has 0 steps: taken as 1", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        muiSteps = 1;
    }
    // The first release falls at the start time and the last at the end time, so n releases have n
    // - 1 gaps: start 2, end 6 and 3 steps give an interval of 2 and releases just after 2, 4 and
    // 6. A single step has no gap to divide by; its infinite interval pushes the next release out
    // of reach.
    mfInterval = muiSteps > 1 ? (mfEndTime - mfStartTime) / float(muiSteps - 1) : INFINITY;
}

void AntiGravityManager::EnterStart(uint32_t) {
    mfTimer = 0.0f;
    // The lift is posted: an update that runs before it is handled compares with the first
    // release time rather than a stale one.
    mfNextRelease = mfStartTime;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_AntiGravityLift, nullptr, 0, kPostQueue_Auto);
}

void AntiGravityManager::UpdateStart(float dt) {
    mfTimer += dt;
    // At most one release is posted per update. After a long frame the missed ones follow in the
    // next updates, since the release time moves on by one interval only.
    if (mfTimer > mfNextRelease) {
        mfNextRelease += mfInterval;
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_AntiGravityRelease, nullptr, 0, kPostQueue_Auto);
    }
}

void AntiGravityManager::EnterGravity(uint32_t) {
    mfTimer = 0.0f;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_GravityRestore, nullptr, 0, kPostQueue_Auto);
}

// Sets the gravity and a fresh random spin on each matching object and recounts them. Lift and
// restore both come through here, so a restore also renews muiAffected and muiBatchSize.
void AntiGravityManager::ChangeGravity(const BXVector3& gravity, bool randomLift) {
    muiAffected = 0;
    if (gpAPIGameObj != nullptr && gpAPIPhysic != nullptr) {
        GetObjParams query = AntiGravityQuery();
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
            PSPhysicParams params;
            // The parameters are read first and written back whole, so that only the gravity
            // changes.
            gpAPIPhysic->GetPhysicParams(h, nullptr, params);
            params.vGravity = gravity;
            // With the lift's base of 4.5 and a random part from -4.5 to 3, the vertical gravity
            // lies between 0 and 7.5, so objects rise at different rates.
            if (randomLift) params.vGravity.y += MathUtil::RandNbrf(fRandLow, fRandHigh);
            gpAPIPhysic->SetPhysicParams(h, nullptr, params);
            const float sx = MathUtil::RandNbrf(-fRand, fRand);
            const float sy = MathUtil::RandNbrf(-fRand, fRand);
            const float sz = MathUtil::RandNbrf(-fRand, fRand);
            gpAPIPhysic->SetAngularVelocity(h, nullptr, BUVector3(sx, sy, sz));
            ++muiAffected;
        }
    }
    // The extra one makes the batches cover the remainder of the division: 10 objects in 3 steps
    // give batches of 4, released as 4, 4 and 2. It also keeps the batch above zero when nothing
    // matched.
    muiBatchSize = muiAffected / muiSteps + 1;
}

// Continues where the previous release stopped: the enumeration starts from the first object
// again, and those already counted in muiReleased are passed over.
void AntiGravityManager::Release() {
    if (gpAPIGameObj != nullptr && gpAPIPhysic != nullptr) {
        GetObjParams query = AntiGravityQuery();
        uint32_t index = 0;
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query), ++index) {
            if (index < muiReleased) continue;
            PSPhysicParams params;
            gpAPIPhysic->GetPhysicParams(h, nullptr, params);
            params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
            gpAPIPhysic->SetPhysicParams(h, nullptr, params);
            ++muiReleased;
            // The limit is a running total, not a batch count: with batches of 4 it goes 4, 8, 12.
            // A last, smaller batch ends with the enumeration instead and leaves the limit alone.
            if (muiReleased >= muiReleaseLimit) {
                muiReleaseLimit += muiBatchSize;
                break;
            }
        }
    }
    VK_LOG("debris", "F%u release %u of %u", fxlogic::Frame(), muiReleased, muiAffected);
    // The release handled after the end time is the last one; the idle state posts no more.
    if (mfTimer > mfEndTime) SetNextState(kState_AntiGravity);
}

int32_t AntiGravityManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_AntiGravityLift:
        ChangeGravity(BXVector3(0.0f, 4.5f, 0.0f), true);
        // Each lift starts the releases over from the first object. The limit is set after
        // ChangeGravity because it needs the batch size computed there.
        muiReleased = 0;
        mfNextRelease = mfStartTime;
        muiReleaseLimit = muiBatchSize;
        VK_LOG("debris", "F%u lift %u batch %u", fxlogic::Frame(), muiAffected, muiBatchSize);
        return BaseLogic::HandleMessage(message, data);
    case kMsg_AntiGravityRelease:
        Release();
        return 1;
    case kMsg_GravityRestore:
        ChangeGravity(BXVector3(0.0f, -20.0f, 0.0f), false);
        VK_LOG("debris", "F%u gravity restore %u", fxlogic::Frame(), muiAffected);
        return BaseLogic::HandleMessage(message, data);
    case kMsg_LevelRespawned:
        SetNextState(kNoState);
        return BaseLogic::HandleMessage(message, data);
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

// Actions only choose the state; gravity changes later, when the message posted on entering that
// state is handled.
int32_t AntiGravityManager::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_AntiGravityStart:
        SetNextState(kState_AntiGravityStart);
        return 1;
    case kAction_GravityRestore:
        SetNextState(kState_Gravity);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}
