// The level's gameplay hints: a fixed table of 17 reminders, each shown as a contextual-action
// prompt when its rule says the player needs it (a count of failures other systems report, the
// sense ability being useful, a web jump being due). One prompt at a time, for its display time.
// One manager per level; main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ReminderManager;

// One reminder's record (kMsg_ReminderGetData copies it out).
struct ReminderData {
    enum Rule_e : uint8_t { kRule_Count = 0, kRule_Sense = 1, kRule_WebJump = 2 };

    float fDisplayTime = 4.0f;
    float fShownTime = 0.0f;
    uint32_t uiTextCRC = 0;
    uint8_t ucStartCount = 0;
    uint8_t ucCount = 0;
    uint8_t ucThreshold = 0;
    uint8_t ucArmed = 1;
    float fCountInterval = 1.0f;
    float fIntervalLeft = 0.0f;
    float fDelayLeft = 20.0f;
    float fDelay = 20.0f;
    Rule_e eRule = kRule_Count;
};

// kMsg_ReminderGetData: the reminder id and where its record goes.
struct ReminderGetData {
    uint8_t ucId = 0;
    ReminderData* pOut = nullptr;
};
static_assert(offsetof(ReminderGetData, pOut) == alignof(ReminderData*), "the id byte, then the native pointer");

class ReminderManager : public BaseLogic {
public:
    enum ReminderId_e : uint8_t {
        kReminder_Count = 17,
        kReminder_None = 18,
        kReminder_Sense = 4,
        kReminder_WebJump = 5,
        kReminder_LowShield = 12,
        kReminder_LowHealth = 13,
    };
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };
    static constexpr uint32_t kPromptPriority = 4;
    static constexpr uint32_t kGroupMask = 0x2000;
    // A target whose object carries this group id makes the sense reminder wait.
    static constexpr uint32_t kSenseBlockingGroupId = 14;

    explicit ReminderManager(void* paramData);
    ~ReminderManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The table as a level starts it.
    static void FillTable(ReminderData (&table)[kReminder_Count]);
    const ReminderData& GetReminder(uint32_t id) const { return maReminders[id]; }
    uint8_t GetShown() const { return mucShown; }

    static GameObjHandle smhMyHandle;

private:
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    bool IsDue(uint32_t id);
    bool CountRule(uint32_t id) const;
    bool SenseRule(ReminderData& r) const;
    bool WebJumpRule(ReminderData& r) const;
    void Hide();
    void LevelRespawn();
    // The record a message's id byte names; null (with one line) for ids 17 and above.
    ReminderData* Named(uint32_t message, const void* data);

    ReminderData maReminders[kReminder_Count];
    uint8_t mucShown;
    bool mbOwner;
};
