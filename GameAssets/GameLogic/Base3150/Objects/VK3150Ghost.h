// The 3150 hero's decoy: a copy of the hero's model that the main ability leaves standing where
// the hero was, in the pose of what the hero was doing (standing, crawling, in the air: it then
// falls and lands). Enemies aim at it while the ability runs; every hit on it counts as an
// avoided attack (GameManager::smuiAvoidedAttackWithGhostCount), the avoided-hit effect of its
// block (the FXPlayArgs at byte 0x24) and a flinch play at most once per 0.2 s. A grabbing enemy
// may hold it; messages it does not handle go to its owner, the hero, as kMsg_ForwardAnimEvent.
//
// Lines on "heroobj": "VK3150Ghost <name> state <s> at x y z" at each state entry and
// "VK3150Ghost <name> avoided <count>" for each hit. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

class VK3150Ghost : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Idle, kState_CrawlIdle, kState_Fall, kState_Land, kState_HitReaction, kState_Count };
    static constexpr uint32_t kGroupId = 13;
    static constexpr uint32_t kGroupMask = 0x2060;
    static constexpr uint32_t kTargetBoneCRC = 0x997652FFu;
    static constexpr uint32_t kPrimitiveCRC = 0x7E678633u;
    static constexpr uint32_t kAnimCRCs[5] = {0x4B30DD15u, 0x939DF406u, 0xA329DF61u, 0x71F16ABEu, 0xF61F91A4u};
    static constexpr uint32_t kParam_AvoidedFx = 0x24;
    static constexpr float kHitCooldown = 0.2f;
    static constexpr float kFallGravity = -30.0f;
    static constexpr float kFallMass = 500.0f;
    // Answered "busy" (the decoy is held or used): the id the enemies ask the hero's stand-in.
    static constexpr uint32_t kMsg_DecoyIsBusy = 0xD1B2BB9Du;

    explicit VK3150Ghost(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Shows (in the hero's pose; nothing while the hero falls freely) or hides the decoy.
    void Activate(bool show);

    GameObjHandle Owner() const { return mhOwner; }
    bool Shown() const { return (mucFlags & kFlag_Shown) != 0; }
    bool Busy() const { return mucUsed != 0 || (mauiGrab[1] & 0xFFu) != 0; }

private:
    static constexpr uint8_t kFlag_Shown = 0x01, kFlag_Cooldown = 0x02;
    void EnterIdle(uint32_t);
    void EnterCrawlIdle(uint32_t);
    void EnterFall(uint32_t);
    void EnterLand(uint32_t);
    void EnterStill(uint32_t anim);
    void LogState();
    void TakeHit();
    const char* Name();

    AnimTreeHelper mTree;
    uint32_t muiTargetBone = 0xFFFFFFFFu;
    int32_t miPrimitive = -1;
    GameObjHandle mhOwner = kInvalidGameObjHandle;
    uint32_t mauiAnims[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t mauiGrab[6] = {0, 0, 0, 0, 0, 0};
    uint8_t mucFlags = 0;
    GameObjHandle mhGrabNotify = kInvalidGameObjHandle;
    uint8_t mucUsed = 0;
    char mszName[48] = {};
};
