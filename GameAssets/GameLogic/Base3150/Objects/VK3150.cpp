// The 3150 hero.
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/EngineMessages.h"
#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Base3150/Objects/BaseHeroVisualDataArgs.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/ShieldSystem/ShieldManager.h"
#include "GameAssets/GameLogic/Common/Camera/CameraHolder.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs the hero as a layer over the base hero classes: construction registers its states, Init
// makes its timers, and Activate publishes the shield record and prepares the ghosts. After that,
// hits, messages, animation ends and timers arrive as events, and most answers are a state request
// or a hand-over to the base. Hits can be refused, sent to free fall or offered to the shield
// before the base sees them. The shield's data lives in static members of ShieldManager, so this
// code reads it directly but changes it through messages.
constexpr uint32_t kAnimType = 23;
constexpr uint32_t kEmitterType = 259;
constexpr uint32_t kModelType = 258;
constexpr uint32_t kSoundType = 12;
constexpr uint32_t kAnyType = 264;
constexpr uint32_t kLogicType = 257;
constexpr uint32_t kTextureType = 4;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kShieldBreakPriority = 2;
// The costume slot of the combat ghosts' look.
constexpr uint8_t kGhostCostumeKind = 4;
constexpr float kTiny = 0.000001f;

BUVector3 V(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }

}  // namespace

VK3150::VK3150(void* paramData) : DemoHeroVK(paramData, kState3150_Count, "VK3150") {
    // Until InitAnimHandle fills the table, OwnAnim answers kNoAnim for these entries and
    // PlayOwnAnim does nothing.
    for (uint32_t& a : mauiOwnAnims) a = kNoAnim;
    // The nine states in their registration order, with their parents.
    struct Row {
        uint32_t uiState;
        BaseObjectUpdateFn pUpdate;
        BaseObjectStateFn pEnter;
        BaseObjectStateFn pExit;
        uint32_t uiParent;
    };
    // A state added here is also judged by its number in OwnStateFlags and in the range tables of
    // InitCamera and InitPhysic, so those need checking at the same time.
    const Row rows[] = {
        {kState_FreefallIdleMove, UpdateFn(&VK3150::UpdateFreefallIdleMove), StateFn(&VK3150::EnterFreefallIdleMove),
         StateFn(&VK3150::ExitFreefallIdleMove), kHeroState_None},
        {kState_MainAbilityOffensivePress, UpdateFn(&VK3150::UpdateMainAbilityOffensivePress),
         StateFn(&VK3150::EnterMainAbilityOffensivePress), StateFn(&VK3150::ExitMainAbilityOffensivePress), kHeroState_Attack},
        {kState_MainAbilityOffensiveHold, UpdateFn(&VK3150::UpdateMainAbilityOffensiveHold),
         StateFn(&VK3150::EnterMainAbilityOffensiveHold), StateFn(&VK3150::ExitMainAbilityOffensiveHold), kHeroState_Attack},
        {kState_FreefallBoostMove, UpdateFn(&VK3150::UpdateFreefallBoostMove), StateFn(&VK3150::EnterFreefallBoostMove),
         StateFn(&VK3150::ExitFreefallBoostMove), kHeroState_None},
        {kState_FreefallHurt, UpdateFn(&VK3150::UpdateFreefallHurt), StateFn(&VK3150::EnterFreefallHurt),
         StateFn(&VK3150::ExitFreefallHurt), kHeroState_None},
        {kState_FreefallIntro, UpdateFn(&VK3150::UpdateFreefallIntro), StateFn(&VK3150::EnterFreefallIntro), StateFn(&VK3150::ExitFreefallIntro), kHeroState_None},
        {kState_HurtShieldKnockback, UpdateFn(&VK3150::UpdateHurtShieldKnockback), StateFn(&VK3150::EnterHurtShieldKnockback),
         StateFn(&VK3150::ExitHurtShieldKnockback), kHeroState_Hurt},
        {kState_GhostEvade, UpdateFn(&VK3150::UpdateGhostEvade), StateFn(&VK3150::EnterGhostEvade),
         StateFn(&VK3150::ExitGhostEvade), kHeroState_None},
        {kState_GhostStrikeWait, UpdateFn(&VK3150::UpdateGhostStrikeWait), StateFn(&VK3150::EnterGhostStrikeWait),
         StateFn(&VK3150::ExitGhostStrikeWait), kHeroState_Attack},
    };
    for (const Row& r : rows) SetStateFn(r.uiState, r.pUpdate, r.pEnter, r.pExit, nullptr, nullptr, nullptr, r.uiParent);
    // The base's pre-update and pre-enter hooks again, keeping the other event pointers.
    if (gpAPILogic != nullptr) {
        // The setter takes all six pointers at once. Reading them first lets the four that are not
        // replaced go back unchanged; passing nulls would lose them.
        BaseObjectUpdateFn before = nullptr, after = nullptr;
        BaseObjectStateFn beforeEnter = nullptr, afterEnter = nullptr, beforeExit = nullptr, afterExit = nullptr;
        gpAPILogic->GetStateEventPointers(&before, &after, &beforeEnter, &afterEnter, &beforeExit, &afterExit);
        gpAPILogic->SetStateEventPointers(UpdateFn(&VK3150::PreStateUpdate), after, StateFn(&VK3150::PreEnter),
                                          afterEnter, beforeExit, afterExit);
    }
    mfTuning = kTuning;
    // The neutral scale, kept until InitCostumeData reads a valid costume block.
    mfCostumeScale = 1.0f;
    mMouvementSoundModule.DrawSamplingPeriod();
}

