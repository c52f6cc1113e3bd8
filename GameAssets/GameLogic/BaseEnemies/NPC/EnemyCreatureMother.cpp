// The creature mother: fist combo, leap with its counters, egg laying, growing and the aura.
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreatureMother.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemymother {

// Used in two ways: as a bit position left out of the leap's block mask, and as the hit type that
// ExitMother_LeapAttack keeps out of the block reaction.
constexpr uint32_t kLeapUnblockedType = 16;
constexpr float kPi = 3.1415927f;

// Evaluated as an argument of the base constructor, so the class name is known to the log before
// BaseEnemy's construction begins.
const BaseEnemyParams* NamedParams() {
    camlog::AddKnownName("EnemyCreatureMother");
    return &EnemyCreatureMother::smEnemyCreatureMotherParams;
}

GameObjHandle TargetOf(const AIKnowledgeBank& bank) { return bank.mpTarget != nullptr ? bank.mpTarget->hTarget : kInvalidGameObjHandle; }

}  // namespace enemymother

// One static record shared by all instances of the class. It holds placeholder values from static
// initialisation until InitParams fills in the primitives and bones of the model.
BaseEnemyParams EnemyCreatureMother::smEnemyCreatureMotherParams = EnemyCreature::StartupParams();

// Works on a default-constructed record, so an absent block yields plain defaults. Each word read
// also has its own fallback, 0 for the counts and 0xFFFFFFFF for the CRCs, and a hit definition
// that does not fit in the block keeps its default.
EnemyCreatureMotherParams EnemyCreatureMotherParams::Read(const void* data) {
    EnemyCreatureMotherParams p;
    const trigger::Block b(data);
    if (!b.Present()) return p;
    p.iGrowCount = b.S32(kOffGrowCount, 0);
    p.iEggCount = b.S32(kOffEggCount, 0);
    p.iGrowDecrease = b.S32(kOffGrowDecrease, 0);
    p.iEggDecrease = b.S32(kOffEggDecrease, 0);
    p.uiEggSpawnerCRC = b.U32(kOffEggSpawner, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < kAttackCount; ++i) EnemyCreature::ReadHitDefinition(data, kOffAttacks + i * kAttackBytes, &p.aAttacks[i]);
    for (uint32_t i = 0; i < kFX_Count; ++i) p.auiFX[i] = b.U32(kOffFX + i * 4, 0xFFFFFFFFu);
    return p;
}

// The parameters are read for templates too, but the state table is filled for live instances
// alone. The destructor mirrors this by stopping effects for non-templates only.
EnemyCreatureMother::EnemyCreatureMother(void* paramBlock) : BaseEnemy(enemymother::NamedParams(), kStateCount, paramBlock) {
    mMotherParams = EnemyCreatureMotherParams::Read(paramBlock);
    if (!IsTemplate()) Construct();
}

void EnemyCreatureMother::Construct() {
    mhEggFX = kInvalidGameObjHandle;
    mhTeleportTimer = 0xFFFFFFFFu;
    mhPerchPoint = kInvalidGameObjHandle;
    mucMotherFlags = 0;
    ConstructClassMotherEvo3150();
    ConstructClassMother();
}

EnemyCreatureMother::~EnemyCreatureMother() {
    if (!IsTemplate()) StopEggFX();
}

void EnemyCreatureMother::ConstructClassMother() {
    // The last argument links a state to a general combat state: the attacks below name
    // kState_CombatAttack, while the countered and blocked reactions name kState_CombatHurt.
    SetStateFn(kState_Mother_FistAttack, UpdateFn(&EnemyCreatureMother::UpdateMother_FistAttack),
               StateFn(&EnemyCreatureMother::EnterMother_FistAttack), StateFn(&EnemyCreatureMother::ExitMother_FistAttack), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Mother_LeapAttack, UpdateFn(&EnemyCreatureMother::UpdateMother_LeapAttack),
               StateFn(&EnemyCreatureMother::EnterMother_LeapAttack), StateFn(&EnemyCreatureMother::ExitMother_LeapAttack), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Mother_StunAttack, UpdateFn(&EnemyCreatureMother::UpdateMother_StunAttack),
               StateFn(&EnemyCreatureMother::EnterMother_StunAttack), StateFn(&EnemyCreatureMother::ExitMother_StunAttack), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Mother_GrowChild, UpdateFn(&EnemyCreatureMother::UpdateMother_GrowChild),
               StateFn(&EnemyCreatureMother::EnterMother_GrowChild), StateFn(&EnemyCreatureMother::ExitMother_GrowChild), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_MotherElectricAura, UpdateFn(&EnemyCreatureMother::UpdateMotherElectricAura),
               StateFn(&EnemyCreatureMother::EnterMotherElectricAura), StateFn(&EnemyCreatureMother::ExitMotherElectricAura), nullptr,
               nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Mother_LeapAttackCountered, UpdateFn(&EnemyCreatureMother::UpdateMother_LeapAttackCountered),
               StateFn(&EnemyCreatureMother::EnterMother_LeapAttackCountered), StateFn(&EnemyCreatureMother::ExitMother_LeapAttackCountered),
               nullptr, nullptr, nullptr, kState_CombatHurt);
    SetStateFn(kState_Mother_CombatHurtBlock, UpdateFn(&EnemyCreatureMother::UpdateMother_CombatHurtBlock),
               StateFn(&EnemyCreatureMother::EnterMother_CombatHurtBlock), StateFn(&EnemyCreatureMother::ExitMother_CombatHurtBlock), nullptr,
               nullptr, nullptr, kState_CombatHurt);
}

