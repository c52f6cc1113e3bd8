// The creature enemy class: its frame shared by the hatchling and the infant states.
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemycreature {

constexpr uint32_t kMsgAnimEvent = 6;
constexpr uint32_t kDamperGroup = 18;
constexpr float kDamperValue = 0.25f;
constexpr uint32_t kNoPauseGroup = 28;
constexpr uint32_t kAIGroupId = 14;
constexpr uint32_t kRayMask = 0x2000001u;
// The ray starts 0.5 above the creature and runs 2.0 down, so it finds ground up to 1.5 below the
// spawn position.
constexpr float kLandingRayLift = 0.5f, kLandingRayLength = 2.0f;

// One hit on the hero per second across every creature.
bool sbHeroHitLatch = false;

// Runs while the constructor's base arguments are evaluated, before any member exists, so it may
// touch static data only.
const BaseEnemyParams* NamedParams() {
    camlog::AddKnownName("EnemyCreature");
    return &EnemyCreature::smEnemyCreatureParams;
}

// Unsigned angle in radians. A vector of nearly no length gives 0, so callers see it as pointing
// the same way.
float Angle(const BXVector3& a, const BXVector3& b) {
    const float l = std::sqrt(a.SquaredLength() * b.SquaredLength());
    if (!(l > 1e-12f)) return 0.0f;
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / l;
    // Rounding can push the cosine slightly past 1, where acos would return NaN; the clamp
    // prevents that.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

}  // namespace enemycreature

// Placeholder values that stand until FillCreatureParams writes the real bone and primitive
// indices. The words it does not write keep what is set here.
BaseEnemyParams EnemyCreature::StartupParams() {
    BaseEnemyParams p;
    p.uiBodyPrimCRC = 0xFFFFFFFFu;
    p.auiWords1To3[0] = 255;
    p.auiWords1To3[1] = 0xFFFFFFFFu;
    p.auiWords1To3[2] = 1;
    p.uiEyeBoneCRC = 255;
    for (uint32_t& w : p.auiWords5To11) w = 255;
    p.auiWords5To11[5] = 0xFFFFFFFFu;
    p.auiWords5To11[6] = 0xFFFFFFFFu;
    p.uiTargetBoneCRC = 255;
    p.fMass = 0.0f;
    return p;
}

// One table for the whole class: the constructor passes its address to the base, and each
// InitParams call overwrites its indices for all creatures.
BaseEnemyParams EnemyCreature::smEnemyCreatureParams = EnemyCreature::StartupParams();

GameObjHandle EnemyCreature::FindTyped(uint32_t type, uint32_t crc) {
    if (gpAPIGameObj == nullptr || crc == 0xFFFFFFFFu) return kInvalidGameObjHandle;
    // The name lookup does not check the type: an object of another type is no match.
    const GameObjHandle h = gpAPIGameObj->FindGameObjFromCRC(type, crc);
    // Callers therefore need just one test, against the invalid handle, for a missing name and for
    // a wrong type alike.
    return h != kInvalidGameObjHandle && gpAPIGameObj->GetType(h, nullptr) == type ? h : kInvalidGameObjHandle;
}

// Reads ten consecutive words from off. Absent data returns false and leaves *out untouched,
// whereas a single unreadable word falls back to the default beside it.
bool EnemyCreature::ReadHitDefinition(const void* block, uint32_t off, HitDefinition* out) {
    const trigger::Block b(block);
    if (!b.Present() || !b.Has(off, EnemyCreatureParams::kAttackBytes)) return false;
    out->uiType = b.U32(off + 0, 2);
    out->uiSubtype = b.U32(off + 4, 1);
    out->fForce = b.F32(off + 8, 1.0f);
    out->uiSubtypeParam = b.U32(off + 12, 0);
    out->uiDamage = b.U32(off + 16, 0);
    out->fAreaStartRadius = b.F32(off + 20, 0.0f);
    out->fAreaRadius = b.F32(off + 24, 0.0f);
    out->fAreaDuration = b.F32(off + 28, 0.0f);
    out->uiAreaMaxDamage = b.U32(off + 32, 0);
    out->uiAreaIgnoredGroupId = b.U32(off + 36, 0);
    return true;
}

EnemyCreatureParams EnemyCreatureParams::Read(const void* data) {
    EnemyCreatureParams p;
    const trigger::Block b(data);
    // Without a block the defaults of the struct stand.
    if (!b.Present()) return p;
    p.bStartPerched = b.U32(kOffStartPerched, 0) != 0;
    p.uiPerchSearch = b.U32(kOffPerchSearch, 0);
    p.uiMutationSpawnerCRC = b.U32(kOffMutationSpawner, 0xFFFFFFFFu);
    // The attacks lie back to back, so attack 2 starts at kOffAttacks + 2 * kAttackBytes.
    // abHasAttack records which of them were really in the block.
    for (uint32_t i = 0; i < kAttackCount; ++i) p.abHasAttack[i] = EnemyCreature::ReadHitDefinition(data, kOffAttacks + i * kAttackBytes, &p.aAttacks[i]);
    for (uint32_t i = 0; i < kFX_Count; ++i) p.auiFX[i] = b.U32(kOffFX + i * 4, 0xFFFFFFFFu);
    return p;
}

EnemyCreature::EnemyCreature(void* paramBlock) : BaseEnemy(enemycreature::NamedParams(), kStateCount, paramBlock) {
    mvRunGoal = BXVector3(0.0f, 0.0f, 0.0f);
    mvLaserAimPoint = BXVector3(0.0f, 0.0f, 0.0f);
    mCreatureParams = EnemyCreatureParams::Read(paramBlock);
    // Templates skip Construct, and the destructor makes the same test, so Destruct never works on
    // handles that were not set up.
    if (!IsTemplate()) Construct();
}

void EnemyCreature::Construct() {
    mhLaserBeam = mhLaserFXStart = mhLaserFXEnd = mhFurtherFX = mhPerchPoint = kInvalidGameObjHandle;
    mhTeleportTimer = 0xFFFFFFFFu;
    // The creature starts out ready to teleport; later it is the perch timer in HandleTimer that
    // sets this flag again.
    mucCreatureFlags = kFlag_TeleportReady;
    mucGeneration = 0;
    ConstructClassInfant();
    ConstructClassHatchling();
    // The mutate state belongs to both kinds of creature, so it is registered here and not in
    // either of the class set-ups.
    SetStateFn(kState_Mutate, UpdateFn(&EnemyCreature::UpdateMutate), StateFn(&EnemyCreature::EnterMutate),
               StateFn(&EnemyCreature::ExitMutate));
}

EnemyCreature::~EnemyCreature() {
    if (!IsTemplate()) Destruct();
}

// Posts a deactivate to a live effect and forgets the handle in every case, so a second call does
// nothing.
void EnemyCreature::StopFX(GameObjHandle* h) {
    if (*h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(*h, nullptr)) {
        gpAPILogic->PostMessage(*h, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    *h = kInvalidGameObjHandle;
}

void EnemyCreature::Destruct() {
    StopFX(&mhLaserFXStart);
    StopFX(&mhLaserFXEnd);
    StopFX(&mhFurtherFX);
    if (IsHatchling()) UnInitClassHatchling();
}

void EnemyCreature::InitShadowAndOpacity() {
    if (gpAPI3dObj != nullptr) {
        Shadow3dObjParams shadow;
        gpAPI3dObj->Shadow3dObjParamsGet(kGameObjHandle_Self, nullptr, shadow);
        // Only words left at zero get a default; values already set on the object are kept.
        if (shadow.afWordsH[4] == 0.0f) shadow.afWordsH[4] = 2.0f;
        if (shadow.afWordsH[5] == 0.0f) shadow.afWordsH[5] = 5.0f;
        shadow.bCasts = 1;
        gpAPI3dObj->Shadow3dObjParamsSet(kGameObjHandle_Self, nullptr, shadow);
    }
    // Full opacity with a duration of 0, so there is no fade.
    if (gpAPIGameObj != nullptr) OpacityManager::ChangeObjectOpacity(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr), 1.0f, 0.0f, false, false);
}

void EnemyCreature::FillCreatureParams(BaseEnemyParams& p) {
    // Both APIs are needed, as the lambdas below use them unchecked. If one is missing the table
    // stays as it was.
    if (gpAPIPhysic == nullptr || gpAPI3dObj == nullptr) return;
    // A result of -1 becomes 0xFFFFFFFF in the unsigned word, the same value StartupParams uses
    // for these primitives.
    auto prim = [](uint32_t crc) { return uint32_t(gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc)); };
    auto bone = [](uint32_t crc) { return gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc); };
    // The body primitive stays a CRC: the AI base looks it up on each copy.
    p.uiBodyPrimCRC = kBodyPrimCRC;
    p.auiWords1To3[0] = bone(kBone2CRC);
    p.uiEyeBoneCRC = bone(kEyeBoneCRC);
    p.auiWords5To11[0] = bone(kEyeBoneCRC);
    p.auiWords5To11[5] = prim(kAttackPrimACRC);
    p.auiWords5To11[6] = prim(kAttackPrimBCRC);
    p.uiTargetBoneCRC = bone(kTargetBoneCRC);
    p.fMass = kBodyMass;
}

