// The game's movie player.
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays movies one at a time from a queue and holds back the HUD, rendering and, unless told
// otherwise, the game and its sound while one runs. The static requests send a message to the one
// object in smhMoviePlayerHandle, and HandleMessage queues the request and wakes the object. The
// idle state takes the next request into mCurrent and goes to Playing, by way of Preparing if the
// movie is not ready. EndMovie reports the end, calls ReleaseHeld and returns to idle, which looks
// for the next request. What EnterPlaying takes is kept as handles in the members, so that
// ReleaseHeld can give it back.
GL_LOGIC_FACTORY(MoviePlayer)

GameObjHandle MoviePlayer::smhMoviePlayerHandle = kInvalidGameObjHandle;
// The last movie UpdateIdle took from the queue. It keeps its value after the movie ends; 255
// means none has been taken yet.
uint8_t MoviePlayer::smuiMovieID = 255;

namespace {

constexpr uint8_t kNoMovie = 255;
// Marks a hold that is not taken. The members are tested against it before an add and before a
// removal, so that no hold is taken or given back twice.
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// The input mask that lets the skip inputs through, and its priority.
constexpr uint32_t kSkipInputMask = 2;
constexpr uint32_t kSkipInputPriority = 4;
// Logic inputs: skip this movie, skip every queued movie.
constexpr uint32_t kInputSkipOne = 3;
constexpr uint32_t kInputSkipAll = 4;
// Frames after a movie starts during which skips are not read.
constexpr uint32_t kGuardFrames = 10;
// The HUD layers hidden while a movie plays, and the forced action's priority.
constexpr uint32_t kHiddenLayers[4] = {0xF0000002u, 0xF0000003u, 0xF0000005u, 0xF000000Eu};
constexpr HUDActionPriority_e kHudPriority = 30;
// Audio status priorities.
constexpr uint32_t kSoundStatusPriority = 7;
constexpr uint32_t kMusicStatusPriority = 20;
// The skip fade and its transition.
constexpr float kSkipFade = 0.25f;
constexpr uint8_t kSkipTransitionKind = 7;
// The objects told to stop their picture-in-picture when a movie starts.
constexpr uint32_t kPiPIdentifier = 56;
// The object type the subtitle manager is found under.
constexpr uint32_t kSubtitleManagerType = 257;
constexpr float kDefaultKept = 1.5f;
constexpr size_t kPathBytes = sizeof(MovieParams{}.szFileName);
constexpr char kPathPrefix[] = "video\\";

// The content of mCurrent when nothing plays. UpdateIdle tests the negative iMovieHandle, both for
// "no current movie" and for "not prepared yet".
PlayMovieData EmptyRequest() {
    PlayMovieData request{};
    request.hRequester = kInvalidGameObjHandle;
    request.fTime = 0.0f;
    request.uiMovieId = kNoMovie;
    request.iMovieHandle = -1;
    for (int32_t& word : request.aiExtra) word = -1;
    return request;
}

// Turns a relative handle such as kGameObjHandle_Self into the real one while still in the
// caller's object; inside the player, the same value would mean the player itself.
GameObjHandle Resolve(GameObjHandle handle) {
    if (handle == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return handle;
    return gpAPIGameObj->GetGameObj(handle, nullptr);
}

int32_t SendToPlayer(uint32_t message, void* data) {
    // Without a player the data stays untouched, so IsMoviePlaying answers false and
    // GetPlayingMovieTime 0 from their starting values.
    if (MoviePlayer::smhMoviePlayerHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(MoviePlayer::smhMoviePlayerHandle, nullptr, message, data);
}

uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

PlayMovieData RequestOf(uint32_t movieId, uint32_t flags, GameObjHandle requester) {
    PlayMovieData request = EmptyRequest();
    request.hRequester = Resolve(requester);
    // Larger ids are clamped before narrowing: 300 becomes 255, no movie, where a plain cast would
    // give movie 44.
    request.uiMovieId = uint8_t(movieId > kNoMovie ? kNoMovie : movieId);
    request.uiFlags = uint8_t(flags);
    return request;
}

}  // namespace

MoviePlayer::MoviePlayer(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mpBlock(nullptr),
      muiBlockSize(0),
      mQueue(),
      mCurrent(EmptyRequest()),
      mInputMask(kNoHandle),
      mBusyFlag(kNoHandle),
      mPauseFlag(kNoHandle),
      mRenderFlag(kNoHandle),
      mSoundStatus(kNoHandle),
      mMusicStatus(kNoHandle),
      mAmbianceStatus(kNoHandle),
      maHudActions{kNoHandle, kNoHandle, kNoHandle, kNoHandle},
      mSkipTimer(0.0f),
      mMusicVolume(1.0f),
      mVOVolume(1.0f),
      mGuardFrames(0),
      mSkipAll(0),
      mSkipped(0),
      mOverlayShown(0),
      mFlushing(0),
      mWindow() {
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    // The first word of the block is its size. A block smaller than kOwnBlockSize is not kept;
    // FindEntry then finds nothing and no movie can be prepared.
    if (block != nullptr && Word(block) >= kOwnBlockSize) {
        mpBlock = block;
        muiBlockSize = Word(block);
    }
    SetStateFn(kState_Idle, UpdateFn(&MoviePlayer::UpdateIdle), StateFn(&MoviePlayer::EnterIdle), nullptr);
    SetStateFn(kState_Preparing, nullptr, StateFn(&MoviePlayer::EnterPreparing), StateFn(&MoviePlayer::ExitPreparing));
    SetStateFn(kState_Playing, UpdateFn(&MoviePlayer::UpdatePlaying), StateFn(&MoviePlayer::EnterPlaying), nullptr);
    SetStateFn(kState_Skipping, UpdateFn(&MoviePlayer::UpdateSkipping), StateFn(&MoviePlayer::EnterSkipping), nullptr);
    SetNextState(kState_Idle);
    mWindow.Init(kWindowCRC);
    if (mWindow.IsValid()) mWindow.SetVisible(false);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x4000);
        // From here on the static requests reach this object; a player built later would take the
        // handle over.
        smhMoviePlayerHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
}

MoviePlayer::~MoviePlayer() {
    ReleaseHeld();
    smhMoviePlayerHandle = kInvalidGameObjHandle;
}

// ---------------------------------------------------------------------------------------------
// Requests.

void MoviePlayer::PlayMovie(uint32_t movieId, uint32_t flags, GameObjHandle requester) {
    PlayMovieData request = RequestOf(movieId, flags, requester);
    SendToPlayer(kMsg_PlayMovie, &request);
}

void MoviePlayer::PlayMovieEx(const PlayMovieData& request) {
    PlayMovieData copy = request;
    copy.hRequester = Resolve(request.hRequester);
    SendToPlayer(kMsg_PlayMovie, &copy);
}

// Prepares a movie ahead of time and leaves it in the queue. A later PlayMovie with kFlag_Queued
// starts it without adding a second request.
void MoviePlayer::PrepareMovie(uint32_t movieId, uint32_t flags, GameObjHandle requester) {
    PlayMovieData request = RequestOf(movieId, flags, requester);
    SendToPlayer(kMsg_PrepareMovie, &request);
}

void MoviePlayer::FlushAllMovies() { SendToPlayer(kMsg_FlushMovies, nullptr); }

bool MoviePlayer::IsMoviePlaying() {
    uint8_t playing = 0;
    SendToPlayer(kMsg_IsMoviePlaying, &playing);
    return playing != 0;
}

float MoviePlayer::GetPlayingMovieTime() {
    float time = 0.0f;
    SendToPlayer(kMsg_GetMovieTime, &time);
    return time;
}

void MoviePlayer::EnableSkipMovie(bool enable) {
    uint32_t flag = enable ? 1 : 0;
    SendToPlayer(kMsg_EnableSkipMovie, &flag);
}

// ---------------------------------------------------------------------------------------------
// Messages and actions.

int32_t MoviePlayer::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_PlayMovie: {
        if (data == nullptr) return 1;
        PlayMovieData request;
        std::memcpy(&request, data, sizeof request);
        VK_LOG("gamemovie", "F%u queue %u", Frame(), request.uiMovieId);
        // kFlag_Queued means an earlier PrepareMovie has put the movie in the queue, so the object
        // only needs waking. Otherwise the request is pushed first, and if the queue is full the
        // state is left alone.
        if ((request.uiFlags & kFlag_Queued) != 0 || AddMovieToQueue(request)) {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(kState_Idle, 0);
        }
        return 1;
    }
    case kMsg_PrepareMovie: {
        if (data == nullptr) return 1;
        PlayMovieData request;
        std::memcpy(&request, data, sizeof request);
        VK_LOG("gamemovie", "F%u queue %u", Frame(), request.uiMovieId);
        // Prepared before it is queued, so that the queued copy carries the movie handle and
        // UpdateIdle can skip that step. The object is not activated here.
        PrepareQueuedMovie(request);
        AddMovieToQueue(request);
        return 1;
    }
    case MovieMessages_e::kMsg_MovieEnded:
        EndMovie(mCurrent);
        return 1;
    case MovieMessages_e::kMsg_MovieReady:
        // A ready message counts only while the player is waiting for one; otherwise it goes on to
        // BaseLogic.
        if (GetNextState(0) != kState_Preparing) break;
        if ((mCurrent.uiFlags & kFlag_NoActions) == 0) SendEntryActions(mCurrent.uiMovieId, kOffEntryPreparedActions);
        SetNextState(kState_Playing, 0);
        return 1;
    case kMsg_FlushMovies:
        // While mFlushing is set, requesters are not told and no entry actions are sent, and
        // StopMovie ends the current movie at once instead of waiting for kMsg_MovieEnded.
        mFlushing = 1;
        StopMovie(true);
        mFlushing = 0;
        return 1;
    case kMsg_EnableSkipMovie: {
        if (GetNextState(0) != kState_Playing) return 1;
        // Missing data counts as disable. The tests of mInputMask below keep a repeated enable
        // from adding a second mask.
        uint32_t enable = 0;
        if (data != nullptr) std::memcpy(&enable, data, sizeof enable);
        if (enable != 0 && mInputMask == kNoHandle) {
            mInputMask = GameStateManager::smInputMask.AddMask(kSkipInputMask, kSkipInputPriority);
        } else if (enable == 0 && mInputMask != kNoHandle) {
            GameStateManager::smInputMask.RemoveMask(mInputMask);
            mInputMask = kNoHandle;
        }
        return 1;
    }
    case kMsg_RespawnReset:
        GameReset();
        return 1;
    case kMsg_IsMoviePlaying:
        if (data != nullptr) {
            // Only the Playing state counts: while preparing, or during the skip fade, the answer
            // is 0.
            const uint8_t playing = GetNextState(0) == kState_Playing ? 1 : 0;
            std::memcpy(data, &playing, sizeof playing);
        }
        return 1;
    case kMsg_GetMovieTime:
        if (data != nullptr) {
            const float time = mCurrent.iMovieHandle >= 0 && gpAPIMovie != nullptr
                                   ? gpAPIMovie->GetMovieTime(uint32_t(mCurrent.iMovieHandle))
                                   : 0.0f;
            std::memcpy(data, &time, sizeof time);
        }
        return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t MoviePlayer::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return BaseLogic::HandleAction(data);
    const uint8_t* action = static_cast<const uint8_t*>(data->pAction);
    const uint32_t id = Word(action + 4);
    if (id != kAction_PlayMovie && id != kAction_PrepareMovie) return BaseLogic::HandleAction(data);
    // The action record: {0, action, 0, movie id, play the prepared movie}.
    const uint32_t movieId = Word(action + 12);
    if (id == kAction_PlayMovie) {
        const uint32_t prepared = Word(action + 16);
        // A nonzero fifth word asks for the movie prepared earlier: {0, kAction_PlayMovie, 0, 7,
        // 1} becomes a request for movie 7 with kFlag_Queued. Requests from actions have no
        // requester to notify.
        PlayMovieData request = RequestOf(movieId, prepared != 0 ? kFlag_Queued : 0, kInvalidGameObjHandle);
        HandleMessage(kMsg_PlayMovie, &request);
    } else {
        PlayMovieData request = RequestOf(movieId, 0, kInvalidGameObjHandle);
        HandleMessage(kMsg_PrepareMovie, &request);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The parameter block.

const MoviePlayer::Entry* MoviePlayer::FindEntry(uint32_t movieId, const uint8_t** entryBytes) const {
    // Returns the first entry with this id, both typed and, through entryBytes, as raw bytes for
    // use with the kOffEntry offsets. The list must lie inside the block before an element is
    // read. On failure entryBytes is not written, so callers set it to null first.
    if (mpBlock == nullptr || muiBlockSize < kOffEntries + 4) return nullptr;
    const uint8_t* end = mpBlock + muiBlockSize;
    const auto* list = reinterpret_cast<const GLArgBlockArray<Entry>*>(mpBlock + kOffEntries);
    if (!list->IsInside(mpBlock, end)) return nullptr;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const uint8_t* e = list->GetElementData(i);
        if (Word(e + kOffEntryMovieId) != movieId) continue;
        *entryBytes = e;
        return reinterpret_cast<const Entry*>(e);
    }
    return nullptr;
}

void MoviePlayer::SendEntryActions(uint32_t movieId, size_t listOffset) {
    // listOffset picks which of the entry's action lists is sent. A movie without an entry, or
    // with an empty list, sends nothing.
    const uint8_t* e = nullptr;
    if (FindEntry(movieId, &e) == nullptr) return;
    const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(e + listOffset);
    if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, mpBlock, mpBlock + muiBlockSize);
}

void MoviePlayer::Notify(GameObjHandle target, uint32_t message, void* data) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(target, nullptr, message, data);
}

