// Facade table of the environments service, reached by game code through gpAPIEnvironment.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 34 entries in slot order.
struct APIEnvironment {
    GLAPIEntryFn aEntries[34];
};

inline constexpr char APIEnvironmentName[] = "APIEnvironment";

class GLAPIEnvironment : public GLBaseAPI_t<APIEnvironment, APIEnvironmentName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIEnvironment* gpAPIEnvironment;
