/*
 * Runs the front screen as a logic object with two states. Loading waits until the intro cutscene
 * is prepared and the cutscene player reports it is loaded; Active then claims audio, input and
 * HUD settings and opens the wanted menu. From there messages, timers and cutscene notices lead
 * on: the intro's end shows the title, passing the title leads to save select or the transition
 * cutscene, and that cutscene's end starts a new game. Every claim's handle is kept in a member
 * with an empty value, so that entering twice adds nothing twice and the destructor can release
 * what is still held.
 */
#include "GameAssets/GameLogic/FrontScreen/Control/FrontScreenControl.h"

#include <cfloat>
#include <cstring>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Object types for FrontFind. An object is looked up by type and CRC together, so a CRC has to be
// paired with the right one of these.
constexpr uint32_t kFrontObjType = 257;
constexpr uint32_t k3dObjType = 258;
constexpr uint32_t kFrontAnyType = 264;
// HandleMessage routes this number to OnTimer. It equals kFrontAnimType below, but one is a
// message and the other a resource type, so the two are unrelated.
constexpr uint32_t kFrontTimerMessage = 5;
constexpr uint32_t kFrontTreeType = 24;
constexpr uint32_t kFrontAnimType = 5;
constexpr uint32_t kFrontCueType = 23;
constexpr uint32_t kFrontSoundCueType = 12;
constexpr uint32_t kFrontInputMask = 2;
constexpr uint32_t kFrontInputPriority = 3;
constexpr uint32_t kFrontButtonHelper = 1;
constexpr uint32_t kFrontChallengeTracker = 13;
constexpr uint32_t kFrontWindowFlag = 1;
constexpr uint32_t kFrontSoundPriority = 1;
constexpr uint32_t kFrontMusicPriority = 10;
constexpr uint32_t kFrontSilencePriority = 9;
constexpr uint32_t kFrontAmbiancePriority = 10;
constexpr uint32_t kFrontCameraLayer = 2;
constexpr uint32_t kFrontIntroCameraPriority = 20;
constexpr uint32_t kFrontTransitionCameraPriority = 21;
constexpr uint32_t kFrontAnyCameraPriority = 24;
constexpr uint32_t kFrontAnyCameraLayer = 3;
constexpr uint32_t kFrontChallengeMenuFrames = 5;
// Sections go in pairs: the checkpoint section given to GameManager and the one sent to the level
// streaming manager. EnterActive uses the two 2s and StartNewGame the two 3s.
constexpr int32_t kFrontMenuSection = 2;
constexpr int32_t kFrontNewGameSection = 3;
constexpr uint32_t kFrontStreamedSection = 2;
constexpr uint32_t kFrontNewGameStreamedSection = 3;

uint32_t FrontFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// A missing API gives the invalid handle, which FrontSend and FrontPostLater ignore. That is why
// look-ups are nested straight into sends without a check.
GameObjHandle FrontFind(uint32_t type, uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(type, crc) : kInvalidGameObjHandle;
}

void FrontSend(GameObjHandle target, uint32_t message, void* data = nullptr) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, message, data);
}

// The payload is the address of this function's own parameter, so it is valid only while the send
// runs; a receiver that wants the value later has to copy it.
void FrontSendU32(GameObjHandle target, uint32_t message, uint32_t value) { FrontSend(target, message, &value); }

// Posts a message with no payload at least `frames` frames later.
void FrontPostLater(GameObjHandle target, uint32_t message, uint32_t frames) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostDelayedMessage(target, nullptr, message, nullptr, 0, frames, kMsgTimeDelay_None, 0.0f, 0);
}

// The first word of a cutscene notice: the cutscene object that sent it.
GameObjHandle FrontNoticeSender(const void* data) {
    // Without data the sender stays the invalid handle, which the cutscene handlers reject.
    GameObjHandle sender = kInvalidGameObjHandle;
    if (data != nullptr) std::memcpy(&sender, data, sizeof sender);
    return sender;
}

