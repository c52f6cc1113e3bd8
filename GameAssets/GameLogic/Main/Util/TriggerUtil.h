// Trigger actions of level data: a parameter block's list of (target name CRC, action record)
// elements delivered to their targets as kMsg_DoAction.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLArgBlockArray.h"

// One element of an action list: three words, the target's name CRC (-1 none) and a u16
// self-relative offset to the action's parameter record (whose second word is the action).
struct GLActionArgs {
    uint32_t auiHeader[3];
    uint32_t uiTargetCRC;
    uint16_t uiActionOffset;
    uint16_t uiPad;
};
static_assert(sizeof(GLActionArgs) == 20, "an action element is 20 bytes");

struct TriggerDebugInfo;

namespace TriggerUtil {

// Sends each action of the list to its target at once when the engine is single-threaded and
// the caller neither constructs nor initialises, else posts it. Targets not found are skipped.
// `blockEnd` bounds the list's parameter block: an array or action record outside it is not
// read (null: the list is trusted, as for records the game builds itself).
void SendActions(const GLArgBlockArray<GLActionArgs>& actions, TriggerDebugInfo* debug,
                 const void* blockBegin = nullptr, const void* blockEnd = nullptr);

// True when sending now is allowed (else actions are posted).
bool SendsAtOnce();

// Sends the action list whose array header lies at `offset` of a parameter block of `size` bytes
// (its size word included); false, with nothing sent, when the header or the list lies outside.
bool SendActionsAt(const void* block, uint32_t size, uint32_t offset);

}  // namespace TriggerUtil
