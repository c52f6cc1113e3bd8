// The human enemy class: its frame shared by all kinds.
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/OwnerAnim.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemyhuman {

constexpr uint32_t kMsgAnimEvent = 6;
constexpr uint32_t kMsgMaterialAnimEnded = 35;
constexpr uint32_t kMsgRayHitObject = 119;
constexpr uint32_t kAIGroupId = 14;
// Bits 22 and 25 of the combat flags; CanRollWith refuses a roll if either is set.
constexpr uint32_t kHurtFlag = 1u << 22;
constexpr uint32_t kAttackingFlag = 1u << 25;
constexpr float kHalfPi = 1.5707964f;

// Values for the time before InitParams has looked up the real bones and primitives. The loop sets
// all seven words to 255 first, and the last two are then replaced by 0xFFFFFFFF, so the order of
// these lines matters.
BaseEnemyParams MakeParams() {
    BaseEnemyParams p;
    p.uiBodyPrimCRC = 0xFFFFFFFFu;
    p.auiWords1To3[0] = 0;
    p.auiWords1To3[1] = 0xFFFFFFFFu;
    p.auiWords1To3[2] = 1;
    p.uiEyeBoneCRC = 0;
    for (uint32_t& w : p.auiWords5To11) w = 255;
    p.auiWords5To11[5] = 0xFFFFFFFFu;
    p.auiWords5To11[6] = 0xFFFFFFFFu;
    p.uiTargetBoneCRC = 255;
    p.fMass = 0.0f;
    return p;
}

const BaseEnemyParams* NamedParams() {
    camlog::AddKnownName("EnemyHuman");
    return &EnemyHuman::smEnemyHumanParams;
}

// The horizontal vector turned by a quarter turn about the vertical, one way or the other.
BXVector3 QuarterTurn(const BXVector3& v, bool positive) {
    // Drops the height and keeps the horizontal length: (3, 0, 4) becomes (4, 0, -3) one way and
    // (-4, 0, 3) the other.
    return positive ? BXVector3(v.z, 0.0f, -v.x) : BXVector3(-v.z, 0.0f, v.x);
}

}  // namespace enemyhuman

BaseEnemyParams EnemyHuman::smEnemyHumanParams = enemyhuman::MakeParams();

// The leap and club hits are filled in for templates too, while state handlers and engine setup
// are left to Construct, which runs for real objects alone.
EnemyHuman::EnemyHuman(void* paramBlock) : BaseEnemy(enemyhuman::NamedParams(), kStateCount, paramBlock) {
    mLeapAttack.uiType = 2;
    mLeapAttack.uiDamage = kLeapDamage;
    mLeapAttack.fForce = 2.0f;
    mClubAttack.uiType = 2;
    mClubAttack.uiDamage = kClubDamage;
    if (!IsTemplate()) Construct();
}

// Registers the states of all eight kinds on each human, because the kind is not consulted until
// InitClassSpecific. A new kind needs its call here as well as its case there.
void EnemyHuman::Construct() {
    SetStateFn(kState_SideRoll, UpdateFn(&EnemyHuman::UpdateSideRoll), StateFn(&EnemyHuman::EnterSideRoll),
               StateFn(&EnemyHuman::ExitSideRoll), nullptr, nullptr, nullptr, kState_CombatHurt);
    ConstructClassRanger();
    ConstructClassBasher();
    ConstructClassAndroid();
    ConstructClassGunner();
    ConstructClassStunner();
    ConstructClassLaserBot();
    ConstructClassCleaner();
    ConstructClassBlocker();
    if (gpAPIPhysic != nullptr) {
        const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kAttackPrimCRC);
        // A negative index means that the model has no such primitive, and the collision flags are
        // then left alone.
        if (prim >= 0) {
            gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 0x2000001u);
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 1);
            gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 0x2000001u);
        }
    }
    if (gpAPIGameObj != nullptr) {
        // Stores the real handle behind the self alias. PreUpdateActive later uses it as the
        // marker of a running low health effect.
        mhOwnObject = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000001u);
    }
    mucWebShotCount = 0;
    maucHumanFlags[0] &= uint8_t(~0x80u);
}

