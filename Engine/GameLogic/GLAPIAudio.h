// Facade table APIAudio, reached by game code through gpAPIAudio. Slots: Tables/APIAudio.def.
#pragma once

#define VK_API_SERVICE Audio
#include "Engine/GameLogic/GLAPITableDecl.h"
