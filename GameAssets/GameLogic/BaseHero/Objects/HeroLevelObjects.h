// Small objects level designers place to steer the hero, each reading its own block (after the
// 12-byte header):
// - TeleportZone (any object): up to five zones (name CRCs at 12..28; counting stops at the
//   first one missing). When the controlled hero is inside one, universe 0's respawn point
//   becomes this object's transform (taken when it was built), the hero respawns there and the
//   zone sleeps until the level's respawn notice (kMsg_Respawned) re-arms it.
// - ConfinedCrawl (a spline; on anything else it kills itself, on a spline it deactivates its
//   object): answers the hero's kMsg_ConfinedCrawlQuery with the crawl camera (name CRC at 12,
//   -1 none) and the values of the sub-block its u16 at 16 points to (self-relative): the flag at
//   16 (both directions), the u32 at 20 (the exit kind) and the f32 at 12 (the speed); the spline
//   stays its own object. kMsg_ConfinedCrawlStarted and kMsg_ConfinedCrawlStopped send the
//   action lists at 20 and 24.
// - CrawlCamOverrideZone (a zone; on anything else it kills itself): about ten times a second,
//   when the controlled hero enters the zone its universe's current camera is told
//   {-angle(12), -angle(16) in radians, flag(20), flag(24)} with kMsg_CrawlPitchLimits, and the
//   all-zero record when it leaves: once each.
// - RunningStartTrigger: kMsg_Activate or the action 0xB00FA1DB sends the controlled hero
//   kMsg_RunningStart {u32 at 20, f32 at 16, f32 at 12}.
// - BaseHeroInitializer: locks package memory pool 6 at its set-up and kills its own object.
// Lines on "heroobj": "teleport <zone>", "crawlcam <name> in|out", "initializer lock 6".
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class TeleportZone : public BaseLogic {
public:
    static constexpr uint32_t kMaxZones = 5;
    static constexpr uint32_t kGroupMask = 0x8000;
    explicit TeleportZone(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    uint32_t ZoneCount() const { return muiZoneCount; }

private:
    void UpdateActive(float dt);
    GameObjHandle mahZones[kMaxZones];
    uint32_t muiZoneCount = 0;
    float mafTransform[12] = {};  // x, y, z axes, then the position
};

class ConfinedCrawl : public BaseLogic {
public:
    static constexpr uint32_t kSplineType = 263;
    // The values the block gives (defaults: no camera, one way, exit 1 (Idle), speed 1.0).
    struct Fields {
        uint32_t uiCameraCRC = 0xFFFFFFFFu;
        uint32_t uiBothDirections = 0;
        uint32_t uiExitKind = 1;
        float fSpeed = 1.0f;
    };
    explicit ConfinedCrawl(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Reads the block (its first word the size) through bounds checks; a speed that is not
    // positive and finite reads as 1.0.
    static Fields Read(const void* block);

private:
    void SendActions(uint32_t offset);
};

class CrawlCamOverrideZone : public BaseLogic {
public:
    static constexpr float kPeriod = 0.1f;
    explicit CrawlCamOverrideZone(void* paramData);
    bool Inside() const { return mbInside; }

private:
    void UpdateActive(float dt);
    void Tell(bool entering);
    float mfSinceCheck = 0.0f;
    bool mbInside = false;
    bool mbZone = false;
};

class RunningStartTrigger : public BaseLogic {
public:
    static constexpr uint32_t kAction_TriggerRunningStart = 0xB00FA1DB;
    explicit RunningStartTrigger(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void Trigger();
};

class BaseHeroInitializer : public BaseLogic {
public:
    static constexpr uint32_t kLockedPool = 6;
    explicit BaseHeroInitializer(void* paramData);
    void Init() override;
};
