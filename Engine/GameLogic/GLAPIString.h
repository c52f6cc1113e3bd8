// Facade table of the localised strings service, reached by game code through gpAPIString.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 26 entries in slot order.
struct APIString {
    GLAPIEntryFn aEntries[26];
};

inline constexpr char APIStringName[] = "APIString";

class GLAPIString : public GLBaseAPI_t<APIString, APIStringName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIString* gpAPIString;
