// The game's movie player: a logic object that plays full-screen movies one after another by
// movie id. Requests arrive as kMsg_PlayMovie (up to 8 queued); each movie is prepared through
// the movie service from its file (a small table of ids), played with the game busy and
// paused, and its requester is told kMsg_MovieStarted {id, duration} and kMsg_MovieEnded
// {id, skipped}. A request the player cannot play (unknown id, no movie handle, refused file,
// full queue) ends at once, so its requester always hears the end.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

class MoviePlayer : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Idle = 0, kState_Preparing = 1, kState_Playing = 2, kStateCount = 3 };
    // Valid movie ids are 0 to kMovieCount - 1; 255 is none.
    static constexpr uint32_t kMovieCount = 13;
    static constexpr uint32_t kQueueSize = 8;
    // Request flags.
    static constexpr uint8_t kFlag_KeepGameState = 1;  // leave busy, pause and render state alone
    static constexpr uint8_t kFlag_Queued = 2;         // already queued: only start the player
    static constexpr uint8_t kFlag_NoSkip = 4;         // start with skipping disabled

    explicit MoviePlayer(void* paramData);
    ~MoviePlayer() override;

    int32_t HandleMessage(uint32_t message, void* data) override;

    // Requests sent to the player object (smhMoviePlayerHandle); nothing when there is none.
    static void PlayMovie(uint32_t movieId, uint32_t flags, GameObjHandle requester);
    static void PlayMovieEx(const PlayMovieData& request);
    // True lets the player skip the playing movie (logic inputs 3 and 9 under input mask 2).
    static void EnableSkipMovie(bool enable);
    // The file of a movie id under "video\", or null for an id without movie.
    static const char* MovieFile(uint32_t movieId);

    static GameObjHandle smhMoviePlayerHandle;
    static uint8_t smuiMovieID;

private:
    void UpdateIdle(float dt);
    void EnterPreparing(uint32_t previous);
    void ExitPreparing(uint32_t next);
    void EnterPlaying(uint32_t previous);
    void UpdatePlaying(float dt);
    bool AddMovieToQueue(const PlayMovieData& request);
    bool PrepareQueuedMovie(PlayMovieData& request);
    void EndMovie(PlayMovieData& request);
    void ReleaseHeld();

    PlayMovieData mQueue[kQueueSize];
    uint32_t muiQueueHead;
    uint32_t muiQueueCount;
    PlayMovieData mCurrent;
    uint32_t muiBusyFlag;
    uint32_t muiPauseFlag;
    uint32_t muiRenderFlag;
    uint32_t muiInputMask;
    uint8_t mbSkipped;
};
