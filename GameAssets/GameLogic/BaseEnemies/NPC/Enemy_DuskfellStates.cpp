// The Duskfell's class states: evade and counter kick, flips, combo, leaps, volley leap, dashes,
// berserk, team attacks, the grabbing kind's grabs, the pursuit walk and the two teleports.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyKindUtil.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Duskfell.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace duskfellstates {

// Runs the class states of the Duskfell as enter, update and exit steps. Enter steps start a clip
// and set up attacks or hit masks, update steps poll which animation entry has ended to pick the
// next clip or state, and exit steps take back masks, gravity and effects. The state timer,
// counter, vector and two AI flag bits are scratch shared by these states with a different meaning
// in each, so a state must set what it reads when it is entered. Root motion is scaled after the
// clip is started, because the scale depends on that clip's own displacement.
constexpr uint32_t kNoContactResponse = 0x100;
constexpr uint32_t kRayFilter = 0x2000001u;
constexpr uint32_t kAttackColCRCs[4] = {0xC9A27222u, 0x33AD4F41u, 0xF0E7A367u, 0x0AE89E04u};
constexpr uint32_t kGruntTeleport = 26, kGruntCombo = 28;
// Layout walked by ArmAttack: the array at byte 56 holds 16-byte attacks, byte 12 of an attack
// leads to its hits, and each hit takes 52 bytes.
constexpr uint32_t kOffExtraAttacks = 56, kAttackElementBytes = 16, kOffAttackHits = 12, kHitElementBytes = 52;
constexpr uint32_t kOffComboSlot = 100, kOffComboPlay = 28;
constexpr float kMarkerAbove = 0.5f, kMarkerMiss = 10.0f;

}  // namespace duskfellstates

// ---- Shared steps ----

GameObjHandle Enemy_Duskfell::Target() const {
    // Without a target record this yields the invalid handle, which callers must test before
    // asking the engine about the target.
    return mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
}

BXVector3 Enemy_Duskfell::TargetPos() const { return mKnowledgeBank.mvTargetPos; }

// Forgets the last ended animation on layer 0 before starting the entry. The update steps depend
// on this when they replay one entry several times, as the flip loop and the hover do: an old
// ending must not count as the new one.
void Enemy_Duskfell::Play(uint32_t entry, uint32_t flags) {
    mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    enemykind::PlayEntry(*this, entry, flags);
}

// A queued call as the cue end replays it: PlayAnimSet(uiSet = the entry, uiIndex = the flags).
static QueuedAnimSet QueuedEntry(uint32_t entry, uint32_t flags) {
    QueuedAnimSet q;
    q.uiSet = entry;
    q.uiIndex = flags;
    q.fBlend = 0.2f;
    q.ucTransition = 2;
    return q;
}

// Fills the slot played after the current clip. Together with Play and QueueAfter it forms a chain
// of three clips, so an update step need only wait for the last.
void Enemy_Duskfell::Queue(uint32_t entry, uint32_t flags) { SetNextPlayAnimSet(QueuedEntry(entry, flags)); }

void Enemy_Duskfell::QueueAfter(uint32_t entry, uint32_t flags) { SetNextNextPlayAnimSet(QueuedEntry(entry, flags)); }

// Loads hit number `hit` of attack number `attack` from the extra-data record and arms it. The
// definition is blanked first, so a missing record or element arms an empty definition instead of
// the values of the previous attack.
void Enemy_Duskfell::ArmAttack(uint32_t attack, uint32_t hit) {
    using namespace duskfellstates;
    mCurrentAttack = HitDefinition{};
    const void* extra = DataRecord(muiExtraDataCRC);
    const camparams::Reader r(extra);
    const uint32_t a = r.ArrayElement(kOffExtraAttacks, attack, kAttackElementBytes, nullptr);
    const uint32_t h = a != 0 ? r.ArrayElement(a + kOffAttackHits, hit, kHitElementBytes, nullptr) : 0;
    if (h != 0) EnemyCreature::ReadHitDefinition(extra, h + HitDefinition::kHeaderSize, &mCurrentAttack);
    enemykind::ArmAttack(*this, &mCurrentAttack, &BaseEnemy::CheckDamage_NoEnemyDamage);
}

// Does nothing for the grabbing kind, so states shared by both kinds protect only meta class 13.
// An exit step has to call ClearIgnoreMasks, or the immunity outlasts the state.
void Enemy_Duskfell::SetUntouchable() {
    if (Meta() != kMetaDuskfell) return;
    HitDefinition every;
    // Type 0 and subtype 0 act as wildcards here, which is why bit 16 has to be taken out of the
    // mask again afterwards.
    every.uiType = 0;
    every.uiSubtype = 0;
    mHitHelper.SetIgnoreHitData(every);
    // Only time-paradox hits still reach her.
    mHitHelper.muiIgnoreTypeMask &= ~(1u << 16);
}

void Enemy_Duskfell::ClearIgnoreMasks() {
    mHitHelper.muiIgnoreTypeMask = 0;
    mHitHelper.musIgnoreSubtypeMask = 0;
}

