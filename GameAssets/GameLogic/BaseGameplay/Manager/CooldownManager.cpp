// CooldownManager: four packed cooldown slots counted down on the unscaled clock.
#include "GameAssets/GameLogic/BaseGameplay/Manager/CooldownManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Counts down a small fixed set of tagged cooldowns and tells the HUD and the owners as they
// start, end or renew. The static calls turn into messages to the object stored by Init, and
// HandleMessage passes them on to the methods that change the slots. Running cooldowns fill slots
// 0 to muiCount - 1 without gaps and a tag of 0 marks a free slot, which the loops rely on.
// UpdateActive only counts down and posts a completion with the slot's index; CompleteCooldown
// later renews or frees the slot. The active state is left once no slot is in use.
GL_LOGIC_FACTORY(CooldownManager)

CooldownData CooldownManager::smCooldownData[kSlotCount];
GameObjHandle CooldownManager::smhMe = kInvalidGameObjHandle;

namespace {
constexpr uint32_t kCooldownGroupRespawnReset = 0x4000;
uint32_t CooldownFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
}  // namespace

CooldownManager::CooldownManager(void* paramData) : BaseLogic(kStateCount, paramData), muiCount(0) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCooldownGroupRespawnReset);
}

CooldownManager::~CooldownManager() {
    for (CooldownData& slot : smCooldownData) slot = CooldownData();
    // With the handle invalid, later static requests return early instead of messaging an object
    // that is gone.
    smhMe = kInvalidGameObjHandle;
}

