// A stand-in for the hero's combat module until the combat code exists. It registers itself
// with the controlled hero (kMsg_DemoCombatRouteRegister) and registers the named throw target
// (its block's u32 at byte 12, a name CRC) as a target of type 3 at priority 3. On the hero's
// grab check (kMsg_DemoCheckWebGrab {frame time, object out}) it answers, when the web-grab
// input (logic input 42) went down this frame, the nearest grabbable physics object (mass above
// 0) among the up to four named at bytes 16 to 28 that lies within the far grab distance (byte
// 32, 12 m by default) ahead of the hero (the flattened direction within 60° of its front). On
// the hero's animation events (kMsg_DemoCombatAnimEvent) it answers 1 for the kick's throw event
// (the name CRC of "KickThrow"), on which the hero throws what it holds.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class DemoCombatRoute : public BaseLogic {
public:
    static constexpr uint32_t kInput_WebGrab = 42;
    static constexpr uint32_t kMaxCandidates = 4;
    explicit DemoCombatRoute(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The event id of the kick's throw.
    static uint32_t KickThrowEventId();
    // The nearest of `count` candidates at `positions` within `range` of `hero` whose flattened
    // direction lies within 60° of `front`; -1 for none.
    static int32_t PickGrabCandidate(const BXVector3& hero, const BXVector3& front, const BXVector3* positions,
                                     uint32_t count, float range);

private:
    void Update(float dt);

    uint32_t muiTargetCRC = 0xFFFFFFFFu;
    uint32_t mauiCandidates[kMaxCandidates] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float mfFarDistance = 12.0f;
    GameObjHandle mhHero = kInvalidGameObjHandle;
    bool mbTargetRegistered = false;
    TargetingModule mTargeting;
};
