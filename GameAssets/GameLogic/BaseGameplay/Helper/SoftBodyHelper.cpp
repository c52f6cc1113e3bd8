// SoftBodyHelper: the spring system and wind source released together.
#include "GameAssets/GameLogic/BaseGameplay/Helper/SoftBodyHelper.h"

#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPISoftBody.h"

void SoftBodyHelper::Destroy() {
    if (muiSpringSystem != kNone && gpAPISoftBody != nullptr) gpAPISoftBody->SpringSysDestroy(muiSpringSystem);
    muiSpringSystem = kNone;
    if (muiWind != kNone && gpAPIPhysic != nullptr) gpAPIPhysic->WindRemove(muiWind);
    muiWind = kNone;
}
