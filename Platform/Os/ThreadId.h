// Thread identity and a thread-local slot for the engine's per-thread record.
#pragma once

#include <cstdint>

namespace platform {

// A small nonzero identifier of the calling thread, unique while the process runs. Any thread.
uint32_t CurrentThreadId();

// Hands out the identifier a thread about to be created will carry, so that its creator knows
// it at once. Any thread.
uint32_t ReserveThreadId();
// Gives the calling thread a reserved identifier; first thing on a new thread, before any call
// to CurrentThreadId.
void AdoptThreadId(uint32_t id);

// One pointer-sized value per thread, shared by every user of the slot index.
class TlsSlot {
public:
    // Allocates a slot; false when the host has none left.
    bool Create();
    void Destroy();
    // Value of the calling thread (null when never set). Any thread.
    void* Get() const;
    void Set(void* value) const;

private:
    unsigned mKey = 0;
    bool mValid = false;
};

}  // namespace platform
