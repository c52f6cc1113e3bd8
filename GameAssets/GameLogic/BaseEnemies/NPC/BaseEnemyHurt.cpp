// The enemy base: how the body reacts to a taken hit (a flinch, a push-back, a block, a stun or a
// mesmerised daze, the death of a grounded enemy at health 0), the hurt parent that counts the
// hurts and plays the pending effect when it is left, and the pulled hit that flies the enemy to
// the hero.
#include <cmath>

#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Bits raised on entering the hurt, stunned and mesmerised states. The stunned bit outlives an
// interruption and is cleared when the stun has run out.
constexpr uint32_t kCharacterFlag_Hurt = 0x800, kCharacterFlag_Stunned = 0x100, kCharacterFlag_Mezzed = 0x20000;
// Entries handed to PlayAnimSet and AnimDone. A state must wait for the same entry it played, or
// it will not see its animation end.
constexpr uint32_t kAnimBlockIn = 37, kAnimBlockLoop = 38, kAnimBlockOut = 39, kAnimCountered = 31, kAnimImpact = 42,
                   kAnimStandUp = 45, kAnimStunIn = 97, kAnimStunLoop = 98, kAnimMezzIn = 107, kAnimMezzLoop = 108,
                   kAnimMezzOut = 109;
constexpr float kMezzSeconds = 5.0f;

}  // namespace

namespace {

// Whether the list has the entry and its animation ended since it was played.
bool AnimDone(const BaseEnemy& e, uint32_t entry) {
    const uint32_t anim = e.ResolveAnimSet(entry);
    // A missing entry has to be caught here. IsAnimationCompleted also takes 0xFFFFFFFF, as
    // UpdateCombatStunned shows, so passing it on would ask a different question.
    return anim != 0xFFFFFFFFu && e.mKnowledgeBank.IsAnimationCompleted(anim, 0);
}

}  // namespace

// During a hurt the pending effect is left alone, because ExitCombatHurt plays it when the hurt
// ends.
void BaseEnemy::HurtEffectOnly() {
    if ((muiCombatFlags & kHurtFlag_InHurt) == 0) HandleCurrentHitEffect();
}

// Lets a standing enemy flinch without entering a hurt state, so whatever it was doing continues
// unless a pending effect takes over. At health 0 it goes straight to dying.
void BaseEnemy::GroundHurtReaction() {
    if (mKnowledgeBank.muiHealth == 0) {
        SetNextHurtState(kState_DeathIn, kMainLayer);
        return;
    }
    PlayAnimSet(kAnimGroundFlinch, 0, 0.0f, 3, 2, 1.0f, 0.0f, false, nullptr);
    HurtEffectOnly();
}

// Maps the hit type to a reaction, with separate answers for an enemy on the ground and one in the
// air: type 5 pushes back a standing enemy but gives the aerial hurt to a flying one. The type may
// already have been rewritten by the block filter, the death handling or ApplyHitEffect.
void BaseEnemy::ChooseNextHurtState(const HitData& hit) {
    const bool ground = mKnowledgeBank.mbOnGround != 0;
    switch (hit.uiType) {
        case 2: return SetNextHurtState(ground ? kState_CombatHurtSmall : kState_CombatHurtAerial, kMainLayer);
        case 3: return SetNextHurtState(ground ? kState_CombatHurtAirLaunch : kState_CombatHurtAerial, kMainLayer);
        case 4: return SetNextHurtState(kState_AerialHurtKnockDown, kMainLayer);
        case 5: return SetNextHurtState(ground ? kState_CombatHurtPushBack : kState_CombatHurtAerial, kMainLayer);
        case 6:
        case 7:
        case 8: return SetNextHurtState(ground ? kState_CombatHurtKnockBack : kState_CombatHurtAerialKnockBack, kMainLayer);
        case 10:
            if (ground) return GroundHurtReaction();
            return SetNextHurtState(kState_CombatHurtAerial, kMainLayer);
        case 12:
            if (ground) return GroundHurtReaction();
            return HurtEffectOnly();
        case 13:
            if (ground) return GroundHurtReaction();
            // In the air, type 13 discards the waiting effect, and it starts the aerial hurt only
            // if no hurt is running.
            muiPendingHitEffect = kHitEffect_None;
            if ((muiCombatFlags & kHurtFlag_InHurt) == 0) SetNextHurtState(kState_CombatHurtAerial, kMainLayer);
            return;
        case 14:
            if (ground) return SetNextHurtState(kState_WebImpale, kMainLayer);
            // An airborne impale asks for the state directly, skipping the hurt counting and the
            // limit state that SetNextHurtState could bring in.
            return SetNextState(kState_WebImpale, kMainLayer);
        case 16: return SetNextState(kState_CombatHurtTimeParadox, kMainLayer);
        default: return HurtEffectOnly();  // 9, 11, 15 and the types outside the table
    }
}