void FrontTransitionScreen(float hold, float fadeOut) {
    HUDTransitionScreenData d;
    d.fFadeIn = 0.5f;
    d.fHold = hold;
    d.fFadeOut = fadeOut;
    d.fAlpha = 1.0f;
    d.uiKind = 3;
    HUDManager::ShowTransitionScreen(true, &d);
}

// The timer fires once on this object and comes back through HandleMessage to OnTimer with the
// same id.
void FrontStartTimer(uint32_t id, float seconds) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, id, seconds, false);
}

}  // namespace

// Zero means no mask is held. The handle is static, so it is shared by all instances; leaving the
// active state does not release it, only the destructor does.
uint32_t FrontScreenControl::smuiInputMaskHandle = 0;

// The empty values differ by kind: kNone for the audio statuses, 0 for the forced HUD actions.
// Later code tests for exactly these before adding or removing.
FrontScreenControl::FrontScreenControl(void* paramData)
    : BaseLogic(kStateCount, paramData),
      muiSavedPausableMask(0),
      mhCommonObject(kInvalidGameObjHandle),
      mhStartScreen(kInvalidGameObjHandle),
      mhCutscenePlayer(kInvalidGameObjHandle),
      mhIntroCutscene(kInvalidGameObjHandle),
      mhTransitionCutscene(kInvalidGameObjHandle),
      mahIntroCharacters{kInvalidGameObjHandle, kInvalidGameObjHandle},
      mbIntroPrepared(0),
      mauiForcedActions{0, 0, 0},
      mauiMusicStatus{kNone, kNone},
      muiAmbianceStatus(kNone),
      muiSoundStatus(kNone),
      mfActiveTime(0.0f),
      mbMusicDone(0) {
    SetStateFn(kState_Active, UpdateFn(&FrontScreenControl::UpdateActive), StateFn(&FrontScreenControl::EnterActive),
               StateFn(&FrontScreenControl::ExitActive));
    SetStateFn(kState_Loading, UpdateFn(&FrontScreenControl::UpdateLoading), StateFn(&FrontScreenControl::EnterLoading),
               StateFn(&FrontScreenControl::ExitLoading));
}

// Undoes what EnterActive and the intro set up, whichever state the object is in when it goes.
// Each step tolerates having nothing to undo, so it also works if the active state was never
// entered or has already been left.
FrontScreenControl::~FrontScreenControl() {
    FrontSend(mhCommonObject, kMsg_Activate);
    if (smuiInputMaskHandle != 0) GameStateManager::smInputMask.RemoveMask(smuiInputMaskHandle);
    smuiInputMaskHandle = 0;
    constexpr uint32_t layers[kForcedCount] = {kHUDLayer_Gameplay, kHUDLayer_Collectibles, kHUDLayer_FrontScreen};
    for (uint32_t i = 0; i < kForcedCount; ++i) {
        // 0 is a slot never filled and kHUDForceActionFull a refused request; neither has an
        // action to remove. The layer order must match the one in EnterActive, because the slots
        // are matched by index.
        if (mauiForcedActions[i] != 0 && mauiForcedActions[i] != kHUDForceActionFull)
            HUDManager::RemoveForceHUDAction(layers[i], mauiForcedActions[i]);
        mauiForcedActions[i] = 0;
    }
    RemoveAudioStatuses();
    PausePackagesIntro(false);
}

// Collects the objects the screen works with and starts in the loading state. Look-ups may fail at
// this point: UpdateLoading repeats those for the cutscene player and the intro cutscene.
void FrontScreenControl::Init() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    BaseLogic::Init();
    mhCommonObject = FrontFind(kFrontObjType, kCommonObjectCRC);
    mhStartScreen = FrontFind(kFrontObjType, kStartScreenCRC);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    mhCutscenePlayer = FrontFind(kFrontObjType, kCutscenePlayerCRC);
    mhIntroCutscene = FrontFind(kFrontObjType, kIntroCutsceneCRC);
    mbIntroPrepared = 0;
    const ResourceHandle tree =
        gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kFrontTreeType, kIntroTreeCRC) : kNone;
    for (uint32_t i = 0; i < 2; ++i) {
        mahIntroCharacters[i] = FrontFind(k3dObjType, kIntroCharacterCRCs[i]);
        // A character is given its animation tree here, ahead of the cue StartTimeLoversAnim plays
        // on it. Without the tree resource its handle is kept all the same.
        if (mahIntroCharacters[i] != kInvalidGameObjHandle && tree != kNone && gpAPIAnimation != nullptr)
            gpAPIAnimation->TreeInitializeFromResourceID(mahIntroCharacters[i], nullptr, tree);
    }
    GameManager::smbIsNeedPressStart = 1;
    SetNextState(kState_Loading);
    SetRichPresence();
}