// Drops the block filter and widens the block masks to every subtype and to every type but bit 16.
// It applies to meta class 13 only and lasts until RestoreBlockSet.
void Enemy_Duskfell::SetUnblockable() {
    if (Meta() != kMetaDuskfell) return;
    mHitHelper.mpfnBlockFilter = nullptr;
    mHitHelper.muiBlockTypeMask = ~(1u << 16);
    mHitHelper.musBlockSubtypeMask = 0xFFFF;
}

// Copies the defaults back without asking for the kind. For the grabbing kind, whose set
// SetUnblockable left alone, this just writes the defaults.
void Enemy_Duskfell::RestoreBlockSet() {
    mHitHelper.mpfnBlockFilter = mHitHelper.mpfnDefaultBlockFilter;
    mHitHelper.muiBlockTypeMask = mHitHelper.muiDefaultBlockTypeMask;
    mHitHelper.musBlockSubtypeMask = mHitHelper.musDefaultBlockSubtypeMask;
}

// Stretches the current clip's root motion to suit the target's distance, with m passed on as the
// limit. With pass set, the margin is added to the distance to carry her beyond the target;
// otherwise it is handed over separately. At distance 4 and margin 0.25 the helper gets 4.25 and
// 0, or 4 and 0.25. Call it after Play, since it reads the displacement of layer 0.
void Enemy_Duskfell::SetLungeScale(float a, float m, bool pass) {
    const float d = mKnowledgeBank.mfTargetDistance;
    const float s = EnemyCreature::LungeScale(pass ? d + a : d, pass ? 0.0f : a, GetMoveByAnimDisplacement(0), m);
    if (muiMoveByAnimModule == 0) return;
    // Only x and z are stretched, so the height of the jump stays as animated.
    const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, 1.0f, s);
    PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
}

// Switches the contact response flag of the body primitive. Calls with true and false must pair
// up, as the flag stays on the primitive after the state ends.
void Enemy_Duskfell::SetNoContactResponse(bool on) {
    if (gpAPIPhysic == nullptr) return;
    const int32_t i = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, smEnemyDuskfellParams.uiBodyPrimCRC);
    // An unknown primitive CRC falls back to primitive 0, for adding and removing alike.
    const uint32_t prim = i < 0 ? 0 : uint32_t(i);
    if (on) gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, prim, duskfellstates::kNoContactResponse);
    else gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, prim, duskfellstates::kNoContactResponse);
}

// Every failure, a non-finite length included, gives 0, which FlipLoops turns into one loop at
// scale 1.
float Enemy_Duskfell::LoopDisplacement(uint32_t entry) const {
    const uint32_t cue = ResolveAnimSet(entry);
    if (cue == 0xFFFFFFFFu) return 0.0f;
    BXVector3 p(0.0f, 0.0f, 0.0f);
    BXVector4 r;
    if (AnimUtil::GetFirstMoveByAnimDisplacement(cue, &p, &r) == 0) return 0.0f;
    const float d = p.Length();
    return std::isfinite(d) ? d : 0.0f;
}

void Enemy_Duskfell::SetZeroGravity() { PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f); }

