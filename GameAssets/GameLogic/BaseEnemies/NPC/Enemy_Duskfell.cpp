// The Duskfell enemy: class frame, body effects, volley, berserk transformation, hit handling,
// leash zone and patrol teleport.
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Duskfell.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyKindUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemyduskfell {

constexpr uint32_t kMsgAnimEvent = 6;
constexpr uint32_t kFxObjectType = 259;
// Stored by InitClassSpecific as the push-back limit; that field is a byte, so keep the value
// within 255.
constexpr uint32_t kHurtRunThreshold = 100;
constexpr uint32_t kGruntBerserk = 23;
constexpr uint32_t kCombatWantedAlone = 2;
constexpr uint32_t kFlagsHoldGround = 0x10;  // the base's first flag byte: the leash check clears it
// The attack moves that HandlePreHit may answer with the evade state. IsEvadedAttackKind searches
// the list linearly, so the order is free.
constexpr uint32_t kEvadedKinds[] = {22, 23, 24, 30, 31, 32, 33, 34, 45, 62};

// Runs as an argument of the base constructor, so the name is registered before the base part of
// the object is built.
const BaseEnemyParams* NamedParams() {
    camlog::AddKnownName("Enemy_Duskfell");
    return &Enemy_Duskfell::smEnemyDuskfellParams;
}

// The axes and the position start as the identity frame at the origin. Without the object
// interface the caller therefore still gets usable unit axes: right (1, 0, 0) and front (0, 0, 1).
BXVector3 PosOf(GameObjHandle h, BXVector3* right = nullptr, BXVector3* front = nullptr) {
    BUVector3 s(1, 0, 0), u(0, 1, 0), a(0, 0, 1), p(0, 0, 0);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, &s, &u, &a, &p);
    if (right != nullptr) *right = BXVector3(s.x, s.y, s.z);
    if (front != nullptr) *front = BXVector3(a.x, a.y, a.z);
    return BXVector3(p.x, p.y, p.z);
}

}  // namespace enemyduskfell

// Starts from the creature's record and zeroes the two bone words that InitParams later resolves
// from the model. This runs during static initialisation, before any instance asks for the record.
BaseEnemyParams Enemy_Duskfell::smEnemyDuskfellParams = [] {
    BaseEnemyParams p = EnemyCreature::StartupParams();
    p.auiWords1To3[0] = 0;
    p.uiEyeBoneCRC = 0;
    return p;
}();

// The effect lists are set to invalid handles first, because StopBodyFX takes any other value for
// a running effect. A template instance gets no state functions, and its destructor skips Destruct
// to match.
Enemy_Duskfell::Enemy_Duskfell(void* paramBlock) : BaseEnemy(enemyduskfell::NamedParams(), kStateCount, paramBlock) {
    for (GameObjHandle& h : mhFumeFX) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mhGlowFXA) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mhGlowFXB) h = kInvalidGameObjHandle;
    if (!IsTemplate()) Construct();
}

Enemy_Duskfell::~Enemy_Duskfell() {
    if (!IsTemplate()) Destruct();
}

