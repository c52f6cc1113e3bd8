// The enemies' ranged weapon.
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyRangedWeapon.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyShootData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace rangedweapon {

// Fires bullets in bursts. A shoot request is unpacked into members, the Shoot state runs the
// burst and shot timers, and each shot is a kMsg_FireShot the weapon posts to itself, which
// HandleMessage turns into a call of Shoot. Shoot gets a bullet from BulletManager, aims and
// deflects it, places it and sends it launch data built from the stored request. A newer request
// overwrites those members, so shots handled after it use the new values. Weapons without a name
// register their bullet type in PostInit and unregister it on destruction.
constexpr uint32_t kMsgCollision = 7;
constexpr uint32_t kCueResourceType = 12;
constexpr uint32_t kEffectObjectType = 259;
constexpr uint32_t kSoundMode3D = 2;

bool Finite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace rangedweapon

HitDamageDataAoE HitDamageDataAoE::FromWords(const uint8_t* bytes) {
    HitDamageDataAoE h;
    // Null gives the defaults. No length is passed, so the caller must already have checked that
    // the hit, the area values and the last word all lie within its buffer.
    if (bytes == nullptr) return h;
    h.oHit = HitData::FromBytes(bytes, HitData::kWireSize);
    std::memcpy(h.afArea, bytes + HitData::kWireSize, sizeof h.afArea);
    std::memcpy(&h.uiAreaWord, bytes + HitData::kWireSize + sizeof h.afArea, 4);
    return h;
}

bool EnemyShootData::FromBytes(const void* data, uint32_t size, EnemyShootData* out) {
    // A known size must cover the whole record, while an unknown one is accepted on the pointer
    // alone. A refused message leaves *out untouched.
    if (data == nullptr || out == nullptr || (size != GLPostedMessage::kUnknownSize && size < kWireSize)) return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    EnemyShootData d;
    std::memcpy(&d.hTarget, b, 4);
    std::memcpy(&d.uiTargetBone, b + 4, 4);
    std::memcpy(&d.fAccuracy, b + 8, 4);
    // A single byte; the three bytes up to the next word at 16 are not read.
    d.ucWarnTarget = b[12];
    std::memcpy(&d.uiMuzzleBone, b + 16, 4);
    std::memcpy(&d.fShootTime, b + 20, 4);
    std::memcpy(&d.fShotInterval, b + 24, 4);
    d.oHit = HitDamageDataAoE::FromWords(b + 28);
    std::memcpy(d.auiFilterIds, b + 104, sizeof d.auiFilterIds);
    *out = d;
    return true;
}

EnemyRangedParams EnemyRangedParams::Read(const void* block) {
    const camparams::Reader r(block, "EnemyRangedWeapon");
    EnemyRangedParams p;
    if (!r.Valid()) return p;
    p.fShotInterval = r.F32(kOffInterval, 0.0f);
    p.fPoolTime = r.F32(kOffPoolTime, 0.0f);
    // 255 stands for "no bone given" and is replaced by the default bone in Init.
    p.uiShootBoneCRC = r.U32(kOffShootBone, 255);
    p.uiBulletType = r.U32(kOffBulletType, 0xFFFFFFFFu);
    p.uiMuzzleFXCRC = r.U32(kOffMuzzleFX, 0xFFFFFFFFu);
    p.uiLoopCueCRC = r.U32(kOffLoopCue, 0xFFFFFFFFu);
    p.uiLoopCue2CRC = r.U32(kOffLoopCue2, 0xFFFFFFFFu);
    p.uiLoopBoneCRC = r.U32(kOffLoopBone, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 3; ++i) p.afMuzzleOffset[i] = r.F32(kOffMuzzleOffset + 4 * i, 0.0f);
    p.uiFlashBoneCRC = r.U32(kOffFlashBone, 0xFFFFFFFFu);
    p.uiImpactCueCRC = r.U32(kOffImpactCue, 0xFFFFFFFFu);
    return p;
}

EnemyRangedWeapon::EnemyRangedWeapon(void* paramBlock) : EnemyBaseWeapon(kRangedStateCount, paramBlock), mRanged(EnemyRangedParams::Read(paramBlock)) {
    // Lets the destructor tell whether PostInit ran, so a weapon destroyed before that does not
    // unregister a type it never registered.
    mucRangedFlags &= uint8_t(~kRanged_PostInitDone);
    SetStateFn(kState_Shoot, UpdateFn(&EnemyRangedWeapon::UpdateShoot), StateFn(&EnemyRangedWeapon::EnterShoot),
               StateFn(&EnemyRangedWeapon::ExitShoot));
}

EnemyRangedWeapon::~EnemyRangedWeapon() {
    // Uses the mbNamed that PostInit stored instead of asking again, so unregistering matches what
    // was registered.
    if ((mucRangedFlags & kRanged_PostInitDone) != 0 && !mbNamed) SendBulletType(kMsg_UnregisterBulletType, 0);
    FXUtil::StopSoundEvent(&mhLoopSound, 0);
}

// A CRC of all ones counts as no name, and so does a missing game object API.
bool EnemyRangedWeapon::Named() const {
    return gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) != 0xFFFFFFFFu;
}

