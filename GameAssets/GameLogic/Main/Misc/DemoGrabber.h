// A stand-in grabbing enemy of the game ROM's arena, until the game's grabbing enemies exist:
// once the controlled hero stands in its rectangle (minimum x, maximum x, minimum z, maximum z
// as f32 at bytes 12 to 24 of its block) it takes the hero over (kMsg_ExternalControl {itself,
// start, kind 3, flags 0, exit state Idle}) with a hurt grunt (kMsg_PlayGrunt 18), carries it
// sideways to the hero's right (as a camera behind it sees it) by
// the distance at byte 28 (3 m by default) over the time at byte 32 (1 s), placing it every
// frame and streaming kMsg_ControllerUpdate records (zero velocity), then lets go (the stop
// message, exit state Idle). It grabs once. It answers kMsg_IsDead with 0 while it lives and
// writes "[hero] controller DemoGrabber end received" when the hero tells it control ended.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class DemoGrabber : public BaseLogic {
public:
    explicit DemoGrabber(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Where the carried hero is `t` seconds into the carry.
    static BXVector3 CarryPosition(const BXVector3& start, const BXVector3& right, float distance, float duration, float t);

private:
    void Update(float dt);
    void SendControl(GameObjHandle hero, bool start);

    float mafArea[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mfDistance = 3.0f;
    float mfDuration = 1.0f;
    uint8_t mucPhase = 0;  // 0 waiting, 1 carrying, 2 done
    float mfTime = 0.0f;
    GameObjHandle mhHero = kInvalidGameObjHandle;
    BXVector3 mvStart, mvRight, mvUp, mvAt;
};
