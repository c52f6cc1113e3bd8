// The arena's stand-in hero on the hero class.
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoArena.h"
#include "Platform/Os/Log.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

DemoHeroVK::DemoHeroVK(void* paramData) : BaseHeroVK(kHeroState_Count, paramData, "DemoHeroVK") {
    AllocateStateTables(kHeroState_Count);
    muiInputChannel = kInputChannel;
}

DemoHeroVK::~DemoHeroVK() = default;

void DemoHeroVK::Init() {
    if (DemoArenaHasPlayerChoice()) {
        // The arena chooses its player once the level is active: nothing is set up until then.
        mbAwaitingChoice = true;
        BaseLogic::Init();
        return;
    }
    BaseHeroVK::Init();
}

void DemoHeroVK::PostInit() {
    if (mbAwaitingChoice) {
        BaseLogic::PostInit();
        return;
    }
    BaseHeroVK::PostInit();
}

int32_t DemoHeroVK::HandleMessageImp(uint32_t message, void* data) {
    if (mbAwaitingChoice) {
        if (message != kMsg_DemoArenaPlayer || data == nullptr) return 0;
        mbAwaitingChoice = false;
        if (*static_cast<const uint8_t*>(data) == 0) {
            // The run keeps the stand-in.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            mbLeftRun = true;
            return 1;
        }
        BaseHeroVK::Init();
        BaseHeroVK::PostInit();
        PlayerData::RegisterHero(mhSelf, 0);
        // The level's "in play" message (kMsg_Respawned) reaches group 0x8000.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, GameManager::kRespawnedMask);
        return 1;
    }
    if (mbLeftRun) return 0;
    if (message == GameMessages::kMsg_Respawned) {
        // In play: the level control placed the hero. Posted, as the first state (Inactive) is
        // set by the hero's first update, which may come later.
        const uint32_t state = GetCurrentState(0);
        if ((state == kHeroState_Inactive || state == 0xFFFFu) && gpAPILogic != nullptr) {
            uint8_t on = 1;
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Activate, &on, sizeof on, kPostQueue_Auto);
        }
        return BaseHeroVK::HandleMessageImp(message, data);
    }
    if (message == kMsg_DemoWebshotAim) {
        // {projectile, bone}: where a web shot from that bone would fly (logged by the aim).
        if (data == nullptr) return 0;
        uint32_t words[2] = {0xFFFFFFFFu, 0};
        std::memcpy(words, data, sizeof words);
        bool found = false;
        const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                           : kInvalidGameObjHandle;
        GetWebshotTarget(found, self, words[1], GameObjHandle(words[0]));
        return found ? 1 : 2;
    }
    if (message != kMsg_DemoHeroVKSetState) return BaseHeroVK::HandleMessageImp(message, data);
    if (data == nullptr) return 0;
    uint8_t record[12] = {};
    std::memcpy(record, data, sizeof record);
    uint32_t state = 0;
    float ground = 0.0f;
    std::memcpy(&state, record, 4);
    std::memcpy(&ground, record + 8, 4);
    mbPerched = record[4] != 0;
    mbStunned = record[5] != 0;
    mucControlKind = record[6];
    if (std::isnan(ground)) {
        ReleaseGroundDistance();
    } else {
        HoldGroundDistance(ground);
    }
    if (state != 0xFFFFFFFFu) RequestState(state);
    return 1;
}

GL_LOGIC_FACTORY(DemoHeroVK)