// ---------------------------------------------------------------------------------------------
// The queue.

bool MoviePlayer::AddMovieToQueue(const PlayMovieData& request) {
    // A request that finds the queue full is ended at once, so that its requester gets
    // kMsg_MovieEnded instead of waiting for a movie that will not start.
    if (mQueue.Push(request)) return true;
    VK_LOG("gamemovie", "F%u queue full: %u ended", Frame(), request.uiMovieId);
    PlayMovieData ended = request;
    EndMovie(ended);
    return false;
}

bool MoviePlayer::PrepareQueuedMovie(PlayMovieData& request) {
    // Finds the file of the movie, gets a movie handle and asks the movie service to prepare it;
    // on success request.iMovieHandle holds the handle. An id of kMovieCount or more is refused
    // here without an ended message, while the refusals further down go through EndMovie.
    if (request.uiMovieId >= kMovieCount) return false;
    const uint8_t* e = nullptr;
    const char* file = nullptr;
    if (FindEntry(request.uiMovieId, &e) != nullptr) {
        // The file name: inside the block, ending in a zero byte that leaves room for the path
        // prefix in the request's 128 bytes.
        const uint8_t* name = GLArgBlockArray<GLActionArgs>::ResolveSelfOffset(e + kOffEntryFile);
        const uint8_t* end = mpBlock + muiBlockSize;
        // The prefix takes six characters, which leaves 122 bytes: a name of up to 121 characters
        // and its zero byte.
        const size_t room = kPathBytes - (sizeof kPathPrefix - 1);
        if (name >= e && name < end) {
            const void* zero = std::memchr(name, 0, size_t(end - name) < room ? size_t(end - name) : room);
            if (zero != nullptr) file = reinterpret_cast<const char*>(name);
        }
        if (file == nullptr) VK_LOG("gamemovie", "F%u movie %u: file name outside the block", Frame(), request.uiMovieId);
    }
    // A missing entry also leaves file null, so past this point e is known to point to an entry
    // and can be read.
    if (file == nullptr || gpAPIMovie == nullptr) {
        VK_LOG("gamemovie", "F%u refused %u", Frame(), request.uiMovieId);
        EndMovie(request);
        return false;
    }
    MovieParams params;
    params.uiSize = sizeof(MovieParams);
    std::snprintf(params.szFileName, sizeof params.szFileName, "%s%s", kPathPrefix, file);
    params.hOwner = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    params.iSoundtrackStream = 2;
    params.hTexture = 0xFFFFFFFFu;
    const uint32_t subtitle = Word(e + kOffEntrySubtitle);
    params.hSubtitle = subtitle != 0 && subtitle != 0xFFFFFFFFu && gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(subtitle) : 0xFFFFFFFFu;
    params.uiSubtitleArg = 1;
    params.uiFlags = 0;
    params.ucKept = 1;
    params.ucScreen = 0;
    float kept;
    std::memcpy(&kept, e + kOffEntryKept, sizeof kept);
    // An entry value of 0 selects the default of 1.5.
    params.fKept = kept != 0.0f ? kept : kDefaultKept;
    const int32_t handle = gpAPIMovie->GetNewMovieHandle();
    if (handle >= 0) {
        // Stored before preparing, so that if PrepareMovie refuses, EndMovie sees the handle and
        // releases it.
        request.iMovieHandle = handle;
        if (gpAPIMovie->PrepareMovie(uint32_t(handle), params) != 0) {
            VK_LOG("gamemovie", "F%u prepare %u %s", Frame(), request.uiMovieId, params.szFileName);
            return true;
        }
    }
    VK_LOG("gamemovie", "F%u refused %u %s", Frame(), request.uiMovieId, params.szFileName);
    EndMovie(request);
    return false;
}

