// Facade table of the resources service, reached by game code through gpAPIResource.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 12 entries in slot order.
struct APIResource {
    GLAPIEntryFn aEntries[12];
};

inline constexpr char APIResourceName[] = "APIResource";

class GLAPIResource : public GLBaseAPI_t<APIResource, APIResourceName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIResource* gpAPIResource;