// A template returns early because it never went through Construct. The Android and LaserBot
// cleanups run whatever the kind, so they must cope with an object on which their class was not
// initialised; the Ranger's runs only after the rocket pool was joined.
EnemyHuman::~EnemyHuman() {
    if (IsTemplate()) return;
    if (mbRocketPoolJoined) UnInitClassRanger();
    UnInitClassAndroid();
    UnInitClassLaserBot();
    StopTargetFX();
    for (GameObjHandle* h : {&mhStunWeaponFX, &mhLeapMarker}) {
        // An effect may have been killed already, so that is checked before killing it with its
        // children. The handle is cleared in either case.
        if (*h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(*h, nullptr)) {
            gpAPIGameObj->KillWithChildren(*h, nullptr);
        }
        *h = kInvalidGameObjHandle;
    }
}

// Needs a live object, as the lookups go through the self handle, but writes the results to the
// block shared by all humans. Without the engine interfaces the startup values stay.
void EnemyHuman::InitParams() {
    if (gpAPIPhysic == nullptr || gpAPI3dObj == nullptr) return;
    BaseEnemyParams& p = smEnemyHumanParams;
    // The cast turns an index of -1 into 0xFFFFFFFF, the same value that MakeParams puts there for
    // no primitive.
    auto prim = [](uint32_t crc) { return uint32_t(gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc)); };
    auto bone = [](uint32_t crc) { return gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc); };
    // The body primitive and the hand bones stay CRCs: the AI base and the weapon attachment look
    // them up on each copy.
    p.uiBodyPrimCRC = kBodyPrimCRC;
    p.auiWords1To3[0] = bone(kBone2CRC);
    p.uiEyeBoneCRC = bone(kEyeBoneCRC);
    p.auiWords5To11[0] = kBone6CRC;
    p.auiWords5To11[1] = kHandBoneCRC;
    p.auiWords5To11[2] = kHandBoneCRC;
    p.auiWords5To11[3] = kBone9CRC;
    p.auiWords5To11[4] = kBone9CRC;
    p.auiWords5To11[5] = prim(kAttackPrimCRC);
    p.auiWords5To11[6] = prim(kAttackPrim2CRC);
    p.uiTargetBoneCRC = bone(kTargetBoneCRC);
    p.fMass = kBodyMass;
}

void EnemyHuman::InitAnimList() {
    mphAnimList = AnimationModule::Init(mKnowledgeBank.meEnemyClass, &muiAnimCount, LogName());
}

// Rewrites the whole table, so it must run before any rows of a particular kind are set. Rows 3
// and 7 to 10 stay at kNoState16 for the class to fill in; EnemyHeavy builds its own table on this
// one as well.
void EnemyHuman::DefaultOrderStates(uint32_t (&rows)[kCombatOrderTypes]) {
    for (uint32_t& r : rows) r = kNoState16;
    rows[0] = kState_CombatIdle;
    rows[1] = kState_CombatOrderIdle;
    rows[2] = kState_AggressiveIn;
    rows[4] = kState_OrderedCombatPursuit;
    rows[5] = kState_MeleeTaunt;
    rows[6] = kState_OrderedCombatMove;
    rows[11] = kState_CombatMove;
    rows[12] = kState_CombatPursuit;
    rows[13] = kState_CombatPursuit;
}

// The common rows go in first so that the kind's own initialisation can replace some of them. A
// kind without a case keeps the common rows.
void EnemyHuman::InitClassSpecific() {
    DefaultOrderStates(CombatOrderStates);
    switch (mKnowledgeBank.GetEnemyMetaClass()) {
        case kKind_Android: InitClassAndroid(); break;
        case kKind_Basher: InitClassBasher(); break;
        case kKind_Ranger: InitClassRanger(); break;
        case kKind_Gunner: InitClassGunner(); break;
        case kKind_Blocker: InitClassBlocker(); break;
        case kKind_Stunner: InitClassStunner(); break;
        case kKind_Cleaner: InitClassCleaner(); break;
        case kKind_LaserBot: InitClassLaserBot(); break;
        default: break;
    }
}

// Enemies that hold a ranged weapon or a shield do not cheer, and since CanTaunt asks here, they
// do not taunt either.
bool EnemyHuman::CanCheer() const { return muiWeaponKind != kWeaponKind_Ranged && muiWeaponKind != kWeaponKind_Shield; }
bool EnemyHuman::CanTaunt() const { return CanCheer(); }

