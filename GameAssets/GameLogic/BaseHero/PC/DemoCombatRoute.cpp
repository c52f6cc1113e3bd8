/*
 * Finds the hero and a named throw target as they appear in the world, and answers the hero's grab
 * and throw questions by message. The constructor reads object name CRCs and a reach from the
 * parameter block and installs Update as the function of state 0. Update stores the hero handle
 * and keeps looking for the target until it is registered. HandleMessage relies on that stored
 * handle, so a grab check gets 0 until Update has seen a hero. Messages it does not know go on to
 * BaseLogic.
 */
#include "GameAssets/GameLogic/BaseHero/PC/DemoCombatRoute.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kRouteAnyType = 264;
constexpr uint32_t kRouteInputMask = 0x100;
constexpr float kRouteAheadCos = 0.5f;  // 60°
}  // namespace

DemoCombatRoute::DemoCombatRoute(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&DemoCombatRoute::Update), nullptr, nullptr);
    SetNextState(0);
    const camparams::Reader r(paramData);
    // 0xFFFFFFFF marks a name that is not set; Update and the grab check skip such entries instead
    // of looking them up.
    muiTargetCRC = r.U32(12, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < kMaxCandidates; ++i) mauiCandidates[i] = r.U32(16 + 4 * i, 0xFFFFFFFFu);
    mfFarDistance = r.F32(32, 12.0f);
    // A NaN, infinite or negative reach becomes 0, which leaves only objects at the hero's own x
    // and z within range.
    if (!std::isfinite(mfFarDistance) || mfFarDistance < 0.0f) mfFarDistance = 0.0f;
}

uint32_t DemoCombatRoute::KickThrowEventId() {
    static const uint32_t id = BUCRCGenerate("KickThrow");
    return id;
}

// Expects `front` flat and of unit length, as the grab check prepares it, because the dot product
// is divided by the candidate's distance only. With the hero at the origin and front (0, 0, 1), a
// candidate at (3, 0, 4) has distance 5 and cosine 4 / 5 = 0.8, so it passes the 0.5 limit; one at
// (4, 0, 2) has about 0.45 and is dropped.
int32_t DemoCombatRoute::PickGrabCandidate(const BXVector3& hero, const BXVector3& front, const BXVector3* positions,
                                           uint32_t count, float range) {
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        BXVector3 d = positions[i] - hero;
        d.y = 0.0f;
        const float distance = d.Length();
        // Written as a negated test so that a NaN distance is rejected too.
        if (!(distance <= range)) continue;
        // A candidate straight above or below the hero has no flat direction; it skips the angle
        // test, which would divide by zero, and counts as ahead.
        if (distance > 1e-6f && (d.x * front.x + d.z * front.z) / distance < kRouteAheadCos) continue;
        // The strict comparison keeps the earlier candidate when two are equally far.
        if (best < 0 || distance < bestDistance) best = int32_t(i), bestDistance = distance;
    }
    return best;
}

void DemoCombatRoute::Update(float) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle hero = PlayerData::smPlayerSpecificData[0].hHero;
    // Registers again when the player's hero handle changes. While there is no hero, the last
    // stored handle stays.
    if (hero != kInvalidGameObjHandle && hero != mhHero) {
        mhHero = hero;
        const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPILogic->SendMessage(hero, nullptr, kMsg_DemoCombatRouteRegister, const_cast<GameObjHandle*>(&self));
        VK_LOG("hero", "combat route registered");
    }
    if (!mbTargetRegistered && muiTargetCRC != 0xFFFFFFFFu) {
        const GameObjHandle target = gpAPIGameObj->FindGameObjFromCRC(kRouteAnyType, muiTargetCRC);
        if (target != kInvalidGameObjHandle) {
            mTargeting.RegisterTarget(target, 3, 3);
            // The flag follows what the targeting module really holds, so a registration that did
            // not take is tried again on the next update.
            mbTargetRegistered = mTargeting.GetIndex(3) >= 0;
            if (mbTargetRegistered) VK_LOG("hero", "combat route throw target registered");
        }
    }
}

int32_t DemoCombatRoute::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DemoCheckWebGrab) {
        if (data == nullptr || gpAPIInput == nullptr || gpAPIGameObj == nullptr || mhHero == kInvalidGameObjHandle) return 0;
        if (!gpAPIInput->IsInputDown(kInput_WebGrab, kRouteInputMask)) return 0;
        BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
        gpAPIGameObj->GetPos(mhHero, nullptr, &side, &up, &at, &pos);
        at.y = 0.0f;
        // If the front points almost straight up, the flat part is too short to normalise. It
        // stays near zero, so the angle test then drops candidates that have a flat direction.
        if (at.SquaredLength() > 1e-8f) at *= 1.0f / at.Length();
        BXVector3 positions[kMaxCandidates];
        GameObjHandle handles[kMaxCandidates];
        uint32_t count = 0;
        for (uint32_t crc : mauiCandidates) {
            if (crc == 0xFFFFFFFFu) continue;
            const GameObjHandle h = gpAPIGameObj->FindGameObjFromCRC(kRouteAnyType, crc);
            if (h == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(h, nullptr)) continue;
            if (gpAPIPhysic == nullptr || !(gpAPIPhysic->GetMass(h, nullptr) > 0.0f)) continue;
            // Skipped names leave no gaps: position and handle are stored at the same `count`, so
            // the index picked from one array is valid in the other.
            gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &positions[count]);
            handles[count++] = h;
        }
        const int32_t pick = PickGrabCandidate(pos, at, positions, count, mfFarDistance);
        if (pick < 0) return 0;
        // The answer goes behind the 4-byte frame time and is written only when something was
        // picked; otherwise the caller's data is untouched.
        std::memcpy(static_cast<uint8_t*>(data) + 4, &handles[pick], sizeof(GameObjHandle));
        return 1;
    }
    if (message == kMsg_DemoCombatAnimEvent) {
        if (data == nullptr) return 0;
        uint32_t words[2] = {0, 0};
        std::memcpy(words, data, sizeof words);
        return words[1] == KickThrowEventId() ? 1 : 0;
    }
    return BaseLogic::HandleMessage(message, data);
}

BaseObject* GLInstanciateDemoCombatRoute(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<DemoCombatRoute>(paramData, out1, out2, "DemoCombatRoute");
}