// The usual way into a hurt state. A hit landing during another hurt calls EnterCombatHurt by
// hand, so that it too is counted and empties the orders.
void BaseEnemy::SetNextHurtState(uint32_t state, uint32_t layer) {
    const uint32_t current = GetCurrentState(layer);
    if (current == 0xFFFF) return;
    if (current < GetNbStates() && GetStates()[current].uiParent == kState_CombatHurt) {
        const uint32_t before = GetNextState(kMainLayer);
        EnterCombatHurt(state);
        // EnterCombatHurt asked for the limit state; requesting the ordinary hurt now would
        // overwrite it.
        if (GetNextState(kMainLayer) != before) return;
    }
    // Repeating the running state takes a detour: a second flinch goes to the transition, whose
    // enter method asks for the flinch again, so the flinch is entered anew.
    SetNextState(state == current ? kState_CombatHurtTransition : state, layer);
}

void BaseEnemy::EnterCombatHurtTransition(uint32_t from) {
    SetNextState(from, kMainLayer);
    UpdateInstantLookAt();
}

// Runs at the start of a hurt, and again for a hit during one. It marks the hurt, counts it and
// may send the enemy to its limit state.
void BaseEnemy::EnterCombatHurt(uint32_t) {
    AIKnowledgeBank& bank = mKnowledgeBank;
    muiCombatFlags |= kHurtFlag_InHurt;
    // Orders given before the hurt are thrown away, so an order found later by HurtEndByOrder is
    // newer than the hit.
    bank.muiOrderRead = bank.muiOrderWrite = 0;
    bank.mbOrderRingFull = 0;
    bank.mbOrderRingEmpty = 1;
    bank.muiCharacterFlags |= kCharacterFlag_Hurt;
    // A guard break starts the count again at 0.
    mucHurtCount = bank.muiLastHitWord1 == kHitEffect_GuardBreak ? 0 : uint8_t(mucHurtCount + 1);
    const GameObjHandle target = bank.mpTarget != nullptr ? bank.mpTarget->hTarget : kInvalidGameObjHandle;
    // A limit state of 0xFFFF means there is none. The count must exceed the limit, so a limit of
    // 3 is passed on the fourth hurt, and it works only for a living, grounded enemy last struck
    // by its own target.
    if (musHurtLimitState != 0xFFFF && bank.muiHealth != 0 && bank.mbOnGround != 0 && mucHurtCount > mucHurtLimit &&
        bank.mbFreezeTargetPos == 0 && bank.mhLastAttacker == target) {
        SetNextState(musHurtLimitState, kMainLayer);
    }
}

// Decides what follows the hurt. With no effect waiting, a later stun or daze would resume to the
// combat idle; otherwise the state being entered is remembered and the effect may take its place.
void BaseEnemy::ExitCombatHurt(uint32_t to) {
    muiCombatFlags &= ~kHurtFlag_InHurt;
    // A dead enemy may leave the hurt only towards a death state; other destinations are replaced
    // by the start of dying.
    if (mKnowledgeBank.muiHealth == 0 && to != kState_DeathIn && to != kState_RagdollDeath && to != kState_Dead) {
        SetNextState(kState_DeathIn, kMainLayer);
        return;
    }
    mKnowledgeBank.muiCharacterFlags &= ~kCharacterFlag_Hurt;
    if (muiPendingHitEffect == kHitEffect_None && !mbUnderHitEffect) {
        muiResumeState = kState_CombatIdle;
    } else {
        muiResumeState = to;
        HandleCurrentHitEffect();
    }
}