// ---------------------------------------------------------------------------------------------
// States.

void MoviePlayer::EnterIdle(uint32_t) {
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(false);
}

void MoviePlayer::UpdateIdle(float) {
    // Runs only while no movie is current. A request that cannot be prepared is skipped and the
    // next one is tried, so a single refusal does not hold up the queue. Requests that come from
    // PrepareMovie with a handle are not prepared again.
    while (mCurrent.iMovieHandle < 0 && mQueue.Pop(mCurrent)) {
        if (mCurrent.iMovieHandle < 0 && !PrepareQueuedMovie(mCurrent)) {
            // Pop has written the refused request into mCurrent, so it is cleared before the next
            // one is tried.
            mCurrent = EmptyRequest();
            continue;
        }
        smuiMovieID = mCurrent.uiMovieId;
        // A nonzero duration is taken as the sign that preparing has finished; otherwise the
        // Preparing state waits for kMsg_MovieReady.
        const bool prepared = gpAPIMovie->GetMovieDuration(uint32_t(mCurrent.iMovieHandle)) != 0.0f;
        SetNextState(prepared ? kState_Playing : kState_Preparing);
        return;
    }
    if (mCurrent.iMovieHandle >= 0) return;
    // With nothing left to play, the object goes inactive until the next kMsg_PlayMovie activates
    // it.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // EnterIdle switched stereo off; it comes back on once the queue is empty, except after movie
    // 2.
    if (smuiMovieID != 2 && gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(true);
    VK_LOG("gamemovie", "F%u idle", Frame());
}

void MoviePlayer::EnterPreparing(uint32_t) {
    if (mBusyFlag == kNoHandle) mBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Movie);
}