VK3150::~VK3150() {
    // Both timers go with the hero (a timer left behind would fire at a freed object).
    for (uint32_t& t : mauiOwnTimers) {
        if (gpAPIGameObj != nullptr && t != 0) gpAPIGameObj->TimerKill(t);
        t = 0;
    }
    // Deactivate tests mbActive before it calls the base, so destroying a hero that is already
    // inactive does not run the base's shutdown again.
    VK3150::Deactivate();
}

void VK3150::Init() {
    DemoHeroVK::Init();
    if (gpAPIGameObj != nullptr) {
        const float intervals[2] = {1.0f, 2.0f};
        const uint32_t ids[2] = {kTimerGhost, kTimerGhostCancel};
        for (uint32_t i = 0; i < 2; ++i) {
            // A timer is created only while its slot is 0, so a second Init reuses the existing
            // one and just sets the interval again: 1 second for kTimerGhost, 2 for
            // kTimerGhostCancel.
            if (mauiOwnTimers[i] == 0) mauiOwnTimers[i] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, ids[i]);
            if (mauiOwnTimers[i] != 0) gpAPIGameObj->TimerSetInterval(mauiOwnTimers[i], intervals[i]);
        }
    }
    maucMiscBytes[0] = maucMiscBytes[1] = maucMiscBytes[2] = 0;
    InitGhostData();
}

// ---------------------------------------------------------------------------------------------
// Tables

uint32_t VK3150::OwnStateFlags(uint32_t state, uint32_t comboNode) {
    if (state == kHeroState_None) return 0;
    // A numeric range test: any state numbered between these two, ends included, counts as free
    // fall and as airborne.
    if (state >= kState_FreefallIdleMove && state <= kState_FreefallIntro) {
        return kPlayerStateFlag_FreeFall | kPlayerStateFlag_InAir;
    }
    if (state == kState_HurtShieldKnockback) return kPlayerStateFlag_Hurt | kPlayerStateFlag_OnGround;
    // This state can be on the ground or in the air, and the combo node decides which. The answer
    // for the same state can therefore change with the current move.
    if (state == kState_GhostStrikeWait && comboNode == kGhostStrikeAirNode) return kPlayerStateFlag_InAir;
    return kPlayerStateFlag_OnGround;
}

uint32_t VK3150::GetPlayerStateFlags(uint32_t state) {
    // Numbers below the first free-fall state belong to the base; from there on the hero's own
    // table answers.
    if (state < kState_FreefallIdleMove) return BaseHeroVK::GetPlayerStateFlags(state);
    return OwnStateFlags(state, GetCurrentMove().uiNode);
}

bool VK3150::IsInterruptComboAllowedForState(uint32_t state) {
    // The flags are taken from the state passed in, not from the current one, so a caller can ask
    // about a state before entering it.
    if ((GetPlayerStateFlags(state) & kPlayerStateFlag_FreeFall) != 0) return false;
    return BaseHeroVK::IsInterruptComboAllowedForState(state);
}

bool VK3150::IsWebShotAllowedState(uint32_t state) {
    // Free fall is the opposite case here: it permits the shot without asking the base, while it
    // refuses the combo interrupt above.
    if ((GetPlayerStateFlags(state) & kPlayerStateFlag_FreeFall) != 0) return true;
    return BaseHeroVK::IsWebShotAllowedState(state);
}

bool VK3150::CanBeHurt() {
    // The pending state is tested so that a hit landing between the request and the entry of these
    // two states is refused as well. Once the state has been entered, the base decides.
    const uint32_t next = GetPendingState();
    if (next == kState_GhostEvade || next == kState_MainAbilityOffensivePress) return false;
    return BaseHeroVK::CanBeHurt();
}

void VK3150::InitCamera() {
    BaseHeroVK::InitCamera();
    struct Row {
        uint32_t first, last, slot;
    };
    // First state, last state and camera slot, both ends included. With a state table of 90
    // entries the second row would write state 89 alone, since the loop also stops at the table's
    // count.
    static constexpr Row kRows[] = {{85, 88, 0}, {89, 90, 6}, {91, 91, 10}, {92, 93, 6}};
    for (const Row& r : kRows) {
        for (uint32_t s = r.first; s <= r.last && s < muiStateTableCount; ++s) mpuiStateCameraSlots[s] = r.slot;
    }
    // Comes after the base call, so this slot replaces whatever the base chose for the state.
    if (muiStateTableCount > kHeroState_MultiWebSlam) mpuiStateCameraSlots[kHeroState_MultiWebSlam] = 17;
}