bool EnemyHuman::CanBeGrabbed() const {
    // The stun attack (106) and the laser bot's beam attack (110) cannot be grabbed out of.
    const uint32_t state = GetCurrentState(kMainLayer);
    return BaseEnemy::CanBeGrabbed() && state != 106 && state != 110;
}

uint32_t EnemyHuman::RetrieveCharacterStateFlag() const {
    const uint32_t flags = BaseEnemy::RetrieveCharacterStateFlag();
    // The leap flag is added to the base flags, so the leap query in HandleMessage, which tests
    // for equality, answers 1 only if the base class reports nothing else.
    return GetCurrentState(kMainLayer) == kState_Basher_LeapAttackA ? flags | kLeapStateFlag : flags;
}

// A maximum of 0 counts as not low and avoids the division. The comparison is strict, so health
// exactly at the ratio is not low yet.
bool EnemyHuman::LowHealth(uint32_t health, uint32_t maxHealth) {
    if (maxHealth == 0) return false;
    return float(health) / float(maxHealth) < kLowHealthRatio;
}

void EnemyHuman::PreUpdateActive(float dt) {
    // Health is brought up to date before the test below, so that the effect follows this frame's
    // value. The base update comes last.
    mKnowledgeBank.UpdateHealth(dt);
    const bool low = LowHealth(mKnowledgeBank.muiHealth, mKnowledgeBank.muiMaxHealth);
    // The handle works as a latch: the effect is switched on or off only when health crosses the
    // limit, not again in each update spent on the same side.
    if (low && mhLowHealthFX == kInvalidGameObjHandle) {
        // The effect's own copy is made on the main thread; the slot marks it as running.
        mhLowHealthFX = mhOwnObject;
        VK_LOG("enemy", "F%u %s low health effect on", camlog::Frame(), LogName());
    } else if (!low && mhLowHealthFX != kInvalidGameObjHandle) {
        // The message must go to the effect's copy and not to mhLowHealthFX, which holds the
        // enemy's own handle. If the copy is missing or already killed, nothing is posted and just
        // the bookkeeping is cleared.
        const GameObjHandle fx = mLowHealthFX.Get();
        if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr) && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
        mLowHealthFX.Forget();
        mhLowHealthFX = kInvalidGameObjHandle;
        VK_LOG("enemy", "F%u %s low health effect off", camlog::Frame(), LogName());
    }
    BaseEnemy::PreUpdateActive(dt);
}

// Decides from the passed values alone, without the engine. Blockers do not roll, and an enemy
// that is already rolling is refused, so a second warning cannot restart the roll.
bool EnemyHuman::CanRollWith(const RollCheck& c) {
    return c.uiMeta != kKind_Blocker && c.bInCombat && (c.uiCombatFlags & (enemyhuman::kHurtFlag | enemyhuman::kAttackingFlag)) == 0 &&
           c.bNoHitEffect && !c.bBlindedOrUnderEffect && !c.bDying && c.uiState != kState_SideRoll;
}

bool EnemyHuman::CanRoll() const {
    RollCheck c;
    c.uiMeta = mKnowledgeBank.GetEnemyMetaClass();
    c.bInCombat = mKnowledgeBank.mbInCombat != 0;
    c.uiCombatFlags = mKnowledgeBank.muiCombatFlags;
    c.bNoHitEffect = muiPendingHitEffect == kHitEffect_None;
    c.bBlindedOrUnderEffect = mbUnderHitEffect;
    c.bDying = IsDying();
    c.uiState = GetCurrentState(kMainLayer);
    return CanRollWith(c);
}

bool EnemyHuman::AnimEnded(uint32_t entry) const { return owneranim::Ended(this, entry); }

void EnemyHuman::PlayEntry(uint32_t entry, float blend, uint32_t flags, uint8_t transition) {
    // A new play: an earlier end of the same animation is not this one's.
    mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    PlayAnimSet(entry, flags, blend, 0, transition, 1.0f, 0.0f, false, nullptr);
}

// The entry waits behind the animation that is playing, so PlayEntry has to come first, as in
// EnterSideRoll. Note the mapping: the flags go into uiSet and the entry into uiIndex.
void EnemyHuman::QueueEntry(uint32_t entry, uint32_t flags, float blend) {
    QueuedAnimSet q;
    q.uiSet = flags;
    q.uiIndex = entry;
    q.fBlend = blend;
    q.ucTransition = 2;
    SetNextPlayAnimSet(q);
}

