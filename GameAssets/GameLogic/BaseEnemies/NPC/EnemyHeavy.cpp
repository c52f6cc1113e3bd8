// The heavy enemy class: the Crasher's strikes and stomp, the Berserker's berserk mode, spin and
// salvo, both kinds' missiles, hurt choice and teleports in place of jumps.
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHeavy.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyKindUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemyheavy {

// The payload of this message is at least two 32-bit words, and HandleMessage reads the second one
// as the event id.
constexpr uint32_t kMsgAnimEvent = 6;
constexpr uint32_t kFxObjectType = 259;
constexpr uint32_t kLeapFlags = 4;
// Moves whose hit keeps its type under a pending hit effect.
constexpr uint32_t kTypeKeepingMoves[] = {17, 18, 19, 22, 23, 42, 85, 86, 117};
// For this move EffectiveHitType returns the type before it looks through the list, so the outcome
// is the same as for a listed move.
constexpr uint32_t kMoveNeverChanged = 24;

// The base constructor takes this call as an argument, so the log name is registered before any
// BaseEnemy construction code runs.
const BaseEnemyParams* NamedParams() {
    camlog::AddKnownName("EnemyHeavy");
    return &EnemyHeavy::smEnemyHeavyParams;
}

HitDefinition Definition(uint32_t type, uint32_t damage, float force, float areaRadius) {
    HitDefinition d;
    d.uiType = type;
    d.uiDamage = damage;
    d.fForce = force;
    // A radius of 0 leaves the area fields at HitDefinition's own defaults. With the missile's 2.5
    // the start radius becomes 0.5, the radius 2.5, the duration 0.2 and the area's maximum damage
    // 15, the same as the direct damage.
    if (areaRadius > 0.0f) {
        d.fAreaStartRadius = 0.5f;
        d.fAreaRadius = areaRadius;
        d.fAreaDuration = 0.2f;
        d.uiAreaMaxDamage = damage;
    }
    return d;
}

}  // namespace enemyheavy

// One block shared by the whole class: InitParams writes into it, and HandlePhysicPrimCol reads
// the body primitive from it.
BaseEnemyParams EnemyHeavy::smEnemyHeavyParams = EnemyCreature::StartupParams();

EnemyHeavyParams EnemyHeavyParams::Defaults() {
    EnemyHeavyParams p;
    p.aAttacks[0] = enemyheavy::Definition(3, 25, 2.0f, 0.0f);   // huge strike: a push
    p.aAttacks[1] = enemyheavy::Definition(2, 12, 1.0f, 0.0f);   // strikes and spin
    p.aAttacks[2] = enemyheavy::Definition(5, 15, 1.5f, 0.0f);   // stomp
    p.aAttacks[3] = enemyheavy::Definition(2, 15, 2.0f, 2.5f);   // missile
    return p;
}

// Starts from the defaults and overwrites them from the block, so an absent block still gives four
// usable attacks. The definitions lie 40 bytes apart from 0x60, at 96, 136, 176 and 216, and the
// six effect words follow from 256 to the end at 280. An effect word that cannot be read becomes
// 0xFFFFFFFF, which stands for no effect.
EnemyHeavyParams EnemyHeavyParams::Read(const void* data) {
    EnemyHeavyParams p = Defaults();
    const trigger::Block b(data);
    if (!b.Present()) return p;
    for (uint32_t i = 0; i < kAttackCount; ++i) EnemyCreature::ReadHitDefinition(data, kOffAttacks + i * kAttackBytes, &p.aAttacks[i]);
    for (uint32_t i = 0; i < kFX_Count; ++i) p.auiFX[i] = b.U32(kOffFX + i * 4, 0xFFFFFFFFu);
    return p;
}

// The handlers of both kinds are registered on each real object, whatever its enemy class; the
// kind first matters in InitClassSpecific, which fills the order rows. A template gets its
// parameters but no state handlers and no group mask.
EnemyHeavy::EnemyHeavy(void* paramBlock) : BaseEnemy(enemyheavy::NamedParams(), kStateCount, paramBlock) {
    mHeavyParams = EnemyHeavyParams::Read(paramBlock);
    if (!IsTemplate()) {
        ConstructClassBerserker();
        ConstructClassCrasher();
        if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2);
        mucHeavyFlags = uint8_t(mucHeavyFlags & ~kHeavyFlag_Berserk);
    }
}

