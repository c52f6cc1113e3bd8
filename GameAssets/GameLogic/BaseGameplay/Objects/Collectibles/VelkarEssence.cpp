// VelkarEssence: the orb's flight, its grant and its trail.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/VelkarEssence.h"

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Flies an essence orb to the hero and grants its currency or health. The launch velocity and a
// property record arrive as messages; the record arms a timer that starts the spawning flight,
// which hands its velocity to the homing flight. On arrival the orb posts the grant to itself and
// arms a timer that kills it. The properties must be stored before the waiting state is entered,
// because that state splits the launch direction into an axis and an acceleration. Tuning values
// and size thresholds are static, so all orbs share them.
GL_LOGIC_FACTORY(VelkarEssence)

float VelkarEssence::smfInitImpulseDuration = 1.35f;
// Seconds of homing flight before the pull towards the hero sets in; until then only the launch
// impulse moves the orb.
float VelkarEssence::smfFollowDelay = 0.2f;
// Speed the pull gains per second: half a second after it sets in, the orb is drawn at about 10
// units per second.
float VelkarEssence::smfConvergeAccelVelkarEssence = 20.0f;
float VelkarEssence::smfPickUpDist = 0.3f;
// 0xFFFFFFFF marks a threshold not read yet. Until it is read, only a count of that same value
// would pass as big.
uint32_t VelkarEssence::smuiHealthThresholdForBigCollectible = 0xFFFFFFFFu;
uint32_t VelkarEssence::smuiMoneyThresholdForBigCollectible = 0xFFFFFFFFu;
uint32_t VelkarEssence::smuiInstanceCount = 0;
BXVector3 VelkarEssence::smvTargetOffset(0.0f, 0.0f, 0.0f);

namespace {

constexpr float kOrbPi = 3.14159265358979f;
constexpr float kOrbPickedUpSpeed = 4.0f;
// Share of the remaining speed gap closed per second. At dt 0.01 that is 45 percent of the gap,
// and from dt 1/45 upwards the whole of it.
constexpr float kOrbPickedUpSteer = 45.0f;
constexpr float kOrbPickedUpMinTime = 0.5f;
constexpr float kOrbPickedUpMaxTime = 5.0f;

// One NaN or infinite component zeroes the whole vector; otherwise it would spread through the
// velocity into the position and stay there.
BXVector3 OrbFinite(const BXVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : BXVector3(0.0f, 0.0f, 0.0f);
}

}  // namespace

VelkarEssence::VelkarEssence(void* paramData)
    : BaseLogic(kStateCount, paramData), mvImpulse(0.0f, 0.0f, 0.0f), mvVelocity(0.0f, 0.0f, 0.0f),
      mvDirection(0.0f, 0.0f, 0.0f), mvTargetOffset(0.0f, 0.0f, 0.0f), mvLook(0.0f, 0.0f, 1.0f) {
    ++smuiInstanceCount;
    SetStateFn(kState_WaitToSpawn, nullptr, StateFn(&VelkarEssence::EnterWaitToSpawn), nullptr);
    SetStateFn(kState_Homing, UpdateFn(&VelkarEssence::UpdateHoming), StateFn(&VelkarEssence::EnterHoming), nullptr);
    SetStateFn(kState_Spawning, UpdateFn(&VelkarEssence::UpdateSpawning), StateFn(&VelkarEssence::EnterSpawning), nullptr);
    SetStateFn(kState_PickedUp, UpdateFn(&VelkarEssence::UpdatePickedUp), StateFn(&VelkarEssence::EnterPickedUp), nullptr);
    SetStateFn(kState_WaitToDie, nullptr, StateFn(&VelkarEssence::EnterWaitToDie), nullptr);
    SetNextState(kState_WaitToSpawn);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
}

