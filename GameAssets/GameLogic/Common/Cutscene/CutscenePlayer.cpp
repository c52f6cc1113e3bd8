// The game's cutscene player and its animation-event redirector.
#include "GameAssets/GameLogic/Common/Cutscene/CutscenePlayer.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

GL_LOGIC_FACTORY(CutscenePlayer)
GL_LOGIC_FACTORY(CutscenePlayerRedirector)

const CutsceneGlobalParams* CutscenePlayer::smpCutsceneGlobalParams = nullptr;

namespace {

constexpr uint32_t kCutNone = 0xFFFFFFFFu;
constexpr uint32_t kCutResourceType = 11;
constexpr uint32_t kCutCueType = 12;
constexpr uint32_t kCutBlockType = 21;
constexpr uint32_t kCutAnyObjType = 264;
constexpr uint32_t kCutObjType = 257;
constexpr uint32_t kCutLightType = 260;
constexpr uint32_t kCutDefaultTrackObjectCRC = 0xF43D09F1u;
constexpr uint32_t kCutEndCameraCRC = 0xF445E0BBu;
constexpr uint32_t kCutLoadingScreenCRC = 0x1734562Fu;
constexpr uint32_t kCutSkipTextCRC = 0xB18A5B5Cu;
constexpr uint32_t kCutSkipPromptPriority = 6;
constexpr uint32_t kCutCameraPriority = 21;
constexpr uint32_t kCutCameraLayer = 2;
constexpr uint32_t kCutInputMask = 35;
constexpr uint32_t kCutInputPriority = 4;
constexpr uint32_t kCutInputSkip = 5;
constexpr uint32_t kCutInputSkipHeld = 6;
constexpr uint32_t kCutInputPlayerMask = 1;
constexpr uint32_t kCutFogPriority = 7;
constexpr uint8_t kCutTransitionKind = 4;
constexpr uint32_t kCutPauseReasonAction = 4;
// The four HUD layers (or element) hidden while a blocking cutscene plays, their force types and
// priorities.
constexpr uint32_t kCutHudTargets[4] = {0xF0000006u, 3u, 0xF000000Du, 0xF000000Cu};
constexpr HUDManagerForceType_e kCutHudForces[4] = {kHUDForce_FadeOut, kHUDForce_Hide, kHUDForce_Hide, kHUDForce_Hide};
constexpr HUDActionPriority_e kCutHudPriorities[4] = {30, 30, 30, 10};
// Animation events.
constexpr uint32_t kEvParallax = 0x4C6D83A1u;
constexpr uint32_t kEvParallaxReset = 0x119ED365u;
constexpr uint32_t kEvClipping = 0x8C318254u;
constexpr uint32_t kEvFog = 0xBC732641u;
constexpr uint32_t kEvFov = 0x35EFE252u;
constexpr uint32_t kEvTransition = 0x4DB6A671u;
constexpr uint32_t kEvIgnoredA = 0x4DA9008Cu;
constexpr uint32_t kEvIgnoredB = 0x671722F4u;
// Actions.
constexpr uint32_t kActPrepare = 0xA1B9D423u;
constexpr uint32_t kActPlay = 0xE9291C2Fu;
constexpr uint32_t kActSkip = 0x265C3526u;
constexpr uint32_t kActStop = 0xA41EF66Au;
constexpr uint32_t kActKill = 0xB05CBC48u;
constexpr uint32_t kActPause = 0x8030AF10u;

const char* const kCutStateNames[CutscenePlayer::kStateCount] = {"NotLoaded", "BeforeLoading", "Loading",
                                                                 "Ready",     "Playing",       "Stopping"};

uint32_t CutWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float CutFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t CutFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// A parameter block's bytes when it is at least `minSize` long and, when `typeCrc` is not 0,
// of that type (its second header word); null otherwise.
const uint8_t* CutBlock(ResourceHandle resource, uint32_t typeCrc, uint32_t minSize, uint32_t* size) {
    if (gpAPIResource == nullptr || resource == kInvalidResourceHandle) return nullptr;
    GLParamBlock* pb = gpAPIResource->GetParamBlock(resource);
    if (pb == nullptr || pb->GetData() == nullptr || pb->GetSize() < minSize || pb->GetSize() < 12) return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(pb->GetData());
    if (typeCrc != 0 && CutWord(bytes + 4) != typeCrc) return nullptr;
    *size = pb->GetSize();
    return bytes;
}

GameObjHandle CutFind(uint32_t type, uint32_t crc) {
    if (gpAPIGameObj == nullptr || crc == kCutNone) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

bool CutKilled(GameObjHandle h) { return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

void CutSend(GameObjHandle target, uint32_t message, void* data) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, message, data);
}

void CutPost(GameObjHandle target, uint32_t message, const void* data, uint32_t size) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->PostMessage(target, nullptr, message, data, size, EngineStates_e(0xFFFFFFFFu));
}

// Reads a transition record (seven words from +12) from a block of the transition type.
CutsceneTransitionData CutTransition(uint32_t crc) {
    CutsceneTransitionData record;
    uint32_t size = 0;
    const ResourceHandle r = gpAPIResource != nullptr && crc != kCutNone ? gpAPIResource->FindResourceFromCRC(kCutBlockType, crc)
                                                                         : kInvalidResourceHandle;
    const uint8_t* b = CutBlock(r, CutscenePlayer::kTransitionTypeCRC, 12 + 28, &size);
    if (b == nullptr) return record;
    for (int i = 0; i < 3; ++i) record.afTimes[i] = CutFloat(b + 12 + 4 * i);
    for (int i = 0; i < 3; ++i) record.auiWords[i] = CutWord(b + 24 + 4 * i);
    record.fAlpha = CutFloat(b + 36);
    return record;
}