void VK3150::InitPhysic() {
    BaseHeroVK::InitPhysic();
    struct Row {
        uint32_t first, last, context;
    };
    // The same state ranges as in InitCamera, here with a physics context. If state numbers move,
    // both tables have to move together.
    static constexpr Row kRows[] = {{85, 88, 10}, {89, 90, 3}, {91, 91, 6}, {92, 93, 2}};
    for (const Row& r : kRows) {
        for (uint32_t s = r.first; s <= r.last && s < muiStateTableCount; ++s) {
            mpuiStateContexts[s] = r.context;
            // Every state covered by the rows, 85 to 93, has its gravity entry cleared along with
            // the context.
            mpucStateGravity[s] = 0;
        }
    }
}

void VK3150::InitAnimHandle() {
    BaseHeroVK::InitAnimHandle();
    // The hero's own animations, named "VK3150Anim<entry>" (missing ones stay -1).
    for (uint32_t e = kAnimSlotCount; e < kAnimTableCount; ++e) {
        char name[32];
        // The name carries the full entry number, while the array index is shifted down by
        // kAnimSlotCount, so the first own animation is stored at index 0. The longest 32-bit
        // number still fits the 32-byte buffer.
        std::snprintf(name, sizeof name, "VK3150Anim%u", e);
        mauiOwnAnims[e - kAnimSlotCount] =
            gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, BUCRCGenerate(name)) : kNoAnim;
    }
}

uint32_t VK3150::OwnAnim(uint32_t entry) const {
    // One numbering covers both tables: low entries go to the base's animations, the following
    // ones to the hero's own, and a number past the end gives kNoAnim instead of reading outside
    // the array.
    if (entry < kAnimSlotCount) return GetAnim(entry);
    return entry < kAnimTableCount ? mauiOwnAnims[entry - kAnimSlotCount] : kNoAnim;
}