void EnemyCreatureMother::ConstructClassMotherEvo3150() {
    SetStateFn(kState_MotherEvo3150SpawnChild, UpdateFn(&EnemyCreatureMother::UpdateMotherEvo3150SpawnChild),
               StateFn(&EnemyCreatureMother::EnterMotherEvo3150SpawnChild), StateFn(&EnemyCreatureMother::ExitMotherEvo3150SpawnChild), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    // The patrol variant shares its update with the combat variant. Its own enter and exit
    // functions turn a return to combat idle into a return to patrol idle.
    SetStateFn(kState_MotherEvo3150_PATROL_SpawnChild, UpdateFn(&EnemyCreatureMother::UpdateMotherEvo3150SpawnChild),
               StateFn(&EnemyCreatureMother::EnterMotherEvo3150_PATROL_SpawnChild), StateFn(&EnemyCreatureMother::ExitMotherEvo3150_PATROL_SpawnChild),
               nullptr, nullptr, nullptr, kState_CombatAttack);
}

void EnemyCreatureMother::InitParams() {
    EnemyCreature::InitShadowAndOpacity();
    EnemyCreature::FillCreatureParams(smEnemyCreatureMotherParams);
    // This word is later the parent bone of the egg-laying and growing effects, so it must be
    // resolved before either state starts an effect.
    if (gpAPI3dObj != nullptr) smEnemyCreatureMotherParams.auiWords5To11[2] = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kExtraBoneCRC);
}

void EnemyCreatureMother::InitAnimList() { mphAnimList = AnimationModule::Init(mKnowledgeBank.meEnemyClass, &muiAnimCount, LogName()); }

// Sets the default order rows first, because the class initialisers below overwrite single rows of
// that table. The counters are computed for generation 0 here, and Spawn computes them again once
// the real generation is known.
void EnemyCreatureMother::InitClassSpecific() {
    EnemyHuman::DefaultOrderStates(CombatOrderStates);
    // A decrease and generation of 0 leave the count unreduced, so the call merely clamps the
    // configured value into a byte.
    mucGrowCounter = CountAfterGeneration(mMotherParams.iGrowCount, 0, 0);
    mucEggCounter = CountAfterGeneration(mMotherParams.iEggCount, 0, 0);
    mucGeneration = 0;
    if (mKnowledgeBank.meEnemyClass == kClassMother) {
        InitClassMother();
    } else if (mKnowledgeBank.meEnemyClass == kClassMotherEvo) {
        InitClassMotherEvo3150();
    }
}

void EnemyCreatureMother::InitClassMotherEvo3150() { InitClassMother(); }

void EnemyCreatureMother::InitClassMother() {
    // Each index is a combat order and each value the state that carries it out. Rows not listed
    // here keep what DefaultOrderStates put there.
    CombatOrderStates[3] = kState_Teleport;
    CombatOrderStates[7] = kState_Mother_FistAttack;
    CombatOrderStates[8] = kState_Mother_LeapAttack;
    CombatOrderStates[9] = kState_MotherEvo3150SpawnChild;
    CombatOrderStates[10] = kState_Mother_GrowChild;
}

// ---- Rules ----

uint8_t EnemyCreatureMother::CountAfterGeneration(int32_t count, int32_t decrease, uint8_t generation) {
    // Computed in 64 bits so that extreme parameter values cannot overflow before the clamp. With
    // count 5 and decrease 2, generation 2 gives 1, and generation 3 gives -1, which becomes 0.
    // Results of 255 or more become 255.
    const int64_t v = int64_t(count) - int64_t(decrease) * int64_t(generation);
    if (v <= 0) return 0;
    return v >= 255 ? uint8_t(255) : uint8_t(v);
}

BXVector3 EnemyCreatureMother::EggDirection(const BXVector3& front, const BXVector3& up, float heading) {
    // The front turned about the side axis toward the up axis.
    BXVector3 d = front * std::cos(kEggTilt) + up * std::sin(kEggTilt);
    // Turns the tilted vector about the world's vertical axis and leaves its height unchanged. A
    // positive heading swings +z toward +x: a quarter turn takes (0, y, 1) to (1, y, 0).
    const float c = std::cos(heading), s = std::sin(heading);
    d = BXVector3(d.x * c + d.z * s, d.y, -d.x * s + d.z * c);
    // Returns a unit vector even when the axes passed in are not unit length. A vector too short
    // to normalise becomes straight up, which avoids a division by zero.
    const float l = std::sqrt(d.SquaredLength());
    return l > 1e-6f ? d * (1.0f / l) : BXVector3(0.0f, 1.0f, 0.0f);
}

// Maps a random number from 0 to 32767 onto the full circle from -pi to +pi. 0 gives -pi, 32767
// gives +pi, and 16384 gives almost exactly 0, straight ahead. Larger inputs are clamped to 32767.
float EnemyCreatureMother::EggHeading(uint32_t r) {
    const float u = float(r > 32767u ? 32767u : r) / 32767.0f;
    return u * 6.2831855f - enemymother::kPi;
}

// Reuses the lunge formula with a negated stop distance. Subtracting a negative stop adds
// kLeapBeyond to the distance to cover, so the leap is scaled to carry past the target instead of
// halting before it.
float EnemyCreatureMother::LeapScale(float distance, float displacement) {
    return EnemyCreature::LungeScale(distance, -kLeapBeyond, displacement, kLeapMaxScale);
}

// ---- Frame ----

void EnemyCreatureMother::PlayEntry(uint32_t entry, uint32_t flags, float blend) {
    // Forgets the last ended animation before starting the new one. The update functions advance
    // on EntryCompleted, so an old end left here could make a chain skip a step when an entry is
    // played again.
    mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    PlayAnimSet(entry, flags, blend, 0, 2, 1.0f, 0.0f, false, nullptr);
}

