// The hero's stand-in health manager.
#include "GameAssets/GameLogic/Main/Misc/DemoHealthManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps one hero's health as a current and a highest value, changed through messages. The
// constructor reads the highest value from the parameter block and starts full, Init publishes
// this object's handle in the player data, and the destructor withdraws it. HandleMessage then
// damages, refills or rereads the block, and each path keeps the current value at or below the
// highest.
DemoHealthManager::DemoHealthManager(void* paramData)
    : BaseLogic(0, paramData), muiMax(kDefaultMaxHealth), muiCurrent(kDefaultMaxHealth) {
    ReadMax(paramData);
    // ReadMax can lower the current health but not raise it: with 250 in the block it would stay
    // at the initial 100 without this line.
    muiCurrent = muiMax;
}

DemoHealthManager::~DemoHealthManager() {
    for (PlayerData::PlayerSpecificData& hero : PlayerData::smPlayerSpecificData) {
        // Entries are matched by handle, so one that another manager has since taken over is left
        // alone.
        if (gpAPIGameObj != nullptr && hero.hHealthManager == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
            hero.hHealthManager = kInvalidGameObjHandle;
        }
    }
}

void DemoHealthManager::Init() {
    BaseLogic::Init();
    // A universe number without a hero of its own falls back to hero 0.
    PlayerData::PlayerSpecificData* hero = PlayerData::Hero(muiUniverse < PlayerData::kHeroCount ? muiUniverse : 0);
    if (hero != nullptr && gpAPIGameObj != nullptr) hero->hHealthManager = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

void DemoHealthManager::ReadMax(const void* block) {
    const camparams::Reader r(block);
    const uint32_t max = r.U32(12, kDefaultMaxHealth);
    // Zero and values from 0x7FFFFFFF up are replaced by the default. What passes fits a signed
    // 32-bit number, the form kMsg_SetCurrentHealth uses.
    muiMax = max != 0 && max < 0x7FFFFFFFu ? max : kDefaultMaxHealth;
    // A new maximum of 60 cuts a current health of 80 to 60; a higher one leaves it at 80.
    if (muiCurrent > muiMax) muiCurrent = muiMax;
}

void DemoHealthManager::Log() const {
    VK_LOG("hero", "F%u health %u/%u", camlog::Frame(), muiCurrent, muiMax);
}

int32_t DemoHealthManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_InflictDamage: {
            if (data == nullptr) return 0;
            HealthManager::HealthManagerInflictDamageMsgData request;
            std::memcpy(&request, data, sizeof request);
            // Compared before subtracting, because the unsigned difference would wrap: 30 damage
            // takes 100 to 70, but 20 to 0.
            muiCurrent = request.uiDamage >= muiCurrent ? 0 : muiCurrent - request.uiDamage;
            const uint8_t out = muiCurrent == 0 ? 1 : 0;
            std::memcpy(static_cast<uint8_t*>(data) + 4, &out, 1);
            Log();
            return 1;
        }
        case kMsg_GetMaxHealth:
            if (data == nullptr) return 0;
            std::memcpy(data, &muiMax, 4);
            return 1;
        case kMsg_SetCurrentHealth: {
            if (data == nullptr) return 0;
            int32_t value = -1;
            std::memcpy(&value, data, 4);
            // The sign is tested before the cast. With a maximum of 100, both -1 and 150 give 100,
            // while 0 empties the health.
            muiCurrent = value < 0 || uint32_t(value) > muiMax ? muiMax : uint32_t(value);
            Log();
            return 1;
        }
        case kMsg_SetParamBlock: {
            if (data == nullptr) return 0;
            uint32_t resource = 0xFFFFFFFFu;
            std::memcpy(&resource, data, 4);
            GLParamBlock* block = gpAPIResource != nullptr && resource != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(resource) : nullptr;
            // An invalid resource or a block that is not found keeps the old maximum, and the
            // message is still answered with 1.
            if (block != nullptr) ReadMax(block->GetData());
            return 1;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DemoHealthManager)