// The result says whether the event is used up. Only the turn returns true and keeps the event
// from the base class; dropping the weapon and shooting are acted on here but still passed on.
bool EnemyHuman::HandleAnimEventHuman(const void* data) {
    if (data == nullptr) return false;
    uint32_t words[2] = {0, 0};
    std::memcpy(words, data, sizeof words);
    if (words[1] == kAnimEvent_TurnAround && gpAPIGameObj != nullptr) {
        BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
        // Negating x and z but not y turns the enemy half way round the vertical and keeps its
        // tilt: (0.6, 0.1, 0.8) becomes (-0.6, 0.1, -0.8). The position is passed as null and
        // stays as it is.
        const BXVector3 back(-at.x, at.y, -at.z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &back, nullptr);
        return true;
    }
    if (words[1] == kAnimEvent_DropRangedWeapon && muiWeaponKind == kWeaponKind_Ranged) ChangeWeapon();
    if (words[1] == kAnimEvent_Shoot) ShootOnAnimEvent();
    return false;
}

bool EnemyHuman::HandlePhysicPrimCol(const void* data) {
    if (data == nullptr || gpAPIGameObj == nullptr) return false;
    BaseEnemy::HandlePhysicPrimCol(data);
    const PhysicPrimCollision_MsgData* c = static_cast<const PhysicPrimCollision_MsgData*>(data);
    bool harmless = false;
    // Contact with another AI character is harmless if both face nearly the same way, so enemies
    // attacking side by side do not hit each other.
    if (gpAPIGameObj->GetGroupId(c->hOther, nullptr) == enemyhuman::kAIGroupId) {
        BXVector3 s, u, otherAt(0.0f, 0.0f, 1.0f), p;
        gpAPIGameObj->GetPos(c->hOther, nullptr, &s, &u, &otherAt, &p);
        const BXVector3 own = OwnForward();
        const float l = std::sqrt(otherAt.SquaredLength() * own.SquaredLength());
        // If either direction has no length the two count as parallel, which gives an angle of 0
        // and avoids dividing by zero.
        const float cosine = l > 1e-6f ? (otherAt.x * own.x + otherAt.y * own.y + otherAt.z * own.z) / l : 1.0f;
        // Rounding can push the cosine slightly past 1, for which acos gives NaN and the
        // comparison fails; the clamp prevents that.
        harmless = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) < kHarmlessAngle;
    }
    // A touch of the body primitive is not an attack, so it ends here. The shared block holds this
    // primitive as a CRC, hence the lookup on this object.
    if (gpAPIPhysic != nullptr && int32_t(c->uiOwnPrimitiveId) ==
                                      gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, smEnemyHumanParams.uiBodyPrimCRC)) {
        return false;
    }
    // The target must be in the hittable group, not harmless and not already recorded by the hit
    // helper, so one attack does not count the same target twice.
    if ((gpAPIGameObj->GetGroupMask(c->hOther, nullptr) & kHittableGroup) != 0 && !harmless && !mHitHelper.WasHit(c->hOther)) {
        mHitHelper.OnCollisionHit(c);
    }
    return false;
}

// Works on an offset from the enemy's position, not on a point. The planned side is tried first,
// then the opposite one, and if both casts return the starting triangle the roll goes along the
// target direction. From (10, 0, 5) with offset (2, 0, 0) that means (12, 0, 5), then (8, 0, 5).
void EnemyHuman::FitRollOnNavMesh(bool wallsAllowed) {
    const BXVector3 own = OwnPos();
    const uint32_t tri = mKnowledgeBank.muiNavTri;
    if (tri == 0xFFFFFFFFu) return;  // off the nav mesh: the roll as it is
    BXVector3 to = own + mvMoveBackLookOffset;
    if (PathfindingManager::NavMeshRayCast(mKnowledgeBank.mNavMesh, tri, own, to, wallsAllowed) == tri) {
        to = own - mvMoveBackLookOffset;
        if (PathfindingManager::NavMeshRayCast(mKnowledgeBank.mNavMesh, tri, own, to, wallsAllowed) == tri) to = own + mKnowledgeBank.mvTargetDir;
    }
    mvMoveBackLookOffset = to - own;
}

