// Facade table of the game objects service, reached by game code through gpAPIGameObj.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 68 entries in slot order.
struct APIGameObj {
    GLAPIEntryFn aEntries[68];
};

inline constexpr char APIGameObjName[] = "APIGameObj";

class GLAPIGameObj : public GLBaseAPI_t<APIGameObj, APIGameObjName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIGameObj* gpAPIGameObj;
