// The combo challenge control.
#include "GameAssets/GameLogic/Common/Challenges/ComboChallengeControl.h"

#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

uint32_t ComboChallengeControl::GetCurrentMainObjectiveCount() { return PlayerData::GetCurrentCombo(0); }

// Polled once per frame by the base's UpdateActive, so the combo has to stand at the target or
// above when that check comes.
bool ComboChallengeControl::CheckEndChallenge() { return PlayerData::GetCurrentCombo(0) >= mInfo.uiTarget; }

GL_LOGIC_FACTORY(ComboChallengeControl)
