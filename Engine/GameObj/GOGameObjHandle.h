// GameObjHandle: the 32-bit name of a game object, and the reserved handle values.
#pragma once

#include <cstdint>

// (slot << 16) | serial over 8,192 slots, serial 1 to 65,535; a stale handle resolves to
// nothing. Values with bit 31 set are reserved (below).
using GameObjHandle = uint32_t;

// No object (-1); 0 is never allocated and names no object either.
constexpr GameObjHandle kInvalidGameObjHandle = 0xFFFFFFFFu;
// The object of the logic instance running on the calling thread.
constexpr GameObjHandle kGameObjHandle_Self = 0x80000001u;
// The first object matching the query of a GetObjParams.
constexpr GameObjHandle kGameObjHandle_First = 0x80000002u;
// The next match after the object the GetObjParams holds.
constexpr GameObjHandle kGameObjHandle_Next = 0x80000003u;
// The next match after an object the caller passes (the first match when none is passed).
constexpr GameObjHandle kGameObjHandle_NextAfter = 0x80000004u;
// The object held in the GetObjParams (the last result of a resolution made with it).
constexpr GameObjHandle kGameObjHandle_Held = 0x80000006u;
