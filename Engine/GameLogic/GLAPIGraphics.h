// Facade table of the graphics service, reached by game code through gpAPIGraphics.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 72 entries in slot order.
struct APIGraphics {
    GLAPIEntryFn aEntries[72];
};

inline constexpr char APIGraphicsName[] = "APIGraphics";

class GLAPIGraphics : public GLBaseAPI_t<APIGraphics, APIGraphicsName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIGraphics* gpAPIGraphics;