EnemyHeavy::~EnemyHeavy() {
    if (!IsTemplate() && IsCrasher()) UnInitClassCrasher();
}

// All four attacks share the empty ExitAttack, so whatever an attack leaves in the hit helper
// stays there until the next InstallAttack resets it.
void EnemyHeavy::ConstructClassCrasher() {
    SetStateFn(kState_CrasherHugeStrike, UpdateFn(&EnemyHeavy::UpdateCrasherHugeStrike), StateFn(&EnemyHeavy::EnterCrasherHugeStrike),
               StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_CrasherStikeLeft, UpdateFn(&EnemyHeavy::UpdateCrasherStikeLeft), StateFn(&EnemyHeavy::EnterCrasherStikeLeft),
               StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_CrasherStrikeRight, UpdateFn(&EnemyHeavy::UpdateCrasherStrikeRight), StateFn(&EnemyHeavy::EnterCrasherStrikeRight),
               StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_CrasherStompAttack, UpdateFn(&EnemyHeavy::UpdateCrasherStompAttack), StateFn(&EnemyHeavy::EnterCrasherStompAttack),
               StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
}

// The spin and the salvo are registered here from the start, but the order rows lead to them only
// after BerserkRows has run.
void EnemyHeavy::ConstructClassBerserker() {
    SetStateFn(kState_BerserkerMissileLaunch, UpdateFn(&EnemyHeavy::UpdateBerserkerMissileLaunch),
               StateFn(&EnemyHeavy::EnterBerserkerMissileLaunch), StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr,
               kState_CombatAttack);
    SetStateFn(kState_BerserkerMultiMissileLaunch, UpdateFn(&EnemyHeavy::UpdateBerserkerMultiMissileLaunch),
               StateFn(&EnemyHeavy::EnterBerserkerMultiMissileLaunch), StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr,
               kState_CombatAttack);
    SetStateFn(kState_BerserkerSpinAttack, UpdateFn(&EnemyHeavy::UpdateBerserkerSpinAttack), StateFn(&EnemyHeavy::EnterBerserkerSpinAttack),
               StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_BerserkerBerserkMode, UpdateFn(&EnemyHeavy::UpdateBerserkerBerserkMode),
               StateFn(&EnemyHeavy::EnterBerserkerBerserkMode), StateFn(&EnemyHeavy::ExitAttack), nullptr, nullptr, nullptr,
               kState_CombatAttack);
}

// Undoes JoinMissilePool. The flag keeps the two requests paired: without an earlier join, or on a
// second call, nothing is sent.
void EnemyHeavy::UnInitClassCrasher() {
    if (!mbMissilesJoined) return;
    BulletManager::SendTypeRequest(kMsg_UnregisterBulletType, kMissileCRC, 0);
    mbMissilesJoined = false;
}

void EnemyHeavy::InitAnimList() { mphAnimList = AnimationModule::Init(mKnowledgeBank.meEnemyClass, &muiAnimCount, LogName()); }

// Fills the shared static block, not a member, so the values written here are seen by all heavies.
void EnemyHeavy::InitParams() {
    static constexpr enemykind::ModelNames kNames{0x7E678633u, 0x58084C4Au, 0xA710E6BBu,
                                                  {0xEE716269u, 0x7FE3EA34u, 0x85ECD757u, 0x56E4DA7Du, 0x85ECD757u},
                                                  {0xC9A27222u, 0x33AD4F41u}, 0x997652FFu, 100.0f};
    enemykind::FillModelParams(smEnemyHeavyParams, kNames);
}

// The human defaults go in first because they rewrite the whole table and would wipe anything set
// before. Row 12 then changes from pursuit to plain movement. Rows 3 and 7 are filled just for a
// Crasher and otherwise keep kNoState16, while rows 8 to 10 are the same for both kinds, so a
// Berserker uses the left strike and the stomp too until it goes berserk.
void EnemyHeavy::OrderRows(uint32_t (&rows)[kCombatOrderTypes], bool crasher) {
    EnemyHuman::DefaultOrderStates(rows);
    rows[12] = kState_CombatMove;
    if (crasher) {
        rows[3] = kState_Teleport;
        rows[7] = kState_CrasherHugeStrike;
    }
    rows[8] = kState_CrasherStikeLeft;
    rows[9] = kState_CrasherStompAttack;
    rows[10] = kState_BerserkerMissileLaunch;
}

// Changes two rows of a table that OrderRows has already filled. Calling OrderRows afterwards
// would bring back the left strike in row 8 and the single missile in row 10.
void EnemyHeavy::BerserkRows(uint32_t (&rows)[kCombatOrderTypes]) {
    rows[8] = kState_BerserkerSpinAttack;
    rows[10] = kState_BerserkerMultiMissileLaunch;
}

void EnemyHeavy::InitClassSpecific() {
    if (IsCrasher()) {
        InitClassCrasher();
    } else {
        InitClassBerserker();
    }
}

void EnemyHeavy::InitClassCrasher() {
    OrderRows(CombatOrderStates, true);
    JoinMissilePool();
}

void EnemyHeavy::InitClassBerserker() {
    OrderRows(CombatOrderStates, false);
    JoinMissilePool();
}

// The flag makes this safe to repeat: a second class initialisation sends no second registration
// for the twelve missiles.
void EnemyHeavy::JoinMissilePool() {
    if (mbMissilesJoined) return;
    BulletManager::SendTypeRequest(kMsg_RegisterBulletType, kMissileCRC, kMissilePool);
    mbMissilesJoined = true;
}

// ---- Rules ----

uint32_t EnemyHeavy::EffectiveHitType(uint32_t type, uint32_t move, uint32_t pendingEffect, bool underEffect) {
    // Effect 2 counts as pending in any case, effect 1 only while no effect is running yet.
    const bool pending = pendingEffect == 2 || (pendingEffect == 1 && !underEffect);
    if (!pending || move == enemyheavy::kMoveNeverChanged) return type;
    for (const uint32_t keep : enemyheavy::kTypeKeepingMoves) {
        if (move == keep) return type;
    }
    // Worked case: type 5 with effect 2 pending becomes 2 for move 30 but stays 5 for move 17,
    // which is in the keep list. HurtChoice then gives the hit effect for the first and a push
    // back for the second. Types outside 3 to 8, such as 14 and 16, pass through unchanged.
    return type >= 3 && type <= 8 ? 2 : type;
}

// The order of the tests is the priority. No health left means a push back whatever the type, even
// in the air. In the air type 14 goes to the base class and the rest to the hit effect, so the
// push back, web impale and time paradox states need ground contact while health is left. On the
// ground types 7 and 8 fall through to the hit effect.
uint32_t EnemyHeavy::HurtChoice(uint32_t type, bool healthLeft, bool onGround) {
    if (!healthLeft) return kState_CombatHurtPushBack;
    if (!onGround) return type == 14 ? kHurt_Base : kHurt_HitEffect;
    if (type >= 3 && type <= 6) return kState_CombatHurtPushBack;
    if (type == 14) return kState_WebImpale;
    if (type == 16) return kState_CombatHurtTimeParadox;
    return kHurt_HitEffect;
}

bool EnemyHeavy::Crasher_HitBelowTheBelt(HitHelper_CallBackData* info, HitData& hit) {
    if (info == nullptr || gpAPIGameObj == nullptr) return false;
    // A hit without an attacker of its own is measured from the helper's owner instead.
    const GameObjHandle attacker = hit.hAttacker != kInvalidGameObjHandle ? hit.hAttacker : info->hOwner;
    BUVector3 a(0.0f, 0.0f, 0.0f), t(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(attacker, nullptr, nullptr, nullptr, nullptr, &a);
    gpAPIGameObj->GetPos(info->hHitObject, nullptr, nullptr, nullptr, nullptr, &t);
    // Only the heights are compared, not the horizontal distance. An attacker at 3.0 reaches a
    // target at 2.2, since the difference is 0.8, but not one at 1.5.
    return WithinStompReach(a.y, t.y);
}

// Changes the caller's counter. Starting from 4 it returns 117 four times, leaving 3, 2, 1 and 0,
// and then 118 with the counter still at 0. With the loop that is already playing before the first
// call, entry 117 plays five times in a salvo.
uint32_t EnemyHeavy::NextSalvoEntry(int32_t* missilesLeft) {
    if (*missilesLeft > 0) {
        --*missilesLeft;
        return kAnimMissileLoop;
    }
    return kAnimMissileOut;
}

// ---- Messages, hurt, missiles ----

int32_t EnemyHeavy::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_ForwardAnimEvent:
            // The size is checked before the payload is read as a redirection record. Handled or
            // not, the message goes on to the base class.
            if (data != nullptr && enemykind::MessageSize(sizeof(RedirectionMessageData)) >= sizeof(RedirectionMessageData)) {
                EnemyCreature::RedirectFromHero(*this, *static_cast<const RedirectionMessageData*>(data));
            }
            break;
        // Missiles leave here, on the animation's shoot event, and not in the launch states, which
        // only step through the animations. A change of animation therefore changes when and how
        // many missiles are fired. The shoot event ends here; other animation events go on to the
        // base class.
        case enemyheavy::kMsgAnimEvent:
            if (data != nullptr) {
                uint32_t words[2] = {0, 0};
                std::memcpy(words, data, sizeof words);
                if (words[1] == kAnimEvent_Shoot) {
                    ShootProjectile();
                    return 0;
                }
            }
            break;
        case kMsg_QueryLeapAttack:
            // An exact comparison, not a bit test: the answer is 0 as soon as any further state
            // flag is set beside the leap flag.
            if (data != nullptr) *static_cast<uint8_t*>(data) = RetrieveCharacterStateFlag() == enemyheavy::kLeapFlags ? 1 : 0;
            return 1;
        case kMsg_CanBeGrabbed:
            // Must agree with the CanBeGrabbed override in the class, which refuses as well.
            if (data != nullptr) *static_cast<uint8_t*>(data) = 0;
            return 1;
        default:
            break;
    }
    return BaseEnemy::HandleMessage(message, data);
}