void Enemy_Duskfell::Construct() {
    // The macro pastes the state name into its Update and Enter functions but takes the exit
    // function separately, because the names don't always match: LeapAttackA leaves through
    // ExitDuskfell_LeapAttack_A. The last argument is the parent state. EvadeAttack, TeleportHurt
    // and FrontFlipKicker hang under the hurt state, the others under the attack state.
    mbHoldsState86 = true;
#define VK_DUSKFELL_STATE(id, name, exitName, parent)                                                                       \
    SetStateFn(id, UpdateFn(&Enemy_Duskfell::Update##name), StateFn(&Enemy_Duskfell::Enter##name), StateFn(&Enemy_Duskfell::exitName), \
               nullptr, nullptr, nullptr, parent)
    VK_DUSKFELL_STATE(kState_Duskfell_EvadeAttack, Duskfell_EvadeAttack, ExitDuskfell_EvadeAttack, kState_CombatHurt);
    VK_DUSKFELL_STATE(kState_Duskfell_DoubleHitCombo, Duskfell_DoubleHitCombo, ExitDuskfell_DoubleHitCombo, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_Grab, Duskfell_Grab, ExitDuskfell_Grab, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_PrepareLeapAttack_A, Duskfell_PrepareLeapAttack_A, ExitDuskfell_PrepareLeapAttack_A, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_LeapAttackA, Duskfell_LeapAttackA, ExitDuskfell_LeapAttack_A, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_FrontBackFlip, Duskfell_FrontBackFlip, ExitDuskfell_FrontBackFlip, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_Berserk, Duskfell_Berserk, ExitDuskfell_Berserk, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_LeapAttackMissile, Duskfell_LeapAttackMissile, ExitDuskfell_LeapAttackMissile, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_DashKick, Duskfell_DashKick, ExitDuskfell_DashKick, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_DashForward, Duskfell_DashForward, ExitDuskfell_DashForward, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_CallTeamAttack, Duskfell_CallTeamAttack, ExitDuskfell_CallTeamAttack, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_LaserGrab, Duskfell_LaserGrab, ExitDuskfell_LaserGrab, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_TeamAttackKickVelkie, Duskfell_TeamAttackKickVelkie, ExitDuskfell_TeamAttackKickVelkie,
                      kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_FrontFlipKick, Duskfell_FrontFlipKick, ExitDuskfell_FrontFlipKick, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_SexyWalk, Duskfell_SexyWalk, ExitDuskfell_SexyWalk, kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_TeleportBackToSpawn, Duskfell_TeleportBackToSpawn, ExitDuskfell_TeleportBackToSpawn,
                      kState_CombatAttack);
    VK_DUSKFELL_STATE(kState_Duskfell_TeleportHurt, Duskfell_TeleportHurt, ExitDuskfell_TeleportHurt, kState_CombatHurt);
    VK_DUSKFELL_STATE(kState_Duskfell_FrontFlipKicker, Duskfell_FrontFlipKicker, ExitDuskfell_FrontFlipKicker, kState_CombatHurt);
#undef VK_DUSKFELL_STATE
}

void Enemy_Duskfell::Destruct() {
    // Only an instance that registered the projectile type gives it back. Clearing the flag
    // afterwards makes a second call harmless.
    if (!mbRegistered) return;
    BulletManager::SendTypeRequest(kMsg_UnregisterBulletType, kProjectileCRC, 0);
    mbRegistered = false;
}

void Enemy_Duskfell::InitAnimList() { mphAnimList = AnimationModule::Init(mKnowledgeBank.meEnemyClass, &muiAnimCount, LogName()); }

// The resolved indices go into the static record shared by the class, not into this instance.
void Enemy_Duskfell::InitParams() {
    // Of the five bone words only the first names a bone. The other four are 0xFFFFFFFF, so the
    // inherited values stay in place.
    static constexpr enemykind::ModelNames kNames{0x7E678633u, 0x58084C4Au, 0xA710E6BBu,
                                                  {0x49EE02C4u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                                  {0xC9A27222u, 0x33AD4F41u}, 0x997652FFu, 100.0f};
    enemykind::FillModelParams(smEnemyDuskfellParams, kNames);
}

// ---- Rules ----

void Enemy_Duskfell::OrderRows(uint32_t (&rows)[kCombatOrderTypes], uint32_t meta) {
    // The position in the table is the combat order type, so a row must not be moved or inserted
    // without changing the order types too. The grabber differs in rows 7, 9 and 10: leap
    // preparation, grab and laser grab instead of leap missile, dash kick and team attack.
    const bool grabber = meta == kMetaGrabber;
    const uint32_t table[kCombatOrderTypes] = {kState_CombatOrderIdle,
                                               kState_CombatOrderIdle,
                                               kNoState16,
                                               kState_Duskfell_FrontBackFlip,
                                               kState_OrderedCombatPursuit,
                                               kState_MeleeTaunt,
                                               kState_Duskfell_SexyWalk,
                                               grabber ? kState_Duskfell_PrepareLeapAttack_A : kState_Duskfell_LeapAttackMissile,
                                               kState_Duskfell_DoubleHitCombo,
                                               grabber ? kState_Duskfell_Grab : kState_Duskfell_DashKick,
                                               grabber ? kState_Duskfell_LaserGrab : kState_Duskfell_CallTeamAttack,
                                               kState_CombatMove,
                                               kState_CombatPursuit,
                                               kState_CombatPursuit};
    for (uint32_t i = 0; i < kCombatOrderTypes; ++i) rows[i] = table[i];
}

// Splits a distance L0 into whole animation loops of length L and returns the stretch that makes
// them fit exactly, so that n * k * L = L0. For L0 = 5 and L = 2, floor(2.5 + 0.5) gives n = 3,
// and k = 5 / 6, about 0.83.
void Enemy_Duskfell::FlipLoops(float L0, float L, uint32_t* n, float* k) {
    // Keeps the division away from a zero or tiny loop length and from non-finite input; the
    // answer is then one unstretched loop.
    if (!std::isfinite(L0) || !std::isfinite(L) || L <= kFlipEpsilon || L0 < 0.0f) {
        *n = 1;
        *k = 1.0f;
        return;
    }
    // The count is held between 1 and 1000 before the integer conversion, and k takes up the rest:
    // L0 = 5000 with L = 1 gives n = 1000 and k = 5. An L0 of 0 gives one loop with k = 0.
    const float loops = std::floor(L0 / L + 0.5f);
    *n = loops < 1.0f ? 1u : loops > 1000.0f ? 1000u : uint32_t(loops);
    *k = L0 / (float(*n) * L);
}

// Speed that covers the remaining way in the remaining time while stopping short of the target.
// The way is the shorter of the flat distance and the distance to the aim point, each reduced by
// the stop distance.
float Enemy_Duskfell::HomingSpeed(float flatDistance, float toAimPoint, float remaining) {
    // The negated comparison also catches a NaN time, which a plain `remaining <= 0` would let
    // through.
    if (!std::isfinite(flatDistance) || !std::isfinite(toAimPoint) || !(remaining > 0.0f)) return 0.0f;
    // The inner floor of 0.01 keeps the way positive when the target is nearer than the stop
    // distance, and the outer minimum keeps it from exceeding the real distance: at a flat
    // distance of 0.005 the floor gives 0.01 and the result is 0.005.
    const float d1 = std::fmin(flatDistance, std::fmax(0.01f, flatDistance - kHomingStopShort));
    const float d = std::fmin(d1, std::fmax(0.01f, toAimPoint - kHomingStopShort));
    const float v = d / remaining;
    // A very small remaining time can overflow the division to infinity, which counts as the top
    // speed.
    if (!std::isfinite(v)) return kHomingMaxSpeed;
    return std::fmin(kHomingMaxSpeed, std::fmax(0.0f, v));
}

// Raises health to a share of the maximum but never lowers it. With a maximum of 1000 and a ratio
// of 0.5, a current value of 300 becomes 500, while 800 stays 800. A negative or non-finite ratio
// changes nothing.
uint32_t Enemy_Duskfell::BerserkHealth(uint32_t current, uint32_t maximum, float ratio) {
    if (!std::isfinite(ratio) || ratio < 0.0f) return current;
    // Computed in double because a float can't hold every 32-bit health value exactly. The limit
    // on the next line matters too, since converting a value beyond the uint32_t range is
    // undefined.
    const double restored = double(maximum) * double(ratio);
    const uint32_t r = restored >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(restored);
    return r > current ? r : current;
}

// Spreads the shots sideways, one unit apart along the right axis: shot 0 aims 6 units to the
// left, shot 6 straight at the point and shot 7 one unit to the right.
BXVector3 Enemy_Duskfell::VolleyAim(const BXVector3& aim, const BXVector3& right, uint32_t i) {
    return aim + right * (float(int32_t(i)) - 6.0f);
}

bool Enemy_Duskfell::IsEvadedAttackKind(uint32_t kind) {
    for (const uint32_t k : enemyduskfell::kEvadedKinds) {
        if (k == kind) return true;
    }
    return false;
}

// Merges hit types, so that 4, 6 and 7 are treated as 5 and 3 as 2. Type 16 must pass through
// unchanged, because ChooseNextHurtState tests for it after the mapping.
uint32_t Enemy_Duskfell::RemapHitType(uint32_t type) {
    switch (type) {
        case 3:
            return 2;
        case 4:
        case 6:
        case 7:
            return 5;
        default:
            return type;
    }
}

// Reads an emitter CRC and a bone list from a packed record through two relative offsets. The
// first counts from `field`, the second from its own place at args + 16. With field 40 holding 60,
// the block starts at 100, the emitter is at 112, and a second offset of 4 puts the bones at 120.
bool Enemy_Duskfell::ReadBoneGroup(const void* record, uint32_t size, uint32_t field, uint32_t cap, BoneGroup* out) {
    *out = BoneGroup{};
    // The sum is made in 64 bits so that a huge `field` can't wrap around and pass the size check.
    // A cap above kGlowBones is refused, so kFumeBones must not grow beyond kGlowBones.
    if (record == nullptr || cap > kGlowBones || uint64_t(field) + 2 > size) return false;
    const uint8_t* base = static_cast<const uint8_t*>(record);
    uint16_t rel = 0;
    // The record is a byte image, so values are copied out instead of being read through a cast
    // pointer that might be misaligned.
    std::memcpy(&rel, base + field, 2);
    if (rel == 0) return false;
    const uint64_t args = uint64_t(field) + rel;
    if (args + 20 > size) return false;
    std::memcpy(&out->uiEmitterCRC, base + args + 12, 4);
    uint16_t bonesRel = 0, count = 0;
    std::memcpy(&bonesRel, base + args + 16, 2);
    std::memcpy(&count, base + args + 18, 2);
    if (count > cap) return false;
    const uint64_t bones = args + 16 + bonesRel;
    // An empty group is valid without a list offset. Otherwise the whole list must lie inside the
    // record before the first bone is copied.
    if (count > 0 && (bonesRel == 0 || bones + uint64_t(count) * 4 > size)) return false;
    for (uint32_t i = 0; i < count; ++i) std::memcpy(&out->auiBones[i], base + bones + i * 4, 4);
    // Set last, after the copy, so a refused record does not report any bones.
    out->uiCount = count;
    return true;
}

// ---- Class initialisation ----

void Enemy_Duskfell::InitClassSpecific() {
    const uint32_t meta = Meta();
    OrderRows(CombatOrderStates, meta);
    // The flag keeps a repeated initialisation from registering the projectile type twice, and it
    // tells Destruct that there is something to give back.
    if (meta == kMetaDuskfell && !mbRegistered) {
        BulletManager::SendTypeRequest(kMsg_RegisterBulletType, kProjectileCRC, kProjectilePool);
        mbRegistered = true;
    }
    // Only the grabber uses the two grab modules. FindBeamEmitters comes after the registration
    // because it writes its handles into the laser module.
    if (meta == kMetaGrabber) {
        mGrabModule.RegisterEnemy(this);
        mGrabModule.muiGrabHitIndex = 2;
        mLaserGrabModule.RegisterEnemy(this);
        FindBeamEmitters();
    }
    maucFlags[10] = uint8_t(maucFlags[10] & ~1u);
    musHurtLimitState = kState_Duskfell_DoubleHitCombo;
    // The limit varies per enemy: 2 plus a remainder of 0 to 2, so 2, 3 or 4. Without the utility
    // interface it is 2.
    mucHurtLimit = uint8_t(2 + (gpAPIUtil != nullptr ? gpAPIUtil->Rand() % 3 : 0));
    mucPushBackLimit = enemyduskfell::kHurtRunThreshold;
    // Drops the untouchable, slowed and alone marks together, so PreUpdateCombat works out the
    // alone state afresh.
    mucDuskfellFlags = 0;
    for (GameObjHandle& h : mhFumeFX) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mhGlowFXA) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mhGlowFXB) h = kInvalidGameObjHandle;
    mhLeashZone = mhComboFX = mhLandingMarker = kInvalidGameObjHandle;
}

