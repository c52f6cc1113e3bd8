// The game's HUD manager: takes over the records of a plain HUD manager built before it (so
// registrations and forced actions survive the handover), keeps them in static arrays, hides
// and shows the gameplay extras on trigger actions, and offers the static facade of the common
// elements: notifications (9, 10), the boss health bar (7), the button tip (12) and the
// contextual action (16).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"

// The contextual action prompt's kinds: with the button icon, or the text line alone.
enum HUDContextualActionHUDs_e : uint8_t {
    kContextualActionHUD_Icon = 0,
    kContextualActionHUD_Text = 1,
};

class HUDManagerVK3380 : public HUDManager {
public:
    static constexpr uint32_t kAction_HUDHideGameplayExtras = 0xDB16BB97u;
    static constexpr uint32_t kAction_HUDShowGameplayExtras = 0x59FCA2B7u;
    static constexpr uint32_t kGroupMask = 0x4002u;

    explicit HUDManagerVK3380(void* paramData);
    ~HUDManagerVK3380() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    virtual int32_t HandleAction(DoActionData* data);

    // The element a notification of that type goes to: 10 for types 3 to 8, else 9.
    static uint32_t NotificationElement(uint8_t type);
    // `params` begins with the notification type byte; `size` bytes are readable.
    static void QueueNotification(void* params);
    static void ClearNotifications();
    static void AddContextualAction(StringHandle text, uint32_t priority, GameObjHandle owner,
                                    HUDContextualActionHUDs_e kind);
    static void RemoveContextualAction(uint32_t priority, GameObjHandle owner);
    static bool IsValidContextualAction(uint32_t priority);
    static void ForceHideContextualAction();
    static void ActivateHUDButtonTip(StringHandle text);
    static void DeactivateHUDButtonTip();
    static void UpdateBossHealthBar(uint32_t a, uint32_t b, uint32_t nameCRC, float d, float e);
    static StringHandle GetPresetSpecificString(uint32_t crc);

    static HUDElementData smHUDElementsVK3380[kHUDElementCount];
    static HUDLayerData smHudLayerData[kHUDLayerCount];

private:
    void RemoveExtras();

    uint32_t muiHideGauges;
    uint32_t muiHideCutscene;
};
