// The game's media services: the audio status stacks and the movie player, which plays movies
// by id through the movie facade (here a fake movie service) and tells its requester.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/GameObjFixtures/MovieBlocks.h"

namespace {

TEST(AudioStatus, StacksHoldTenAndTheTopIsTheHighestLatest) {
    std::vector<uint32_t> held;
    for (uint32_t i = 0; i < AudioManager::kStackSize; ++i) {
        // The entries fill the stack with priorities 0 to 9. The next one, at 30, is refused
        // although it outranks them all: a full stack does not push out a lower entry.
        const uint32_t handle = AudioManager::AddMusicStatus(AudioManagerMusicStatusData{}, i);
        EXPECT_GE(handle, 100000u);
        held.push_back(handle);
    }
    EXPECT_EQ(AudioManager::AddMusicStatus(AudioManagerMusicStatusData{}, 30), AudioManager::kNoStatus);
    // The stacks are static and outlive the test, so every entry is taken out again by its handle.
    for (uint32_t handle : held) AudioManager::RemoveMusicStatus(handle);
    EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 0u);

    struct Case {
        const char* name;
        uint8_t mode;
        uint32_t priority;
    };
    // The modes are 2 for paused, 0 for silenced and 1 for normal. The last push has the lowest
    // priority, so being the newest must not be enough to put it on top.
    const Case pushes[] = {{"paused at 6", 2, 6}, {"silenced at 6", 0, 6}, {"normal at 1", 1, 1}};
    std::vector<uint32_t> sound;
    for (const Case& c : pushes) {
        SCOPED_TRACE(c.name);
        AudioManagerSoundStatusData status;
        status.uiMode = c.mode;
        sound.push_back(AudioManager::AddSoundStatus(status, c.priority));
    }
    EXPECT_EQ(AudioManager::GetSoundStatus(), 0u);  // the tie goes to the later entry
    AudioManager::RemoveSoundStatus(0x7FFFFFFFu);    // unknown: nothing changes
    EXPECT_EQ(AudioManager::GetSoundStatus(), 0u);
    // Taking out the silenced entry uncovers the other one at priority 6, so the answer becomes 2.
    // The newer entry at priority 1 stays below it.
    AudioManager::RemoveSoundStatus(sound[1]);
    EXPECT_EQ(AudioManager::GetSoundStatus(), 2u);
    AudioManager::RemoveSoundStatus(sound[0]);
    AudioManager::RemoveSoundStatus(sound[2]);
    EXPECT_EQ(AudioManager::GetSoundStatus(), 1u);  // none: normal
}

TEST(AudioStatus, MusicAndAmbianceStacksHaveTheirOwnHandles) {
    const uint32_t music = AudioManager::AddMusicStatus(AudioManagerMusicStatusData{}, 1);
    const uint32_t ambiance = AudioManager::AddAmbianceStatus(AudioManagerMusicStatusData{}, 1);
    // The quotient by 100000 tells which stack a handle came from, so equal positions in two
    // stacks still give different handles.
    EXPECT_NE(music / 100000, ambiance / 100000);
    AudioManager::RemoveMusicStatus(music);
    AudioManager::RemoveAmbianceStatus(ambiance);
    AudioManagerVK3380::Reset(true, false, true);
    for (const AudioMixSnapshotMod& slot : AudioManager::smMixSnapshotMod) EXPECT_EQ(slot.uiModifier, 0xFFFFFFFFu);
}

// The fake movie service: one movie handle, prepared at once, 30 frames long once prepared.
struct FakeMovies {
    // The movie facade holds plain function pointers, which carry no object, so the fake keeps its
    // state in statics. The fixture has to reset them before each test.
    static inline bool prepared = false;
    static inline std::vector<std::string> calls;
    static int32_t GetNewMovieHandle() { return 3; }
    static int32_t PrepareMovie(MovieHandle h, const MovieParams& params) {
        calls.push_back("prepare " + std::to_string(h) + " " + params.szFileName);
        return 1;
    }
    // The duration is 0 until the test sets prepared. One second is then the 30 frames that the
    // test runs.
    static float GetMovieDuration(MovieHandle) { return prepared ? 1.0f : 0.0f; }
    static int32_t PlayPreparedMovie(MovieHandle h) {
        calls.push_back("play " + std::to_string(h));
        return 1;
    }
    static void ReleaseMovieHandle(MovieHandle h) { calls.push_back("release " + std::to_string(h)); }
};

// The watcher is created by the logic factory from its class name, so what it hears is kept
// outside the object, where a test can read it.
std::vector<std::string> gHeard;

// Plays the part of the requester: it writes down the start and end messages and hands every other
// message to BaseLogic.
class MovieWatcher : public BaseLogic {
public:
    explicit MovieWatcher(void* data) : BaseLogic(0, data) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == GameMessages::kMsg_MovieStarted) {
            const auto* started = static_cast<const MovieStartedData*>(data);
            // Converting a float this way prints six decimals, which is why the tests expect
            // "1.000000".
            gHeard.push_back("started " + std::to_string(started->uiMovieId) + " " + std::to_string(started->fDuration));
            return 1;
        }
        if (message == GameMessages::kMsg_MovieEnded) {
            const auto* ended = static_cast<const MovieEndedData*>(data);
            gHeard.push_back("ended " + std::to_string(ended->uiMovieId) + " " + std::to_string(ended->uiSkipped));
            return 1;
        }
        return BaseLogic::HandleMessage(message, data);
    }
};
GL_LOGIC_FACTORY(MovieWatcher)