void Enemy_Duskfell::FindBeamEmitters() {
    // The berserk form has its own beam field in the same body record.
    const uint32_t field = IsBerserk() ? kOffBodyBeamBerserk : kOffBodyBeam;
    const void* body = DataRecord(muiBodyDataCRC);
    const camparams::Reader r(body);
    // Checked by hand because the offset is copied straight from the record; the two later reads
    // go through the reader with a fallback instead.
    if (!r.Valid() || uint64_t(field) + 2 > r.Size()) return;
    uint16_t rel = 0;
    std::memcpy(&rel, static_cast<const uint8_t*>(body) + field, 2);
    if (rel == 0) return;
    // The offset counts from the field itself: field 32 holding 16 puts the block at 48, the end
    // emitter's CRC at 60 and the start emitter's at 64.
    const uint32_t block = field + rel;
    mLaserGrabModule.mhBeamStartFX = EnemyCreature::FindTyped(enemyduskfell::kFxObjectType, r.U32(block + 16, 0xFFFFFFFFu));
    mLaserGrabModule.mhBeamEndFX = EnemyCreature::FindTyped(enemyduskfell::kFxObjectType, r.U32(block + 12, 0xFFFFFFFFu));
}

// ---- Data records ----

float Enemy_Duskfell::ExtraF32(uint32_t field, float fallback) const {
    // The value is passed on as the record holds it, so a caller has to reject a non-finite number
    // itself, as the berserk ratio, restore and damage uses do.
    const camparams::Reader r(DataRecord(muiExtraDataCRC));
    return r.Valid() ? r.F32Raw(field, fallback) : fallback;
}

