// The level object that stages the first Dravex fight as a tutorial: it activates the boss with
// a taunt, shows the movement tips by distance and waits for their buttons, scripts the first
// charge as a slowed approach with an evade prompt and a frozen-time finishing shot, puts the
// hero in front of the boss, locks and unlocks the hero's upgrades and hands the fight its
// stages. The tips are level action lists sent by index. Main thread.
//
// Its block (offsets from the block's start, its size word first): 0x10 the boss's name CRC;
// tips 6, 2, 1, 3, 0, 4, 5 at 0x14 to 0x2C and tip 7 at 0x58 (action lists); 0x38 the boss-focus
// camera; action lists at 0x3C (end of the fight), 0x40 (after a respawn), 0x44 (the boss's
// phase-2 damage limit), 0x4C (end of the grab intro), 0x50 (message 0xA3D29F4B), 0x6C (stage
// 1), 0x70 (end of the grab smash); 0x48 the web-skill settings block; 0x5C a u16 offset to the
// hero's stage-3 tuning block; 0x60 a u16 offset to a list of voice cue CRCs; 0x64 the stage-3
// camera cue and 0x68 its duration; 0x74 the fixed camera and 0x78..0x80 its offsets along the
// boss's axes; 0x84 the finishing-shot object, 0x88 its cue, 0x8C its camera, 0x94 its sound
// cue; 0x98 the camera that takes over after it.
#pragma once

#include <cstdint>

#include "Engine/Audio/ADCue.h"
#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class Dravex1Controller : public BaseLogic {
public:
    enum States : uint32_t { kState_Idle = 0, kState_EvadeSlowMo, kState_FightStart, kState_FirstTips, kState_FirstEvade, kStateCount };
    static constexpr uint32_t kOffBoss = 0x10, kOffBossCam = 0x38, kOffEndActions = 0x3C, kOffRespawnActions = 0x40,
                              kOffDamageLimitActions = 0x44, kOffWebSettings = 0x48, kOffGrabIntroActions = 0x4C,
                              kOffA3D2Actions = 0x50, kOffStage3Hero = 0x5C, kOffVoiceList = 0x60,
                              kOffStage3CamCue = 0x64, kOffStage3Duration = 0x68, kOffStage1Actions = 0x6C,
                              kOffGrabSmashActions = 0x70, kOffFixedCam = 0x74, kOffFixedCamOffsets = 0x78,
                              kOffFinisherObj = 0x84, kOffFinisherCue = 0x88, kOffFinisherCam = 0x8C,
                              kOffFinisherSound = 0x94, kOffTakeOverCam = 0x98, kBlockSize = 0x9C;
    static constexpr uint32_t kTipCount = 8;
    static constexpr uint32_t kTimerCount = 8;
    static constexpr float kFreezeFrameMinDist = 5.0f, kFreezeFrameMaxDist = 25.0f, kFreezeFrameMinSpeed = 0.075f;
    static constexpr uint32_t kFinisherCueNode = 0x8A289DE7u;
    // Logic inputs of the first player: the far tip's, the near tip's and the evade's.
    static constexpr uint32_t kInputFarTip = 44, kInputNearTip = 42, kInputEvade = 54;

    explicit Dravex1Controller(void* paramData);
    ~Dravex1Controller() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The time scale while the charge approaches from `distance`.
    static float CalcFreezeFrameScale(float distance);
    // The action list of a tip (0 for 8 or more).
    static uint32_t TipOffset(uint32_t tip);

    void SpawnDravex();
    void HandlePhaseSwitch();
    void Reset();
    void ActivateDX();
    void EnableWebSkills(bool on);
    void ActivateCamFocus(bool on);
    void UpdateFixedCamPos();
    void ShowNewPrompt();
    void StartTimer(uint32_t timer);
    int32_t HandleTimer(uint32_t id);
    void StartEvadePrompt();
    void SetupFirstCharge();
    // Stage 3's camera animation on the camera holder (StartPhase4's, with this block's cue).
    void PlayStage3CameraAnim();
    // The squared distance from the boss to the hero.
    float GetDist2ToDX() const;
    void ApplyFreezeFrameScale();
    void StartFinishingShot();
    void HandleRedirectionMessage(const void* data);
    void EndPhase2();
    void TeleportVK();
    void UnblockEvade(bool on);
    void UnblockEverything();

    void EnterFightStart(uint32_t), UpdateFightStart(float);
    void EnterFirstTips(uint32_t), UpdateFirstTips(float);
    void EnterFirstEvade(uint32_t), UpdateFirstEvade(float), ExitFirstEvade(uint32_t);

    GameObjHandle mhBoss = kInvalidGameObjHandle;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    uint32_t muiPhase = 0;
    uint32_t maTimers[kTimerCount];
    AudioHandle mhPreparedCue = kInvalidAudioHandle;
    uint32_t muiMusicStatus = 0xFFFFFFFFu;
    uint32_t muiHUDAction = 0xFFFFFFFFu;
    uint32_t muiPrompt = 7;
    BUVector3 mvFightStartPos{0.0f, 0.0f, 0.0f};
    float mfFightStartTime = 0.0f;
    GameObjHandle mhFixedCamera = kInvalidGameObjHandle;
    uint32_t muiGrabCount = 0;
    uint8_t mbBossSpawned : 1 = 0, mbNearTipDone : 1 = 0, mbFarTipDone : 1 = 0, mbChargeEnded : 1 = 0,
        mbEvadePromptShown : 1 = 0;
    uint8_t mbEvadePressed : 1 = 0, mbFinisherStarted : 1 = 0, mbFinisherCamOn : 1 = 0, mbTipTimerPending : 1 = 0;
    // A time-scale request of this object is running (the destructor stops it).
    uint8_t mbTimeScaleOn : 1 = 0;

private:
    void GoTo(uint32_t state);
    void SetStage(uint32_t stage);
    void SendSetPhase();
    void SendList(uint32_t offset) const;
    GameObjHandle FindByOffset(uint32_t type, uint32_t offset) const;
    GameObjHandle CameraManager() const;
    void RegisterCam(GameObjHandle camera, uint32_t priority, uint32_t typeIn, float timeIn, uint32_t typeOut,
                     float timeOut, uint32_t blendIn) const;
    void UnregisterCam(uint32_t priority) const;
    void SetHeroControl(bool scripted, bool post) const;
    void StopTimeScale(float blendOut);
    float DistToBoss() const;
    const uint8_t* Block() const { return static_cast<const uint8_t*>(GetParamData()); }
};
