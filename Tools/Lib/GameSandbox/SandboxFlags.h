// The game state flags as the sandbox's scripts raise them.
#pragma once

#include <cstdint>

namespace sandbox {

// Adds an entry of a busy (busy true) or pause kind to the game's flag sets; its handle.
uint32_t AddGameFlag(bool busy, uint32_t kind);
// Pushes an entry on the game's input-mask stack; its handle.
uint32_t AddGameMask(uint32_t mask, uint32_t priority);
// Removes the entry with that handle.
void RemoveGameFlag(bool busy, uint32_t handle);

}  // namespace sandbox
