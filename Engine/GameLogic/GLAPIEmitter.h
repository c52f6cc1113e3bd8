// Facade table of the emitters service, reached by game code through gpAPIEmitter.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 32 entries in slot order.
struct APIEmitter {
    GLAPIEntryFn aEntries[32];
};

inline constexpr char APIEmitterName[] = "APIEmitter";

class GLAPIEmitter : public GLBaseAPI_t<APIEmitter, APIEmitterName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIEmitter* gpAPIEmitter;
