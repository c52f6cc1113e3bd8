// Facade table of the movies service, reached by game code through gpAPIMovie.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 17 entries in slot order.
struct APIMovie {
    GLAPIEntryFn aEntries[17];
};

inline constexpr char APIMovieName[] = "APIMovie";

class GLAPIMovie : public GLBaseAPI_t<APIMovie, APIMovieName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIMovie* gpAPIMovie;
