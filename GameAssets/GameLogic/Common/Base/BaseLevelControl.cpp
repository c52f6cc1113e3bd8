#include "GameAssets/GameLogic/Common/Base/BaseLevelControl.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

BaseLevelControl::BaseLevelControl(uint32_t stateCount, void* paramData, uint32_t layerCount)
    : BaseLogic(stateCount, paramData, layerCount) {}

// (The post-effects reset on destruction joins with the post-effects manager's reset.)
BaseLevelControl::~BaseLevelControl() = default;

void BaseLevelControl::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    GameManager::smhMainLevelControl = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

void BaseLevelControl::BeginLevel() { SetRichPresence(); }

void BaseLevelControl::Respawn(RespawnInfo* info) {
    const CheckpointRef* at = CheckpointUtil::GetCurrentCheckpoint();
    if (at != nullptr) {
        VK_LOG("checkpoint", "respawn at %s", CheckpointUtil::NameOf(at->hCheckpoint));
    } else {
        VK_LOG("checkpoint", "respawn at no checkpoint");
    }
    if (gpAPILogic == nullptr) return;
    // 1. The controlled hero.
    if (GameManager::spfnGetControlledHero != nullptr) {
        gpAPILogic->SendMessage(GameManager::spfnGetControlledHero(), nullptr, GameMessages::kMsg_Respawn, info);
    }
    // (Steps 2 to 7 and 9 — the level time, the camera manager, the player's input mask, the HUD
    // elements and the despawn listener — join with those managers.)
    // 8. Every object that restores itself on a respawn.
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
    query.muiIdentifierMask = kLevelRespawnedMask;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, GameMessages::kMsg_LevelRespawned, nullptr);
}

int32_t BaseLevelControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Respawn:
            Respawn(static_cast<RespawnInfo*>(data));
            break;
        case GameMessages::kMsg_LevelActivated:
            // (The loading screen's deactivation joins with the game state manager's loading
            // screen.)
            BeginLevel();
            break;
        case GameMessages::kMsg_RespawnRequest:
            GameManager::Respawn(nullptr, false);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