// Lets a new order cut the hurt short once the state timer has run below zero. An enter method
// that sets 0.1 thus protects the first tenth of a second of the reaction.
void BaseEnemy::HurtEndByOrder() {
    if (mKnowledgeBank.mbOrderRingEmpty == 0 && mfStateTimer < 0.0f) {
        mfStateTimer = 1000.0f;  // once per hurt
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void BaseEnemy::FlinchAndCount(uint32_t previous) {
    if (mKnowledgeBank.muiHealth != 0) {
        const uint8_t old = mucPushBackCount++;
        // Compares the count from before the increment. With a limit of 2 the first three flinches
        // see 0, 1 and 2, and the fourth sees 3 and raises the flag.
        if (old > mucPushBackLimit) muiCombatFlags |= kCombatFlag_PushBackLimit;
    }
    if (previous != kState_CombatHurtSmall) mfStateTimer = 0.1f;
}

// The speed is the distance divided by kPulledSeconds, minus 1, so the flight ends short of the
// hero. If kPulledSeconds were 0.5, a hero 4 away would give a speed of 7 and a path of 3.5,
// leaving 0.5 between them.
BXVector3 BaseEnemy::PulledVelocity(const BXVector3& toHero) {
    const float l = std::sqrt(toHero.x * toHero.x + toHero.y * toHero.y + toHero.z * toHero.z);
    // Avoids dividing by a length near zero; the negated test also catches a NaN.
    if (!(l > 1e-6f)) return BXVector3(0.0f, 0.0f, 0.0f);
    const float s = (l / kPulledSeconds - 1.0f) / l;
    return BXVector3(toHero.x * s, toHero.y * s, toHero.z * s);
}

// Launches the body towards the hero for kPulledSeconds. The caller must have started its
// animation already, because the duration read here is used to stretch or squeeze it to the
// flight: an animation twice as long plays at double speed.
void BaseEnemy::StartPulledFlight() {
    const float duration = GetAnimDuration(0);
    if (duration > 0.0f) SetAnimSpeed(0, duration / kPulledSeconds);
    // Starting from the enemy's own position means that without a controlled hero the distance,
    // and with it the velocity, is zero.
    BXVector3 hero = OwnPos();
    const GameObjHandle h = PlayerData::GetObjControlled();
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &hero);
    const BXVector3 v = PulledVelocity(hero - OwnPos()), zero(0.0f, 0.0f, 0.0f);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimResidualVelocity(muiMoveByAnimModule, &v, &zero);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhOwnObject, nullptr, v);
    EnableMoveByAnimYVel(true);
    // With gravity or friction on, the velocity would not stay constant and the distance worked
    // out above would not be covered in time.
    DisableGravity();
    DisableFriction();
    // The exits of the push-back and of the aerial hurt switch this back; a new caller needs the
    // same pairing.
    EnemyUtil::DisableUpdateFrequency();
    mbPulledFlight = true;
}

// Stops the body, picks one of two flinch animations and plays it at half speed, with the movement
// scaled by the hit's force. ExitCombatHurtSmall puts the speed back.
void BaseEnemy::EnterCombatHurtSmall(uint32_t previous) {
    const AIKnowledgeBank& bank = mKnowledgeBank;
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(mhOwnObject, nullptr, BXVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetContext(mhOwnObject, nullptr, 7);
    }
    TryPlayGrunt(11, false);
    // Meta class 5 is turned the opposite way from the others.
    UpdateInstantLookAt(bank.GetEnemyMetaClass() == 5 ? -bank.mvHitDir : bank.mvHitDir);
    // Consecutive flinches alternate between the two entries.
    uint32_t entry = kAnimFlinchA;
    if (previous == kState_CombatHurtTransition || previous == kState_CombatHurtSmall) {
        entry = muiLastFlinch == kAnimFlinchA ? kAnimFlinchB : kAnimFlinchA;
    } else if (bank.mvHitDir.SquaredLength() > 1e-6f && gpAPIGameObj != nullptr) {
        BXVector3 right(1.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(mhOwnObject, nullptr, &right, nullptr, nullptr, nullptr);
        // Points back along the hit. With right at (1, 0, 0), a hit direction of (-1, 0, 0)
        // becomes (1, 0, 0), the product is 1 and flinch B plays; a hit from the other side plays
        // A.
        const BXVector3 d = -bank.mvHitDir;
        entry = right.x * d.x + right.y * d.y + right.z * d.z > 0.0f ? kAnimFlinchB : kAnimFlinchA;
    }
    muiLastFlinch = entry;
    PlayAnimSet(entry, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    // Scales the sideways movement and leaves the vertical alone, so a force of 0.5 halves the
    // ground covered.
    const BXVector3 scale(bank.mfLastHitForce, 1.0f, bank.mfLastHitForce);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, nullptr, &scale);
    FlinchAndCount(previous);
    if (gpAPIAnimation != nullptr) gpAPIAnimation->SetAllAnimSpeedScale(mhOwnObject, nullptr, 0.5f);
    VK_LOG("enemy", "F%u %s flinch %u", camlog::Frame(), LogName(), entry);
}

void BaseEnemy::UpdateCombatHurtSmall(float dt) {
    float scale = 1.0f;
    SyncTimeScaleWithTarget(scale);
    // The flinch runs on the target's time scale where one is set, so the 0.1 before an order may
    // end it stretches as well.
    dt *= scale;
    if (mKnowledgeBank.muiHealth == 0) {
        // Killed by the flinch's hit: the dying animation (leaving the hurt would ask it too).
        SetNextState(kState_DeathIn, kMainLayer);
        return;
    }
    mfStateTimer -= dt;
    HurtEndByOrder();
    if (AnimDone(*this, kAnimFlinchA) || AnimDone(*this, kAnimFlinchB) || AnimDone(*this, 13)) SetNextState(kState_CombatIdle, kMainLayer);
}

void BaseEnemy::ExitCombatHurtSmall(uint32_t) {
    // The limit mark belongs to a single reaction, so it is taken off here and again when a
    // push-back ends.
    muiCombatFlags &= ~kCombatFlag_PushBackLimit;
    SetTimeScaleEffected(true);
    if (gpAPIAnimation != nullptr) gpAPIAnimation->SetAllAnimSpeedScale(mhOwnObject, nullptr, 1.0f);
}

// Handles two opposite reactions: an ordinary hit moves the enemy by the animation scaled with the
// force, while a pulled hit flies it to the hero and is not counted as a flinch.
void BaseEnemy::EnterCombatHurtPushBack(uint32_t previous) {
    const AIKnowledgeBank& bank = mKnowledgeBank;
    UpdateInstantLookAt(bank.mvHitDir);
    PlayAnimSet(kAnimPushBack, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    TryPlayGrunt(13, bank.muiHealth == 0);
    const bool pulled = (bank.muiLastHitFlags & kHitFlag_Pulled) != 0;
    if (!pulled) FlinchAndCount(previous);
    mfStateTimer = 0.1f;
    mbPulledFlight = false;
    if (!pulled) {
        const BXVector3 scale(bank.mfLastHitForce, 1.0f, bank.mfLastHitForce);
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, nullptr, &scale);
        return;
    }
    mfStateTimer = kPulledSeconds;
    BXVector3 hero = OwnPos();
    const GameObjHandle h = PlayerData::GetObjControlled();
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &hero);
    // A hero more than 0.5 above is reached through the aerial hurt, whose enter method starts the
    // pulled flight itself. That is why this returns before starting one here.
    if (hero.y - OwnPos().y > 0.5f) {
        SetNextState(kState_CombatHurtAerial, kMainLayer);
        return;
    }
    StartPulledFlight();
}

