// Facade table of the physics service, reached by game code through gpAPIPhysic.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 137 entries in slot order.
struct APIPhysic {
    GLAPIEntryFn aEntries[137];
};

inline constexpr char APIPhysicName[] = "APIPhysic";

class GLAPIPhysic : public GLBaseAPI_t<APIPhysic, APIPhysicName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIPhysic* gpAPIPhysic;
