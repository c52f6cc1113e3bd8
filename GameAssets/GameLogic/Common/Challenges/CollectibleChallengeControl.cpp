// The collectible challenge control.
#include "GameAssets/GameLogic/Common/Challenges/CollectibleChallengeControl.h"

#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// The emblem count is a PlayerData static that outlives this object, so it is zeroed here, before
// the base clears the time.
void CollectibleChallengeControl::Reset() {
    PlayerData::smuiCollectedVelkarEmblemsInChallenge = 0;
    TimerChallengeControl::Reset();
}

uint32_t CollectibleChallengeControl::GetCurrentMainObjectiveCount() {
    return PlayerData::smuiCollectedVelkarEmblemsInChallenge;
}

// Polled by the base's UpdateActive after it sends the times: with a target of 10, the tenth
// emblem ends the run.
bool CollectibleChallengeControl::CheckEndChallenge() {
    return PlayerData::smuiCollectedVelkarEmblemsInChallenge >= mInfo.uiTarget;
}

GL_LOGIC_FACTORY(CollectibleChallengeControl)