void EnemyCreature::InitParams() {
    InitShadowAndOpacity();
    // The indices are looked up on this object but stored in the shared table, so they hold for
    // the others only if their models have the same bones and primitives.
    FillCreatureParams(smEnemyCreatureParams);
}

void EnemyCreature::InitAnimList() { mphAnimList = AnimationModule::Init(mKnowledgeBank.meEnemyClass, &muiAnimCount, LogName()); }

void EnemyCreature::InitClassSpecific() {
    // The defaults have to come first: UpdateHatclingState later replaces single entries of this
    // table, and filling it afterwards would undo them.
    EnemyHuman::DefaultOrderStates(CombatOrderStates);
    if (IsHatchling()) InitClassHatchling();
}

// Rewrites the order table so that one order number leads to the state that fits the creature's
// place. Slots 3 and 10 swap places: from the perch they lead to the ground, from the ground to a
// perch. HandlePreHit relies on slots 3 and 7, so the perched bit and the table must change
// together.
void EnemyCreature::UpdateHatclingState(bool perched) {
    if (perched) {
        mKnowledgeBank.muiCharacterFlags |= kPerchedBit;
        CombatOrderStates[3] = kState_Hatchling_PerchedToGround;
        CombatOrderStates[7] = kState_Hatchling_RangePerchFire;
        CombatOrderStates[8] = kState_Hatchling_RangePerchFire;
        CombatOrderStates[10] = kState_Hatchling_PerchedToGround;
    } else {
        mKnowledgeBank.muiCharacterFlags &= ~kPerchedBit;
        CombatOrderStates[3] = kState_Hatchling_Perched;
        CombatOrderStates[7] = kState_Hatchling_RangeGroundFire;
        // On the ground slot 8 is the fist attack, while on the perch both 7 and 8 fire.
        CombatOrderStates[8] = kState_InfantEvo3150_FistAttack;
        CombatOrderStates[10] = kState_Hatchling_Perched;
    }
    CombatOrderStates[9] = kState_Mutate;
    SetTargetingPriority(perched ? 4 : 3);
}

