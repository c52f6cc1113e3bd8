// The health manager's records and messages as its clients use them: the damage request
// kMsg_InflictDamage {u32 damage, u8 flag} whose flag byte comes back as the answer (nonzero: the
// health ran out), -1 as the damage taking all the health.
#pragma once

#include <cstdint>

class HealthManager {
public:
    static constexpr uint32_t kAllHealth = 0xFFFFFFFFu;
    struct HealthManagerInflictDamageMsgData {
        uint32_t uiDamage = 0;
        uint8_t ucFlag = 0;  // in: 0; out: the answer byte
    };
    static_assert(sizeof(HealthManagerInflictDamageMsgData) == 8, "the damage request is 8 bytes");
};
