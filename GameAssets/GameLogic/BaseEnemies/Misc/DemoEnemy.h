// The demo enemy stand-in: an enemy of class 1 (meta class 0) with one kind. Its class part
// fills nothing yet, and it plays its idle clip (entry 0) while its patrol has no behaviour of
// its own. Its animation list is a small stand-in list of walker clips by entry (0 idle, 11 the
// swing, 33 flinch, 46 stop).
//
// kMsg_DemoAIProbe (kind word, count word, then words) reports on the enemy channel: kind 0 the
// meta classes of the listed enemy classes ("meta c m ..."), 1 pushes an order of each listed
// type ("order push T" / "order push refused"), 2 takes an order ("order take T" / "order take
// none"), 3 the halo colour of each listed ratio (floats: "halo R r g b"); kind 10 the
// states it holds ("states N"), 11 for each listed state whether a dead enemy takes it ("<state>
// in Dead accepted|refused"), 12 for each listed height (floats) of the target above the ground
// under the enemy the too-high answer ("target too high h 0|1"), 13 a fall through the listed
// heights (floats, metres below its start) as after the hero's hit ("fall h credit hero", the
// vortex past 20 m in one fall).
//
// In combat its orders map to the base's states (back to idle 7, wait 13, attack 10, taunt 56,
// the direct move 11) and its attack is a fist swing: the fist's attack collision on for 0.3 s
// with the hit definition {type 2, damage 10}, back to combat idle after 1 s; while the fist is
// out it lunges to 0.9 m from the hero. A copy without a fist primitive (run-time copies have no
// body of their own yet) lands the swing by reach instead: a hero within 1.2 m, 1 m of height and
// 60 degrees of its facing while the fist is out takes the hit once. Having no walk animation
// whose move bone would carry it, it carries itself along its paths at a walking pace; it
// repositions near its slot by a straight step (its state DemoStepToSlot), further off or with
// the target unseen by path (9). On patrol it notices a hero it sees inside its attack zone and enters
// combat; in combat, standing in for the attack patterns (both only for copies handed zones), every 3 s the slotted copy awaiting an
// order at its slot nearest the hero with the hero in its attack zone (another than the last, when
// one can) is given an attack order. Its zones come from its spawn point (kMsg_DemoCombatZones).
//
// The trigger action kAction_DemoWalkTo (its parameter the CRC of an object's name) sends it
// into its class state DemoWalkTo: a path requested to the object's position and followed with
// the path module at a walking pace, back to PatrolIdle at the path's end (or when no path
// comes, or the object is not found).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

class DemoEnemy : public BaseEnemy {
public:
    static constexpr uint32_t kEnemyClass = 1;
    static constexpr uint32_t kAnimIdle = 0;
    static constexpr uint32_t kAnimFlinch = 33, kAnimStop = 46;
    static constexpr uint32_t kAnimListCount = 47;
    // A probe's kind and words (at most 16; the payload's size bounds them); false for a
    // payload too short for its header.
    static constexpr uint32_t kProbeWords = 16;
    static bool ReadProbe(const void* data, uint32_t* kind, uint32_t (&words)[kProbeWords], uint32_t* count);
    // The probe's kinds 0-3 on an AI character's knowledge bank (other kinds: nothing).
    static void ProbeBank(BaseAI& ai, uint32_t kind, const uint32_t* words, uint32_t count);
    // The stand-in list of walker clips by entry (-1 for entries without a clip).
    static void FillStandInAnimList(uint32_t* list, uint32_t count);
    // The first class state.
    static constexpr uint32_t kState_DemoWalkTo = 87;
    // The short repositioning near its slot (under AwaitingOrder): a straight walk to the
    // objective, facing the target, until within kStepArrival of it or kStepSeconds have passed.
    static constexpr uint32_t kState_DemoStepToSlot = 88;
    static constexpr float kStepArrival = 0.1f, kStepSeconds = 2.0f;
    static constexpr float kWalkSpeed = 2.5f;
    static constexpr float kBodyRadius = 0.3f;
    // Where the walk looks ahead for walls: above a step, below a low wall's top.
    static constexpr float kKneeHeight = 0.4f;
    // Seconds waited for a path before giving up.
    static constexpr float kWalkPathWait = 5.0f;
    // The fist swing of its attack.
    static constexpr uint32_t kSwingType = 2, kSwingDamage = 10, kAnimSwing = 11;
    static constexpr float kSwingOnSeconds = 0.3f, kSwingSeconds = 1.0f;
    // The fist's reach (flat, from the centre), the cone ahead it strikes in (cosine) and the
    // difference in height of the feet it strikes across.
    static constexpr float kSwingReach = 1.2f, kSwingCone = 0.5f, kSwingHeight = 1.0f;
    // Whether a swing from pos facing forward reaches a target standing at target.
    static bool SwingReaches(const BXVector3& pos, const BXVector3& forward, const BXVector3& target);

    explicit DemoEnemy(void* paramData);

    void PostInit() override;
    void InitParams() override;
    void InitClassSpecific() override;
    ~DemoEnemy() override;
    void EnterCombat(uint32_t from) override;
    void ExitCombat(uint32_t to) override;
    void PreUpdateCombat(float dt) override;
    void PostUpdatePatrol(float dt) override;
    void CarryAlongPath(float dt, const BXVector3& point) override;
    // The copy in combat to give the next attack order: slotted, awaiting an order with none
    // queued, the hero in its attack zone, the nearest to him; null for none.
    static DemoEnemy* NextAttacker();
    static constexpr uint32_t kAttackEveryFrames = 90;
    static constexpr uint32_t kMaxInCombat = 16;
    static constexpr float kLungeStop = 0.9f, kLungeSpeed = 10.0f;
    void InitAnimList() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The model's chest bone.
    static constexpr uint32_t kTargetingBoneCRC = 0x997652FFu;
    // The model's head bone, its eyes.
    static constexpr const char* kEyeBoneName = "HeroHead";
    // Shared by all copies (they share the model): the body capsule and the targeting bone.
    static BaseEnemyParams smParams;
    uint32_t mauiAnimList[kAnimListCount];

private:
    static const BaseEnemyParams* NamedParams();
    void Probe(const void* data);
    void EnterWalkTo(uint32_t previous);
    void UpdateWalkTo(float dt);
    // A step toward the point at the pace, never past it.
    void WalkToward(float dt, const BXVector3& point, float speed);
    // Where a step along the path aims. Updated only a few times a second (far from the camera or
    // hidden), a step outruns the steering point half a metre ahead: it then aims as far along
    // the path as the step reaches, so the walk keeps its speed; otherwise the steering point.
    BXVector3 PathStepAim(float dt, const BXVector3& point) const;
    void EnterStepToSlot(uint32_t previous);
    void UpdateStepToSlot(float dt);
    void EnterSwing(uint32_t previous);
    void UpdateSwing(float dt);
    void ExitSwing(uint32_t next);
    // While the fist is out, without a fist primitive: the hit on a target within reach.
    void SwingReach();

    HitDefinition mSwing;
    float mfSwingTime = 0.0f;
    bool mbSwingByReach = false;
    bool mbFighter = false;  // handed its zones: it notices the hero and takes attack orders

    BXVector3 mvWalkGoal;
    uint32_t muiWalkGoalName = 0xFFFFFFFFu;
    float mfWalkTime = 0.0f;
};