// The orb owns its motion trail and destroys it here. The test on the counter keeps the unsigned
// value from wrapping below zero.
VelkarEssence::~VelkarEssence() {
    if (smuiInstanceCount > 0) --smuiInstanceCount;
    if (muiTrail != 0xFFFFFFFFu && gpAPIGraphics != nullptr) gpAPIGraphics->MotionTrailGLDestroy(muiTrail);
}

void VelkarEssence::Init() {}

void VelkarEssence::PostInit() { ReadThresholds(); }

// Putting the thresholds back to 0xFFFFFFFF makes the next orb's PostInit read the table again.
// The instance count is left out, since it follows the orbs that are alive.
void VelkarEssence::ResetStatics() {
    smfInitImpulseDuration = 1.35f;
    smfFollowDelay = 0.2f;
    smfConvergeAccelVelkarEssence = 20.0f;
    smfPickUpDist = 0.3f;
    smuiHealthThresholdForBigCollectible = smuiMoneyThresholdForBigCollectible = 0xFFFFFFFFu;
    smvTargetOffset = BXVector3(0.0f, 0.0f, 0.0f);
}

void VelkarEssence::ReadThresholds() {
    // Once both values are known the table is not looked up again. If it is not loaded, or lacks a
    // field, the mark stays and the next orb tries once more.
    if (smuiHealthThresholdForBigCollectible != 0xFFFFFFFFu && smuiMoneyThresholdForBigCollectible != 0xFFFFFFFFu) return;
    const collectible::View table = collectible::DataBlock(collectible::kRewardTableCRC);
    if (!table.Valid()) return;
    smuiHealthThresholdForBigCollectible = table.U32(collectible::kOffHealthThreshold, 0xFFFFFFFFu);
    smuiMoneyThresholdForBigCollectible = table.U32(collectible::kOffCurrencyThreshold, 0xFFFFFFFFu);
}

// Packs a record for kMsg_MemberCallWithArg: the id is what HandleMessage compares, and the size
// lets it refuse a record that is too short.
VelkarEssence::PropertiesCall VelkarEssence::MakePropertiesCall(const Properties& record) {
    PropertiesCall call{};
    call.uiCall = DeferredCall::Id<&VelkarEssence::ReceiveProperties>();
    call.uiSize = sizeof(Properties);
    call.record = record;
    return call;
}

void VelkarEssence::SetProperties(const Properties& record) {
    muiType = record.uiType;
    muiCount = record.uiCount;
    // The direction is stored unnormalised on purpose: its length carries the spawn acceleration,
    // which EnterWaitToSpawn takes out.
    mvDirection = OrbFinite(BXVector3(record.afDirection[0], record.afDirection[1], record.afDirection[2]));
    // One draw per call, never added to an earlier one, and kept apart from the shared block.
    mfSpawnDuration = MathUtil::RandNbrf(0.0f, kMaxSpawnJitter);
    // A negative, NaN or infinite delay becomes 0, so the spawn timer gets a finite time that is
    // not negative.
    const float delay = std::isfinite(record.fDelay) && record.fDelay > 0.0f ? record.fDelay : 0.0f;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_Spawn, delay, true);
    // Type and count are stored above, and ChooseTrail needs both to pick the trail when this
    // message is handled.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_ChooseTrail, nullptr, 0, kPostQueue_Auto);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
}

// Fades the launch impulse smoothly from 1 at time 0 to 0 at the end of its duration, flat at both
// ends. Halfway, u and v are 0.5 and the result is 0.125 + 0.375 = 0.5.
float VelkarEssence::ImpulseFactor(float time) {
    // Written as a negated comparison so that a NaN time also gives 0; the second test keeps a
    // zero duration out of the division.
    if (!(time <= smfInitImpulseDuration) || smfInitImpulseDuration <= 0.0f) return 0.0f;
    const float u = time / smfInitImpulseDuration;
    const float v = 1.0f - u;
    return v * v * v + 3.0f * v * v * u;
}

