// Up to four cooldowns at a time, each with a tag, a duration counted in real time (slow motion
// does not stretch it), an owner that may renew it when it ends, and a HUD element told when it
// starts, ends or is cancelled. The slots are static so others read them directly. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// One running cooldown (tag 0: the slot is free).
struct CooldownData {
    static constexpr uint32_t kFlag_NotifyHUD = 0x1;
    static constexpr uint32_t kFlag_Renewable = 0x2;
    static constexpr uint8_t kNoHUDElement = 43;

    uint32_t uiTag = 0;
    uint32_t uiSpare = 0;
    float fDuration = 0.0f;
    float fRemaining = 0.0f;
    GameObjHandle hOwner = kInvalidGameObjHandle;
    uint8_t ucHUDElement = kNoHUDElement;
    uint32_t uiFlags = 0;
};

// kMsg_AddCooldown (20 bytes).
struct AddCooldownData {
    uint32_t uiTag = 0;
    float fDuration = 0.0f;
    GameObjHandle hOwner = kInvalidGameObjHandle;
    uint8_t ucHUDElement = CooldownData::kNoHUDElement;
    uint8_t aucPad[3] = {0, 0, 0};
    uint32_t uiFlags = 0;
};
static_assert(sizeof(AddCooldownData) == 20, "AddCooldownData is 20 bytes");

// kMsg_RenewCooldown (12 bytes): the owner sets the renew byte and may change the duration.
struct RenewCooldownData {
    uint32_t uiTag = 0;
    uint8_t ucRenew = 0;
    uint8_t aucPad[3] = {0, 0, 0};
    float fDuration = 0.0f;
};
static_assert(sizeof(RenewCooldownData) == 12, "RenewCooldownData is 12 bytes");

class CooldownManager : public BaseLogic {
public:
    static constexpr uint32_t kSlotCount = 4;
    static constexpr uint32_t kTagNone = 4;  // GetCooldownPercent answers 1 for it
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };

    explicit CooldownManager(void* paramData);
    ~CooldownManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Posts the request to the manager (nothing without one).
    static void ActivateCooldown(const AddCooldownData& data);
    // Sends the cancel of the first cooldown with the tag to the manager.
    static void CancelCooldown(uint32_t tag);
    // remaining / duration of the running cooldown with the tag; 1 for tag 4 and for a tag not
    // running; 0 for a running cooldown of no duration.
    static float GetCooldownPercent(uint32_t tag);

    // The manager's steps (public for tests).
    void AddCooldown(const AddCooldownData& data);
    void RemoveCooldown(uint32_t tag);
    void CompleteCooldown(uint32_t slot);
    void Reset();
    uint32_t GetCount() const { return muiCount; }

    static CooldownData smCooldownData[kSlotCount];
    static GameObjHandle smhMe;

private:
    void UpdateActive(float dt);
    void FreeSlot(uint32_t slot);
    static void TellHUD(const CooldownData& slot, uint32_t message);

    uint32_t muiCount;
};
