// Facade table of the zones service, reached by game code through gpAPIZone.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 5 entries in slot order.
struct APIZone {
    GLAPIEntryFn aEntries[5];
};

inline constexpr char APIZoneName[] = "APIZone";

class GLAPIZone : public GLBaseAPI_t<APIZone, APIZoneName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIZone* gpAPIZone;