// Gives the invalid handle when the effect is not configured or the object API is absent, so
// callers test the result before starting anything. The index is not checked and must be below
// kFX_Count.
GameObjHandle EnemyCreatureMother::FXTemplate(uint32_t which) const {
    const uint32_t crc = mMotherParams.auiFX[which];
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kFxObjectType, crc);
}

void EnemyCreatureMother::InstallAttack(uint32_t index, uint32_t hitFX) {
    // The definition is copied into a member because the hit helper keeps a pointer to it, so the
    // storage must outlive this call. An index out of range falls back to attack 0.
    mCurrentAttack = mMotherParams.aAttacks[index < EnemyCreatureMotherParams::kAttackCount ? index : 0];
    mHitHelper.mpCurrentDef = &mCurrentAttack;
    mHitHelper.muiExtraFlags = 0;
    // Puts the filter into the first empty slot, unless it is met earlier in the list. States
    // install an attack on each entry, so without that first test repeated attacks would fill the
    // slots with duplicates.
    for (HitFilterFn& f : mHitHelper.mapfnFilters) {
        if (f == &BaseEnemy::CheckDamage_NoEnemyDamage) break;
        if (f == nullptr) {
            f = &BaseEnemy::CheckDamage_NoEnemyDamage;
            break;
        }
    }
    mHitHelper.mhDefaultHitFX = FXTemplate(hitFX);
}

void EnemyCreatureMother::SetLunge(float scale) {
    // Without a move-by-animation module there is nothing to scale. Otherwise x and z are scaled
    // and y stays at 1, so a longer lunge does not also become a higher one.
    if (muiMoveByAnimModule == 0) return;
    const BXVector3 zero(0.0f, 0.0f, 0.0f), s(scale, 1.0f, scale);
    PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &s);
}

// Ends the effect held in mEggFX, which both egg laying and growing use. The effect is sent a
// deactivate message instead of being killed, and the slot is forgotten in every case, so calling
// this again does no harm.
void EnemyCreatureMother::StopEggFX() {
    const GameObjHandle fx = mEggFX.Get();
    if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
        gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mEggFX.Forget();
    mhEggFX = kInvalidGameObjHandle;
}

int32_t EnemyCreatureMother::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // Checks that the payload can hold what a case reads or writes. A message of unknown size is
    // accepted as long as there is a data pointer, so direct senders must supply a large enough
    // buffer.
    auto fits = [&](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    switch (message) {
        case kMsg_ForwardAnimEvent:
            if (fits(sizeof(RedirectionMessageData))) HandleRedirectionMessage(*static_cast<const RedirectionMessageData*>(data));
            break;
        case 6:  // an animation event
            EnemyCreature::AnimEventStartsFX(*this, data, FXTemplate(EnemyCreatureMotherParams::kFX_AnimEvent),
                                             mMotherParams.auiFX[EnemyCreatureMotherParams::kFX_AnimEventBone]);
            break;
        case kMsg_GetPerchObject:
            // The handle is written only when there is a perch point. The message still returns 1
            // without one, so the sender should preset its buffer to recognise that case.
            if (mhPerchPoint != kInvalidGameObjHandle && fits(4)) std::memcpy(data, &mhPerchPoint, 4);
            return 1;
        case kMsg_CanBeGrabbed:
            // Writes an explicit no for the sender and returns without consulting the base class.
            if (fits(1)) *static_cast<uint8_t*>(data) = 0;
            return 1;
        case kMsg_KillAndReward:
            // Essence and reward are handed out before the kill, while the object still exists.
            // The flag makes the death challenges run once even if the message arrives again. The
            // case then breaks, so the base class handles the message as well.
            SpawnVelkarEssence();
            RewardActionFigure();
            if (!mbDeathChallengesRun) {
                mbDeathChallengesRun = true;
                CheckDeathRelatedChallenges();
            }
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            break;
        default:
            break;
    }
    return BaseEnemy::HandleMessage(message, data);
}

bool EnemyCreatureMother::HandlePhysicPrimCol(const void* data) {
    // The base handler runs first and its result is dropped. The return value comes from the
    // shared contact judgement, which also lands the blows of the attack primitives.
    BaseEnemy::HandlePhysicPrimCol(data);
    return EnemyCreature::JudgeAttackContact(*this, data, smEnemyCreatureMotherParams.uiBodyPrimCRC);
}

void EnemyCreatureMother::HandleRedirectionMessage(const RedirectionMessageData& data) { EnemyCreature::RedirectFromHero(*this, data); }

void EnemyCreatureMother::PlayRandomIdleAnimation() {
    const GameObjHandle target = enemymother::TargetOf(mKnowledgeBank);
    // Idle variations play only while the current target is the object the player controls. With
    // no target, or any other one, the request is ignored.
    if (target != kInvalidGameObjHandle && target == PlayerData::GetObjControlled()) BaseEnemy::PlayRandomIdleAnimation();
}

void EnemyCreatureMother::PreUpdateActive(float dt) {
    mKnowledgeBank.UpdateHealth(dt);
    BaseEnemy::PreUpdateActive(dt);
}

bool EnemyCreatureMother::CanStickOnFloor() const {
    const uint32_t state = GetCurrentState(kMainLayer);
    // A range test over the state numbers, which relies on the mother's own states being
    // contiguous between these two. A new state placed inside the range also loses floor sticking
    // and, through CanPause, becomes pausable.
    if (state >= kState_Mother_FistAttack && state <= kState_MotherEvo3150_PATROL_SpawnChild) return false;
    return BaseEnemy::CanStickOnFloor();
}

