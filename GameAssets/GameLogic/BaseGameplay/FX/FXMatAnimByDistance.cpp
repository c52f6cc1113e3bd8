// FXMatAnimByDistance: a material animation scrubbed by the hero's distance to a reference.
#include "GameAssets/GameLogic/BaseGameplay/FX/FXMatAnimByDistance.h"

#include <algorithm>
#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays a material animation on its own object as a function of distance: the animation is started
// paused, and its time is then written by hand on each update. UpdateActive does two jobs at
// different rates, easing mfCurrent towards mfTarget every update and measuring the hero's
// distance for a new mfTarget only once per check period. The constructor resolves the material
// and animation once and squares the distances, so the checks need no square root. Actions set or
// clear the reference, and with it the state in which updates run.
GL_LOGIC_FACTORY(FXMatAnimByDistance)

namespace {

constexpr uint32_t kMabNone = 0xFFFFFFFFu;

// A finite, non-negative distance from level data squared (anything else counts as 0).
float Squared(const camparams::Reader& block, uint32_t offset) {
    const float v = block.F32(offset, 0.0f);
    return v > 0.0f ? v * v : 0.0f;
}

GameObjHandle ControlledHero() {
    // Only universe indices 0 and 1 are passed on to PlayerData; a larger one gives the invalid
    // handle, which PositionOf refuses.
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    return universe >= 2 ? kInvalidGameObjHandle : PlayerData::GetPlayerGameObj(universe);
}

bool PositionOf(GameObjHandle object, BUVector3& out) {
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
    gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &out);
    return true;
}

}  // namespace

FXMatAnimByDistance::FXMatAnimByDistance(void* paramData)
    : BaseLogic(1, paramData), mfCheckTimer(0.0f), mfRange2(0.0f), mfMin2(0.0f), mfDuration(0.0f), mfCurrent(0.0f),
      mfTarget(0.0f), muiMaterial(kMabNone), mhMatAnim(kMabNone), muiFlags(0), mhReference(kInvalidGameObjHandle) {
    SetStateFn(kState_Active, UpdateFn(&FXMatAnimByDistance::UpdateActive), nullptr, nullptr);
    const camparams::Reader block(paramData, "FXMatAnimByDistance");
    mfRange2 = Squared(block, kOffRange);
    mfMin2 = Squared(block, kOffMinDistance);
    if (gpAPI3dObj != nullptr) {
        // A negative index means that the object has no such material. muiMaterial then stays
        // kMabNone, and UpdateActive never starts the animation.
        const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, block.U32(kOffMaterial, kMabNone));
        if (material >= 0) {
            muiMaterial = uint32_t(material);
            mhMatAnim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, muiMaterial,
                                                                 block.U32(kOffMatAnim, kMabNone));
        }
    }
}

FXMatAnimByDistance::~FXMatAnimByDistance() = default;

float FXMatAnimByDistance::TargetFor(float q, float range2, float min2) {
    if (!(range2 > 0.0f)) return 0.0f;
    // With R = 10 and M = 2 (range2 100, min2 4), q = 104 gives 0, q = 54 gives 0.5, and q = 4
    // gives 1, which the clamp lowers to 0.99999.
    const float t = 1.0f - (q - min2) / range2;
    return std::clamp(t, 0.0f, kMaxTarget);
}

void FXMatAnimByDistance::Stop() {
    // Both times go back to 0 so that the next approach eases in from the start instead of jumping
    // to an old time.
    mfCurrent = 0.0f;
    mfTarget = 0.0f;
    if (gpAPI3dObj != nullptr && muiMaterial != kMabNone) gpAPI3dObj->MaterialAnimStop(kGameObjHandle_Self, nullptr, muiMaterial);
    muiFlags &= ~1u;
}