uint32_t Enemy_Duskfell::BodyU32(uint32_t field, uint32_t fallback) const {
    const camparams::Reader r(DataRecord(muiBodyDataCRC));
    return r.Valid() ? r.U32(field, fallback) : fallback;
}

void Enemy_Duskfell::SendExtraActions(uint32_t field) {
    const void* extra = DataRecord(muiExtraDataCRC);
    const camparams::Reader r(extra);
    // The four bytes of the array header must lie inside the record before it is cast. The
    // record's start and end go along with the call as the bounds of the data that the header
    // refers to.
    if (!r.Valid() || uint64_t(field) + 4 > r.Size()) return;
    const uint8_t* begin = static_cast<const uint8_t*>(extra);
    TriggerUtil::SendActions(*reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(begin + field), nullptr, begin, begin + r.Size());
}

void Enemy_Duskfell::SendBodyActions(uint32_t field) {
    const void* body = DataRecord(muiBodyDataCRC);
    const camparams::Reader r(body);
    // Same steps as SendExtraActions, but on the body record, so a field offset of one record must
    // not be passed to the other function.
    if (!r.Valid() || uint64_t(field) + 4 > r.Size()) return;
    const uint8_t* begin = static_cast<const uint8_t*>(body);
    TriggerUtil::SendActions(*reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(begin + field), nullptr, begin, begin + r.Size());
}

// ---- Body effects ----

bool Enemy_Duskfell::ReadGroup(uint32_t field, uint32_t cap, BoneGroup* group) const {
    const void* body = DataRecord(muiBodyDataCRC);
    const camparams::Reader r(body);
    // A missing record is refused silently; only a record that exists but doesn't hold a usable
    // group is logged.
    if (!r.Valid()) return false;
    if (ReadBoneGroup(body, r.Size(), field, cap, group)) return true;
    VK_LOG("enemy", "F%u %s body fx refused %u", camlog::Frame(), LogName(), field);
    return false;
}

void Enemy_Duskfell::StartGlowFX(const BoneGroup& args, GameObjHandle* list, uint32_t cap) {
    // A group larger than the list is refused as a whole, which keeps the writes below inside the
    // caller's array.
    if (args.uiCount > cap) return;
    const GameObjHandle emitter = EnemyCreature::FindTyped(enemyduskfell::kFxObjectType, args.uiEmitterCRC);
    if (emitter == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    for (uint32_t i = 0; i < args.uiCount; ++i) {
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, args.auiBones[i]);
        // The new handle overwrites the slot. When the list may still hold running effects,
        // StopBodyFX has to come first, or they can no longer be stopped from here.
        list[i] = FXUtil::StartFxEventParentAtBone(mhOwnObject, nullptr, emitter, bone, nullptr, nullptr, nullptr, false, false);
    }
}

void Enemy_Duskfell::StartFumeFX(const BoneGroup& args) { StartGlowFX(args, mhFumeFX, kFumeBones); }

void Enemy_Duskfell::StartBodyFX() {
    // The berserk state is read once and selects the matching field for the three groups. The
    // groups are independent, so one that can't be read doesn't hold back the others.
    const bool berserk = IsBerserk();
    BoneGroup g;
    if (ReadGroup(berserk ? kOffBodyFumeBerserk : kOffBodyFume, kFumeBones, &g)) StartFumeFX(g);
    if (ReadGroup(berserk ? kOffBodyGlowABerserk : kOffBodyGlowA, kGlowBones, &g)) StartGlowFX(g, mhGlowFXA, kGlowBones);
    if (ReadGroup(berserk ? kOffBodyGlowBBerserk : kOffBodyGlowB, kGlowBones, &g)) StartGlowFX(g, mhGlowFXB, kGlowBones);
}

