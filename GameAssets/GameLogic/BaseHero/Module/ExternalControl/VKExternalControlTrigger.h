// Level triggers that start and stop an external-control module on actions. The forced-walk
// trigger owns its module (VKForceWalkModule) and reads the module's block from its own
// parameters; it also starts and stops the held object's additive animation.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKForceWalkModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class VKExternalControlTrigger : public BaseLogic {
public:
    VKExternalControlTrigger(void* paramData, VKExternalControlModule* module);
    // kAction_StartExternalControl / kAction_StopExternalControl: the module's Start / Stop (1);
    // others 0.
    int32_t HandleAction(DoActionData* data) override;
    VKExternalControlModule* GetModule() const { return mpModule; }

protected:
    VKExternalControlModule* mpModule;
};

class VKForceWalkTrigger : public VKExternalControlTrigger {
public:
    explicit VKForceWalkTrigger(void* paramData);
    void PostInit() override;
    // The held object's additive animation on and off; the rest as the base.
    int32_t HandleAction(DoActionData* data) override;
    VKForceWalkModule& GetForceWalk() { return mModule; }

private:
    VKForceWalkModule mModule;
};