// The base class sees the contact first. The judgement after it gets the body primitive's CRC from
// the shared parameters, and its result is the one returned.
bool EnemyHeavy::HandlePhysicPrimCol(const void* data) {
    BaseEnemy::HandlePhysicPrimCol(data);
    return EnemyCreature::JudgeAttackContact(*this, data, smEnemyHeavyParams.uiBodyPrimCRC);
}

void EnemyHeavy::ChooseNextHurtState(const HitData& hit) {
    HitData h = hit;
    // The changed type goes into a copy because the hit is const. The hit's tag value serves as
    // the move number that the keep list is compared with.
    h.uiType = EffectiveHitType(hit.uiType, hit.uiTagValue, muiPendingHitEffect, mbUnderHitEffect);
    const uint32_t choice = HurtChoice(h.uiType, mKnowledgeBank.muiHealth > 0, mKnowledgeBank.mbOnGround != 0);
    // The two special results lie far above the 95 state ids and must be sorted out before
    // SetNextHurtState, which expects a real state. The base class branch is reached only for type
    // 14, which EffectiveHitType leaves as it came.
    if (choice == kHurt_HitEffect) {
        HandleCurrentHitEffect();
    } else if (choice == kHurt_Base) {
        BaseEnemy::ChooseNextHurtState(h);
    } else {
        SetNextHurtState(choice, kMainLayer);
    }
}

