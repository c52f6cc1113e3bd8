// A training dummy standing in for the combat enemies: an enemy (group bit 0x20, object group
// 14) registered with the enemy group manager, with health from its block, that answers the
// questions the hero's fighting loop asks an enemy, is a combat target (type 0) and a target of
// the web throw (type 3) of the target manager while it lives, and takes the hero's blows: each kMsg_HitData removes its damage,
// pushes the dummy 2 m/s x force along the hit's flat direction and 1.5 m/s up (its friction and
// damping stop it within a few metres; a launcher's blow (hit type 3 while it stands, or aimed upward)
// throws it up at 2 m/s x force (the air launch straight up) and it flies undamped until it lands: "dummy <name> launched"), plays its thud (DemoThud; DemoThudHeavy for flag 0x400)
// and is answered by kMsg_HitResult (the hit's tag, taken, heavy for flag 0x400); at health 0 it
// falls, asks its attacker for the kill freeze (kMsg_EnemyKilledFreezeFrame), leaves the
// enemies' group bit and the targets and answers dead. Block fields: health (u32 at 12,
// 100 when absent), enemy class (u32 at 16, 4 when absent). Log channel "combat": "dummy <name>
// hit node <n> damage <d> health <h>", "dummy <name> at x y z" each frame it moves, "dummy
// <name> killed". Main thread.
// The hero's special moves: a web-shot target (type 4) too while it lives; it can be web struck (kMsg_QueryCanBeWebStruck); a
// grab (kMsg_Grabbed, kMsg_AerialCloseGrab, kMsg_AttachToGrabber with the hero's handle first)
// holds it 0.8 m ahead of the hero at chest height each frame until it is let go
// (kMsg_WebStrikeEnded, kMsg_ThrownOnto, kMsg_AerialHurtKnockDown; "dummy <name> held|let go");
// kMsg_DisableGravity turns its gravity off until it stands again; launched, it hangs still in the
// air ("dummy <name> hangs at x y z") for up to 1 s or until a blow knocks it on, then falls; it perches on nothing
// (kMsg_GetPerchObject -1, kMsg_QueryIsAirLaunched 0) and the wall test aims at its chest
// (kMsg_GetEnvCheckPoint).
// The 3150 hero's main ability and special attacks: it is of the object mask the hero's
// kMsg_SetAggressor reaches (0x2000000) and walks at 2 m/s to the object named there, hitting
// it every 1.0 s within 2 m (type 0, damage 5; "dummy <name> aggressor <obj>", a nameless copy by its class); kMsg_PullToPoint
// places it at the point ("dummy <name> pulled to x y z"); kMsg_ForceCombatIdle holds it still
// for the given seconds (kMsg_ReleaseCombatIdle ends that), as do kMsg_ChargedAttackIncoming
// (until the next kMsg_HeroSpecialAttack 0) and kMsg_HeroSpecialAttack 1; it answers
// kMsg_GetMainPrimitive (its first primitive) and kMsg_GetWebAttachPoint (itself, no bone).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoCombatDummy : public BaseLogic {
public:
    static constexpr uint32_t kEnemyGroupBit = 0x20;
    static constexpr uint32_t kObjectGroup = 14;
    static constexpr uint32_t kDefaultHealth = 100;
    static constexpr uint32_t kDefaultClass = 4;
    static constexpr float kPushPerForce = 2.0f;
    static constexpr float kPushUp = 1.5f;
    static constexpr uint32_t kHeavyFlag = 0x400;
    static constexpr float kHeldAhead = 0.8f;
    static constexpr float kChestHeight = 1.2f;
    static constexpr uint32_t kAggressorMask = 0x2000000;
    static constexpr float kWalkSpeed = 2.0f;
    static constexpr float kAttackReach = 2.0f;
    static constexpr float kAttackPeriod = 1.0f;
    static constexpr int32_t kAttackDamage = 5;
    static constexpr float kHangTime = 1.0f;

    explicit DemoCombatDummy(void* paramData);
    ~DemoCombatDummy() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    int32_t Health() const { return miHealth; }
    GameObjHandle Holder() const { return mhHolder; }
    GameObjHandle Aggressor() const { return mhAggressor; }
    bool HeldStill() const { return mfStillTime > 0.0f || mbSpecialAttackHold; }
    uint32_t EnemyClass() const { return muiClass; }
    bool GravityOff() const { return mbGravityOff; }
    bool Hanging() const { return mfHangTime > 0.0f; }

private:
    void Update(float dt);
    void TakeHit(const void* data);
    // Thrown into the air by an upward blow: undamped until it lands.
    void Launch();
    void SetDamping(float damping);
    // Gravity off (kMsg_DisableGravity), a launched dummy hanging still; and back on.
    void DisableGravity();
    void RestoreGravity();
    const char* Name();
    void Hold(const void* data);
    void LetGo();
    // True while held (placed at the holder).
    bool FollowHolder();
    // True while it walks to or strikes its aggressor.
    bool GoForAggressor(float dt);
    void SetAggressor(const void* data);
    void PullTo(const void* data);

    int32_t miHealth;
    uint32_t muiClass;
    bool mbAirborne;
    bool mbDead;
    bool mbMoving;
    bool mbGravityOff = false;
    bool mbLaunched = false;
    float mfLaunchY = 0.0f;
    float mfHangTime = 0.0f;
    float mafSavedGravity[3] = {0.0f, -20.0f, 0.0f};
    GameObjHandle mhHolder = kInvalidGameObjHandle;
    GameObjHandle mhAggressor = kInvalidGameObjHandle;
    float mfAttackTimer = 0.0f;
    float mfStillTime = 0.0f;
    bool mbSpecialAttackHold = false;
    GameObjHandle mhSelf;
    char mszName[64];
    // Its entries among the combat and web-throw targets (types 0 and 3) while it lives.
    TargetingModule mTargeting;
};
