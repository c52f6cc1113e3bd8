// Two small objects levels place beside their enemies. BaseEnemiesControl is a passive marker of
// group 42: no state, no message handled. BaseEnemiesInitializer runs once when its level loads:
// it keeps module slot 8's memory locked and then removes itself.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class BaseEnemiesControl : public BaseObject {
public:
    static constexpr uint32_t kGroupId = 42;
    explicit BaseEnemiesControl(void* paramData);
    void Init() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;
};

class BaseEnemiesInitializer : public BaseObject {
public:
    static constexpr uint32_t kLockedSlot = 8;
    explicit BaseEnemiesInitializer(void* paramData) : BaseObject(0, paramData, false, 1) {}
    void Init() override;
};