void FrontScreenControl::SetRichPresence() {}

void FrontScreenControl::PostInit() {
    BaseLogic::PostInit();
    FrontSend(FrontFind(kFrontAnyType, kPostInitTargetCRC), kPostInitMessage);
}

void FrontScreenControl::EnterLoading(uint32_t) {
    VK_LOG("frontend", "F%u front screen loading", FrontFrame());
    if (gpAPIGameObj == nullptr) return;
    // The mask has to be saved before it is set to 0, or ExitLoading would restore 0. Without the
    // object API both functions leave the mask alone.
    muiSavedPausableMask = gpAPIGameObj->GetPackagePausableMask(kGameObjHandle_Self, nullptr);
    gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

// Polls each frame for two conditions: the prepared notice that HandleMessage records in
// mbIntroPrepared, and the cutscene player's own answer.
void FrontScreenControl::UpdateLoading(float) {
    if (mhCutscenePlayer == kInvalidGameObjHandle) mhCutscenePlayer = FrontFind(kFrontObjType, kCutscenePlayerCRC);
    // Repeated until found, because the prepared notice is accepted only if its sender equals this
    // handle; with no handle the loading state would not end.
    if (mhIntroCutscene == kInvalidGameObjHandle) mhIntroCutscene = FrontFind(kFrontObjType, kIntroCutsceneCRC);
    // The player writes its answer here during the send. With no player the value stays 0 and the
    // wait goes on.
    uint8_t ready = 0;
    FrontSend(mhCutscenePlayer, kMsg_CutsceneIsLoaded, &ready);
    if (mbIntroPrepared != 0 && ready == 1) SetNextState(kState_Active);
}

void FrontScreenControl::ExitLoading(uint32_t) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, muiSavedPausableMask);
}

