// A level object the hero's web shot can aim at: while enabled it is registered with the
// targeting system as a web-shot target (priority type 4 at priority 3) and its collision
// primitives carry object-collision flag 0x80; a hit of the switch-operating type (13) sends
// its action list. Writes `fight` lines "F<n> <target> webshot <type> actions|ignored". Main
// thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class WebShotTarget : public BaseLogic {
public:
    static constexpr uint32_t kOffActions = 0x0C;
    enum State_e : uint32_t { kState_Disabled = 0, kState_Enabled = 1, kStateCount = 2 };
    static constexpr uint32_t kHitType_Switch = 13;
    static constexpr uint32_t kTargetType_WebShot = 4;
    static constexpr uint32_t kTargetPriority = 3;
    static constexpr uint32_t kGroupMask_Hittable = 0x20;
    static constexpr uint32_t kPrimFlag = 1;
    static constexpr uint32_t kColObj_WebShot = 0x80;

    explicit WebShotTarget(void* paramData);
    ~WebShotTarget() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Switches the target on or off; nothing when it already is.
    void Enable(bool on);
    bool Enabled() const { return mbEnabled; }

private:
    TargetingModule mTargeting;
    bool mbEnabled = false;
};
