// The homing mine's indicator.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/HomingMineIndicator.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Shows the direction of a mine by keeping this object one unit away from the controlled hero, on
// the line towards the mine. It starts switched off and waits for an activation message that
// brings the mine's handle and a time. These are stored before the active state is requested,
// because entering it scales a material animation to that time and each update reads the mine's
// position. A respawn of the level removes instances that have no CRC of their own.
HomingMineIndicator::HomingMineIndicator(void* paramBlock) : BaseLogic(kStateCount, paramBlock) {
    SetStateFn(kState_Active, UpdateFn(&HomingMineIndicator::UpdateActive), StateFn(&HomingMineIndicator::EnterActive), nullptr);
    trigger::AddGroups(0x2000);
}

void HomingMineIndicator::Init() {
    BaseLogic::Init();
    trigger::ActivateSelf(false);
    SetNextState(0xFFFF);
}

// From (0, 0, 0) to (3, 0, 4) the length is 5 and the result (0.6, 0, 0.8). The negated test also
// catches NaN, so coinciding or invalid points give world Z.
BUVector3 HomingMineIndicator::Direction(const BUVector3& from, const BUVector3& to) {
    BUVector3 d = to - from;
    const float length = d.Length();
    if (!(length > 1e-6f)) return BUVector3(0.0f, 0.0f, 1.0f);
    return d * (1.0f / length);
}

void HomingMineIndicator::EnterActive(uint32_t) {
    if (gpAPI3dObj == nullptr) return;
    const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, kMaterial);
    // Without the material only the animation is skipped; UpdateActive still places the object.
    if (material < 0) return;
    const MaterialAnimHandle anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(material), kMaterialAnim);
    gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(material), anim, 0, kInvalidGameObjHandle, nullptr);
    const float duration = gpAPI3dObj->MaterialAnimGetDuration(kGameObjHandle_Self, nullptr, uint32_t(material));
    // A time of 0 (or less) would stretch nothing: the animation keeps its own speed.
    const float scale = mfTime > 0.0f && std::isfinite(mfTime) ? duration / mfTime : 1.0f;
    gpAPI3dObj->MaterialAnimSetSpeedScale(kGameObjHandle_Self, nullptr, uint32_t(material), scale);
}

void HomingMineIndicator::UpdateActive(float) {
    uint32_t bone = BaseMine::kNoBone;
    const GameObjHandle hero = BaseMine::ControlledHero(&bone);
    // A missing hero or mine leaves its point at the world origin, so the direction is still
    // defined.
    BUVector3 heroPoint(0.0f, 0.0f, 0.0f), mine(0.0f, 0.0f, 0.0f);
    if (hero != kInvalidGameObjHandle) GOUtil::SafeBoneGetWorldPos(hero, nullptr, bone, nullptr, nullptr, nullptr, &heroPoint);
    if (gpAPIGameObj != nullptr && mhMine != kInvalidGameObjHandle) gpAPIGameObj->GetPos(mhMine, nullptr, nullptr, nullptr, nullptr, &mine);
    const BUVector3 direction = Direction(heroPoint, mine);
    const BUVector3 at = heroPoint + direction, up(0.0f, 1.0f, 0.0f);
    GOUtil::SafeSetPosAt(kGameObjHandle_Self, nullptr, &up, &direction, &at);
}

int32_t HomingMineIndicator::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    if (message == kMsg_Activate) {
        // A message that is too short is refused before anything changes, so an indicator already
        // running keeps its mine and time.
        if (data == nullptr || (size != 0xFFFFFFFFu && size < kActivateSize)) return 0;
        trigger::ActivateSelf(true);
        std::memcpy(&mhMine, data, 4);
        std::memcpy(&mfTime, static_cast<const uint8_t*>(data) + 4, 4);
        SetNextState(kState_Active);
    } else if (message == kMsg_LevelRespawned) {
        if (gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) == tentacle::kNone) {
            gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        }
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HomingMineIndicator)