void Enemy_Duskfell::ZeroVelocity() {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

// ---- 86 Duskfell_EvadeAttack ----

void Enemy_Duskfell::EnterDuskfell_EvadeAttack(uint32_t from) {
    // A coin toss picks the side; without the utility API it is always the positive angle.
    const bool even = gpAPIUtil == nullptr || gpAPIUtil->Rand() % 2 == 0;
    const float angle = even ? kEvadeAngle : -kEvadeAngle;
    const BXVector3& t = mKnowledgeBank.mvTargetDir;
    const float c = std::cos(angle), s = std::sin(angle);
    // Turns the direction to the target about the vertical axis by 135 degrees, which points
    // diagonally backwards. A target straight along +z gives about (0.71, 0, -0.71), so the evade
    // point lies some 7 units back and 7 to the side.
    const BXVector3 v(t.x * c + t.z * s, t.y, -t.x * s + t.z * c);
    const BXVector3 point = OwnPos() + v * kEvadeDistance;
    BXVector3 slot = point;
    const uint32_t idx = CombatManager::GetClosestAvailableSlotIdxFromPoint(3, point, &mKnowledgeBank, slot, mKnowledgeBank.mvTargetPos);
    // With no free slot near the point, the index is out of range and she flips to the raw point
    // instead.
    if (idx >= CombatManager::kMaxSlots) slot = point;
    // The objective has to be written before the flip is entered, because the flip takes its
    // direction, distance and loop count from it.
    mKnowledgeBank.mCurrentOrder.vObjective = slot;
    VK_LOG("enemy", "F%u %s evade to %.2f %.2f", camlog::Frame(), LogName(), double(slot.x), double(slot.z));
    EnterDuskfell_FrontBackFlip(from);
    SendBodyActions(kOffBodyEvadeActions);
}

void Enemy_Duskfell::UpdateDuskfell_EvadeAttack(float dt) { UpdateDuskfell_FrontBackFlip(dt); }

void Enemy_Duskfell::ExitDuskfell_EvadeAttack(uint32_t to) {
    // The exit of the flip clears the masks and contact flag first. The request below then comes
    // after the one for combat idle that the flip's update makes on landing.
    ExitDuskfell_FrontBackFlip(to);
    // Every evade is followed by the counter kick.
    SetNextState(kState_Duskfell_FrontFlipKicker, kMainLayer);
}

// ---- 91 Duskfell_FrontBackFlip ----

void Enemy_Duskfell::EnterDuskfell_FrontBackFlip(uint32_t) {
    // Plans the whole flip on entry: direction from the objective, loop entry, number of loops and
    // stretch per loop. The update step only counts down.
    SetUntouchable();
    SetNoContactResponse(true);
    const BXVector3 D = mKnowledgeBank.mCurrentOrder.vObjective;
    const BXVector3 V = OwnPos() - D;
    const float L0 = V.Length();
    const BXVector3 front = OwnForward();
    // V points from the objective to her, so a positive dot product with her forward means the
    // objective lies behind. She then turns her back squarely to it and flips backwards; otherwise
    // she faces it and flips forwards.
    if (V * front > 0.0f) {
        UpdateInstantLookAtOppositePoint(D);
        Play(kAnimBackFlipStart);
        mucFlags = uint8_t(mucFlags & ~kAIFlag_Fire);
        muiFlipLoopAnim = kAnimBackFlipLoop;
    } else {
        UpdateInstantLookAtPoint(D);
        Play(kAnimFrontFlipStart);
        // The fire bit marks a front flip here and is not cleared on exit, so a state that reads
        // it as a shot must clear it on entry.
        mucFlags |= kAIFlag_Fire;
        muiFlipLoopAnim = kAnimFrontFlipLoop;
    }
    const float L = LoopDisplacement(muiFlipLoopAnim);
    float k = 1.0f;
    // For a distance of 10 and a loop of 4 this gives 3 loops, since 10 / 4 + 0.5 rounds down to
    // 3, at scale 10 / 12 = 0.833, so the loops together cover the distance.
    FlipLoops(L0, L, &muiStateCounter, &k);
    // The y scale of 0 takes the clip's vertical motion out of the loops.
    mvStateVector = BXVector3(k, 0.0f, k);
    // The hover bit means landing in this state: it is set when the last loop is over and lets her
    // turn to the target from then on.
    mucFlags = uint8_t(mucFlags & ~kAIFlag_Hover);
    VK_LOG("enemy", "F%u %s flip loops %u scale %.3f dist %.3f loop %.3f", camlog::Frame(), LogName(), muiStateCounter, double(k),
           double(L0), double(L));
}

void Enemy_Duskfell::UpdateDuskfell_FrontBackFlip(float dt) {
    // While the loops run she keeps the heading set on entry; turning earlier would bend the path
    // away from the objective.
    if ((mucFlags & kAIFlag_Hover) != 0) UpdateLookAt(dt, 1.0f);
    const bool back = muiFlipLoopAnim == kAnimBackFlipLoop;
    const uint32_t start = back ? kAnimBackFlipStart : kAnimFrontFlipStart;
    const uint32_t land = back ? kAnimBackFlipLand : kAnimFrontFlipLand;
    if (Ended(land)) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    if (!Ended(start) && !Ended(muiFlipLoopAnim)) return;
    // With a counter of 3 the loop is started at 3, 2 and 1, and the landing at 0. The stretch is
    // applied anew after each start.
    if (muiStateCounter > 0) {
        --muiStateCounter;
        Play(muiFlipLoopAnim);
        if (muiMoveByAnimModule != 0) {
            const BXVector3 zero(0.0f, 0.0f, 0.0f);
            PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &mvStateVector);
        }
    } else {
        mucFlags |= kAIFlag_Hover;
        // Leftover speed from the loops would make her slide through the landing.
        ZeroVelocity();
        Play(land);
    }
}

void Enemy_Duskfell::ExitDuskfell_FrontBackFlip(uint32_t) {
    EnableGravity();
    ClearIgnoreMasks();
    SetNoContactResponse(false);
}

// ---- 103 Duskfell_FrontFlipKicker ----

void Enemy_Duskfell::EnterDuskfell_FrontFlipKicker(uint32_t) {
    // The counter kick goes through three stages in the counter: 0 winding up with the back flip
    // start, 1 kicking with the front flip loop, 2 landing.
    Play(kAnimBackFlipStart);
    mfStateTimer = 0.5f;
    mucFlags = uint8_t(mucFlags & ~kAIFlag_Hover);
    ArmAttack(2, 0);
    SetUntouchable();
    muiStateCounter = 0;
}

