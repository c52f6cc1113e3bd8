// The delayed-hit manager.
#include "GameAssets/GameLogic/BaseGameplay/Manager/DelayedHitManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Holds hits back until their time comes on a clock that advances only in the Active state. A
// kMsg_DelayedHitRequest reaches Add, which turns the delay into a due time, requests Active when
// idle and sorts the table. UpdateActive advances the clock, delivers due hits and goes idle once
// the table is empty. Pending hits have to fill the first smuiPendingCount places in due order,
// since the loop stops at the first one not yet due.
GameObjHandle DelayedHitManager::smhMyHandle = kInvalidGameObjHandle;
uint32_t DelayedHitManager::smuiPendingCount = 0;
float DelayedHitManager::smfClock = 0.0f;

DelayedHitManager::DelayedHitManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&DelayedHitManager::UpdateActive), StateFn(&DelayedHitManager::EnterActive),
               nullptr);
    // 0xFFFF selects no state, so UpdateActive does not run until Add requests Active.
    SetNextState(0xFFFF);
}

DelayedHitManager::~DelayedHitManager() {
    smhMyHandle = kInvalidGameObjHandle;
    smuiPendingCount = 0;
}

void DelayedHitManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    maEntries[0] = ObjectToHitData();
    smuiPendingCount = 0;
    smfClock = 0.0f;
}

void DelayedHitManager::EnterActive(uint32_t) { smfClock = 0.0f; }

void DelayedHitManager::Sort() {
    // Insertion sort by due time, earlier first; equal times keep their order.
    for (uint32_t i = 1; i < kMaxEntries; ++i) {
        // The pass covers all ten places, so an unused entry needs a due time that sorts behind
        // the pending ones.
        const ObjectToHitData moving = maEntries[i];
        uint32_t j = i;
        while (j > 0 && maEntries[j - 1].fDue > moving.fDue) {
            maEntries[j] = maEntries[j - 1];
            --j;
        }
        maEntries[j] = moving;
    }
}

bool DelayedHitManager::Add(const ObjectToHitData& request) {
    const bool active = GetCurrentState(0) == kState_Active;
    if (!active) SetNextState(kState_Active);
    if (smuiPendingCount >= kMaxEntries) return false;
    // The due field is a delay from now; stored on the manager's clock (which restarts at 0 when
    // the manager enters Active).
    float delay = request.fDue;
    // The negated test also catches NaN, which fails every comparison; like a negative delay it
    // becomes 0.
    if (!(delay >= 0.0f)) delay = 0.0f;
    if (delay > 1e30f) delay = 1e30f;
    ObjectToHitData& e = maEntries[smuiPendingCount++];
    e = request;
    // At clock 2.5 a delay of 0.4 is stored as 2.9. When idle it is stored as 0.4, because
    // EnterActive will restart the clock at 0.
    e.fDue = (active ? smfClock : 0.0f) + delay;
    Sort();
    return true;
}

void DelayedHitManager::UpdateActive(float dt) {
    smfClock += dt;
    if (smuiPendingCount == 0 || maEntries[0].fDue > smfClock) return;
    for (uint32_t i = 0; i < smuiPendingCount;) {
        if (maEntries[i].fDue > smfClock) break;
        const ObjectToHitData due = maEntries[i];
        if (gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
            DueData told{due.hTarget, {due.hit.afOrigin[0], due.hit.afOrigin[1], due.hit.afOrigin[2]}};
            gpAPILogic->SendMessage(due.hRequester, nullptr, kMsg_DelayedHitDue, &told);
            // Read after the requester was told, so a requester that drops the bit while handling
            // that message stops the hit.
            if ((gpAPIGameObj->GetGroupMask(due.hRequester, nullptr) & 0x20) != 0) {
                uint8_t wire[HitData::kWireSize];
                due.hit.ToBytes(wire);
                gpAPILogic->PostMessage(due.hTarget, nullptr, kMsg_HitData, wire, sizeof wire, kPostQueue_Auto);
            }
        }
        --smuiPendingCount;
        for (uint32_t k = i; k + 1 < kMaxEntries; ++k) maEntries[k] = maEntries[k + 1];
        maEntries[kMaxEntries - 1] = ObjectToHitData();
        ++i;  // the entry moved into this place is checked next frame
    }
    if (smuiPendingCount == 0) SetNextState(0xFFFF);
}

int32_t DelayedHitManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DelayedHitRequest) {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        if (data == nullptr || size < ObjectToHitData::kWireSize) return 1;
        ObjectToHitData request;
        std::memcpy(&request, data, sizeof request);
        Add(request);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DelayedHitManager)