// The same field changes its meaning here: on entry mvMoveBackLookOffset is the threat's world
// position, as the warning messages store it, and from the scaling on it is the roll's offset from
// the enemy. Whoever requests this state must store a point first.
void EnemyHuman::EnterSideRoll(uint32_t) {
    BXVector3 v = mvMoveBackLookOffset - OwnPos();
    // An even random number picks one side and an odd one the other; without the utility interface
    // it is the even side.
    const bool positive = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % 2 == 0;
    v = enemyhuman::QuarterTurn(v, positive);
    mvMoveBackLookOffset = BXVector3(v.x * kRollLength, 0.0f, v.z * kRollLength);
    FitRollOnNavMesh(false);
    PlayEntry(kAnimRollA);
    QueueEntry(kAnimRollB);
    UpdateInstantLookAt(mvMoveBackLookOffset);
    // Read after the roll has been started, as the displacement belongs to the animation now
    // playing. The scale stretches that movement to the wanted length: an offset of 3 with an
    // animation that moves 2 gives 1.5. A displacement near 0 is skipped to avoid the division.
    const float displacement = GetMoveByAnimDisplacement(0);
    if (displacement > 1e-6f && muiMoveByAnimModule != 0) {
        const float s = std::sqrt(mvMoveBackLookOffset.SquaredLength()) / displacement;
        const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, s, s);
        PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
    }
    VK_LOG("enemy", "F%u %s roll to %.2f %.2f", camlog::Frame(), LogName(), OwnPos().x + mvMoveBackLookOffset.x,
           OwnPos().z + mvMoveBackLookOffset.z);
}

