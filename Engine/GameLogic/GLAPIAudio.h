// Facade table of the audio service, reached by game code through gpAPIAudio.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 79 entries in slot order.
struct APIAudio {
    GLAPIEntryFn aEntries[79];
};

inline constexpr char APIAudioName[] = "APIAudio";

class GLAPIAudio : public GLBaseAPI_t<APIAudio, APIAudioName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIAudio* gpAPIAudio;
