// The arena's loot gems.
#include "GameAssets/GameLogic/BaseGameplay/Misc/DemoLoot.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/PickableManager.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Registers the object with PickableManager on its first update and switches the object off when
// the pick-up message arrives. mbRegistered makes the update's work happen once, and mbTaken lets
// only the first pick-up through. The hero's carry bone is set just before the registration, so it
// is tried once per gem.
GL_LOGIC_FACTORY(DemoLoot)

DemoLoot::DemoLoot(void* paramData) : BaseLogic(1, paramData) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    SetStateFn(0, UpdateFn(&DemoLoot::Update), nullptr, nullptr);
    SetNextState(0);
}

void DemoLoot::SetHeroPickUpBone() {
    // A bone that is already set is kept, so with several gems the first one that finds a bone
    // decides it.
    if (PlayerData::GetHeroCarryBone(PlayerData::kControlledHero) != PlayerData::kNoBone || gpAPI3dObj == nullptr) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    const uint32_t crc = camparams::Reader(GetParamData()).U32(kOffHeroBone, 0xFFFFFFFFu);
    if (hero == kInvalidGameObjHandle || crc == 0xFFFFFFFFu) return;
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(hero, nullptr, crc);
    // Results from kNoBone upwards count as not found and leave the hero's bone unset for a later
    // gem.
    if (bone < PlayerData::kNoBone) PlayerData::SetHeroCarryBone(PlayerData::kControlledHero, bone);
}

void DemoLoot::Update(float) {
    if (mbRegistered || mbTaken) return;
    SetHeroPickUpBone();
    // Registered on the first update rather than at Init: the manager may be placed after it.
    mbRegistered = true;
    PickableManager::RegisterPickableObject(kGameObjHandle_Self, camparams::Reader(GetParamData()).U32(kOffKind, 0));
}

int32_t DemoLoot::HandleMessage(uint32_t message, void* data) {
    // A repeated message goes on to the base class and writes no second line.
    if (message == kMsg_PickablePickedUp && !mbTaken) {
        mbTaken = true;
        VK_LOG("pickable", "F%u loot %s taken", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}
