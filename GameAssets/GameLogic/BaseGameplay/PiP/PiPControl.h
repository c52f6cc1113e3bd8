// The base of the picture-in-picture views: a level object that shows, in the frame on the upper
// screen, its universe's scene through that universe's lens. It prepares, plays (pre-play, play,
// post-play) and stops on the wanted status PiPManager gives it, and meanwhile applies its motion
// records' time scale, sound cue, mix snapshot, fog and camera, runs its action lists at each
// step and can hand the main render and control over to its universe at the end.
//
// Left out: messages 0xABD2382C and 0x609E5BE4 and the 0x67F00B91 they post (a field-of-view
// raise towards a target nothing sets). The motion records keep the counts of their material
// animations and loop effects but no entries, so PlayMatAnim and SpawnLoopFX start nothing.
// When the end motion has no intro animation and the intro motion has one, the end motion is a
// copy of the intro motion and the intro motion keeps its effects without its animations.
//
// Writes `pip` lines: "F<frame> <name> status <a> -> <b>", "<name> state <a> -> <b>",
// "<name> time scale <s>", "<name> fog <start> <end>", "<name> audio <cue> snapshot <name>",
// "<name> switch main render", "<name> glitch step <i>". Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct DoActionData;

// One motion data resource (type 21) read into native fields.
struct PiPMotionInfo {
    static constexpr uint32_t kMaxCounted = 4;  // material animations and loop effects kept
    static constexpr uint32_t kBlockSize = 88;  // the block up to the relative-fog word

    uint32_t uiCRC;
    uint32_t hIntroAnim;  // resource handles (type 23), -1 none
    uint32_t hLoopAnim;
    uint16_t uiMatAnimCount;
    uint16_t uiLoopFxCount;
    float fTimeScale;
    float fTimeScaleBlend;
    uint32_t uiTimeScaleFlag;
    uint32_t hSound;  // cue resource (type 12), -1 none
    float fFogTime;
    PostFx_Fog fog;
    uint32_t hFogCurve;    // curve resource (type 27), -1 none
    uint32_t hSnapshot;    // mix snapshot resource (type 21), -1 none
    uint32_t uiSnapshotCRC;
    GameObjHandle hCamera;
    uint32_t uiCameraPriority;
    bool bFogRelative;
    uint8_t ucLoopFxGroup;

    PiPMotionInfo() { Reset(); }
    void Reset();
    // Fills the record from the motion data resource named `crc`; a missing resource, a block
    // shorter than kBlockSize, or fog and camera blocks outside it leave those parts reset.
    // False when nothing was read.
    bool Read(uint32_t crc);
    bool Present() const { return uiCRC != 0xFFFFFFFFu; }
};

// The view record handed from an interrupted view to the next one (84 bytes on the console).
struct PiPViewInfo {
    uint32_t uiWord0;
    GameObjHandle hRenderCamera;
    GameObjHandle hCameraHolder;
    uint32_t uiWord3;
    uint32_t uiCameraMask;
    uint32_t uiWord5;
    uint32_t hHudElement;
    uint32_t hHudWindow;
    GameObjHandle ahLoopFx[4];
    GameObjHandle ahFx[4];
    GameObjHandle hDistortion;
    uint32_t auiSpare[4];
    void Clear();
};

class PiPControl : public BaseLogic {
public:
    enum Status_e : uint8_t {
        kStatus_UnPrepared = 0,
        kStatus_Prepared = 1,
        kStatus_Playing = 2,
        kStatus_Stopped = 3,
        kStatus_Unloaded = 4,
    };
    enum State_e : uint32_t {
        kState_UnPrepared = 0,
        kState_Preparing = 1,
        kState_Prepared = 2,
        kState_PrePlay = 3,
        kState_Play = 4,
        kState_PostPlay = 5,
        kState_GlitchActive = 7,
        kStateCount = 8,
    };
    // Parameter block (byte offsets).
    static constexpr uint32_t kOffIndex = 12, kOffCameraNotice = 16, kOffKeepCameras = 20, kOffIntroMotion = 24,
                              kOffUniverse = 28, kOffPlayActions = 32, kOffIntroEndActions = 36,
                              kOffPostPlayActions = 40, kOffStoppedByMsgActions = 44, kOffEndMotion = 48,
                              kOffHandOver = 52, kOffDisplay = 56, kOffStopActions = 68, kOffStayVisible = 72;
    static constexpr uint32_t kBlockSize = 76;
    static constexpr uint32_t kGroupId = 56;
    static constexpr uint32_t kGlitchTag = 0xB7D4DB82u;
    static constexpr uint32_t kFogPriority = 8;
    static constexpr uint32_t kIntroCue = 0x8A289DE7u;

