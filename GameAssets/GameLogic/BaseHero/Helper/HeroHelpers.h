// The hero's embedded modules and helpers. Each is a class of its own name that the parts of
// the hero which use it fill; until then they hold only what the hero's set-up writes. The
// animation tree and movement helpers are the game's own.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/CollisionInterpolationModule.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ContactVelocityHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/BaseHero/Helper/AnchorHelper.h"
#include "GameAssets/GameLogic/BaseHero/Helper/AutopilotHelper.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ComboHelper.h"
#include "GameAssets/GameLogic/BaseHero/Helper/PairedAnimatedObjectHelper.h"
#include "GameAssets/GameLogic/BaseHero/Helper/StateAnimTreeHelper.h"
#include "GameAssets/GameLogic/BaseHero/Module/VKMouvementSoundModule.h"
#include "GameAssets/GameLogic/BaseHero/Module/VKWebshotModule.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"
