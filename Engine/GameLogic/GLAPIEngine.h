// Facade table of the engine service, reached by game code through gpAPIEngine.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 22 entries in slot order.
struct APIEngine {
    GLAPIEntryFn aEntries[22];
};

inline constexpr char APIEngineName[] = "APIEngine";

class GLAPIEngine : public GLBaseAPI_t<APIEngine, APIEngineName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIEngine* gpAPIEngine;