void VK3150::PlayOwnAnim(uint32_t entry, uint8_t cueFlags) {
    const uint32_t anim = OwnAnim(entry);
    // A missing animation leaves whatever is playing untouched.
    if (anim == kNoAnim) return;
    maAnimTrees[0].Play(kNode_Body, anim, cueFlags, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
}

// ---------------------------------------------------------------------------------------------
// The shield

void VK3150::PostToShield(uint32_t message, const void* payload, uint32_t size) {
    const GameObjHandle shield = ShieldManager::smhMe;
    // The shield's handle is read afresh for each post, so the message is dropped while no shield
    // is registered and gets through once one is.
    if (shield == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(shield, nullptr, message, payload, size, kPostQueue_Auto);
}

bool VK3150::HandleHitOnShield(HitData* hit) {
    // 1. Off or empty: no block, the regeneration waits again.
    const ShieldManager::ShieldData& data = ShieldManager::smShieldData;
    // The message restarts the regeneration delay even though nothing is absorbed. Leaving here
    // also means the fill ratio is not taken with an empty shield or a zero capacity.
    if (!ShieldManager::IsOn() || data.uiCurrent == 0 || data.uiCapacity == 0 || ShieldManager::smhMe == kInvalidGameObjHandle) {
        PostToShield(kMsg_ResetShieldRegenDelay, nullptr, 0);
        return false;
    }
    // 2.–3. The absorption.
    const float ratio = shield3150::FillRatio(data.uiCurrent, data.uiCapacity);
    // Kept because the verdict overwrites iDamage; the impact effect and the log still need the
    // count from before the absorption.
    const int32_t countBefore = hit->iDamage;
    ShieldManager::ShieldManagerDamageAbsorptionMsgData absorb;
    absorb.uiDamage = shield3150::AbsorbAmount(hit->uiEffect, hit->iDamage);
    absorb.uiOverflow = 0;
    // Sent, not posted, because Judge reads uiOverflow from this stack record right afterwards.
    // Without the logic interface the overflow stays 0.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(ShieldManager::smhMe, nullptr, kMsg_ShieldAbsorbDamage, &absorb);
    // 4. The verdict.
    const shield3150::Verdict v = shield3150::Judge(ratio, hit->uiEffect, hit->iDamage, absorb.uiOverflow);
    // The remaining count is stored in the hit itself, so the base works with the reduced value if
    // HandleHit passes the hit on.
    hit->iDamage = v.iCount;
    // 5. A break slows time.
    if (!ShieldManager::IsOn() || ShieldManager::smShieldData.uiCurrent == 0) StartShieldBreakTimeScale();
    // 6. The impact, unless the hit is an area's; a hit from the hero's own place is never blocked.
    bool blocked = v.bBlocked;
    if ((hit->uiFlags & HitData::kFlag_AreaHit) == 0) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        const float dx = hit->afOrigin[0] - pos.x, dz = hit->afOrigin[2] - pos.z;
        // Height is ignored, and kTiny is compared with a squared distance: 0.000001 means 0.001
        // units apart.
        if (dx * dx + dz * dz <= kTiny) {
            blocked = false;
        } else {
            StartShieldImpact(*hit, countBefore);
        }
    }
    VK_LOG("hero", "F%u %s shield hit count %d blocked %d", camlog::Frame(), LogName(), countBefore, blocked ? 1 : 0);
    return blocked;
}

void VK3150::StartShieldBreakTimeScale() {
    const void* block = GetParamData();
    // The block's own size is passed along as the bound for reading the time-scale fields.
    const size_t size = camparams::Reader(block).Size();
    const shield3150::BreakTimeScale t = shield3150::ReadBreakTimeScale(block, size, kParam_ShieldTimeScale);
    TimeScaleManager::StartTimeScale(t.fScale, mhSelf, Enums::TimeScalePriority_e(kShieldBreakPriority), t.uiFlags, t.fBlendIn,
                                     t.fDuration, t.fBlendOut, mhSelf, t.fAudioScale);
}

void VK3150::StartShieldImpact(const HitData& hit, int32_t countBefore) {
    const BUVector3 origin(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
    // An origin of exactly (0, 0, 0) is taken as no origin, and no effect is started.
    if (origin.x == 0.0f && origin.y == 0.0f && origin.z == 0.0f) return;
    BUVector3 bone(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &bone);
    BXVector3 first(origin.x - bone.x, origin.y - bone.y, origin.z - bone.z);
    // A hit at the hero's own position has no direction to normalize, so world +Z stands in for
    // it.
    if (first.Length() < kTiny) first = BXVector3(0.0f, 0.0f, 1.0f);
    first.Normalize();
    const BXVector3 worldUp(0.0f, 1.0f, 0.0f);
    const BXVector3 second = first.Cross(worldUp);
    const BXVector3 third = first.Cross(second);
    // Chosen by the count from before the absorption, so a hit the shield swallows whole still
    // shows the effect of its full strength.
    const uint32_t crc = shield3150::ImpactEmitterCRC(countBefore);
    const GameObjHandle fx = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kEmitterType, crc) : kInvalidGameObjHandle;
    if (fx == kInvalidGameObjHandle) return;
    const BUVector3 up = V(third), at = V(first);
    FXUtil::StartFxEventPosInWorldThreadSafe(fx, &origin, &up, &at, false, false, nullptr);
}

void VK3150::HandleHit(HitData* hit, HitDataResult* result) {
    if (hit == nullptr || result == nullptr) return;
    // 1.
    result->ucCode = HitDataResult::kCode_NotTaken;
    const uint32_t state = GetCurrentState(0);
    // 2.–3. Hits the shield never sees.
    if (state == kHeroState_Inactive || state == kHeroState_InCutscene ||
        ((hit->uiFlags & HitData::kFlag_IgnoreCanBeHurt) == 0 && !CanBeHurt()) ||
        ((GetCurrentMove().ucMoveFlags & 0x01) != 0 && hit->uiEffect != 2)) {
        // The base gets the hit unchanged: the shield has not been asked, so it loses nothing and
        // the damage is not reduced.
        BaseHeroVK::HandleHit(hit, result);
        return;
    }
    // 4.
    if ((GetCachedStateFlags() & kPlayerStateFlag_FreeFall) != 0) {
        // Free fall is tested before the shield, so a hit taken while falling costs no shield
        // energy on this path.
        HandleFreefallHit(hit, result);
        return;
    }
    // 5.
    const bool blocked = HandleHitOnShield(hit);
    // By now the shield has absorbed its part and iDamage may be lower. Even a blocked hit goes on
    // to the base during a web interaction or with effect 4.
    if (!blocked || IsInteractingWithWebPPOrSwitch() || hit->uiEffect == 4) {
        BaseHeroVK::HandleHit(hit, result);
        return;
    }
    // 6. A strong hit on the ground knocks the hero back.
    const uint32_t flags = GetPlayerStateFlags(state);
    // From here on the hit is blocked and the result code stays kCode_NotTaken. A jumping state
    // does not count as grounded, even if its on-ground flag is set.
    const bool grounded = (flags & kPlayerStateFlag_OnGround) != 0 && (flags & kPlayerStateFlag_Jumping) == 0;
    if (grounded && (hit->uiType == 6 || hit->uiType == 7 || hit->uiType == 8)) {
        // Copied because the knockback's entry reads the attacker from mHit after this call, when
        // the caller's hit record may be gone.
        mHit = *hit;
        // When the hero is already being knocked back, the transition is forced ahead of the
        // request, so that a second strong hit can start the same state again.
        if (state == kState_HurtShieldKnockback && gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
        RequestState(kState_HurtShieldKnockback);
    } else if (state == kHeroState_Idle || state == kHeroState_Run) {
        // 7. A flinch on the additive layer (the additive node of the idle or the run tree).
        const bool down = !ShieldManager::IsOn() || ShieldManager::smShieldData.uiCurrent == 0;
        // The shield is tested after the absorption, so the very hit that empties it already uses
        // the flinch for a shield that is down.
        const uint32_t anim = OwnAnim(down ? kAnim_ShieldFlinchDown : kAnim_ShieldFlinch);
        const uint32_t node = state == kHeroState_Idle ? kNode_Facial : kNode_RunTreeBlend;
        if (anim != kNoAnim) maAnimTrees[0].Play(node, anim, 24, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
    }
    // 8.
    if (mhHitListener != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // A local copy supplies the address for the message. Hits handed to the base or to free
        // fall have returned earlier and are not announced here.
        GameObjHandle attacker = hit->hAttacker;
        gpAPILogic->SendMessage(mhHitListener, nullptr, kMsg_HeroHitNotify, &attacker);
    }
}

// ---------------------------------------------------------------------------------------------
// HurtShieldKnockback (89)

void VK3150::EnterHurtShieldKnockback(uint32_t) {
    // Movement is stopped before the hero is turned, so no earlier speed carries into the
    // knockback.
    SetSafeLinearVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    BUVector3 pos(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), attacker(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, &pos);
        if (mHit.hAttacker != kInvalidGameObjHandle) gpAPIGameObj->GetPos(mHit.hAttacker, nullptr, nullptr, nullptr, nullptr, &attacker);
    }
    BXVector3 front(attacker.x - pos.x, attacker.y - pos.y, attacker.z - pos.z);
    // Without an attacker, or with one on the same spot, the hero faces world +Z instead of
    // normalizing a zero vector.
    if (mHit.hAttacker == kInvalidGameObjHandle || front.Length() <= kTiny) front = BXVector3(0.0f, 0.0f, 1.0f);
    front.Normalize();
    const BUVector3 f = V(front);
    // The position and up vector just read are written back as they were; the facing is what
    // changes.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &f, &pos);
    PlayOwnAnim(kAnim_ShieldKnockback, 24);
    // The timeout is a second way out beside HandleAnimEnd: the hero returns to idle even if the
    // end of the animation is not reported.
    ArmStateTimeout(kHeroState_Idle, OwnAnim(kAnim_ShieldKnockback));
}

void VK3150::UpdateHurtShieldKnockback(float dt) { CheckStateTimeout(dt); }

void VK3150::ExitHurtShieldKnockback(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// GhostEvade (90)

uint32_t VK3150::DodgeIndex(float magnitude, float dotWithFacing) {
    // Index 0 is the dodge along the facing, 1 the one against it. A stick magnitude of 0.8 with a
    // dot product of 0.3 gives 0; a dot product of -0.2, exactly sideways input or no input gives
    // 1.
    return magnitude > kTiny && dotWithFacing > 0.0f ? 0u : 1u;
}

float VK3150::DodgeScale(float allowed, float d) {
    if (!(d > kTiny) || !std::isfinite(allowed)) return 1.0f;
    // If the animation covers 4 units and 3 are allowed, the scale is 0.75. A negative allowance
    // becomes 0, which holds the hero in place, and a result above 1 is not cut.
    const float s = allowed / d;
    return s < 0.0f ? 0.0f : s;
}

void VK3150::EnterGhostEvade(uint32_t) {
    float magnitude = 0.0f;
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    const BXVector3 input = GetInputDirectionRelativeToCam(&magnitude, &up);
    BUVector3 facing(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &facing, nullptr);
    const BXVector3 at(facing.x, facing.y, facing.z);
    // A magnitude that is not finite counts as no input, which selects the dodge against the
    // facing.
    const uint32_t index = DodgeIndex(std::isfinite(magnitude) ? magnitude : 0.0f, input.Dot(at));
    muiDodgeAnim = skuiDodgeAnims[index];
    const uint32_t anim = OwnAnim(muiDodgeAnim);
    PlayOwnAnim(muiDodgeAnim, 16);
    float d = 0.0f;
    if (anim != kNoAnim) {
        BXVector3 step;
        // The length is horizontal, because the ledge check concerns ground covered and not the
        // animation's rise.
        if (AnimUtil::GetFirstMoveByAnimDisplacement(anim, &step, nullptr) != 0) d = std::sqrt(step.x * step.x + step.z * step.z);
        if (!std::isfinite(d)) d = 0.0f;
    }
    // The hero is not turned for the second dodge; the ledge check simply looks the opposite way
    // from the facing.
    const BXVector3 dir = index == 0 ? at : BXVector3(-at.x, -at.y, -at.z);
    // Without a usable length the ledge check is skipped and allowed is 0, but DodgeScale then
    // returns 1.0 because d is 0 too, so the animation is not frozen.
    const float allowed = d > kTiny ? ClampMoveDistanceToAvoidFalling(d, &dir) : 0.0f;
    SetComboMoveByAnimScale(DodgeScale(allowed, d));
    VK_LOG("hero", "F%u %s dodge %u allowed %.2f", camlog::Frame(), LogName(), muiDodgeAnim, double(allowed));
    mbDodging = true;
    // While this is false, UpdateGhostEvade ignores the stick, so running cannot cut the dodge
    // short from its first frame.
    mbDodgeInterrupt = false;
    ArmStateTimeout(kHeroState_Idle, anim);
}

void VK3150::UpdateGhostEvade(float dt) {
    // The timeout goes first: once it has fired, a run request must not compete with the state
    // change it made.
    if (CheckStateTimeout(dt)) return;
    if (!mbDodgeInterrupt) return;
    float x = 0.0f, y = 0.0f;
    // Stick values up to 0.1 count as rest, so a slight drift does not end the dodge.
    if (GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY) > 0.1f) RequestState(kHeroState_Run);
}

void VK3150::ExitGhostEvade(uint32_t) {
    // The scale was shortened for this dodge; left in place, it would go on scaling later
    // animation-driven moves.
    SetComboMoveByAnimScale(1.0f);
    mbDodging = false;
    mbDodgeInterrupt = false;
}

void VK3150::WebShotEnded(uint32_t context) {
    // Clears the dodge flag while the state may still be running; other contexts leave it alone.
    if (context == 3) mbDodging = false;
}

// ---------------------------------------------------------------------------------------------
// Animation ends, timers, audio

int32_t VK3150::HandleAnimEnd(void* data) {
    // Without data the event is reported as unhandled, and the base is not asked either.
    if (data == nullptr) return 0;
    const uint32_t ended = static_cast<const AnimCueEnd_MsgData*>(data)->hResource;
    const uint32_t state = GetCurrentState(0);
    // Free fall has the first say on an ended animation. If it declines, the checks below and then
    // the base still get their turn.
    if (ended != kNoAnim && (GetCachedStateFlags() & kPlayerStateFlag_FreeFall) != 0 && HandleFreefallAnimEnd(ended)) return 1;
    if (ended != kNoAnim) {
        // The state is tested too, so a late end of the knockback animation does not pull the hero
        // out of whatever state followed it.
        if (state == kState_HurtShieldKnockback && ended == OwnAnim(kAnim_ShieldKnockback)) {
            RequestState(kHeroState_Idle);
            return 1;
        }
        // The flinch plays on top of idle or run, so its end is consumed without any state request
        // and the state beneath continues.
        if (ended == OwnAnim(kAnim_ShieldFlinch) || ended == OwnAnim(kAnim_ShieldFlinchDown)) return 1;
        if (ended == OwnAnim(skuiDodgeAnims[0]) || ended == OwnAnim(skuiDodgeAnims[1])) {
            RequestState(kHeroState_Idle);
            return 1;
        }
    }
    return BaseHeroVK::HandleAnimEnd(data);
}

int32_t VK3150::HandleTimerEnd(const Timer_MsgData* data) {
    // Missing data becomes kNone, so the call reaches the base unless one of the two own timer ids
    // matches.
    const uint32_t id = data != nullptr ? data->uiId : kNone;
    // Consumed without further action, so the base does not receive an id it did not create.
    if (id == kTimerGhost) return 1;
    if (id == kTimerGhostCancel) {
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_DisableGhostCancel, nullptr, 0, kPostQueue_Auto);
        // Sets the one bit and keeps the rest of the byte, including bit 0x02, which Activate
        // clears.
        maucMiscBytes[2] = uint8_t(maucMiscBytes[2] | 0x80);
        return 1;
    }
    return BaseHeroVK::HandleTimerEnd(data);
}

void VK3150::SetAudioVariable(uint32_t variable, float value) {
    // Variable 4 is treated differently: its value is not the new level but the factor for how far
    // the level may move in this call.
    if (variable != 4) {
        BaseHeroVK::SetAudioVariable(variable, value);
        return;
    }
    // Without a playing move loop there is no handle to read from or write to.
    if (gpAPIAudio == nullptr || muiMoveLoopSound == kNone) return;
    const uint32_t id = maAudioVariables[4].uiVariable;
    const uint32_t state = GetCurrentState(0);
    const float target = state == kState_FreefallBoostMove ? 100.0f : 50.0f;
    float current = gpAPIAudio->GetVariableAtHandle(muiMoveLoopSound, id);
    if (!std::isfinite(current)) current = 0.0f;
    // A negative or non-finite value gives a step of 0, so the level cannot run away from its
    // target.
    const float step = kAudioVariableRate * (std::isfinite(value) && value > 0.0f ? value : 0.0f);
    // The level approaches the target without passing it. With a step of 10, 45 rises to 50 and
    // not 55, while 100 falls to 90 on its way down to 50.
    current = current < target ? std::fmin(current + step, target) : std::fmax(current - step, target);
    gpAPIAudio->SetVariableAtHandle(muiMoveLoopSound, id, current);
}

// ---------------------------------------------------------------------------------------------
// Messages

int32_t VK3150::HandleMessageImp(uint32_t message, void* data) {
    int32_t result = 0;
    // Combat handling comes first, then free fall, then the switch below. The first to claim a
    // message ends the search, so a case here is not reached for a message claimed above.
    if (Handle3150CombatMessage(message, data, &result)) return result;
    if (HandleFreefallMessage(message, data, &result)) return result;
    switch (message) {
        case kMsg_QueryDamperBlock:  // is the hero evading: never
            // The answer is a single byte in the sender's buffer, so just one byte is written.
            if (data != nullptr) std::memset(data, 0, 1);
            return 1;
        case kMsg_IsShieldDown:
            if (data != nullptr) {
                const uint8_t down = !ShieldManager::IsOn() || ShieldManager::smShieldData.uiCurrent == 0 ? 1 : 0;
                // One byte again; a shield that is switched off and one that is empty give the
                // same answer.
                std::memcpy(data, &down, 1);
            }
            return 1;
        case kMsg_GhostEnemyStruck:
            TryPlayGrunt(14, 0);
            return 1;
        case kMsg_RenewCooldown: {
            // A cooldown the hero added renewable ended: it is not renewed (renew byte 0).
            if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= 5)) {
                uint8_t renew = 0;
                // Byte 4 is the fifth byte of the payload, which is why a size of at least 5 is
                // required first.
                std::memcpy(static_cast<uint8_t*>(data) + 4, &renew, 1);
            }
            return 1;
        }
        case kMsg_Respawn:  // kMsg_HeroRespawnReset
            // Clears the dodge flag, then breaks instead of returning, so the base still performs
            // its own respawn work.
            mbDodging = false;
            break;
        case kMsg_CostumeChanged: {
            // The combat ghosts wear the ghost look of the hero's costume; the hero itself is
            // dressed by the base.
            uint32_t universe = 0xFFFFFFFFu;
            // A message that is too short leaves the index at 0xFFFFFFFF, which matches no
            // registered hero, so the ghosts keep their look.
            if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= sizeof universe)) {
                std::memcpy(&universe, data, sizeof universe);
            }
            if (universe == muiUniverse) {
                for (GameObjHandle ghost : mahCombatGhosts) {
                    // Empty ghost slots hold the invalid handle and are skipped.
                    if (ghost != kInvalidGameObjHandle) CostumeManager::ApplyCurrentCostume(muiUniverse, ghost, kGhostCostumeKind);
                }
            }
            break;
        }
        default:
            break;
    }
    return DemoHeroVK::HandleMessageImp(message, data);
}