bool EnemyCreatureMother::CanPause() const {
    const uint32_t state = GetCurrentState(kMainLayer);
    // Covers the same range as CanStickOnFloor, with the opposite answer: the mother's own states
    // may be paused whatever the base class would say.
    if (state >= kState_Mother_FistAttack && state <= kState_MotherEvo3150_PATROL_SpawnChild) return true;
    return BaseEnemy::CanPause();
}

void EnemyCreatureMother::Spawn(const SpawnData& data) {
    BaseEnemy::Spawn(data);
    // The generation must be stored before the counters, which are reduced by it. With a grow
    // count of 3 and a decrease of 1, a mother of generation 1 starts with 2 growths. A later
    // generation can start with none, and the enter functions then fall back to idle.
    mucGeneration = data.ucGeneration;
    mucGrowCounter = CountAfterGeneration(mMotherParams.iGrowCount, mMotherParams.iGrowDecrease, mucGeneration);
    mucEggCounter = CountAfterGeneration(mMotherParams.iEggCount, mMotherParams.iEggDecrease, mucGeneration);
    VK_LOG("enemy", "F%u %s gen %u grow %u eggs %u", camlog::Frame(), LogName(), mucGeneration, mucGrowCounter, mucEggCounter);
}

void EnemyCreatureMother::ExecutePatrolAction(const PatrolAction& action) {
    // Takes over the egg-laying action for this meta class alone. Any other action, or another
    // meta class, goes to the base patrol handling.
    if (action.uiKind != kPatrolKind_LayEggs || mKnowledgeBank.GetEnemyMetaClass() != kMetaMother) {
        BaseEnemy::ExecutePatrolAction(action);
        return;
    }
    // The action's object becomes the combat target before the state change, so the laying state
    // starts with that target in place.
    CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, action.hObject);
    SetNextState(kState_MotherEvo3150_PATROL_SpawnChild, kMainLayer);
}

// ---- Fist combo ----

void EnemyCreatureMother::EnterMother_FistAttack(uint32_t) {
    // Picks one of two opening blows at random. Without the utility API the number counts as 0,
    // which is even, so the A blow is played.
    const bool even = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % 2 == 0;
    PlayEntry(even ? kAnimFistA1 : kAnimFistB1);
    InstallAttack(0, EnemyCreatureMotherParams::kFX_Fist);
    const GameObjHandle trail = FXTemplate(EnemyCreatureMotherParams::kFX_FistTrail);
    if (trail != kInvalidGameObjHandle) {
        // The result slot receives the handle of the started effect, which lets
        // ExitMother_FistAttack find and remove the trail.
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwnObject, nullptr, trail, smEnemyCreatureMotherParams.auiWords1To3[0], nullptr, nullptr,
                                                   nullptr, false, false, &mFistTrailFX);
    }
    // Must follow PlayEntry, because the scale divides the distance to the target by the
    // displacement of the animation now playing.
    SetLunge(EnemyCreature::LungeScale(mKnowledgeBank.mfTargetDistance, kFistStop, GetMoveByAnimDisplacement(0), kFistMaxScale));
}

void EnemyCreatureMother::UpdateMother_FistAttack(float dt) {
    UpdateLookAt(10.0f * dt, 1.0f);
    // The combo runs A1 then A2, or B1 then B2, and both paths end in the finisher. Each PlayEntry
    // clears the recorded end, so one finished animation advances the chain by one step.
    if (EntryCompleted(kAnimFistA1)) {
        PlayEntry(kAnimFistA2);
    } else if (EntryCompleted(kAnimFistB1)) {
        PlayEntry(kAnimFistB2);
    } else if (EntryCompleted(kAnimFistA2) || EntryCompleted(kAnimFistB2)) {
        PlayEntry(kAnimFinisher);
        // Measured again because the target may have moved during the first blows and the finisher
        // has its own displacement.
        SetLunge(EnemyCreature::LungeScale(mKnowledgeBank.mfTargetDistance, kFistStop, GetMoveByAnimDisplacement(0), kFistMaxScale));
        // The finisher may hit the target the first blows hit.
        mHitHelper.Reset();
        // Installed after the reset, so that the definition pointer, the damage filter and the hit
        // effect are in place for the finisher.
        InstallAttack(0, EnemyCreatureMotherParams::kFX_Fist);
    } else if (EntryCompleted(kAnimFinisher)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void EnemyCreatureMother::ExitMother_FistAttack(uint32_t) {
    const GameObjHandle fx = mFistTrailFX.Get();
    // The trail is killed at once along with its children, unlike the egg effect, which is asked
    // to deactivate. The check avoids killing an effect that has already ended by itself.
    if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) gpAPIGameObj->KillWithChildren(fx, nullptr);
    mFistTrailFX.Forget();
}

// ---- Leap ----

void EnemyCreatureMother::EnterMother_LeapAttack(uint32_t) {
    InstallAttack(1, EnemyCreatureMotherParams::kFX_LeapHit);
    for (uint32_t fxIndex : {uint32_t(EnemyCreatureMotherParams::kFX_LeapA), uint32_t(EnemyCreatureMotherParams::kFX_LeapB)}) {
        const GameObjHandle fx = FXTemplate(fxIndex);
        if (fx != kInvalidGameObjHandle) {
            FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwnObject, nullptr, fx, smEnemyCreatureMotherParams.auiWords1To3[0], nullptr, nullptr,
                                                       nullptr, false, false, nullptr);
        }
    }
    // Cleared so that ExitMother_LeapAttack judges an outcome from this leap and not one left by
    // an earlier hit.
    mKnowledgeBank.mucLastHitOutcome = 0;
    mHitHelper.mpfnBlockFilter = nullptr;
    // Sets every bit except bit 16, giving 0xFFFEFFFF. These masks belong to the leap, and its
    // exit sets them back to 0.
    mHitHelper.muiBlockTypeMask = ~(1u << enemymother::kLeapUnblockedType);
    mHitHelper.musBlockSubtypeMask = 0xFFFF;
    mfStateTimer = 0.0f;
    // The airborne bit is cleared explicitly because the electric aura uses the same bit for its
    // last phase and does not clear it on leaving.
    mucMotherFlags = uint8_t((mucMotherFlags | kFlag_LeapStarted) & ~kFlag_Airborne);
    PlayEntry(kAnimLeapIn);
    // The prepare entry follows the opening one through the queue. The update therefore waits for
    // the end of the prepare entry and does not test for the opening one.
    QueuedAnimSet q;
    q.uiSet = kAnimLeapPrepare;  // the entry first, as the cue's end replays it
    q.uiIndex = 24;
    q.fBlend = 0.2f;
    q.ucTransition = 2;
    SetNextPlayAnimSet(q);
    // Skips the instant turn when the target is almost straight overhead, where the horizontal
    // part of the direction is too small to give a reliable facing. For a unit vector, 0.95 is
    // about 72 degrees above the horizontal.
    if (mKnowledgeBank.mvTargetDir.y < 0.95f) UpdateInstantLookAt();
}

