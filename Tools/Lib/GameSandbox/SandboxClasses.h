// Logic classes of the sandbox's own, registered after the game's 384 classes (never counted
// among them):
// - SandboxEcho: one state; answers every message with 1. A target for message tests.
// - SandboxLogic: a BaseLogic with one empty state, for the logic base's own behaviour.
// - SandboxGameStateManager: the base game state manager under a name of its own (the game
//   places only its subclass), to run the flag sets' transitions alone.
#pragma once

#include <cstdint>

namespace sandbox {

// Registers the sandbox's classes (once per process). Returns how many are registered.
uint32_t RegisterSandboxClasses();

}  // namespace sandbox