// Gives an index into kTrailCRCs and kTrailWidths: 0 and 1 for small currency and health, 2 and 3
// for big ones. The threshold itself counts as big: with a threshold of 100, a currency count of
// 99 gives 0 and 100 gives 2. Other types use 0.
uint32_t VelkarEssence::TrailKind(uint32_t type, uint32_t count) {
    if (type == kType_Currency) return count >= smuiMoneyThresholdForBigCollectible ? 2 : 0;
    if (type == kType_Health) return count >= smuiHealthThresholdForBigCollectible ? 3 : 1;
    return 0;
}

void VelkarEssence::ChooseTrail() {
    // An orb gets one trail at most; a repeated message changes nothing. If the resource is not
    // loaded, muiTrail keeps its empty value and the orb flies without a trail.
    if (muiTrail != 0xFFFFFFFFu || gpAPIGraphics == nullptr) return;
    const uint32_t kind = TrailKind(muiType, muiCount);
    const uint32_t res = collectible::Resource(collectible::kTrailType, kTrailCRCs[kind]);
    if (res == collectible::kNone) return;
    muiTrail = gpAPIGraphics->MotionTrailGLCreate(res, kTrailWidths[kind]);
}

uint32_t VelkarEssence::ApplyCurrency(uint32_t held, int32_t count, bool& notify) {
    notify = false;
    if (count > 0) {
        notify = true;
        // Summed in 64 bits so that a total past the 32-bit range is held at 0xFFFFFFFF instead of
        // wrapping to a small amount.
        const uint64_t sum = uint64_t(held) + uint32_t(count);
        return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
    }
    if (count < 0) {
        // Widened before negating, as the lowest 32-bit value has no positive counterpart in 32
        // bits. The result stops at zero: 50 held and -30 gives 20, 30 held and -50 gives 0.
        const uint32_t magnitude = uint32_t(-int64_t(count));
        if (held > magnitude) {
            notify = true;
            return held - magnitude;
        }
        return 0;
    }
    return held;
}

// Grants the amount, with a burst of effects only when fx is set, as for the orb's own arrival. A
// missing effect does not hold back the grant.
void VelkarEssence::Pickup(uint32_t type, int32_t count, bool fx) {
    if (fx) {
        const collectible::View own = collectible::View::Of(GetParamData());
        // Any type other than currency picks the health block here, but the type test below keeps
        // an unknown type from starting an effect.
        const collectible::View block = own.Nested(type == kType_Currency ? kOffCurrencyFx : kOffHealthFx);
        const uint32_t first = block.U32(12), second = block.U32(16);
        if ((type == kType_Currency || type == kType_Health) && first != collectible::kNone && second != collectible::kNone &&
            gpAPIGameObj != nullptr) {
            BUVector3 x, y, z, p;
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &p);
            FXUtil::StartFxEventPosInWorldThreadSafe(gpAPIGameObj->FindGameObjFromCRC(264, first), &p, &y, &z, false, false,
                                                     nullptr);
        }
    }
    VK_LOG("collect", "F%u orb %u count %d granted", collectible::Frame(), type, count);
    if (type == kType_Currency) {
        const uint32_t held = PlayerData::smuiVelkarEssenceCount;
        bool notify = false;
        const uint32_t now = ApplyCurrency(held, count, notify);
        // Called before the stored count changes, so a listener gets both values as arguments
        // while the static still holds the old one.
        if (notify) PlayerData::NotifyVelkarEssenceChanged(held, now);
        PlayerData::smuiVelkarEssenceCount = now;
        if (now != held) VK_LOG("collect", "F%u essence %u -> %u", collectible::Frame(), held, now);
    } else if (type == kType_Health) {
        const PlayerData::PlayerSpecificData* hero = PlayerData::Hero(PlayerData::kControlledHero);
        if (hero == nullptr || hero->hHealthManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
        uint32_t amount = uint32_t(count);
        // Health is not changed here but sent to the controlled hero's health manager; without a
        // hero or a manager the amount is dropped by the return above.
        gpAPILogic->PostMessage(hero->hHealthManager, nullptr, kMsg_AddHealth, &amount, sizeof amount, kPostQueue_Auto);
    }
}