void FXMatAnimByDistance::UpdateActive(float dt) {
    // A NaN or negative step counts as 0; a NaN added to mfCheckTimer would stay there and upset
    // the period test.
    if (!(dt > 0.0f)) dt = 0.0f;
    mfCheckTimer += dt;
    // The time follows its target at one unit per second, never past it.
    if (mfCurrent < mfTarget) {
        // From 0.50 towards 0.51 with a step of 0.033, min stops at 0.51 instead of overshooting
        // to 0.533.
        mfCurrent = std::min(mfTarget, mfCurrent + dt);
    } else if (mfCurrent > mfTarget) {
        mfCurrent = std::max(mfTarget, mfCurrent - dt);
    }
    if (Playing() && gpAPI3dObj != nullptr) gpAPI3dObj->MaterialAnimSetTime(kGameObjHandle_Self, nullptr, muiMaterial, mfCurrent);
    if (mfCheckTimer < kCheckPeriod) return;
    // The remainder is dropped, so checks are at least 0.2 s apart and a long frame causes one
    // check, not several.
    mfCheckTimer = 0.0f;
    BUVector3 hero, reference;
    // Without a hero or a reference position the last target stands, and the time goes on easing
    // towards it.
    if (!PositionOf(ControlledHero(), hero) || !PositionOf(mhReference, reference)) return;
    const float dx = hero.x - reference.x, dy = hero.y - reference.y, dz = hero.z - reference.z;
    // Distances inside M count as M, which keeps the quotient in TargetFor from going negative.
    const float q = std::max(dx * dx + dy * dy + dz * dz, mfMin2);
    // Out of range (and a range of 0 is never in range).
    if (!(mfRange2 > 0.0f) || q > 2.0f * mfRange2) {
        // The stop lies farther out than the point where the target reaches 0. With R = 10 and M =
        // 2 the target is 0 from a squared distance of 104, but the animation is stopped only
        // beyond 200; in between it eases back to its start and waits there.
        if (Playing()) Stop();
        return;
    }
    if (!Playing() && gpAPI3dObj != nullptr && muiMaterial != kMabNone) {
        gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, muiMaterial, mhMatAnim, 1, kInvalidGameObjHandle, nullptr);
        // Paused at once so that the time moves only through MaterialAnimSetTime above.
        gpAPI3dObj->MaterialAnimPause(kGameObjHandle_Self, nullptr, muiMaterial, true);
        mfDuration = gpAPI3dObj->MaterialAnimGetDuration(kGameObjHandle_Self, nullptr, muiMaterial);
        muiFlags |= 1u;
    }
    const float target = TargetFor(q, mfRange2, mfMin2);
    if (target != mfTarget) {
        VK_LOG("props", "F%u %s matanim target %.5f", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, double(target));
    }
    mfTarget = target;
}

int32_t FXMatAnimByDistance::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_MatAnimSetReference: {
            // Read as the triggers' records are: one without a size word (0) was checked by its
            // sender.
            trigger::Action action;
            uint32_t crc = kMabNone;
            // The reference is word 0 of the action's arguments, since (12 - 12) / 4 = 0. An
            // unreadable record leaves kMabNone, so no search is made.
            if (!trigger::ReadAction(data, action) || !action.Word((kOffActionReference - 12) / 4, crc)) crc = kMabNone;
            const GameObjHandle reference =
                gpAPIGameObj != nullptr && crc != kMabNone ? gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crc) : kInvalidGameObjHandle;
            // The first reference wins: another is refused with 0 until
            // kAction_MatAnimClearReference has removed the current one.
            if (reference == kInvalidGameObjHandle || mhReference != kInvalidGameObjHandle) return 0;
            mhReference = reference;
            SetNextState(kState_Active);
            return 1;
        }
        case kAction_MatAnimClearReference:
            mhReference = kInvalidGameObjHandle;
            // Stop is not called here, so the animation stays paused at its last time and a new
            // reference carries on from there.
            SetNextState(kNoState);
            return 1;
        case kAction_Activate:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
            if (mhReference != kInvalidGameObjHandle) SetNextState(kState_Active);
            return 1;
        case kAction_Deactivate:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0u);
            // mhReference is kept through deactivation, which lets kAction_Activate resume the
            // updates without a new reference.
            Stop();
            SetNextState(kNoState);
            return 1;
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t FXMatAnimByDistance::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) return 1;
    return BaseLogic::HandleMessage(message, data);
}
