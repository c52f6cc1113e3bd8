// An object without states that wears the current costume of its universe (block word 12) and
// puts it on again when that costume changes. A web-rope event whose message carries the event's
// block (the rope-start layout) strings a rope between the two objects and bones it names; the
// animation system's own event message holds only the block's first word, which names no rope.
// Main thread. Log channel props.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class SimpleCostumedObject : public BaseLogic {
public:
    static constexpr uint32_t kOffUniverse = 12;
    static constexpr uint32_t kAnimEvent_WebRope = 0xAE3E571Cu;
    static constexpr uint32_t kCostumeType = 7;
    static constexpr uint32_t kGroupMask = 0x40;
    static constexpr float kMaxRopeFadeTime = 1.5f;

    explicit SimpleCostumedObject(void* paramData);
    ~SimpleCostumedObject() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Strings the rope an event block describes (the rope-start block's layout); false when the
    // block is short or the rope was not made.
    bool CreateRopeFromEvent(const void* block, uint32_t size);
};