void Enemy_Duskfell::UpdateDuskfell_FrontFlipKicker(float dt) {
    // The hover bit here means that tracking has stopped. Once the target comes within 2 units it
    // is set and stays set, so she no longer turns to follow a target that slips past.
    if ((mucFlags & kAIFlag_Hover) == 0) {
        UpdateLookAt(dt, 1.0f);
        if (mKnowledgeBank.mfTargetDistance < 2.0f) mucFlags |= kAIFlag_Hover;
    }
    mfStateTimer -= dt;
    // Both the half second and the wind-up clip must be over, so a short clip cannot bring the
    // kick forward.
    if (muiStateCounter == 0 && mfStateTimer <= 0.0f && Ended(kAnimBackFlipStart)) {
        muiStateCounter = 1;
        Play(kAnimFrontFlipLoop);
        for (const uint32_t crc : duskfellstates::kAttackColCRCs) ActivateAttackCol(true, crc);
        // Aims for twice the flat distance, kept between 10 and 30, so the kick carries through
        // the target. At distance 8 it travels 16, and a clip that moves 4 is scaled by 4; at
        // distance 3 the lower limit gives 10 and a scale of 2.5.
        const float d = std::fmin(30.0f, std::fmax(10.0f, 2.0f * mKnowledgeBank.mfTargetFlatDistance));
        const float disp = GetMoveByAnimDisplacement(0);
        // The small term avoids a division by zero, and a clip that hardly moves ends up at the
        // limit of 5.
        const float s = std::fmin(5.0f, std::fmax(0.0f, d / (disp + 1e-6f)));
        if (muiMoveByAnimModule != 0) {
            const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, 1.0f, s);
            PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
        }
    } else if (muiStateCounter == 1 && Ended(kAnimFrontFlipLoop)) {
        muiStateCounter = 2;
        Play(kAnimFrontFlipLand);
    } else if (muiStateCounter == 2 && Ended(kAnimFrontFlipLand)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void Enemy_Duskfell::ExitDuskfell_FrontFlipKicker(uint32_t) { ClearIgnoreMasks(); }

// ---- 87 Duskfell_DoubleHitCombo ----

void Enemy_Duskfell::EnterDuskfell_DoubleHitCombo(uint32_t) {
    musHurtLimitState = kState_Duskfell_DoubleHitCombo;
    // The hurt limit for this combo is drawn from 2 to 4, or is 2 without the utility API.
    mucHurtLimit = uint8_t(2 + (gpAPIUtil != nullptr ? gpAPIUtil->Rand() % 3 : 0));
    mucPushBackLimit = 100;
    mKnowledgeBank.mbGroundSnap = 1;
    Play(kAnimComboA);
    ArmAttack(1, 0);
    SetLungeScale(0.25f, 5.0f, false);
    // The combo effect at its bone (the FXPlayArgs of the normal combo slot).
    const void* body = DataRecord(muiBodyDataCRC);
    const camparams::Reader r(body);
    if (r.Valid() && uint64_t(duskfellstates::kOffComboSlot) + 2 <= r.Size()) {
        // The slot holds a 16-bit offset relative to itself, with 0 for no effect. An offset of 40
        // puts the play arguments at 100 + 40 + 28 = 168. The sum is made in 64 bits and checked
        // against the record size before reading.
        uint16_t rel = 0;
        std::memcpy(&rel, static_cast<const uint8_t*>(body) + duskfellstates::kOffComboSlot, 2);
        const uint64_t at = uint64_t(duskfellstates::kOffComboSlot) + rel + duskfellstates::kOffComboPlay;
        ParamDescBlocks::FXPlayArgs play;
        if (rel != 0 && at + ParamDescBlocks::FXPlayArgs::kSize <= r.Size() &&
            ParamDescBlocks::FXPlayArgs::Read(static_cast<const uint8_t*>(body) + at, r.Size() - uint32_t(at), play)) {
            const GameObjHandle fx = EnemyCreature::FindTyped(259, play.uiTemplateCRC);
            const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, play.uiBoneCRC) : kNoBone;
            // The handle is kept because the exit step must end the effect when the combo is cut
            // short.
            if (fx != kInvalidGameObjHandle) mhComboFX = FXUtil::StartFxEventParentAtBone(mhOwnObject, nullptr, fx, bone, nullptr, nullptr, nullptr, false, false);
        }
    }
    SetUnblockable();
    muiStateCounter = 0;
}

// The counter holds the stage: 0 first strike, 1 second, 2 third, 9 recovery after a miss. Each
// strike is followed by another only if the target is within 5 units at the moment the clip ends.
void Enemy_Duskfell::UpdateDuskfell_DoubleHitCombo(float dt) {
    UpdateLookAt(dt, 1.0f);
    const bool near = mKnowledgeBank.mfTargetDistance < kComboReach;
    if (muiStateCounter == 0 && Ended(kAnimComboA)) {
        mHitHelper.Reset();
        if (!near) {
            muiStateCounter = 9;
            Play(kAnimComboMiss);
            TryPlayGrunt(duskfellstates::kGruntCombo, false);
        } else {
            muiStateCounter = 1;
            Play(kAnimComboB);
            UpdateInstantLookAt();
            ArmAttack(1, 1);
            SetLungeScale(0.25f, 5.0f, false);
        }
    } else if (muiStateCounter == 1 && Ended(kAnimComboB)) {
        // The third strike belongs to meta class 13; the grabbing kind goes to recovery after the
        // second even when the target is near.
        if (near && Meta() == kMetaDuskfell) {
            muiStateCounter = 2;
            Play(kAnimComboC);
            Queue(kAnimComboCEnd);
            UpdateInstantLookAt();
            mHitHelper.Reset();
            ArmAttack(1, 2);
            // The last strike lunges past the target, unlike the first two.
            SetLungeScale(0.25f, 5.0f, true);
        } else {
            muiStateCounter = 9;
            Play(kAnimComboBMiss);
            TryPlayGrunt(duskfellstates::kGruntCombo, false);
        }
    } else if (muiStateCounter == 9 && (Ended(kAnimComboMiss) || Ended(kAnimComboBMiss))) {
        SetNextState(kState_CombatIdle, kMainLayer);
    } else if (muiStateCounter == 2 && Ended(kAnimComboCEnd)) {
        SetNextState(kState_CombatIdle, kMainLayer);
        TryPlayGrunt(duskfellstates::kGruntCombo, false);
    }
}

