// HUD element 23: an interact button shown on activation; it forwards its activation (with its
// base window) and deactivation to the object its block names. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDInteractButton : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 23;
    static constexpr uint32_t kWindowCRC = 0xA1452A64u;
    static constexpr uint32_t kExtraLayer = 0xF000000Cu;
    static constexpr uint32_t kOffObjectCRC = 12;  // in the init block, after its size word

    explicit HUDInteractButton(void* params);
    ~HUDInteractButton() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    GameObjHandle GetObject() const;

private:
    void Forward(uint32_t message, void* data);
    uint32_t muiObjectCRC;
};