    PiPControl(void* paramData);
    ~PiPControl() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Hooks of the view kinds; the base does nothing (CheckPrepared: the render texture test).
    virtual void Prepare() {}
    virtual bool CheckPrepared();
    virtual void Play() {}
    virtual void Stop();
    virtual void Stopped() {}
    virtual void UnPrepare() {}
    virtual void Unload() {}
    virtual void UpdatePlayImp(float) {}
    virtual void HandleAnimEnd(uint32_t anim, void* data);
    virtual void HandleCutsceneEvent(uint32_t event);
    // The cutscene notices of the kinds that play cutscenes: kMsg_CutscenePrepared marks the
    // cutscene prepared, kMsg_CutsceneEnd with reason 2 unmarks it and with any other reason
    // calls HandleEndCutscene. The base plays none.
    virtual void SetCutscenePrepared(GameObjHandle, bool) {}
    virtual void HandleEndCutscene(GameObjHandle, uint8_t) {}

    // The wanted status by the table of the view's life cycle.
    void SetWantedStatus(uint8_t status);
    void SetStop();
    void SetStopped();
    void InstantStop(bool withActions, bool stayVisible);

    uint8_t GetStatus() const { return mucStatus; }
    uint8_t GetWantedStatus() const { return mucWanted; }
    uint32_t GetIndex() const { return muiIndex; }
    const PiPMotionInfo& IntroMotion() const { return mIntro; }
    const PiPMotionInfo& EndMotion() const { return mEnd; }

    // One fog step: start + (target - start) x a for the six values.
    // The animation a forwarded cue end names (kind 0 carries the address of the engine's end
    // record); -1 for any other kind, a short record or no end record.
    static uint32_t ForwardedAnimEnd(const void* data, uint32_t size);
    static PostFx_Fog BlendFog(const PostFx_Fog& start, const PostFx_Fog& target, float a);

    void EnterUnPrepared(uint32_t previous);
    void EnterPreparing(uint32_t previous);
    void UpdatePreparing(float dt);
    void EnterPrepared(uint32_t previous);
    void EnterPrePlay(uint32_t previous);
    void UpdatePrePlay(float dt);
    void ExitPrePlay(uint32_t next);
    void EnterPlay(uint32_t previous);
    void UpdatePlay(float dt);
    void ExitPlay(uint32_t next);
    void EnterPostPlay(uint32_t previous);
    void UpdatePostPlay(float dt);
    void ExitPostPlay(uint32_t next);
    void EnterGlitch(uint32_t previous);
    void UpdateGlitch(float dt);

protected:
    enum Flag_e : uint8_t {
        kFlag_StopRequested = 0x01,
        kFlag_NoUniverse = 0x02,
        kFlag_StayVisible = 0x04,
        kFlag_HandOver = 0x08,
        kFlag_TimeScale = 0x10,
        kFlag_RenderOpt = 0x20,
        kFlag_RenderOptReported = 0x40,
        kFlag_Switched = 0x80,
    };
    enum Flag2_e : uint8_t { kFlag2_FogRelative = 0x01, kFlag2_SwitchDeferred = 0x02 };