// ---- Rules ----

float EnemyCreature::LaserAimSpeed(float d) {
    // Speed rises linearly between the two zone distances and is constant outside them; halfway
    // between them it is the mean of both speeds. The negated test sends a NaN distance to the
    // minimum speed.
    if (!(d >= skfMinMoveZone)) return skfMinMoveSpeed;
    if (d >= skfMaxMoveZone) return skfMaxMoveSpeed;
    const float t = (d - skfMinMoveZone) / (skfMaxMoveZone - skfMinMoveZone);
    return skfMinMoveSpeed + t * (skfMaxMoveSpeed - skfMinMoveSpeed);
}

// Moves the aim point toward the target at a speed that grows with the distance, so the beam
// trails a moving target instead of sticking to it.
BXVector3 EnemyCreature::StepLaserAim(const BXVector3& aim, const BXVector3& target, float dt) {
    const BXVector3 delta = target - aim;
    const float d = std::sqrt(delta.SquaredLength());
    // Within 0.1 units the aim rests. Bad distances and time steps of zero or less also leave it
    // where it is.
    if (!(d > 0.1f) || !std::isfinite(d) || !(dt > 0.0f)) return aim;
    // Capped at the distance to avoid overshoot: with 0.2 left and a step of 0.3, the aim lands
    // exactly on the target.
    const float step = std::fmin(LaserAimSpeed(d) * dt, d);
    return aim + delta * (step / d);
}

// Tries the line from start to aim, then the front vector, and at last world +Z.
BXVector3 EnemyCreature::BeamDirection(const BXVector3& start, const BXVector3& aim, const BXVector3& front) {
    const BXVector3 d = aim - start;
    const float l = std::sqrt(d.SquaredLength());
    if (l > 1e-6f && std::isfinite(l)) return d * (1.0f / l);
    // Coincident points: the creature's front instead of a direction of no length.
    const float fl = std::sqrt(front.SquaredLength());
    return fl > 1e-6f ? front * (1.0f / fl) : BXVector3(0.0f, 0.0f, 1.0f);
}

BXVector3 EnemyCreature::BeamEnd(const BXVector3& aim, const BXVector3& dir, float stateTimer) {
    // The end lies kLaserLength beyond the aim point, not beyond the muzzle, so the beam passes
    // through what it aims at.
    BXVector3 end = aim + dir * kLaserLength;
    // The horizontal perpendicular: up x dir.
    BXVector3 side(dir.z, 0.0f, -dir.x);
    const float sl = std::sqrt(side.SquaredLength());
    // The sideways drift grows with time, 0.5 units after 3 seconds. Dividing by sl normalises
    // side, and a vertical beam, which has no horizontal side, skips the drift.
    if (sl > 1e-6f) end = end + side * (std::fmax(0.0f, stateTimer / 6.0f) / sl);
    // A vertical sway of at most 0.25 either way, starting at +0.25 when the timer is 0.
    end.y += std::cos(2.0f * stateTimer) * 0.25f;
    return end;
}

bool EnemyCreature::TakeLaserHit(float* cooldown) {
    // The cooldown must be below zero; exactly 0 still refuses. A granted hit restarts the period
    // at once, so the caller must apply it.
    if (!(*cooldown < 0.0f)) return false;
    *cooldown = kLaserHitPeriod;
    return true;
}

