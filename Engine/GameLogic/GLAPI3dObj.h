// Facade table of the 3D objects service, reached by game code through gpAPI3dObj.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 107 entries in slot order.
struct API3dObj {
    GLAPIEntryFn aEntries[107];
};

inline constexpr char API3dObjName[] = "API3dObj";

class GLAPI3dObj : public GLBaseAPI_t<API3dObj, API3dObjName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern API3dObj* gpAPI3dObj;
