// The services the front end's start relies on, one row each: the statics and queries of the
// game, level and streaming managers as the legal control and the front screen read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Legal/Control/LegalControl.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"

namespace {

// Checks in one table what the front end's start expects of the managers' static data and queries.
// Each row is a small function that returns whether its service answered as expected, and the loop
// at the end runs them in order in one process. The rows work on the real statics, so what one of
// them changes is seen by those after it.
TEST(FrontEndServicesTests, EachServiceAnswersAsTheFrontEndReadsIt) {
    struct Case {
        const char* name;
        std::function<bool()> check;
    };
    const Case cases[] = {
        {"GameManager::GetLastLevelInfo answers the record ClearLastLevelInfo wrote",
         [] {
             // Level 10 is written first, so the answer cannot pass by being left at some default.
             // The address check then makes sure that the caller gets the static record itself and
             // not a copy.
             GameManager::ClearLastLevelInfo(10);
             const GameManager::LastLevelInfo& info = GameManager::GetLastLevelInfo();
             return info.uiLevel == 10u && info.bCompleted == 0 && info.bFirstTime == 0 &&
                    &info == &GameManager::smLastLevelInfo;
         }},
        {"GameManager::smbPassedTitleScreen starts cleared", [] { return GameManager::smbPassedTitleScreen == 0; }},
        {"GameManager::smbIsNeedPressStart starts cleared", [] { return GameManager::smbIsNeedPressStart == 0; }},
        {"LevelStreamingManager::smhCurrentStreamedLevelControl is -1 while no streamed control runs",
         [] { return LevelStreamingManager::smhCurrentStreamedLevelControl == kInvalidGameObjHandle; }},
        {"LevelManager::smpAllLevels keyed by package",
         [] {
             // With true a missing entry is made; the second call, with false, must find that same
             // entry.
             LevelManager::Level* level = LevelManager::FindLevel(999, true);
             return level != nullptr && level->uiPackage == 999u && LevelManager::FindLevel(999, false) == level;
         }},
        {"package 999 counts as loaded when loaded, activated or refused",
         [] {
             // A refused package counts as loaded too, so that waiting for it comes to an end.
             return !LegalControl::CountsAsLoaded(LevelManager::kState_NotLoaded) &&
                    !LegalControl::CountsAsLoaded(LevelManager::kState_Loading) &&
                    LegalControl::CountsAsLoaded(LevelManager::kState_Loaded) &&
                    LegalControl::CountsAsLoaded(LevelManager::kState_Activated) &&
                    LegalControl::CountsAsLoaded(LevelManager::kState_Refused);
         }},
        {"HUDManager::AddForceHUDAction on a layer holds a handle until removed",
         [] {
             // Static, because the manager is handed these arrays and they must not vanish with
             // the lambda's frame.
             static HUDElementData elements[kHUDElementCount];
             static HUDLayerData layers[kHUDLayerCount];
             HUDManager::UseArrays(elements, layers);
             const uint32_t handle = HUDManager::AddForceHUDAction(kHUDLayer_FrontScreen, kHUDForce_Show, 20);
             const bool held = handle != kHUDForceActionFull;
             // The handle from the add is what removes the action again.
             HUDManager::RemoveForceHUDAction(kHUDLayer_FrontScreen, handle);
             const bool outOfRange = HUDManager::AddForceHUDAction(0xF0000000u + kHUDLayerCount, kHUDForce_Show, 20) ==
                                     kHUDForceActionFull;
             // Clears the manager's state before the row returns its result.
             HUDManager::ResetAll();
             return held && outOfRange;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.check());
    }
}

}  // namespace