// ---------------------------------------------------------------------------------------------
// Activation

void VK3150::BuildShieldState() {
    ShieldManager::ShieldStateData record;
    // Every slot starts as missing, so those not filled below cannot pass for a real handle.
    for (uint32_t& h : record.auiHandles) h = kNone;
    // Words are four bytes wide: word 7 lies 28 bytes after kParam_ShieldSetup. A parameter that
    // cannot be read gives kNone.
    auto crcAt = [this](uint32_t word) { return ParamU32(kParam_ShieldSetup + 4 * word, kNone); };
    auto find = [](uint32_t type, uint32_t crc) {
        // kNone marks an unset name and is never searched for, so it cannot match an object by
        // accident.
        if (crc == kNone || gpAPIGameObj == nullptr) return kNone;
        return uint32_t(gpAPIGameObj->FindGameObjFromCRC(type, crc));
    };
    record.auiHandles[0] = find(kModelType, crcAt(0));
    const uint32_t bone = crcAt(1);
    // The bone index has meaning within one model, so it is searched for only once that model has
    // been found.
    if (record.auiHandles[0] != kNone && bone != kNone && gpAPI3dObj != nullptr) {
        record.auiHandles[13] = gpAPI3dObj->FindBoneIndexFromCRC(record.auiHandles[0], nullptr, bone);
    }
    // Setup words 2 to 6 fill handles 14 to 18, in the same order.
    for (uint32_t i = 0; i < 5; ++i) record.auiHandles[14 + i] = find(kEmitterType, crcAt(2 + i));
    const uint32_t sound = crcAt(7);
    // The sound is a resource, not a game object, so it is looked up through the resource
    // interface instead of find.
    record.auiHandles[19] = sound != kNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kSoundType, sound) : kNone;
    record.auiHandles[20] = find(kAnyType, crcAt(8));
    // The finished record is assigned in one step, replacing everything an earlier activation left
    // there.
    ShieldManager::smShieldStateData = record;
}

