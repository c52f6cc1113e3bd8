// Turns level-data actions into operations on environments (materials on and off, activation,
// occluders, render camera masks), collision materials (their collision flags), packages (their
// deactivation and render camera mask) and levels (activation of a loaded one). An action is
// handled when its operation was carried out: a lookup that finds nothing, a -1 name, an empty
// package or level (0xFFFF) or a record too short for the action's words leaves it unhandled,
// with no effect. Its object is deactivated at creation: it acts only through its actions.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class EnvironmentManager : public BaseLogic {
public:
    // Collision flag bits the basic-flags action switches, in the order of its four switches.
    static constexpr uint32_t kBasicFlags[4] = {0x1u, 0x80000u, 0x4u, 0x100u};
    // An element of the collision-flags action's list: the bit number at 12, set (nonzero) or
    // removed (0) at 16.
    struct ColFlagArgs {
        uint32_t auiHeader[3];
        uint32_t uiBit;
        uint32_t uiSet;
    };
    static_assert(sizeof(ColFlagArgs) == 20, "a collision flag element is 20 bytes");

    explicit EnvironmentManager(void* paramData);
    void Init() override;
    int32_t HandleAction(DoActionData* data) override;
};