void MoviePlayer::ExitPreparing(uint32_t next) {
    // Going on to Playing, the busy flag is kept so that there is no gap between the two states;
    // on the way to another state it is given back here.
    if (next != kState_Playing && mBusyFlag != kNoHandle) {
        GameStateManager::RemoveBusyFlag(mBusyFlag);
        mBusyFlag = kNoHandle;
    }
}

void MoviePlayer::EnterPlaying(uint32_t) {
    const uint32_t handle = uint32_t(mCurrent.iMovieHandle);
    const float duration = gpAPIMovie != nullptr ? gpAPIMovie->GetMovieDuration(handle) : 0.0f;
    VK_LOG("gamemovie", "F%u start %u (%.2f s)", Frame(), mCurrent.uiMovieId, double(duration));
    if (gpAPILogic != nullptr) {
        GetObjParams query;
        query.muiFlags = 0x1 | kGetObj_Identifier;
        query.muiIdentifier = kPiPIdentifier;
        gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_PiPStop, nullptr);
    }
    MovieStartedData started{mCurrent.uiMovieId, duration};
    Notify(mCurrent.hRequester, GameMessages::kMsg_MovieStarted, &started);
    Notify(PlayerData::GetObjControlled(), GameMessages::kMsg_MovieStarted, nullptr);

    if (mRenderFlag == kNoHandle) mRenderFlag = GameStateManager::smDisableRenderFlag.AddFlag(0);
    for (uint32_t i = 0; i < 4; ++i) {
        if (maHudActions[i] == kNoHandle) maHudActions[i] = HUDManager::AddForceHUDAction(kHiddenLayers[i], kHUDForce_Hide, kHudPriority);
        // When no room was left for the action there is nothing to remove later, so the slot is
        // marked as not taken and ReleaseHeld passes over it.
        if (maHudActions[i] == kHUDForceActionFull) maHudActions[i] = kNoHandle;
    }
    // With kFlag_KeepGameState no audio status is added and the game is not paused; the hidden HUD
    // layers and the render flag above apply either way.
    if ((mCurrent.uiFlags & kFlag_KeepGameState) == 0) {
        if (mSoundStatus == kNoHandle) {
            AudioManagerSoundStatusData sound;
            sound.uiMode = AudioManagerSoundStatusData::kPausedAll;
            sound.fFadeTime = 0.3f;
            sound.fVolume = 1.0f;
            mSoundStatus = AudioManager::AddSoundStatus(sound, kSoundStatusPriority);
        }
        AudioManagerMusicStatusData pause;
        pause.uiKind = AudioManagerMusicStatusData::kPause;
        pause.fFadeIn = 0.3f;
        pause.fFadeOut = 0.3f;
        pause.bUseOwnFadeIn = 1;
        if (mMusicStatus == kNoHandle) mMusicStatus = AudioManager::AddMusicStatus(pause, kMusicStatusPriority);
        if (mAmbianceStatus == kNoHandle) mAmbianceStatus = AudioManager::AddAmbianceStatus(pause, kMusicStatusPriority);
        if (mBusyFlag == kNoHandle) mBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Movie);
        if (mPauseFlag == kNoHandle) mPauseFlag = GameStateManager::AddPauseFlag(kPauseFlag_Movie);
    }
    // The background volume follows the louder of the user's music and effects settings: 0.4 and
    // 0.7 give 0.7. Both volumes are kept in members because UpdateSkipping fades down from them.
    mMusicVolume = AudioManager::smfUserMusicVolume > AudioManager::smfUserSFXVolume ? AudioManager::smfUserMusicVolume
                                                                                     : AudioManager::smfUserSFXVolume;
    mVOVolume = AudioManager::smfUserVOVolume;
    if (gpAPIMovie != nullptr) {
        gpAPIMovie->SetBackgroundVolume(handle, mMusicVolume);
        gpAPIMovie->SetSoundtrackVolume(handle, mVOVolume);
    }
    // A movie with kFlag_NoSkip starts without the mask, but kMsg_EnableSkipMovie can still add it
    // while the movie plays.
    if ((mCurrent.uiFlags & kFlag_NoSkip) == 0 && mInputMask == kNoHandle) {
        mInputMask = GameStateManager::smInputMask.AddMask(kSkipInputMask, kSkipInputPriority);
    }
    if (mWindow.IsValid()) mWindow.SetVisible(true);
    // Started only after the volumes are set and the window is shown, so both are in place from
    // the beginning of the movie.
    if (gpAPIMovie != nullptr) gpAPIMovie->PlayPreparedMovie(handle);
    if ((mCurrent.uiFlags & kFlag_NoActions) == 0) SendEntryActions(mCurrent.uiMovieId, kOffEntryPlayActions);
    mGuardFrames = kGuardFrames;
    mSkipAll = mSkipped = mOverlayShown = 0;
}

