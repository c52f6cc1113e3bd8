// Relays game-wide notifications (an enemy died) to the objects subscribed to their kind: up to
// five listeners of kind 0. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// kMsg_NotificationSubscribe and kMsg_RemoveZoneListener to the manager: the kind, the listener.
struct NotificationListenerData {
    uint8_t ucKind = 0;
    uint8_t aucPad[3] = {0, 0, 0};
    GameObjHandle hListener = kInvalidGameObjHandle;
};
static_assert(sizeof(NotificationListenerData) == 8, "NotificationListenerData is 8 bytes");

// kMsg_Notify: the kind and the notification's record, passed on to the listeners.
struct NotifyData {
    uint8_t ucKind = 0;
    const void* pData = nullptr;
};
static_assert(offsetof(NotifyData, pData) == alignof(const void*), "the kind byte, then the native pointer");

// The enemy-dead notification's record.
struct EnemyDeadNotification {
    GameObjHandle hEnemy = kInvalidGameObjHandle;
    uint32_t uiValue = 0;
    uint8_t ucFlag = 0;
};

class NotificationsManager : public BaseLogic {
public:
    static constexpr uint32_t kKindCount = 1;
    static constexpr uint32_t kListenerCount = 5;
    static constexpr uint8_t kKind_EnemyDead = 0;
    static constexpr uint32_t smuiNotificationMessage[kKindCount] = {0x9F76EA01u};

    explicit NotificationsManager(void* paramData);
    ~NotificationsManager() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // kMsg_Notify of kind 0 with {enemy, value, flag} to the manager (nothing without one).
    static void AddEnemyDeadNotification(GameObjHandle enemy, uint32_t value, bool flag);
    GameObjHandle GetListener(uint32_t kind, uint32_t slot) const { return mahListeners[kind][slot]; }

    static GameObjHandle smhMyHandle;

private:
    GameObjHandle mahListeners[kKindCount][kListenerCount];
};