void EnemyCreatureMother::UpdateMother_LeapAttack(float dt) {
    const bool airborne = (mucMotherFlags & kFlag_Airborne) != 0;
    // Turning toward the target stops at take-off, so the flight keeps the direction it had when
    // the leap began.
    if (!airborne) UpdateLookAt(dt, 1.0f);
    const GameObjHandle target = enemymother::TargetOf(mKnowledgeBank);
    // In the air, coming within reach counts as a hit even if no primitive reports a contact. A
    // contact is built by hand and passed to the hit helper, and WasHit keeps a target already hit
    // from being struck again.
    if (airborne && target != kInvalidGameObjHandle && mKnowledgeBank.mfTargetDistance < kLeapReach && !mHitHelper.WasHit(target)) {
        PhysicPrimCollision_MsgData contact;
        contact.hOther = target;
        // The contact point starts as the creature's own position, which is what remains if the
        // bone cannot be looked up.
        BXVector3 s, u, a, p = OwnPos();
        if (gpAPI3dObj != nullptr && smEnemyCreatureMotherParams.uiTargetBoneCRC != kNoBone) {
            gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, smEnemyCreatureMotherParams.uiTargetBoneCRC, &s, &u, &a, &p);
        }
        contact.vNormal = BUVector3(0.0f, 1.0f, 0.0f);
        contact.vPoint = p;
        mHitHelper.OnCollisionHit(&contact);
    }
    if (EntryCompleted(kAnimLeapPrepare)) {
        PlayEntry(kAnimLeap);
        // The airborne flag is set from the start of the leap entry until that entry ends. It
        // opens the proximity hit above and tells the exit function whether the leap was broken
        // off in flight.
        mucMotherFlags |= kFlag_Airborne;
        // Computed once at take-off from the distance at that moment. A target that moves
        // afterwards does not change the length of the leap.
        const float scale = LeapScale(mKnowledgeBank.mfTargetDistance, GetMoveByAnimDisplacement(0));
        SetLunge(scale);
        VK_LOG("enemy", "F%u %s leap scale %.3f", camlog::Frame(), LogName(), scale);
    } else if (EntryCompleted(kAnimLeap)) {
        PlayEntry(kAnimLeapLand);
        mucMotherFlags &= uint8_t(~kFlag_Airborne);
    } else if (EntryCompleted(kAnimLeapLand)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void EnemyCreatureMother::ExitMother_LeapAttack(uint32_t to) {
    // Lifts the leap's block rules first, so they do not carry over into whichever state follows.
    mHitHelper.muiBlockTypeMask = 0;
    mHitHelper.musBlockSubtypeMask = 0;
    const AIKnowledgeBank& bank = mKnowledgeBank;
    // Must be read before the next line clears both bits. It is true only when the leap ends in
    // mid-air; leaving during the preparation or after landing gives false.
    const bool started = (mucMotherFlags & kFlag_LeapStarted) != 0 && (mucMotherFlags & kFlag_Airborne) != 0;
    mucMotherFlags &= uint8_t(~(kFlag_LeapStarted | kFlag_Airborne));
    // A leap that ends in flight with outcome 1 is redirected to the block reaction, unless the
    // creature is going to the mezzed state or the hit was of type 16. This branch starts the
    // counter effect itself, because the block state does not.
    if (bank.mucLastHitOutcome == 1 && started && to != kState_CombatMezzed && bank.muiLastHitType != enemymother::kLeapUnblockedType) {
        SetNextState(kState_Mother_CombatHurtBlock, kMainLayer);
        const GameObjHandle fx = FXTemplate(EnemyCreatureMotherParams::kFX_Counter);
        if (fx != kInvalidGameObjHandle) {
            FXUtil::StartFxEventPosAtObjectThreadSafe(mhOwnObject, nullptr, fx, kNoBone, false, nullptr, nullptr, nullptr, false, false, nullptr);
        }
    } else if (bank.mucLastHitOutcome != 0 && bank.mucLastHitOutcome != 2 && bank.muiLastHitWord1 == 2 && !started) {
        // Outside the flight, a hit whose second word is 2 and whose outcome is neither 0 nor 2
        // leads to the countered state. No effect is started here, since that state's enter
        // function does it.
        SetNextState(kState_Mother_LeapAttackCountered, kMainLayer);
    }
    if (bank.muiLastHitType == 3 && !started && gpAPIGameObj != nullptr) {
        BXVector3 pos = OwnPos();
        // Places the creature relative to the height of the current order's objective. For an
        // objective at height 10 the result is 13.75, or 15.75 when its health is 0. The x and z
        // coordinates stay as they were.
        pos.y = bank.mCurrentOrder.vObjective.y + 3.75f + (bank.muiHealth == 0 ? 2.0f : 0.0f);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
    }
}

void EnemyCreatureMother::EnterMother_LeapAttackCountered(uint32_t) {
    const GameObjHandle fx = FXTemplate(EnemyCreatureMotherParams::kFX_Counter);
    if (fx != kInvalidGameObjHandle) {
        FXUtil::StartFxEventPosAtObjectThreadSafe(mhOwnObject, nullptr, fx, kNoBone, false, nullptr, nullptr, nullptr, false, false, nullptr);
    }
    UpdateInstantLookAt();
    PlayEntry(kAnimCountered, 24, 0.0f);
    mKnowledgeBank.mucLastHitOutcome = 0;
    // The velocity is saved, then set to zero, and gravity is switched off, so the creature hangs
    // in the air during the reaction. The update function gives the saved velocity back before the
    // fall.
    mvKeptVelocity = BXVector3(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
        mvKeptVelocity = v;
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    }
    const float k = mKnowledgeBank.mfLastHitForce;
    // Here the force of the last hit serves directly as the horizontal scale, so a stronger blow
    // pushes the creature further along its reaction animation.
    SetLunge(k);
    mfStateTimer = kCounterFloatSeconds;
}

void EnemyCreatureMother::UpdateMother_LeapAttackCountered(float dt) {
    mfStateTimer -= dt;
    // True in the one update where the timer passes below zero, so gravity returns once. With 0.01
    // s left and a step of 0.03 s the timer becomes -0.02, and adding the step back gives 0.01. In
    // the next update the sum is negative.
    if (mfStateTimer < 0.0f && mfStateTimer + dt >= 0.0f) EnableGravity();
    // An animation that cannot be resolved counts as finished; otherwise the creature would wait
    // for an end that never comes. The float time must also have run out before the fall begins.
    if (EntryCompleted(kAnimCountered) || ResolveAnimSet(kAnimCountered) == 0xFFFFFFFFu) {
        if (mfStateTimer < 0.0f) {
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, mvKeptVelocity);
            SetNextState(kState_CombatHurtAerialFall, kMainLayer);
        }
    }
}