void VK3150::Activate(RespawnInfo* respawn) {
    DemoHeroVK::Activate(respawn);
    maucMiscBytes[0] = uint8_t(maucMiscBytes[0] | 0x01);
    maucMiscBytes[2] = uint8_t(maucMiscBytes[2] & ~0x02);
    // A cancel timer still running from an earlier life would otherwise end during this one and
    // post its message.
    if (gpAPIGameObj != nullptr && mauiOwnTimers[1] != 0) gpAPIGameObj->TimerStop(mauiOwnTimers[1]);
    PostWebRopeTexture();
    BuildShieldState();
    // Posted after BuildShieldState, so the shared record is already in place when the shield
    // handles the message.
    PostToShield(kMsg_SavingActive, nullptr, 0);
    // The decoy and the ghosts: copies made once their templates exist (level data loaded after
    // the hero included).
    InitGhostData();
}

void VK3150::Deactivate() {
    // Any shake of the universe's camera stops with the hero.
    const GameObjHandle holder = muiUniverse < PlayerData::kHeroCount ? PlayerData::GetCameraHolderID(muiUniverse) : kInvalidGameObjHandle;
    // A camera holder already marked as killed is left out, since the stop would go to an object
    // on its way out.
    if (holder != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(holder, nullptr)) {
        const CameraHolder::ShakeData stop = {0, 0, 0.0f, 1};
        gpAPILogic->PostMessage(holder, nullptr, kMsg_CameraShake, &stop, sizeof stop, kPostQueue_Auto);
    }
    PostToShield(kMsg_Stop, nullptr, 0);
    // The messages above go out on every call, but the base shuts down just once per activation.
    // This matters because the destructor calls this method too.
    if (mbActive) DemoHeroVK::Deactivate();
}