void Enemy_Duskfell::ExitDuskfell_DoubleHitCombo(uint32_t) {
    RestoreBlockSet();
    if (mhComboFX != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhComboFX, nullptr)) {
        gpAPIGameObj->KillWithChildren(mhComboFX, nullptr);
    }
    // Clearing the handle keeps a later exit from acting on an effect of an earlier combo.
    mhComboFX = kInvalidGameObjHandle;
}

// ---- 89 Duskfell_PrepareLeapAttack_A ----

void Enemy_Duskfell::EnterDuskfell_PrepareLeapAttack_A(uint32_t) {
    Play(kAnimLeapPrepA);
    Queue(kAnimLeapPrepB, 1);
    UpdateInstantLookAt();
    // The crouch is held by time, not by clip: after 0.7 seconds the update step breaks off
    // whatever is playing and starts the last preparation clip.
    mfStateTimer = 0.7f;
}

void Enemy_Duskfell::UpdateDuskfell_PrepareLeapAttack_A(float dt) {
    if (Ended(kAnimLeapPrepC)) {
        SetNextState(kState_Duskfell_LeapAttackA, kMainLayer);
        return;
    }
    mfStateTimer -= dt;
    if (mfStateTimer <= 0.0f) {
        // Parks the timer out of reach. Otherwise the last clip would be restarted each frame and
        // never end.
        mfStateTimer = 100000.0f;
        Play(kAnimLeapPrepC);
    }
}

// ---- 90 Duskfell_LeapAttackA ----

void Enemy_Duskfell::EnterDuskfell_LeapAttackA(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 1);
    ArmAttack(2, 0);
    mucFlags = uint8_t(mucFlags & ~kAIFlag_Hover);
    Play(kAnimLeap);
    // In the leap the timer counts upwards as time in flight, from which the homing step works out
    // what remains.
    mfStateTimer = 0.0f;
    mvStateVector = OwnPos();
    mhLandingMarker = kInvalidGameObjHandle;
    const uint32_t marker = BodyU32(kOffBodyLandingMarker, 0xFFFFFFFFu);
    if (gpAPIGameObj != nullptr && marker != 0xFFFFFFFFu) {
        const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(0xFFFFFFFFu, marker);
        if (tmpl != kInvalidGameObjHandle) {
            // She owns this copy of the marker template and the exit step kills it. Each failed
            // step leaves the handle invalid, and the leap goes on without a marker.
            mhLandingMarker = gpAPIGameObj->Copy(tmpl, nullptr, nullptr, 0);
            if (mhLandingMarker != kInvalidGameObjHandle) {
                gpAPIGameObj->Activate(mhLandingMarker, nullptr, 1);
                const BUVector3 p(mvStateVector.x, mvStateVector.y, mvStateVector.z);
                gpAPIGameObj->SetPos(mhLandingMarker, nullptr, nullptr, nullptr, &p);
            }
        }
    }
    const uint32_t trail = BodyU32(kOffBodyLeapTrail, 0);
    if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, true, trail);
        gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, false, trail);
    }
    mKnowledgeBank.mucLastHitOutcome = 0;
}

void Enemy_Duskfell::UpdateDuskfell_LeapAttackA(float) {
    const BXVector3 own = OwnPos();
    // When the ray down finds no ground within 10 units, the marker is put 10 units below her; on
    // a hit it sits 0.5 above the ground.
    BXVector3 marker(own.x, own.y - duskfellstates::kMarkerMiss, own.z);
    if (gpAPIPhysic != nullptr) {
        PSRayIntersectionIn in;
        PSRayIntersectionOut out;
        in.vOrigin = own;
        in.vDelta = BXVector3(0.0f, -10.0f, 0.0f);
        in.uiObjMask = duskfellstates::kRayFilter;
        in.uiEnvMask = duskfellstates::kRayFilter;
        // Leaves her own body out, as the ray starts inside it.
        in.hIgnored = mhOwnObject;
        if (gpAPIPhysic->RayIntersect(in, out) != 0) marker = BXVector3(out.vPoint.x, out.vPoint.y + duskfellstates::kMarkerAbove, out.vPoint.z);
    }
    if (mhLandingMarker != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        const BUVector3 p(marker.x, marker.y, marker.z);
        gpAPIGameObj->SetPos(mhLandingMarker, nullptr, nullptr, nullptr, &p);
    }
    // The extra tests keep the fall from being started again while it plays, when it has just
    // ended or when the landing has ended.
    if (Ended(kAnimLeap) && !IsCurrentPlayingAnimSet(kAnimLeapFall, 0) && !Ended(kAnimLeapFall) && !Ended(kAnimLeapLand)) {
        Play(kAnimLeapFall);
        if (muiMoveByAnimModule != 0) {
            const BXVector3 zero(0.0f, 0.0f, 0.0f);
            // Takes off the homing velocity, which would otherwise carry on into the fall.
            PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero);
        }
    }
    // Homing is asked for anew each frame of the leap clip and runs in a later engine state than
    // this update.
    if (IsCurrentPlayingAnimSet(kAnimLeap, 0) && !Ended(kAnimLeap)) CallPostUpdate<&Enemy_Duskfell::UpdateDuskfell_LeapAttackA_PostPhysic>(EngineStates_e(2));
    if (Ended(kAnimLeapFall)) {
        Play(kAnimLeapLand);
    } else if (Ended(kAnimLeapLand)) {
        const bool close = mKnowledgeBank.mfTargetDistance < 3.0f && mKnowledgeBank.mbOrderRingEmpty != 0;
        // She backs off only if the target is within 3 units and the order ring is flagged empty.
        SetNextState(close ? kState_MoveBackFromAttack : kState_CombatIdle, kMainLayer);
    }
}

