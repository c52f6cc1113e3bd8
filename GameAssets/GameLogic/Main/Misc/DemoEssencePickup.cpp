// The arena's essence pickups.
#include "GameAssets/GameLogic/Main/Misc/DemoEssencePickup.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

DemoEssencePickup::DemoEssencePickup(void* paramData) : BaseLogic(1, paramData) {
    muiAmount = camparams::Reader(paramData, "DemoEssencePickup").U32In(12, 1, 1, 9999);
    SetStateFn(0, UpdateFn(&DemoEssencePickup::Update), nullptr, nullptr);
    SetNextState(0);
}

// Polls slot 0's hero on each update and returns quietly while the engine interface or the hero is
// missing, so a hero who appears later is still picked up.
void DemoEssencePickup::Update(float) {
    if (mbTaken || gpAPIGameObj == nullptr) return;
    const GameObjHandle hero = PlayerData::smPlayerSpecificData[0].hHero;
    if (hero == kInvalidGameObjHandle) return;
    BXVector3 side, up, at, heroPos, ownPos;
    gpAPIGameObj->GetPos(hero, nullptr, &side, &up, &at, &heroPos);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &ownPos);
    BXVector3 d = heroPos - ownPos;
    // Height is dropped, so reach is a circle on the ground. A hero 0.5 off in x and 0.7 in z
    // gives 0.74, under 0.9 squared (0.81), and takes it at whatever height.
    d.y = 0.0f;
    if (d.SquaredLength() > kReach * kReach) return;
    // Set before the count changes: an update that still runs after the hide returns at the top
    // and cannot add the amount twice.
    mbTaken = true;
    PlayerData::smuiVelkarEssenceCount += muiAmount;
    VK_LOG("gamehud", "essence pickup %u", PlayerData::smuiVelkarEssenceCount);
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

GL_LOGIC_FACTORY(DemoEssencePickup)
