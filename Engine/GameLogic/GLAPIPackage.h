// Facade table of the packages service, reached by game code through gpAPIPackage.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 31 entries in slot order.
struct APIPackage {
    GLAPIEntryFn aEntries[31];
};

inline constexpr char APIPackageName[] = "APIPackage";

class GLAPIPackage : public GLBaseAPI_t<APIPackage, APIPackageName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIPackage* gpAPIPackage;