bool EnemyCreature::LaserTick(float* cooldown, float* timeLeft, float dt) {
    *cooldown -= dt;
    *timeLeft -= dt;
    // False once the firing time is used up. The cooldown may run far below zero meanwhile, which
    // just means that the next contact can hit immediately.
    return *timeLeft > 0.0f;
}

bool EnemyCreature::LaserTooSteep(const BXVector3& pos, const BXVector3& end) {
    // Pitch is measured as the angle between the beam and its own horizontal projection, so up and
    // down count alike.
    const BXVector3 v = end - pos;
    const BXVector3 flat(v.x, 0.0f, v.z);
    // With no horizontal part there is no projection to compare: a vertical beam is too steep, one
    // of no length is not.
    if (!(flat.SquaredLength() > 1e-12f)) return v.SquaredLength() > 1e-12f;  // straight up or down
    return enemycreature::Angle(v, flat) > kLaserMaxPitch;
}

float EnemyCreature::LungeScale(float distance, float stop, float displacement, float max) {
    // Factor that stretches a lunge so it ends at the stop distance: distance 5, stop 1 and
    // displacement 2 give about 2. Already inside the stop distance the result is negative and
    // becomes 0. The small addend keeps a displacement of 0 from dividing by zero; the large
    // quotient is then cut to max.
    const float s = (distance - stop) / (displacement + 0.000001f);
    if (!std::isfinite(s)) return s > 0.0f ? max : 0.0f;
    return std::fmin(max, std::fmax(0.0f, s));
}

bool EnemyCreature::FacingAlike(const BXVector3& a, const BXVector3& b) { return enemycreature::Angle(a, b) < kFacingIgnoreAngle; }

// Hit filter that InstallAttack puts into the hit helper. Hits on anything but the hero pass with
// true; a hit on the hero passes only while the shared latch is open, and closes it.
bool EnemyCreature::Infant_HitHeroOncePerSecond(HitHelper_CallBackData* info, HitData& hit) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (info == nullptr || hero == kInvalidGameObjHandle || info->hHitObject != hero) return true;
    if (enemycreature::sbHeroHitLatch) return false;
    enemycreature::sbHeroHitLatch = true;
    const GameObjHandle attacker = hit.hAttacker != kInvalidGameObjHandle ? hit.hAttacker : info->hOwner;
    // The latch is opened again by ClearHeroHitLatch when this timer reaches HandleTimer.
    if (gpAPIGameObj != nullptr && attacker != kInvalidGameObjHandle) gpAPIGameObj->TimerSingleShot(attacker, nullptr, kTimer_HeroLatch, 1.0f, true);
    return true;
}

void EnemyCreature::ClearHeroHitLatch() { enemycreature::sbHeroHitLatch = false; }
bool EnemyCreature::HeroHitLatched() { return enemycreature::sbHeroHitLatch; }

// ---- Messages ----

int32_t EnemyCreature::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // An unknown size counts as large enough, so for such messages only the null test protects the
    // reads and writes below.
    auto fits = [&](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    switch (message) {
        case kMsg_GetPerchObject:
            // The answer is written into the sender's buffer. Without a perch the buffer stays as
            // the sender filled it, though the message still counts as handled.
            if (mhPerchPoint != kInvalidGameObjHandle && fits(4)) std::memcpy(data, &mhPerchPoint, 4);
            return 1;
        case kMsg_ForwardAnimEvent:
            if (fits(sizeof(RedirectionMessageData))) HandleRedirectionMessage(*static_cast<const RedirectionMessageData*>(data));
            break;
        case kMsg_WebStrikeEnded:
        case kMsg_WebStrikeInterrupted:
            // A creature that owns a perch point teleports once the web strike is over, and the
            // base does not see the message. Without one the base deals with it.
            if (mhPerchPoint != kInvalidGameObjHandle) {
                SetNextState(kState_Teleport, kMainLayer);
                return 0;
            }
            break;
        case enemycreature::kMsgAnimEvent:
            HandleAnimEventCreature(data);
            break;
        case kMsg_PSDamperUpdate:
            if (fits(sizeof(PSDamper_Update_MsgData)) && gpAPIGameObj != nullptr) {
                PSDamper_Update_MsgData* m = static_cast<PSDamper_Update_MsgData*>(data);
                // The pair comes in either order, so the partner is whichever object is not this
                // one.
                const GameObjHandle other = m->hObjA != mhOwnObject ? m->hObjA : m->hObjB;
                if (other != kInvalidGameObjHandle && gpAPIGameObj->GetGroupId(other, nullptr) == enemycreature::kDamperGroup) {
                    m->ucAct = 1;
                    m->fDampingFactor = enemycreature::kDamperValue;
                }
            }
            break;
        case kMsg_CanBeGrabbed:
            // Creatures refuse to be grabbed, and returning here keeps the base from answering
            // otherwise.
            if (fits(1)) *static_cast<uint8_t*>(data) = 0;
            return 1;
        default:
            break;
    }
    // Cases that end in break, such as the animation event and the damper, are handled here and
    // then still reach the base.
    return BaseEnemy::HandleMessage(message, data);
}

