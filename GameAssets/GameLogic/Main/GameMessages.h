// The game's message and trigger-action identifiers (GameMessages.def), their payload records
// and a name table for traces and logs.
//
// The constants live in namespace GameMessages, brought into the global scope. Six names are
// spelled by engine headers too, for engine numbers of their own: kMsg_MovieStarted and
// kMsg_MovieEnded (Engine/Movie/MVMovie.h), kMsg_CutsceneEnd and kMsg_CutscenePrepared
// (Engine/Animation/ANCutScene.h), kMsg_SaveGameSaved and kMsg_SaveGameLoaded
// (Engine/EngineMessages.h). A file that sees both writes GameMessages::kMsg_MovieEnded for the
// game's and MovieMessages_e::kMsg_MovieEnded (or the number) for the engine's. Engine numbers
// the engine's headers already name are not repeated here.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

// A message without payload.
struct GMsgNone {};
// A payload whose record the handling class defines (no fixed size in the table).
struct GMsgUnsized {};
// A payload of a fixed size whose record the handling class defines.
template <uint32_t N>
struct GMsgBytes {
    uint8_t aBytes[N];
};
constexpr uint32_t kGMsgAnySize = 0xFFFFFFFFu;

// kMsg_DoAction: a trigger action. The action record's second 32-bit word is the action
// identifier (a kAction_ value); the rest are the action's own arguments.
struct DoActionData {
    GameObjHandle hSender;  // the object that ran the trigger; -1 when none
    const void* pAction;    // the action's parameter record
};

// A member call carried in a posted message: an index into the process's table of call
// trampolines (DeferredCall.h), never a host member pointer.
struct DeferredCallData {
    uint32_t uiCall;      // trampoline index
    uint32_t uiReserved;  // 0
};
// kMsg_ModulePostUpdateCall: the target module's process-wide identifier, then the call.
struct ModuleDeferredCallData {
    uint32_t uiModule;
    uint32_t uiCall;
    uint32_t uiReserved;
};
// kMsg_MemberCallWithArg: the call, then its 32-bit argument.
struct DeferredCallWithArgData {
    uint32_t uiCall;
    uint32_t uiReserved;
    uint32_t uiArg;
};

// kMsg_SetPauseSpecificFlag / kMsg_SetBusySpecificFlag: the flag (a kind's bit or a mask) and
// whether it went on.
struct SpecificFlagData {
    uint32_t uiFlag;
    uint8_t bOn;
    uint8_t aPad[3];
};

// kMsg_PlayMovie: a movie request.
struct PlayMovieData {
    GameObjHandle hRequester;  // told when the movie starts and ends; -1 none
    float fTime;               // compared with the movie's play time; 0 by default
    uint8_t uiMovieId;         // 255 none
    uint8_t uiFlags;
    uint8_t aPad[2];
    int32_t iMovieHandle;      // -1 until playing
    int32_t aiExtra[4];        // -1
};
// kMsg_MovieStarted: the movie and its duration in seconds.
struct MovieStartedData {
    uint32_t uiMovieId;
    float fDuration;
};
// kMsg_MovieEnded: the movie and whether it was skipped.
struct MovieEndedData {
    uint32_t uiMovieId;
    uint32_t uiSkipped;
};

// The size a payload record has in the table: 0 for none, kGMsgAnySize for the unsized.
template <class T>
inline constexpr uint32_t kGMsgSizeOf = sizeof(T);
template <>
inline constexpr uint32_t kGMsgSizeOf<GMsgNone> = 0;
template <>
inline constexpr uint32_t kGMsgSizeOf<GMsgUnsized> = kGMsgAnySize;

namespace GameMessages {
#define GAME_MESSAGE(name, value, payload, size) inline constexpr uint32_t name = value;
#include "GameAssets/GameLogic/Main/GameMessages.def"
#undef GAME_MESSAGE
}  // namespace GameMessages
using namespace GameMessages;

#define GAME_MESSAGE(name, value, payload, size)                                   \
    static_assert(kGMsgSizeOf<payload> == (size), #name ": payload size differs"); \
    static_assert((size) != 0 || kGMsgSizeOf<payload> == 0, #name ": payload size");
#include "GameAssets/GameLogic/Main/GameMessages.def"
#undef GAME_MESSAGE

struct GameMessageInfo {
    const char* szName;
    uint32_t uiValue;
    uint32_t uiPayloadSize;  // kGMsgAnySize when the handling class defines the record
};

// All rows of the table, in file order; count in *count.
const GameMessageInfo* GameMessageTable(uint32_t* count);
// The name of a game message or action value, or nullptr when the table has none.
const char* GameMessageName(uint32_t value);
