// Notifications: short messages that slide in on the lower screen, stay a few seconds and slide
// out, one at a time from a queue of six. HUDNotification (HUD element 9) shows text
// notifications with a hot key leading to the matching pause-menu page, and holds the element
// while a challenge medal is tracked (type 12). HUDNotificationBonus (element 10) shows rewards:
// a title, the reward's name and an icon that grows in with a halo. Both run on the unscaled
// frame time, so they keep their speed in slow motion and while the game is paused.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

using StringHandle = uint32_t;

// A queue entry and the payload of kMsg_QueueNotification.
struct HUDNotificationParams {
    static constexpr uint8_t kNone = 13;
    uint8_t ucType = kNone;   // 0..12
    uint32_t uiValue = 0;     // challenge index (types 0, 1) or reward identifier (bonus types)
    GameObjHandle hRequester = kInvalidGameObjHandle;  // told kMsg_NotificationDone
    float fTime = 0.0f;       // when it was queued (element 9's clock)
};

// The six-entry ring both elements queue into.
struct HUDNotificationQueue {
    static constexpr uint32_t kSize = 6;
    uint32_t uiRead = 0;
    uint32_t uiWrite = 0;
    bool bFull = false;
    bool bEmpty = true;
    HUDNotificationParams aSlots[kSize];

    void Clear() { uiRead = uiWrite = 0, bFull = false, bEmpty = true; }
    // False (dropped) when full.
    bool Push(const HUDNotificationParams& p);
    const HUDNotificationParams& Head() const { return aSlots[uiRead]; }
    void Pop();
    uint32_t Count() const { return bFull ? kSize : (uiWrite + kSize - uiRead) % kSize; }
};

class HUDNotification : public BaseLogic {
public:
    enum State_e : uint32_t { kInactive = 0, kTransitIn, kActive, kTransitOut, kChallengeTracking, kStateCount };
    static constexpr uint32_t kElementId = 9;
    static constexpr uint32_t kTypeCount = 13;
    static constexpr uint32_t kObjectNameCRC = 0x8704461Au;
    // The texts of the message types.
    static void VisitStrings(HUD::StringVisitor visit, void* user);
    static constexpr uint32_t kHotKeyInput = 71;
    static constexpr float kShowDelay = 0.5f;
    static constexpr float kBusyExtension = 1.5f;

    explicit HUDNotification(void* paramData);
    ~HUDNotification() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The pause-menu page the hot key opens for a type; -1 when none.
    static uint32_t HotKeyPage(uint8_t type);

    // For tests and tools.
    const HUDNotificationQueue& Queue() const { return mQueue; }
    uint8_t CurrentType() const { return mucCurrentType; }
    float DisplayTimer() const { return mfDisplayTimer; }
    float DisplayTime() const { return mfDisplayTime; }
    float Clock() const { return mfClock; }

private:
    void ReadParams();
    void Queue(const HUDNotificationParams& params);
    void ClearAll();
    float FrameTime() const;
    void PlayTypeCue();
    uint32_t HandleInput();

    void UpdateInactive(float);
    void EnterTransitIn(uint32_t);
    void UpdateTransitIn(float);
    void EnterActive(uint32_t);
    void UpdateActive(float);
    void ExitActive(uint32_t);
    void EnterTransitOut(uint32_t);
    void UpdateTransitOut(float);
    void ExitTransitOut(uint32_t);
    void UpdateChallengeTracking(float);
    void EnterNothing(uint32_t) {}
    void ExitNothing(uint32_t) {}

    HUDNotificationQueue mQueue;
    ResourceHandle mhTransitionCurve;
    ResourceHandle mhBlinkCurve;
    uint8_t mucCurrentType;
    uint32_t muiCurrentValue;
    GameObjHandle mhCurrentRequester;
    float mfDisplayTimer;
    AnimatedHUD mPanel;
    AnimatedHUD mText;
    StringHandle mahTexts[kTypeCount];
    uint8_t mucLastQueuedType;
    float mfTransitionTime;
    float mfDisplayTime;
    float mfClock;
    bool mbHalved;
    bool mbBusyExtended;
    bool mbBlocked;
};

class HUDNotificationBonus : public BaseLogic {
public:
    enum State_e : uint32_t { kInactive = 0, kTransitIn, kActive, kTransitOut, kStateCount };
    static constexpr uint32_t kElementId = 10;
    static constexpr uint32_t kTypeCount = 11;
    static constexpr uint32_t kObjectNameCRC = 0x0C03B0F8u;
    // The reward types' titles and the name shown for a reward without one.
    static void VisitStrings(HUD::StringVisitor visit, void* user);
    static constexpr float kCutOffWindow = 1.5f;
    static constexpr float kBlockedDelay = 2.0f;

    explicit HUDNotificationBonus(void* paramData);
    ~HUDNotificationBonus() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    const HUDNotificationQueue& Queue() const { return mQueue; }
    uint8_t CurrentType() const { return mucCurrentType; }
    // The name string of a reward: record 0 for an identifier past the table.
    static StringHandle RewardName(uint32_t reward);

private:
    void ReadParams();
    bool CanDisplayNotification() const;
    float FrameTime() const;
    void EnterInactive(uint32_t);
    void UpdateInactive(float);
    void EnterTransitIn(uint32_t);
    void UpdateTransitIn(float);
    void EnterActive(uint32_t);
    void UpdateActive(float);
    void EnterTransitOut(uint32_t);
    void UpdateTransitOut(float);
    void ExitTransitOut(uint32_t);
    void ExitNothing(uint32_t) {}

    HUDNotificationQueue mQueue;
    ResourceHandle mhTransitionCurve;
    ResourceHandle mhIconCurve;
    uint8_t mucCurrentType;
    uint32_t muiCurrentValue;
    GameObjHandle mhCurrentRequester;
    float mfDisplayTimer;
    AnimatedHUD mPanel;
    AnimatedHUD mTitle;
    AnimatedHUD mRewardName;
    AnimatedHUD mIcon;
    AnimatedHUD mHalo;
    StringHandle mahTitles[kTypeCount];
    ResourceHandle mahIcons[kTypeCount];
    uint8_t mucLastQueuedType;
    BXVector2 mIconBaseSize;
    BXVector2 mIconBasePos;
    float mfTransitionTime;
    float mfDisplayTime;
    float mfHaloScale;
    float mfIconScale;
    float mfShowDelay;
    bool mbBlocked;
};