// Restores gravity on every way out, including a change of state before the float timer has
// expired.
void EnemyCreatureMother::ExitMother_LeapAttackCountered(uint32_t) { EnableGravity(); }

void EnemyCreatureMother::EnterMother_CombatHurtBlock(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    // Faces along the direction of the hit and not toward the target, so the scaled reaction
    // animation moves in line with the blow.
    UpdateInstantLookAt(mKnowledgeBank.mvHitDir);
    PlayEntry(kAnimCountered, 24, 0.0f);
    mKnowledgeBank.mucLastHitOutcome = 0;
    SetLunge(mKnowledgeBank.mfLastHitForce);
}

void EnemyCreatureMother::UpdateMother_CombatHurtBlock(float) {
    if (EntryCompleted(kAnimCountered)) SetNextState(kState_CombatIdle, kMainLayer);
}

// ---- Egg laying ----

void EnemyCreatureMother::EnterMotherEvo3150SpawnChild(uint32_t) {
    // Leaves before any effect starts or any counter changes, so a refused sequence costs nothing.
    if (mMotherParams.uiEggSpawnerCRC == 0xFFFFFFFFu || mucEggCounter == 0) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    const GameObjHandle fx = FXTemplate(EnemyCreatureMotherParams::kFX_EggLaying);
    if (fx != kInvalidGameObjHandle) {
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwnObject, nullptr, fx, smEnemyCreatureMotherParams.auiWords5To11[2], nullptr, nullptr,
                                                   nullptr, false, false, &mEggFX);
    }
    // Counts whole laying sequences, not eggs. One decrement covers the kEggsPerSequence rounds
    // set up below.
    --mucEggCounter;
    PlayEntry(kAnimLayIn);
    muiEggsLeft = kEggsPerSequence;
}

void EnemyCreatureMother::EnterMotherEvo3150_PATROL_SpawnChild(uint32_t from) {
    EnterMotherEvo3150SpawnChild(from);
    const uint32_t next = GetNextState(kMainLayer);
    // The shared enter function may have refused and requested combat idle. Any pending state
    // other than the two laying states or the two empty values is therefore replaced with patrol
    // idle.
    if (next != kState_MotherEvo3150_PATROL_SpawnChild && next != kState_MotherEvo3150SpawnChild && next != kNoState16 && next != kBaseObjectNoState) {
        SetNextState(kState_PatrolIdle, kMainLayer);
    }
}

// Hands the work to the post-logic stage, so the eggs are created there and not during the normal
// state update.
void EnemyCreatureMother::UpdateMotherEvo3150SpawnChild(float) { CallPostUpdate<&EnemyCreatureMother::PostUpdateMotherEvo3150SpawnChild>(kEngineState_PostLogic); }

