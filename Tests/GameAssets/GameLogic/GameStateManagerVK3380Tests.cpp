// The game's state manager on the logic sandbox (packages 1, 5, 999 and 4000 loaded): what a
// pause does to packages, music and ambiance; the HOME permission from the busy and pause
// kinds and its log lines; the level flow's reload, switch and activation; the return to the
// front screen in challenge mode; the front screen not reloaded while it is still there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// Matching is by substring over the whole trace, so a short part such as "[game] home" counts both
// the allowed and the forbidden lines. A check that needs one kind must spell out more of the
// line.
size_t GsmCount(const LogicSandbox& sb, const std::string& part) {
    return size_t(std::count_if(sb.Trace().begin(), sb.Trace().end(),
                                [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The manager in package 5, objects in packages 999 and 4000 (1 is the sandbox's own).
sandbox::Obj GsmStart(LogicSandbox& sb) {
    // The returned object is the target that a test posts its messages to, so it is kept from the
    // spawn on.
    const sandbox::Obj gsm = sb.Spawn("GameStateManagerVK3380", {}, {.package = 5, .name = "GameStateManager"});
    sb.SpawnHelper("GameHud", 999);
    sb.SpawnHelper("FarPackage", 4000);
    // Marked as loaded before Start and the first Step, so the manager finds these four packages
    // in place when it first runs.
    for (uint32_t p : {1u, 5u, 999u, 4000u}) sb.World().Package(p).bLoaded = true;
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. A
    // failed start is reported and the test still runs on.
    EXPECT_TRUE(sb.Start());
    sb.Step();
    return gsm;
}

// The mask is read as bits: in these tests bit 1 follows the game's own pause and bit 2 stands for
// the universe pause, so 3 means that both hold the package.
uint32_t PausedMask(LogicSandbox& sb, uint32_t package) { return sb.World().Package(package).uiPausedMask; }

TEST(GameStateManagerVK3380, OverlayAlonePausesPackagesButTheMusicPlays) {
    // The pause flags and the audio data are static, so the body runs in a process of its own and
    // leaves nothing behind for the next test.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("gsm");
        LogicSandbox sb(dir.Path());
        GsmStart(sb);
        sb.World().Package(4000).uiPausedMask = 2;  // the universe pause stays
        // Starts with both bits set, to show that the pause clears this package instead of adding
        // to it: 3 must become 0, where package 4000 goes from 2 to 2 | 1 = 3.
        sb.World().Package(999).uiPausedMask = 3;
        // The returned id has to be kept, as RemovePauseFlag takes it and not the kind of pause.
        const uint32_t overlay = GameStateManager::AddPauseFlag(kPauseFlag_Overlay);
        sb.Step();
        for (uint32_t p : {1u, 5u}) {
            SCOPED_TRACE(p);
            EXPECT_EQ(PausedMask(sb, p), 1u);
        }
        EXPECT_EQ(PausedMask(sb, 4000), 3u);
        EXPECT_EQ(PausedMask(sb, 999), 0u);
        // One overlay must give one pause call to each of these engine systems.
        EXPECT_EQ(sb.Calls("APICutscene.PauseAll").size(), 1u);
        EXPECT_EQ(sb.Calls("APIPhysic.PauseGlobalWind").size(), 1u);
        EXPECT_EQ(sb.Calls("APISoftBody.PauseAllSoftBodies").size(), 1u);
        // The overlay puts an entry in the ambiance list and none in the music list, which is how
        // the music goes on while the ambiance stops.
        EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 0u);
        EXPECT_EQ(AudioManager::smAmbiancePriorityData.GetCount(), 1u);
        EXPECT_EQ(GsmCount(sb, "[game] pause packages (3)"), 1u);
        GameStateManager::RemovePauseFlag(overlay);
        sb.Step();
        for (uint32_t p : {1u, 5u, 999u}) {
            SCOPED_TRACE(p);
            EXPECT_EQ(PausedMask(sb, p), 0u);
        }
        // Ending the pause takes away bit 1 alone: 3 goes back to 2, so a package held by the
        // universe pause does not start running here.
        EXPECT_EQ(PausedMask(sb, 4000), 2u);
        EXPECT_EQ(AudioManager::smAmbiancePriorityData.GetCount(), 0u);
        // A pause of another kind pauses the music too.
        const uint32_t menu = GameStateManager::AddPauseFlag(kPauseFlag_Menu);
        sb.Step();
        EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 1u);
        // Package 999 stays unpaused under a menu as well, so its exemption does not depend on the
        // overlay kind.
        EXPECT_EQ(PausedMask(sb, 999), 0u);
        GameStateManager::RemovePauseFlag(menu);
        sb.Step();
        EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 0u);
        EXPECT_EQ(PausedMask(sb, 999), 0u);
    });
}

