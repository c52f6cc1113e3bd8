// The game's cutscene player: a level object that plays one engine cutscene resource. It loads
// and prepares the cutscene, covers the start with a transition screen, takes the camera, the
// HUD, the player's input, the music and the dialogs away from the game while it runs, lets the
// player skip it by holding a button, turns the cutscene's animation events into effects
// (parallax, clipping, fog, field of view, skip transitions) and hands everything back at the
// end. CutscenePlayerRedirector forwards animated objects' events to every cutscene player.
//
// Parameter block (after the 12-byte header): +12 prepare at construction, +16 cutscene
// resource CRC, +20 prepared actions, +24 end actions, +28 unload when ended, +32 start
// actions, +36 resource-stopped actions. The cutscene resource's own parameter block (type
// 0xA2DD97BD) holds its settings; the level-wide block 0x42A4DC87 holds the skip hold and
// prompt times and the skip transition's times (without it the player cannot skip by button).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Animation/ANCutScene.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

struct AnimEvent_MsgData;

// A transition record of the settings: three times, then four words (the last the alpha factor).
struct CutsceneTransitionData {
    float afTimes[3] = {0.0f, 0.0f, 0.0f};
    uint32_t auiWords[3] = {0, 0, 0};
    float fAlpha = 1.0f;
    bool IsNone() const { return afTimes[0] + afTimes[1] + afTimes[2] <= 0.0f; }
};

// The prepared notice (kMsg_CutscenePrepared) and the start notice (kMsg_CutsceneStart).
struct CutscenePreparedData {
    GameObjHandle hPlayer;
    ResourceHandle hResource;
    CutsceneHandle hCutscene;
};
// The end notice (kMsg_CutsceneEnd): reason 0 ended, 1 skipped, 2 stopped.
struct CutsceneEndedData {
    GameObjHandle hPlayer;
    ResourceHandle hResource;
    CutsceneHandle hCutscene;
    uint8_t ucReason;
    uint8_t aucPad[3];
};

// The level-wide skip settings (block 0x42A4DC87).
struct CutsceneGlobalParams {
    float fHoldTime = 0.0f;
    float fPromptTime = 0.0f;
    float afSkipTimes[3] = {0.0f, 0.0f, 0.0f};
};

class CutscenePlayer : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_NotLoaded = 0,
        kState_BeforeLoading = 1,
        kState_Loading = 2,
        kState_Ready = 3,
        kState_Playing = 4,
        kState_Stopping = 5,
        kStateCount = 6,
    };
    // State bits.
    static constexpr uint8_t kBit_EngineIdle = 0x01;
    static constexpr uint8_t kBit_DataRequested = 0x02;
    static constexpr uint8_t kBit_Prepared = 0x04;
    static constexpr uint8_t kBit_EnginePrepared = 0x08;
    static constexpr uint8_t kBit_PlayRequested = 0x10;
    static constexpr uint8_t kBit_LoadingScreen = 0x20;
    static constexpr uint8_t kBit_TransitionAsked = 0x40;
    static constexpr uint8_t kBit_TransitionReady = 0x80;
    // Request bits.
    static constexpr uint8_t kRequest_Skip = 0x01;
    static constexpr uint8_t kRequest_Stop = 0x02;
    static constexpr uint8_t kRequest_Playing = 0x04;
    // Options.
    static constexpr uint32_t kOption_Blocking = 0x001;
    static constexpr uint32_t kOption_Skippable = 0x002;
    static constexpr uint32_t kOption_Chained = 0x004;
    static constexpr uint32_t kOption_StopMusic = 0x008;
    static constexpr uint32_t kOption_StopDialogs = 0x010;
    static constexpr uint32_t kOption_PrepareOption = 0x020;
    static constexpr uint32_t kOption_HideMarked = 0x040;
    static constexpr uint32_t kOption_HideHUD = 0x080;
    static constexpr uint32_t kOption_EndCamera = 0x100;
    static constexpr uint32_t kOption_LoadingScreen = 0x200;

    static constexpr uint32_t kSettingsTypeCRC = 0xA2DD97BDu;
    static constexpr uint32_t kTransitionTypeCRC = 0x9319E4B6u;
    static constexpr uint32_t kGlobalParamsCRC = 0x42A4DC87u;
    static constexpr uint32_t kGroupId = 58;
    static constexpr uint32_t kMaxSoundtracks = 4;
    static constexpr uint32_t kMaxGeometries = 256;
    static constexpr float kNoResourceDuration = 6.0f;
    static constexpr float kEarlySkipTime = 0.1f;

    // Own block offsets.
    static constexpr size_t kOffPrepareNow = 12;
    static constexpr size_t kOffResource = 16;
    static constexpr size_t kOffPreparedActions = 20;
    static constexpr size_t kOffEndActions = 24;
    static constexpr size_t kOffUnloadWhenEnded = 28;
    static constexpr size_t kOffStartActions = 32;
    static constexpr size_t kOffStoppedActions = 36;
    static constexpr size_t kOwnBlockSize = 40;
    // Settings block offsets.
    static constexpr size_t kSetObjects = 12, kSetSoundtracks = 16, kSetListener = 20, kSetTransitionIn = 24,
                            kSetTransitionOut = 28, kSetBlocking = 32, kSetSkippable = 36, kSetStopMusic = 40,
                            kSetChained = 44, kSetBlendTime = 48, kSetCamera = 52, kSetHideMarked = 56,
                            kSetMusicFadeOut = 60, kSetMusicFadeIn = 64, kSetStopDialogs = 68, kSetEndCamera = 80,
                            kSetMusicPriority = 84, kSetLoadingScreen = 88, kSetUniverse = 92, kSettingsSize = 96;
    // Object settings entry and soundtrack entry offsets (from the entry's start).
    static constexpr size_t kObjName = 12, kObjPosBlend = 16, kObjAnimBlend = 20, kObjWriteBack = 24,
                            kObjActivation = 28, kObjReceiver = 32, kObjEntrySize = 36;
    static constexpr size_t kTrackCue = 12, kTrackObject = 20, kTrackBone = 24, kTrackEntrySize = 28;

    struct ObjectEntry {
        GameObjHandle hObject = kInvalidGameObjHandle;
        GameObjHandle hReceiver = kInvalidGameObjHandle;
        float fPositionBlend = 0.0f;
        float fAnimBlend = 0.0f;
        uint8_t ucWriteBack = 1;
        uint8_t ucWasActive = 0;
        uint32_t uiActivation = 2;
        ResourceHandle hGeometry = kInvalidResourceHandle;
    };
    struct SoundtrackEntry {
        ResourceHandle hCue = kInvalidResourceHandle;
        GameObjHandle hObject = kInvalidGameObjHandle;
        uint32_t uiBone = 255;
    };

    explicit CutscenePlayer(void* paramData);
    ~CutscenePlayer() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void PrepareCutscene();
    void PlayCutscene();
    void SkipCutscene();
    void StopCutscene();
    void KillCutscene();
    void CutsceneEnd();
    bool IsDataLoaded() const;

    // Read by tests and the sandbox.
    uint8_t GetStateBits() const { return mucState; }
    uint8_t GetRequestBits() const { return mucRequest; }
    uint32_t GetOptions() const { return muiOptions; }
    const std::vector<ObjectEntry>& GetObjects() const { return mObjects; }
    const std::vector<SoundtrackEntry>& GetSoundtracks() const { return mSoundtracks; }
    // Every handle held while playing is back to -1.
    bool HoldsNothing() const;

    static const CutsceneGlobalParams* smpCutsceneGlobalParams;

