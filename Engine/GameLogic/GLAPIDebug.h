// Facade table of the debugging service, reached by game code through gpAPIDebug.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 85 entries in slot order.
struct APIDebug {
    GLAPIEntryFn aEntries[85];
};

inline constexpr char APIDebugName[] = "APIDebug";

class GLAPIDebug : public GLBaseAPI_t<APIDebug, APIDebugName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIDebug* gpAPIDebug;
