// Facade table of the cameras service, reached by game code through gpAPICamera.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 64 entries in slot order.
struct APICamera {
    GLAPIEntryFn aEntries[64];
};

inline constexpr char APICameraName[] = "APICamera";

class GLAPICamera : public GLBaseAPI_t<APICamera, APICameraName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APICamera* gpAPICamera;
