// A decoy copy of a character (the Ostral hero's evade and hypershot clones, a boss's evade),
// kept in a small pool by its owner. On kMsg_StartEvadeClone it plays the given animation;
// with a target it waits 3 frames (WaitingForSample), jumps to the target (EvadeEnemy), comes
// back to its owner at the animation's end facing it, waits 3 frames again and ends
// (EvadeDone); without one it plays where it stands (Evade) and ends at the animation's end.
// Every update its opacity is the animated local Y of the record's opacity bone; the end
// deactivates it and sends kMsg_EvadeCloneDone {its handle} to the owner. At the web-shot
// event of its animation it posts kMsg_EvadeCloneWebShot {its handle, bone} to the owner.
// A costumed clone wears the current costume of universe 1.
//
// Where the record names no opacity bone (-1 or 255) the clone fades linearly over the
// animation; where no animation plays, its default length stands in for the animation's end.
//
// Lines on "fight": "F<n> <clone> state <a> -> <b> opacity <o>"; on "heroobj": "EvadeClone
// <name> start at x y z" and "EvadeClone <name> done". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// kMsg_StartEvadeClone's payload (28 bytes).
struct StartEvadeCloneData {
    float afTarget[3] = {0.0f, 0.0f, 0.0f};
    uint8_t ucTargetValid = 0;
    uint8_t aucPad[3] = {0, 0, 0};
    uint32_t uiAnim = 0xFFFFFFFFu;
    GameObjHandle hHero = kInvalidGameObjHandle;
    uint32_t uiBone = 0xFFFFFFFFu;
};
static_assert(sizeof(StartEvadeCloneData) == 28, "the start record is 28 bytes");

// kMsg_EvadeCloneWebShot's payload: the clone and the bone the shot leaves from (255: the
// owner's default).
struct EvadeCloneWebShootData {
    GameObjHandle hClone = kInvalidGameObjHandle;
    uint32_t uiBone = 255;
};
static_assert(sizeof(EvadeCloneWebShootData) == 8, "the web-shot record is 8 bytes");

class EvadeClone : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_WaitingForSample = 0,
        kState_EvadeEnemy = 1,
        kState_Evade = 2,
        kState_EvadeDone = 3,
        kState_Count = 4
    };
    static constexpr uint32_t kNode_Body = 0x8A289DE7u;
    static constexpr uint32_t kAnimTreeCRC = 0xAC0AE35Eu;
    // The animation event at which a shooting clone fires.
    static constexpr uint32_t kShootEvent = 0xBE01F76Du;
    static constexpr uint32_t kWaitFrames = 3;
    static constexpr uint32_t kCostumeUniverse = 1;
    static constexpr uint8_t kCostumeGeo = 2;
    static constexpr uint32_t kGroupMask_Costumed = 0x40;
    // When the animation's length cannot be read.
    static constexpr float kDefaultDuration = 0.5f;

    explicit EvadeClone(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    float Duration() const { return mfDuration; }
    float Elapsed() const { return mfElapsed; }
    GameObjHandle Hero() const { return mhOwner; }

private:
    void EnterWaitingForSample(uint32_t previous);
    void UpdateWaitingForSample(float dt);
    void EnterEvadeEnemy(uint32_t previous);
    void EnterEvade(uint32_t previous);
    void EnterEvadeDone(uint32_t previous);
    void UpdateOpacity(float dt);
    void AnimEnded();
    void ReturnToOwner();
    void ApplyCostumeGeometry();
    void LogState(uint32_t previous, uint32_t next);
    const char* Name();

    AnimTreeHelper mTree;
    BXVector3 mvTargetPos;
    uint32_t muiWaitFrame = 0;
    uint32_t muiStateAfterWait = kState_WaitingForSample;
    GameObjHandle mhOwner = kInvalidGameObjHandle;
    uint32_t muiOpacityBone = 0xFFFFFFFFu;
    uint8_t mbCostumed = 0;
    uint32_t muiAnim = 0xFFFFFFFFu;
    float mfDuration = kDefaultDuration;
    float mfElapsed = 0.0f;
    float mfOpacity = 1.0f;
    char mszName[48] = {};
};
