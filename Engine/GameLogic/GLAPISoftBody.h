// Facade table of the soft bodies service, reached by game code through gpAPISoftBody.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 28 entries in slot order.
struct APISoftBody {
    GLAPIEntryFn aEntries[28];
};

inline constexpr char APISoftBodyName[] = "APISoftBody";

class GLAPISoftBody : public GLBaseAPI_t<APISoftBody, APISoftBodyName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APISoftBody* gpAPISoftBody;
