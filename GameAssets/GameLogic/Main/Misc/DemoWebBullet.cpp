// The web shot's stand-in bullet.
#include "GameAssets/GameLogic/Main/Misc/DemoWebBullet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Flies a pooled bullet in a straight line and posts its blow to the first target it touches.
// Launch stores the blow, velocity and aimed target and activates the object; Update then moves it
// and tests the path of each step, until a hit or its age leads to Land. The object is reused, so
// Launch sets the age and aimed target anew each time. While mbFlying is false, Update does
// nothing.
constexpr uint32_t kState_Flying = 0;
// Points checked along each frame's step (a step at full speed is about 1 m).
constexpr uint32_t kTouchSamples = 8;
}  // namespace

DemoWebBullet::DemoWebBullet(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(kState_Flying, UpdateFn(&DemoWebBullet::Update), nullptr, nullptr);
}

void DemoWebBullet::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

// Tests nine points, both ends included, against an upright cylinder, so a 1 m step is checked
// every 0.125 m. Height and sideways distance are separate tests: for an enemy at y 0, a point at
// y 1.8 and 0.5 m to the side still counts.
bool DemoWebBullet::Touches(const BXVector3& a, const BXVector3& b, const BXVector3& at) {
    for (uint32_t i = 0; i <= kTouchSamples; ++i) {
        const float t = float(i) / float(kTouchSamples);
        const BXVector3 p = a + (b - a) * t;
        const float dx = p.x - at.x, dz = p.z - at.z;
        if (dx * dx + dz * dz <= kTouchRadius * kTouchRadius && p.y >= at.y - kTouchBelow && p.y <= at.y + kTouchHeight) return true;
    }
    return false;
}

bool DemoWebBullet::TouchesPoint(const BXVector3& a, const BXVector3& b, const BXVector3& point) {
    const BXVector3 ab = b - a;
    const float ll = ab.SquaredLength();
    // Finds the nearest point of the segment by projection; the length check avoids dividing by
    // zero when the bullet has not moved. From x 0 to x 1 with the point at x 2, t is 2, clamped
    // to 1, and the distance of 1 m just counts.
    float t = ll > 1e-12f ? ((point - a) * ab) / ll : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return (a + ab * t - point).SquaredLength() <= kAimedTouchRadius * kAimedTouchRadius;
}

bool DemoWebBullet::IsCombatEnemy(GameObjHandle object) const {
    for (uint32_t i = 0; i < EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies; ++i) {
        if (EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy == object) return true;
    }
    return false;
}

int32_t DemoWebBullet::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_SetPooled:
            return 1;
        case kMsg_LaunchProjectile:
            Launch(data);
            return 1;
        case kMsg_GetProjectileSpeed: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            // The speed is written only when the sender's buffer can hold a float; the message
            // counts as handled either way.
            if (data != nullptr && size >= sizeof(float)) {
                const float speed = kSpeed;
                std::memcpy(data, &speed, sizeof speed);
            }
            return 1;
        }
        case kMsg_RespawnReset:
            // Unlike Land, this leaves the activation and the state as they are.
            mbFlying = false;
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

