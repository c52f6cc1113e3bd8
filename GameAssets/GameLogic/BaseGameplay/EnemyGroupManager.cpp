// The enemy group manager's first cut.
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

EnemyGroupManager::EnemyGroupManager(void* paramData) : BaseLogic(0, paramData) {}

EnemyGroupManager::~EnemyGroupManager() {
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
    }
}

void EnemyGroupManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

int32_t EnemyGroupManager::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_RegisterEnemy && message != kMsg_SendToEnemies) return BaseLogic::HandleMessage(message, data);
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    const bool known = size != GLPostedMessage::kUnknownSize;
    if (data == nullptr) return 0;
    if (message == kMsg_RegisterEnemy) {
        if (known && size < sizeof(RegisterData)) return 0;
        RegisterData r;
        std::memcpy(&r, data, sizeof r);
        return RegisterPassiveEnemy(r.hEnemy, r.uiEnemyClass) ? 1 : 0;
    }
    if (known && size < BroadcastData::kHeaderSize) return 0;
    BroadcastData b;
    std::memcpy(&b, data, known && size < sizeof b ? size : sizeof b);
    if (b.uiPayloadSize > BroadcastData::kMaxPayload || (known && size < BroadcastData::kHeaderSize + b.uiPayloadSize)) return 0;
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return 1;
    const BXVector3 point(b.afPoint[0], b.afPoint[1], b.afPoint[2]);
    auto reach = [&](GameObjHandle enemy) {
        if (enemy == kInvalidGameObjHandle || enemy == b.hSender || gpAPIGameObj->IsKilled(enemy, nullptr)) return;
        BXVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(enemy, nullptr, nullptr, nullptr, nullptr, &pos);
        if (!((pos - point).SquaredLength() <= b.fRadius * b.fRadius)) return;
        gpAPILogic->PostMessage(enemy, nullptr, b.uiMessage, b.uiPayloadSize > 0 ? b.aucPayload : nullptr, b.uiPayloadSize,
                                kPostQueue_Auto);
    };
    for (uint32_t i = 0; i < smuiCurrentPassiveEnemyCount && i < kMaxPassiveEnemies; ++i) reach(smPassivelEnemies[i].hEnemy);
    for (uint32_t i = 0; i < smuiNumberOfRegisteredCombatEnemies && i < kMaxCombatEnemies; ++i) {
        reach(smpRegisteredCombatEnemies[i].hEnemy);
    }
    return 1;
}

void EnemyGroupManager::NotifyPause(bool pause) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    uint8_t on = 1;
    auto tell = [&](GameObjHandle enemy) {
        if (enemy == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(enemy, nullptr)) return;
        gpAPILogic->SendMessage(enemy, nullptr, pause ? kMsg_Pause : kMsg_UnPause, pause ? &on : nullptr);
    };
    for (uint32_t i = 0; i < smuiCurrentPassiveEnemyCount && i < kMaxPassiveEnemies; ++i) tell(smPassivelEnemies[i].hEnemy);
    for (uint32_t i = 0; i < smuiNumberOfRegisteredCombatEnemies && i < kMaxCombatEnemies; ++i) {
        tell(smpRegisteredCombatEnemies[i].hEnemy);
    }
}

GL_LOGIC_FACTORY(EnemyGroupManager)
