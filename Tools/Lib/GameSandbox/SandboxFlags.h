// The game state flags as the sandbox's scripts raise them.
#pragma once

#include <cstdint>

namespace sandbox {

// Adds an entry of a busy (busy true) or pause kind to the game's flag sets; its handle.
uint32_t AddGameFlag(bool busy, uint32_t kind);
// Removes the entry with that handle.
void RemoveGameFlag(bool busy, uint32_t handle);

}  // namespace sandbox
