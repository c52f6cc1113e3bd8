// The arena's stand-in hero on the hero class.
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"

#include <cmath>
#include <cstring>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

DemoHeroVK::DemoHeroVK(void* paramData) : BaseHeroVK(kHeroState_Count, paramData, "DemoHeroVK") {
    AllocateStateTables(kHeroState_Count);
    muiInputChannel = kInputChannel;
}

DemoHeroVK::~DemoHeroVK() = default;

int32_t DemoHeroVK::HandleMessageImp(uint32_t message, void* data) {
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
