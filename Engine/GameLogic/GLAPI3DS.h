// Facade table of the console service, reached by game code through gpAPI3DS.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 10 entries in slot order.
struct API3DS {
    GLAPIEntryFn aEntries[10];
};

inline constexpr char API3DSName[] = "API3DS";

class GLAPI3DS : public GLBaseAPI_t<API3DS, API3DSName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern API3DS* gpAPI3DS;