// Returns true when the event is the effect kind, even if no effect could start. It is static with
// the AI passed in, so it depends on no creature member.
bool EnemyCreature::AnimEventStartsFX(BaseAI& self, const void* data, GameObjHandle fx, uint32_t boneCrc) {
    if (data == nullptr) return false;
    // Copied out instead of cast, so the payload needs no particular alignment; the second word is
    // the event kind.
    uint32_t words[2] = {0, 0};
    std::memcpy(words, data, sizeof words);
    if (words[1] != kAnimEventFX) return false;
    if (fx == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return true;
    // No bone CRC means no bone search, and the effect is started with kNoBone.
    const uint32_t bone = boneCrc != 0xFFFFFFFFu ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCrc) : kNoBone;
    FXUtil::StartFxEventParentAtBoneThreadSafe(self.mhOwnObject, nullptr, fx, bone, nullptr, nullptr, nullptr, false, false, nullptr);
    return true;
}

bool EnemyCreature::HandleAnimEventCreature(const void* data) {
    return AnimEventStartsFX(*this, data, FXTemplate(EnemyCreatureParams::kFX_AnimEvent),
                             mCreatureParams.auiFX[EnemyCreatureParams::kFX_AnimEventBone]);
}

// Filters one contact of the attack primitives and hands real hits to the hit helper. Every path
// returns false, so the result says nothing about whether a hit was made.
bool EnemyCreature::JudgeAttackContact(BaseAI& self, const void* data, uint32_t bodyPrimCRC) {
    if (data == nullptr || gpAPIGameObj == nullptr) return false;
    const PhysicPrimCollision_MsgData* c = static_cast<const PhysicPrimCollision_MsgData*>(data);
    // Another AI that faces nearly the same way is let off, as with two enemies side by side
    // attacking the same target. One facing the attacker can still be hit.
    if (gpAPIGameObj->GetGroupId(c->hOther, nullptr) == enemycreature::kAIGroupId) {
        BXVector3 s, u, otherAt(0.0f, 0.0f, 1.0f), p;
        gpAPIGameObj->GetPos(c->hOther, nullptr, &s, &u, &otherAt, &p);
        if (FacingAlike(self.OwnForward(), otherAt)) return false;
    }
    // Contacts made by the creature's own body primitive are mere touching, not a blow.
    if (gpAPIPhysic != nullptr && int32_t(c->uiOwnPrimitiveId) == gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, bodyPrimCRC)) {
        return false;
    }
    if ((gpAPIGameObj->GetGroupMask(c->hOther, nullptr) & kHittableGroup) == 0) return false;
    // An attack can touch the same object in many frames; WasHit limits it to one hit.
    if (!self.mHitHelper.WasHit(c->hOther)) self.mHitHelper.OnCollisionHit(c);
    return false;
}

bool EnemyCreature::HandlePhysicPrimCol(const void* data) {
    // (Reached from the base's contact message.) Thrown contacts first, then the attack's.
    BaseEnemy::HandlePhysicPrimCol(data);
    // The body primitive is passed as a CRC because JudgeAttackContact looks up its index on this
    // object.
    return JudgeAttackContact(*this, data, smEnemyCreatureParams.uiBodyPrimCRC);
}

void EnemyCreature::HandlePreHit(const PreHitDefinition& def, HitDataResult& result) {
    if (IsHatchling()) {
        // This hit does no more than drive a living hatchling off its perch: it is marked absorbed
        // and the base is skipped. Slot 3 leads to the ground here, as UpdateHatclingState filled
        // it for the perched case.
        if (def.auiWords[1] == kPreHitLeavePerch && Perched() && mKnowledgeBank.muiHealth > 0) {
            result.ucCode = kOutcome_Absorbed;
            SetNextState(CombatOrderStates[3], kMainLayer);
            return;
        }
        // Slot 7 holds the fire state for perch or ground, so one test covers both. Only a flag is
        // raised, and the hit goes on to the base.
        if (def.uiMove == kMoveBlocksLaser && GetCurrentState(kMainLayer) == CombatOrderStates[7]) {
            mucCreatureFlags |= kFlag_LaserBlocked;
            VK_LOG("enemy", "F%u %s laser blocked", camlog::Frame(), LogName());
        }
    }
    BaseAI::HandlePreHit(def, result);
}

void EnemyCreature::ChooseNextHurtState(const HitData& hit) {
    if (IsHatchling() && Perched()) {
        // A perched hatchling is knocked back gently and keeps its perch.
        mKnowledgeBank.mfLastHitForce = 0.5f;
        SetNextHurtState(kState_CombatHurtKnockBack, kMainLayer);
        return;
    }
    BaseEnemy::ChooseNextHurtState(hit);
}