void EnemyRangedWeapon::PostSelf(uint32_t message) const {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

// Maps a draw in 0 to 32767 onto 0 to 1, both ends included. Without the utility API it returns 0,
// which is one edge of the spread and not its middle.
float EnemyRangedWeapon::Rand01() const { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f; }

void EnemyRangedWeapon::Init() {
    // All ones means no loop is playing. kMsg_StartLoopSound tests for it, so a repeated request
    // does not start a second loop.
    mhLoopSound = 0xFFFFFFFFu;
    EnemyBaseWeapon::Init();
    if (gpAPIGameObj != nullptr) mhMuzzleFX = gpAPIGameObj->FindGameObjFromCRC(rangedweapon::kEffectObjectType, mRanged.uiMuzzleFXCRC);
    const uint32_t bone = mRanged.uiShootBoneCRC == 255 ? kDefaultShootBoneCRC : mRanged.uiShootBoneCRC;
    if (gpAPI3dObj != nullptr) muiShootBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, bone);
    mucRangedFlags |= kRanged_Initialised;
}

// Three times one more than the whole intervals that fit into the pool time: 2.0 s at 0.5 s gives
// 3 * (4 + 1) = 15. An interval of 0 or less gives the minimum of 3.
uint32_t EnemyRangedWeapon::PoolSize(float poolTime, float interval) {
    uint32_t q = 0;
    if (interval > 0.0f) {
        const float quotient = poolTime / interval;
        // A quotient the unsigned range cannot hold is no pool size either; the bullet manager
        // caps the pool at 60 anyway.
        if (std::isfinite(quotient) && quotient >= 0.0f) q = uint32_t(std::fmin(quotient, 1000.0f));
    }
    return 3 * (q + 1);
}

void EnemyRangedWeapon::SendBulletType(uint32_t message, uint32_t count) const {
    BulletManager::SendTypeRequest(message, mRanged.uiBulletType, count);
}

void EnemyRangedWeapon::PostInit() {
    EnemyBaseWeapon::PostInit();
    // Set before the early return for named weapons, so the destructor relies on mbNamed as well
    // as on this flag.
    mucRangedFlags |= kRanged_PostInitDone;
    mbNamed = Named();
    if (mbNamed) return;
    const uint32_t count = PoolSize(mRanged.fPoolTime, mRanged.fShotInterval);
    VK_LOG("weapon", "F%u %s bullets %08X x %u", camlog::Frame(), mszLogName, mRanged.uiBulletType, count);
    SendBulletType(kMsg_RegisterBulletType, count);
}

