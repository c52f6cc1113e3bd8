// A data-only object holding one enemy class's extra parameter block: it registers the block in
// the spawners' table for its class (the block's word at 0x10) while it exists, so that enemies
// of that class can read it.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class EnemyExtraDataLoader : public BaseLogic {
public:
    static constexpr uint32_t kOffClass = 0x10;

    // Registers the block (a block too short for the class word registers nothing) and
    // deactivates its own object. Logic code only.
    explicit EnemyExtraDataLoader(void* paramData);
    // Unregisters the class's block.
    ~EnemyExtraDataLoader() override;

    uint32_t muiClass = 0;
    bool mbRegistered = false;
};