void EnemyCreature::DeactivateAttackCol() {
    // The base clears both attack primitives; the class's further primitive word stays -1, so
    // there is nothing more to switch off.
    BaseEnemy::DeactivateAttackCol();
}

bool EnemyCreature::CanStickOnFloor() const {
    const uint32_t state = GetCurrentState(kMainLayer);
    // State numbers below kFirstClassState belong to the base, which decides for them.
    if (state < kFirstClassState) return BaseEnemy::CanStickOnFloor();
    return false;  // no creature state sticks to the floor
}

bool EnemyCreature::CanPause() const {
    const GameObjHandle target = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    // This test comes first, so such a target prevents the pause in every state, including those
    // allowed below.
    if (target != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->GetGroupId(target, nullptr) == enemycreature::kNoPauseGroup) {
        return false;
    }
    const uint32_t state = GetCurrentState(kMainLayer);
    // Relies on the order of the state numbers: a state added between these two ends becomes
    // pausable without further code.
    if (state >= kFirstClassState && state <= kState_InfantEvo3150_PreExplode) return true;
    return BaseEnemy::CanPause();
}

void EnemyCreature::PreUpdateActive(float dt) {
    // Health goes first so that the base's update already works with this frame's value.
    mKnowledgeBank.UpdateHealth(dt);
    BaseEnemy::PreUpdateActive(dt);
}

bool EnemyCreature::CheckGoToCombatMove() {
    // A hatchling moves into combat only with an objective set and off its perch; other creatures
    // follow the base rule alone.
    if (IsHatchling() && (mKnowledgeBank.mbObjectiveSet == 0 || Perched())) return false;
    return BaseEnemy::CheckGoToCombatMove();
}

void EnemyCreature::EnterAwaitingOrder(uint32_t from) { BaseEnemy::EnterAwaitingOrder(from); }

void EnemyCreature::PlayRandomIdleAnimation() {
    const GameObjHandle target = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    // Idle variations are played only while the target is the object the player controls.
    if (target != kInvalidGameObjHandle && target == PlayerData::GetObjControlled()) BaseEnemy::PlayRandomIdleAnimation();
}

// Treats an animation end reported by the hero as the creature's own, so states waiting for a
// shared animation can finish. Other senders and message numbers are dropped, and pData must point
// to an AnimCueEnd_MsgData.
void EnemyCreature::RedirectFromHero(BaseAI& self, const RedirectionMessageData& data) {
    if (data.hFrom != PlayerData::GetObjControlled() || data.uiMessage != 0 || data.pData == nullptr) return;
    self.HandleAnimEnd(static_cast<AnimCueEnd_MsgData*>(data.pData));
}

void EnemyCreature::HandleRedirectionMessage(const RedirectionMessageData& data) { RedirectFromHero(*this, data); }

void EnemyCreature::HandlePSRedirectorUpdate(const void*) {
    // The contact points are read and left alone: the enemy's own redirector reaction is off.
}

// The first two timers are used up here and return 3. The perch timer only sets its flag and then
// goes on to the base.
int32_t EnemyCreature::HandleTimer(uint32_t id) {
    switch (id) {
        case kTimer_Explode:
            TriggerExplode();
            return 3;
        case kTimer_HeroLatch:
            ClearHeroHitLatch();
            return 3;
        case kTimer_Perch:
            mucCreatureFlags |= kFlag_TeleportReady;
            break;
        default:
            break;
    }
    return BaseEnemy::HandleTimer(id);
}

// ---- Spawn, mutation and explosion ----

GameObjHandle EnemyCreature::FXTemplate(uint32_t which) const {
    const uint32_t crc = mCreatureParams.auiFX[which];
    // An unset effect word yields the invalid handle, which callers use to skip the effect.
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kFxObjectType, crc);
}

void EnemyCreature::SendBlockActions(uint32_t offset) {
    const trigger::Block block(mpEnemyParamBlock);
    block.SendList(offset);
}

