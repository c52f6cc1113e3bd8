// The trace ponger.
#include "GameAssets/Showcase/TracePonger.h"

#include <cstring>

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/Showcase/TraceMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Answers each ping with a pong that carries the same payload back. It has no states and no
// updates, so all its work happens in HandleMessage, and it keeps nothing between messages.
GL_LOGIC_FACTORY(TracePonger)

TracePonger::TracePonger(void* paramData) : BaseObject(0, paramData, false) {
    uint32_t expected = 0;
    // Reads the same word as TracePinger does, but only to log it.
    if (paramData != nullptr) std::memcpy(&expected, static_cast<uint8_t*>(paramData) + 4, 4);
    TRACE_LINE("Pong: constructed, its parameter data says %u answers", expected);
}

int32_t TracePonger::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_TracePing || data == nullptr) return 0;
    TracePingPayload ping;
    std::memcpy(&ping, data, sizeof(ping));
    if (ping.iQueue == -2) TRACE_LINE("Pong: delayed ping #%u (clock %u)", ping.uiSequence, ping.uiClock);
    else TRACE_LINE("Pong: ping #%u posted to queue %d", ping.uiSequence, ping.iQueue);
    // The reply goes to the sender's handle, so no query is needed and the pinger's name need not
    // be known here.
    const GameObjHandle sender = gpAPILogic->GetSender();
    gpAPILogic->PostMessage(sender, nullptr, kMsg_TracePong, &ping, sizeof(ping), EngineStates_e(0xFFFFFFFFu));
    return 1;
}
