// NotificationsManager: the listeners of each kind and the relay of a notification to them.
#include "GameAssets/GameLogic/BaseGameplay/Manager/NotificationsManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps a row of listener slots per notification kind and forwards a notification to the listeners
// in its row. AddEnemyDeadNotification wraps its arguments and sends them to the manager's own
// object, where HandleMessage picks the row and the outgoing message id by kind; subscribing and
// unsubscribing edit the same rows. The constructor publishes smhMyHandle and the destructor
// resets it, and with no manager the static call does nothing.
GL_LOGIC_FACTORY(NotificationsManager)

GameObjHandle NotificationsManager::smhMyHandle = kInvalidGameObjHandle;

NotificationsManager::NotificationsManager(void* paramData) : BaseLogic(0, paramData) {
    for (auto& row : mahListeners) {
        for (GameObjHandle& h : row) h = kInvalidGameObjHandle;
    }
    if (gpAPIGameObj != nullptr) smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

NotificationsManager::~NotificationsManager() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    smhMyHandle = kInvalidGameObjHandle;
}

void NotificationsManager::AddEnemyDeadNotification(GameObjHandle enemy, uint32_t value, bool flag) {
    if (smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // Both records live on this stack frame and notify only points at dead, so a listener must
    // copy what it wants to keep past the call.
    EnemyDeadNotification dead;
    dead.hEnemy = enemy;
    dead.uiValue = value;
    dead.ucFlag = flag ? 1 : 0;
    NotifyData notify;
    notify.ucKind = kKind_EnemyDead;
    notify.pData = &dead;
    gpAPILogic->SendMessage(smhMyHandle, nullptr, kMsg_Notify, &notify);
}

int32_t NotificationsManager::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_Notify && message != kMsg_NotificationSubscribe && message != kMsg_RemoveZoneListener) {
        return BaseLogic::HandleMessage(message, data);
    }
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // An unknown size is let through; only a size known to be too small is refused.
    const bool known = size != GLPostedMessage::kUnknownSize;
    if (data == nullptr) return 0;
    if (message == kMsg_Notify) {
        if (known && size < sizeof(NotifyData)) return 0;
        NotifyData n;
        std::memcpy(&n, data, sizeof n);
        // The kind indexes both the listener rows and the message table, so it must be checked
        // before either is used.
        if (n.ucKind >= kKindCount || gpAPILogic == nullptr) return 0;
        uint32_t told = 0;
        // Free slots can lie between used ones. Removal clears a slot in place and shifts nothing,
        // so a listener that leaves while being told does not make the loop skip another.
        for (GameObjHandle listener : mahListeners[n.ucKind]) {
            if (listener == kInvalidGameObjHandle) continue;
            gpAPILogic->SendMessage(listener, nullptr, smuiNotificationMessage[n.ucKind], const_cast<void*>(n.pData));
            ++told;
        }
        VK_LOG("enemygroup", "F%u notify %u -> %u listeners", fxlogic::Frame(), uint32_t(n.ucKind), told);
        return 1;
    }
    if (known && size < sizeof(NotificationListenerData)) return 0;
    NotificationListenerData l;
    std::memcpy(&l, data, sizeof l);
    if (l.ucKind >= kKindCount) return 0;
    GameObjHandle* row = mahListeners[l.ucKind];
    if (message == kMsg_RemoveZoneListener) {
        for (uint32_t i = 0; i < kListenerCount; ++i) {
            if (row[i] == l.hListener) row[i] = kInvalidGameObjHandle;
        }
        return 1;
    }
    // The invalid handle marks a free slot, so it cannot be stored as a listener.
    if (l.hListener == kInvalidGameObjHandle) return 0;
    // The whole row is searched before a slot is taken: stopping at the first hole could store a
    // listener twice and tell it twice.
    for (uint32_t i = 0; i < kListenerCount; ++i) {
        if (row[i] == l.hListener) return 1;
    }
    // Takes the first hole; when all five slots are used, nothing is stored.
    for (uint32_t i = 0; i < kListenerCount; ++i) {
        if (row[i] != kInvalidGameObjHandle) continue;
        row[i] = l.hListener;
        return 1;
    }
    return 1;
}
