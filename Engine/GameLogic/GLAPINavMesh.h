// Facade table of the navigation meshes service, reached by game code through gpAPINavMesh.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 12 entries in slot order.
struct APINavMesh {
    GLAPIEntryFn aEntries[12];
};

inline constexpr char APINavMeshName[] = "APINavMesh";

class GLAPINavMesh : public GLBaseAPI_t<APINavMesh, APINavMeshName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APINavMesh* gpAPINavMesh;
