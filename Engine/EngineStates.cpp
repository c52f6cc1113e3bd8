// Names of the engine states for debug text.
#include "Engine/EngineStates.h"

// Each case matches one exact state value, so a number with two state bits set falls to the
// default and reads as "?". The results are string literals that nobody frees, and a state added
// to the enum needs its own case here to get a name.
const char* EngineStateName(uint32_t state) {
    switch (state) {
        case kEngineState_None: return "None";
        case kEngineState_Packages: return "Packages";
        case kEngineState_Resources: return "Resources";
        case kEngineState_Input: return "Input";
        case kEngineState_Logic: return "Logic";
        case kEngineState_GameObjects: return "GameObjects";
        case kEngineState_Requests: return "Requests";
        case kEngineState_Physics: return "Physics";
        case kEngineState_Graphics: return "Graphics";
        case kEngineState_Render: return "Render";
        case kEngineState_Audio: return "Audio";
        case kEngineState_SaveGame: return "SaveGame";
        case kEngineState_Terminate: return "Terminate";
        case kEngineState_Movie: return "Movie";
        case kEngineState_PostLogic: return "PostLogic";
        default: return "?";
    }
}
