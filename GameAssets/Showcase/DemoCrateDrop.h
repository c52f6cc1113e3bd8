// A demo logic class that drops the demo crates (DemoCrate0 to DemoCrate5) once they exist: it
// names their rigid bodies, so that the physics channel reports their state changes by name,
// and wakes them (a level's bodies rest until something wakes them).
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class DemoCrateDrop : public BaseObject {
public:
    static constexpr uint32_t kCrates = 6;

    explicit DemoCrateDrop(void* paramData);
    ~DemoCrateDrop() override = default;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);

    uint32_t muiNamed = 0;  // bit i: crate i is named and woken
};