BXVector3 VelkarEssence::OwnPos() const {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p.x, p.y, p.z);
}

// The flights move the orb through here, so each new position also becomes a point of the trail.
void VelkarEssence::MoveTo(const BXVector3& p) {
    const BUVector3 at(p.x, p.y, p.z);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
    if (muiTrail != 0xFFFFFFFFu && gpAPIGraphics != nullptr) gpAPIGraphics->MotionTrailGLAddNewPoint(muiTrail, at);
}

// The hero's carry bone plus the orb's offset, turned by the orb's own axes, not the hero's. With
// an offset of (0.1, 0, 0) and an x axis of (0, 0, 1), the target lies 0.1 along z from the bone.
BXVector3 VelkarEssence::HeroTarget() const {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    const BUVector3 bone = collectible::BonePos(hero, PlayerData::GetHeroCarryBone(PlayerData::kControlledHero));
    BUVector3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, nullptr);
    const BXVector3 o = mvTargetOffset;
    return BXVector3(bone.x + x.x * o.x + y.x * o.y + z.x * o.z, bone.y + x.y * o.x + y.y * o.y + z.y * o.z,
                     bone.z + x.z * o.x + y.z * o.y + z.z * o.z);
}

// Splits the launch direction: (0, 3, 4) becomes the axis (0, 0.6, 0.8) and an acceleration of 5.
// A zero direction becomes straight up with no acceleration, so the axis always has unit length.
void VelkarEssence::EnterWaitToSpawn(uint32_t) {
    mfSpawnAccel = mvDirection.Length();
    if (mfSpawnAccel > 1e-6f) {
        mvDirection = mvDirection * (1.0f / mfSpawnAccel);
    } else {
        mvDirection = BXVector3(0.0f, 1.0f, 0.0f);
        mfSpawnAccel = 0.0f;
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask_Flying);
}

// The time was drawn at random in SetProperties, so orbs launched together turn to the hero at
// different moments. mfTime counts down in this state and up in the other flights.
void VelkarEssence::EnterSpawning(uint32_t) { mfTime = mfSpawnDuration; }

void VelkarEssence::UpdateSpawning(float dt) {
    // Only the part of the velocity along the axis grows. With velocity (1, 2, 0), axis (0, 1, 0),
    // acceleration 5 and dt 0.1 it becomes (1, 2.5, 0).
    const float along = mvVelocity * mvDirection;
    const BXVector3 rest = mvVelocity - mvDirection * along;
    mvVelocity = rest + mvDirection * (along + mfSpawnAccel * dt);
    MoveTo(OwnPos() + mvVelocity * dt);
    mfTime -= dt;
    if (mfTime <= 0.0f && GetNextState() != kState_Homing) {
        // The velocity reached here becomes the impulse that UpdateHoming fades out, so the path
        // has no jerk at the change of state.
        mvImpulse = mvVelocity;
        SetNextState(kState_Homing);
    }
}

void VelkarEssence::EnterHoming(uint32_t) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask_Flying);
    mfHomingSpeed = 0.0f;
    mfTime = 0.0f;
    // The random offset spreads the orbs around the shared target, sideways and in height but not
    // in depth, so they do not run into a single point.
    mvTargetOffset = smvTargetOffset + BXVector3(MathUtil::RandNbrf(-kTargetJitter, kTargetJitter),
                                                 MathUtil::RandNbrf(-kTargetJitter, kTargetJitter), 0.0f);
}