// Makes the screen's claims on audio, input and HUD, each only if its slot is empty. ExitActive
// frees the audio slots, so a second entry adds those again, while the input mask and HUD actions
// are still held and are skipped.
void FrontScreenControl::EnterActive(uint32_t) {
    const HUD background(kBackgroundWindow);
    if (background.IsValid()) background.SetFlag(kFrontWindowFlag);
    FrontSendU32(FrontFind(kFrontAnyType, kEnteredReceiverCRC), kMsg_FrontScreenEntered, 0);
    if (gpAPIDebug != nullptr) gpAPIDebug->ResetUsedMemPeak(kMemHeap_Current);  // -1: every heap
    mfActiveTime = 0.0f;
    mbMusicDone = 0;
    if (muiSoundStatus == kNone) {
        AudioManagerSoundStatusData sound;
        sound.uiMode = AudioManagerSoundStatusData::kNormal;
        sound.fFadeTime = 0.3f;
        sound.fVolume = 1.0f;
        sound.auiCategoryCRCs[0] = kFrontSoundCRC;
        sound.uiCategoryCount = 1;
        const uint32_t handle = AudioManager::AddSoundStatus(sound, kFrontSoundPriority);
        // A refused request is not stored, so the slot still reads as empty: nothing tries to
        // remove it and the next entry asks again.
        if (handle != kPriorityHelperFull) muiSoundStatus = handle;
    }
    if (muiAmbianceStatus == kNone) {
        AudioManagerMusicStatusData ambiance;
        ambiance.uiKind = AudioManagerMusicStatusData::kStop;
        const uint32_t handle = AudioManager::AddAmbianceStatus(ambiance, kFrontAmbiancePriority);
        if (handle != kPriorityHelperFull) muiAmbianceStatus = handle;
    }
    // Slot 1 holds a stop status that keeps music off until UpdateActive fills slot 0 with the
    // real track after kMusicDelay.
    if (mauiMusicStatus[1] == kNone) {
        AudioManagerMusicStatusData silence;
        silence.uiKind = AudioManagerMusicStatusData::kStop;
        silence.fFadeIn = 0.3f;
        silence.fFadeOut = 0.3f;
        silence.bUseOwnFadeIn = 1;
        const uint32_t handle = AudioManager::AddMusicStatus(silence, kFrontSilencePriority);
        if (handle != kPriorityHelperFull) mauiMusicStatus[1] = handle;
    }
    // The common object is off while the front screen is active. Both the destructor and
    // kMsg_Deactivate switch it on again.
    FrontSend(mhCommonObject, kMsg_Deactivate);
    if (smuiInputMaskHandle == 0) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kFrontInputMask, kFrontInputPriority);
        if (handle != kPriorityHelperFull) smuiInputMaskHandle = handle;
    }
    HUDManager::ShowHUDElement(kFrontButtonHelper, true);
    HUDManager::ShowHUDElement(kFrontChallengeTracker, false);
    // Three parallel tables read by one index: the gameplay and collectibles layers are hidden at
    // priority 10, the front screen layer is shown at 20.
    constexpr uint32_t layers[kForcedCount] = {kHUDLayer_Gameplay, kHUDLayer_Collectibles, kHUDLayer_FrontScreen};
    constexpr HUDManagerForceType_e types[kForcedCount] = {kHUDForce_Hide, kHUDForce_Hide, kHUDForce_Show};
    constexpr uint32_t priorities[kForcedCount] = {10, 10, 20};
    for (uint32_t i = 0; i < kForcedCount; ++i) {
        // Here a refusal is stored, unlike with the audio handles, so kHUDForceActionFull has to
        // count as empty for the request to be repeated on the next entry.
        if (mauiForcedActions[i] == 0 || mauiForcedActions[i] == kHUDForceActionFull)
            mauiForcedActions[i] = HUDManager::AddForceHUDAction(layers[i], types[i], priorities[i]);
    }
    OpenWantedMenu();
    GameManager::smuiCurrentLevel = 1;
    GameManager::smLastLevelInfo.uiLevel = 1;
    GameManager::SetCheckpointSectionIndex(kFrontMenuSection, 0);
    GameManager::smuiCurrentChallenge = 0;
    // The streaming manager is told the section only while a streamed level control exists.
    if (LevelStreamingManager::smhCurrentStreamedLevelControl != kInvalidGameObjHandle) {
        FrontSend(LevelStreamingManager::smhLevelStreamingManager, kMsg_ResetCurrentSection);
        FrontSendU32(LevelStreamingManager::smhLevelStreamingManager, kMsg_SetCurrentSection, kFrontStreamedSection);
    }
}

// Turns the wanted menu number into one message: 0 and 1 go to the start screen, 2 to 4 to the
// main menu. Any other number opens nothing.
void FrontScreenControl::OpenWantedMenu() {
    const int32_t menu = GameStateManagerVK3380::smiWantedFrontScreenMenu;
    VK_LOG("frontend", "F%u front screen active menu %d", FrontFrame(), menu);
    const GameObjHandle mainMenu = FrontFind(kFrontObjType, kMainMenuCRC);
    switch (menu) {
        case 0:
        case 1:
            // Menu 0 is also the one value for which HandleIntroFrontScreen lets the intro play
            // on; it gets the long fade-out of 7, menu 1 that of 1.
            FrontTransitionScreen(0.5f, menu == 0 ? 7.0f : 1.0f);
            FrontSendU32(mhStartScreen, kMsg_Activate, 0);
            break;
        case 2:
            FrontSend(mainMenu, kMsg_Activate);
            break;
        case 3:
            FrontSend(mainMenu, kMenuCursorResetMessage);
            break;
        case 4:
            // Delivered at least five frames later instead of at once.
            FrontPostLater(mainMenu, kChallengeMenuMessage, kFrontChallengeMenuFrames);
            break;
        default:
            break;
    }
}