bool EnemyHeavy::ShootProjectile() {
    const GameObjHandle missile = BulletManager::GetNewBullet(kMissileCRC);
    if (missile == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        VK_LOG("enemy", "F%u %s missile none", camlog::Frame(), LogName());
        return false;
    }
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, kMissileBone, &side, &up, &at, &pos);
    const BXVector3& aim = mKnowledgeBank.mvTargetDir;
    // The aim is used if it is longer than about 0.000001; a zero aim falls back to the bone's own
    // forward axis, so the missile still gets a direction.
    const BUVector3 dir = aim.SquaredLength() > 1e-12f ? BUVector3(aim.x, aim.y, aim.z) : at;
    GOUtil::SafeSetPosAt(missile, nullptr, &up, &dir, &pos);
    SimpleProjectileData launch;
    launch.hShooter = mhOwnObject;
    launch.hTarget = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    // The homing missile reads its target from the user word.
    launch.uiUserWord = launch.hTarget;
    launch.bUseHitData = 1;
    // Copied field by field because the names differ: the definition's subtype becomes uiEffect
    // and its parameter uiWord. The unsigned damage becomes a signed one.
    const HitDefinition& d = mHeavyParams.aAttacks[3];
    launch.oHitData.uiType = d.uiType;
    launch.oHitData.uiEffect = d.uiSubtype;
    launch.oHitData.uiWord = d.uiSubtypeParam;
    launch.oHitData.fForce = d.fForce;
    launch.oHitData.iDamage = int32_t(d.uiDamage);
    launch.oHitData.hAttacker = mhOwnObject;
    gpAPILogic->SendMessage(missile, nullptr, kMsg_LaunchProjectile, &launch);
    // Toggles the bit instead of setting it, so it flips with each launch and is back at its old
    // value after two. The berserk bit is not touched.
    mucHeavyFlags ^= kHeavyFlag_Shot;
    return true;
}

