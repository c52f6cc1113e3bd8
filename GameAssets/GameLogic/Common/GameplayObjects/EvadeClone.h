// A clone the Ostral hero leaves when it evades (and its hypershot's shooting clones): on
// kMsg_StartEvadeClone it plays the given animation on its body, moves to the target position
// when the record flags it valid, fades from opacity 1 to 0 over the animation, then
// deactivates and posts kMsg_EvadeCloneDone {its handle} to the hero. At its animation's shoot
// event it asks the hero to shoot (kMsg_EvadeCloneWebShot {bone}).
//
// First cut: the gameplay objects' own clone completes it (its effects, sounds and the sliding
// move to the target); this one places the clone at the target at once.
//
// Lines on "heroobj": "EvadeClone <name> start at x y z" and "EvadeClone <name> done". Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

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

// kMsg_EvadeCloneWebShot's payload: the bone the shot leaves from (255: the hero's default).
struct EvadeCloneWebShootData {
    uint32_t uiBone = 255;
};

class EvadeClone : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Idle, kState_Playing, kState_Count };
    static constexpr uint32_t kNode_Body = 0xE754006Au;
    // The animation event at which a shooting clone fires.
    static constexpr uint32_t kShootEvent = 0x3C1E0C4Bu;
    // When the animation's length cannot be read.
    static constexpr float kDefaultDuration = 0.5f;

    explicit EvadeClone(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

    float Duration() const { return mfDuration; }
    float Elapsed() const { return mfElapsed; }
    GameObjHandle Hero() const { return mhHero; }

private:
    void UpdatePlaying(float dt);
    void Finish();
    const char* Name();

    AnimTreeHelper mTree;
    GameObjHandle mhHero = kInvalidGameObjHandle;
    uint32_t muiAnim = 0xFFFFFFFFu;
    uint32_t muiBone = 0xFFFFFFFFu;
    float mfDuration = kDefaultDuration;
    float mfElapsed = 0.0f;
    char mszName[48] = {};
};
