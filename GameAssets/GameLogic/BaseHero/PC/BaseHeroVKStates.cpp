// The hero's constant state sets and per-state tables.
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"

namespace herostates {

// Holds the fixed groups of hero states and the tables that give each state its flag word, camera
// slot, physics context and gravity byte. Members are raw ids from BaseHeroVKState_e, so
// renumbering that enum means changing these lists too. The four lookups at the end work alike:
// they walk their rows in order, answer with the first row whose set holds the state, and
// otherwise return a fixed default.
const HeroStateSet kUnskippableStates{2, 3, 14, 72, 73, 74};
const HeroStateSet kNoVelkarSenseStates{2, 3, 72, 73, 74};
// The aerial throw (26) is not a member, though the aerial grab (25) is.
const HeroStateSet kComboGrabStates{21, 22, 23, 25};
// Id 24 is used here and in other lists although the enum gives it no name.
const HeroStateSet kWebshotForbiddenStates{2,  3,  17, 20, 21, 22, 23, 24, 25, 26, 31, 33, 58, 59,
                                           60, 61, 62, 63, 64, 65, 66, 67, 68, 70, 72, 73, 74};
const HeroStateSet kWebGrabStates{4, 5, 8, 9, 11};
const HeroStateSet kPerchHelpStates{8, 9, 11, 13, 47};
const HeroStateSet kShouldNullifyXZVelocityStates{4, 21, 22, 23, 42, 48, 59, 60, 61, 62, 63, 64, 65, 67};
const HeroStateSet kShouldNullifyVerticalClimbStates{4, 5, 8, 9, 16, 17, 49, 50, 51};
const HeroStateSet kWebStrikeStates{31, 32, 33, 35, 36, 37, 38, 39};
const HeroStateSet kCanWebClimbStates{8, 9, 11, 13};
// Same members as kCanWebClimbStates, but a separate list: a change to one does not reach the
// other.
const HeroStateSet kAdjustAnchorWithCamStates{8, 9, 11, 13};
const HeroStateSet kWebShotStrafeStates{4, 5, 8, 9, 11, 13, 25, 26, 31, 33, 35, 36, 39, 41, 44, 47, 68, 70, 71};
const HeroStateSet kCanGrabInteractiveObjectStates{4, 5, 8, 9, 11, 13, 40, 42, 47};
const HeroStateSet kStartingComboStates{17, 22, 24, 25, 26, 27, 30, 31, 35, 62, 63, 65, 67, 68, 70};
const HeroStateSet kJumpNeededBeforeWebSwingStates{4, 5, 42, 76, 77};
const HeroStateSet kPreEnterShouldDieStates{4, 5, 11, 40, 45, 46};
// Equals kWebShotStrafeStates without Idle (4) and Run (5), so a new airborne state may belong in
// both.
const HeroStateSet kWebShotAirBoostStates{8, 9, 11, 13, 25, 26, 31, 33, 35, 36, 39, 41, 44, 47, 68, 70, 71};

namespace {

// The word is a sum of PlayerStateFlag_e bits: 0x3004 for WebZipLeap (41) is free flight 0x1000,
// web zip 0x2000 and in air 0x4.
struct HeroWordRow {
    uint32_t uiWord;
    HeroStateSet states;
};

// Step 2 of the flag word. WebZip (40), ExternalControl (72) and the electric hurts (53, 54)
// carry their plain word here; the hero adds the bits that depend on it.
const HeroWordRow kHeroBaseWords[] = {
    {0x2, {2, 3, 4, 5, 6, 7, 12, 16, 21, 22, 23, 24, 27, 28, 58, 62, 63, 64, 65, 66, 67, 72, 73, 74, 75}},
    {0x4, {14, 15, 34, 43}},
    {0x1004, {13}},
    {0x4000, {8, 10, 11, 44}},
    {0x5000, {9, 82}},
    {0x2004, {40}},
    {0x2012, {42}},
    {0x3004, {41}},
    {0x44, {45, 46, 83}},
    {0x1040, {47}},
    {0x802, {48, 49, 50, 57}},
    {0x804, {51, 52, 55, 56}},
    {0x800, {53, 54}},
    {0x202, {76, 77}},
    {0x20, {78, 79, 80, 81, 84}},
};

// Shared by three tables, so uiValue is a camera slot, a physics context or a gravity byte
// depending on the table.
struct HeroSlotRow {
    uint32_t uiValue;
    HeroStateSet states;
};

// InitCamera's state table: every state not listed has slot 6.
const HeroSlotRow kHeroCameraSlots[] = {
    {0, {2, 3}},       {4, {4}},          {19, {6, 7}},     {7, {10, 13, 45, 46, 47}},
    {1, {25, 26}},     {18, {27}},        {17, {30, 70, 71}}, {10, {31}},
    {8, {40}},         {9, {41}},         {13, {68}},       {21, {73, 74}},
    {11, {78, 79, 84}},
};

// InitPhysic's context table.
const HeroSlotRow kHeroContexts[] = {
    {0, {0, 1, 2, 3}},
    {1, {82, 83}},
    {2, {40, 42, 44, 45, 46, 47}},
    {3, {43}},
    {4, {12, 15, 31, 34, 38, 39, 52, 72, 80, 81}},
    {5, {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 33, 35, 36, 37, 71, 74}},
    {6, {5, 6, 7, 8, 9, 11, 13, 14, 16, 41, 48, 53, 54, 59, 60, 61, 62, 63, 64, 65, 67, 75, 78, 79, 84}},
    {7, {4, 10, 17, 28, 29, 30, 32, 49, 50, 51, 55, 56, 57, 58, 68, 69, 73}},
    {8, {66}},
    {14, {70}},
    {15, {76, 77}},
};

// InitPhysic's gravity table: 1 restores the normal gravity on entry, 0 leaves it.
const HeroSlotRow kHeroGravity[] = {
    {1, {4, 5, 6, 7, 12, 15, 16, 22, 27, 28, 29, 30, 31, 32, 33, 48, 49, 50, 51, 52, 55, 56, 57, 68, 69, 71, 72, 73, 75}},
    {0, {0, 1, 2, 8, 9, 11, 13, 14, 17, 18, 19, 20, 24, 34, 37, 38, 39, 40, 42, 43, 44, 45, 46, 47, 53, 70, 76,
         77, 78, 79, 80, 81, 82, 83, 84}},
};

}  // namespace

// No state stands in two rows, so the row order does not matter now; if one were added twice, the
// earlier row would win. Combo (17) is in none and gets 0.
uint32_t BaseFlagWord(uint32_t state) {
    for (const HeroWordRow& row : kHeroBaseWords) {
        if (row.states.TestBit(state)) return row.uiWord;
    }
    return 0;
}

uint32_t DefaultCameraSlot(uint32_t state) {
    for (const HeroSlotRow& row : kHeroCameraSlots) {
        if (row.states.TestBit(state)) return row.uiValue;
    }
    // ComboGrab (22) ends up here, while ComboAerialGrab (25) finds slot 1.
    return 6;
}

uint32_t DefaultPhysicContext(uint32_t state) {
    for (const HeroSlotRow& row : kHeroContexts) {
        if (row.states.TestBit(state)) return row.uiValue;
    }
    // Reached only by ids of 85 and up, since the rows cover 0 to 84. Context 0 is also a listed
    // value, so callers cannot tell the two apart.
    return 0;
}

uint8_t DefaultGravityByte(uint32_t state) {
    for (const HeroSlotRow& row : kHeroGravity) {
        if (row.states.TestBit(state)) return uint8_t(row.uiValue);
    }
    // Differs from a listed 0: WebZipPerch (42) answers 0, ComboGrabOutro (23) has no entry and
    // answers 0xFF.
    return 0xFF;
}

}  // namespace herostates