void Enemy_Duskfell::UpdateDuskfell_LeapAttackA_PostPhysic(float dt) {
    // The call is deferred, so the state may have changed since it was requested; steering then
    // would disturb the new state.
    if (GetCurrentState(kMainLayer) != kState_Duskfell_LeapAttackA) return;
    mfStateTimer += dt;
    const float remaining = GetAnimDuration(0) - mfStateTimer;
    const BXVector3 zero(0.0f, 0.0f, 0.0f);
    if (remaining <= 0.0f) {
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero);
        return;
    }
    const GameObjHandle target = Target();
    BUVector3 vel(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr && target != kInvalidGameObjHandle) gpAPIPhysic->GetLinearVelocity(target, nullptr, vel);
    // Leads the target by half a second of its current velocity.
    const BXVector3 aim = TargetPos() + BXVector3(vel.x, vel.y, vel.z) * kHomingLookAhead;
    UpdateInstantLookAtPoint(aim);
    const BXVector3 V = aim - OwnPos();
    // With the target 10 away on the flat, the predicted point 9 away and 0.5 seconds left, 7.5
    // units remain and the speed is 15. With 0.2 seconds left it would be 37.5 and is held at 35.
    const float speed = HomingSpeed(mKnowledgeBank.mfTargetFlatDistance, V.Length(), remaining);
    BXVector3 flat(V.x, 0.0f, V.z);
    const float fl = flat.Length();
    // Homing steers on the flat only. Right above the aim point there is no direction to
    // normalise, so the velocity becomes zero.
    flat = fl > 1e-6f ? flat * (1.0f / fl) : zero;
    // With more than one unit still to travel, this second turn replaces the one towards the
    // predicted point.
    if (speed * remaining > 1.0f) UpdateInstantLookAt();
    const BXVector3 velocity = flat * speed;
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &velocity);
    VK_LOG("enemy", "F%u %s homing v %.2f", camlog::Frame(), LogName(), double(speed));
}

void Enemy_Duskfell::ExitDuskfell_LeapAttack_A(uint32_t) {
    // After a hit of type 3 she is lifted relative to the objective's height: with the objective
    // at 1 she goes to 4.75, or to 6.75 if she has no health left.
    if (mKnowledgeBank.muiLastHitType == 3 && gpAPIGameObj != nullptr) {
        BXVector3 p = OwnPos();
        p.y = mKnowledgeBank.mCurrentOrder.vObjective.y + 3.75f + (mKnowledgeBank.muiHealth == 0 ? 2.0f : 0.0f);
        const BUVector3 pos(p.x, p.y, p.z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
    }
    if (mhLandingMarker != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhLandingMarker, nullptr)) {
        gpAPIGameObj->KillWithChildren(mhLandingMarker, nullptr);
    }
    mhLandingMarker = kInvalidGameObjHandle;
    EnableGravity();
    if (gpAPI3dObj != nullptr) gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, true, BodyU32(kOffBodyLeapTrail, 0));
}

// ---- 93 Duskfell_LeapAttackMissile ----

void Enemy_Duskfell::EnterDuskfell_LeapAttackMissile(uint32_t) {
    Play(kAnimMissileA);
    Queue(kAnimMissileB);
    QueueAfter(kAnimMissileC);
    // Both bits may be left over from another state. A stale fire bit, such as that of a front
    // flip, would post a volley at once.
    mucFlags = uint8_t(mucFlags & ~(kAIFlag_Fire | kAIFlag_Hover));
    mfStateTimer = 0.0f;
    muiStateCounter = kHoverCycles;
}

void Enemy_Duskfell::UpdateDuskfell_LeapAttackMissile(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (Ended(kAnimMissileC)) {
        Play(kAnimMissileD);
        if (IsBerserk() && Meta() == kMetaDuskfell) {
            // The hover is for a berserk meta class 13; any other goes straight to the end clip.
            mucFlags |= kAIFlag_Hover;
            Queue(kAnimMissileHover);
        } else {
            Queue(kAnimMissileEnd);
        }
    } else if (Ended(kAnimMissileHover)) {
        // The queued hover plays once before the counter is looked at, so a count of 3 gives four
        // passes in all.
        if (muiStateCounter == 0) {
            Play(kAnimMissileEnd);
            mucFlags = uint8_t(mucFlags & ~kAIFlag_Hover);
        } else {
            --muiStateCounter;
            Play(kAnimMissileHover);
        }
    } else if (Ended(kAnimMissileEnd)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    } else if ((mucFlags & kAIFlag_Fire) != 0) {
        // Clearing the bit before posting gives one message per shot. A bit set in a frame where a
        // clip ends stays set and is served in a later one.
        mucFlags = uint8_t(mucFlags & ~kAIFlag_Fire);
        if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_FireVolley, nullptr, kPostQueue_Auto);
    }
    // Stops her each frame for as long as the hover bit is set, so nothing makes her drift between
    // volleys.
    if ((mucFlags & kAIFlag_Hover) != 0) ZeroVelocity();
}