void EnemyCreatureMother::PostUpdateMotherEvo3150SpawnChild(float) {
    if (EntryCompleted(kAnimLayIn)) {
        PlayEntry(kAnimLay);
    } else if (EntryCompleted(kAnimLay) && muiEggsLeft > 0) {
        // The laying entry is played once per egg. With two eggs left, its first end lays one and
        // replays the entry, and its second end lays the last and starts the closing entry. The
        // count goes down even when LayEgg could not create an egg.
        LayEgg();
        --muiEggsLeft;
        PlayEntry(muiEggsLeft == 0 ? kAnimLayOut : kAnimLay);
    } else if (EntryCompleted(kAnimLayOut)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void EnemyCreatureMother::LayEgg() {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // The template depends on the enemy class. If it cannot be found, the fact is logged and the
    // sequence continues without that egg.
    const uint32_t crc = mKnowledgeBank.meEnemyClass == kClassMotherEvo ? kEggTemplateEvoCRC : kEggTemplateCRC;
    const GameObjHandle templ = EnemyCreature::FindTyped(kCopyObjectType, crc);
    if (templ == kInvalidGameObjHandle) {
        VK_LOG("enemy", "F%u %s no egg template %08X", camlog::Frame(), LogName(), crc);
        return;
    }
    // The copy is created with the template's own init arguments, so it starts with the same
    // parameters.
    void* init = gpAPILogic->GetLogicInitArgs(templ, nullptr);
    const GameObjHandle egg = gpAPIGameObj->Copy(templ, nullptr, init, 0);
    if (egg == kInvalidGameObjHandle) return;
    // Upright default axes, in case the position query leaves its outputs untouched.
    BXVector3 side, up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &front, &pos);
    // Each egg gets its own random heading. The fixed number used without the utility API maps to
    // a heading of nearly 0, so the egg goes forward.
    const BXVector3 dir = EggDirection(front, up, EggHeading(gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 16384u));
    const BXVector3 at = pos + up * kEggLift;
    const BUVector3 worldUp(0.0f, 1.0f, 0.0f);
    // The egg is placed and aimed before the launch message, because the launch data is left at
    // its defaults and carries no direction from here.
    gpAPIGameObj->SetPosAt(egg, nullptr, &worldUp, &dir, &at);
    SimpleProjectileData launch;
    gpAPILogic->SendMessage(egg, nullptr, kMsg_LaunchProjectile, &launch);
    if (mhPatrolZone != kInvalidGameObjHandle) {
        // Zones are passed on by name CRC instead of by handle, and only those the mother actually
        // has are sent.
        uint32_t zone = gpAPIGameObj->GetGameObjCRC(mhPatrolZone, nullptr);
        gpAPILogic->SendMessage(egg, nullptr, kMsg_EggPatrolZone, &zone);
    }
    if (mhAttackZoneOuter != kInvalidGameObjHandle) {
        uint32_t zone = gpAPIGameObj->GetGameObjCRC(mhAttackZoneOuter, nullptr);
        gpAPILogic->SendMessage(egg, nullptr, kMsg_EggCombatZone, &zone);
    }
    // The egg receives the mother's generation plus one, saturating at 255. This is what makes the
    // counters shrink down a line of descendants: a mother of generation 0 sends 1.
    uint32_t generation = EnemyCreature::NextGeneration(mucGeneration);
    gpAPILogic->SendMessage(egg, nullptr, kMsg_EggGeneration, &generation);
    ++muiEggsLaid;
    VK_LOG("enemy", "F%u %s egg %u dir %.3f %.3f %.3f", camlog::Frame(), LogName(), muiEggsLaid, dir.x, dir.y, dir.z);
}

void EnemyCreatureMother::ExitMotherEvo3150SpawnChild(uint32_t) { StopEggFX(); }

void EnemyCreatureMother::ExitMotherEvo3150_PATROL_SpawnChild(uint32_t) {
    StopEggFX();
    // The shared update finishes by asking for combat idle, which is changed to patrol idle here.
    // Other successors, such as a hurt state, are left alone.
    if (GetNextState(kMainLayer) == kState_CombatIdle) SetNextState(kState_PatrolIdle, kMainLayer);
}

// ---- Grow child ----

void EnemyCreatureMother::EnterMother_GrowChild(uint32_t) {
    if (mucGrowCounter == 0) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    // Spent on entry, so an interrupted growth still uses up one of the allowance.
    --mucGrowCounter;
    PlayEntry(kAnimGrow);
    const GameObjHandle fx = FXTemplate(EnemyCreatureMotherParams::kFX_Grow);
    if (fx != kInvalidGameObjHandle) {
        // Stored in the same slot as the egg-laying effect, which is why leaving this state calls
        // StopEggFX.
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwnObject, nullptr, fx, smEnemyCreatureMotherParams.auiWords5To11[2], nullptr, nullptr,
                                                   nullptr, false, false, &mEggFX);
    }
}