void FrontScreenControl::UpdateActive(float dt) {
    mfActiveTime += dt;
    // The music is requested once per activation. The flag is set before the request, so a refusal
    // is not retried every frame, and StartTransitionCutscene sets it too so that no music starts
    // over the cutscene.
    if (mfActiveTime > kMusicDelay && mauiMusicStatus[0] == kNone && mbMusicDone == 0) {
        mbMusicDone = 1;
        AudioManagerMusicStatusData music;
        music.uiKind = AudioManagerMusicStatusData::kPlay;
        music.fFadeIn = 0.3f;
        music.fFadeOut = 0.3f;
        music.bUseOwnFadeIn = 1;
        music.uiMusicCRC = kFrontMusicCRC;
        const uint32_t handle = AudioManager::AddMusicStatus(music, kFrontMusicPriority);
        if (handle != kPriorityHelperFull) mauiMusicStatus[0] = handle;
        // The stop status goes only after the track has been requested, so there is no gap with
        // neither in place. It goes even if the track was refused.
        if (mauiMusicStatus[1] != kNone) AudioManager::RemoveMusicStatus(mauiMusicStatus[1]);
        mauiMusicStatus[1] = kNone;
        VK_LOG("frontend", "F%u music on", FrontFrame());
    }
}

// Gives back only the audio statuses and the background window's flag; the input mask and forced
// HUD actions last until the destructor.
void FrontScreenControl::ExitActive(uint32_t) {
    RemoveAudioStatuses();
    const HUD background(kBackgroundWindow);
    if (background.IsValid()) background.ClearFlag(kFrontWindowFlag);
}

// Resets every handle to kNone as it goes, so it can be called again without removing anything
// twice. The transition cutscene, ExitActive and the destructor all call it.
void FrontScreenControl::RemoveAudioStatuses() {
    for (uint32_t& music : mauiMusicStatus) {
        if (music != kNone) AudioManager::RemoveMusicStatus(music);
        music = kNone;
    }
    if (muiSoundStatus != kNone) AudioManager::RemoveSoundStatus(muiSoundStatus);
    if (muiAmbianceStatus != kNone) AudioManager::RemoveAmbianceStatus(muiAmbianceStatus);
    muiSoundStatus = muiAmbianceStatus = kNone;
}

// Changes the intro's bit alone and keeps the other pause bits of the package. Were the bit 4 and
// the mask 1, pausing would give 5 and resuming 1 again.
void FrontScreenControl::PausePackage(uint32_t package, bool pause) {
    if (gpAPIPackage == nullptr) return;
    const uint32_t mask = gpAPIPackage->GetPausedMask(package);
    gpAPIPackage->Pause(package, pause ? (mask | kIntroPauseBit) : (mask & ~kIntroPauseBit));
}

// HandleIntroFrontScreen sets the pause; StartNewGame lifts it, and the destructor does so for
// every other way out.
void FrontScreenControl::PausePackagesIntro(bool pause) {
    for (uint32_t package : kIntroPackages) PausePackage(package, pause);
}

// Shows both intro characters, puts them at a common origin and starts a cue on each.
void FrontScreenControl::StartTimeLoversAnim() {
    if (gpAPIGameObj == nullptr) return;
    for (GameObjHandle character : mahIntroCharacters) {
        if (character != kInvalidGameObjHandle) gpAPIGameObj->Activate(character, nullptr, 1);
    }
    // The first character supplies the bone that places both. Without it neither placement nor
    // cues happen, though the second character is already activated.
    if (mahIntroCharacters[0] == kInvalidGameObjHandle || gpAPIAnimation == nullptr || gpAPI3dObj == nullptr ||
        gpAPIResource == nullptr)
        return;
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(mahIntroCharacters[0], nullptr, kIntroBoneCRC);
    const ResourceHandle anim = gpAPIResource->FindResourceFromCRC(kFrontAnimType, kIntroAnimCRC);
    BUVector3 x{}, y{}, z{}, position{};
    // Both characters get the position and axes the bone has in the animation's first frame, which
    // keeps them aligned with each other. On a result of 0 they stay where they are.
    if (gpAPIAnimation->AnimGetBoneFirstFramePosition(mahIntroCharacters[0], nullptr, bone, anim, &x, &y, &z, &position) != 0) {
        for (GameObjHandle character : mahIntroCharacters) {
            if (character != kInvalidGameObjHandle) gpAPIGameObj->SetPos(character, nullptr, &y, &z, &position);
        }
    }
    for (uint32_t i = 0; i < 2; ++i) {
        if (mahIntroCharacters[i] == kInvalidGameObjHandle) continue;
        AnimCueGetParams cue;
        cue.uiId = kIntroCueNodeCRC;
        AnimCuePlayParams play;
        play.hCueRes = gpAPIResource->FindResourceFromCRC(kFrontCueType, kIntroCueCRCs[i]);
        gpAPIAnimation->AnimCuePlay(mahIntroCharacters[i], nullptr, cue, &play);
    }
}

