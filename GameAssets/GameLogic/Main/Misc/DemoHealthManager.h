// The hero's health manager standing in for the game's own until it exists: it registers as
// the health manager of its universe's hero in the player data, holds the most health (its
// parameter block's word at byte 12, given again with kMsg_SetParamBlock; 100 by default) and
// the current health, and answers
// - kMsg_InflictDamage {u32 damage, u8 flag}: takes the damage (0xFFFFFFFF: all of it) and
//   writes 1 into the flag byte when the health ran out, else 0;
// - kMsg_GetMaxHealth (u32), kMsg_SetCurrentHealth (i32, -1 or more than the most: full).
// Each change writes "F<frame> health <current>/<most>" on the "hero" channel. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoHealthManager : public BaseLogic {
public:
    static constexpr uint32_t kDefaultMaxHealth = 100;

    explicit DemoHealthManager(void* paramData);
    ~DemoHealthManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t GetCurrent() const { return muiCurrent; }
    uint32_t GetMax() const { return muiMax; }

private:
    void ReadMax(const void* block);
    void Log() const;

    uint32_t muiMax;
    uint32_t muiCurrent;
};
