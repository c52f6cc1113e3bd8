// The demo movie logic: game code that reaches the movie player through gpAPIMovie only.
#include "GameAssets/Showcase/DemoMovieLogic.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Screens.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Carries one movie from request to release, with the work split between the per-frame update and
// the message handler. Update takes the handle and asks for preparation, the ready message starts
// playback, and an ended or failed message only sets a flag that a later update acts on. Handle
// and flags are shared by both paths, and each object makes a single attempt.
GL_LOGIC_FACTORY(DemoMovieLogic)

DemoMovieLogic::DemoMovieLogic(void* paramData) : BaseObject(1, paramData, false) {
    SetStateFn(0, UpdateFn(&DemoMovieLogic::Update), nullptr, nullptr);
    SetNextState(0);
}

int32_t DemoMovieLogic::HandleMessage(uint32_t message, void* data) {
    uint32_t handle = 0xFFFFFFFFu;
    // The message data starts with the movie handle; without data the handle stays 0xFFFFFFFF and
    // is logged as such.
    if (data) std::memcpy(&handle, data, sizeof handle);
    switch (message) {
    case kMsg_MovieReady:
    case kMsg_MovieStarted:
    case kMsg_MovieFailed:
    case kMsg_MovieEnded:
        VK_LOG("movie", "DemoMovieLogic: message %u for movie %u at frame %u", message, handle,
               gpAPIEngine ? gpAPIEngine->GetFrameCount() : 0u);
        if (message == kMsg_MovieReady && gpAPIMovie) gpAPIMovie->PlayPreparedMovie(handle);
        if (message == kMsg_MovieEnded || message == kMsg_MovieFailed) mbEnded = true;
        return 1;
    default:
        return 0;
    }
}

void DemoMovieLogic::Update(float) {
    if (!gpAPIMovie || !gpAPIEngine) return;
    if (!mbStarted && gpAPIEngine->GetFrameCount() >= kStartFrame) {
        // Set before the handle is requested, so when none is free the attempt is not repeated on
        // later frames.
        mbStarted = true;
        const int32_t handle = gpAPIMovie->GetNewMovieHandle();
        if (handle < 0) {
            VK_LOG("movie", "DemoMovieLogic: no movie handle free");
            return;
        }
        muiHandle = uint32_t(handle);
        MovieParams params;
        std::snprintf(params.szFileName, sizeof params.szFileName, "DemoMovie");
        params.hOwner = kGameObjHandle_Self;
        params.ucScreen = kScreen_Lower;
        gpAPIMovie->PrepareMovie(muiHandle, params);
        VK_LOG("movie", "DemoMovieLogic: prepares DemoMovie as movie %u", muiHandle);
    }
    // mbEnded stays true after the release, so clearing muiHandle below is what keeps the handle
    // from being released again on the next update.
    if (mbEnded && muiHandle != 0xFFFFFFFFu && !gpAPIMovie->IsMoviePlaying(muiHandle)) {
        gpAPIMovie->ReleaseMovieHandle(muiHandle);
        muiHandle = 0xFFFFFFFFu;
    }
}