// Started by the intro action, not by a state change.
void FrontScreenControl::HandleIntroFrontScreen() {
    StartTimeLoversAnim();
    PausePackagesIntro(true);
    mhIntroCutscene = FrontFind(kFrontObjType, kIntroCutsceneCRC);
    FrontSendU32(mhIntroCutscene, kMsg_CutscenePlay, 0);
    // For any menu but 0 the intro is still played and then skipped at once, not left out:
    // OnCutsceneEnded shows the title in answer to this cutscene's end notice.
    if (GameStateManagerVK3380::smiWantedFrontScreenMenu != 0) FrontSendU32(mhIntroCutscene, kMsg_CutsceneSkip, 0);
}

// Covers the cut with a transition screen. The intro is stopped at 0.5, the same figure as the
// screen's fade-in, and the next step follows at 1.0. OnTimer carries out both.
void FrontScreenControl::SkipIntroCutscene(bool toSaveSelect) {
    FrontTransitionScreen(1.0f, 1.0f);
    FrontStartTimer(toSaveSelect ? kTimer_SkipToSaveSelect : kTimerNewGame, 1.0f);
    FrontStartTimer(kTimerStopIntro, 0.5f);
}

// Does nothing if the hero has no camera manager or the camera is not found.
void FrontScreenControl::RegisterCameraOfCutscene(uint32_t cameraCRC, uint32_t priority) {
    const GameObjHandle manager = PlayerData::GetCameraManager(PlayerData::kControlledHero);
    const GameObjHandle camera = FrontFind(kFrontObjType, cameraCRC);
    if (manager != kInvalidGameObjHandle && camera != kInvalidGameObjHandle)
        CameraManager::RegisterCamera(manager, camera, priority, kFrontCameraLayer, 0, 0.0f);
}

// First half of starting a new game: it silences the front screen, plays the cutscene and closes
// the menus. StartNewGame follows when OnCutsceneEnded sees this cutscene end.
void FrontScreenControl::StartTransitionCutscene() {
    VK_LOG("frontend", "F%u transition cutscene", FrontFrame());
    RemoveAudioStatuses();
    mbMusicDone = 1;
    RegisterCameraOfCutscene(kTransitionCameraCRC, kFrontTransitionCameraPriority);
    // Stored before the play message goes out, because the start and end notices are recognised by
    // comparing their sender with this handle.
    mhTransitionCutscene = FrontFind(kFrontObjType, kTransitionCutsceneCRC);
    FrontSendU32(mhTransitionCutscene, kMsg_CutscenePlay, 0);
    for (uint32_t crc : {kStartScreenCRC, kLevelSelectCRC, kSaveSelectCRC, kMainMenuCRC, kMenuBarCRC})
        FrontSend(FrontFind(kFrontObjType, crc), kMsg_Deactivate);
    FrontSend(mhStartScreen, kMsg_FrontTransitionStarted);
}

// A level loaded behind the legal pages (act 1) holds the arena: its copy goes first, so that the
// reload's unload of the old level finishes instead of waiting for it for good.
void FrontScreenControl::ReloadLoadedLevel(uint32_t package) {
    LevelManager::KillLevel(package);
    GameStateManagerVK3380::ReloadLevel(package, false);
}