// Asks each running effect to end and forgets its handle. The slot is cleared even when the effect
// is already gone, so a second call posts nothing and StartBodyFX can refill the lists at once.
void Enemy_Duskfell::StopBodyFX() {
    auto stop = [](GameObjHandle* list, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            if (list[i] == kInvalidGameObjHandle) continue;
            if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(list[i], nullptr) && gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(list[i], nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
            }
            list[i] = kInvalidGameObjHandle;
        }
    };
    stop(mhFumeFX, kFumeBones);
    stop(mhGlowFXA, kGlowBones);
    stop(mhGlowFXB, kGlowBones);
}

// ---- Berserk ----

void Enemy_Duskfell::TriggerBerserk() {
    // Makes the change happen once. It also ends the chain when the broadcast below reaches an
    // enemy that is already berserk.
    if (IsBerserk()) return;
    TryPlayGrunt(enemyduskfell::kGruntBerserk, false);
    // Has to be set before the effects are restarted, because StartBodyFX asks IsBerserk which set
    // to use.
    mKnowledgeBank.muiCharacterFlags |= kBerserkCharFlag;
    if (Meta() == kMetaDuskfell && gpAPI3dObj != nullptr) {
        gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, kMaterialA, kBerserkMaterialA);
        gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, kMaterialB, kBerserkMaterialB);
    }
    // Old effects go first, since the start overwrites the handle lists.
    StopBodyFX();
    StartBodyFX();
    // Done before the boss bar update below, so the bar shows the restored health.
    mKnowledgeBank.muiHealth = BerserkHealth(mKnowledgeBank.muiHealth, mKnowledgeBank.muiMaxHealth, ExtraF32(kOffExtraBerserkRestore, 0.5f));
    const float scale = ExtraF32(kOffExtraBerserkDamage, 1.0f);
    // A non-finite value in the record leaves the current damage multiplier in place.
    if (std::isfinite(scale)) mHitHelper.mfDamageMultiplier = scale;
    VK_LOG("enemy", "F%u %s berserk", camlog::Frame(), LogName());
    if (Meta() == kMetaDuskfell) HUDManagerVK3380::UpdateBossHealthBar(mKnowledgeBank.muiHealth, mKnowledgeBank.muiMaxHealth, kBossNameCRC, 1.0f, 1.0f);
    // Only this meta class spreads the change. The others run the steps above on receiving the
    // message and stop here, so they don't send it round again.
    if (Meta() != kMetaDuskfell || gpAPILogic == nullptr) return;
    for (uint32_t i = 0; i < EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies && i < EnemyGroupManager::kMaxCombatEnemies; ++i) {
        const GameObjHandle other = EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy;
        if (other == kInvalidGameObjHandle || other == mhOwnObject) continue;
        gpAPILogic->PostMessageLight(other, nullptr, kMsg_GoBerserk, nullptr, kPostQueue_Auto);
    }
}

// ---- Volley ----

void Enemy_Duskfell::ShootProjectile() {
    // Freezes the target position when the shoot event arrives. CreateAndFireProjectile aims at
    // this stored point, so a target that moves in between isn't followed.
    mucFlags |= kAIFlag_Fire;
    mvStateVector = mKnowledgeBank.mvTargetPos;
    UpdateInstantLookAt();
}

void Enemy_Duskfell::CreateAndFireProjectile() {
    static uint32_t suiHandProjectileBoneIndex = 0xFFFFFFFFu;
    // The index is static and kept across calls, so the lookup runs only while it still holds
    // 0xFFFFFFFF.
    if (suiHandProjectileBoneIndex == 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
        suiHandProjectileBoneIndex = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kHandBoneCRC);
    }
    BUVector3 h(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, suiHandProjectileBoneIndex, nullptr, nullptr, nullptr, &h);
    const BXVector3 hand(h.x, h.y, h.z);
    BXVector3 right;
    const BXVector3 own = enemyduskfell::PosOf(kGameObjHandle_Self, &right);
    for (uint32_t i = 0; i < kVolleyCount; ++i) {
        const BXVector3 aim = VolleyAim(mvStateVector, right, i);
        // The direction is taken from the body's position, while the shot starts near the hand, so
        // the paths run parallel to the lines from the body to the aim points.
        BXVector3 d = aim - own;
        const float len = d.Length();
        // An aim point on top of the enemy has no direction; dividing by its length would give
        // invalid numbers, so +Z is used.
        d = len <= 1e-6f ? BXVector3(0.0f, 0.0f, 1.0f) : d * (1.0f / len);
        // Staggers the starts along the flight direction, 0.2 units per shot: shot 0 begins 2.2
        // units from the hand, shot 1 at 2.4 and shot 2 at 2.6.
        const BXVector3 s = hand + d * (0.2f * float(i + 11));
        const GameObjHandle shot = BulletManager::GetNewBullet(kProjectileCRC);
        const BUVector3 up(0.0f, 1.0f, 0.0f), dir(d.x, d.y, d.z), start(s.x, s.y, s.z);
        // The shot is placed and turned before the launch message.
        GOUtil::SafeSetPosAt(shot, nullptr, &up, &dir, &start);
        SimpleProjectileData launch;
        launch.hShooter = mhOwnObject;
        // Sent directly, not posted, because the launch data is a local that ends with this loop
        // pass.
        if (gpAPILogic != nullptr && shot != kInvalidGameObjHandle) gpAPILogic->SendMessage(shot, nullptr, kMsg_LaunchProjectile, &launch);
        VK_LOG("enemy", "F%u %s volley %u aim %.2f %.2f %.2f", camlog::Frame(), LogName(), i, double(aim.x), double(aim.y), double(aim.z));
    }
    ++muiVolleys;
    // Clears the mark set by ShootProjectile once the volley is out. UpdatePatrolTeleport uses the
    // same bit as its signal to reappear.
    mucFlags = uint8_t(mucFlags & ~kAIFlag_Fire);
}

