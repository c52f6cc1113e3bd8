// Names and payload sizes of messages for the sandbox's trace: the engine's own messages and
// the game's message table.
#pragma once

#include <cstdint>

namespace sandbox {

// The message's name ("Engine.kMsg_Timer" for the engine's own); null when neither the engine
// nor the game names it.
const char* MessageNameOf(uint32_t message);
// The message's id from its name (or 0x-prefixed hex); false when unknown.
bool MessageFromName(const char* text, uint32_t* message);
// Bytes of the message's payload as the tables give it; 0 when unknown or empty.
uint32_t MessagePayloadSize(uint32_t message);

}  // namespace sandbox