TEST(GameStateManagerVK3380, HomePermissionFollowsTheListedKindsWithALineOnlyOnAChange) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("gsm");
        LogicSandbox sb(dir.Path());
        GsmStart(sb);
        // As at start-up: forbidden directly, before any busy change.
        gpAPI3DS->AllowHomeMenu(false);
        // A movie (busy 1) alone allows HOME.
        const uint32_t movie = GameStateManager::AddBusyFlag(kBusyFlag_Movie);
        // No Step runs between the flag change and this check: the permission is worked out inside
        // the add and remove calls themselves.
        EXPECT_TRUE(sb.World().HomeMenuAllowed());
        // Counts home lines of both kinds, yet is compared with the allowed lines alone further
        // down. That works because no forbidden line may have been written up to here.
        const size_t linesAfterMovie = GsmCount(sb, "[game] home");
        // The loading pause forbids it and its removal allows it again.
        const uint32_t loading = GameStateManager::AddPauseFlag(kPauseFlag_Loading);
        EXPECT_FALSE(sb.World().HomeMenuAllowed());
        EXPECT_EQ(GsmCount(sb, "[game] home forbidden"), 1u);
        // Another forbidding kind while forbidden: no new line.
        const uint32_t legal = GameStateManager::AddBusyFlag(kBusyFlag_LegalScreen);
        EXPECT_EQ(GsmCount(sb, "[game] home forbidden"), 1u);
        GameStateManager::RemovePauseFlag(loading);
        // Two forbidding kinds were set and one is gone. The legal screen still forbids HOME, so
        // the permission must come from all flags held and not from the last change.
        EXPECT_FALSE(sb.World().HomeMenuAllowed());
        GameStateManager::RemoveBusyFlag(legal);
        EXPECT_TRUE(sb.World().HomeMenuAllowed());
        // Only the removal of the last forbidding kind adds an allowed line. Removing the movie
        // afterwards changes no permission, so the count stays the same.
        EXPECT_EQ(GsmCount(sb, "[game] home allowed"), linesAfterMovie + 1);
        GameStateManager::RemoveBusyFlag(movie);
        EXPECT_TRUE(sb.World().HomeMenuAllowed());
        EXPECT_EQ(GsmCount(sb, "[game] home allowed"), linesAfterMovie + 1);
    });
}

TEST(GameStateManagerVK3380, ReloadLevelEndsInOneSwitchAndOneActivation) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("gsm");
        LogicSandbox sb(dir.Path());
        // Spawned before GsmStart, which starts the sandbox, so that both managers are there from
        // the first step.
        sb.Spawn("LevelManager", {}, {.package = 6});
        const sandbox::Obj gsm = GsmStart(sb);
        // The resets come after the start and its first step, so whatever those left in the static
        // level data cannot count as part of the reload.
        LevelManager::ResetForTest();
        GameStateManagerVK3380::ResetStatics();
        sb.BeginFrame();
        GameStateManagerVK3380::ReloadLevel(10, false);
        // The reload first records the wanted level. The switch to it is logged after the message
        // posted below has been handled.
        EXPECT_EQ(GameStateManagerVK3380::smuiNextLevelWanted, 10u);
        EXPECT_EQ(GsmCount(sb, "[game] reload level 10"), 1u);
        sb.Step();
        // The end-of-level manager's answer once the old level is gone.
        sb.Post(gsm, 0, kMsg_SwitchToNextLevel);
        // More steps than a single switch should need, so that a second switch or activation would
        // also show up in the counts.
        for (int i = 0; i < 10; ++i) sb.Step();
        EXPECT_EQ(GsmCount(sb, "[game] switch to level 10"), 1u);
        EXPECT_EQ(GsmCount(sb, "[level] activated 10 (pass 2)"), 1u);
        size_t activations = 0;
        // The first argument is the package. Other packages may be activated during these steps,
        // so only calls for level 10 are counted.
        for (const sandbox::Call& c : sb.Calls("APIPackage.Activate")) activations += c.values[0].i == 10 ? 1 : 0;
        EXPECT_EQ(activations, 1u);
    });
}

