// Trace class of a package that is loaded but not yet active: on its loading thread it posts
// a wake-up to the hierarchy (held back until the package is active) and a delayed note to
// itself (delivered at once, its target existing).
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class TraceSleeper : public BaseObject {
public:
    explicit TraceSleeper(void* paramData);
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
};
