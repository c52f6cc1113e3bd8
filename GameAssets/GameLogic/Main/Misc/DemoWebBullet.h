// The web shot's stand-in bullet: a template the bullet manager copies into its pools (it
// answers kMsg_SetPooled with 1). kMsg_LaunchProjectile {HitData} starts a flight: straight
// along the bullet's front at 30 m/s plus the velocity it was given, for at most 1.5 s; the
// first live enemy (group bit 0x20, among the registered combat enemies) its path passes
// within 0.5 m of, from 1 m below the enemy's position to 1.8 m above it, is posted the blow (the
// bullet its source, the flight its direction); then the bullet goes back to the pool
// (inactive, parked where it stopped). The web-shot target the shooter's search found just
// before the launch, when it is no registered combat enemy (a boss), is touched when the path
// passes within 1 m of its aim point as it was at the launch, carried along with the target's
// position. kMsg_GetProjectileSpeed answers its speed;
// kMsg_RespawnReset (handed out again) stops a flight.
// Log channel "combat": "bullet <n> at x y z" each frame in flight, "bullet <n> hit <name>".
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class DemoWebBullet : public BaseLogic {
public:
    static constexpr float kSpeed = 30.0f;
    static constexpr float kLifeTime = 1.5f;
    static constexpr float kTouchRadius = 0.5f;
    static constexpr float kTouchHeight = 1.8f;
    static constexpr float kTouchBelow = 1.0f;
    static constexpr uint32_t kEnemyGroupBit = 0x20;
    static constexpr float kAimedTouchRadius = 1.0f;
    static constexpr uint32_t kWebShotTargetType = 4;

    explicit DemoWebBullet(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    bool InFlight() const { return mbFlying; }
    // True when the segment a..b passes within the touch radius of the enemy at `at` (its axis
    // from the touch depth below to the touch height above).
    static bool Touches(const BXVector3& a, const BXVector3& b, const BXVector3& at);
    // True when the segment a..b passes within kAimedTouchRadius of the point.
    static bool TouchesPoint(const BXVector3& a, const BXVector3& b, const BXVector3& point);

private:
    void Update(float dt);
    void Launch(const void* data);
    void Land();
    void Hit(GameObjHandle enemy, const BXVector3& to);
    bool IsCombatEnemy(GameObjHandle object) const;

    HitData mHit;
    BXVector3 mvVelocity;
    float mfAge = 0.0f;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    // The aimed web-shot target and its aim point less its position at the launch.
    GameObjHandle mhAimed = kInvalidGameObjHandle;
    BXVector3 mvAimedOffset;
    bool mbFlying = false;
};
