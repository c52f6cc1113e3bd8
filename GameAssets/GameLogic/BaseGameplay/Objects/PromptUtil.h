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

// How a prompt window reads kMsg_WindowResult: without a payload it is handled and ignored,
// another window's result is left to its owner, its own window's result closes it.
enum WindowResult_e : uint32_t { kResult_NoPayload, kResult_Other, kResult_Own };
// The result's window id checked against `own` (the open window's id, -1 when none is open).
WindowResult_e ReadWindowResult(const void* data, uint32_t own);

}  // namespace prompt
