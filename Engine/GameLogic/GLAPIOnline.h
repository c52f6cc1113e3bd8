// Facade table of the online service, reached by game code through gpAPIOnline.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 13 entries in slot order.
struct APIOnline {
    GLAPIEntryFn aEntries[13];
};

inline constexpr char APIOnlineName[] = "APIOnline";

class GLAPIOnline : public GLBaseAPI_t<APIOnline, APIOnlineName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIOnline* gpAPIOnline;
