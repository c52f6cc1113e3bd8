// The game's movie player.
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIMovie.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

GL_LOGIC_FACTORY(MoviePlayer)

GameObjHandle MoviePlayer::smhMoviePlayerHandle = kInvalidGameObjHandle;
uint8_t MoviePlayer::smuiMovieID = 255;

namespace {

constexpr uint8_t kNoMovie = 255;
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// The input mask that lets the skip inputs through, and its priority.
constexpr uint32_t kSkipInputMask = 2;
constexpr uint32_t kSkipInputPriority = 4;
// The logic inputs that skip a movie: 3 (B or START) and 9 (A).
constexpr uint32_t kSkipInputs[] = {3, 9};

// The movie files of the game's ids, under "video\" in the game ROM: 0 to 2 the opening logos.
constexpr const char* kMovieFiles[MoviePlayer::kMovieCount] = {
    "Logo0",   "Logo1",   "Logo2",   "Movie03", "Movie04", "Movie05", "Movie06",
    "Movie07", "Movie08", "Movie09", "Movie10", "Movie11", "Movie12",
};

PlayMovieData EmptyRequest() {
    PlayMovieData request{};
    request.hRequester = kInvalidGameObjHandle;
    request.fTime = 0.0f;
    request.uiMovieId = kNoMovie;
    request.iMovieHandle = -1;
    for (int32_t& word : request.aiExtra) word = -1;
    return request;
}

GameObjHandle Resolve(GameObjHandle handle) {
    if (handle == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return handle;
    return gpAPIGameObj->GetGameObj(handle, nullptr);
}

void SendToPlayer(uint32_t message, void* data) {
    if (MoviePlayer::smhMoviePlayerHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(MoviePlayer::smhMoviePlayerHandle, nullptr, message, data);
}

}  // namespace

MoviePlayer::MoviePlayer(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mQueue{},
      muiQueueHead(0),
      muiQueueCount(0),
      mCurrent(EmptyRequest()),
      muiBusyFlag(kNoHandle),
      muiPauseFlag(kNoHandle),
      muiRenderFlag(kNoHandle),
      muiInputMask(kNoHandle),
      mbSkipped(0) {
    SetStateFn(kState_Idle, UpdateFn(&MoviePlayer::UpdateIdle), nullptr, nullptr);
    SetStateFn(kState_Preparing, nullptr, StateFn(&MoviePlayer::EnterPreparing), StateFn(&MoviePlayer::ExitPreparing));
    SetStateFn(kState_Playing, UpdateFn(&MoviePlayer::UpdatePlaying), StateFn(&MoviePlayer::EnterPlaying), nullptr);
    SetNextState(kState_Idle);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        smhMoviePlayerHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
}

MoviePlayer::~MoviePlayer() {
    ReleaseHeld();
    smhMoviePlayerHandle = kInvalidGameObjHandle;
}

const char* MoviePlayer::MovieFile(uint32_t movieId) { return movieId < kMovieCount ? kMovieFiles[movieId] : nullptr; }

void MoviePlayer::PlayMovie(uint32_t movieId, uint32_t flags, GameObjHandle requester) {
    PlayMovieData request = EmptyRequest();
    request.hRequester = requester;
    request.uiMovieId = uint8_t(movieId > kNoMovie ? kNoMovie : movieId);
    request.uiFlags = uint8_t(flags);
    PlayMovieEx(request);
}

void MoviePlayer::PlayMovieEx(const PlayMovieData& request) {
    PlayMovieData copy = request;
    copy.hRequester = Resolve(request.hRequester);
    SendToPlayer(kMsg_PlayMovie, &copy);
}

void MoviePlayer::EnableSkipMovie(bool enable) {
    uint32_t flag = enable ? 1 : 0;
    SendToPlayer(kMsg_EnableSkipMovie, &flag);
}

int32_t MoviePlayer::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_PlayMovie) {
        if (data == nullptr) return 1;
        PlayMovieData request{};
        std::memcpy(&request, data, sizeof request);
        if ((request.uiFlags & kFlag_Queued) != 0 || AddMovieToQueue(request)) {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(kState_Idle, 0);
        }
        return 1;
    }
    if (message == MovieMessages_e::kMsg_MovieEnded) {
        EndMovie(mCurrent);
        return 1;
    }
    if (message == MovieMessages_e::kMsg_MovieReady && GetNextState(0) == kState_Preparing) {
        SetNextState(kState_Playing, 0);
        return 1;
    }
    if (message == kMsg_EnableSkipMovie) {
        if (GetNextState(0) != kState_Playing) return 1;
        uint32_t enable = 0;
        if (data != nullptr) std::memcpy(&enable, data, sizeof enable);
        if (enable != 0 && muiInputMask == kNoHandle) {
            muiInputMask = GameStateManager::smInputMask.AddMask(kSkipInputMask, kSkipInputPriority);
        } else if (enable == 0 && muiInputMask != kNoHandle) {
            GameStateManager::smInputMask.RemoveMask(muiInputMask);
            muiInputMask = kNoHandle;
        }
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

bool MoviePlayer::AddMovieToQueue(const PlayMovieData& request) {
    if (muiQueueCount >= kQueueSize) {
        PlayMovieData ended = request;
        EndMovie(ended);
        return false;
    }
    mQueue[(muiQueueHead + muiQueueCount++) % kQueueSize] = request;
    return true;
}

bool MoviePlayer::PrepareQueuedMovie(PlayMovieData& request) {
    const char* file = MovieFile(request.uiMovieId);
    if (file == nullptr || gpAPIMovie == nullptr) {
        VK_LOG("logic", "MoviePlayer: no movie of id %u", request.uiMovieId);
        EndMovie(request);
        return false;
    }
    MovieParams params;
    std::snprintf(params.szFileName, sizeof params.szFileName, "video\\%s", file);
    params.hOwner = kGameObjHandle_Self;
    const int32_t handle = gpAPIMovie->GetNewMovieHandle();
    if (handle >= 0) {
        request.iMovieHandle = handle;
        if (gpAPIMovie->PrepareMovie(uint32_t(handle), params) != 0) return true;
    }
    VK_LOG("logic", "MoviePlayer: movie %u (%s) refused", request.uiMovieId, params.szFileName);
    EndMovie(request);
    return false;
}

void MoviePlayer::UpdateIdle(float) {
    while (mCurrent.iMovieHandle < 0 && muiQueueCount > 0) {
        mCurrent = mQueue[muiQueueHead];
        muiQueueHead = (muiQueueHead + 1) % kQueueSize;
        --muiQueueCount;
        mbSkipped = 0;
        if (mCurrent.iMovieHandle < 0 && !PrepareQueuedMovie(mCurrent)) continue;
        smuiMovieID = mCurrent.uiMovieId;
        const bool prepared = gpAPIMovie->GetMovieDuration(uint32_t(mCurrent.iMovieHandle)) != 0.0f;
        SetNextState(prepared ? kState_Playing : kState_Preparing);
        return;
    }
    if (mCurrent.iMovieHandle < 0 && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void MoviePlayer::EnterPreparing(uint32_t) {
    if (muiBusyFlag == kNoHandle) muiBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Movie);
}

void MoviePlayer::ExitPreparing(uint32_t next) {
    if (next != kState_Playing && muiBusyFlag != kNoHandle) {
        GameStateManager::RemoveBusyFlag(muiBusyFlag);
        muiBusyFlag = kNoHandle;
    }
}

void MoviePlayer::EnterPlaying(uint32_t) {
    const uint32_t handle = uint32_t(mCurrent.iMovieHandle);
    if (mCurrent.hRequester != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        MovieStartedData started{mCurrent.uiMovieId, gpAPIMovie->GetMovieDuration(handle)};
        gpAPILogic->SendMessage(mCurrent.hRequester, nullptr, GameMessages::kMsg_MovieStarted, &started);
    }
    if (muiRenderFlag == kNoHandle) muiRenderFlag = GameStateManager::smDisableRenderFlag.AddFlag(0);
    if ((mCurrent.uiFlags & kFlag_KeepGameState) == 0) {
        if (muiBusyFlag == kNoHandle) muiBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Movie);
        if (muiPauseFlag == kNoHandle) muiPauseFlag = GameStateManager::AddPauseFlag(kPauseFlag_Movie);
    }
    if ((mCurrent.uiFlags & kFlag_NoSkip) == 0 && muiInputMask == kNoHandle) {
        muiInputMask = GameStateManager::smInputMask.AddMask(kSkipInputMask, kSkipInputPriority);
    }
    gpAPIMovie->PlayPreparedMovie(handle);
}

// While skipping is allowed (the skip mask held), a skip input stops the movie; the movie
// service then ends it and the requester hears it was skipped.
void MoviePlayer::UpdatePlaying(float) {
    if (muiInputMask == kNoHandle || mbSkipped != 0 || mCurrent.iMovieHandle < 0 || gpAPIMovie == nullptr) return;
    for (uint32_t input : kSkipInputs) {
        if (!InputManager::GetInputDown(1, input)) continue;
        mbSkipped = 1;
        VK_LOG("logic", "MoviePlayer: movie %u skipped", mCurrent.uiMovieId);
        gpAPIMovie->StopMovie(uint32_t(mCurrent.iMovieHandle));
        return;
    }
}

void MoviePlayer::EndMovie(PlayMovieData& request) {
    if (request.hRequester != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        MovieEndedData ended{request.uiMovieId, mbSkipped};
        gpAPILogic->SendMessage(request.hRequester, nullptr, GameMessages::kMsg_MovieEnded, &ended);
    }
    if (request.iMovieHandle < 0) return;
    ReleaseHeld();
    if (gpAPIMovie != nullptr) gpAPIMovie->ReleaseMovieHandle(uint32_t(request.iMovieHandle));
    request = EmptyRequest();
    SetNextState(kState_Idle, 0);
}

void MoviePlayer::ReleaseHeld() {
    if (muiInputMask != kNoHandle) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (muiBusyFlag != kNoHandle) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    if (muiPauseFlag != kNoHandle) GameStateManager::RemovePauseFlag(muiPauseFlag);
    if (muiRenderFlag != kNoHandle) GameStateManager::smDisableRenderFlag.RemoveFlag(muiRenderFlag);
    muiInputMask = muiBusyFlag = muiPauseFlag = muiRenderFlag = kNoHandle;
}
