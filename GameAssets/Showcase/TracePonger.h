// Trace class: answers every ping at once with a pong posted to the automatic queue, so that
// the answer is delivered in the same delivery as the ping.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class TracePonger : public BaseObject {
public:
    explicit TracePonger(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
};