// Adds two velocities: the launch impulse, which fades, and the pull to the hero, which grows from
// zero. Without a controlled hero there is no pull, and the orb comes to rest once the impulse is
// gone.
void VelkarEssence::UpdateHoming(float dt) {
    mfTime += dt;
    const float factor = ImpulseFactor(mfTime);
    BXVector3 homing(0.0f, 0.0f, 0.0f);
    const BXVector3 pos = OwnPos();
    if (mfTime > smfFollowDelay && PlayerData::GetObjControlled() != kInvalidGameObjHandle) {
        mfHomingSpeed += smfConvergeAccelVelkarEssence * dt;
        const BXVector3 d = HeroTarget() - pos;
        const float distance = d.Length();
        // At the target itself there is no direction to follow: the orb has arrived.
        if (distance < kArrivedDistance) {
            SetNextState(kState_WaitToDie);
            return;
        }
        homing = d * (mfHomingSpeed / distance);
        // The pull would cover the remaining distance within this update, so the orb counts as
        // arrived: at speed 10 and dt 0.05 that is anything under 0.5. EnterWaitToDie then
        // corrects an overshoot.
        if (distance < mfHomingSpeed * dt) SetNextState(kState_WaitToDie);
    }
    MoveTo(pos + (mvImpulse * factor + homing) * dt);
}

void VelkarEssence::EnterPickedUp(uint32_t) {
    mfTime = 0.0f;
    mfHomingSpeed = mvVelocity.Length();
    // The look axis starts random; drawn here, the only flight that uses it, so that orbs that
    // never take it leave the random sequence alone.
    mvLook = BXVector3(MathUtil::RandNbrf(-1.0f, 1.0f), MathUtil::RandNbrf(-1.0f, 1.0f), MathUtil::RandNbrf(-1.0f, 1.0f));
    // A draw this close to zero cannot be normalised, so the z axis takes its place.
    if (mvLook.SquaredLength() < 1e-12f) mvLook = BXVector3(0.0f, 0.0f, 1.0f);
    mvLook.Normalize();
}

void VelkarEssence::UpdatePickedUp(float dt) {
    mfTime += dt;
    const BXVector3 pos = OwnPos();
    const BXVector3 target = HeroTarget();
    BXVector3 want = target - pos;
    const float distance = want.Length();
    if (distance > 1e-6f) {
        want = want * (1.0f / distance);
        // Turn the look towards the target at up to (time x pi/2 + pi) rad/s.
        const float maxTurn = (mfTime * kOrbPi * 0.5f + kOrbPi) * dt;
        // Rounding can push the product of two unit vectors just past 1, where acos would return
        // NaN.
        const float cosA = std::fmax(-1.0f, std::fmin(1.0f, mvLook * want));
        const float angle = std::acos(cosA);
        // When the rest of the angle fits into this update the look snaps to the target instead of
        // swinging past it. One second into the flight the limit is about 4.71 rad/s, or 0.47 rad
        // at dt 0.1.
        if (angle <= maxTurn || angle < 1e-6f) {
            mvLook = want;
        } else {
            BXVector3 axis = mvLook ^ want;
            // If the look points straight away from the target the cross product vanishes and
            // gives no axis; the look is then kept for this update.
            if (axis.SquaredLength() > 1e-12f) {
                axis.Normalize();
                mvLook.Rotate(axis, maxTurn);
                mvLook.Normalize();
            }
        }
    }
    const float gap = kOrbPickedUpSpeed - mfHomingSpeed;
    const float step = kOrbPickedUpSteer * std::fabs(gap) * dt;
    // Moves the speed towards 4 without passing it: from 2 at dt 0.01 the step is 45 x 2 x 0.01 =
    // 0.9, giving 2.9.
    mfHomingSpeed = std::fabs(gap) <= step ? kOrbPickedUpSpeed : mfHomingSpeed + (gap > 0.0f ? step : -step);
    BUVector3 heroVelocity(0.0f, 0.0f, 0.0f);
    const float travel = mfHomingSpeed * dt;
    MoveTo(pos + mvLook * travel + BXVector3(heroVelocity.x, heroVelocity.y, heroVelocity.z) * dt);
    // Nothing arrives in the first half second. After that the reach includes this update's
    // travel: at speed 4 and dt 0.05 it is 0.3 + 0.2 = 0.5. Past 5 seconds the orb arrives
    // wherever it is.
    if (mfTime > kOrbPickedUpMinTime && (distance < smfPickUpDist + travel || mfTime > kOrbPickedUpMaxTime)) {
        SetNextState(kState_WaitToDie);
    }
}

