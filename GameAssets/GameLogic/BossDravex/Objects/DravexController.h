// The level object that stages the main Dravex fight: it spawns and places the boss for each
// stage and tells it the stage, answers the boss's spatial queries (goo spots, grab and stomp
// positions, the landing spot), runs the level's action lists per stage, hands the hero his
// strafe (stage 4) and his crawl (stage 7), limits the hero's web skills and special ability per
// stage, and ends the fight (at the stand-still's end or at the final stage's end). No states:
// messages, actions and two timers. Main thread.
//
// Its block (offsets from the block's start; lists are 16-bit self-relative offset + count):
//   0x0C goo spots A (name CRCs, stages 0-2)   0x10 goo spots B (stages 3 on)
//   0x14 u16 offset to the 8 spawn points     0x18 grab points (the first 10 also stomp points)
//   0x1C landing spot   0x20 the boss (3D object)   0x28 web-skill settings (inline block)
//   0x2C … 0x44 actions entering stages 1-7   0x48 stage-3 stomp spot
//   0x4C / 0x54 u16 offsets to the strafe / crawl arguments
//   0x58 stage-5 end, phase-5 event, berserk over   0x5C final stage's end   0x68 stand-still end
//   0x6C second stand-still start   0x70 first stand-still start   0x78 stage-7 limit (s)
//   0x7C stage-5 camera cue (type 23)   0x84 u16 offset to the hero tuning block (size word first)
//   0x88 stage-5 duration (s)   0x8C u16 offset to animation CRCs (count word first)
//   0x90 stage-7 stillness interval (s)   0x94 actions on the boss's animation event
//
// The message table's names stand for the ones the fight's description uses: kMsg_Respawned
// (kMsg_RespawnFinished), kMsg_FreeSchmuTarget (kMsg_SchmuSpotFreed), kMsg_SchmuSpotRecall
// (kMsg_SchmuRecall), kMsg_HeroReaction (kMsg_HeroScriptedControl), kMsg_StartStunnedMode
// (kMsg_HeroApplyParams), kMsg_SetBossSpawnFlag (kMsg_HeroBossSpawned), kMsg_HolderPlayCameraAnim
// (kMsg_CameraPlayAnimCue), kMsg_HolderSetCameraAnimParam (kMsg_CameraAnimCueSet),
// kMsg_SavingActive (kMsg_SpecialAbilityEnable), kMsg_Stop (kMsg_SpecialAbilityDisable),
// kMsg_SpecialAbilityChanged (kMsg_SpecialAbilityDepleted), kMsg_RemoveBossMoveset
// (kMsg_HeroEnableWebSkills) and kMsg_AddBossMoveset (kMsg_HeroDisableWebSkills).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKCrawlToDeathModule.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKSplineStrafeModule.h"
#include "GameAssets/GameLogic/BossDravex/Objects/SchmuSpotDesc.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class DravexController : public BaseLogic {
public:
    static constexpr uint32_t kSpawnCount = 8, kGrabCount = 20, kStompCount = 10, kSpotCount = 20;
    static constexpr uint32_t kTimer_Stage = 0, kTimer_Still = 1;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr float kSpotMinDist2 = 25.0f;     // goo spots only farther than 5 m from the hero
    static constexpr float kStillMoveDist2 = 1.0f;    // the hero moved: the stillness check restarts
    static constexpr uint32_t kHUDForcedLayer = 0xF0000006u;
    static constexpr uint32_t kFightReward = 34;
    static constexpr uint32_t kWebRewards[4] = {25, 26, 27, 66};
    static constexpr uint32_t kRewardUnavailable = 0x02;
    static constexpr uint32_t kHeroSideGroup = 13;

    // Block offsets.
    static constexpr uint32_t kOffSpotsA = 0x0C, kOffSpotsB = 0x10, kOffSpawns = 0x14, kOffGrabs = 0x18,
                              kOffLanding = 0x1C, kOffBoss = 0x20, kOffWebSettings = 0x28, kOffStageActions = 0x2C,
                              kOffStompSpot = 0x48, kOffStrafeArgs = 0x4C, kOffCrawlArgs = 0x54,
                              kOffStageEndActions = 0x58, kOffFinalEndActions = 0x5C, kOffStandStillEndActions = 0x68,
                              kOffStandStill2Actions = 0x6C, kOffStandStill1Actions = 0x70, kOffStage7Limit = 0x78,
                              kOffCameraCue = 0x7C, kOffHeroTuning = 0x84, kOffStage5Duration = 0x88,
                              kOffAnims = 0x8C, kOffStillInterval = 0x90, kOffAnimEventActions = 0x94;
    static constexpr uint32_t kBlockSize = 0x98;
    // A list element: a 12-byte header, then the name CRC.
    static constexpr uint32_t kListElementSize = 16;

    explicit DravexController(void* paramData);
    ~DravexController() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The stage's rules (stages 1 to 7), then web powers and, from stage 4, the forced HUD action.
    void HandlePhaseSwitch();
    // Activates and places the boss when it is inactive (or re-announces it in stages 3 and 5),
    // gives the hero modules their opponent and tells the hero the boss is there.
    void SpawnDravex();
    // Stage 5: hero tuning, the camera cue, timer 0 for the stage's duration.
    void StartPhase4();
    // 2 when the timer ended its work, 1 when it restarted, 0 for a timer not this object's.
    int32_t HandleTimer(uint32_t timer);
    // The final stage's end, once.
    void TriggerFinalPhaseEnd();
    // The stand-still's end: the fight is over.
    void HandleStandStillOver();
    void SetWebPowersPerPhase();
    void EnableWebSkills(bool on);
    void ResetSchmuSpots();
    // The nearest free spot of the stage's table farther than 5 m from the hero (ties: the
    // earlier), now taken; -1 when none.
    GameObjHandle GetValidSchmuSpot();
    void RecallSchmu(float value);
    GameObjHandle GetNearestGrabPos() const;
    GameObjHandle GetNearestStompPos() const;
    void DeactivateBoss();

    // The table of the current stage: A up to stage 2, B after.
    SchmuSpotDesc* CurrentSpots() { return muiPhase <= 2 ? maSpotsA : maSpotsB; }
    GameObjHandle* CurrentGoo() { return muiPhase <= 2 ? maGooA : maGooB; }
    char CurrentTable() const { return muiPhase <= 2 ? 'A' : 'B'; }

    GameObjHandle mhBoss = kInvalidGameObjHandle;
    uint32_t muiPhase = 0;
    GameObjHandle maSpawnPoints[kSpawnCount];
    GameObjHandle maGrabPoints[kGrabCount];
    GameObjHandle maStompPoints[kStompCount];
    SchmuSpotDesc maSpotsA[kSpotCount], maSpotsB[kSpotCount];
    GameObjHandle maGooA[kSpotCount], maGooB[kSpotCount];
    uint32_t muiLastSpot = 0;
    uint32_t muiStandStillCount = 0;
    uint32_t muiStageTimer = kNone, muiStillTimer = kNone;
    uint32_t muiHUDAction = kNone;
    BXVector3 mvHeroStartPos{0.0f, 0.0f, 0.0f};
    VKCrawlToDeathModule mCrawlToDeath;
    VKSplineStrafeModule mStrafe;
    uint8_t mbStageStarted : 1 = 0, mbFinalEnded : 1 = 0;
    // A spot was handed out since the last goo was stored (a launch after a refused query stores
    // nothing).
    uint8_t mbSpotPending : 1 = 0;

private:
    void SendActionList(uint32_t offset);
    void SendTo(GameObjHandle to, uint32_t message, void* data);
    // The hero tuning block of stages 5 and 6 (kMsg_StartStunnedMode is kMsg_HeroApplyParams).
    void SendHeroTuning();
    void SendBoss(uint32_t message, void* data);
    void PostSelfMsg(uint32_t message);
    GameObjHandle Hero() const;
    BXVector3 PosOf(GameObjHandle h) const;
    GameObjHandle FindPlain(uint32_t crc) const;
    // The name CRC of element `index` of the list at `field`; -1 when it does not fit.
    uint32_t ListCRC(uint32_t field, uint32_t index) const;
    // The byte offset inside the block of the record a u16 self-relative offset field points to,
    // with `bytes` bytes inside the block; 0 when it does not fit.
    uint32_t SubRecord(uint32_t field, uint32_t bytes) const;
    void SetRewardAvailable(uint32_t reward, bool available);
    void AddForcedHUDAction();
    void RemoveForcedHUDAction();
    void StartTimer(uint32_t timer, float interval);
    void StopTimers();
    void StopLooseObjects();

    const uint8_t* mpBlock = nullptr;
    uint32_t muiBlockSize = 0;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
};