void MoviePlayer::UpdatePlaying(float) {
    // Counted in updates: the first ten return here, before the overlay and the skip inputs are
    // looked at.
    if (mGuardFrames > 0) {
        --mGuardFrames;
        return;
    }
    if (mCurrent.iMovieHandle < 0 || gpAPIMovie == nullptr) return;
    const uint32_t handle = uint32_t(mCurrent.iMovieHandle);
    // A request with fTime = 2.0 leaves the overlay and the skip inputs unread until the movie
    // time reaches 2.0. RequestOf leaves it at 0, which holds nothing back.
    if (gpAPIMovie->GetMovieTime(handle) < mCurrent.fTime) return;
    const uint8_t overlay = GameStateManagerVK3380::IsConsoleOverlayShow() ? 1 : 0;
    // Pause and resume are sent only when the overlay state changes, not on each update.
    if (overlay != mOverlayShown) {
        mOverlayShown = overlay;
        if (overlay != 0) {
            gpAPIMovie->PauseMovie(handle);
        } else {
            gpAPIMovie->UnPauseMovie(handle);
        }
    }
    if (gpAPIInput == nullptr) return;
    // Tested first, so skipping one movie wins when both inputs go down together.
    if (gpAPIInput->IsInputDown(kInputSkipOne, kSkipInputMask)) {
        mSkipAll = 0;
        VK_LOG("gamemovie", "F%u skip one", Frame());
        SetNextState(kState_Skipping, 0);
    } else if (gpAPIInput->IsInputDown(kInputSkipAll, kSkipInputMask)) {
        mSkipAll = 1;
        VK_LOG("gamemovie", "F%u skip all", Frame());
        SetNextState(kState_Skipping, 0);
    }
}