private:
    void EnterNotLoaded(uint32_t previous);
    void EnterBeforeLoading(uint32_t previous);
    void UpdateBeforeLoading(float dt);
    void EnterLoading(uint32_t previous);
    void UpdateLoading(float dt);
    void ExitLoading(uint32_t next);
    void EnterReady(uint32_t previous);
    void UpdateReady(float dt);
    void EnterPlaying(uint32_t previous);
    void UpdatePlaying(float dt);
    void ExitPlaying(uint32_t next);
    void EnterStopping(uint32_t previous);

    void CutscenePrepared();
    void InitData();
    void LoadData();
    void FillCutsceneData();
    void FillObjectsData();
    void FillAudioData();
    void AllocCutsceneMemory();
    void FreeCutsceneMemory();
    void GetResourcesToLoad();
    void HideOtherObjects(bool hide);
    // Posts kMsg_CutsceneEnd {player, resource, cutscene, reason} to `target`.
    void PostEnded(GameObjHandle target, uint8_t reason);
    void ShowTransitionScreen(const CutsceneTransitionData& record, uint8_t type);
    void RemoveForceHideHUD();
    GameObjHandle GetCutsceneCameraLens() const;
    GameObjHandle GetCameraManager() const;
    void CheckUserSkip(float dt);
    void HandleCutsceneObjStart(CutSceneObjectStart_MsgData* msg);
    void HandleCutsceneObjStop(CutSceneObjectStop_MsgData* msg);
    void HandleCameraAnimUpdate(const void* msg);
    int32_t HandleAnimEvent(AnimEvent_MsgData* event);
    void ReleaseHeld();
    void StopInstances();
    void SendOwnActions(size_t offset);
    void SetPauseRequest(bool pause, uint32_t reasons);
    void Log(const char* what) const;
    const ObjectEntry* FindObject(GameObjHandle object) const;
    uint32_t Universe() const;

    GameObjHandle mhSelf;
    GameObjHandle mhListener;
    GameObjHandle mhCamera;
    float mfBlendTime;
    CutsceneTransitionData mTransitionIn;
    CutsceneTransitionData mTransitionOut;
    float mfMusicFadeOut;
    float mfMusicFadeIn;
    uint32_t muiMusicPriority;
    uint32_t muiOptions;
    uint32_t muiUniverseSelector;
    std::vector<ObjectEntry> mObjects;
    std::vector<SoundtrackEntry> mSoundtracks;
    uint32_t mBusyCinematic;
    uint32_t mBusyVoice;
    uint32_t mMusicStatus;
    uint32_t mInputMask;
    uint32_t maHudActions[4];
    ResourceHandle mhResource;
    CutsceneHandle mhCutscene;
    CutsceneHandle mhSpare;
    uint8_t mucState;
    uint8_t mucRequest;
    float mfPlayTime;
    float mfSkipTimer;
    uint8_t mucSkipReleased;
    uint8_t mucSkipSent;       // the engine was asked to skip in this play
    uint8_t mucPlayFrameSeen;  // the frame that entered Playing has passed
    uint8_t mucParallaxChanged;
    const uint8_t* mpBlock;
    uint32_t muiBlockSize;
    const uint8_t* mpSettings;
    uint32_t muiSettingsSize;
    uint32_t muiSavedPausableMask;
    uint32_t muiAfterStopping;
    std::vector<ResourceHandle> mGeometries;
};

// Forwards kMsg_ForwardAnimEvent to every active cutscene player (group id 58).
class CutscenePlayerRedirector : public BaseLogic {
public:
    explicit CutscenePlayerRedirector(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
};