TEST(GameStateManagerVK3380, ReturnToFrontscreenInChallengeModeRestoresTheDifficulty) {
    struct Case {
        const char* name;
        uint8_t challengeMode;
        uint32_t wantDifficulty;
        int32_t wantLowest;
    };
    // In challenge mode the difficulty saved before it, 1, replaces both the current 3 and the
    // session's lowest 2. In story mode both values must stay as they were, although a saved value
    // is there too.
    const Case cases[] = {{"challenge", 1, 1, 1}, {"story", 0, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([c] {
            testsupport::TestTempDir dir("gsm");
            LogicSandbox sb(dir.Path());
            GsmStart(sb);
            GameManager::smiChallengeMode = c.challengeMode;
            GameManager::smuiPreChallengeDiff = 1;
            GameManager::smuiGameplayDifficulty = 3;
            GameManager::smiLowestDifficultyInSession = 2;
            GameStateManagerVK3380::ReturnToFrontscreen(kFrontScreenMenu_AfterPlay, false);
            EXPECT_EQ(GameManager::smuiGameplayDifficulty, c.wantDifficulty);
            EXPECT_EQ(GameManager::smiLowestDifficultyInSession, c.wantLowest);
            if (c.challengeMode == 1) EXPECT_EQ(gpAPILogic->GetMultiValueState(0), 1u);
            EXPECT_EQ(GameStateManagerVK3380::smiWantedFrontScreenMenu, kFrontScreenMenu_AfterPlay);
            // Level 3 is the front screen, asked for in both modes.
            EXPECT_EQ(GameStateManagerVK3380::smuiNextLevelWanted, 3u);
        });
    }
}

TEST(GameStateManagerVK3380, TheFrontScreenStillLoadedIsNotBroughtBackUntilItIsKilled) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("gsm");
        LogicSandbox sb(dir.Path());
        sb.Spawn("LevelManager", {}, {.package = 6});
        GsmStart(sb);
        // The front screen is still there (the start screen has not killed it).
        sb.World().Package(3).bLoaded = true;
        sb.World().Package(3).bActive = true;
        // Gives the level manager some steps with package 3 loaded and active before the level is
        // asked for.
        for (int i = 0; i < 3; ++i) sb.Step();
        GameStateManagerVK3380::smuiNextLevelWanted = 3;
        // The sandbox keeps its calls from the start on, so the loop below begins at this index
        // and sees only the loads made after the request.
        const size_t loadsBefore = sb.Calls("APIPackage.Load").size();
        GameStateManagerVK3380::LoadNextLevel();
        for (int i = 0; i < 5; ++i) sb.Step();
        // The request must not activate the level again, and the loop below shows that it does not
        // load it a second time either.
        EXPECT_EQ(GsmCount(sb, "[level] activated 3 (pass 2)"), 0u);
        size_t loads3 = 0;
        for (size_t i = loadsBefore; i < sb.Calls("APIPackage.Load").size(); ++i) {
            loads3 += sb.Calls("APIPackage.Load")[i].values[0].i == 3 ? 1 : 0;
        }
        EXPECT_EQ(loads3, 0u);
        // Killed (as the start screen does once the level is in), it comes back.
        LevelManager::FindLevel(3, true);
        LevelManager::KillLevel(3);
        for (int i = 0; i < 3; ++i) sb.Step();
        // The wanted level is not set again: this call relies on the 3 that the first, fruitless
        // request left in place.
        GameStateManagerVK3380::LoadNextLevel();
        for (int i = 0; i < 10; ++i) sb.Step();
        EXPECT_EQ(GsmCount(sb, "[level] activated 3 (pass 2)"), 1u);
    });
}

}  // namespace
