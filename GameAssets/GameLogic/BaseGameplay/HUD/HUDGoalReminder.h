// HUD element 28: the goal banner. A title and a description slide in, stay for the display
// time, slide out and come back after the repeat interval; a pinned banner stays until unpinned.
// Texts arrive in the 780-byte kMsg_GoalReminderSet (HUDGoalReminder::SetEx formats and posts
// it) or from string CRCs of its trigger actions. Four states: InitialDelay, Active, TimedOut,
// Disabled. Writes `gamehud` lines "goal <state>". Main thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

struct HUDGoalReminderInfo {
    StringHandle hTitle;
    StringHandle hDescription;
    float fDisplayTime;
    float fInitialDelay;
    float fRepeatInterval;
};

// The payload of kMsg_GoalReminderSet.
struct GoalReminderSetData {
    static constexpr uint32_t kTitleChars = 128;
    static constexpr uint32_t kDescriptionChars = 256;
    char16_t acTitle[kTitleChars];
    char16_t acDescription[kDescriptionChars];
    float fDisplayTime;
    float fInitialDelay;
    float fRepeatInterval;
};
static_assert(sizeof(GoalReminderSetData) == 780, "goal reminder message is 780 bytes");

class HUDGoalReminder : public BaseLogic {
public:
    static constexpr uint32_t kElementId = 28;
    static constexpr uint32_t kMainWndCRC = 0xBE4ABEF8u;
    static constexpr uint32_t kTitleWndCRC = 0x20D3FF70u;
    static constexpr uint32_t kDescriptionWndCRC = 0x5EAFC9F1u;
    static constexpr uint32_t kExtraWndCRC = 0xD890E7F7u;
    enum State : uint32_t { kState_InitialDelay = 0, kState_Active = 1, kState_TimedOut = 2, kState_Disabled = 3 };

    explicit HUDGoalReminder(void* params);
    ~HUDGoalReminder() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Formats both texts with the same arguments into the message's areas (cut at the area, the
    // terminator kept) and posts it to the banner.
    static void SetEx(const HUDGoalReminderInfo* info, ...);
    static void VSetEx(const HUDGoalReminderInfo* info, va_list args);
    // Cuts a formatted text into an area of `capacity` characters, the terminator included.
    static void CopyCut(char16_t* area, uint32_t capacity, const char16_t* text);

    static GameObjHandle smGoalReminderObj;

    bool IsPinned() const { return (muiFlags & kFlag_Pinned) != 0; }
    const char16_t* GetTitle() const { return macTitle; }
    const char16_t* GetDescription() const { return macDescription; }

private:
    static constexpr uint32_t kFlag_Clear = 0x1;  // texts and times cleared once disabled
    static constexpr uint32_t kFlag_Pinned = 0x2;

    void EnterInitialDelay(uint32_t from);
    void UpdateInitialDelay(float dt);
    void EnterActive(uint32_t from);
    void UpdateActive(float dt);
    void ExitActive(uint32_t to);
    void EnterTimedOut(uint32_t from);
    void UpdateTimedOut(float dt);
    void EnterDisabled(uint32_t from);
    void UpdateDisabled(float dt);
    void UpdateHUDAnim(float dt);
    void ReadSlideTime();
    void SetFromMessage(const GoalReminderSetData& m);
    void ClearTexts();
    bool HasTexts() const { return muiTitleLength > 0 && muiDescriptionLength > 0; }
    void SetMainVisible(bool visible);
    void PlayCue(uint32_t crc);
    void Log(const char* state);

    AnimatedHUD mBanner;
    HUD mTitle;
    HUD mDescription;
    HUD mExtra;
    char16_t macTitle[130];
    uint32_t muiTitleLength;
    char16_t macDescription[256];
    uint32_t muiDescriptionLength;
    float mfTimer;
    float mfDisplayTime;
    float mfInitialDelay;
    float mfRepeatInterval;
    float mfSlideTime;
    uint32_t muiFlags;
};
