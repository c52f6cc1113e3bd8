// SDL2 (the desktop window and audio device), opened at the first window or audio device rather
// than linked: the SDL2 functions the platform calls, as one table.
#pragma once

#if VK_HAVE_SDL2
#include <SDL.h>

#include "Platform/Os/DynLib.h"

namespace platform {

#define VK_SDL_FUNCTIONS(X) \
    X(SDL_Init) \
    X(SDL_InitSubSystem) \
    X(SDL_Quit) \
    X(SDL_QuitSubSystem) \
    X(SDL_WasInit) \
    X(SDL_GetError) \
    X(SDL_SetHint) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) \
    X(SDL_SetWindowTitle) \
    X(SDL_CreateRenderer) \
    X(SDL_DestroyRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_DestroyTexture) \
    X(SDL_QueryTexture) \
    X(SDL_UpdateTexture) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderPresent) \
    X(SDL_PollEvent) \
    X(SDL_GetKeyboardState) \
    X(SDL_GetMouseState) \
    X(SDL_NumJoysticks) \
    X(SDL_IsGameController) \
    X(SDL_GameControllerOpen) \
    X(SDL_GameControllerClose) \
    X(SDL_GameControllerGetButton) \
    X(SDL_GameControllerGetAxis) \
    X(SDL_GetCurrentAudioDriver) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_CloseAudioDevice)

struct SdlApi {
    VK_SDL_FUNCTIONS(VK_DYNLIB_MEMBER)
};

// The SDL2 functions, or null when the library cannot be loaded (said once on the "platform"
// channel). Any thread.
const SdlApi* SdlLoad();

// The library's name, for messages.
const char* SdlSoname();

}  // namespace platform
#endif