    bool Has(uint8_t f) const { return (mucFlags & f) != 0; }
    void Set(uint8_t f, bool on) { mucFlags = on ? uint8_t(mucFlags | f) : uint8_t(mucFlags & ~f); }
    bool KeepCameras() const { return mBlock.Flag(kOffKeepCameras); }
    bool Playing() const { return mucStatus == kStatus_Playing; }
    void SetStatus(uint8_t status);
    void SendList(uint32_t offset) const { mBlock.SendList(offset); }
    // The universe whose lens renders the view (the controlled one for 2).
    uint32_t ViewUniverse() const;
    void Log(const char* fmt, ...) const;

    // Effects.
    void SetupCameraHolder();
    void SwitchMainRender();
    void SetAllPackagesCamMask(uint32_t mask);
    // The package's render camera mask, and kMsg_RenderCamMaskChanged to its drawn objects.
    static void GivePackageCamMask(uint32_t package, uint32_t mask);
    void UpdatePiPTimeScale(bool active);
    void ApplyTimeScale(float scale, float time, bool flag);
    void StopTimeScale();
    void SetBlockNotification(bool block);
    void ApplyAudio(const PiPMotionInfo& motion);
    void RemoveSnapshot(bool fade);
    void UpdateListenerVolume();
    void ApplyCamera(const PiPMotionInfo& motion);
    void ApplyMotion(const PiPMotionInfo& motion);
    void StartFogInterpolation(const PiPMotionInfo& motion);
    void UpdateFogInterpolation();
    void StopFogInterpolation();
    void StartPiPDistortionFX();
    void ActivateRenderOptimisation(bool on);
    void KillCurrentPlayingFX();
    void HandlePlayCustomPiPMotionAction(const trigger::Action& action);
    void StartGlitch(uint32_t crc);
    void EndPiP();
    void HidePiP();
    void RemoveInputMask();
    GameObjHandle ControlledLens() const;

    // Cutscene-player objects: found by name CRC (-1 none), driven by sent or posted messages,
    // asked their time or duration (0 without an object).
    static GameObjHandle FindCutscene(uint32_t crc);
    static void CutsceneMsg(GameObjHandle cutscene, uint32_t message, bool post);
    static float CutsceneQuery(GameObjHandle cutscene, uint32_t message);
    // The object named in word 0 of a cutscene notice, and its end reason (byte 12; 0 when the
    // notice is shorter). False when the payload is too short for the object.
    static bool ReadCutsceneNotice(const void* data, GameObjHandle* object, uint8_t* reason);
    // Sets *flag when `object` is that existing cutscene.
    static void MarkCutscene(GameObjHandle object, GameObjHandle cutscene, bool* flag, bool prepared) {
        if (cutscene != kInvalidGameObjHandle && object == cutscene) *flag = prepared;
    }
    // GameManager::KillHero with a zeroed request and that transition (0 none); one `pip` line.
    void KillHero(uint32_t transition) const;
    float LensDistance() const;

    trigger::Block mBlock;
    uint32_t muiIndex;
    uint32_t muiPackage;
    uint8_t mucWanted;
    uint8_t mucStatus;
    uint8_t mucFlags;
    uint8_t mucFlags2;
    PiPMotionInfo mIntro, mEnd, mCustom;
    GameObjHandle mhScreen, mhDistortionEmitter, mhFrame, mhLights[2], mhCameraNotice, mhEffectHolder;
    float mfPrePlayTimer;
    float mfPrePlayDuration;
    PiPViewInfo mView;
    uint32_t mhSound;
    uint32_t mhSnapshot;
    uint32_t muiSnapshotBlock;
    float mfListenerTimer, mfListenerDuration;
    float mfFogTimer, mfFogDuration;
    uint32_t mhFogCurve;
    PostFx_Fog mFogStart, mFogTarget;
    uint32_t mahForcedHud[2];
    uint32_t mhInputMask;
    uint32_t mhBusyFlag;
    GameObjHandle mhRegisteredCamera;
    GameObjHandle mhPreviousRenderCamera;
    const uint8_t* mpGlitch;  // the glitch resource's block (size checked), null none
    uint32_t muiGlitchSize;
    float mfGlitchTimer;
    uint32_t muiGlitchStep;
};