void EnemyCreatureMother::UpdateMother_GrowChild(float) {
    if (EntryCompleted(kAnimGrow)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyCreatureMother::ExitMother_GrowChild(uint32_t) { StopEggFX(); }

// ---- Stun attack and electric aura (reached only by a caller that sets them) ----

void EnemyCreatureMother::EnterMother_StunAttack(uint32_t) {
    PlayEntry(kAnimStunA);
    QueuedAnimSet q;
    q.uiSet = kAnimStunB;  // the entry first, as the cue's end replays it
    q.uiIndex = 24;
    q.fBlend = 0.2f;
    q.ucTransition = 2;
    SetNextPlayAnimSet(q);
    // Uses the same hit definition and hit effect as the leap.
    InstallAttack(1, EnemyCreatureMotherParams::kFX_LeapHit);
}

void EnemyCreatureMother::UpdateMother_StunAttack(float) {
    if (EntryCompleted(kAnimStunB)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyCreatureMother::EnterMotherElectricAura(uint32_t) {
    PlayEntry(kAnimAuraA);
    mfStateTimer = 0.0f;
    mucMotherFlags &= uint8_t(~kFlag_Airborne);
    // Remembers where the path leads. The update compares the target's position with it to decide
    // when a new path is needed.
    mvAuraGoal = mKnowledgeBank.mvTargetPos;
    AIPathRequest r;
    r.fMaxCost = 20.0f;
    r.fProbeAbove = 2.0f;
    GetPath(mvAuraGoal, r);
    mMove.SetLookZone(3.1415927f, 6.2831855f);
    mMove.SetLookMaxSpeed(21.99f, 31.4159f);
    mpPathfinding->SetLookAhead(0.5f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 7);
    const GameObjHandle fx = FXTemplate(EnemyCreatureMotherParams::kFX_Aura);
    if (fx != kInvalidGameObjHandle) {
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwnObject, nullptr, fx, smEnemyCreatureMotherParams.auiWords1To3[0], nullptr, nullptr,
                                                   nullptr, false, false, &mAuraFX);
    }
    mKnowledgeBank.mucLastHitOutcome = 0;
    muiStep = 0;
}

void EnemyCreatureMother::UpdateMotherElectricAura(float dt) {
    // Three entries play in order as steps 0 to 2, and step 3 begins when the last one ends.
    // Everything below the step test, including the timer, the hit and the chase, waits for step
    // 3.
    if (muiStep == 0 && EntryCompleted(kAnimAuraA)) {
        muiStep = 1;
        PlayEntry(kAnimAuraB, 17);
    } else if (muiStep == 1 && EntryCompleted(kAnimAuraB)) {
        muiStep = 2;
        PlayEntry(kAnimAuraC);
        mfStateTimer = 0.0f;
    } else if (muiStep == 2 && EntryCompleted(kAnimAuraC)) {
        muiStep = 3;
        mucMotherFlags |= kFlag_Airborne;  // the aura phase
    }
    if (muiStep != 3) return;
    mfStateTimer += dt;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetMaterialColor(kGameObjHandle_Self, nullptr, BUVector4(0.0f, 1.0f, 0.0f, 0.8f));
    const GameObjHandle target = enemymother::TargetOf(mKnowledgeBank);
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Starts at 0, so a target that does not answer the message is treated as open to the hit.
        // A non-zero answer ends the aura.
        uint8_t immune = 0;
        gpAPILogic->SendMessage(target, nullptr, kMsg_IsElectricGrabbed, &immune);
        if (immune != 0) {
            SetNextState(kState_CombatIdle, kMainLayer);
            return;
        }
        const HitDefinition& def = mMotherParams.aAttacks[1];
        // The aura hits by distance instead of by contact, using the area radius of attack 1. The
        // hit data is built here and posted to the target, then the target is recorded in the hit
        // helper and the state ends.
        if (mKnowledgeBank.mfTargetDistance < def.fAreaRadius && !mHitHelper.WasHit(target)) {
            HitData h;
            h.uiType = def.uiType;
            h.uiEffect = def.uiSubtype;
            h.uiWord = def.uiSubtypeParam;
            h.fForce = def.fForce;
            h.iDamage = int32_t(def.uiDamage);
            h.hAttacker = mhOwnObject;
            gpAPILogic->PostMessage(target, nullptr, kMsg_HitData, &h, HitData::kWireSize, kPostQueue_Auto);
            mHitHelper.AddHit(target);
            SetNextState(kState_CombatIdle, kMainLayer);
            return;
        }
    }
    // The time limit applies to the chase alone, because the timer restarts at 0 when the third
    // entry begins and advances only in step 3.
    if (mfStateTimer >= kAuraSeconds) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    // Waits while a path request is still queued, so no second request is made before the first is
    // answered.
    if (mPathModule.mModule.mucState == PathfindingModule::kState_Queued) return;
    // Requests a new path once the target is more than 1 unit from the last goal. The squared
    // length is compared, which avoids a square root.
    if ((mKnowledgeBank.mvTargetPos - mvAuraGoal).SquaredLength() > 1.0f) {
        mvAuraGoal = mKnowledgeBank.mvTargetPos;
        AIPathRequest r;
        GetPath(mvAuraGoal, r);
        return;
    }
    if (mPathModule.mModule.mucState == PathfindingModule::kState_NoPath) {
        // Without a path the creature stays in place with its waiting animation until the target
        // moves or the time runs out. Testing what is playing keeps the animation from restarting
        // in every update.
        if (!IsCurrentPlayingAnimSet(kAnimWait, 0)) PlayEntry(kAnimWait, 1);
        return;
    }
    if (!IsCurrentPlayingAnimSet(kAnimRun, 0)) PlayEntry(kAnimRun, 1);
    const uint32_t status = UpdateAdvanceInPath(dt, true, nullptr);
    // Statuses 0, 4 and 5 end the aura. The special status instead goes to the handler for special
    // path actions, and the chase continues.
    if (status == 0 || status == 4 || status == 5) SetNextState(kState_CombatIdle, kMainLayer);
    if (status == PathfindingModule::kStatus_Special) HandlePathAdvanceSpecialAction();
}

void EnemyCreatureMother::ExitMotherElectricAura(uint32_t) {
    mHitHelper.muiBlockTypeMask = 0;
    mHitHelper.musBlockSubtypeMask = 0;
    const GameObjHandle fx = mAuraFX.Get();
    if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
        gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mAuraFX.Forget();
    // Takes back the tint that the update applies in every frame of the last phase; without this
    // the colour would remain after the aura.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetMaterialColor(kGameObjHandle_Self, nullptr, BUVector4(0.0f, 0.0f, 0.0f, 0.0f));
}

GL_LOGIC_FACTORY(EnemyCreatureMother)