// Light children of an object: activated and told, or told and deactivated.
void CutLights(GameObjHandle object, bool on) {
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    for (GameObjHandle c = gpAPIGameObj->GetChild(object, nullptr); c != kInvalidGameObjHandle;
         c = gpAPIGameObj->GetSibling(c, nullptr)) {
        if (gpAPIGameObj->GetType(c, nullptr) != kCutLightType) continue;
        if (on) {
            gpAPIGameObj->Activate(c, nullptr, 1);
            CutSend(c, kMsg_Activate, nullptr);
        } else {
            CutSend(c, kMsg_Deactivate, nullptr);
            gpAPIGameObj->Activate(c, nullptr, 0);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction.

CutscenePlayer::CutscenePlayer(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhSelf(kInvalidGameObjHandle),
      mhListener(kInvalidGameObjHandle),
      mhCamera(kInvalidGameObjHandle),
      mfBlendTime(0.0f),
      mfMusicFadeOut(0.5f),
      mfMusicFadeIn(0.5f),
      muiMusicPriority(0),
      muiOptions(0),
      muiUniverseSelector(2),
      mBusyCinematic(kCutNone),
      mBusyVoice(kCutNone),
      mMusicStatus(kCutNone),
      mInputMask(kCutNone),
      maHudActions{kCutNone, kCutNone, kCutNone, kCutNone},
      mhResource(kInvalidResourceHandle),
      mhCutscene(kInvalidCutsceneHandle),
      mhSpare(kInvalidCutsceneHandle),
      mucState(kBit_EngineIdle),
      mucRequest(0),
      mfPlayTime(0.0f),
      mfSkipTimer(0.0f),
      mucSkipReleased(0),
      mucSkipSent(0),
      mucPlayFrameSeen(0),
      mucParallaxChanged(0),
      mpBlock(nullptr),
      muiBlockSize(0),
      mpSettings(nullptr),
      muiSettingsSize(0),
      muiSavedPausableMask(0),
      muiAfterStopping(kState_BeforeLoading) {
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    if (block != nullptr && CutWord(block) >= kOwnBlockSize) {
        mpBlock = block;
        muiBlockSize = CutWord(block);
    }
    SetStateFn(kState_NotLoaded, nullptr, StateFn(&CutscenePlayer::EnterNotLoaded), nullptr);
    SetStateFn(kState_BeforeLoading, UpdateFn(&CutscenePlayer::UpdateBeforeLoading), StateFn(&CutscenePlayer::EnterBeforeLoading), nullptr);
    SetStateFn(kState_Loading, UpdateFn(&CutscenePlayer::UpdateLoading), StateFn(&CutscenePlayer::EnterLoading),
               StateFn(&CutscenePlayer::ExitLoading));
    SetStateFn(kState_Ready, UpdateFn(&CutscenePlayer::UpdateReady), StateFn(&CutscenePlayer::EnterReady), nullptr);
    SetStateFn(kState_Playing, UpdateFn(&CutscenePlayer::UpdatePlaying), StateFn(&CutscenePlayer::EnterPlaying),
               StateFn(&CutscenePlayer::ExitPlaying));
    SetStateFn(kState_Stopping, nullptr, StateFn(&CutscenePlayer::EnterStopping), nullptr);
    SetNextState(kState_NotLoaded);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x6000);
    }
    if (smpCutsceneGlobalParams == nullptr && gpAPIResource != nullptr) {
        // The level-wide skip settings, read once into a native record.
        uint32_t size = 0;
        const uint8_t* g = CutBlock(gpAPIResource->FindResourceFromCRC(kCutBlockType, kGlobalParamsCRC), 0, 32, &size);
        if (g != nullptr) {
            static CutsceneGlobalParams sGlobal;
            sGlobal.fHoldTime = CutFloat(g + 12);
            sGlobal.fPromptTime = CutFloat(g + 16);
            sGlobal.afSkipTimes[0] = CutFloat(g + 20);
            sGlobal.afSkipTimes[1] = CutFloat(g + 28);
            sGlobal.afSkipTimes[2] = CutFloat(g + 24);
            smpCutsceneGlobalParams = &sGlobal;
        } else {
            static bool sbToldNoSkipSettings = false;
            if (!sbToldNoSkipSettings) {
                sbToldNoSkipSettings = true;
                VK_LOG("gamecutscene", "F%u no skip settings (block %08X): cutscenes are not skippable by the player", CutFrame(),
                       kGlobalParamsCRC);
            }
        }
    }
    if (mpBlock != nullptr && gpAPIResource != nullptr)
        mhResource = gpAPIResource->FindResourceFromCRC(kCutResourceType, CutWord(mpBlock + kOffResource));
    if (mpBlock != nullptr && CutWord(mpBlock + kOffPrepareNow) != 0) PrepareCutscene();
}

CutscenePlayer::~CutscenePlayer() {
    ReleaseHeld();
    if (mucState & kBit_Prepared) {
        mucRequest |= kRequest_Stop;
        StopInstances();
    }
    FreeCutsceneMemory();
}

bool CutscenePlayer::HoldsNothing() const {
    bool none = mBusyCinematic == kCutNone && mBusyVoice == kCutNone && mMusicStatus == kCutNone && mInputMask == kCutNone;
    for (uint32_t h : maHudActions) none = none && h == kCutNone;
    return none;
}

void CutscenePlayer::ReleaseHeld() {
    if (mBusyCinematic != kCutNone) GameStateManager::RemoveBusyFlag(mBusyCinematic);
    if (mBusyVoice != kCutNone) GameStateManager::RemoveBusyFlag(mBusyVoice);
    if (mMusicStatus != kCutNone) AudioManager::RemoveMusicStatus(mMusicStatus);
    if (mInputMask != kCutNone) GameStateManager::smInputMask.RemoveMask(mInputMask);
    mBusyCinematic = mBusyVoice = mMusicStatus = mInputMask = kCutNone;
    RemoveForceHideHUD();
}

void CutscenePlayer::RemoveForceHideHUD() {
    for (uint32_t i = 0; i < 4; ++i) {
        if (maHudActions[i] == kCutNone) continue;
        HUDManager::RemoveForceHUDAction(kCutHudTargets[i], maHudActions[i]);
        maHudActions[i] = kCutNone;
    }
}

void CutscenePlayer::Log(const char* what) const {
    VK_LOG("gamecutscene", "F%u %s %s", CutFrame(), LogNames::Of(mpBlock != nullptr ? CutWord(mpBlock + kOffResource) : kCutNone).sz,
           what);
}

uint32_t CutscenePlayer::Universe() const {
    return muiUniverseSelector == 2 ? UniverseManager::smuiControlledUniverse : muiUniverseSelector;
}

GameObjHandle CutscenePlayer::GetCutsceneCameraLens() const {
    const uint32_t u = Universe();
    return u < 2 ? GameObjHandle(PlayerData::GetCameraLenseID(u)) : kInvalidGameObjHandle;
}

GameObjHandle CutscenePlayer::GetCameraManager() const {
    const uint32_t u = Universe();
    return u < 2 ? PlayerData::GetCameraManager(u) : kInvalidGameObjHandle;
}

// ---------------------------------------------------------------------------------------------
// Requests.

void CutscenePlayer::PrepareCutscene() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    const uint32_t next = GetNextState(0);
    if (next == kState_NotLoaded) {
        SetNextState(kState_BeforeLoading, 0);
        return;
    }
    if (next == kState_BeforeLoading || next == kState_Loading) return;
    CutscenePrepared();
}

void CutscenePlayer::PlayCutscene() {
    if (GetNextState(0) == kState_NotLoaded) PrepareCutscene();
    mucState |= kBit_PlayRequested;
    mucRequest |= kRequest_Playing;
    if ((muiOptions & kOption_Blocking) && mBusyCinematic == kCutNone)
        mBusyCinematic = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
}

void CutscenePlayer::SkipCutscene() {
    mucRequest |= kRequest_Skip;
    // Kept, and retried each frame, while the play time is 0.1 s or less (a rounding margin
    // keeps four 0.025 s frames at 0.1 s).
    if (GetNextState(0) == kState_NotLoaded || mfPlayTime <= kEarlySkipTime + 1.0e-5f || mucSkipSent) return;
    mucSkipSent = 1;
    CutsceneTransitionData skip;
    if (smpCutsceneGlobalParams != nullptr) std::memcpy(skip.afTimes, smpCutsceneGlobalParams->afSkipTimes, sizeof skip.afTimes);
    ShowTransitionScreen(skip, kCutTransitionKind);
    if (gpAPICutscene != nullptr && mhCutscene != kInvalidCutsceneHandle) {
        CutsceneSkipParams params;
        params.hCutscene = mhCutscene;
        params.fDelay = 0.0f;
        gpAPICutscene->Skip(params);
    }
    char line[48];
    std::snprintf(line, sizeof line, "skip (play time %.3f s)", double(mfPlayTime));
    Log(line);
}

void CutscenePlayer::StopCutscene() {
    if (mBusyCinematic != kCutNone) {
        GameStateManager::RemoveBusyFlag(mBusyCinematic);
        mBusyCinematic = kCutNone;
    }
    mucState &= uint8_t(~kBit_PlayRequested);
    if (GetNextState(0) != kState_Playing) return;
    mucRequest |= kRequest_Stop;
    const bool unload = mpBlock != nullptr && CutWord(mpBlock + kOffUnloadWhenEnded) != 0;
    muiAfterStopping = unload ? kState_NotLoaded : kState_BeforeLoading;
    SetNextState(kState_Stopping, 0);
}

void CutscenePlayer::KillCutscene() {
    StopCutscene();
    if (GetNextState(0) == kState_Stopping) {
        muiAfterStopping = kState_NotLoaded;
        return;
    }
    if (mucState & kBit_Prepared) {
        mucState &= uint8_t(~(kBit_Prepared | kBit_EnginePrepared));
        StopInstances();
    }
    SetNextState(kState_NotLoaded, 0);
}

void CutscenePlayer::StopInstances() {
    if (gpAPICutscene == nullptr) return;
    for (CutsceneHandle h : {mhCutscene, mhSpare}) {
        if (h == kInvalidCutsceneHandle) continue;
        CutsceneStopParams params;
        params.hCutscene = h;
        params.ucCutSound = 1;
        gpAPICutscene->StopNew(params);
    }
}

void CutscenePlayer::CutscenePrepared() {
    CutscenePreparedData prepared{mhSelf, mhResource, mhCutscene};
    CutSend(mhListener, GameMessages::kMsg_CutscenePrepared, &prepared);
    SendOwnActions(kOffPreparedActions);
    Log("prepared");
}

void CutscenePlayer::SendOwnActions(size_t offset) {
    if (mpBlock == nullptr || offset + 4 > muiBlockSize) return;
    const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(mpBlock + offset);
    if (actions->GetCount() != 0 && actions->IsInside(mpBlock, mpBlock + muiBlockSize))
        TriggerUtil::SendActions(*actions, nullptr, mpBlock, mpBlock + muiBlockSize);
}

// ---------------------------------------------------------------------------------------------
// Data.

void CutscenePlayer::InitData() {
    mucState &= uint8_t(~kBit_EnginePrepared);
    mucRequest &= uint8_t(~(kRequest_Skip | kRequest_Stop));
    mpSettings = nullptr;
    muiSettingsSize = 0;
    // A resource not loaded when the player was made (a streamed section) is looked up again.
    if (mhResource == kInvalidResourceHandle && mpBlock != nullptr && gpAPIResource != nullptr)
        mhResource = gpAPIResource->FindResourceFromCRC(kCutResourceType, CutWord(mpBlock + kOffResource));
    if (mhResource != kInvalidResourceHandle) mpSettings = CutBlock(mhResource, kSettingsTypeCRC, kSettingsSize, &muiSettingsSize);
    AllocCutsceneMemory();
    FillCutsceneData();
    FillAudioData();
    FillObjectsData();
}

void CutscenePlayer::AllocCutsceneMemory() {
    // The tables grow as they are filled: the old ones are given back first.
    FreeCutsceneMemory();
    mSoundtracks.reserve(kMaxSoundtracks);
}

void CutscenePlayer::FreeCutsceneMemory() {
    mObjects.clear();
    mSoundtracks.clear();
    mGeometries.clear();
}

void CutscenePlayer::FillCutsceneData() {
    muiOptions = 0;
    mhListener = mhCamera = kInvalidGameObjHandle;
    mfBlendTime = 0.0f;
    mTransitionIn = mTransitionOut = CutsceneTransitionData();
    if (mpSettings == nullptr) return;
    const uint8_t* s = mpSettings;
    mhListener = CutFind(kCutAnyObjType, CutWord(s + kSetListener));
    mTransitionIn = CutTransition(CutWord(s + kSetTransitionIn));
    mTransitionOut = CutTransition(CutWord(s + kSetTransitionOut));
    if (CutWord(s + kSetBlocking)) muiOptions |= kOption_Blocking | kOption_HideHUD;
    if (CutWord(s + kSetSkippable)) muiOptions |= kOption_Skippable;
    if (CutWord(s + kSetStopMusic)) {
        muiOptions |= kOption_StopMusic;
        mfMusicFadeOut = CutFloat(s + kSetMusicFadeOut);
        mfMusicFadeIn = CutFloat(s + kSetMusicFadeIn);
        muiMusicPriority = CutWord(s + kSetMusicPriority);
    }
    if (CutWord(s + kSetChained)) muiOptions |= kOption_Chained;
    mfBlendTime = CutFloat(s + kSetBlendTime);
    mhCamera = CutFind(kCutObjType, CutWord(s + kSetCamera));
    if (CutWord(s + kSetHideMarked)) muiOptions |= kOption_HideMarked;
    if (CutWord(s + kSetStopDialogs)) muiOptions |= kOption_StopDialogs;
    if (CutWord(s + kSetEndCamera)) muiOptions |= kOption_EndCamera;
    if (CutWord(s + kSetLoadingScreen)) muiOptions |= kOption_LoadingScreen;
    muiOptions |= kOption_PrepareOption;
    const uint32_t universe = CutWord(s + kSetUniverse);
    if (universe < 2) muiUniverseSelector = universe;
    else if (universe == 2) muiUniverseSelector = GetUniverse() < 2 ? GetUniverse() : 2;
}

void CutscenePlayer::FillObjectsData() {
    const uint32_t count = gpAPICutscene != nullptr && mhResource != kInvalidResourceHandle ? gpAPICutscene->GetObjCount(mhResource) : 0;
    mObjects.assign(count, ObjectEntry());
    for (uint32_t i = 0; i < count; ++i) {
        ObjectEntry& e = mObjects[i];
        e.hObject = gpAPICutscene->GetObjByIndex(mhResource, i);
        e.hReceiver = e.hObject;
    }
    if (mpSettings != nullptr) {
        // Entries name objects by CRC; an entry for no animated object is skipped.
        const uint8_t* end = mpSettings + muiSettingsSize;
        const auto* list = reinterpret_cast<const GLArgBlockArray<uint8_t>*>(mpSettings + kSetObjects);
        if (list->IsInside(mpSettings, end) && list->GetStride() >= kObjEntrySize) {
            for (uint32_t k = 0; k < list->GetCount(); ++k) {
                const uint8_t* p = list->GetElementData(k);
                if (p == nullptr || end - p < ptrdiff_t(kObjEntrySize)) break;
                const GameObjHandle object = CutFind(kCutAnyObjType, CutWord(p + kObjName));
                for (ObjectEntry& e : mObjects) {
                    if (e.hObject != object || object == kInvalidGameObjHandle) continue;
                    e.fPositionBlend = CutFloat(p + kObjPosBlend);
                    e.fAnimBlend = CutFloat(p + kObjAnimBlend);
                    e.ucWriteBack = CutWord(p + kObjWriteBack) != 0 ? 1 : 0;
                    e.uiActivation = CutWord(p + kObjActivation);
                    const uint32_t receiver = CutWord(p + kObjReceiver);
                    e.hReceiver = receiver == kCutNone ? object : CutFind(kCutAnyObjType, receiver);
                }
            }
        }
    }
    GetResourcesToLoad();
}

void CutscenePlayer::GetResourcesToLoad() {
    // Each object's geometry, whose streamed data the cutscene waits for.
    if (gpAPI3dObj == nullptr) return;
    for (ObjectEntry& e : mObjects) {
        if (mGeometries.size() >= kMaxGeometries || e.hObject == kInvalidGameObjHandle) continue;
        e.hGeometry = gpAPI3dObj->GeometryGet(e.hObject, nullptr);
    }
}

void CutscenePlayer::FillAudioData() {
    mSoundtracks.clear();
    if (mpSettings == nullptr) return;
    const uint8_t* end = mpSettings + muiSettingsSize;
    const auto* list = reinterpret_cast<const GLArgBlockArray<uint8_t>*>(mpSettings + kSetSoundtracks);
    if (!list->IsInside(mpSettings, end) || list->GetStride() < kTrackEntrySize) return;
    for (uint32_t k = 0; k < list->GetCount() && mSoundtracks.size() < kMaxSoundtracks; ++k) {
        const uint8_t* p = list->GetElementData(k);
        if (p == nullptr || end - p < ptrdiff_t(kTrackEntrySize)) break;
        SoundtrackEntry t;
        t.hCue = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCutCueType, CutWord(p + kTrackCue)) : kInvalidResourceHandle;
        const uint32_t object = CutWord(p + kTrackObject);
        t.hObject = CutFind(kCutAnyObjType, object == kCutNone ? kCutDefaultTrackObjectCRC : object);
        const uint32_t bone = CutWord(p + kTrackBone);
        if (bone != kCutNone && gpAPI3dObj != nullptr && t.hObject != kInvalidGameObjHandle) {
            const uint32_t index = gpAPI3dObj->FindBoneIndexFromCRC(t.hObject, nullptr, bone);
            t.uiBone = index == kCutNone ? 255 : index;
        }
        mSoundtracks.push_back(t);
    }
}