void DemoWebBullet::Launch(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    // A launch record without its blow is refused.
    constexpr uint32_t kHitAt = offsetof(SimpleProjectileData, oHitData);
    if (data == nullptr || size < kHitAt + HitData::kWireSize) return;
    mHit = HitData::FromBytes(static_cast<const uint8_t*>(data) + kHitAt, HitData::kWireSize);
    mHit.hSource = mhSelf;
    BUVector3 front(0.0f, 0.0f, 1.0f), given(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, nullptr);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, given);
    // A front of (0, 0, 1) and a given velocity of (2, 0, 0) make (2, 0, 30), so the flight can be
    // faster or slower than kSpeed.
    mvVelocity = BXVector3(front.x, front.y, front.z) * kSpeed + BXVector3(given.x, given.y, given.z);
    // A velocity that is not finite would spoil the position in Update, so the launch stops before
    // the object is activated.
    if (!std::isfinite(mvVelocity.x) || !std::isfinite(mvVelocity.y) || !std::isfinite(mvVelocity.z)) return;
    // The target the shooter's search found for this shot; a combat enemy is touched as one.
    mhAimed = kInvalidGameObjHandle;
    const TargetInfo* aimed = TargetManager::GetLastFoundTarget(kWebShotTargetType);
    const GameObjHandle object = aimed != nullptr ? aimed->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
    // Combat enemies are left out because Update's loop already tests them against the cylinder,
    // and the attacker so that the aimed test cannot strike it.
    if (object != kInvalidGameObjHandle && object != mHit.hAttacker && !IsCombatEnemy(object) && gpAPIGameObj != nullptr) {
        BUVector3 at(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &at);
        mhAimed = object;
        // With the aim point at (4, 3, 10) and the object at (4, 0, 10) the offset is (0, 3, 0);
        // once the object moves to (6, 0, 10), Update tests (6, 3, 10). The offset does not turn
        // with the object.
        mvAimedOffset = aimed->mPosHelper.GetPos() - BXVector3(at.x, at.y, at.z);
    }
    mfAge = 0.0f;
    mbFlying = true;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    // Needed for each launch, because Land moves the state away from kState_Flying.
    SetNextState(kState_Flying);
}

void DemoWebBullet::Land() {
    mbFlying = false;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    SetNextState(0xFFFF);
}

void DemoWebBullet::Update(float dt) {
    if (!mbFlying || gpAPIGameObj == nullptr) return;
    BUVector3 up, front, p;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &front, &p);
    const BXVector3 from(p.x, p.y, p.z);
    const BXVector3 to = from + mvVelocity * dt;
    const BUVector3 next(to.x, to.y, to.z);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &next);
    mfAge += dt;
    VK_LOG("combat", "F%u bullet %u at %.2f %.2f %.2f", camlog::Frame(), uint32_t(mhSelf), double(to.x), double(to.y),
           double(to.z));
    // The first touched enemy in registration order takes the blow, even if another is nearer to
    // the start of the step. Returning after Hit keeps it to one blow per flight.
    for (uint32_t i = 0; i < EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies; ++i) {
        const GameObjHandle enemy = EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy;
        if (enemy == kInvalidGameObjHandle || (gpAPIGameObj->GetGroupMask(enemy, nullptr) & kEnemyGroupBit) == 0) continue;
        BUVector3 feet;
        gpAPIGameObj->GetPos(enemy, nullptr, nullptr, nullptr, nullptr, &feet);
        if (!Touches(from, to, BXVector3(feet.x, feet.y, feet.z))) continue;
        Hit(enemy, to);
        return;
    }
    if (tentacle::Alive(mhAimed) && (gpAPIGameObj->GetGroupMask(mhAimed, nullptr) & kEnemyGroupBit) != 0) {
        BUVector3 at;
        gpAPIGameObj->GetPos(mhAimed, nullptr, nullptr, nullptr, nullptr, &at);
        if (TouchesPoint(from, to, BXVector3(at.x, at.y, at.z) + mvAimedOffset)) {
            Hit(mhAimed, to);
            return;
        }
    }
    // Checked last, so the step that reaches 1.5 s can still hit. At 30 m/s that is about 45 m of
    // flight.
    if (mfAge >= kLifeTime) Land();
}

void DemoWebBullet::Hit(GameObjHandle enemy, const BXVector3& to) {
    // The origin is the end of the step, not the exact point of touch, and the direction is the
    // full velocity, not a unit vector.
    mHit.afOrigin[0] = to.x, mHit.afOrigin[1] = to.y, mHit.afOrigin[2] = to.z;
    mHit.afDirection[0] = mvVelocity.x, mHit.afDirection[1] = mvVelocity.y, mHit.afDirection[2] = mvVelocity.z;
    VK_LOG("combat", "F%u bullet %u hit %s", camlog::Frame(), uint32_t(mhSelf), camlog::Name(enemy).szText);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(enemy, nullptr, kMsg_HitData, &mHit, HitData::kWireSize, kPostQueue_Auto);
    Land();
}

GL_LOGIC_FACTORY(DemoWebBullet)