void FrontScreenControl::StartNewGame() {
    VK_LOG("frontend", "F%u new game", FrontFrame());
    // Lifts the intro's pause before any package is killed or reloaded.
    PausePackagesIntro(false);
    LevelManager::KillLevel(kFrontPackage);
    // Comes before the level, section and challenge values below, so that those stand whatever it
    // resets.
    GameManager::NewGame();
    GameManager::smuiCurrentLevel = 1;
    GameManager::smLastLevelInfo.uiLevel = 1;
    GameManager::SetCheckpointSectionIndex(kFrontNewGameSection, 1);
    GameManager::smuiCurrentChallenge = 0;
    GameManager::smbIsCurrentChallengeTracked = 0;
    GameManager::smiChallengeMode = 0;
    FrontSendU32(LevelStreamingManager::smhLevelStreamingManager, kMsg_SetCurrentSection, kFrontNewGameStreamedSection);
    // Without a streamed level control nothing would load act 1: reload its package here.
    if (LevelStreamingManager::smhCurrentStreamedLevelControl == kInvalidGameObjHandle) {
        VK_LOG("frontend", "F%u new game: no streamed level control, act 1 reloaded (package %u)", FrontFrame(),
               kActOnePackage);
        ReloadLoadedLevel(kActOnePackage);
    }
}

// Leaves for the level in `package`. The front package is killed first and the wanted level
// reloaded last.
void FrontScreenControl::StartGame(uint32_t package) {
    VK_LOG("frontend", "F%u start game %u", FrontFrame(), package);
    if (gpAPIAudio != nullptr && gpAPIResource != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kFrontSoundCueType, kConfirmCueCRC);
        if (cue != kNone) gpAPIAudio->PlayCueOnce(cue);
    }
    // Posted one frame ahead, so the menu bar is not switched off in the middle of this call.
    FrontPostLater(FrontFind(kFrontObjType, kMenuBarCRC), kMsg_Deactivate, 1);
    LevelManager::KillLevel(kFrontPackage);
    // A level other than the preloaded act (the gallery) releases the act too: the level control
    // the reload waits on lives in the act's root, which only goes with the act.
    if (package != kActOnePackage) LevelManager::KillLevel(kActOnePackage);
    // When `package` is act 1 the kill happens inside this call; for another level, act 1 was
    // killed just above and this call kills the wanted one's old copy.
    ReloadLoadedLevel(package);
}

// Works on a copy of the payload and ignores ids it does not know.
void FrontScreenControl::OnTimer(const void* data) {
    if (data == nullptr) return;
    Timer_MsgData timer{};
    std::memcpy(&timer, data, sizeof timer);
    if (timer.uiId == kTimerNewGame) {
        // Posted to this object, not called directly: it returns through HandleMessage, which
        // starts the transition cutscene.
        if (gpAPILogic != nullptr)
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_FrontStartTransition, nullptr, 0, kPostQueue_Auto);
    } else if (timer.uiId == kTimer_SkipToSaveSelect) {
        if (gpAPILogic != nullptr)
            gpAPILogic->PostMessage(FrontFind(kFrontObjType, kSaveSelectCRC), nullptr, kMsg_Activate, nullptr, 0,
                                    kPostQueue_Auto);
    } else if (timer.uiId == kTimerStopIntro) {
        FrontSendU32(mhIntroCutscene, kMsg_CutsceneSkip, 0);
    }
}

void FrontScreenControl::OnCutsceneStarted(GameObjHandle cutscene) {
    // A cutscene that was not found is held as this same invalid handle, so without the check a
    // notice with no sender would match it.
    if (cutscene == kInvalidGameObjHandle) return;
    const GameObjHandle manager = PlayerData::GetCameraManager(PlayerData::kControlledHero);
    if (cutscene == mhIntroCutscene) {
        RegisterCameraOfCutscene(kIntroCameraCRC, kFrontIntroCameraPriority);
        // The field of view is set at the same priority, 20, as the intro camera it belongs to.
        CamPropertiesManager::SetPropertyValue(PlayerData::GetCameraLenseID(PlayerData::kControlledHero),
                                               kCamProperty_FOV, kIntroCameraFov, kFrontIntroCameraPriority, 0.0f, 0.0f,
                                               FLT_MAX);
    } else if (cutscene == mhTransitionCutscene && manager != kInvalidGameObjHandle) {
        // Takes out the camera registered when the intro started, leaving the transition camera
        // that StartTransitionCutscene registered.
        RegisterCamData d;
        d.uiPriority = kFrontAnyCameraPriority;
        d.uiLayer = kFrontAnyCameraLayer;
        d.hCamera = FrontFind(kFrontObjType, kIntroCameraCRC);
        CameraManager::SendOrPost(manager, kMsg_UnregisterCamera, &d, RegisterCamData::kSize);
    }
}

