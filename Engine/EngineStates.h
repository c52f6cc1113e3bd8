// The engine state: one bit naming the main-loop pass that is running.
#pragma once

#include <cstdint>

// Recorded by the engine manager before each pass; the facade reads it to decide whether a
// change may be applied at once or must be queued.
enum EngineStates_e : uint32_t {
    kEngineState_None = 0,
    kEngineState_Packages = 0x1,
    kEngineState_Resources = 0x2,
    kEngineState_Input = 0x4,
    kEngineState_Logic = 0x8,
    kEngineState_GameObjects = 0x10,
    kEngineState_Requests = 0x20,
    kEngineState_Physics = 0x40,
    kEngineState_Graphics = 0x80,
    kEngineState_Render = 0x400,
    kEngineState_Audio = 0x800,
    kEngineState_SaveGame = 0x2000,
    kEngineState_Terminate = 0x10000,
    kEngineState_Movie = 0x20000,
    kEngineState_PostLogic = 0x100000,
};

// Short name of a state for debug text ("Requests", "Logic", ...); "?" for a value that is not
// one of the states above. Any thread.
const char* EngineStateName(uint32_t state);
