// Facade table of the navigation meshes service.
#include "Engine/GameLogic/GLAPINavMesh.h"

APINavMesh* gpAPINavMesh = nullptr;

void GLAPINavMesh::InitAPI() {}
