#include "GameAssets/GameLogic/Common/Base/BaseLevelControl.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

BaseLevelControl::BaseLevelControl(uint32_t stateCount, void* paramData, uint32_t layerCount)
    : BaseLogic(stateCount, paramData, layerCount) {}

// The level's post effects go with its control.
BaseLevelControl::~BaseLevelControl() { PostFXManager::Reset(); }

void BaseLevelControl::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    GameManager::smhMainLevelControl = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (gpAPIGraphics != nullptr) gpAPIGraphics->EnableLightPrePassLighting(true);
}

// The play time counts from the level's start (a new game or a continued one), not only from
// the first respawn.
void BaseLevelControl::BeginLevel() {
    SetRichPresence();
    TimeStamp::smbCalculateTime = true;
}

namespace {

constexpr uint32_t kMsg_CameraRespawn = 0xBFD12401u;
constexpr uint32_t kMsg_HUDUniverse = 0x47AF1E03u;
constexpr uint32_t kMsg_HUDUniverseExtra = 0x24054D50u;
constexpr uint32_t kMsg_DespawnListenerRespawn = 0x1115F217u;
// The HUD elements of a universe: the one told the universe, the one told without payload, the
// optional one, and those shown again after a respawn.
constexpr uint32_t kHudUniverse = 5, kHudPlain = 7, kHudOptional = 8;
constexpr uint32_t kHudShownOnRespawn[] = {3, 5, 13, 8, 6};

// Posts to a HUD element's object (nothing when the element is not registered).
void PostToHud(uint32_t id, uint32_t message, const void* data, uint32_t size) {
    const HUDElementData* e = HUDManager::GetElementData(id);
    if (e == nullptr || e->hElement == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(e->hElement, nullptr)) return;
    gpAPILogic->PostMessage(e->hElement, nullptr, message, data, size, kHudCurrentQueue);
}

}  // namespace

void BaseLevelControl::Respawn(RespawnInfo* info) {
    const CheckpointRef* at = CheckpointUtil::GetCurrentCheckpoint();
    if (at != nullptr) {
        VK_LOG("checkpoint", "respawn at %s", CheckpointUtil::NameOf(at->hCheckpoint));
    } else {
        VK_LOG("checkpoint", "respawn at no checkpoint");
    }
    if (gpAPILogic == nullptr) return;
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    // 1. The controlled hero (a killed one is forgotten first; none without a universe).
    const GameObjHandle hero =
        GameManager::spfnGetControlledHero != nullptr ? GameManager::spfnGetControlledHero() : kInvalidGameObjHandle;
    if (hero != kInvalidGameObjHandle) gpAPILogic->SendMessage(hero, nullptr, GameMessages::kMsg_Respawn, info);
    // 2. The level time runs again.
    TimeStamp::smbCalculateTime = true;
    // 3. The controlled universe's camera manager (none until the cameras exist).
    const GameObjHandle cameras = PlayerData::GetCameraManager(PlayerData::kControlledHero);
    if (cameras != kInvalidGameObjHandle) gpAPILogic->SendMessage(cameras, nullptr, kMsg_CameraRespawn, nullptr);
    // 4. The player's controls.
    UniverseManager::AddPlayerInputMask(universe);
    // 5. and 6. The universe's HUD elements (each only when registered).
    PostToHud(kHudUniverse, kMsg_HUDUniverse, &universe, sizeof universe);
    PostToHud(kHudPlain, kMsg_HUDUniverse, nullptr, 0);
    PostToHud(kHudOptional, kMsg_HUDUniverseExtra, &universe, sizeof universe);
    HUDManagerVK3380::ClearNotifications();
    for (uint32_t id : kHudShownOnRespawn) HUDManager::ShowHUDElement(id, true);
    // 7. Hero 0's despawn listener (none until the hero's helpers exist).
    const GameObjHandle listener = PlayerData::smPlayerSpecificData[0].hDespawnListener;
    if (listener != kInvalidGameObjHandle) gpAPILogic->SendMessage(listener, nullptr, kMsg_DespawnListenerRespawn, nullptr);
    // 8. Every object that restores itself on a respawn.
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
    query.muiIdentifierMask = kLevelRespawnedMask;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, GameMessages::kMsg_LevelRespawned, nullptr);
    // 9. The camera manager starts over.
    if (cameras != kInvalidGameObjHandle) gpAPILogic->SendMessage(cameras, nullptr, GameMessages::kMsg_Reset, nullptr);
}

int32_t BaseLevelControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Respawn:
            Respawn(static_cast<RespawnInfo*>(data));
            break;
        case GameMessages::kMsg_LevelActivated:
            // The loading screen goes (when there is one), and the level begins.
            if (GameStateManager::smuiLoadingScreenId != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                uint32_t caller = 0;
                gpAPILogic->SendMessage(GameStateManager::smuiLoadingScreenId, nullptr, GameMessages::kMsg_Deactivate,
                                        &caller);
            }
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