void EnemyRangedWeapon::HandlePhysPrimCol(const void* data) {
    // A fading weapon no longer reacts to touches.
    if (data == nullptr || GetCurrentState() == kState_Fade) return;
    const uint32_t size = MessageSize();
    if (size != GLPostedMessage::kUnknownSize && size < sizeof(PhysicPrimCollision_MsgData)) return;
    const GameObjHandle other = static_cast<const PhysicPrimCollision_MsgData*>(data)->hOther;
    // The owner and objects this attack has already hit are passed over, so neither switches the
    // collision off nor plays the impact sound.
    if (other == mWeaponData.hOwner || mHitHelper.WasHit(other) || gpAPIGameObj == nullptr) return;
    if ((gpAPIGameObj->GetGroupMask(other, nullptr) & HitHelperBase::kHittableGroup) == 0) return;
    PostSelf(kMsg_DeactivateWeaponCol);
    if (gpAPIResource != nullptr) {
        const uint32_t cue = gpAPIResource->FindResourceFromCRC(rangedweapon::kCueResourceType, mRanged.uiImpactCueCRC);
        FXUtil::StartSoundEvent(mhOwnObject, nullptr, cue, rangedweapon::kSoundMode3D, 0xFFFFFFFFu, false, 0, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

void EnemyRangedWeapon::OnShootRequest(const void* data, uint32_t size) {
    EnemyShootData d;
    // A refused request changes nothing, and a burst already running goes on with its old values.
    if (!EnemyShootData::FromBytes(data, size, &d)) {
        VK_LOG("weapon", "F%u %s shot request of %u bytes refused", camlog::Frame(), mszLogName, size);
        return;
    }
    mhShootTarget = d.hTarget;
    muiShootTargetBone = d.uiTargetBone;
    mfAccuracy = d.fAccuracy;
    mbWarnTarget = d.ucWarnTarget;
    // A shooting time that is not a number would never end: it ends at the first update.
    mfShootDuration = std::isfinite(d.fShootTime) ? d.fShootTime : 0.0f;
    // 0 here means "use the weapon's own interval", which EnterShoot fills in.
    mfShotInterval = std::isfinite(d.fShotInterval) ? d.fShotInterval : 0.0f;
    mShotHit = d.oHit;
    std::memcpy(mauiShotExtra, d.auiFilterIds, sizeof mauiShotExtra);
    if (HitHelperBase* parent = LiveParent()) CopyParentAttack(parent);
    SetNextState(kState_Shoot);
}

void EnemyRangedWeapon::EnterShoot(uint32_t) {
    mfShotTimer = 0.0f;
    mfShootTimer = 0.0f;
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // The weapon's own interval may be 0 too, and UpdateShoot handles that case separately.
    if (!(mfShotInterval > 0.0f)) mfShotInterval = mRanged.fShotInterval;
    VK_LOG("weapon", "F%u %s shoot dur %.2f interval %.2f accuracy %.2f", camlog::Frame(), mszLogName, double(mfShootDuration),
           double(mfShotInterval), double(mfAccuracy));
    // The first shot comes on entry, without waiting for an interval.
    PostSelf(kMsg_FireShot);
}

void EnemyRangedWeapon::UpdateShoot(float dt) {
    mfShootTimer += dt;
    mfShotTimer += dt;
    // Tested before the shot timer, so a shot due in the closing update is not fired. A duration
    // of 1.5 with interval 0.5 and updates of 0.25 fires on entry, at 0.5 and at 1.0, then stops
    // at 1.5: three shots.
    if (mfShootTimer >= mfShootDuration) {
        if (gpAPILogic != nullptr && mWeaponData.hOwner != kInvalidGameObjHandle) {
            gpAPILogic->PostMessage(mWeaponData.hOwner, nullptr, kMsg_StopShooting, nullptr, 0, kPostQueue_Auto);
        }
        VK_LOG("weapon", "F%u %s stop", camlog::Frame(), mszLogName);
        SetNextState(0xFFFF);
        return;
    }
    if (!(mfShotInterval > 0.0f)) {
        // No interval at all: one shot an update, the timer kept from growing without bound.
        mfShotTimer = 0.0f;
        PostSelf(kMsg_FireShot);
        return;
    }
    if (mfShotTimer >= mfShotInterval) {
        // Subtracting keeps the remainder, so the average rate holds: a timer at 0.625 with
        // interval 0.5 carries 0.125 on. At most one shot is posted per update, and any surplus is
        // worked off in later ones.
        mfShotTimer -= mfShotInterval;
        PostSelf(kMsg_FireShot);
    }
}

// Deflects the aim sideways about up, then vertically about side. With r1 and r2 from 0 to 1,
// accuracy 0.5 allows up to 11.25 degrees either way sideways and 5.625 vertically. Accuracy 1
// leaves the aim as it is, and so do draws of 0.5.
BXVector3 EnemyRangedWeapon::SpreadDir(const BXVector3& aim, const BXVector3& right, const BXVector3& up, float accuracy, float r1,
                                       float r2) {
    BXVector3 d = aim;
    BXVector3 side = right;
    const float s1 = (1.0f - accuracy) * kPi / 8.0f;
    const float a1 = -s1 + r1 * 2.0f * s1;
    d.Rotate(up, a1);
    // The side axis turns with the aim, so the second rotation still tilts it straight up or down.
    side.Rotate(up, a1);
    const float s2 = (1.0f - accuracy) * kPi / 16.0f;
    const float a2 = -s2 + r2 * 2.0f * s2;
    d.Rotate(side, a2);
    return d;
}

// Turns the aim by 5 to 10 degrees, so the shot is off even at the lowest draw: r = 0.4 gives 7
// degrees. The same signed angle is used about Y and then X, so one draw and one sign settle both
// turns.
BXVector3 EnemyRangedWeapon::MissDir(const BXVector3& aim, float r, bool negate) {
    float a = (5.0f + 5.0f * r) * kDegToRad;
    if (negate) a = -a;
    BXVector3 d = aim;
    d.RotateY(a);
    d.RotateX(a);
    return d;
}

GameObjHandle EnemyRangedWeapon::Shoot() {
    BUVector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiShootBone, &right, &up, &at, &pos);
    const BXVector3 boneAt(at.x, at.y, at.z);
    // The offset is added along the world axes and does not turn with the bone.
    const BXVector3 muzzle(pos.x + mRanged.afMuzzleOffset[0], pos.y + mRanged.afMuzzleOffset[1], pos.z + mRanged.afMuzzleOffset[2]);
    // Visibility in render camera 0 decides only about the muzzle flash; the bullet is fired
    // either way.
    if (gpAPI3dObj != nullptr && gpAPICamera != nullptr && gpAPI3dObj->IsVisibleInCam(kGameObjHandle_Self, nullptr, gpAPICamera->GetRenderCam(0), nullptr)) {
        const uint32_t flashBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mRanged.uiFlashBoneCRC);
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwnObject, nullptr, mhMuzzleFX, flashBone, nullptr, nullptr, nullptr, false, false, nullptr);
    }
    BXVector3 d = boneAt;
    if (mhShootTarget != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // The aim point starts at the muzzle, so if no position can be read the difference is zero
        // and the normalisation below falls back to +Z.
        BUVector3 s, u, a, aimPoint(muzzle.x, muzzle.y, muzzle.z);
        // 255 means no particular bone, so the target object's own position is the aim.
        if (muiShootTargetBone == 255) {
            gpAPIGameObj->GetPos(mhShootTarget, nullptr, &s, &u, &a, &aimPoint);
        } else if (gpAPI3dObj != nullptr) {
            gpAPI3dObj->BoneGetWorldPos(mhShootTarget, nullptr, muiShootTargetBone, &s, &u, &a, &aimPoint);
        }
        d = BXVector3(aimPoint.x - muzzle.x, aimPoint.y - muzzle.y, aimPoint.z - muzzle.z);
    }
    // A direction the data makes not a number flies along the bone.
    if (!rangedweapon::Finite(d)) d = boneAt;
    const GameObjHandle bullet = BulletManager::GetNewBullet(mRanged.uiBulletType);
    // Taken before normalising: with a target this is the squared distance from muzzle to aim
    // point, which the shot sound test at the end needs.
    const float l2 = d.SquaredLength();
    const float l = std::sqrt(l2);
    // Lengths up to 0.000001 are not divided by, which would give a huge or infinite direction.
    d = l > 0.000001f ? d * (1.0f / l) : BXVector3(0.0f, 0.0f, 1.0f);
    const BXVector3 aim = d;
    // An accuracy of 0 or less, or NaN, takes the deliberate miss instead of a very wide spread.
    if (mfAccuracy > 0.0f) {
        const float r1 = Rand01();
        const float r2 = Rand01();
        d = SpreadDir(d, BXVector3(right.x, right.y, right.z), BXVector3(up.x, up.y, up.z), mfAccuracy, r1, r2);
    } else {
        const float r = Rand01();
        const bool negate = gpAPIUtil != nullptr && (gpAPIUtil->Rand() & 1u) != 0;
        d = MissDir(d, r, negate);
    }
    // If the deflection yields a value that is not finite, the bullet flies along the undeflected
    // aim.
    if (!rangedweapon::Finite(d)) d = aim;
    const BUVector3 worldUp(0.0f, 1.0f, 0.0f), dir(d.x, d.y, d.z);
    // The bullet starts ahead of the muzzle by the bone's forward vector.
    const BUVector3 start(muzzle.x + boneAt.x, muzzle.y + boneAt.y, muzzle.z + boneAt.z);
    GOUtil::SafeSetPosAt(bullet, nullptr, &worldUp, &dir, &start);
    ++muiShotCount;
    char bulletName[48];
    projectile::LogNameOf(bullet, bulletName);
    VK_LOG("weapon", "F%u %s shot %s dir %.3f %.3f %.3f aim %.3f %.3f %.3f", camlog::Frame(), mszLogName, bulletName,
           double(d.x), double(d.y), double(d.z), double(aim.x), double(aim.y), double(aim.z));
    SimpleProjectileData launch;
    launch.hShooter = mWeaponData.hOwner;
    launch.hTarget = mhShootTarget;
    // The homing rocket reads its target from the user word (plain bullets only copy it).
    launch.uiUserWord = mhShootTarget;
    launch.bUseHitData = 1;
    // Only type, effect, word, force and damage come from the request; the other hit fields stay
    // as the fresh launch record has them.
    HitData& hit = launch.oHitData;
    hit.uiType = mShotHit.oHit.uiType;
    hit.uiEffect = mShotHit.oHit.uiEffect;
    hit.uiWord = mShotHit.oHit.uiWord;
    hit.fForce = mShotHit.oHit.fForce;
    hit.iDamage = mShotHit.oHit.iDamage;
    // The area values and their word travel in the projectile's user fields, beside the hit
    // record.
    for (uint32_t i = 0; i < 3; ++i) launch.vUserVector[i] = mShotHit.afArea[i];
    launch.uiUserWord2 = mShotHit.uiAreaWord;
    // The request carries filters as ids, and they are resolved to the filters themselves only
    // here.
    for (uint32_t i = 0; i < SimpleProjectileData::kFilterCount; ++i) launch.apHitFilters[i] = hitfilters::FromId(mauiShotExtra[i]);
    if (gpAPILogic != nullptr) {
        // The launch goes out before the warning, so the bullet has its launch data when the
        // target is told about it.
        gpAPILogic->SendMessage(bullet, nullptr, kMsg_LaunchProjectile, &launch);
        if (mbWarnTarget != 0 && mhShootTarget != kInvalidGameObjHandle) {
            gpAPILogic->PostMessage(mhShootTarget, nullptr, kMsg_BulletWarning, &bullet, 4, kPostQueue_Auto);
        }
    }
    // With a target, the sound plays only within the set distance of the aim point. Without one,
    // l2 is just the squared length of the bone's direction, so the distance test is skipped and
    // the sound plays.
    if (mhShootTarget == kInvalidGameObjHandle || l2 < kSoundDistanceSq) {
        FXUtil::StartSoundEvent(mhOwnObject, nullptr, mWeaponData.uiShotSound, rangedweapon::kSoundMode3D, 0xFFFFFFFFu, false, 0, false,
                                BUVector3(0.0f, 0.0f, 0.0f));
    }
    return bullet;
}