void VK3150::PostWebRopeTexture() {
    const uint32_t crc = ParamU32(kParam_WebRopeTexture, kNone);
    if (crc == kNone || gpAPIResource == nullptr || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const uint32_t texture = gpAPIResource->FindResourceFromCRC(kTextureType, crc);
    const GameObjHandle rope = gpAPIGameObj->FindGameObjFromCRC(kLogicType, WebRope::kTemplateCRC);
    // Both the texture and the rope object must exist; if either is missing nothing is posted and
    // the rope keeps what it has.
    if (texture == kNone || rope == kInvalidGameObjHandle) return;
    // kMsg_SetWebRopeTexture, also named kMsg_HeroActivateResource.
    gpAPILogic->PostMessage(rope, nullptr, WebRope::kMsg_SetWebRopeTexture, &texture, sizeof texture, kPostQueue_Auto);
}

void VK3150::InitCostumeData(const void* visualDataArgs) {
    using Args = ParamDescBlocks::BaseHeroVisualDataArgs;
    Args args;
    const Args::Read_e read = Args::Read(visualDataArgs, args);
    // A block of another type is passed over without a log line, while a short one is logged. Both
    // leave the previous scale, damage factor and materials in force.
    if (read == Args::kRead_OtherType) return;
    if (read == Args::kRead_Short) {
        VK_LOG("hero", "F%u %s costume block too short: ignored", camlog::Frame(), LogName());
        return;
    }
    // The block stores a bonus on top of 1.0: 0.25 becomes 1.25, and a field that reads 0.0 gives
    // the neutral 1.0.
    float shieldValue = args.fShieldValue + 1.0f;
    PostToShield(kMsg_SetShieldRegenScale, &shieldValue, sizeof shieldValue);
    mfCostumeScale = args.fScale + 1.0f;
    // Damage follows the same number as the costume scale, so a costume that changes one changes
    // both.
    mfDamageFactor = mfCostumeScale;
    // A pair is kept only when both of its materials are named and found on the hero's model.
    auto lookUp = [](const Args::Pair& pair, uint32_t* out) {
        // Cleared before the lookup, so a pair the new costume lacks does not keep the indices of
        // the old one.
        out[0] = out[1] = kNone;
        if (pair.uiNormal == kNone || pair.uiAlternate == kNone || gpAPI3dObj == nullptr) return;
        const int32_t normal = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, pair.uiNormal);
        const int32_t alternate = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, pair.uiAlternate);
        // A negative index means not found. It is rejected before the cast, which would turn it
        // into a large unsigned number.
        if (normal < 0 || alternate < 0) return;
        out[0] = uint32_t(normal), out[1] = uint32_t(alternate);
    };
    for (uint32_t set = 0; set < Args::kSetCount; ++set) {
        lookUp(args.aWing[set], mauiWingMaterials[set]);
        lookUp(args.aGhost[set], mauiBodyMaterials[set]);
    }
    VK_LOG("hero", "F%u %s costume scale %.2f shield %.2f", camlog::Frame(), LogName(), double(mfCostumeScale), double(shieldValue));
}

void VK3150::RegisterHero() {
    // The universe serves as a player index, so a value outside the hero count is refused before
    // it reaches PlayerData.
    if (mhSelf == kInvalidGameObjHandle || muiUniverse >= PlayerData::kHeroCount) return;
    PlayerData::RegisterHero(mhSelf, muiUniverse);
    const GameObjHandle sense = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kLogicType, kSenseObjectCRC) : kInvalidGameObjHandle;
    // Set even when the object was not found: the invalid handle then replaces any earlier entry.
    PlayerData::SetSenseObject(muiUniverse, sense);
}

void VK3150::EnterFPDeath(uint32_t previous) {
    // The shield is told to stop before the base starts the death handling, whatever state came
    // before.
    PostToShield(kMsg_Stop, nullptr, 0);
    BaseHeroVK::EnterFPDeath(previous);
}

GL_LOGIC_FACTORY(VK3150)