void CooldownManager::Init() {
    SetStateFn(kState_Active, UpdateFn(&CooldownManager::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) smhMe = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    Reset();
    BaseLogic::Init();
}

void CooldownManager::Reset() {
    for (CooldownData& slot : smCooldownData) slot = CooldownData();
    muiCount = 0;
    SetNextState(0xFFFF);
}

// Posted, so the slot is filled when the message is handled and not by the time this returns. A
// request made before Init has stored the handle is dropped.
void CooldownManager::ActivateCooldown(const AddCooldownData& data) {
    if (smhMe == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(smhMe, nullptr, kMsg_AddCooldown, &data, sizeof data, EngineStates_e(0xFFFFFFFFu));
}

void CooldownManager::CancelCooldown(uint32_t tag) {
    if (smhMe == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // Sent and not posted, so a running cooldown is already gone when this returns.
    gpAPILogic->SendMessage(smhMe, nullptr, kMsg_RemoveCooldown, &tag);
}

// Gives the share still to run: 4 s left of 10 s is 0.4. Tag 0 is turned away first because it
// would match a free slot. A tag that is not running gives 1, and the result can dip just below 0
// between running out and the handling of the completion.
float CooldownManager::GetCooldownPercent(uint32_t tag) {
    if (tag == kTagNone || tag == 0) return 1.0f;
    for (const CooldownData& slot : smCooldownData) {
        if (slot.uiTag != tag) continue;
        if (!(slot.fDuration > 0.0f)) return 0.0f;
        return slot.fRemaining / slot.fDuration;
    }
    return 1.0f;
}

void CooldownManager::TellHUD(const CooldownData& slot, uint32_t message) {
    if ((slot.uiFlags & CooldownData::kFlag_NotifyHUD) == 0) return;
    const HUDElementData* r = HUDManager::GetElementData(slot.ucHUDElement);
    if (r == nullptr || r->hElement == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(r->hElement, nullptr, message, nullptr);
}

void CooldownManager::AddCooldown(const AddCooldownData& data) {
    if (muiCount >= kSlotCount) {
        VK_LOG("cooldown", "F%u tag %u dropped: %u running", CooldownFrame(), data.uiTag, muiCount);
        return;
    }
    // Tag 0 would look like a free slot and stop the countdown loop there. A NaN or infinite
    // duration would never count down to zero, so its slot would stay taken.
    if (data.uiTag == 0 || !std::isfinite(data.fDuration)) {
        VK_LOG("cooldown", "F%u tag %u refused", CooldownFrame(), data.uiTag);
        return;
    }
    // The slots are packed, so muiCount is also the index of the first free one. A tag that
    // already runs gets a second slot, and lookups by tag then find the lower one.
    CooldownData& slot = smCooldownData[muiCount];
    slot.uiTag = data.uiTag;
    slot.fDuration = data.fDuration;
    slot.fRemaining = data.fDuration;
    slot.hOwner = data.hOwner;
    slot.ucHUDElement = data.ucHUDElement;
    slot.uiFlags = data.uiFlags;
    TellHUD(slot, kMsg_CooldownStarted);
    ++muiCount;
    VK_LOG("cooldown", "F%u tag %u started %.3f s in slot %u", CooldownFrame(), data.uiTag, double(data.fDuration), muiCount - 1);
    SetNextState(kState_Active);
}

void CooldownManager::UpdateActive(float) {
    // The frame's scaled time over the scale: the real time, whatever slow motion runs.
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Scaled) : 0.0f;
    float scale = gpAPIEngine != nullptr ? gpAPIEngine->GetTimeScale() : 1.0f;
    // Keeps the division defined when time stands still or the scale is not a number. At scale 0.5
    // a scaled frame of 0.008 s gives a step of 0.016 s.
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    const float step = std::isfinite(dt) ? dt / scale : 0.0f;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        CooldownData& slot = smCooldownData[i];
        // Packing makes the first free slot the end of the running ones.
        if (slot.uiTag == 0) break;
        slot.fRemaining -= step;
        if (slot.fRemaining <= 0.0f && gpAPILogic != nullptr) {
            // Ending a slot here would move the last cooldown into it in the middle of the loop,
            // so the end is posted instead. A slot that is still at or below zero on the next
            // update is posted again.
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CooldownCompleted, &i, sizeof i,
                                    EngineStates_e(0xFFFFFFFFu));
        }
    }
}

void CooldownManager::CompleteCooldown(uint32_t index) {
    // A completion names a slot: a slot freed meanwhile, or one refilled by the move of a
    // running cooldown, is not ended again.
    if (index >= kSlotCount || index >= muiCount) return;
    // If slots 0 and 2 of three run out together, completing 0 moves the cooldown from 2 into 0
    // and leaves a count of 2. Index 2 is then rejected, and the moved cooldown ends through the
    // completion posted for slot 0 on the next update.
    CooldownData& slot = smCooldownData[index];
    if (slot.uiTag == 0 || slot.fRemaining > 0.0f) return;
    TellHUD(slot, kMsg_CooldownEnded);
    VK_LOG("cooldown", "F%u tag %u completed", CooldownFrame(), slot.uiTag);
    if ((slot.uiFlags & CooldownData::kFlag_Renewable) != 0 && slot.hOwner != kInvalidGameObjHandle &&
        gpAPILogic != nullptr) {
        RenewCooldownData renew;
        renew.uiTag = slot.uiTag;
        renew.fDuration = slot.fDuration;
        // Sent, so the owner's answer can be read on return. The old duration goes along, so an
        // owner that sets just ucRenew repeats the same length.
        gpAPILogic->SendMessage(slot.hOwner, nullptr, kMsg_RenewCooldown, &renew);
        if (renew.ucRenew != 0 && std::isfinite(renew.fDuration)) {
            slot.fDuration = renew.fDuration;
            slot.fRemaining = renew.fDuration;
            VK_LOG("cooldown", "F%u tag %u renewed %.3f s", CooldownFrame(), slot.uiTag, double(renew.fDuration));
            return;
        }
    }
    FreeSlot(index);
}

void CooldownManager::RemoveCooldown(uint32_t tag) {
    if (muiCount == 0) return;
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (smCooldownData[i].uiTag != tag) continue;
        TellHUD(smCooldownData[i], kMsg_CooldownCancelled);
        VK_LOG("cooldown", "F%u tag %u cancelled", CooldownFrame(), tag);
        FreeSlot(i);
        return;
    }
}

// Filling the gap with the last slot keeps the slots packed: freeing 0 of A, B, C leaves C, B. A
// slot index is therefore good only until the next removal, while tags stay valid.
void CooldownManager::FreeSlot(uint32_t index) {
    if (muiCount == 0 || index >= muiCount) return;
    const uint32_t last = muiCount - 1;
    if (index != last) smCooldownData[index] = smCooldownData[last];
    smCooldownData[last] = CooldownData();
    --muiCount;
    if (muiCount == 0) SetNextState(0xFFFF);
}

int32_t CooldownManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_AddCooldown) {
        // A message without data still counts as handled and does not reach BaseLogic.
        if (data == nullptr) return 1;
        AddCooldownData r;
        std::memcpy(&r, data, sizeof r);
        AddCooldown(r);
        return 1;
    }
    if (message == kMsg_RemoveCooldown) {
        if (data == nullptr) return 1;
        uint32_t tag = 0;
        std::memcpy(&tag, data, 4);
        RemoveCooldown(tag);
        return 1;
    }
    if (message == kMsg_CooldownCompleted) {
        if (data == nullptr) return 1;
        uint32_t index = 0;
        std::memcpy(&index, data, 4);
        CompleteCooldown(index);
        return 1;
    }
    if (message == kMsg_RespawnReset) {
        Reset();
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}
