// The challenge manager's tables, progress and save block, on its statics.
#include <gtest/gtest.h>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

namespace {

TEST(ChallengeManager, Placeholder) { SUCCEED(); }

}  // namespace
