// PSSparseSDF: the sparse distance field of the environment that soft bodies collide with. This
// first version holds no cell; the field proper replaces it.
#pragma once

#include <cstdint>

// Owned by the physics manager. Main thread.
class PSSparseSDF {
public:
    PSSparseSDF() = default;
    PSSparseSDF(const PSSparseSDF&) = delete;
    PSSparseSDF& operator=(const PSSparseSDF&) = delete;

    void Initialize(uint32_t buckets) { muiBuckets = buckets; }
    void Reset() { muiCells = 0; }
    // Frees the cells not used for a while; once per physics frame.
    void CleanOldCells() { ++muiCleanups; }

    uint32_t GetBucketCount() const { return muiBuckets; }
    uint32_t GetCleanupCount() const { return muiCleanups; }

private:
    uint32_t muiBuckets = 0;
    uint32_t muiCells = 0;
    uint32_t muiCleanups = 0;
};
