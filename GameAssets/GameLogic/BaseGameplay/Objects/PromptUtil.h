// What the in-level prompts share: the action list of their block sent, and the answer of a
// prompt type told to its receiver (types 0 and 1 the controlled hero, 2 the controlled
// universe's sense object, 4 the hero while no flux sphere exists). Main thread.
#pragma once

#include <cstdint>

namespace prompt {

// The action list at `offset` of the parameter block (size word first) sent; nothing when the
// block is missing or too short.
void SendActions(const void* block, uint32_t offset);
// Sends the type's answer message; false when the type has none or its receiver is missing.
bool SendAnswer(uint32_t type);

// A HUD string by its CRC; -1 for -1 or a string not found.
uint32_t FindString(uint32_t crc);
// A prompt window's kMsg_WindowResult: without a payload it is handled and ignored (1), another
// window's result is left to its owner (0), its own open window's result closes it: `open` and
// `windowId` are reset, `closed` set and the name's "closed" line written (1).
int32_t WindowResult(const void* data, uint8_t& open, uint32_t& windowId, bool& closed, const char* name);

}  // namespace prompt
