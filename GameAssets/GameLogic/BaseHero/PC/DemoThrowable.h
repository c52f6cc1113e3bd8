// A stand-in for the grabbable physics objects until the game's throwable props exist: a crate,
// an interactive object (type 2) of the target manager, that follows the hero's web grab. kMsg_WebGrabbed (1) turns its gravity off and stops it, (0)
// turns it back on; kMsg_SetHeldObjectPos places it; kMsg_PushHeldObject sets its velocity;
// from the grab (kMsg_WebGrabbed 1, kMsg_KickObjectIn,
// kMsg_AddNoCollisionFlags) until kMsg_RemoveNoCollisionFlags or kMsg_WebGrabDrop other objects
// meet it without a response; kMsg_ThrowObject (the 116-byte throw record, read field by field) launches it with the
// record's velocity. It answers kMsg_IsDead with 0. Its mass is the block's f32 at byte 12 (20 kg by default). A short record
// is refused with one line on "hero". With the block's u32 at byte 16 set it is a path block: it
// registers with the pathfinding conflict manager, which locks the nav-mesh triangles it stands on.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoThrowable : public BaseLogic {
public:
    explicit DemoThrowable(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    uint32_t GetThrowCount() const { return muiThrows; }

private:
    void SetGravityOn(bool on);
    void SetHeroContactsOff(bool off);
    void RegisterPathBlock(float dt);
    static constexpr uint32_t kGrabTargetType = 2;
    bool mbContactsOff = false;
    TargetingModule mTargeting;
    uint32_t muiThrows = 0;
    float mfMass = 20.0f;
    bool mbPathBlock = false;
};