// The grant is a message to this same object, so the orb must still exist when it is handled; that
// is why the kill goes through a timer.
void VelkarEssence::EnterWaitToDie(uint32_t) {
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_GrantPickUpReward, nullptr, 0, kPostQueue_Auto);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_Kill, kDieDelay, true);
    const BUVector3 bone =
        collectible::BonePos(PlayerData::GetObjControlled(), PlayerData::GetHeroCarryBone(PlayerData::kControlledHero));
    // Puts the orb exactly on the carry bone, without the random offset. With no controlled hero
    // it stays where it is.
    if (PlayerData::GetObjControlled() != kInvalidGameObjHandle) MoveTo(BXVector3(bone.x, bone.y, bone.z));
}

int32_t VelkarEssence::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // A message of unknown size counts as large enough; a known size must cover the bytes a case
    // reads, and is checked before they are copied.
    const auto fits = [size](uint32_t bytes) { return size == GLPostedMessage::kUnknownSize || size >= bytes; };
    switch (message) {
    case kMsg_Timer: {
        if (data == nullptr || !fits(sizeof(Timer_MsgData))) break;
        Timer_MsgData t;
        std::memcpy(&t, data, sizeof t);
        if (t.uiId == kTimer_Kill) {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            return 1;
        }
        if (t.uiId == kTimer_Spawn) {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask_Flying);
            // The timer armed in SetProperties is what ends the wait; the waiting state has no
            // update of its own.
            SetNextState(kState_Spawning);
            return 1;
        }
        break;
    }
    case kMsg_LevelRespawned:
    case kMsg_LevelReload:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        break;
    case kMsg_Deactivate:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        break;
    case kMsg_ChooseTrail:
        ChooseTrail();
        return 1;
    case kMsg_GrantPickUpReward:
        Pickup(muiType, int32_t(muiCount), true);
        return 1;
    case kMsg_VelkarEssenceGrant: {
        if (data == nullptr || !fits(8)) return 0;
        uint32_t w[2];
        std::memcpy(w, data, sizeof w);
        // The payload is a type and a signed count, so this path can also take currency away. It
        // starts no effect, unlike the orb's own grant.
        Pickup(w[0], int32_t(w[1]), false);
        return 1;
    }
    case kMsg_GetCollisionSoftness:  // the collision impulse query
        if (data != nullptr && fits(8)) {
            const float zero = 0.0f;
            // The answer is written into the second word of the sender's payload, which is why 8
            // bytes are required.
            std::memcpy(static_cast<uint8_t*>(data) + 4, &zero, sizeof zero);
        }
        break;
    case VelkarEssenceLauncher::kMsg_SetLaunchVelocity: {
        if (data == nullptr || !fits(12)) return 0;
        float v[3];
        std::memcpy(v, data, sizeof v);
        mvVelocity = OrbFinite(BXVector3(v[0], v[1], v[2]));
        return 1;
    }
    case kMsg_MemberCallWithArg: {
        uint32_t call = 0;
        if (data == nullptr || !fits(4)) break;
        std::memcpy(&call, data, sizeof call);
        // Other deferred calls use the same message, so an id that is not this one goes on to
        // BaseLogic.
        if (call != DeferredCall::Id<&VelkarEssence::ReceiveProperties>()) break;
        // A record shorter than its 24 bytes is refused.
        PropertiesCall c{};
        if (!fits(sizeof c)) return 0;
        std::memcpy(&c, data, sizeof c);
        if (c.uiSize < sizeof(Properties)) return 0;
        SetProperties(c.record);
        return 1;
    }
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}