void EnemyHuman::UpdateSideRoll(float) {
    // Waits for the queued second entry; the end of the first one needs no action because the
    // queue carries on by itself.
    if (AnimEnded(kAnimRollB)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Corrects a roll that is already running, so the offset must be relative by now. The fit is
// repeated with walls allowed and the length shortened by 0.2: 3.0 with a displacement of 2 gives
// 2.8 / 2 = 1.4. An offset below 0.2 gives scale 0, not a backward movement.
void EnemyHuman::RollMoveAdjust() {
    const float displacement = GetMoveByAnimDisplacement(0);
    // Written as a negated comparison so that a NaN displacement is turned away as well.
    if (!(displacement > 1e-6f)) return;
    FitRollOnNavMesh(true);
    UpdateInstantLookAt(mvMoveBackLookOffset);
    const float s = std::fmax(0.0f, std::sqrt(mvMoveBackLookOffset.SquaredLength()) - 0.2f) / displacement;
    if (muiMoveByAnimModule == 0) return;
    const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, s, s);
    PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
}

int32_t EnemyHuman::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // Payloads are read only after this check. Null fails; a message of unknown size passes, so
    // there the sender has to supply enough bytes.
    auto fits = [&](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    switch (message) {
        case enemyhuman::kMsgRayHitObject:
            // What the LaserBot's damaging ray touched.
            if (fits(sizeof(PSRayIntersectionOut))) {
                PSRayIntersectionOut ray;
                std::memcpy(&ray, data, sizeof ray);
                LaserBotOnRayCastHit(&ray);
            }
            return 1;
        case enemyhuman::kMsgAnimEvent:
            if (HandleAnimEventHuman(data)) return 1;
            break;
        case enemyhuman::kMsgMaterialAnimEnded: {
            // The stun weapon's start glow goes on into its looping glow, played from a post;
            // any other glow that ends is followed by the loop at once.
            uint32_t ended = 0xFFFFFFFFu;
            // With a payload too short to read, the id stays 0xFFFFFFFF and the loop is started
            // directly.
            if (fits(4)) std::memcpy(&ended, data, 4);
            if (ended != 0xFFFFFFFFu && ended == mauiStunGlows[0]) {
                if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_PlayStunGlowLoop, nullptr, kPostQueue_Auto);
            } else {
                PlayStunGlowLoop();
            }
            return 1;
        }
        case kMsg_PlayStunGlowLoop:
            PlayStunGlowLoop();
            return 1;
        case kMsg_IncomingProjectile:
            if (mKnowledgeBank.GetEnemyMetaClass() == kKind_Stunner && CanRoll()) {
                // The Stunner dodges alternate projectiles: the first raises the count to 1 and
                // starts the roll, the second reaches 2, resets the count and is not dodged.
                // Projectiles that arrive while it cannot roll are not counted.
                if (++mucWebShotCount < 2) {
                    SetNextState(kState_Stunner_AvoidWebShotRollA, kMainLayer);
                } else {
                    mucWebShotCount = 0;
                }
            }
            return 1;
        case kMsg_HeroSpecialAttack:
            if (fits(1)) {
                const uint8_t on = *static_cast<const uint8_t*>(data);
                maucHumanFlags[1] = uint8_t(on != 0 ? maucHumanFlags[1] | kFlag1_HeroSpecialAttack : maucHumanFlags[1] & ~kFlag1_HeroSpecialAttack);
            }
            break;
        case kMsg_ForwardAnimEvent:
            if (fits(sizeof(RedirectionMessageData))) HandleRedirectionMessage(*static_cast<const RedirectionMessageData*>(data));
            break;
        case kMsg_QueryLeapAttack:
            if (fits(1)) *static_cast<uint8_t*>(data) = RetrieveCharacterStateFlag() == kLeapStateFlag ? 1 : 0;
            break;
        case kMsg_GrenadeWarning:
        case kMsg_RocketWarning:
            if (CanRoll() && fits(4) && gpAPIGameObj != nullptr) {
                GameObjHandle threat;
                std::memcpy(&threat, data, 4);
                BXVector3 s, u, a, p(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->GetPos(threat, nullptr, &s, &u, &a, &p);
                // A world position goes into the offset field on purpose, since EnterSideRoll
                // subtracts the enemy's own position from it. It must be stored before the state
                // is requested.
                mvMoveBackLookOffset = p;
                SetNextState(kState_SideRoll, kMainLayer);
            }
            return 1;
        case kMsg_HeroStunnedWhileHeld:
            // The held hero was stunned: the Cleaner lets go, pushed back.
            if (GetCurrentState(kMainLayer) == kState_Cleaner_Grab) {
                if (gpAPIPhysic != nullptr) {
                    // A target straight ahead at (0, 0, 1) gives a velocity of (0, 0, -3), away
                    // from the hero; the height part is dropped.
                    const BXVector3 back = mKnowledgeBank.mvTargetDir * -3.0f;
                    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(back.x, 0.0f, back.z));
                }
                SetNextState(kState_CombatIdle, kMainLayer);
                return 1;
            }
            break;
        case kMsg_RollMoveAdjust:
            RollMoveAdjust();
            return 1;
        case kMsg_LookAwayFromPoint:
            if (fits(12)) {
                float p[3];
                std::memcpy(p, data, sizeof p);
                // A NaN or infinite coordinate would end up in the enemy's orientation, so such a
                // point is ignored, though the message still counts as handled.
                if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) UpdateInstantLookAtOppositePoint(BXVector3(p[0], p[1], p[2]));
            }
            return 1;
        case kMsg_WebGrabWeapon:
            // Only a payload byte of 0 leads back to blocking, and only for a shield bearer that
            // is neither dying nor in the small hurt state. The base class gets the message in any
            // case.
            if (fits(1) && *static_cast<const uint8_t*>(data) == 0 && !IsDying() && GetCurrentState(kMainLayer) != kState_CombatHurtSmall &&
                muiWeaponKind == kWeaponKind_Shield) {
                SetNextState(kState_Block, kMainLayer);
            }
            break;
        case kMsg_SetAggressor:
            if (fits(4) && mhTargetFX != kInvalidGameObjHandle && muiTargetFXBone != kNoBone && gpAPIGameObj != nullptr &&
                gpAPI3dObj != nullptr && !gpAPIGameObj->IsKilled(mhTargetFX, nullptr)) {
                GameObjHandle aggressor;
                std::memcpy(&aggressor, data, 4);
                // The marker is detached from its present parent before it is attached to the new
                // aggressor, at the bone remembered in muiTargetFXBone.
                gpAPIGameObj->LeaveParent(mhTargetFX, nullptr);
                gpAPI3dObj->AddChild(aggressor, nullptr, mhTargetFX, nullptr, muiTargetFXBone);
            }
            break;
        default:
            break;
    }
    return BaseEnemy::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(EnemyHuman)