// ---- Messages ----

void Enemy_Duskfell::ShowBossBar(bool show) {
    HUDManager::ShowHUDElement(kBossBarElement, show);
    // The numbers are refreshed with the bar, since health may have changed while it was hidden.
    if (show) HUDManagerVK3380::UpdateBossHealthBar(mKnowledgeBank.muiHealth, mKnowledgeBank.muiMaxHealth, kBossNameCRC, 1.0f, 1.0f);
}

// A message handled here returns without reaching the base class, while a `break` passes it on.
// The shoot event is the one case that ends here with 0 instead of 1.
int32_t Enemy_Duskfell::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_FireVolley:
            CreateAndFireProjectile();
            return 1;
        case kMsg_ProjectileQueryIgnore: {
            // The query needs 8 bytes: byte 0 takes the answer and bytes 4 to 7 hold the shooter's
            // handle.
            if (data == nullptr || enemykind::MessageSize(8) < 8) return 1;
            uint8_t* bytes = static_cast<uint8_t*>(data);
            GameObjHandle shooter = kInvalidGameObjHandle;
            std::memcpy(&shooter, bytes + 4, 4);
            // Starts as "none", so a shooter that doesn't answer is not mistaken for one of her
            // own class.
            uint32_t meta = AIKnowledgeBank::kMetaClassNone;
            if (shooter != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(shooter, nullptr, kMsg_GetEnemyMetaClass, &meta);
            if (meta == kMetaDuskfell) bytes[0] = 1;
            return 1;
        }
        case kMsg_SplineEndReached:  // the appear notice
            StartBodyFX();
            // The signal that UpdatePatrolTeleport waits for while she is hidden: on its next pass
            // it plays the teleport-in.
            mucFlags |= kAIFlag_Fire;
            SendExtraActions(kOffExtraAppear);
            return 1;
        case kMsg_ShowBossBar:
            ShowBossBar(true);
            return 1;
        case kMsg_HideBossBar:
            HUDManager::ShowHUDElement(kBossBarElement, false);
            return 1;
        case kMsg_PhysicPrimCollision:
            if (HandlePhysicPrimCol(data)) return 1;
            break;
        case kMsg_EndLaserGrab:
            // The message may arrive late. It ends the state only if a living grabber is still in
            // the laser grab, so a newer state isn't cut off.
            if (mKnowledgeBank.muiHealth > 0 && Meta() == kMetaGrabber && GetCurrentState(kMainLayer) == kState_Duskfell_LaserGrab) {
                SetNextState(kState_CombatIdle, kMainLayer);
            }
            return 1;
        case kMsg_GoBerserk:
            // The full transformation state needs ground contact and the push-back flag; otherwise
            // the change is applied at once, without leaving the current state.
            if (mKnowledgeBank.mbOnGround != 0 && (muiCombatFlags & kCombatFlag_PushBackLimit) != 0) {
                SetNextState(kState_Duskfell_Berserk, kMainLayer);
            } else {
                TriggerBerserk();
            }
            return 1;
        case enemyduskfell::kMsgAnimEvent:
            if (data != nullptr) {
                uint32_t words[2] = {0, 0};
                std::memcpy(words, data, sizeof words);
                if (words[1] == kAnimEvent_Shoot) {
                    ShootProjectile();
                    return 0;
                }
            }
            break;
        default:
            break;
    }
    return BaseEnemy::HandleMessage(message, data);
}

bool Enemy_Duskfell::HandlePhysicPrimCol(const void* data) {
    BaseEnemy::HandlePhysicPrimCol(data);
    return enemykind::AttackContact(*this, data, smEnemyDuskfellParams.uiBodyPrimCRC);
}

bool Enemy_Duskfell::CanBeHit(const HitData& hit) const {
    // The mark is set for the length of the patrol, and the base rules aren't consulted while it
    // is on.
    if ((mucDuskfellFlags & kFlag_Untouchable) != 0) return false;
    return BaseEnemy::CanBeHit(hit);
}

void Enemy_Duskfell::EnterCombat(uint32_t from) {
    BaseEnemy::EnterCombat(from);
    // Posted to herself so that the bar appears through the normal message path after the state
    // change. A prepared cutscene keeps it hidden.
    if (Meta() == kMetaDuskfell && !mbCutscenePrepared && gpAPILogic != nullptr) {
        gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_ShowBossBar, nullptr, kPostQueue_Auto);
    }
}

void Enemy_Duskfell::ExitCombat(uint32_t to) {
    BaseEnemy::ExitCombat(to);
    // Unlike showing, hiding doesn't depend on the cutscene mark.
    if (Meta() == kMetaDuskfell && gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_HideBossBar, nullptr, kPostQueue_Auto);
}

