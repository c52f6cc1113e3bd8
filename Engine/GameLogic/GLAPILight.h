// Facade table of the lights service, reached by game code through gpAPILight.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 17 entries in slot order.
struct APILight {
    GLAPIEntryFn aEntries[17];
};

inline constexpr char APILightName[] = "APILight";

class GLAPILight : public GLBaseAPI_t<APILight, APILightName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APILight* gpAPILight;