class MoviePlayerTest : public ::testing::Test {
protected:
    MoviePlayerTest() {
        // The constructor runs for every test, but a static local is initialised once, so the
        // class is registered a single time in the process.
        static bool registered = GLAddLogicClass("MovieWatcher", &GLInstanciateMovieWatcher);
        (void)registered;
        gHeard.clear();
        FakeMovies::calls.clear();
        FakeMovies::prepared = false;
        // The table in use is copied first and five entries are then replaced, so the remaining
        // movie functions keep working. This comes before the player is made, so the player finds
        // the fake from the start.
        mFake = *gpAPIMovie;
        mFake.GetNewMovieHandle = &FakeMovies::GetNewMovieHandle;
        mFake.PrepareMovie = &FakeMovies::PrepareMovie;
        mFake.GetMovieDuration = &FakeMovies::GetMovieDuration;
        mFake.PlayPreparedMovie = &FakeMovies::PlayPreparedMovie;
        mFake.ReleaseMovieHandle = &FakeMovies::ReleaseMovieHandle;
        gpAPIMovie = &mFake;
        tools::MovieEntry movie;
        movie.id = 4;
        movie.file = "Movie04";
        // The object's block with its size word in front.
        const std::vector<uint8_t> bytes = tools::MoviePlayerBlock({movie});
        // The size word counts itself: a block of 20 bytes gets the size 24, written lowest byte
        // first as 24, 0, 0, 0.
        const uint32_t size = uint32_t(bytes.size() + 4);
        std::vector<uint8_t> block = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        block.insert(block.end(), bytes.begin(), bytes.end());
        mPlayer = env.MakeObject("Movies", "MoviePlayer", true, block);
        mWatcher = env.MakeObject("Watcher", "MovieWatcher")->GetHandle();
    }
    test::LogicTestEnv env;
    APIMovie mFake{};
    GOGameObj* mPlayer = nullptr;
    GameObjHandle mWatcher = kInvalidGameObjHandle;
};

TEST_F(MoviePlayerTest, AMovieOfThirtyFramesStartsAndEnds) {
    // PlayMovie is static and is given no player, so the object made by the fixture must be the
    // one registered in the static handle.
    ASSERT_EQ(MoviePlayer::smhMoviePlayerHandle, mPlayer->GetHandle());
    MoviePlayer::PlayMovie(4, 0, mWatcher);
    env.Frame();
    // After the first frame the movie is only being prepared; there is no play call and the
    // watcher has heard nothing. The player puts the video folder in front of the entry's file
    // name.
    EXPECT_EQ(FakeMovies::calls, std::vector<std::string>({"prepare 3 video\\Movie04"}));
    // Set before the ready message, because the started message carries the duration and would
    // otherwise report 0.
    FakeMovies::prepared = true;
    mPlayer->GetLogicInstance()->SendMessage(MovieMessages_e::kMsg_MovieReady, nullptr);
    env.Frame();
    EXPECT_EQ(gHeard, std::vector<std::string>({"started 4 1.000000"}));
    // While the movie plays, the player holds one busy flag and one pause flag. Both must be back
    // at 0 after the end, or the game would stay busy and paused.
    EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Movie), 1u);
    EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Movie), 1u);
    for (int frame = 0; frame < 30; ++frame) env.Frame();
    mPlayer->GetLogicInstance()->SendMessage(MovieMessages_e::kMsg_MovieEnded, nullptr);
    env.Frame();
    // The final 0 is the skipped field: the movie ran to its end.
    EXPECT_EQ(gHeard, std::vector<std::string>({"started 4 1.000000", "ended 4 0"}));
    EXPECT_EQ(FakeMovies::calls, std::vector<std::string>({"prepare 3 video\\Movie04", "play 3", "release 3"}));
    EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Movie), 0u);
    EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Movie), 0u);
    EXPECT_EQ(GameStateManager::smDisableRenderFlag.GetCount(), 0u);
}

TEST_F(MoviePlayerTest, AMovieWithoutEntryEndsAtOnceAndAnIdOutOfRangeIsDropped) {
    struct Case {
        uint32_t id;
        bool ends;
    };
    // Id 5 is in range but has no entry, so the requester is told at once that it ended and does
    // not wait forever. Ids 13 and 255 are out of range and dropped without an answer, so a
    // requester cannot count on an end message for them.
    for (const Case c : {Case{5, true}, Case{13, false}, Case{255, false}}) {
        SCOPED_TRACE(c.id);
        gHeard.clear();
        MoviePlayer::PlayMovie(c.id, 0, mWatcher);
        env.Frame();
        EXPECT_EQ(gHeard, c.ends ? std::vector<std::string>({"ended " + std::to_string(c.id) + " 0"}) : std::vector<std::string>());
    }
    // None of the three requests may reach the movie service, not even to get a file prepared.
    EXPECT_TRUE(FakeMovies::calls.empty());
    EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Movie), 0u);
}

}  // namespace