// ---- 94 Duskfell_DashKick ----

void Enemy_Duskfell::EnterDuskfell_DashKick(uint32_t) {
    SetUnblockable();
    mKnowledgeBank.mbGroundSnap = 1;
    Play(kAnimDashKickIn);
    ArmAttack(2, 0);
    UpdateInstantLookAt();
}

void Enemy_Duskfell::UpdateDuskfell_DashKick(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (Ended(kAnimDashKickIn)) {
        // The distance is measured when the run-in ends, not on entry, so the choice fits where
        // the target has moved to. The lunge is then scaled for the chosen clip.
        Play(mKnowledgeBank.mfTargetDistance > 3.0f ? kAnimDashKickFar : kAnimDashKickNear);
        SetLungeScale(0.25f, 3.0f, false);
    } else if (Ended(kAnimDashKickFar) || Ended(kAnimDashKickNear)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void Enemy_Duskfell::ExitDuskfell_DashKick(uint32_t) { RestoreBlockSet(); }

// ---- 95 Duskfell_DashForward ----

void Enemy_Duskfell::EnterDuskfell_DashForward(uint32_t) {
    Play(kAnimDashA);
    Queue(kAnimDashB);
    QueueAfter(kAnimDashC);
}

void Enemy_Duskfell::UpdateDuskfell_DashForward(float) {
    if (Ended(kAnimDashC)) SetNextState(kState_CombatIdle, kMainLayer);
}

// ---- 99 Duskfell_FrontFlipKick ----

void Enemy_Duskfell::EnterDuskfell_FrontFlipKick(uint32_t) {
    Play(kAnimFlipKickA);
    Queue(kAnimFlipKickB);
    QueueAfter(kAnimFlipKickC);
    SetLungeScale(0.25f, 1.0f, false);
}

void Enemy_Duskfell::UpdateDuskfell_FrontFlipKick(float) {
    // Turns at once each frame, so the whole chain follows the target, while the lunge scale is
    // worked out once on entry.
    UpdateInstantLookAt();
    if (Ended(kAnimFlipKickC)) SetNextState(kState_CombatIdle, kMainLayer);
}

// ---- 92 Duskfell_Berserk ----

void Enemy_Duskfell::EnterDuskfell_Berserk(uint32_t) {
    // The transformation takes place on entry, so being pulled out of the clip early does not lose
    // it.
    TriggerBerserk();
    Play(kAnimBerserk);
    SetUntouchable();
}

void Enemy_Duskfell::UpdateDuskfell_Berserk(float) {
    if (Ended(kAnimBerserk)) SetNextState(kState_CombatIdle, kMainLayer);
}

void Enemy_Duskfell::ExitDuskfell_Berserk(uint32_t) { ClearIgnoreMasks(); }

// ---- 96 Duskfell_CallTeamAttack ----

void Enemy_Duskfell::EnterDuskfell_CallTeamAttack(uint32_t) {
    UpdateInstantLookAt();
    Play(kAnimTeamCall);
    SetUntouchable();
    // Time alone ends this state; the end of the call clip is not looked at.
    mfStateTimer = kTeamCallSeconds;
}

void Enemy_Duskfell::UpdateDuskfell_CallTeamAttack(float dt) {
    UpdateLookAt(dt, 1.0f);
    mfStateTimer -= dt;
    if (mfStateTimer <= 0.0f) SetNextState(kState_CombatIdle, kMainLayer);
}

void Enemy_Duskfell::ExitDuskfell_CallTeamAttack(uint32_t) { ClearIgnoreMasks(); }

// ---- 98 Duskfell_TeamAttackKickVelkie ----

void Enemy_Duskfell::EnterDuskfell_TeamAttackKickVelkie(uint32_t) {
    Play(kAnimFrontFlipStart);
    mKnowledgeBank.mucLastHitOutcome = 0;
}

void Enemy_Duskfell::UpdateDuskfell_TeamAttackKickVelkie(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (Ended(kAnimFrontFlipStart) || Ended(kAnimFrontFlipLoop)) {
        // The distance is checked between clips only: beyond 8 units another loop is started with
        // a fresh heading and scale, and within 8 the approach is over.
        if (mKnowledgeBank.mfTargetDistance < 8.0f) {
            SetNextState(kState_CombatIdle, kMainLayer);
        } else {
            Play(kAnimFrontFlipLoop);
            UpdateInstantLookAt();
            SetLungeScale(0.25f, 1.0f, false);
        }
    } else if (Ended(kAnimFrontFlipLand)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

// ---- 88 Duskfell_Grab and 97 Duskfell_LaserGrab ----

void Enemy_Duskfell::EnterDuskfell_Grab(uint32_t) {
    // The module must know its owner before it is made the active one in slot 1. From then on it
    // runs the grab and this state just waits.
    mGrabModule.RegisterEnemy(this);
    SetNextModule(&mGrabModule, 1);
    mfStateTimer = 0.0f;
}

void Enemy_Duskfell::UpdateDuskfell_Grab(float dt) {
    // The first update skips the test because the timer is still 0, so an ended state left from an
    // earlier grab does not close this one. The module itself names the state that follows.
    if (mfStateTimer > 0.0f && mGrabModule.GetNextState(0) == GrabModule::kState_Ended) SetNextState(mGrabModule.muiOwnerNextState, kMainLayer);
    mfStateTimer += dt;
}

void Enemy_Duskfell::ExitDuskfell_Grab(uint32_t) { SetNextModule(nullptr, 1); }

void Enemy_Duskfell::EnterDuskfell_LaserGrab(uint32_t) {
    mLaserGrabModule.RegisterEnemy(this);
    SetNextModule(&mLaserGrabModule, 1);
    mfStateTimer = 0.0f;
}

void Enemy_Duskfell::UpdateDuskfell_LaserGrab(float dt) {
    if (mfStateTimer > 0.0f && mLaserGrabModule.GetNextState(0) == DuskfellLaserGrabModule::kState_Ended) {
        SetNextState(mLaserGrabModule.muiOwnerNextState, kMainLayer);
    }
    mfStateTimer += dt;
}

void Enemy_Duskfell::ExitDuskfell_LaserGrab(uint32_t) { SetNextModule(nullptr, 1); }

// ---- 100 Duskfell_SexyWalk ----

void Enemy_Duskfell::EnterDuskfell_SexyWalk(uint32_t from) {
    UpdateInstantLookAt();
    // Lets the walk clip start once per pursuit; the movement itself is left to the base pursuit
    // steps.
    mbPursuitAnimPlayed = false;
    EnterCombatPursuit(from);
}

void Enemy_Duskfell::UpdateDuskfell_SexyWalk(float dt) {
    // Waits until the path module reports state 2 before starting the clip, so it is not played on
    // entry.
    if (!mbPursuitAnimPlayed && mPathModule.mModule.mucState == 2) {
        mbPursuitAnimPlayed = true;
        Play(1);
    }
    UpdateCombatPursuit(dt);
}

void Enemy_Duskfell::ExitDuskfell_SexyWalk(uint32_t to) { ExitCombatPursuit(to); }

// ---- 101 Duskfell_TeleportBackToSpawn ----

void Enemy_Duskfell::EnterDuskfell_TeleportBackToSpawn(uint32_t) {
    TryPlayGrunt(duskfellstates::kGruntTeleport, false);
    SendExtraActions(kOffExtraTeleportOut);
    ResetPhysic();
    Play(kAnimTeleportOut);
    // Gravity is off and she is untouchable until the exit step, so she neither falls nor gets hit
    // during the teleport.
    SetZeroGravity();
    SetUntouchable();
    mucDuskfellFlags |= kFlag_Untouchable;
    VK_LOG("enemy", "F%u %s teleport back to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(mvInitialPos.x), double(mvInitialPos.y),
           double(mvInitialPos.z));
}

void Enemy_Duskfell::UpdateDuskfell_TeleportBackToSpawn(float) {
    if (!Ended(kAnimTeleportOut)) return;
    // She reappears 6 units above the spawn point, at height 8 for a spawn height of 2, and the
    // fall state brings her down.
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(1.0f, 0.0f, 0.0f), pos(mvInitialPos.x, mvInitialPos.y + kTeleportHeight, mvInitialPos.z);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
    SendExtraActions(kOffExtraAppear);
    // Has to follow the move, which resets her front to the x axis.
    UpdateInstantLookAt();
    SetNextState(kState_Fall, kMainLayer);
}

void Enemy_Duskfell::ExitDuskfell_TeleportBackToSpawn(uint32_t) {
    mucDuskfellFlags = uint8_t(mucDuskfellFlags & ~kFlag_Untouchable);
    ClearIgnoreMasks();
    EnableGravity();
}

// ---- 102 Duskfell_TeleportHurt ----

void Enemy_Duskfell::EnterDuskfell_TeleportHurt(uint32_t) {
    SendExtraActions(kOffExtraTeleportHurt);
    Play(kAnimTeleportIn);
    SetZeroGravity();
    mucPushBackLimit = 1;
    // The counter is a latch here: 0 while the clip runs, 1 once the end has been reported.
    muiStateCounter = 0;
}

void Enemy_Duskfell::UpdateDuskfell_TeleportHurt(float) {
    StopBodyFX();
    if (muiStateCounter != 0 || !Ended(kAnimTeleportIn)) return;
    muiStateCounter = 1;
    if (gpAPILogic == nullptr) return;
    // The spawner is told that she died although she teleports away. Its handle is cleared right
    // after, so the same spawner is not told twice.
    if (mhSpawner != kInvalidGameObjHandle) gpAPILogic->PostMessage(mhSpawner, nullptr, kMsg_SpawnedEnemyDied, nullptr, 0, kPostQueue_Auto);
    mhSpawner = kInvalidGameObjHandle;
    VK_LOG("enemy", "F%u %s teleport hurt ends", camlog::Frame(), LogName());
    // Posted after the spawner's message, as the last step of this state.
    gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_Reset, nullptr, kPostQueue_Auto);
}

void Enemy_Duskfell::ExitDuskfell_TeleportHurt(uint32_t) { EnableGravity(); }
