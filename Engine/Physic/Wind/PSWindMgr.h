// PSWindMgr: the winds that blow on soft bodies. This first version holds no wind and only
// counts its updates; the winds proper replace it.
#pragma once

#include <cstdint>

// Owned by the physics manager. Main thread.
class PSWindMgr {
public:
    PSWindMgr() = default;
    PSWindMgr(const PSWindMgr&) = delete;
    PSWindMgr& operator=(const PSWindMgr&) = delete;

    // Advances every wind by the scaled frame time.
    void UpdateWinds(float dt);
    // Frees the winds' storage.
    void Release() {}

    uint32_t GetUpdateCount() const { return muiUpdates; }
    float GetTime() const { return mfTime; }

private:
    uint32_t muiUpdates = 0;
    float mfTime = 0.0f;
};