void CutscenePlayer::LoadData() {
    mucState |= kBit_DataRequested;
    if (mhResource == kInvalidResourceHandle || gpAPICutscene == nullptr) {
        mucState |= kBit_Prepared | kBit_EnginePrepared;  // nothing to prepare: counts as loaded
        return;
    }
    CutscenePlayParams params;  // zero-filled: no word is left for the engine to guess
    params.hResource = mhResource;
    params.uiPlayFlags = (muiOptions & kOption_PrepareOption) ? 1 : 0;
    params.uiUnused = 0;
    params.hOwner = mhSelf;
    uint32_t n = 0;
    for (const SoundtrackEntry& t : mSoundtracks) {
        if (t.hCue == kInvalidResourceHandle || n >= kMaxSoundtracks) continue;
        params.aTracks[n].hCue = t.hCue;
        params.aTracks[n].hEmitter = t.hObject;
        params.aTracks[n].uiBone = t.uiBone;
        ++n;
    }
    params.uiTrackCount = n;
    for (uint32_t& w : params.auiWords) w = 1;
    mhCutscene = gpAPICutscene->Prepare(params);
    if ((muiOptions & kOption_Chained) && mhSpare == kInvalidCutsceneHandle) mhSpare = gpAPICutscene->Prepare(params);
    mucState |= kBit_Prepared;
}

