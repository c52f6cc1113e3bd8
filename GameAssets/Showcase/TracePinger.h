// Trace class: serves pings to its partner on every posted queue and on every delayed clock,
// counts the answers, then nudges the hierarchy and the module owner.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

// Parameter data (shared with the partner by identifier): size, then the number of answers
// expected.
class TracePinger : public BaseObject {
public:
    enum States_e : uint32_t { kState_Serve, kState_Wait, kState_Count };

    explicit TracePinger(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Serve(float dt);
    void EnterWait(uint32_t previous);

    uint32_t muiServes;
    uint32_t muiAnswers;
    uint32_t muiExpected;
};