void Enemy_Duskfell::EnterPatrol(uint32_t from) {
    BaseEnemy::EnterPatrol(from);
    mucDuskfellFlags |= kFlag_Untouchable;
}

void Enemy_Duskfell::ExitPatrol(uint32_t to) {
    BaseEnemy::ExitPatrol(to);
    mucDuskfellFlags = uint8_t(mucDuskfellFlags & ~kFlag_Untouchable);
    // The place where the patrol ends becomes the new initial position, in place of the one from
    // before the teleports.
    mvInitialPos = OwnPos();
}

void Enemy_Duskfell::PostUpdatePatrol(float dt) {
    BaseEnemy::PostUpdatePatrol(dt);
    // Combat orders waiting in the ring are taken up during the patrol too, not only in combat.
    if (mKnowledgeBank.mbOrderRingEmpty == 0) HandleCurrentCombatOrder();
}

void Enemy_Duskfell::Spawn(const SpawnData& data) {
    BaseEnemy::Spawn(data);
    // The spawner's attack zone serves as the leash that PreUpdateCombat checks, and the base's
    // inner and outer zones are emptied. This follows the base call so that its own zone setup
    // can't overwrite it.
    mhLeashZone = data.hAttackZone;
    mhAttackZoneInner = mhAttackZoneOuter = kInvalidGameObjHandle;
    StartBodyFX();
    // A class 20 Duskfell never reaches the death states: her spawner hears of her end from
    // the teleport hurt, so its handle is kept for that notice.
}

// ---- Hits ----

void Enemy_Duskfell::HandlePreHit(const PreHitDefinition& def, HitDataResult& result) {
    // Leaves before the result is touched, so no outcome is recorded for a hit during the patrol.
    if ((mucDuskfellFlags & kFlag_Untouchable) != 0) return;
    const uint32_t state = GetCurrentState(kMainLayer);
    // States that must run to their end; an evasion would cut them short or restart itself.
    const bool busy = state == kState_Duskfell_EvadeAttack || state == kState_Duskfell_DoubleHitCombo ||
                      state == kState_Duskfell_DashKick || state == kState_Duskfell_FrontFlipKicker;
    // She evades only on the ground, outside a hurt reaction and against a listed move. The
    // outcome is then marked as absorbed and the evade state takes over.
    if (Meta() == kMetaDuskfell && (muiCombatFlags & kHurtFlag_InHurt) == 0 && mKnowledgeBank.mbOnGround != 0 && !busy &&
        IsEvadedAttackKind(def.uiMove)) {
        result.ucCode = kOutcome_Absorbed;
        SetNextState(kState_Duskfell_EvadeAttack, kMainLayer);
    }
    BaseAI::HandlePreHit(def, result);
}

void Enemy_Duskfell::ChooseNextHurtState(const HitData& hit) {
    const uint32_t meta = Meta();
    auto& bank = mKnowledgeBank;
    if (meta == kMetaDuskfell) HUDManagerVK3380::UpdateBossHealthBar(bank.muiHealth, bank.muiMaxHealth, kBossNameCRC, 1.0f, 1.0f);
    const float trigger = ExtraF32(kOffExtraBerserkRatio, 0.3f);
    // The first drop to the trigger ratio starts the berserk change: 300 of 1000 health with a
    // ratio of 0.3 already counts. The test stands before the death branch, so a blow that takes
    // her to 0 triggers it as well. The check on the maximum prevents a division by zero.
    if (bank.meEnemyClass == kClassBerserking && !IsBerserk() && bank.muiMaxHealth > 0 && std::isfinite(trigger) &&
        float(bank.muiHealth) / float(bank.muiMaxHealth) <= trigger) {
        bank.muiLastHitType = 1;
        bank.muiLastHitWord1 = 1;
        // In the air the state can't be entered, so the change is applied directly.
        if (bank.mbOnGround != 0) {
            SetNextState(kState_Duskfell_Berserk, kMainLayer);
        } else {
            TriggerBerserk();
        }
        return;
    }
    HitData h = hit;
    if (bank.muiHealth == 0) {
        // This class leaves the fight through the teleport hurt instead of a death state.
        if (bank.meEnemyClass == kClassTeleporting) {
            SetNextHurtState(kState_Duskfell_TeleportHurt, kMainLayer);
            return;
        }
        if (bank.meEnemyClass != kClassBerserking && gpAPILogic != nullptr) {
            const uint32_t n = EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies;
            // The grunt is chosen once from the number of registered enemies, so the whole group
            // gets the same one. The fallen enemy isn't left out of the loop.
            uint32_t grunt = TeamGrunt(n);
            for (uint32_t i = 0; i < n && i < EnemyGroupManager::kMaxCombatEnemies; ++i) {
                const GameObjHandle other = EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy;
                if (other != kInvalidGameObjHandle) gpAPILogic->SendMessage(other, nullptr, kMsg_PlayGrunt, &grunt);
            }
        }
    } else if ((hit.uiFlags & kHitFlag_NoReward) == 0 && meta == kMetaDuskfell) {
        // The mapping goes into the copy, so the caller's hit data stays unchanged.
        h.uiType = RemapHitType(hit.uiType);
        // A type 16 hit causes no hurt state. It only notes its source, and PreUpdateCombat then
        // slows her for as long as that source reports time left.
        if (h.uiType == 16) {
            mhTimeParadoxSource = hit.hAttacker;
            mucDuskfellFlags |= kFlag_Slowed;
            return;
        }
    }
    BaseEnemy::ChooseNextHurtState(h);
}