void FrontScreenControl::OnCutsceneEnded(GameObjHandle cutscene) {
    if (cutscene == kInvalidGameObjHandle) return;
    if (cutscene == mhIntroCutscene) {
        FrontSend(mhStartScreen, kMsg_StartScreenShowTitle);
    } else if (cutscene == mhTransitionCutscene) {
        StartNewGame();
    }
}

// While the intro is still active the next step waits for SkipIntroCutscene's timers; otherwise it
// is taken at once. Both routes lead to the same two places, save select or the transition
// cutscene.
void FrontScreenControl::OnTitlePassed(uint8_t toSaveSelect) {
    const bool introRuns = mhIntroCutscene != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
                           gpAPIGameObj->IsActive(mhIntroCutscene, nullptr);
    if (introRuns) {
        SkipIntroCutscene(toSaveSelect != 0);
    } else if (toSaveSelect == 1) {
        FrontSend(FrontFind(kFrontObjType, kSaveSelectCRC), kMsg_Activate);
    } else {
        StartTransitionCutscene();
    }
}

// Acts on the screen's own messages and then passes every message, handled or not, to BaseLogic.
int32_t FrontScreenControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kFrontTimerMessage:
            OnTimer(data);
            break;
        case GameMessages::kMsg_CutsceneEnd:
            OnCutsceneEnded(FrontNoticeSender(data));
            break;
        // Both messages lead to the cutscene; the new game itself waits for its end.
        case kMsg_FrontStartTransition:
        case kMsg_FrontStartNewGame:
            StartTransitionCutscene();
            break;
        case kMsg_HUDForceFadeOut: {
            // Hides only the first fade window, whereas kMsg_Deactivate below hides them all.
            const HUD window(kFadeWindows[0]);
            if (window.IsValid()) window.SetVisible(false);
            break;
        }
        case kMsg_Deactivate:
            for (uint32_t crc : kFadeWindows) {
                const HUD window(crc);
                if (window.IsValid()) window.SetVisible(false);
            }
            FrontSend(mhCommonObject, kMsg_Activate);
            SetNextState(0xFFFF);
            break;
        case kMsg_TitlePassed: {
            uint8_t toSaveSelect = 0;
            if (data != nullptr) std::memcpy(&toSaveSelect, data, 1);
            OnTitlePassed(toSaveSelect);
            break;
        }
        case kMsg_CutsceneStart:
            OnCutsceneStarted(FrontNoticeSender(data));
            break;
        case GameMessages::kMsg_CutscenePrepared:
            // The second test is needed because a notice without a sender equals an intro handle
            // that was not found.
            if (FrontNoticeSender(data) == mhIntroCutscene && mhIntroCutscene != kInvalidGameObjHandle) mbIntroPrepared = 1;
            break;
        case kMsg_FrontStartGame: {
            uint32_t package = 0;
            if (data != nullptr) std::memcpy(&package, data, sizeof package);
            StartGame(package);
            break;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t FrontScreenControl::HandleAction(DoActionData* data) {
    if (data != nullptr && data->pAction != nullptr) {
        uint32_t action = 0;
        // The action id is read 4 bytes into the action block, so the block must be at least 8
        // bytes long.
        std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
        if (action == kAction_IntroFrontScreen) {
            HandleIntroFrontScreen();
            // A handled intro action ends here with 1; unlike messages, it is not passed on to
            // BaseLogic.
            return 1;
        }
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(FrontScreenControl)
