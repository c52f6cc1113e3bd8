// The start-up level's control.
#include "GameAssets/GameLogic/Common/Misc/StartupControlVK3380.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs the start-up sequence: logo movies play while the front screen loads, then the front screen
// and HUD are activated and the object kills itself. The movie state waits for a counter that
// EnterMovies raises and movie-ended messages lower; the loading state then waits for both front
// screen packages. Music, sound and input overrides are held by handle, with kNone meaning not
// held, and whatever is still held is released in the destructor.
constexpr uint32_t kStartupObjType = 257;
constexpr uint32_t kStartupCueType = 12;
constexpr uint32_t kStartupLogoInputMask = 1;
constexpr uint32_t kStartupLogoInputPriority = 3;
constexpr uint32_t kStartupMusicPriority = 20;
constexpr uint32_t kStartupSoundPriority = 5;
constexpr uint32_t kStartupMoviePlayFlags = 1;
// Movie ids in the order they are requested. MovieEnded recognises the first ending by a pending
// count of 3, so the length of this list and that test must change together.
constexpr uint32_t kStartupLogoMovies[] = {1, 0, 2};

// {no listener, no query, no loading screen and the render mask left alone, no wait, priority 2}.
LevelActivationData StartupKeepRenderMask() {
    LevelActivationData data;
    data.uiFlags = LevelManager::kFlag_KeepRenderMask;
    return data;
}

}  // namespace

StartupControlVK3380::StartupControlVK3380(void* paramData)
    : BaseLogic(kStateCount, paramData),
      muiMusicStatusHandle(kNone),
      muiSoundStatusHandle(kNone),
      muiMoviesPending(0),
      muiInputMaskHandle(kNone),
      muiSavedPausableMask(0),
      muiJingleHandle(kNone) {
    // Only the movie and loading states get functions; the work on the way to kState_Done is done
    // by ExitLoading.
    SetStateFn(kState_Movies, UpdateFn(&StartupControlVK3380::UpdateMovies), StateFn(&StartupControlVK3380::EnterMovies),
               nullptr);
    SetStateFn(kState_Loading, UpdateFn(&StartupControlVK3380::UpdateLoading),
               StateFn(&StartupControlVK3380::EnterLoading), StateFn(&StartupControlVK3380::ExitLoading));
    SetNextState(kState_Movies);
}

StartupControlVK3380::~StartupControlVK3380() {
    if (muiMusicStatusHandle != kNone) AudioManager::RemoveMusicStatus(muiMusicStatusHandle);
    if (muiSoundStatusHandle != kNone) AudioManager::RemoveSoundStatus(muiSoundStatusHandle);
    // UpdateMovies normally lifts the input mask; this covers an object destroyed while logos are
    // still playing.
    if (muiInputMaskHandle != kNone) GameStateManager::smInputMask.RemoveMask(muiInputMaskHandle);
    muiMusicStatusHandle = muiSoundStatusHandle = muiInputMaskHandle = kNone;
}

void StartupControlVK3380::PostInit() {
    BaseLogic::PostInit();
    // The kNone test keeps a repeated PostInit from adding a second status whose predecessor's
    // handle would be lost.
    if (muiMusicStatusHandle == kNone) {
        AudioManagerMusicStatusData music;
        music.uiKind = AudioManagerMusicStatusData::kStop;
        music.fFadeIn = 0.1f;
        music.fFadeOut = 0.1f;
        music.bUseOwnFadeIn = 0;
        const uint32_t handle = AudioManager::AddMusicStatus(music, kStartupMusicPriority);
        // A full priority stack leaves the handle at kNone, so the destructor does not try to
        // remove a status that was never added.
        if (handle != kPriorityHelperFull) muiMusicStatusHandle = handle;
    }
    if (muiSoundStatusHandle == kNone) {
        AudioManagerSoundStatusData sound;
        sound.uiMode = AudioManagerSoundStatusData::kSilenceCategories;
        sound.fFadeTime = 0.3f;
        sound.fVolume = 1.0f;
        sound.auiCategoryCRCs[0] = kSoundSnapshotCRC;
        sound.uiCategoryCount = 1;
        const uint32_t handle = AudioManager::AddSoundStatus(sound, kStartupSoundPriority);
        if (handle != kPriorityHelperFull) muiSoundStatusHandle = handle;
    }
}

bool StartupControlVK3380::FrontScreenLoaded() {
    // Both packages must be loaded, because ExitLoading activates the front screen as soon as this
    // holds.
    return gpAPIPackage != nullptr && LevelManager::IsWorldLoaded(kFrontScreenDataPackage) &&
           LevelManager::IsWorldLoaded(kFrontScreenPackage);
}

void StartupControlVK3380::EnterMovies(uint32_t) {
    if (muiInputMaskHandle == kNone) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kStartupLogoInputMask, kStartupLogoInputPriority);
        if (handle != kPriorityHelperFull) muiInputMaskHandle = handle;
    }
    // The front screen loads while the logos play.
    LevelManager::LoadLevelNoLoadingScreen(kFrontScreenDataPackage, nullptr);
    LevelManager::LoadLevelNoLoadingScreen(kFrontScreenPackage, nullptr);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    for (uint32_t movie : kStartupLogoMovies) {
        // Counted before the request, so an ending reported from inside PlayMovie would still find
        // its movie in the count.
        ++muiMoviesPending;
        MoviePlayer::PlayMovie(movie, kStartupMoviePlayFlags, self);
    }
}