// ---- Combat ----

void Enemy_Duskfell::PreUpdateCombat(float dt) {
    BaseEnemy::PreUpdateCombat(dt);
    if (mhLeashZone != kInvalidGameObjHandle && mKnowledgeBank.muiHealth > 0) {
        // Cleared on every pass while a leash zone is set, so the hold-ground bit can't stay on.
        maucFlags[0] = uint8_t(maucFlags[0] & ~enemyduskfell::kFlagsHoldGround);
        const BXVector3 p = OwnPos();
        // The state test keeps the teleport from being restarted on each pass while she is still
        // outside the zone.
        if (gpAPIZone != nullptr && !gpAPIZone->IsPointInZone(mhLeashZone, nullptr, BUVector3(p.x, p.y, p.z)) &&
            GetCurrentState(kMainLayer) != kState_Duskfell_TeleportBackToSpawn) {
            SetNextState(kState_Duskfell_TeleportBackToSpawn, kMainLayer);
        }
    }
    if (Meta() != kMetaDuskfell) return;
    const uint32_t n = EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies;
    // The mark makes the row change only when the situation does, not on each pass. A count of 0
    // matches neither branch and leaves the row alone.
    if ((mucDuskfellFlags & kFlag_Alone) == 0 && n == 1) {
        mucDuskfellFlags |= kFlag_Alone;
        mKnowledgeBank.SetCombatWantedRow(enemyduskfell::kCombatWantedAlone);
    } else if ((mucDuskfellFlags & kFlag_Alone) != 0 && n > 1) {
        mucDuskfellFlags = uint8_t(mucDuskfellFlags & ~kFlag_Alone);
        ParamDescBlocks::BaseEnemyExtraDataArgs args;
        // The normal row isn't stored while she is alone, so it is read again from the extra
        // record.
        ParamDescBlocks::BaseEnemyExtraDataArgs::Read(DataRecord(muiExtraDataCRC), args);
        mKnowledgeBank.SetCombatWantedRow(args.ucWantedRow);
    }
    if ((mucDuskfellFlags & kFlag_Slowed) != 0) {
        // Stays 0 when the source is gone or doesn't answer, which ends the slowdown in this same
        // pass.
        float left = 0.0f;
        const bool alive = mhTimeParadoxSource != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhTimeParadoxSource, nullptr);
        if (alive && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhTimeParadoxSource, nullptr, kMsg_GetTimeParadoxTimeLeft, &left);
        const float scale = left > 0.0f ? kTimeParadoxScale : 1.0f;
        if (left <= 0.0f) mucDuskfellFlags = uint8_t(mucDuskfellFlags & ~kFlag_Slowed);
        // Also runs on the pass that clears the mark, with a scale of 1. Without that last call
        // she would stay slow. Animation and physics have separate scales and must change
        // together.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, scale);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, scale);
    }
}

void Enemy_Duskfell::UpdatePatrolTeleport(float) {
    // The hover bit splits the teleport into two phases. While it is off, she plays the
    // teleport-out and is then moved. Once it is on, she waits hidden at the patrol point until
    // the fire bit calls her back.
    if ((mucFlags & kAIFlag_Hover) == 0) {
        if (EntryCompleted(kAnimTeleportOut)) {
            BXVector3 front;
            const BXVector3 p = enemyduskfell::PosOf(mhPatrolPoint, nullptr, &front);
            const BUVector3 up(0.0f, 1.0f, 0.0f), f(front.x, front.y, front.z), pos(p.x, p.y, p.z);
            GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &f, &pos);
            // Clearing the fire bit here drops a leftover signal, so only an appear notice that
            // arrives after the move brings her back.
            mucFlags = uint8_t((mucFlags | kAIFlag_Hover) & ~kAIFlag_Fire);
            uint32_t mask = 0;
            // Mask 0 hides her. The message is posted with its size of 4 because `mask` is a local
            // that is gone when the post is handled.
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SetRenderCamMask, &mask, 4, kPostQueue_Auto);
            ZeroVelocity();
            mKnowledgeBank.mbGroundSnap = 0;
            // The effects are separate objects parented to her bones, so they are stopped as well;
            // the appear notice starts them again.
            StopBodyFX();
        }
        return;
    }
    if ((mucFlags & kAIFlag_Fire) != 0) {
        // Taken back at once, so the teleport-in is started a single time for each notice.
        mucFlags = uint8_t(mucFlags & ~kAIFlag_Fire);
        Play(kAnimTeleportIn);
        uint32_t mask = 15;
        // Sent directly, so she is visible again in the same pass that starts the animation.
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_SetRenderCamMask, &mask);
        ZeroVelocity();
    }
    if (EntryCompleted(kAnimTeleportIn)) {
        // The patrol goes on only after the teleport-in has ended. The walk mark is cleared so
        // that the next leg starts afresh.
        HandlePatrolPointReached();
        mbPatrolWalkStarted = false;
        ZeroVelocity();
    }
}

GL_LOGIC_FACTORY(Enemy_Duskfell)