void BaseEnemy::UpdateCombatHurtPushBack(float dt) {
    mfStateTimer -= dt;
    HurtEndByOrder();
    // The flight time is over: the body gets its weight and saved physics back and is stopped,
    // while the animation plays on.
    if (mbPulledFlight && mfStateTimer < 0.0f) {
        mbPulledFlight = false;
        EnableMoveByAnimYVel(false);
        EnableGravity();
        if (gpAPIPhysic != nullptr) {
            gpAPIPhysic->SetPhysicParams(mhOwnObject, nullptr, mSavedPhysicParams);
            gpAPIPhysic->SetLinearVelocity(mhOwnObject, nullptr, BXVector3(0.0f, 0.0f, 0.0f));
        }
        // The timer has just gone below zero, which would let any order end the state at once. Ten
        // seconds leaves the end to the animation.
        mfStateTimer = 10.0f;
        const BXVector3 zero(0.0f, 0.0f, 0.0f);
        // A zero scale keeps the rest of the animation from moving the body on from where it
        // landed.
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &zero);
    }
    if (AnimDone(*this, kAnimPushBack)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Runs after both kinds of push-back, so a flight interrupted midway is cleaned up too. The
// physics parameters are restored only if they were saved before.
void BaseEnemy::ExitCombatHurtPushBack(uint32_t) {
    EnemyUtil::EnableUpdateFrequency();
    EnableMoveByAnimYVel(false);
    if (gpAPIPhysic != nullptr && mbPhysicSaved) gpAPIPhysic->SetPhysicParams(mhOwnObject, nullptr, mSavedPhysicParams);
    muiCombatFlags &= ~kCombatFlag_PushBackLimit;
    mbPulledFlight = false;
}

// While this is set, ExitCombatHurt remembers the state being entered as the one to resume, even
// with no effect pending.
void BaseEnemy::EnterCombatHurtUnderHitEffect(uint32_t) { mbUnderHitEffect = true; }
void BaseEnemy::ExitCombatHurtUnderHitEffect(uint32_t) { mbUnderHitEffect = false; }

void BaseEnemy::EnterCombatStunned(uint32_t) {
    mKnowledgeBank.muiCharacterFlags |= kCharacterFlag_Stunned;
    PlayAnimSet(kAnimStunIn, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    SetNextModule(&mWebStunnedModule, kWebStunnedLayer);
    TryPlayGrunt(19, false);
}

// Counts the stun down and repeats the loop animation until it is over. Clearing the web count and
// the top four combat flags lets web hits build up to a blind or an impale again.
void BaseEnemy::UpdateCombatStunned(float dt) {
    mfStunTime -= dt;
    if (mfStunTime <= 0.0f) {
        mfStunTime = 0.0f;
        muiWebHitCount = 0;
        muiCombatFlags &= ~0xF0000000u;
        SetNextState(muiResumeState, kMainLayer);
        // ExitCombatHurt may have remembered this very state as the one to resume. Going to the
        // combat idle instead keeps the enemy from asking for the stun it is in.
        if (muiResumeState == GetCurrentState(kMainLayer)) SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    if (mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) {
        PlayAnimSet(kAnimStunLoop, 16, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        TryPlayGrunt(19, false);
    }
}

void BaseEnemy::ExitCombatStunned(uint32_t) {
    if (mfStunTime > 0.0f) {
        // Interrupted: the rest of the stun follows the interrupting hurt.
        muiPendingHitEffect = kHitEffect_Stun;
        // The stunned flag and the web module stay on, since HandleCurrentHitEffect will bring the
        // enemy back with the time that is left.
        return;
    }
    mKnowledgeBank.muiCharacterFlags &= ~kCharacterFlag_Stunned;
    SetNextModule(nullptr, kWebStunnedLayer);
}

void BaseEnemy::EnterCombatMezzed(uint32_t) {
    StartBodyFX(kOffBodyMezzFX, &mMezzFX);
    mfStateTimer = kMezzSeconds;
    PlayAnimSet(kAnimMezzIn, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    mKnowledgeBank.muiCharacterFlags |= kCharacterFlag_Mezzed;
    TryPlayGrunt(21, false);
}

// Plays in, loop and out: after kMezzSeconds the out animation starts, and the state ends when
// that one has finished, not when the timer does.
void BaseEnemy::UpdateCombatMezzed(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer <= 0.0f) {
        PlayAnimSet(kAnimMezzOut, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        // Keeps the out animation from being started again on the next update.
        mfStateTimer = 1000.0f;
    }
    if (AnimDone(*this, kAnimMezzIn) || AnimDone(*this, kAnimMezzLoop)) {
        TryPlayGrunt(21, false);
        PlayAnimSet(kAnimMezzLoop, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    }
    if (AnimDone(*this, kAnimMezzOut)) {
        SetNextState(muiResumeState, kMainLayer);
        if (muiResumeState == GetCurrentState(kMainLayer)) SetNextState(kState_CombatIdle, kMainLayer);
    }
}

// Clears the flag and the effect whether the daze ran out or a hit broke it off.
void BaseEnemy::ExitCombatMezzed(uint32_t) {
    mKnowledgeBank.muiCharacterFlags &= ~kCharacterFlag_Mezzed;
    mMezzFX.StopAndForget();
}

void BaseEnemy::EnterBlock(uint32_t) {
    ++mucBlockCount;
    // Reaching the limit is enough here: with a limit of 3, the third block goes to the limit
    // state without playing a block animation.
    if (musBlockLimitState != 0xFFFF && mucBlockCount >= mucBlockLimit) {
        SetNextState(musBlockLimitState, kMainLayer);
        return;
    }
    TryPlayGrunt(17, false);
    PlayAnimSet(kAnimBlockIn, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    // The loop is queued behind the raise animation and holds until UpdateBlock lowers the guard
    // after one second.
    QueuedAnimSet loop;
    loop.uiSet = kAnimBlockLoop;
    loop.uiIndex = 1;
    loop.fBlend = 0.2f;
    loop.ucTransition = 2;
    SetNextPlayAnimSet(loop);
    mfStateTimer = 1.0f;
    mbSecondPhase = false;
    UpdateInstantLookAt();
}

void BaseEnemy::UpdateBlock(float dt) {
    // An enemy with a shield keeps its facing while it blocks; the others go on turning to their
    // target.
    if (muiWeaponKind != kWeaponKind_Shield) UpdateLookAt(dt, 4.5f);
    mfStateTimer -= dt;
    // The second phase flag makes the lowering animation start once, although the timer stays
    // below zero afterwards.
    if (mfStateTimer <= 0.0f && !mbSecondPhase) {
        mbSecondPhase = true;
        PlayAnimSet(kAnimBlockOut, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    }
    if (AnimDone(*this, kAnimBlockOut)) SetNextState(kState_CombatIdle, kMainLayer);
}

void BaseEnemy::EnterCombatHurtAttackCountered(uint32_t) {
    TryPlayGrunt(10, false);
    PlayAnimSet(kAnimCountered, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::UpdateCombatHurtAttackCountered(float) {
    if (AnimDone(*this, kAnimCountered)) SetNextState(kState_CombatIdle, kMainLayer);
}

void BaseEnemy::EnterImpactGround(uint32_t) {
    PlayAnimSet(kAnimImpact, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhOwnObject, nullptr, BXVector3(0.0f, 0.0f, 0.0f));
    EnableGravity();
}

void BaseEnemy::UpdateImpactGround(float) {
    // Landing is where a fall forks: a survivor stands up, an enemy without health is dead.
    if (AnimDone(*this, kAnimImpact)) SetNextState(mKnowledgeBank.muiHealth != 0 ? kState_StandUp : kState_Dead, kMainLayer);
}

// Restores the default block filter and masks. EnterCombatHurtAirLaunch zeroes the masks, so a
// launched enemy gets its guard back here.
void BaseEnemy::EnterStandUp(uint32_t) {
    mHitHelper.mpfnBlockFilter = mHitHelper.mpfnDefaultBlockFilter;
    mHitHelper.muiBlockTypeMask = mHitHelper.muiDefaultBlockTypeMask;
    mHitHelper.musBlockSubtypeMask = mHitHelper.musDefaultBlockSubtypeMask;
    mbWasPulled = false;
    PlayAnimSet(kAnimStandUp, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::UpdateStandUp(float) {
    if (AnimDone(*this, kAnimStandUp)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Sets the enemy upright by flattening its forward axis and using a vertical up axis. A forward
// that points almost straight up or down has no usable horizontal part, and normalising it would
// divide by nearly zero, so it is left as it is.
void BaseEnemy::ExitStandUp(uint32_t) {
    if (gpAPIGameObj == nullptr) return;
    BXVector3 at = OwnForward();
    at.y = 0.0f;
    if (at.SquaredLength() < 1e-8f) return;
    at.Normalize();
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPos(mhOwnObject, nullptr, &up, &at, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Knock-backs, launches, falls and the slam to the ground

namespace {

constexpr uint32_t kAnimKnockBack = 24, kAnimKnockBackFly = 25, kAnimKnockBackLand = 26, kAnimAerialKnockBack = 27,
                   kAnimAerialKnockBackFall = 28, kAnimAerialKnockBackLand = 29, kAnimLaunch = 18, kAnimLaunchTop = 19,
                   kAnimAerialA = 20, kAnimAerialB = 21, kAnimAerialFall = 22, kAnimFallLoop = 40, kAnimOnGround = 44,
                   kAnimAerialPulled = 103;
constexpr uint32_t kBodyCollisionFlags = 0x1000, kPrimFlag_Flight = 0x40;

}  // namespace

namespace {

// Switches the body primitive's collision with objects and surroundings. The extra flags go the
// other way: they are added when collision goes off and removed when it comes back, so an enter
// and exit pair should pass matching values.
void BodyCollision(BaseEnemy& e, bool on, uint32_t primFlags) {
    if (gpAPIPhysic == nullptr || e.mpParams == nullptr) return;
    const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(e.mhOwnObject, nullptr, e.mpParams->uiBodyPrimCRC);
    // A negative index means the object has no such primitive; cast to unsigned it would become a
    // huge index.
    if (prim < 0) return;
    if (on) {
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(e.mhOwnObject, nullptr, uint32_t(prim), kBodyCollisionFlags);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(e.mhOwnObject, nullptr, uint32_t(prim), kBodyCollisionFlags);
        if (primFlags != 0) gpAPIPhysic->ColPrimFlagsRemove(e.mhOwnObject, nullptr, uint32_t(prim), primFlags);
    } else {
        gpAPIPhysic->ColPrimCollisionFlagsObjRemove(e.mhOwnObject, nullptr, uint32_t(prim), kBodyCollisionFlags);
        gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(e.mhOwnObject, nullptr, uint32_t(prim), kBodyCollisionFlags);
        if (primFlags != 0) gpAPIPhysic->ColPrimFlagsAdd(e.mhOwnObject, nullptr, uint32_t(prim), primFlags);
    }
}

BXVector3 BodyVelocity(const BaseEnemy& e) {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(e.mhOwnObject, nullptr, v);
    return BXVector3(v.x, v.y, v.z);
}

void SetBodyVelocity(const BaseEnemy& e, const BXVector3& v) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(e.mhOwnObject, nullptr, v);
}

}  // namespace

void BaseEnemy::RestorePhysicDefaults() {
    if (gpAPIPhysic != nullptr && mbPhysicSaved) gpAPIPhysic->SetPhysicParams(mhOwnObject, nullptr, mSavedPhysicParams);
}

// A negative argument keeps the animation's own vertical movement, while 0 suppresses it, as the
// aerial hurt asks.
void BaseEnemy::MoveByHitForce(float vertical) {
    const float s = mKnowledgeBank.mfLastHitForce;
    const BXVector3 scale(s, vertical < 0.0f ? 1.0f : vertical, s);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, nullptr, &scale);
}

// Starts the first of three animations: the knock, the flight and the landing. Collision is taken
// off the body here and given back by the exit method.
void BaseEnemy::EnterCombatHurtKnockBack(uint32_t) {
    UpdateInstantLookAt(mKnowledgeBank.mvHitDir);
    EnableGravity();
    BodyCollision(*this, false, kPrimFlag_Flight);
    PlayAnimSet(kAnimKnockBack, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    mbSecondPhase = false;
    MoveByHitForce(-1.0f);
    TryPlayGrunt(12, mKnowledgeBank.muiHealth == 0);
    // A stunning hit shows the web module during the knock-back already, before the pending stun
    // is played.
    if (mKnowledgeBank.muiLastHitWord1 == kHitEffect_Stun) SetNextModule(&mWebStunnedModule, kWebStunnedLayer);
}

// The animation moves the body first, then physics takes over. The second phase flag marks the
// flight between the end of the knock and the ground contact.
void BaseEnemy::UpdateCombatHurtKnockBack(float dt) {
    CheckDeathFromFall(dt);
    if (AnimDone(*this, kAnimKnockBack)) {
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, false);
        PlayAnimSet(kAnimKnockBackFly, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        mbSecondPhase = true;
        if (mKnowledgeBank.mbOnGround == 0) {
            EnableGravity();
            DisableFriction();
            // Hands over the speed the body had under the animation; without it an enemy still in
            // the air would lose its momentum at the switch.
            SetBodyVelocity(*this, mvSavedVelocity);
        }
    }
    if (mbSecondPhase) {
        // If the enemy is on the ground when the knock ends, this runs in the same update and the
        // landing replaces the flight animation straight away.
        if (mKnowledgeBank.mbOnGround != 0) {
            mbSecondPhase = false;
            RestorePhysicDefaults();
            SetBodyVelocity(*this, BXVector3(0.0f, 0.0f, 0.0f));
            PlayAnimSet(kAnimKnockBackLand, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        }
    } else {
        // Sampled on each update before the flight, so the last value is the speed at the
        // handover.
        mvSavedVelocity = BodyVelocity(*this);
    }
    if (AnimDone(*this, kAnimKnockBackLand)) SetNextState(mKnowledgeBank.muiHealth != 0 ? kState_StandUp : kState_Dead, kMainLayer);
}

void BaseEnemy::ExitCombatHurtKnockBack(uint32_t) {
    BodyCollision(*this, true, kPrimFlag_Flight);
    RestorePhysicDefaults();
}

void BaseEnemy::EnterCombatHurtAerialKnockBack(uint32_t) {
    UpdateInstantLookAt(mKnowledgeBank.mvHitDir);
    PlayAnimSet(kAnimAerialKnockBack, 16, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    mbSecondPhase = false;
    MoveByHitForce(-1.0f);
}

void BaseEnemy::UpdateCombatHurtAerialKnockBack(float dt) {
    CheckDeathFromFall(dt);
    if (AnimDone(*this, kAnimAerialKnockBack)) {
        // The enemy met the ground while the knock was still playing, so the falling phase is
        // skipped.
        if (mKnowledgeBank.mbOnGround != 0) {
            PlayAnimSet(kAnimAerialKnockBackLand, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
        } else {
            if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, false);
            PlayAnimSet(kAnimAerialKnockBackFall, 1, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
            mbSecondPhase = true;
            SetBodyVelocity(*this, mvSavedVelocity);
            DisableFriction();
        }
        mvSavedVelocity = BodyVelocity(*this);
    }
    if (mbSecondPhase && mKnowledgeBank.mbOnGround != 0) {
        // The fall had switched off movement by animation; the landing needs it again.
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true);
        mbSecondPhase = false;
        SetBodyVelocity(*this, BXVector3(0.0f, 0.0f, 0.0f));
        PlayAnimSet(kAnimAerialKnockBackLand, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    }
    if (AnimDone(*this, kAnimAerialKnockBackLand)) {
        SetNextState(mKnowledgeBank.muiHealth != 0 ? kState_StandUp : kState_Dead, kMainLayer);
    }
}

void BaseEnemy::ExitCombatHurtAerialKnockBack(uint32_t) {
    // Needed when the state is left in the middle of the fall, where movement by animation is
    // still off.
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true);
    RestorePhysicDefaults();
}

void BaseEnemy::EnterCombatHurtAirLaunch(uint32_t) {
    UpdateInstantLookAt(mKnowledgeBank.mvHitDir);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(mhOwnObject, nullptr, 3);
    BodyCollision(*this, false, 0);
    PlayAnimSet(kAnimLaunch, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    // The animation alone lifts the body; gravity comes back when the launch animation ends, or on
    // leaving the state.
    DisableGravity();
    mbSecondPhase = false;
    MoveByHitForce(-1.0f);
    // Empty masks mean no hit is blocked through them until EnterStandUp restores the defaults.
    mHitHelper.muiBlockTypeMask = 0;
    mHitHelper.musBlockSubtypeMask = 0;
    mKnowledgeBank.muiCharacterFlags = (mKnowledgeBank.muiCharacterFlags & ~2u) | 4u;
    TryPlayGrunt(12, false);
    SetTargetingPriority(4);
}

void BaseEnemy::UpdateCombatHurtAirLaunch(float dt) {
    CheckDeathFromFall(dt);
    if (AnimDone(*this, kAnimLaunch)) {
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, false);
        PlayAnimSet(kAnimLaunchTop, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
        mbSecondPhase = true;
        EnableGravity();
        DisableFriction();
        SetBodyVelocity(*this, mvSavedVelocity);
    }
    // Ground contact counts only in the second phase, since the enemy may still be touching the
    // ground as the launch begins.
    if (mbSecondPhase && mKnowledgeBank.mbOnGround != 0) {
        SetNextState(kState_ImpactGround, kMainLayer);
        return;
    }
    if (!mbSecondPhase) mvSavedVelocity = BodyVelocity(*this);
    if (AnimDone(*this, kAnimLaunchTop)) PlayAnimSet(kAnimFallLoop, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::ExitCombatHurtAirLaunch(uint32_t) {
    EnableGravity();
    RestorePhysicDefaults();
    BodyCollision(*this, true, 0);
    SetTargetingPriority(3);
}

void BaseEnemy::EnterCombatHurtAerial(uint32_t) {
    UpdateInstantLookAt(mKnowledgeBank.mvHitDir);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(mhOwnObject, nullptr, 5);
    SetBodyVelocity(*this, BXVector3(0.0f, 0.0f, 0.0f));
    DisableGravity();
    // A hit during the first entry plays the second, so repeated aerial hits are seen to restart.
    PlayAnimSet(IsCurrentPlayingAnimSet(kAnimAerialA, 0) ? kAnimAerialB : kAnimAerialA, 24, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
    if ((mKnowledgeBank.muiLastHitFlags & kHitFlag_Pulled) == 0) {
        // A vertical scale of 0 keeps the enemy at its height while the force moves it sideways.
        MoveByHitForce(0.0f);
        return;
    }
    // Comes after PlayAnimSet because the flight fits the speed of the running animation to its
    // own length.
    StartPulledFlight();
    mbWasPulled = true;
}

void BaseEnemy::UpdateCombatHurtAerial(float dt) {
    CheckDeathFromFall(dt);
    if (AnimDone(*this, kAnimAerialA) || AnimDone(*this, kAnimAerialB) || AnimDone(*this, kAnimAerialPulled)) {
        SetNextState(kState_CombatHurtAerialFall, kMainLayer);
    }
}

// Undoes both ways of entering, the pulled flight and the plain one, so the fall that usually
// follows starts from rest with normal physics.
void BaseEnemy::ExitCombatHurtAerial(uint32_t) {
    EnemyUtil::EnableUpdateFrequency();
    EnableMoveByAnimYVel(false);
    EnableGravity();
    RestorePhysicDefaults();
    SetBodyVelocity(*this, BXVector3(0.0f, 0.0f, 0.0f));
    const BXVector3 zero(0.0f, 0.0f, 0.0f);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &zero);
    mbWasPulled = false;
    mbPulledFlight = false;
}

void BaseEnemy::EnterCombatHurtAerialFall(uint32_t) {
    PlayAnimSet(kAnimAerialFall, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    EnableGravity();
    // Without friction the fall is not slowed by contact on the way; the exit method restores the
    // saved parameters.
    DisableFriction();
}

void BaseEnemy::UpdateCombatHurtAerialFall(float dt) {
    CheckDeathFromFall(dt);
    if (mKnowledgeBank.mbOnGround != 0) SetNextState(kState_ImpactGround, kMainLayer);
}

void BaseEnemy::ExitCombatHurtAerialFall(uint32_t) { RestorePhysicDefaults(); }

void BaseEnemy::EnterAerialHurtKnockDown(uint32_t) {
    BodyCollision(*this, false, 0x42);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(mhOwnObject, nullptr, 2);
    // Replaces whatever motion the body had with a straight drop at 40 units per second.
    SetBodyVelocity(*this, BXVector3(0.0f, -40.0f, 0.0f));
    PlayAnimSet(kAnimFallLoop, 1, 0.1f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::UpdateAerialHurtKnockDown(float dt) {
    CheckDeathFromFall(dt);
    // The ground contact ends the slam.
    if (mKnowledgeBank.mbOnGround != 0) SetNextState(kState_ImpactGround, kMainLayer);
}

void BaseEnemy::ExitAerialHurtKnockDown(uint32_t) { BodyCollision(*this, true, 0x02); }

void BaseEnemy::EnterOnGround(uint32_t) {
    BodyCollision(*this, false, 0);
    // The random wait makes enemies felled together rise at different moments. CanBeHit refuses
    // hits until the state is left.
    mfStateTimer = MathUtil::RandNbrf(0.25f, 0.75f);
    PlayAnimSet(kAnimOnGround, 1, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::UpdateOnGround(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer < 0.0f) SetNextState(kState_StandUp, kMainLayer);
}

void BaseEnemy::EnterRagdollRecovery(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(mhOwnObject, nullptr, 7);
    mfStateTimer = 5.0f;
}

void BaseEnemy::UpdateRagdollRecovery(float dt) {
    // A death by falling has already been handled, so no other state may be requested after it.
    if (CheckDeathFromFall(dt)) return;
    if (mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    mfStateTimer -= dt;
    // If the recovery animation has not finished after five seconds, the enemy is removed through
    // the vortex death instead of being stuck here.
    if (mfStateTimer <= 0.0f) SetNextState(kState_DieInVortex, kMainLayer);
}