void EnemyCreature::Spawn(const SpawnData& data) {
    // The base runs first; the generation and creator stored next are what SpawnOtherEnemy hands
    // on when this creature mutates.
    BaseEnemy::Spawn(data);
    mucGeneration = data.ucGeneration;
    mhCreatorHandle = data.hSpawner;
    const GameObjHandle landing = FXTemplate(EnemyCreatureParams::kFX_Landing);
    if (landing != kInvalidGameObjHandle && gpAPIPhysic != nullptr) {
        PSRayIntersectionIn in;
        PSRayIntersectionOut out;
        const BXVector3 pos = OwnPos();
        in.vOrigin = BUVector3(pos.x, pos.y + enemycreature::kLandingRayLift, pos.z);
        in.vDelta = BUVector3(0.0f, -enemycreature::kLandingRayLength, 0.0f);
        in.uiEnvMask = enemycreature::kRayMask;
        in.uiObjMask = enemycreature::kRayMask;
        // The ray starts within the creature's own space, so without this it could report the
        // creature itself as ground.
        in.hIgnored = mhOwnObject;
        if (gpAPIPhysic->RayIntersect(in, out) != 0) {
            const BUVector3 up(0.0f, 1.0f, 0.0f);
            FXUtil::StartFxEventPosInWorldThreadSafe(landing, &out.vPoint, &up, nullptr, false, false, nullptr);
        }
    }
    if (mCreatureParams.bStartPerched) {
        EnemyUtil::BestPerchPointParams q;
        // The same value serves as radius and height scale: search mode 0 looks within 10 units,
        // any other mode only within 0.2, in effect a perch at the spawn point.
        const float scale = mCreatureParams.uiPerchSearch == 0 ? 10.0f : 0.2f;
        q.fSearchRadius = scale;
        q.fHeightNormaliser = scale;
        q.fMinDistance = 0.0f;
        q.hTarget = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
        q.ucCentreOnSelf = 1;
        const GameObjHandle perch = EnemyUtil::GetBestPerchPoint(q, kInvalidGameObjHandle);
        if (perch != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            mhPerchPoint = perch;
            BXVector3 s, u, a, p(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(perch, nullptr, &s, &u, &a, &p);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
            SetNextState(kState_Hatchling_Perched, kMainLayer);
            GameObjHandle self = mhOwnObject;
            // Tells the perch who occupies it, after the creature has been placed there and its
            // perched state requested. If no perch is found, it simply stays where it spawned.
            if (gpAPILogic != nullptr) gpAPILogic->SendMessage(perch, nullptr, kMsg_SetWebZipNodeUser, &self);
            VK_LOG("enemy", "F%u %s perch %u at %.2f %.2f %.2f", camlog::Frame(), LogName(), perch, p.x, p.y, p.z);
        }
    }
}

void EnemyCreature::EnterMutate(uint32_t) {
    // Cleared on entry, because ExitMutate takes a set flag as permission to replace the creature,
    // and one left from before would do so after an interruption.
    mucCreatureFlags &= uint8_t(~kFlag_MutationFinished);
    if (ResolveAnimSet(kAnimMutateA) != 0xFFFFFFFFu) {
        PlayEntry(kAnimMutateA, 24, 0.2f);
    } else {
        // With no first animation the state is finished at once, and the next update leaves it.
        mucCreatureFlags |= kFlag_MutationFinished;
    }
    mfStateTimer = 0.0f;
    muiStep = 0;
    SendBlockActions(EnemyCreatureParams::kOffMutationActions);
}

void EnemyCreature::UpdateMutate(float dt) {
    // Checked before anything else, so a finish noted in one update takes effect in the next.
    // Leaving the state runs ExitMutate, which does the replacement.
    if ((mucCreatureFlags & kFlag_MutationFinished) != 0) {
        SetNextState(kNoState16, kMainLayer);
        return;
    }
    // Step 0 waits for the first animation and step 1 for the second. A missing second one ends
    // the mutation here.
    if (muiStep == 0 && Completed(kAnimMutateA)) {
        muiStep = 1;
        if (ResolveAnimSet(kAnimMutateB) != 0xFFFFFFFFu) {
            PlayEntry(kAnimMutateB, 1);
        } else {
            mucCreatureFlags |= kFlag_MutationFinished;
        }
    } else if (muiStep == 1 && Completed(kAnimMutateB)) {
        mucCreatureFlags |= kFlag_MutationFinished;
    }
    mfStateTimer += dt;
    // Upper limit on the time, so an animation whose end is never reported cannot hold the
    // creature here.
    if (mfStateTimer >= kMutateSeconds) mucCreatureFlags |= kFlag_MutationFinished;
}

void EnemyCreature::ExitMutate(uint32_t) {
    // A mutation broken off by another state leaves the flag clear, and the creature lives on
    // unchanged.
    if ((mucCreatureFlags & kFlag_MutationFinished) != 0) Mutate();
}

void EnemyCreature::Mutate() {
    if (gpAPIGameObj == nullptr) return;
    BXVector3 side, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    // The pose is read before Kill, as the replacement has to appear in the same place and facing.
    // SpawnOtherEnemy still reads this object's members after the Kill.
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    SpawnOtherEnemy(pos, up, at);
}

void EnemyCreature::SpawnOtherEnemy(const BXVector3& pos, const BXVector3& up, const BXVector3& at) {
    if (mCreatureParams.uiMutationSpawnerCRC == 0xFFFFFFFFu || gpAPIGameObj == nullptr || gpAPILogic == nullptr) {
        VK_LOG("enemy", "F%u %s mutate -> none", camlog::Frame(), LogName());
        return;
    }
    const GameObjHandle spawner = FindTyped(kSpawnerObjectType, mCreatureParams.uiMutationSpawnerCRC);
    if (spawner == kInvalidGameObjHandle) {
        // Not a spawner (another type carries the name, or none): nothing replaces the creature.
        VK_LOG("enemy", "F%u %s mutation spawner %08X is no spawner: ignored", camlog::Frame(), LogName(),
               mCreatureParams.uiMutationSpawnerCRC);
        return;
    }
    void* init = gpAPILogic->GetLogicInitArgs(spawner, nullptr);
    // The placed spawner serves as a pattern only: a copy is moved and activated, so the original
    // can serve further mutations.
    const GameObjHandle copy = gpAPIGameObj->Copy(spawner, nullptr, init, 0);
    if (copy == kInvalidGameObjHandle) return;
    gpAPIGameObj->SetPos(copy, nullptr, &up, &at, &pos);
    GameObjHandle target = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    // The target travels as a CRC, not as a handle; a missing or killed target is sent as
    // 0xFFFFFFFF.
    const uint32_t targetCrc = target != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(target, nullptr)
                                   ? gpAPIGameObj->GetGameObjCRC(target, nullptr)
                                   : 0xFFFFFFFFu;
    // Twenty bytes by offset: creator handle at 0, target CRC at 4, two unset words at 8 and 12,
    // generation at 16. The rest stays zero, and the offsets must match what the spawner reads.
    uint8_t payload[20] = {};
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(payload + 0, &mhCreatorHandle, 4);
    std::memcpy(payload + 4, &targetCrc, 4);
    std::memcpy(payload + 8, &none, 4);
    std::memcpy(payload + 12, &none, 4);
    payload[16] = NextGeneration(mucGeneration);
    payload[17] = 0;
    gpAPILogic->PostMessage(copy, nullptr, kMsg_ActivateSpawner, payload, sizeof payload, kPostQueue_Auto);
    VK_LOG("enemy", "F%u %s mutate -> %u gen %u", camlog::Frame(), LogName(), copy, payload[16]);
}

void EnemyCreature::InstallAttack(uint32_t index, HitFilterFn filter, uint32_t hitFX) {
    // The helper keeps a pointer to the copy in mCurrentAttack, so that member has to stay put
    // while the attack runs. An index out of range selects attack 0.
    mCurrentAttack = mCreatureParams.aAttacks[index < EnemyCreatureParams::kAttackCount ? index : 0];
    mHitHelper.mpCurrentDef = &mCurrentAttack;
    mHitHelper.muiExtraFlags = 0;
    // Takes the first empty slot and stops if the filter is already there, so repeated attacks do
    // not fill the array. With no slot free the filter is not installed.
    for (HitFilterFn& f : mHitHelper.mapfnFilters) {
        if (f == filter) break;
        if (f == nullptr) {
            f = filter;
            break;
        }
    }
    mHitHelper.mhDefaultHitFX = FXTemplate(hitFX);
}

void EnemyCreature::TriggerExplode() {
    // Out of the hittable group first: JudgeAttackContact tests this bit, so the blows of other
    // creatures no longer register on one that is blowing up.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, kHittableGroup);
    StopFX(&mhFurtherFX);
    InstallAttack(3, &EnemyCreature::Infant_HitHeroOncePerSecond, EnemyCreatureParams::kFX_Explosion);
    mHitHelper.mhAreaFX = FXTemplate(EnemyCreatureParams::kFX_ExplosionAuto);
    // Attack, filter and area effect must all be in place before this call, since it starts the
    // hit from them.
    mHitHelper.TriggerAutomatedHit();
    mKnowledgeBank.muiHealth = 0;
    // The current target is noted as the killer, although the creature set off the blast itself.
    mhKiller = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    const GameObjHandle fx = FXTemplate(EnemyCreatureParams::kFX_Explosion);
    if (fx != kInvalidGameObjHandle) {
        FXUtil::StartFxEventPosAtObjectThreadSafe(mhOwnObject, nullptr, fx, kNoBone, false, nullptr, nullptr, nullptr, false, false, nullptr);
    }
    VK_LOG("enemy", "F%u %s explode", camlog::Frame(), LogName());
    SetNextState(kState_DeathIn, kMainLayer);
}

void EnemyCreature::PlayEntry(uint32_t entry, uint32_t flags, float blend, float speed) {
    // Forgets the last ended animation, so that an end recorded for an earlier play is not taken
    // for the end of this one.
    mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    PlayAnimSet(entry, flags, blend, 0, 2, speed, 0.0f, false, nullptr);
}

void EnemyCreature::QueueEntry(uint32_t entry, uint32_t flags, float blend, bool second) {
    // The cue's end replays it as PlayAnimSet(uiSet, uiIndex): the entry first, then the flags.
    QueuedAnimSet q;
    q.uiSet = entry;
    q.uiIndex = flags;
    q.fBlend = blend;
    q.ucTransition = 2;
    // The second slot is for the entry that follows the queued one, so two calls can line up a
    // chain of two.
    if (second) {
        SetNextNextPlayAnimSet(q);
    } else {
        SetNextPlayAnimSet(q);
    }
}

GL_LOGIC_FACTORY(EnemyCreature)
