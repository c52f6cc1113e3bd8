// Facade table API3DS, reached by game code through gpAPI3DS: the handheld's stereo parallax,
// stereo on or off, depth-slider sensitivity, HOME menu and upper-screen HUD stereo.
// Slots: Tables/API3DS.def.
#pragma once

#define VK_API_SERVICE 3DS
#include "Engine/GameLogic/GLAPITableDecl.h"
