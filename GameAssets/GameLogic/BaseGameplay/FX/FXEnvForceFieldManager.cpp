// The environment force-field manager: one ripple per hit, one cooldown for walls and floors.
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Answers kMsg_ForceFieldHit by starting one effect at the point of contact, chosen from the
// parameter block by the hit's kind. An accepted hit sets the cooldown bit in muiFlags and arms a
// one-shot timer; until that timer's message comes back through HandleMessage, further hits are
// dropped. The handle that senders use is published by the constructor and withdrawn by the
// destructor.
GL_LOGIC_FACTORY(FXEnvForceFieldManager)

GameObjHandle FXEnvForceFieldManager::smhManagerHandle = kInvalidGameObjHandle;

namespace {
constexpr uint32_t kFfNone = 0xFFFFFFFFu;
constexpr uint32_t kFfFxType = 259;
}  // namespace

FXEnvForceFieldManager::FXEnvForceFieldManager(void* paramData) : BaseLogic(0, paramData), muiFlags(0) {
    // The handle comes from a search for the fixed name, not from this object itself, and one
    // already published is kept.
    if (smhManagerHandle == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        smhManagerHandle = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, kManagerName);
    }
}

FXEnvForceFieldManager::~FXEnvForceFieldManager() { smhManagerHandle = kInvalidGameObjHandle; }

void FXEnvForceFieldManager::Hit(const ForceFieldColInfo& hit) {
    if (CoolingDown()) return;
    const bool floor = hit.ucKind == ForceFieldColInfo::kKind_Floor;
    const camparams::Reader block(GetParamData(), "FXEnvForceFieldManager");
    // A shot on a wall has its own effect but shares the wall's cooldown and timer: kind 1 reads
    // its effect at 16 and its cooldown at 20. Kinds other than 1 and 2 are handled as plain wall
    // hits.
    const uint32_t fxOffset = floor ? kOffFloorFx : hit.ucKind == ForceFieldColInfo::kKind_ShotWall ? kOffShotWallFx : kOffWallFx;
    const uint32_t fx = block.U32(fxOffset, kFfNone);
    // NaN or negative cooldowns count as 0.
    float cooldown = fxlogic::Seconds(block, floor ? kOffFloorCooldown : kOffWallCooldown);
    if (!(cooldown > 0.0f)) cooldown = 0.0f;
    // Set before the effect is looked up, so a hit whose effect is missing still starts the
    // cooldown.
    muiFlags |= kFlag_Cooldown;
    if (fx != kFfNone && gpAPIGameObj != nullptr) {
        const GameObjHandle effect = gpAPIGameObj->FindGameObjFromCRC(kFfFxType, fx);
        if (effect != kInvalidGameObjHandle) {
            FXUtil::StartFxEventPosInWorldThreadSafe(effect, &hit.vPosition, &hit.vNormal, &hit.vUp, false, false, nullptr);
        }
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, floor ? kTimer_Floor : kTimer_Wall, cooldown, true);
}

int32_t FXEnvForceFieldManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kTimerMessage: {
            if (data == nullptr) break;
            Timer_MsgData t;
            std::memcpy(&t, data, sizeof t);
            // Either id clears the one shared bit; other timers go on to BaseLogic.
            if (t.uiId != kTimer_Wall && t.uiId != kTimer_Floor) break;
            muiFlags &= ~kFlag_Cooldown;
            return 3;
        }
        case kMsg_ForceFieldHit: {
            if (data == nullptr) return 0;
            ForceFieldColInfo hit;
            std::memcpy(&hit, data, sizeof hit);
            Hit(hit);
            return 1;
        }
        default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}
