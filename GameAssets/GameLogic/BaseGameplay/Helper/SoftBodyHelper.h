// Owns a spring system and a wind source and releases them together. Main thread.
#pragma once

#include <cstdint>

class SoftBodyHelper {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    SoftBodyHelper() = default;
    ~SoftBodyHelper() { Destroy(); }
    SoftBodyHelper(const SoftBodyHelper&) = delete;
    SoftBodyHelper& operator=(const SoftBodyHelper&) = delete;

    // Destroys the spring system and removes the wind source when set; both become none. A
    // second call releases nothing.
    void Destroy();

    uint32_t muiSpringSystem = kNone;
    uint32_t muiWind = kNone;
};
