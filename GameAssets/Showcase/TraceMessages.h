// Message identifiers of the logic trace classes (CRC-32 of their names) and their payloads.
#pragma once

#include <cstdint>

#include "Platform/Os/Log.h"

constexpr uint32_t kMsg_TracePing = 0x1DC0387Cu;      // TracePingPayload
constexpr uint32_t kMsg_TracePong = 0x194D44CEu;      // TracePingPayload
constexpr uint32_t kMsg_TraceWake = 0x1D7DC414u;      // no payload
constexpr uint32_t kMsg_TraceNudge = 0x7EFCC367u;     // no payload
constexpr uint32_t kMsg_TraceForce = 0x0DEF259Bu;     // no payload
constexpr uint32_t kMsg_TraceAim = 0xFCAFF0ACu;       // no payload

// A ping or its answer: a sequence number and how it was sent.
struct TracePingPayload {
    uint32_t uiSequence;
    int32_t iQueue;   // posted queue (-1 automatic), or -2 for a delayed message
    uint32_t uiClock; // clock of a delayed message
};

// Game object name CRCs the trace classes address by query.
constexpr uint32_t kTraceCRC_Tree = 0x170CF1E2u;
constexpr uint32_t kTraceCRC_Pong = 0x816AEE71u;
constexpr uint32_t kTraceCRC_Owner = 0x0EA1C978u;

// Writes one line of the logic trace (the "trace" log channel).
#define TRACE_LINE(...) VK_LOG("trace", __VA_ARGS__)