bool CutscenePlayer::IsDataLoaded() const { return (mucState & kBit_EnginePrepared) != 0; }

// ---------------------------------------------------------------------------------------------
// States.

void CutscenePlayer::EnterNotLoaded(uint32_t) {
    if (mucRequest & kRequest_Playing) {
        // Killed while playing: the engine's end for the forgotten handle would be refused, so
        // the game is handed back here, as a stop.
        mucRequest = uint8_t((mucRequest & ~kRequest_Playing) | kRequest_Stop);
        if (muiOptions & kOption_HideMarked) HideOtherObjects(false);
        ReleaseHeld();
        HUDManagerVK3380::RemoveContextualAction(kCutSkipPromptPriority, mhSelf);
        if (!CutKilled(mhListener)) PostEnded(mhListener, 2);
        Log("end reason 2");
        Log("handed back");
    }
    FreeCutsceneMemory();
    mhCutscene = mhSpare = kInvalidCutsceneHandle;
    mucState &= uint8_t(~(kBit_EnginePrepared | kBit_Prepared | kBit_DataRequested));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void CutscenePlayer::EnterBeforeLoading(uint32_t) {
    if (gpAPIGameObj == nullptr) return;
    muiSavedPausableMask = gpAPIGameObj->GetPackagePausableMask(kGameObjHandle_Self, nullptr);
    gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void CutscenePlayer::UpdateBeforeLoading(float) {
    if (mucState & kBit_EngineIdle) SetNextState(kState_Loading, 0);
}

void CutscenePlayer::EnterLoading(uint32_t) {
    mucState &= uint8_t(~kBit_DataRequested);
    InitData();
    LoadData();
    mucState &= uint8_t(~kBit_LoadingScreen);
}

void CutscenePlayer::UpdateLoading(float) {
    if (IsDataLoaded()) {
        CutscenePrepared();
        SetNextState(kState_Ready, 0);
        return;
    }
    if ((mucState & kBit_PlayRequested) && (muiOptions & kOption_LoadingScreen) && !(mucState & kBit_LoadingScreen)) {
        CutSend(CutFind(kCutObjType, kCutLoadingScreenCRC), kMsg_Activate, nullptr);
        mucState |= kBit_LoadingScreen;
    }
}

void CutscenePlayer::ExitLoading(uint32_t) {
    if (mucState & kBit_LoadingScreen) CutSend(CutFind(kCutObjType, kCutLoadingScreenCRC), kMsg_Deactivate, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, muiSavedPausableMask);
}

void CutscenePlayer::EnterReady(uint32_t) { mucState &= uint8_t(~(kBit_TransitionAsked | kBit_TransitionReady)); }

void CutscenePlayer::UpdateReady(float) {
    if (!(mucState & kBit_PlayRequested)) return;
    if (!(mucState & kBit_TransitionAsked)) {
        mucState |= kBit_TransitionAsked;
        Log("transition in");
        ShowTransitionScreen(mTransitionIn, kCutTransitionKind);
    }
    if (mucState & kBit_TransitionReady) {
        Log("Ready -> Playing");
        SetNextState(kState_Playing, 0);
    }
}

void CutscenePlayer::ShowTransitionScreen(const CutsceneTransitionData& record, uint8_t type) {
    if (record.IsNone()) {
        mucState |= kBit_TransitionReady;
        return;
    }
    HUDTransitionScreenData data;
    data.fFadeIn = record.afTimes[0];
    data.fHold = record.afTimes[1];
    data.fFadeOut = record.afTimes[2];
    std::memcpy(&data.fRed, &record.auiWords[0], sizeof(float));
    std::memcpy(&data.fGreen, &record.auiWords[1], sizeof(float));
    std::memcpy(&data.fBlue, &record.auiWords[2], sizeof(float));
    data.fAlpha = record.fAlpha;
    data.hRequester = mhSelf;
    data.uiKind = type;
    HUDManager::ShowTransitionScreen(true, &data);
}

void CutscenePlayer::EnterPlaying(uint32_t) {
    mucRequest = uint8_t((mucRequest | kRequest_Playing) & ~kRequest_Stop);
    mucState &= uint8_t(~(kBit_EngineIdle | kBit_PlayRequested | kBit_TransitionAsked | kBit_TransitionReady));
    mfPlayTime = mfSkipTimer = 0.0f;
    mucSkipReleased = 0;
    mucSkipSent = 0;
    mucPlayFrameSeen = 0;
    if (mhResource != kInvalidResourceHandle && gpAPICutscene != nullptr && mhCutscene != kInvalidCutsceneHandle) {
        CutscenePlayPreparedParams play;
        play.hCutscene = mhCutscene;
        play.uiWord = GetCutsceneCameraLens();
        gpAPICutscene->PlayPrepared(play);
    }
    const GameObjHandle cameras = GetCameraManager();
    if (mhCamera != kInvalidGameObjHandle && cameras != kInvalidGameObjHandle) {
        CameraManager::RegisterCamera(cameras, mhCamera, kCutCameraPriority, kCutCameraLayer, mfBlendTime != 0.0f ? 2 : 1,
                                      mfBlendTime != 0.0f ? mfBlendTime : 0.0f);
        CutLights(mhCamera, true);
    }
    if ((muiOptions & kOption_StopMusic) && mMusicStatus == kCutNone) {
        AudioManagerMusicStatusData stop;
        stop.uiKind = AudioManagerMusicStatusData::kStop;
        stop.fFadeIn = mfMusicFadeIn;
        stop.fFadeOut = mfMusicFadeOut;
        stop.bUseOwnFadeIn = 1;
        mMusicStatus = AudioManager::AddMusicStatus(stop, muiMusicPriority);
    }
    if (muiOptions & kOption_StopDialogs) {
        CutSend(PlayerData::smhDialogManager, kMsg_Reset, nullptr);
        VOManager::ClearAllVOs(true);
        if (mBusyVoice == kCutNone) mBusyVoice = GameStateManager::AddBusyFlag(kBusyFlag_CinematicVoice);
    }
    if (muiOptions & kOption_HideMarked) HideOtherObjects(true);
    if (muiOptions & kOption_Blocking) {
        if (muiOptions & kOption_HideHUD) {
            for (uint32_t i = 0; i < 4; ++i) {
                if (maHudActions[i] == kCutNone)
                    maHudActions[i] = HUDManager::AddForceHUDAction(kCutHudTargets[i], kCutHudForces[i], kCutHudPriorities[i]);
            }
        }
        CutPost(TimeScaleManager::smhTimeScaleManager, kMsg_TimeScaleReset, nullptr, 0);
        if (mInputMask == kCutNone) mInputMask = GameStateManager::smInputMask.AddMask(kCutInputMask, kCutInputPriority);
        if (mBusyCinematic == kCutNone) mBusyCinematic = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
    }
    const CutscenePreparedData start{mhSelf, mhResource, mhCutscene};
    for (const ObjectEntry& e : mObjects) CutPost(e.hReceiver, kMsg_CutsceneStart, &start, sizeof start);
    if (!CutKilled(mhListener)) CutPost(mhListener, kMsg_CutsceneStart, &start, sizeof start);
    CutPost(mhSelf, kMsg_CutsceneStartActions, nullptr, 0);
}

void CutscenePlayer::UpdatePlaying(float dt) {
    if (mucRequest & kRequest_Stop) return;
    // The play time counts the frames after the one that started the cutscene.
    if (mucPlayFrameSeen) mfPlayTime += dt;
    mucPlayFrameSeen = 1;
    if (mhResource == kInvalidResourceHandle || gpAPICutscene == nullptr) {
        if (mfPlayTime > kNoResourceDuration) CutsceneEnd();
        return;
    }
    const float remaining = gpAPICutscene->GetDuration(mhResource) - gpAPICutscene->GetTime(mhCutscene);
    if (!mTransitionOut.IsNone() && mTransitionOut.afTimes[0] >= remaining && !(mucState & kBit_TransitionAsked)) {
        ShowTransitionScreen(mTransitionOut, kCutTransitionKind);
        mucState |= kBit_TransitionAsked;
    }
    if ((mucRequest & kRequest_Skip) && !mucSkipSent) SkipCutscene();
    if ((muiOptions & kOption_Blocking) && (muiOptions & kOption_Skippable)) CheckUserSkip(dt);
}

void CutscenePlayer::CheckUserSkip(float dt) {
    if (smpCutsceneGlobalParams == nullptr || gpAPIInput == nullptr) return;  // no skip settings: not skippable by the player
    const float pressed = gpAPIInput->GetInput(kCutInputSkip, kCutInputPlayerMask);
    if (!mucSkipReleased) {
        const uint32_t context = InputManager::GetInputContext(kCutInputSkip);
        if (pressed == 0.0f && (context & gpAPIInput->GetCurrentlyAppliedInputMask()) != 0) mucSkipReleased = 1;
    }
    const bool held = mucSkipReleased && gpAPIInput->GetInput(kCutInputSkipHeld, kCutInputPlayerMask) != 0.0f;
    if (held) {
        if (mfSkipTimer <= 0.0f) {
            mfSkipTimer = 0.0f;
            if (!HUDManagerVK3380::IsValidContextualAction(kCutSkipPromptPriority)) {
                const StringHandle text = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kCutSkipTextCRC) : StringHandle(kCutNone);
                HUDManagerVK3380::AddContextualAction(text, kCutSkipPromptPriority, mhSelf, kContextualActionHUD_Text);
                Log("skip prompt");
            }
        }
        if (pressed != 0.0f) {
            mfSkipTimer += dt;
            if (mfSkipTimer >= smpCutsceneGlobalParams->fHoldTime) SkipCutscene();
        }
        return;
    }
    if (mfSkipTimer > 0.0f) {
        mfSkipTimer = 0.0f;
    } else {
        mfSkipTimer -= dt;
        if (mfSkipTimer <= -smpCutsceneGlobalParams->fPromptTime)
            HUDManagerVK3380::RemoveContextualAction(kCutSkipPromptPriority, mhSelf);
    }
}

void CutscenePlayer::ExitPlaying(uint32_t next) {
    const GameObjHandle cameras = GetCameraManager();
    if (mhCamera == kInvalidGameObjHandle || cameras == kInvalidGameObjHandle) return;
    if ((muiOptions & kOption_EndCamera) && next != 0xFFFFu && !(mucRequest & kRequest_Stop)) {
        CameraManager::RegisterCamera(cameras, CutFind(kCutObjType, kCutEndCameraCRC), kCutCameraPriority, kCutCameraLayer, 0, 0.0f);
    } else {
        RegisterCamData data{};
        data.uiPriority = kCutCameraPriority;
        data.uiLayer = kCutCameraLayer;
        data.hCamera = kInvalidGameObjHandle;
        CameraManager::SendOrPost(cameras, kMsg_UnregisterCamera, &data, RegisterCamData::kSize);
    }
    CutLights(mhCamera, false);
}

void CutscenePlayer::EnterStopping(uint32_t) {
    StopInstances();
    SetNextState(muiAfterStopping, 0);
}

void CutscenePlayer::CutsceneEnd() {
    mucState &= uint8_t(~(kBit_Prepared | kBit_EnginePrepared));
    const bool wasPlaying = (mucRequest & kRequest_Playing) != 0;
    mucRequest &= uint8_t(~kRequest_Playing);
    HUDManagerVK3380::RemoveContextualAction(kCutSkipPromptPriority, mhSelf);
    const bool skipped = (mucRequest & kRequest_Skip) != 0;
    const bool stopped = (mucRequest & kRequest_Stop) != 0;
    SetNextState(kState_BeforeLoading, 0);
    if ((muiOptions & kOption_Chained) && wasPlaying && !skipped && !stopped && gpAPICutscene != nullptr) {
        if (gpAPICutscene->IsPrepared(mhSpare)) mucState |= kBit_EnginePrepared;
        if (IsDataLoaded()) {
            InitData();
            LoadData();
            mucRequest |= kRequest_Playing;
            mucState |= kBit_PlayRequested;
            std::swap(mhCutscene, mhSpare);
            mfPlayTime = mfSkipTimer = 0.0f;
            mucSkipReleased = 0;
            mucPlayFrameSeen = 0;
            CutscenePlayPreparedParams play;
            play.hCutscene = mhCutscene;
            play.uiWord = GetCutsceneCameraLens();
            gpAPICutscene->PlayPrepared(play);
            SetNextState(kState_Playing, 0);
            return;
        }
        PlayCutscene();
    } else if (mpBlock != nullptr && CutWord(mpBlock + kOffUnloadWhenEnded) != 0) {
        KillCutscene();
    }
    if (!wasPlaying) return;
    if (!(mucState & kBit_PlayRequested)) {
        if (muiOptions & kOption_HideMarked) HideOtherObjects(false);
        ReleaseHeld();
        const GameObjHandle lens = GetCutsceneCameraLens();
        CamPropertiesManager::SetMsg clear{};
        clear.ucProperty = 0;
        clear.uiPriority = kCutCameraPriority;
        clear.hLens = lens;
        CutPost(CamPropertiesManager::smhMyHandle, kMsg_ClearCamProperty, &clear, sizeof clear);
        if (skipped || stopped || mpSettings == nullptr) {
            CamPropertiesManager::RestoreMsg restore{lens, 0.0f};
            CutPost(CamPropertiesManager::smhMyHandle, kMsg_RestoreCamProperties, &restore, sizeof restore);
        }
        // A skip or stop jumps past any parallax reset: the base values come back.
        if ((skipped || stopped) && mucParallaxChanged && gpAPI3DS != nullptr)
            gpAPI3DS->Set3DSParallax(CameraManager::smfBaseParallaxLimit, CameraManager::smfBaseParallaxBasePlane);
        mucParallaxChanged = 0;
    }
    const uint8_t reason = stopped ? 2 : skipped ? 1 : 0;
    if (!CutKilled(mhListener)) PostEnded(mhListener, reason);
    if (!stopped) CutPost(mhSelf, kMsg_CutsceneEndActions, nullptr, 0);
    char line[32];
    std::snprintf(line, sizeof line, "end reason %u", unsigned(reason));
    Log(line);
    if (!(mucState & kBit_PlayRequested)) Log("handed back");
}

void CutscenePlayer::PostEnded(GameObjHandle target, uint8_t reason) {
    const CutsceneEndedData ended{mhSelf, mhResource, mhCutscene, reason, {0, 0, 0}};
    CutPost(target, GameMessages::kMsg_CutsceneEnd, &ended, sizeof ended);
}

void CutscenePlayer::HideOtherObjects(bool hide) {
    if (gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = 0x4 | kGetObj_IdentifierMask;  // 3D objects marked with group mask 0x8
    query.muiIdentifierMask = 0x8;
    uint32_t universe = muiUniverseSelector;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, hide ? kMsg_CutsceneHideObject : kMsg_CutsceneShowObject, &universe);
}

const CutscenePlayer::ObjectEntry* CutscenePlayer::FindObject(GameObjHandle object) const {
    for (const ObjectEntry& e : mObjects) {
        if (e.hObject == object) return &e;
    }
    return nullptr;
}

void CutscenePlayer::HandleCutsceneObjStart(CutSceneObjectStart_MsgData* msg) {
    msg->uiFlags |= 0x20;
    if (!(msg->uiFlags & 0x02)) msg->uiFlags |= 0x04;
    for (ObjectEntry& e : mObjects) {
        if (e.hObject != msg->hObject) continue;
        if (e.fPositionBlend > 0.0f) {
            msg->uiFlags |= 0x08;
            msg->fPositionBlendTime = e.fPositionBlend;
        }
        if (e.fAnimBlend > 0.0f) {
            msg->uiFlags |= 0x10;
            msg->fAnimBlendInTime = e.fAnimBlend;
        }
        e.ucWasActive = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(e.hObject, nullptr) ? 1 : 0;
        CutSend(e.hReceiver, kMsg_CutsceneObjectStart, msg);
        return;
    }
}

void CutscenePlayer::HandleCutsceneObjStop(CutSceneObjectStop_MsgData* msg) {
    if (CutKilled(msg->hObject)) return;
    const ObjectEntry* e = FindObject(msg->hObject);
    if (e != nullptr && gpAPIGameObj != nullptr) {
        const bool active = e->uiActivation == 0 || (e->uiActivation == 2 && e->ucWasActive);
        gpAPIGameObj->Activate(e->hObject, nullptr, active ? 1 : 0);
    }
    PostEnded(msg->hObject, 0);
}

void CutscenePlayer::HandleCameraAnimUpdate(const void* data) {
    if (GetNextState(0) != kState_Playing || data == nullptr) return;
    CameraAnimUpdate_MsgData msg;
    std::memcpy(&msg, data, sizeof msg);
    const GameObjHandle lens = GetCutsceneCameraLens();
    if (msg.uiFlags & 0x08) {
        CamPropertiesManager::SetPropertyValue(lens, CamProperties_e(0), msg.fFov, kCutCameraPriority, 0.0f, 1.0f, FLT_MAX);
    } else {
        CamPropertiesManager::SetMsg clear{};
        clear.uiPriority = kCutCameraPriority;
        clear.hLens = lens;
        CutPost(CamPropertiesManager::smhMyHandle, kMsg_ClearCamProperty, &clear, sizeof clear);
    }
}

int32_t CutscenePlayer::HandleAnimEvent(AnimEvent_MsgData* event) {
    // The event's fields are those of its parameter block, counted from +12.
    uint32_t size = 0;
    const uint8_t* p = CutBlock(ResourceHandle(event->uiData), 0, 12, &size);
    auto F = [&](size_t off) { return p != nullptr && off + 4 <= size ? CutFloat(p + off) : 0.0f; };
    auto W = [&](size_t off) { return p != nullptr && off + 4 <= size ? CutWord(p + off) : 0u; };
    const GameObjHandle lens = GetCutsceneCameraLens();
    switch (event->uiEventId) {
    case kEvParallax:
        if (gpAPI3DS != nullptr) gpAPI3DS->Set3DSParallax(F(16), F(12));
        mucParallaxChanged = 1;
        return 1;
    case kEvParallaxReset:
        if (gpAPI3DS != nullptr) gpAPI3DS->Set3DSParallax(CameraManager::smfBaseParallaxLimit, CameraManager::smfBaseParallaxBasePlane);
        mucParallaxChanged = 0;
        return 1;
    case kEvClipping: {
        const float nearClip = std::max(0.001f, F(16));
        const float farClip = std::max(nearClip + 0.001f, F(12));
        if (gpAPICamera != nullptr && lens != kInvalidGameObjHandle) {
            gpAPICamera->SetNearClipping(lens, nullptr, nearClip);
            gpAPICamera->SetFarClipping(lens, nullptr, farClip);
        }
        return 1;
    }
    case kEvFog: {
        // {start, end, red, green, blue, alpha}, the flag, the gamma.
        PostFx_Fog fog{};
        fog.afValues[0] = F(32);
        fog.afValues[1] = F(36);
        fog.afValues[2] = float(W(28)) / 255.0f;
        fog.afValues[3] = float(W(20)) / 255.0f;
        fog.afValues[4] = float(W(12)) / 255.0f;
        fog.afValues[5] = float(W(24)) / 255.0f;
        fog.bEnabled = p != nullptr && 16 < size && p[16] != 0;
        fog.fGamma = PostFXManager::kFogGamma;
        PostFXManager::SetupFog(lens, fog, kCutFogPriority, 0.0f);
        return 1;
    }
    case kEvFov:
        CamPropertiesManager::SetPropertyValue(lens, CamProperties_e(0), F(12) * 3.14159265f / 180.0f, W(28), F(16), F(24), F(20));
        return 1;
    case kEvTransition:
        if (mucRequest & kRequest_Skip) {
            CutsceneTransitionData t;
            t.afTimes[0] = F(12);
            t.afTimes[1] = F(32);
            t.afTimes[2] = F(36);
            t.auiWords[0] = W(16);
            t.auiWords[1] = W(20);
            t.auiWords[2] = W(24);
            t.fAlpha = 1.0f;
            ShowTransitionScreen(t, kCutTransitionKind);
        }
        return 1;
    case kEvIgnoredA:
    case kEvIgnoredB:
        return 1;
    default: {
        struct {
            GameObjHandle hPlayer;
            ResourceHandle hResource;
            CutsceneHandle hCutscene;
            AnimEvent_MsgData* pEvent;
        } notice{mhSelf, mhResource, mhCutscene, event};
        CutSend(mhListener, kMsg_CutsceneAnimEvent, &notice);
        return 1;
    }
    }
}

void CutscenePlayer::SetPauseRequest(bool pause, uint32_t reasons) {
    if (gpAPICutscene != nullptr && mhCutscene != kInvalidCutsceneHandle) gpAPICutscene->Pause(mhCutscene, pause, reasons);
}

// ---------------------------------------------------------------------------------------------
// Messages and actions.

int32_t CutscenePlayer::HandleMessage(uint32_t message, void* data) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    switch (message) {
    case GameMessages::kMsg_EngineCutsceneStopped:
        if (bytes == nullptr || CutWord(bytes + 12) != mhCutscene || mhCutscene == kInvalidCutsceneHandle) return 0;
        CutsceneEnd();
        return 1;
    case 116:
        if (bytes == nullptr || CutWord(bytes + 12) != mhCutscene) return 0;
        HandleCutsceneObjStart(static_cast<CutSceneObjectStart_MsgData*>(data));
        return 1;
    case 117:
        if (bytes == nullptr || CutWord(bytes + 12) != mhCutscene) return 0;
        HandleCutsceneObjStop(static_cast<CutSceneObjectStop_MsgData*>(data));
        return 1;
    case GameMessages::kMsg_EngineCutscenePrepared:
        if (bytes == nullptr || CutWord(bytes + 12) != mhCutscene || mhCutscene == kInvalidCutsceneHandle) return 0;
        mucState |= kBit_EnginePrepared;
        return 1;
    case GameMessages::kMsg_EngineCutsceneResourceStopped:
        if (bytes == nullptr || CutWord(bytes + 8) != mhResource) return 0;
        SendOwnActions(kOffStoppedActions);
        mucState |= kBit_EngineIdle;
        return 1;
    case kMsg_CutsceneEndActions:
        SendOwnActions(kOffEndActions);
        return 1;
    case kMsg_CutsceneStartActions:
        SendOwnActions(kOffStartActions);
        return 1;
    case kMsg_RespawnReset:
    case kMsg_CutsceneStop:
        StopCutscene();
        return 1;
    case kMsg_TransitionCovered:
        mucState |= kBit_TransitionReady;
        return BaseLogic::HandleMessage(message, data);
    case kMsg_CutsceneIsLoaded:
        if (data == nullptr) return 0;
        *static_cast<uint8_t*>(data) = IsDataLoaded() ? 1 : 0;
        return 1;
    case kMsg_CutsceneGetTime: {
        if (data == nullptr) return 0;
        const float t = gpAPICutscene != nullptr && mhCutscene != kInvalidCutsceneHandle ? gpAPICutscene->GetTime(mhCutscene) : 0.0f;
        std::memcpy(data, &t, sizeof t);
        return 1;
    }
    case kMsg_CutsceneGetDuration: {
        if (data == nullptr) return 0;
        const float d = gpAPICutscene != nullptr && mhResource != kInvalidResourceHandle ? gpAPICutscene->GetDuration(mhResource) : 0.0f;
        std::memcpy(data, &d, sizeof d);
        return 1;
    }
    case kMsg_CutsceneSkip:
        SkipCutscene();
        return 1;
    case kMsg_CutsceneKill:
        KillCutscene();
        return 1;
    case kMsg_CutscenePrepare:
        PrepareCutscene();
        return 1;
    case kMsg_CutscenePlay:
        PlayCutscene();
        return 1;
    case kMsg_ForwardAnimEvent: {
        // {object, message id, message data}
        struct Forward {
            GameObjHandle hObject;
            uint32_t uiMessage;
            void* pData;
        };
        if (data == nullptr || GetNextState(0) != kState_Playing) return 0;
        Forward f;
        std::memcpy(&f, data, sizeof f);
        if (FindObject(f.hObject) == nullptr || f.pData == nullptr) return 0;
        if (f.uiMessage == kAnimMsg_Event) return HandleAnimEvent(static_cast<AnimEvent_MsgData*>(f.pData));
        if (f.uiMessage == kAnimMsg_CameraUpdate) {
            HandleCameraAnimUpdate(f.pData);
            return 1;
        }
        return 0;
    }
    case kMsg_CutscenePause:
        if (bytes == nullptr) return 0;
        SetPauseRequest(bytes[0] != 0, CutWord(bytes + 4));
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t CutscenePlayer::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* action = static_cast<const uint8_t*>(data->pAction);
    switch (CutWord(action + 4)) {
    case kActPrepare:
        PrepareCutscene();
        return 1;
    case kActPlay:
        PlayCutscene();
        return 1;
    case kActSkip:
        SkipCutscene();
        return 1;
    case kActStop:
        StopCutscene();
        return 1;
    case kActKill:
        KillCutscene();
        return 1;
    case kActPause:
        SetPauseRequest(CutWord(action + 12) != 0, kCutPauseReasonAction);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The redirector.

CutscenePlayerRedirector::CutscenePlayerRedirector(void* paramData) : BaseLogic(1, paramData) {}

int32_t CutscenePlayerRedirector::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_ForwardAnimEvent || gpAPILogic == nullptr) return BaseLogic::HandleMessage(message, data);
    GetObjParams query;
    query.muiFlags = kGetObj_RunningOnly | kGetObj_Identifier | 0x1;
    query.muiIdentifier = CutscenePlayer::kGroupId;
    return gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, message, data);
}