void MoviePlayer::EnterSkipping(uint32_t) {
    HUDTransitionScreenData transition;
    transition.fFadeIn = 0.25f;
    transition.fHold = 0.1f;
    transition.fFadeOut = 0.5f;
    transition.fElapsed = transition.fRed = transition.fGreen = transition.fBlue = 0.0f;
    transition.fAlpha = 1.0f;
    transition.hRequester = kInvalidGameObjHandle;
    transition.uiKind = kSkipTransitionKind;
    HUDManager::ShowTransitionScreen(true, &transition);
    // The sound fade lasts as long as the fade-in of the transition, 0.25, so the two have to be
    // changed together.
    mSkipTimer = kSkipFade;
    mSkipped = 1;
}

void MoviePlayer::UpdateSkipping(float dt) {
    // The stop happens once: the movie's end comes back from the movie service afterwards.
    const bool fading = mSkipTimer > 0.0f;
    // The timer runs on below zero: 0.01 less a dt of 0.02 leaves -0.01 and stops the movie, and
    // the next update starts below zero and does nothing.
    mSkipTimer -= dt;
    if (mSkipTimer <= 0.0f) {
        if (fading) StopMovie(mSkipAll != 0);
        return;
    }
    if (mCurrent.iMovieHandle < 0 || gpAPIMovie == nullptr) return;
    const uint32_t handle = uint32_t(mCurrent.iMovieHandle);
    if (!gpAPIMovie->IsMoviePlaying(handle)) return;
    // The 4.0 is 1 / kSkipFade, so the factor falls from 1 to 0: with 0.125 left, the volume is
    // halved. A different fade time needs a different factor.
    gpAPIMovie->SetBackgroundVolume(handle, mMusicVolume * 4.0f * mSkipTimer);
    gpAPIMovie->SetSoundtrackVolume(handle, mVOVolume * 4.0f * mSkipTimer);
}

