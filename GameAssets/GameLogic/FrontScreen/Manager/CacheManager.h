// A dormant logic object of the front end: kMsg_CacheWake or kMsg_CacheWakeAlt wakes it for one
// empty update, after which it leaves all states again.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class CacheManager : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };

    explicit CacheManager(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void UpdateActive(float dt);
};