void StartupControlVK3380::UpdateMovies(float) {
    // The input mask stays on until the last logo has ended, then goes before the loading state
    // begins.
    if (muiMoviesPending != 0) return;
    if (muiInputMaskHandle != kNone) GameStateManager::smInputMask.RemoveMask(muiInputMaskHandle);
    muiInputMaskHandle = kNone;
    SetNextState(kState_Loading);
}

void StartupControlVK3380::MovieEnded(const void* data) {
    // Zeroed first, so a message without data counts as a movie that was not skipped.
    MovieEndedData ended{};
    if (data != nullptr) std::memcpy(&ended, data, sizeof ended);
    // The first logo has ended: the jingle starts at its object.
    if (muiMoviesPending == 3 && gpAPIAudio != nullptr && gpAPIGameObj != nullptr && gpAPIResource != nullptr) {
        PlayCueExParams cue;
        cue.uiSize = 0x40;
        cue.hObject = gpAPIGameObj->FindGameObjFromCRC(kStartupObjType, kJingleObjectCRC);
        cue.pObject = nullptr;
        cue.hCue = gpAPIResource->FindResourceFromCRC(kStartupCueType, kJingleCueCRC);
        cue.uiBone = 0xFF;
        cue.uiVoiceParameter = 0xFFFFFFFFu;
        cue.fFurther = 1.0f;
        cue.uiFlags = 0;
        cue.fVolume = 1.0f;
        cue.fPitch = 0.0f;
        cue.hNotify = kInvalidGameObjHandle;
        cue.pNotify = nullptr;
        cue.hCurve = kInvalidResourceHandle;
        cue.hMovie = 0xFFFFFFFFu;
        cue.hMovieCategory = kInvalidResourceHandle;
        cue.uiListener = 0xFFFFFFFFu;
        const AudioHandle jingle = gpAPIAudio->PlayCueEx(cue);
        // A failed start is stored as kNone, which keeps the stop below from using an invalid
        // handle.
        muiJingleHandle = jingle != kInvalidAudioHandle ? uint32_t(jingle) : kNone;
        VK_LOG("game", "start-up: jingle %s", muiJingleHandle != kNone ? "plays" : "not found");
    }
    // The guard stops an extra message from wrapping the unsigned count. The three endings take it
    // 3, 2, 1, 0: skipping the first logo leaves 2 and the jingle plays on, while skipping the
    // second leaves 1 and stops it.
    if (muiMoviesPending > 0) --muiMoviesPending;
    // A logo skipped with at most one left stops the jingle.
    if (ended.uiSkipped != 0 && muiMoviesPending <= 1 && muiJingleHandle != kNone && gpAPIAudio != nullptr) {
        gpAPIAudio->StopHandle(AudioHandle(muiJingleHandle), 3);
        VK_LOG("game", "start-up: jingle stopped (movie %u skipped)", ended.uiMovieId);
        muiJingleHandle = kNone;
    }
}

int32_t StartupControlVK3380::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_MovieEnded) {
        MovieEnded(data);
    } else if (message == GameMessages::kMsg_MovieStarted && data != nullptr) {
        uint32_t movie = kNone;
        std::memcpy(&movie, data, sizeof movie);
        // Movie 0 is the second logo in the list; its start is the cue to drop the start-up
        // package. The message still goes on to BaseLogic afterwards, as every message does.
        if (movie == 0) LevelManager::KillLevel(kStartupPackage);
    }
    return BaseLogic::HandleMessage(message, data);
}

void StartupControlVK3380::EnterLoading(uint32_t) {
    if (gpAPIGameObj != nullptr) {
        // Saved before the early return below, so ExitLoading has a real mask to restore even when
        // no waiting was needed.
        muiSavedPausableMask = gpAPIGameObj->GetPackagePausableMask(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    // If loading finished during the logos, the loading screen is never activated.
    if (FrontScreenLoaded()) {
        SetNextState(kState_Done);
        return;
    }
    if (gpAPILogic != nullptr && GameStateManager::smuiLoadingScreenId != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(GameStateManager::smuiLoadingScreenId, nullptr, kMsg_Activate, nullptr);
    }
}

void StartupControlVK3380::UpdateLoading(float) {
    if (FrontScreenLoaded()) SetNextState(kState_Done);
}

// Restores the pausable mask, then activates the front screen before the HUD, both with the render
// mask kept. The kill comes last because the object is finished; its destructor then releases the
// music and sound statuses, which have been held since PostInit.
void StartupControlVK3380::ExitLoading(uint32_t) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, muiSavedPausableMask);
    LevelActivationData front = StartupKeepRenderMask();
    LevelManager::ActiveLevel(kFrontScreenPackage, &front);
    LevelActivationData hud = StartupKeepRenderMask();
    LevelManager::ActiveLevel(kGameHudPackage, &hud);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

GL_LOGIC_FACTORY(StartupControlVK3380)
