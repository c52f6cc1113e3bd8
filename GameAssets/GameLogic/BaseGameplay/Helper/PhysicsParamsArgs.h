// A physics preset of level data (60 bytes: the 12-byte header, then twelve f32 values), with
// the member-wise copy used when presets are handed on (chunks take their parent's preset).
#pragma once

#include <cstdint>

namespace ParamDescBlocks {

struct PhysicsParamsArgs {
    static constexpr uint32_t kSize = 60;
    static constexpr uint32_t kValueCount = 12;

    uint32_t auiHeader[3] = {0, 0, 0};
    float afValues[kValueCount] = {};

    PhysicsParamsArgs() = default;
    PhysicsParamsArgs(const PhysicsParamsArgs& other) { *this = other; }
    PhysicsParamsArgs& operator=(const PhysicsParamsArgs& other) {
        for (uint32_t i = 0; i < 3; ++i) auiHeader[i] = other.auiHeader[i];
        for (uint32_t i = 0; i < kValueCount; ++i) afValues[i] = other.afValues[i];
        return *this;
    }

};

}  // namespace ParamDescBlocks