// ---------------------------------------------------------------------------------------------
// Stopping and ending.

void MoviePlayer::StopMovie(bool all) {
    // Counts the movies still to stop. 1 covers the current movie, or the next queued one when
    // none is current; -1 counts away from 0, so the loop below runs until the queue is empty.
    int32_t n = all ? -1 : 1;
    if (mCurrent.uiMovieId != kNoMovie) {
        if (mCurrent.iMovieHandle >= 0 && gpAPIMovie != nullptr) gpAPIMovie->StopMovie(uint32_t(mCurrent.iMovieHandle));
        --n;
        // Outside a flush the current movie is only told to stop and stays in mCurrent; EndMovie
        // runs when kMsg_MovieEnded arrives.
        if (mFlushing != 0) {
            EndMovie(mCurrent);
        } else if ((mCurrent.uiFlags & kFlag_NoActions) == 0) {
            SendEntryActions(mCurrent.uiMovieId, kOffEntryStopActions);
        }
    }
    PlayMovieData popped;
    while (n != 0 && mQueue.Pop(popped)) {
        EndMovie(popped);
        --n;
        if (mFlushing == 0 && (mCurrent.uiFlags & kFlag_NoActions) == 0) SendEntryActions(popped.uiMovieId, kOffEntryStopActions);
    }
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle subtitles = gpAPIGameObj->FindGameObjFromCRC(kSubtitleManagerType, kSubtitleManagerCRC);
        Notify(subtitles, kMsg_ClearSubtitles, nullptr);
    }
}

