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
#include "GameAssets/GameLogic/BaseHero/Module/VKWebshotModule.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/WebSwingHelper.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"

// The movement-sound module (module slot 2): the settings the hero's block gives it.
class VKMouvementSoundModule {
public:
    void SetSFXMouvementSettings(float value, uint32_t sound0, uint32_t sound1, uint32_t sound2, uint32_t word) {
        mfValue = value, maSounds[0] = sound0, maSounds[1] = sound1, maSounds[2] = sound2, muiWord = word;
    }
    // Module state: 0 active, 0xFFFF deactivated (while the hero is in a cutscene).
    void SetModuleState(uint32_t state) { muiState = state; }
    uint32_t GetModuleState() const { return muiState; }

private:
    float mfValue = 0.0f;
    uint32_t maSounds[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t muiWord = 0;
    uint32_t muiState = 0;
};