// ---- Jumps become teleports ----

void EnemyHeavy::TeleportForJump() {
    const BXVector3& d = mvSpecialMoveDestination;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    if (gpAPIGameObj != nullptr) {
        const BUVector3 p(d.x, d.y, d.z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
    }
    mbJumpTeleported = true;
    VK_LOG("enemy", "F%u %s teleport for jump to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(d.x), double(d.y), double(d.z));
}

void EnemyHeavy::EnterJumpIn(uint32_t) { TeleportForJump(); }
void EnemyHeavy::EnterJumpDownIn(uint32_t) { TeleportForJump(); }

// The jump was already finished on entry, so the first update leaves at once for the state noted
// for after the special move, with no animation to wait for.
void EnemyHeavy::UpdateJumpIn(float) {
    mbJumpTeleported = false;
    SetNextState(muiSpecialMoveReturnState, kMainLayer);
}

void EnemyHeavy::UpdateJumpDownIn(float dt) { UpdateJumpIn(dt); }

// ---- Crasher attacks ----

GameObjHandle EnemyHeavy::FXObject(uint32_t which) const {
    // An index past the last effect is treated like an effect that was not configured.
    const uint32_t crc = which < EnemyHeavyParams::kFX_Count ? mHeavyParams.auiFX[which] : 0xFFFFFFFFu;
    return EnemyCreature::FindTyped(enemyheavy::kFxObjectType, crc);
}

// Common start of the strikes, the stomp and the spin. The reset comes first, so a caller that
// adds its own area centre must do so after this returns. The definition is copied to a member
// because the arming call is given its address, and a local would be gone on return. The index
// wraps at 4, so 5 would select attack 1. An effect argument of 0xFFFFFFFF skips that assignment.
void EnemyHeavy::InstallAttack(uint32_t index, bool stomp, uint32_t defaultFX, uint32_t autoFX) {
    mHitHelper.Reset();
    mCurrentAttack = mHeavyParams.aAttacks[index % EnemyHeavyParams::kAttackCount];
    enemykind::ArmAttack(*this, &mCurrentAttack, &BaseEnemy::CheckDamage_NoEnemyDamage);
    // For the stomp the attack is armed a second time with the height test, after the filter that
    // goes with all attacks here.
    if (stomp) enemykind::ArmAttack(*this, &mCurrentAttack, &EnemyHeavy::Crasher_HitBelowTheBelt);
    if (defaultFX != 0xFFFFFFFFu) mHitHelper.mhDefaultHitFX = FXObject(defaultFX);
    if (autoFX != 0xFFFFFFFFu) mHitHelper.mhAreaFX = FXObject(autoFX);
}

void EnemyHeavy::EnterCrasherHugeStrike(uint32_t) {
    enemykind::PlayEntry(*this, kAnimHugeStrike, 24, 2.0f);
    InstallAttack(0, false, EnemyHeavyParams::kFX_HugeStrike, EnemyHeavyParams::kFX_HugeStrikeAuto);
    // Its effects at the hammer's head.
    mHitHelper.mhAreaCentreObj = mhWeapons[4];
    // The bone is looked up on the weapon and not on the heavy, so the lookup needs a valid weapon
    // handle.
    if (gpAPI3dObj != nullptr && mhWeapons[4] != kInvalidGameObjHandle) {
        mHitHelper.muiAreaCentreBone = gpAPI3dObj->FindBoneIndexFromCRC(mhWeapons[4], nullptr, kWeaponBoneCRC);
    }
}

void EnemyHeavy::UpdateCrasherHugeStrike(float) {
    if (EntryCompleted(kAnimHugeStrike)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHeavy::EnterCrasherStikeLeft(uint32_t) {
    enemykind::PlayEntry(*this, kAnimStrikeLeftA);
    InstallAttack(1, false, EnemyHeavyParams::kFX_Strike, 0xFFFFFFFFu);
    muiStep = 0;
}

// The combo runs over two states: entries 112 and 113 here, then 114 and 115 in the right strike,
// which ends in idle. The else keeps it to one step per update, so the second entry is not tested
// in the update that starts it.
void EnemyHeavy::UpdateCrasherStikeLeft(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (muiStep == 0 && EntryCompleted(kAnimStrikeLeftA)) {
        enemykind::PlayEntry(*this, kAnimStrikeLeftB);
        muiStep = 1;
    } else if (muiStep == 1 && EntryCompleted(kAnimStrikeLeftB)) {
        SetNextState(kState_CrasherStrikeRight, kMainLayer);
    }
}

void EnemyHeavy::EnterCrasherStrikeRight(uint32_t) {
    enemykind::PlayEntry(*this, kAnimStrikeRightA);
    // The strike effect set by the left strike stays.
    const GameObjHandle fx = mHitHelper.mhDefaultHitFX;
    InstallAttack(1, false, 0xFFFFFFFFu, 0xFFFFFFFFu);
    mHitHelper.mhDefaultHitFX = fx;
    muiStep = 0;
}

void EnemyHeavy::UpdateCrasherStrikeRight(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (muiStep == 0 && EntryCompleted(kAnimStrikeRightA)) {
        enemykind::PlayEntry(*this, kAnimStrikeRightB);
        muiStep = 1;
    } else if (muiStep == 1 && EntryCompleted(kAnimStrikeRightB)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void EnemyHeavy::EnterCrasherStompAttack(uint32_t) {
    enemykind::PlayEntry(*this, kAnimStomp);
    // Uses the definition at index 2 with the height filter. The area centre set below is the
    // heavy itself at its stomp bone, unlike the huge strike, which is centred on the weapon.
    InstallAttack(2, true, EnemyHeavyParams::kFX_Stomp, EnemyHeavyParams::kFX_StompAuto);
    mHitHelper.mhAreaCentreObj = mhOwnObject;
    if (gpAPI3dObj != nullptr) mHitHelper.muiAreaCentreBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kStompBoneCRC);
}

void EnemyHeavy::UpdateCrasherStompAttack(float) {
    if (EntryCompleted(kAnimStomp)) SetNextState(kState_CombatIdle, kMainLayer);
}

// ---- Missiles ----

void EnemyHeavy::EnterBerserkerMissileLaunch(uint32_t) {
    enemykind::PlayEntry(*this, kAnimMissileIn);
    muiStep = 0;
}

void EnemyHeavy::UpdateBerserkerMissileLaunch(float) {
    static constexpr uint32_t kChain[3] = {kAnimMissileIn, kAnimMissileLoop, kAnimMissileOut};
    // The bound protects the table: after the last entry the step is 3, and an update that still
    // arrives before the state changes does nothing.
    if (muiStep < 3 && EntryCompleted(kChain[muiStep])) {
        ++muiStep;
        if (muiStep < 3) {
            enemykind::PlayEntry(*this, kChain[muiStep]);
        } else {
            SetNextState(kState_CombatIdle, kMainLayer);
        }
    }
}

void EnemyHeavy::EnterBerserkerMultiMissileLaunch(uint32_t) {
    enemykind::PlayEntry(*this, kAnimMissileIn);
    // Counts the repeats after the first loop, not the whole salvo; the log adds 1 and so runs 5,
    // 4, 3, 2, 1.
    miMissilesLeft = kSalvoExtra;
    muiStep = 0;
}

void EnemyHeavy::UpdateBerserkerMultiMissileLaunch(float) {
    if (muiStep == 0 && EntryCompleted(kAnimMissileIn)) {
        enemykind::PlayEntry(*this, kAnimMissileLoop);
        muiStep = 1;
        VK_LOG("enemy", "F%u %s salvo %d", camlog::Frame(), LogName(), miMissilesLeft + 1);
    } else if (muiStep == 1 && EntryCompleted(kAnimMissileLoop)) {
        const uint32_t next = NextSalvoEntry(&miMissilesLeft);
        enemykind::PlayEntry(*this, next);
        if (next == kAnimMissileOut) {
            muiStep = 2;
        } else {
            VK_LOG("enemy", "F%u %s salvo %d", camlog::Frame(), LogName(), miMissilesLeft + 1);
        }
    } else if (muiStep == 2 && EntryCompleted(kAnimMissileOut)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

// ---- Berserk mode and spin ----

void EnemyHeavy::EnterBerserkerBerserkMode(uint32_t) {
    mucHeavyFlags |= kHeavyFlag_Berserk;
    BerserkRows(CombatOrderStates);
    enemykind::PlayEntry(*this, kAnimBerserk);
    mHitHelper.mpfnBlockFilter = nullptr;
    mHitHelper.muiBlockTypeMask = 4;
    mHitHelper.musBlockSubtypeMask = 0xFFFF;
}

void EnemyHeavy::UpdateBerserkerBerserkMode(float) {
    if (EntryCompleted(kAnimBerserk)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHeavy::EnterBerserkerSpinAttack(uint32_t) {
    enemykind::PlayEntry(*this, kAnimHugeStrike);
    InstallAttack(1, false, EnemyHeavyParams::kFX_Spin, 0xFFFFFFFFu);
    muiStep = 0;
}

void EnemyHeavy::UpdateBerserkerSpinAttack(float) {
    static constexpr uint32_t kChain[3] = {kAnimHugeStrike, kAnimSpinLoop, kAnimSpinOut};
    // The step is already one higher when the callback runs, but the callback gets the entry that
    // has just ended. After the third entry the step is 3 and the next line asks for idle in the
    // same update.
    if (muiStep < 3 && EntryCompleted(kChain[muiStep])) SpinAttackAnimEndCallBack(kChain[muiStep++]);
    if (muiStep >= 3) SetNextState(kState_CombatIdle, kMainLayer);
}

// The spin's animation-end step: 119 goes on with 120, 120 with 121, and each end switches the
// weapon's hit collision on again.
void EnemyHeavy::SpinAttackAnimEndCallBack(uint32_t entry) {
    if (entry == kAnimHugeStrike) enemykind::PlayEntry(*this, kAnimSpinLoop);
    if (entry == kAnimSpinLoop) enemykind::PlayEntry(*this, kAnimSpinOut);
    const GameObjHandle weapon = mhWeapons[4];
    // This is posted for the last entry too, where no further animation starts. It is queued and
    // not sent directly, and skipped if weapon slot 4 is empty.
    if (weapon != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->PostMessage(weapon, nullptr, kMsg_ActivateWeaponCol, nullptr, 0, kPostQueue_Auto);
}

GL_LOGIC_FACTORY(EnemyHeavy)
