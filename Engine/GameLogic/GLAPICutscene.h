// Facade table APICutscene, reached by game code through gpAPICutscene: prepare, play, pause,
// stop, skip and speed of cutscenes, and the queries on cutscene resources. Slots:
// Tables/APICutscene.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/CMResourceTypes.h"

struct GetObjParams;

#define VK_API_SERVICE Cutscene
#include "Engine/GameLogic/GLAPITableDecl.h"
