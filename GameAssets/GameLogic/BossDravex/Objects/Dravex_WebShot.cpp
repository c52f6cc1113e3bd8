// The Dravex boss's web shot. Writes channel projectile (SimpleProjectile's lines).
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex_WebShot.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// The base gets the state count and the parameter block. The targeting fields keep the defaults
// from their declarations until kMsg_WebShotTarget arrives.
Dravex_WebShot::Dravex_WebShot(void* paramData) : SimpleProjectile(kStates, paramData) {}

int32_t Dravex_WebShot::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    if (message == kMsg_WebShotTarget) {
        // A posted record shorter than the four fields is refused whole.
        if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < kTargetRecordSize)) return 0;
        // Record layout: target in bytes 0 to 3, shooter 4 to 7, offset 8 to 19, bone 20 to 23, so
        // 24 bytes are read in all. The fields are copied with memcpy because the buffer need not
        // be aligned.
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::memcpy(&mhTarget, bytes, 4);
        std::memcpy(&mhShooter, bytes + 4, 4);
        float offset[3];
        std::memcpy(offset, bytes + 8, 12);
        mvTargetOffset = BUVector3(offset[0], offset[1], offset[2]);
        // One bad component clears the whole offset. A NaN would make the distance tests in Steer
        // false, and the shot would count as having reached its point at once.
        if (!std::isfinite(offset[0]) || !std::isfinite(offset[1]) || !std::isfinite(offset[2])) mvTargetOffset = BUVector3(0.0f, 0.0f, 0.0f);
        std::memcpy(&muiTargetBone, bytes + 20, 4);
        // Passed on as every message is; handled here whatever the base answers.
        SimpleProjectile::HandleMessage(message, data);
        return 1;
    } else if (message == kMsg_LaunchProjectile && data != nullptr && size != GLPostedMessage::kUnknownSize &&
               size < SimpleProjectileData::kWireSize) {
        return 0;
    }
    return SimpleProjectile::HandleMessage(message, data);
}

// The flag is cleared on entry so that a shot fired again homes from the start instead of flying
// straight.
void Dravex_WebShot::EnterShotImp() {
    mbReachedTarget = 0;
    SimpleProjectile::EnterShotImp();
}

BUVector3 Dravex_WebShot::Steer(const BUVector3& pos, const BUVector3& point, const BUVector3& facing, const BUVector3& velocity,
                                float launchSpeed, uint8_t& reached, bool* ends) {
    const BUVector3 d = point - pos;
    const float l = std::sqrt(d.LengthSq());
    const BUVector3 dir = l > 1e-6f ? d * (1.0f / l) : BUVector3(0.0f, 0.0f, 1.0f);
    // A shot that reaches the point this frame is not ended in it.
    *ends = reached != 0 && l > kReachDistance;
    // Speed is kept and only the direction changes: at 5 m with a speed of 20 the result is 20
    // toward the point. At 0.8 m the flag is set and the facing takes over; at 1.2 m on a later
    // frame the old flag makes ends true.
    if (l > kReachDistance) return dir * std::sqrt(velocity.LengthSq());
    reached = 1;
    return facing * launchSpeed;
}

void Dravex_WebShot::UpdateShotImp(float dt) {
    // A dead or absent target leaves the shot flying straight.
    if (tentacle::Alive(mhTarget) && gpAPIGameObj != nullptr && gpAPI3dObj != nullptr) {
        BUVector3 facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        Frame(nullptr, nullptr, &facing, &pos);
        BUVector3 point(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, muiTargetBone, nullptr, nullptr, nullptr, &point);
        point += mvTargetOffset;
        BUVector3 velocity = mvVelocity;
        // With a body, the physics velocity is the current one, so a speed changed by the
        // simulation carries into the steering. Without a body the stored velocity is used.
        if (HasBody()) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, velocity);
        bool ends = false;
        mvVelocity = Steer(pos, point, facing, velocity, mParams.fSpeed, mbReachedTarget, &ends);
        if (ends) {
            LifeEnd();
            return;
        }
        if (HasBody()) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, mvVelocity);
    }
    SimpleProjectile::UpdateShotImp(dt);
}

GL_LOGIC_FACTORY(Dravex_WebShot)