void MoviePlayer::EndMovie(PlayMovieData& request) {
    // A flush keeps the end from the requester, but the controlled object is told either way.
    if (mFlushing == 0) {
        MovieEndedData ended{request.uiMovieId, mSkipped};
        Notify(request.hRequester, GameMessages::kMsg_MovieEnded, &ended);
    }
    Notify(PlayerData::GetObjControlled(), GameMessages::kMsg_MovieEnded, nullptr);
    const uint8_t* e = nullptr;
    if (FindEntry(mCurrent.uiMovieId, &e) == nullptr && request.iMovieHandle < 0) return;
    if (e != nullptr && mFlushing == 0 && (mCurrent.uiFlags & kFlag_NoActions) == 0) {
        SendEntryActions(mCurrent.uiMovieId, kOffEntryEndActions);
    }
    // Without a movie handle there is nothing to release. The holds and the state are left alone,
    // since they may belong to the movie now playing.
    if (request.iMovieHandle < 0) return;
    VK_LOG("gamemovie", "F%u end %u skipped %u", Frame(), request.uiMovieId, mSkipped);
    ReleaseHeld();
    if (gpAPIMovie != nullptr) gpAPIMovie->ReleaseMovieHandle(uint32_t(request.iMovieHandle));
    // request can be mCurrent itself, and clearing it is what lets UpdateIdle take the next movie.
    // The handle has to be released first, because clearing overwrites it.
    request = EmptyRequest();
    SetNextState(kState_Idle, 0);
}

// Gives back the handles of the queued movies and the current one without ended messages or
// actions. Setting the current handle to -1 lets UpdateIdle take a new request.
void MoviePlayer::GameReset() {
    PlayMovieData popped;
    while (mQueue.Pop(popped)) {
        if (popped.iMovieHandle >= 0 && gpAPIMovie != nullptr) gpAPIMovie->ReleaseMovieHandle(uint32_t(popped.iMovieHandle));
    }
    if (mCurrent.iMovieHandle >= 0 && gpAPIMovie != nullptr) {
        gpAPIMovie->ReleaseMovieHandle(uint32_t(mCurrent.iMovieHandle));
        mCurrent.iMovieHandle = -1;
    }
}

// Gives back whatever EnterPreparing, EnterPlaying or kMsg_EnableSkipMovie took. The members
// return to kNoHandle, so a second call, such as the destructor's after EndMovie, finds nothing to
// remove.
void MoviePlayer::ReleaseHeld() {
    if (mSoundStatus != kNoHandle) AudioManager::RemoveSoundStatus(mSoundStatus);
    if (mMusicStatus != kNoHandle) AudioManager::RemoveMusicStatus(mMusicStatus);
    if (mAmbianceStatus != kNoHandle) AudioManager::RemoveAmbianceStatus(mAmbianceStatus);
    mSoundStatus = mMusicStatus = mAmbianceStatus = kNoHandle;
    if (mWindow.IsValid()) mWindow.SetVisible(false);
    if (mInputMask != kNoHandle) GameStateManager::smInputMask.RemoveMask(mInputMask);
    if (mBusyFlag != kNoHandle) GameStateManager::RemoveBusyFlag(mBusyFlag);
    if (mPauseFlag != kNoHandle) GameStateManager::RemovePauseFlag(mPauseFlag);
    if (mRenderFlag != kNoHandle) GameStateManager::smDisableRenderFlag.RemoveFlag(mRenderFlag);
    mInputMask = mBusyFlag = mPauseFlag = mRenderFlag = kNoHandle;
    for (uint32_t i = 0; i < 4; ++i) {
        // An action is removed from the layer it was added to, so index i must stand for the same
        // layer here as in EnterPlaying.
        if (maHudActions[i] != kNoHandle) HUDManager::RemoveForceHUDAction(kHiddenLayers[i], maHudActions[i]);
        maHudActions[i] = kNoHandle;
    }
}