int32_t EnemyRangedWeapon::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case rangedweapon::kMsgCollision:
            HandlePhysPrimCol(data);
            // Breaks instead of returning, so the base class handles the same collision as well.
            break;
        case kMsg_EnemyShoot:
            OnShootRequest(data, MessageSize());
            return 1;
        case kMsg_FireShot:
            Shoot();
            return 1;
        case kMsg_StopShooting:
            // A drop already asked for stays.
            if (GetNextState() != kState_Thrown) SetNextState(0xFFFF);
            return 1;
        case kMsg_QueryIsShooting:
            // The answer is written into the sender's byte. It reflects the running state, so a
            // request whose Shoot state has not been entered yet still reads 0.
            if (data != nullptr) *static_cast<uint8_t*>(data) = GetCurrentState() == kState_Shoot ? 1 : 0;
            return 1;
        case kMsg_Activate:
            // The loop is started by a message of its own, and the activation itself still goes on
            // to the base class.
            PostSelf(kMsg_StartLoopSound);
            break;
        case kMsg_StartLoopSound:
            if (mhLoopSound == 0xFFFFFFFFu && gpAPIResource != nullptr && gpAPI3dObj != nullptr) {
                const uint32_t cue = gpAPIResource->FindResourceFromCRC(rangedweapon::kCueResourceType, mRanged.uiLoopCueCRC);
                const uint32_t cue2 = gpAPIResource->FindResourceFromCRC(rangedweapon::kCueResourceType, mRanged.uiLoopCue2CRC);
                const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mRanged.uiLoopBoneCRC);
                // The handle is kept because the loop runs until it is stopped, which the
                // destructor does.
                mhLoopSound = FXUtil::StartSoundEvent(mhOwnObject, nullptr, cue, rangedweapon::kSoundMode3D, cue2, true, bone, false,
                                                      BUVector3(0.0f, 0.0f, 0.0f));
            }
            return 1;
        default:
            break;
    }
    return EnemyBaseWeapon::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(EnemyRangedWeapon)
