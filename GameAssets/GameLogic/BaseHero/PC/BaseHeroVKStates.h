// The hero's state ids (main layer), the constant state sets and the bits of the flag word
// that other objects ask for with kMsg_GetPlayerStateFlags. Ids 85 upward belong to the heroes
// built on BaseHeroVK; they are in no set.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/Helper/BitSetBase.h"

enum BaseHeroVKState_e : uint32_t {
    kHeroState_Attack = 0,
    kHeroState_Hurt = 1,
    kHeroState_Inactive = 2,
    kHeroState_InCutscene = 3,
    kHeroState_Idle = 4,
    kHeroState_Run = 5,
    kHeroState_ForceWalkIdle = 6,
    kHeroState_ForceWalkMove = 7,
    kHeroState_Jump = 8,
    kHeroState_JumpOut = 9,
    kHeroState_JumpToWebSwing = 10,
    kHeroState_DoubleJump = 11,
    kHeroState_FailJump = 12,
    kHeroState_Fall = 13,
    kHeroState_OffLimitPushBack = 14,
    kHeroState_HurtFall = 15,
    kHeroState_Land = 16,
    kHeroState_Combo = 17,
    kHeroState_ComboOutro = 18,
    kHeroState_MultiWebSlam = 19,
    kHeroState_SpecialAttack = 20,
    kHeroState_ComboGrabIntro = 21,
    kHeroState_ComboGrab = 22,
    kHeroState_ComboGrabOutro = 23,
    kHeroState_ComboAerialGrab = 25,
    kHeroState_ComboAerialGrabThrow = 26,
    kHeroState_ComboVelkarRush = 27,
    kHeroState_ComboIterativeChargedAttack = 28,
    kHeroState_AirLauncherIntro = 29,
    kHeroState_AirLauncher = 30,
    kHeroState_WebStrike = 31,
    kHeroState_WebStrikeOutro = 32,
    kHeroState_WebStrikeInAirOutro = 33,
    kHeroState_WebStrikePunchPerch = 34,
    kHeroState_AerialWebStrikeSlam = 35,
    kHeroState_AerialWebStrikeSlamOutro = 36,
    kHeroState_WebStrikeEvade = 37,
    kHeroState_AerialWebStrikeEvadeOutro = 38,
    kHeroState_AerialWebStrikeEvadeToFall = 39,
    kHeroState_WebZip = 40,
    kHeroState_WebZipLeap = 41,
    kHeroState_WebZipPerch = 42,
    kHeroState_GetOffPerch = 43,
    kHeroState_WebClimb = 44,
    kHeroState_WebSwingIn = 45,
    kHeroState_WebSwing = 46,
    kHeroState_WebSwingOut = 47,
    kHeroState_HurtSmall = 48,
    kHeroState_HurtMedium = 49,
    kHeroState_HurtStrong = 50,
    kHeroState_HurtGiant = 51,
    kHeroState_HurtAir = 52,
    kHeroState_HurtElectric = 53,
    kHeroState_HurtElectricRecover = 54,
    kHeroState_HurtPropelled = 55,
    kHeroState_HurtPropelledInWall = 56,
    kHeroState_HurtPropelledLand = 57,
    kHeroState_GrabNothing = 58,
    kHeroState_AerialWebGrab = 59,
    kHeroState_AerialWebThrow = 60,
    kHeroState_AerialWebThrowOut = 61,
    kHeroState_WebGrab = 62,
    kHeroState_WebThrow = 63,
    kHeroState_WebThrowOut = 64,
    kHeroState_WebThrowKickObjectIn = 65,
    kHeroState_WebThrowKickObject = 66,
    kHeroState_WebThrowOnTarget = 67,
    kHeroState_EagleKick = 68,
    kHeroState_EagleKickOutro = 69,
    kHeroState_AerialAttack = 70,
    kHeroState_AerialAttackOutro = 71,
    kHeroState_ExternalControl = 72,
    kHeroState_FPDeath = 73,
    kHeroState_Death = 74,
    kHeroState_PickUpObj = 75,
    kHeroState_LedgeIdle = 76,
    kHeroState_LedgeRun = 77,
    kHeroState_CrawlIdle = 78,
    kHeroState_CrawlMove = 79,
    kHeroState_CrawlToRoof = 80,
    kHeroState_CrawlToFloor = 81,
    kHeroState_CrawlToJump = 82,
    kHeroState_CrawlToSwing = 83,
    kHeroState_TransitToCrawl = 84,
    kHeroState_Count = 85,
    kHeroState_None = 0xFFFF,
};

// Bits of the flag word.
enum PlayerStateFlag_e : uint32_t {
    kPlayerStateFlag_OnGround = 0x2,
    kPlayerStateFlag_InAir = 0x4,
    kPlayerStateFlag_Perched = 0x10,
    kPlayerStateFlag_Crawling = 0x20,
    kPlayerStateFlag_Swinging = 0x40,
    kPlayerStateFlag_Stunned = 0x100,
    kPlayerStateFlag_OnLedge = 0x200,
    kPlayerStateFlag_Hurt = 0x800,
    kPlayerStateFlag_FreeFlight = 0x1000,
    kPlayerStateFlag_WebZip = 0x2000,
    kPlayerStateFlag_Jumping = 0x4000,
    kPlayerStateFlag_Controlled = 0x8000,
    kPlayerStateFlag_FreeFall = 0x10000,
    kPlayerStateFlag_AbilityMove = 0x80000,
    kPlayerStateFlag_NearGround = 0x100000,
};

using HeroStateSet = BitSetBase<uint8_t, kHeroState_Count>;
static_assert(sizeof(HeroStateSet) == 11, "a hero state set is 11 bytes");

namespace herostates {

extern const HeroStateSet kUnskippableStates;
extern const HeroStateSet kNoVelkarSenseStates;
extern const HeroStateSet kComboGrabStates;
extern const HeroStateSet kWebshotForbiddenStates;
extern const HeroStateSet kWebGrabStates;
// The initial members of the per-hero perch-help set (BaseHeroVK::mPerchHelpStates).
extern const HeroStateSet kPerchHelpStates;
extern const HeroStateSet kShouldNullifyXZVelocityStates;
extern const HeroStateSet kShouldNullifyVerticalClimbStates;
extern const HeroStateSet kWebStrikeStates;
extern const HeroStateSet kCanWebClimbStates;
extern const HeroStateSet kAdjustAnchorWithCamStates;
extern const HeroStateSet kWebShotStrafeStates;
extern const HeroStateSet kCanGrabInteractiveObjectStates;
extern const HeroStateSet kStartingComboStates;
extern const HeroStateSet kJumpNeededBeforeWebSwingStates;
extern const HeroStateSet kPreEnterShouldDieStates;
extern const HeroStateSet kWebShotAirBoostStates;

// The base word of a state (step 2 of the flag word) before the choices that depend on the
// hero (perched, control kind, electric hit while crawling), which BaseHeroVK makes: 0 for
// ids of 85 or more.
uint32_t BaseFlagWord(uint32_t state);

// The camera slot of each state (InitCamera's table), the physics context word and the
// standard-gravity byte (InitPhysic's tables: 0xFF where the table leaves the constructor's
// value). Ids of 85 or more answer slot 6, context 0 and 0xFF.
uint32_t DefaultCameraSlot(uint32_t state);
uint32_t DefaultPhysicContext(uint32_t state);
uint8_t DefaultGravityByte(uint32_t state);

}  // namespace herostates
