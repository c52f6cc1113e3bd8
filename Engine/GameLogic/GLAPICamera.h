// Facade table APICamera, reached by game code through gpAPICamera. Slots: Tables/APICamera.def.
#pragma once

#define VK_API_SERVICE Camera
#include "Engine/GameLogic/GLAPITableDecl.h"
