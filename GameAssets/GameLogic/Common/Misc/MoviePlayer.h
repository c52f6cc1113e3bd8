// The game's movie player: a logic object that plays full-screen movies one after another by
// movie id. Requests arrive as kMsg_PlayMovie / kMsg_PrepareMovie (up to 8 queued); each movie
// is prepared through the movie service from the file its parameter block names for the id,
// played with the game's sounds, music and ambiance paused, the game busy and paused and the
// gameplay HUD hidden, and its requester is told kMsg_MovieStarted {id, duration} and
// kMsg_MovieEnded {id, skipped}. Logic input 3 skips the playing movie, input 4 the whole
// queue, behind a transition with the movie's volumes faded out. A request the player cannot
// play (missing entry, no movie handle, refused file, full queue) ends at once, so its
// requester always hears the end; an id of 13 or more is dropped.
//
// Parameter block (after the size word and two header words): at 12 the list of movie entries
// (Entry, 40 bytes each; the first word of the first entry is the list's stride word).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameLogic/GLArgBlockArray.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

// A queue of a fixed power-of-two capacity: head (next to pop), tail (next free), full and
// empty flags.
template <class T, uint32_t N>
struct Queue {
    static_assert((N & (N - 1)) == 0, "a power of two");
    uint32_t head = 0;
    uint32_t tail = 0;
    bool full = false;
    bool empty = true;
    T items[N] = {};

    bool Push(const T& item) {
        if (full) return false;
        items[tail] = item;
        tail = (tail + 1) & (N - 1);
        full = tail == head;
        empty = false;
        return true;
    }
    bool Pop(T& out) {
        if (empty) return false;
        out = items[head];
        head = (head + 1) & (N - 1);
        full = false;
        empty = head == tail;
        return true;
    }
};

class MoviePlayer : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Idle = 0, kState_Preparing = 1, kState_Playing = 2, kState_Skipping = 3, kStateCount = 4 };
    // Valid movie ids are 0 to kMovieCount - 1; 255 is none.
    static constexpr uint32_t kMovieCount = 13;
    static constexpr uint32_t kQueueSize = 8;
    // Request flags.
    static constexpr uint8_t kFlag_KeepGameState = 1;  // leave audio, busy and pause state alone
    static constexpr uint8_t kFlag_Queued = 2;         // already queued by a prepare: only start the player
    static constexpr uint8_t kFlag_NoSkip = 4;         // start with skipping disabled
    static constexpr uint8_t kFlag_NoActions = 8;      // send none of the movie's trigger actions

    // A movie entry of the parameter block.
    struct Entry {
        uint32_t auiLead[2];                       // not read (the first is the list's stride)
        uint16_t uiFileOffset;                     // self-relative offset of the file name
        uint16_t uiPad;
        uint32_t uiSubtitleCRC;                    // the subtitle string's CRC; 0 or -1 none
        GLArgBlockArray<GLActionArgs> endActions;
        uint32_t uiMovieId;
        GLArgBlockArray<GLActionArgs> playActions;
        GLArgBlockArray<GLActionArgs> stopActions;
        GLArgBlockArray<GLActionArgs> preparedActions;
        float fKept;                               // handed to the movie service (0: 1.5)
    };
    static_assert(sizeof(Entry) == 40, "a movie entry is 40 bytes");
    static constexpr size_t kOffEntries = 12;
    static constexpr size_t kOwnBlockSize = 16;
    static constexpr size_t kOffEntryFile = offsetof(Entry, uiFileOffset);
    static constexpr size_t kOffEntrySubtitle = offsetof(Entry, uiSubtitleCRC);
    static constexpr size_t kOffEntryEndActions = offsetof(Entry, endActions);
    static constexpr size_t kOffEntryMovieId = offsetof(Entry, uiMovieId);
    static constexpr size_t kOffEntryPlayActions = offsetof(Entry, playActions);
    static constexpr size_t kOffEntryStopActions = offsetof(Entry, stopActions);
    static constexpr size_t kOffEntryPreparedActions = offsetof(Entry, preparedActions);
    static constexpr size_t kOffEntryKept = offsetof(Entry, fKept);
    // The movie window's name CRC and the subtitle manager's.
    static constexpr uint32_t kWindowCRC = 0xC5553CE7u;
    static constexpr uint32_t kSubtitleManagerCRC = 0x55D262BBu;

    explicit MoviePlayer(void* paramData);
    ~MoviePlayer() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Requests sent to the player object (smhMoviePlayerHandle); nothing when there is none.
    static void PlayMovie(uint32_t movieId, uint32_t flags, GameObjHandle requester);
    static void PlayMovieEx(const PlayMovieData& request);
    static void PrepareMovie(uint32_t movieId, uint32_t flags, GameObjHandle requester);
    static void FlushAllMovies();
    static bool IsMoviePlaying();
    static float GetPlayingMovieTime();
    // True lets the player skip the playing movie (logic inputs 3 and 4 under input mask 2).
    static void EnableSkipMovie(bool enable);

    static GameObjHandle smhMoviePlayerHandle;
    static uint8_t smuiMovieID;

private:
    void UpdateIdle(float dt);
    void EnterIdle(uint32_t previous);
    void EnterPreparing(uint32_t previous);
    void ExitPreparing(uint32_t next);
    void EnterPlaying(uint32_t previous);
    void UpdatePlaying(float dt);
    void EnterSkipping(uint32_t previous);
    void UpdateSkipping(float dt);
    bool AddMovieToQueue(const PlayMovieData& request);
    bool PrepareQueuedMovie(PlayMovieData& request);
    void StopMovie(bool all);
    void EndMovie(PlayMovieData& request);
    void GameReset();
    void ReleaseHeld();
    // The entry of a movie id, or null (a damaged entry counts as none).
    const Entry* FindEntry(uint32_t movieId, const uint8_t** entryBytes) const;
    void SendEntryActions(uint32_t movieId, size_t listOffset);
    void Notify(GameObjHandle target, uint32_t message, void* data);

    const uint8_t* mpBlock;
    uint32_t muiBlockSize;
    Queue<PlayMovieData, kQueueSize> mQueue;
    PlayMovieData mCurrent;
    uint32_t mInputMask;
    uint32_t mBusyFlag;
    uint32_t mPauseFlag;
    uint32_t mRenderFlag;
    uint32_t mSoundStatus;
    uint32_t mMusicStatus;
    uint32_t mAmbianceStatus;
    uint32_t maHudActions[4];
    float mSkipTimer;
    float mMusicVolume;
    float mVOVolume;
    uint32_t mGuardFrames;
    uint8_t mSkipAll;
    uint8_t mSkipped;
    uint8_t mOverlayShown;
    uint8_t mFlushing;
    HUD mWindow;
};
