// The training dummy.
#include "GameAssets/GameLogic/Main/Misc/DemoCombatDummy.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// The kill freeze the dummy asks of its attacker: scale, hold, blend in, blend out, end factor.
constexpr float kKillFreeze[5] = {0.1f, 0.3f, 0.02f, 0.05f, 1.0f};
// Speeds up to this count as standing still; Update uses it for the whole speed, for the vertical
// part and for the landing test.
constexpr float kMovingSpeed = 0.05f;
constexpr float kFriction = 1.0f;
constexpr float kLinearDamping = 0.9f;
// A blow whose direction points up by more than this (the sine of its angle) launches the dummy.
constexpr float kLaunchUpness = 0.5f;
constexpr uint32_t kLaunchHitType = 3;
// Slack above the launch height within which the dummy counts as back on the ground.
constexpr float kLandedHeight = 0.05f;
constexpr uint32_t kCombatTargetType = 0;
constexpr uint32_t kThrowTargetType = 3, kThrowTargetPriority = 3;
constexpr uint32_t kWebShotTargetType = 4, kWebShotTargetPriority = 3;
// Where the constructor finds health and class in the parameter data.
constexpr uint32_t kOffHealth = 12;
constexpr uint32_t kOffClass = 16;
constexpr uint32_t kSoundResourceType = 12;

// A query's answer, written only into a payload that holds it.
template <class T>
void Answer(void* data, T value) {
    // Without the logic interface the size is unknown and counts as large enough, so only a null
    // pointer then stops the write.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    if (data != nullptr && size >= sizeof value) std::memcpy(data, &value, sizeof value);
}
}  // namespace

DemoCombatDummy::DemoCombatDummy(void* paramData)
    : BaseLogic(1, paramData),
      miHealth(int32_t(kDefaultHealth)),
      muiClass(kDefaultClass),
      mbAirborne(false),
      mbDead(false),
      mbMoving(false),
      mhSelf(kInvalidGameObjHandle),
      mszName{} {
    SetStateFn(0, UpdateFn(&DemoCombatDummy::Update), nullptr, nullptr);
    SetNextState(0);
    const camparams::Reader r(paramData);
    const uint32_t health = r.U32(kOffHealth, kDefaultHealth);
    // Zero and values from 0x7FFFFFFF up keep the default, so the signed health starts positive
    // whatever the placed data holds.
    if (health > 0 && health < 0x7FFFFFFFu) miHealth = int32_t(health);
    muiClass = r.U32(kOffClass, kDefaultClass);
}

// Also runs after a death, when TakeHit has already unregistered the dummy, and without a prior
// Init, when mhSelf is still invalid.
DemoCombatDummy::~DemoCombatDummy() { EnemyGroupManager::UnregisterCombatEnemy(mhSelf); }

void DemoCombatDummy::Init() {
    BaseLogic::Init();
    // The demo's dummies, and the hero's hit effect on them, by name in the log.
    for (const char* name : {"DummyA", "DummyB", "DummyC", "DummyL", "DummyG", "DummyE", "DummyW", "ComboSpark", "E1", "E2", "E3", "E4"}) {
        camlog::AddKnownName(name);
    }
    if (gpAPIGameObj == nullptr) return;
    // The enemy bit makes the dummy a target for blows; TakeHit takes that bit away again at
    // death.
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kEnemyGroupBit | kAggressorMask);
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kObjectGroup);
    // Has to be stored before the registrations below, which all pass it on, as do the blows sent
    // later.
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    EnemyGroupManager::RegisterCombatEnemy(mhSelf, muiClass);
    mTargeting.RegisterTarget(mhSelf, kCombatTargetType, 0);
    mTargeting.RegisterTarget(mhSelf, kThrowTargetType, kThrowTargetPriority);
    // And a web shot's soft lock finds it.
    mTargeting.RegisterTarget(mhSelf, kWebShotTargetType, kWebShotTargetPriority);
    // Its feet grip the ground and its weight drags: a push slides it a few metres at most.
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams params;
        // Read, changed and written back, so the parameters not named here keep their values.
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        params.fFriction = kFriction;
        params.fLinearDamping = kLinearDamping;
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    }
}

// Looks the name up on first use and keeps it; an empty first character marks it as not yet
// fetched. The text is copied because the camlog::Name object ends with the statement that makes
// it.
const char* DemoCombatDummy::Name() {
    if (mszName[0] == 0) {
        const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0;
        std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(self).szText);
    }
    return mszName;
}

// Takes the holder's handle from the payload. A short payload, a dead dummy and an invalid or
// killed holder are ignored, and a new holder replaces an earlier one. Only the handle is stored
// here; FollowHolder does the moving on later updates.
void DemoCombatDummy::Hold(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    GameObjHandle holder = kInvalidGameObjHandle;
    if (data == nullptr || size < sizeof holder || mbDead) return;
    std::memcpy(&holder, data, sizeof holder);
    if (holder == kInvalidGameObjHandle || (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(holder, nullptr))) return;
    mhHolder = holder;
    VK_LOG("combat", "F%u dummy %s held", camlog::Frame(), Name());
}

// Does nothing when no one holds the dummy, so the messages that end a hold may come twice or
// without a hold before them.
void DemoCombatDummy::LetGo() {
    if (mhHolder == kInvalidGameObjHandle) return;
    mhHolder = kInvalidGameObjHandle;
    VK_LOG("combat", "F%u dummy %s let go", camlog::Frame(), Name());
}

// Places the dummy in front of its holder and returns true, which makes Update skip walking,
// landing and gravity for that frame. It uses both interfaces unchecked, so it relies on the test
// at the top of Update.
bool DemoCombatDummy::FollowHolder() {
    if (mhHolder == kInvalidGameObjHandle) return false;
    if (gpAPIGameObj->IsKilled(mhHolder, nullptr)) {
        LetGo();
        return false;
    }
    BUVector3 up, front, at;
    gpAPIGameObj->GetPos(mhHolder, nullptr, nullptr, &up, &front, &at);
    // The holder's front reversed, so the two stand face to face.
    const BUVector3 back(-front.x, -front.y, -front.z);
    // Only the flat part of the holder's front is used and the height is the holder's own: for a
    // holder at (1, 0, 2) facing +z, the dummy stands at (1, 0, 2 + kHeldAhead).
    const BUVector3 held(at.x + front.x * kHeldAhead, at.y, at.z + front.z * kHeldAhead);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &back, &held);
    // Cleared on every held frame, so that no speed gathers during the hold and carries the dummy
    // off when it is let go.
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    VK_LOG("combat", "F%u dummy %s at %.2f %.2f %.2f", camlog::Frame(), Name(), double(held.x), double(held.y), double(held.z));
    return true;
}

void DemoCombatDummy::SetDamping(float damping) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams params;
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.fLinearDamping = damping;
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

void DemoCombatDummy::Launch() {
    if (gpAPIGameObj == nullptr) return;
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
    // A further launch in mid-air keeps the first height. Taking the new one would raise the
    // landing level, and Update would call the dummy landed while it is still in the air.
    if (!mbLaunched) mfLaunchY = p.y;
    mbLaunched = true;
    // Flight is undamped; Update puts kLinearDamping back on landing.
    SetDamping(0.0f);
    VK_LOG("combat", "F%u dummy %s launched", camlog::Frame(), Name());
}

void DemoCombatDummy::DisableGravity() {
    if (gpAPIPhysic == nullptr) return;
    // Saved only on the first message. On a second one the gravity is already zero, and saving
    // that would lose the value RestoreGravity needs.
    if (!mbGravityOff) {
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        mafSavedGravity[0] = params.vGravity.x, mafSavedGravity[1] = params.vGravity.y, mafSavedGravity[2] = params.vGravity.z;
    }
    mbGravityOff = true;
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    // Launched, it hangs where it is (an aerial move has come for it) until the hang runs out or
    // a blow knocks it on.
    mfHangTime = 0.0f;
    // A dummy that was not launched gets no hang time; Update restores its gravity as soon as it
    // stands still.
    if (!mbLaunched) return;
    mfHangTime = kHangTime;
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
    VK_LOG("combat", "F%u dummy %s hangs at %.2f %.2f %.2f", camlog::Frame(), Name(), double(p.x), double(p.y), double(p.z));
}

// Writes back what DisableGravity saved, so it may run only after that. Both callers see to it:
// one tests mbGravityOff, the other a hang time above 0, which is set only while gravity is off.
void DemoCombatDummy::RestoreGravity() {
    mbGravityOff = false;
    mfHangTime = 0.0f;
    PhysicUtil::SetGravity(mafSavedGravity[0], mafSavedGravity[1], mafSavedGravity[2]);
}

void DemoCombatDummy::SetAggressor(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    GameObjHandle aggressor = kInvalidGameObjHandle;
    if (data == nullptr || size < sizeof aggressor) return;
    std::memcpy(&aggressor, data, sizeof aggressor);
    // An invalid handle is stored too and ends the chase, since GoForAggressor gives up on it
    // first.
    mhAggressor = aggressor;
    // With the timer at 0 the dummy strikes on its first update within reach, not a full period
    // later.
    mfAttackTimer = 0.0f;
    // A nameless copy (the hero's decoy) goes by its class.
    const camlog::Name name(aggressor);
    const char* className = gpAPILogic != nullptr && aggressor != kInvalidGameObjHandle && std::strcmp(name.szText, "none") == 0
                                ? gpAPILogic->GetClassName(aggressor, nullptr)
                                : nullptr;
    VK_LOG("combat", "F%u dummy %s aggressor %s", camlog::Frame(), Name(), className != nullptr ? className : name.szText);
}

void DemoCombatDummy::PullTo(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    float p[3];
    if (data == nullptr || size < sizeof p || mbDead || gpAPIGameObj == nullptr) return;
    std::memcpy(p, data, sizeof p);
    // Infinite or NaN coordinates are refused before they can reach the object's position.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
    const BUVector3 at(p[0], p[1], p[2]);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
    // Speed from before the pull would carry the dummy away from the point again.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    VK_LOG("combat", "F%u dummy %s pulled to %.2f %.2f %.2f", camlog::Frame(), Name(), double(p[0]), double(p[1]), double(p[2]));
}

// Walks toward the aggressor while it is beyond kAttackReach, otherwise stands and strikes once
// every kAttackPeriod. True means the movement of this frame is settled and Update stops there;
// false leaves the dummy to physics. A dead or launched dummy never walks, and an aggressor that
// is killed or inactive is left alone but not forgotten.
bool DemoCombatDummy::GoForAggressor(float dt) {
    if (mhAggressor == kInvalidGameObjHandle || mbDead || mbLaunched) return false;
    if (gpAPIGameObj->IsKilled(mhAggressor, nullptr) || !gpAPIGameObj->IsActive(mhAggressor, nullptr)) return false;
    BUVector3 me(0.0f, 0.0f, 0.0f), them(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, &me);
    gpAPIGameObj->GetPos(mhAggressor, nullptr, nullptr, nullptr, nullptr, &them);
    float dx = them.x - me.x, dz = them.z - me.z;
    // Flat distance only: an aggressor straight above counts as within reach.
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(d)) return false;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    if (d > kAttackReach) {
        // Walking, turned toward it: placed step by step (its feet's friction would hold a pushed body).
        dx /= d, dz /= d;
        // A negative or non-finite dt gives a step of 0, so the dummy is turned but not moved.
        const float step = kWalkSpeed * (std::isfinite(dt) && dt > 0.0f ? dt : 0.0f);
        // The last step is cut to what is left: with a step of 0.1 and 0.04 to go it moves 0.04
        // and stops at the edge of its reach.
        const float go = step < d - kAttackReach ? step : d - kAttackReach;
        const BUVector3 front(dx, 0.0f, dz), at(me.x + dx * go, me.y, me.z + dz * go);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &at);
        // The vertical speed is kept, so gravity goes on acting while the flat movement comes from
        // the placing above.
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, v.y, 0.0f));
        VK_LOG("combat", "F%u dummy %s at %.2f %.2f %.2f", camlog::Frame(), Name(), double(at.x), double(at.y), double(at.z));
        // Held at 0 while walking, so the first blow falls as soon as the dummy arrives.
        mfAttackTimer = 0.0f;
        return true;
    }
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, v.y, 0.0f));
    mfAttackTimer -= dt;
    if (mfAttackTimer > 0.0f) return true;
    mfAttackTimer = kAttackPeriod;
    HitData hit;
    hit.uiType = 0;
    hit.iDamage = kAttackDamage;
    hit.hAttacker = mhSelf;
    hit.hSource = mhSelf;
    hit.afOrigin[0] = me.x, hit.afOrigin[1] = me.y + kChestHeight, hit.afOrigin[2] = me.z;
    // The direction is flat and not of unit length; TakeHit, as a receiver of the same message,
    // divides by the length itself.
    hit.afDirection[0] = them.x - me.x, hit.afDirection[2] = them.z - me.z;
    uint8_t wire[HitData::kWireSize];
    // Only the first kWireSize bytes of HitData are sent, so the fields the receiver needs must
    // stay at its front.
    std::memcpy(wire, &hit, sizeof wire);
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhAggressor, nullptr, kMsg_HitData, wire);
    return true;
}

// The order decides who moves the dummy: its holder first, then the walk toward the aggressor, and
// only then physics. In that last case the body is just watched, to notice the landing, refresh
// the moving and airborne flags and bring gravity back.
void DemoCombatDummy::Update(float dt) {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return;
    if (FollowHolder()) return;
    // Runs down only while nobody holds the dummy, since a hold returns above.
    if (mfStillTime > 0.0f) mfStillTime -= dt;
    if (!HeldStill() && GoForAggressor(dt)) return;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    // Back on the ground after a launch: its feet grip again.
    if (mbLaunched) {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
        // Both tests are needed. Right after a launch the dummy is still at its launch height but
        // rising, so the speed test keeps it in flight; at the top of its arc the speed is small,
        // but the height test holds.
        if (v.y <= kMovingSpeed && p.y <= mfLaunchY + kLandedHeight) {
            mbLaunched = false;
            SetDamping(kLinearDamping);
        }
    }
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A speed that is not finite counts as standing.
    mbMoving = std::isfinite(speed) && speed > kMovingSpeed;
    // Judged by vertical speed, not height: a dummy sliding over level ground is moving but not
    // airborne.
    mbAirborne = mbMoving && std::fabs(v.y) > kMovingSpeed;
    // Gravity comes back once it stands again, or once a hang in the air has run out.
    if (mbGravityOff && mfHangTime > 0.0f && std::isfinite(dt)) mfHangTime -= dt;
    // A launched dummy gets gravity back as soon as the hang is over, moving or not, or it would
    // not come down. One on the ground waits until it has stopped.
    if (mbGravityOff && !(mfHangTime > 0.0f) && (mbLaunched || !mbMoving)) RestoreGravity();
    if (!mbMoving) return;
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
    VK_LOG("combat", "F%u dummy %s at %.2f %.2f %.2f", camlog::Frame(), Name(), double(p.x), double(p.y), double(p.z));
}

// Takes the blow in a fixed order: health, push or launch, sound, answer to the attacker, and at 0
// health the removal from combat. A dead dummy leaves before any of this, so the kill is reported
// once.
void DemoCombatDummy::TakeHit(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    const HitData hit = HitData::FromBytes(data, size < HitData::kWireSize ? size : HitData::kWireSize);
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0;
    if (mbDead) return;
    const int32_t damage = hit.iDamage > 0 ? hit.iDamage : 0;
    // Compared before subtracting, so health stops at 0: 30 health and 50 damage give 0, not -20.
    // Negative damage was raised to 0 above and cannot heal.
    miHealth = damage >= miHealth ? 0 : miHealth - damage;
    VK_LOG("combat", "F%u dummy %s hit node %u damage %d health %d", camlog::Frame(), Name(), hit.uiTagValue, damage,
           miHealth);
    // The push: along the hit's flat direction by its force, and up.
    float dx = hit.afDirection[0], dz = hit.afDirection[2];
    const float len = std::sqrt(dx * dx + dz * dz);
    const float force = std::isfinite(hit.fForce) ? hit.fForce : 0.0f;
    // A direction without a usable flat part gives no sideways push and avoids a division by zero.
    if (len > 1e-6f && std::isfinite(len)) dx /= len, dz /= len;
    else dx = 0.0f, dz = 0.0f;
    // A launching blow (the air-launch hit type, as an enemy on the ground takes it, or one aimed
    // upward) throws it into the air by its force; it flies undamped until it is back on the ground.
    const float dy = hit.afDirection[1];
    // dx and dz are unit parts by now, so multiplying by len brings back their share of the
    // direction. For (3, 4, 0) len is 3, full is 5 and upness 4 / 5 = 0.8, above 0.5, so a blow
    // with force launches.
    const float full = std::sqrt(dx * dx * len * len + dy * dy + dz * dz * len * len);
    const float upness = std::isfinite(dy) && full > 1e-6f ? dy / full : 0.0f;
    // mbAirborne dates from the last full Update. In the air the hit type alone does not launch,
    // but a direction pointing upward still can.
    const bool launchType = hit.uiType == kLaunchHitType && !mbAirborne;
    const bool launched = (launchType || upness > kLaunchUpness) && force > 0.0f;
    if (gpAPIPhysic != nullptr) {
        // The launch type puts its whole force upward whatever the direction; an aimed launch uses
        // only the upward share, 0.8 of it in the example above.
        const float up = launched ? kPushPerForce * force * (launchType ? 1.0f : upness) : kPushUp;
        // The air launch throws it straight up; other blows push it along their flat direction too.
        const float flat = launchType ? 0.0f : kPushPerForce * force;
        // kPushUp is the least upward speed, so a weak launch still leaves the ground.
        const BUVector3 push(dx * flat, up > kPushUp ? up : kPushUp, dz * flat);
        // Called before the speed is set, so the height stored for landing is the one before the
        // throw.
        if (launched) Launch();
        // A blow knocks a hanging dummy out of its hang.
        if (mfHangTime > 0.0f) RestoreGravity();
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, push);
    }
    // The thud, louder for a heavy blow.
    if (gpAPIResource != nullptr) {
        const char* thud = (hit.uiFlags & kHeavyFlag) != 0 ? "DemoThudHeavy" : "DemoThud";
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kSoundResourceType, BUCRCGenerate(thud));
        // A cue that is not found comes back as -1, and the blow stays silent.
        if (cue != ResourceHandle(-1)) {
            FXUtil::StartSoundEvent(self, nullptr, cue, 0, ResourceHandle(-1), false, 255, false, BUVector3(0.0f, 0.0f, 0.0f));
        }
    }
    HitDataResult result;
    // The tag of the blow goes back unchanged, so the attacker can tell which blow this answers.
    result.uiWord = hit.uiTagValue;
    result.ucCode = HitDataResult::kCode_Taken;
    result.hObject = self;
    result.uiBone = 255;
    result.uiAttachment = (hit.uiFlags & kHeavyFlag) != 0 ? 1 : 0;
    std::memcpy(result.afPosition, hit.afOrigin, sizeof result.afPosition);
    std::memcpy(result.afDirection, hit.afDirection, sizeof result.afDirection);
    // Sent for a killing blow too, and ahead of the kill message.
    if (gpAPILogic != nullptr && hit.hAttacker != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_HitResult, &result);
    }
    if (miHealth > 0) return;
    // Set before the attacker hears of the kill, so a blow sent back from within that message is
    // dropped at the top.
    mbDead = true;
    VK_LOG("combat", "F%u dummy %s killed", camlog::Frame(), Name());
    if (gpAPILogic != nullptr && hit.hAttacker != kInvalidGameObjHandle) {
        // Message data is passed as a non-const pointer, so a copy goes out instead of the
        // constant.
        float freeze[5];
        std::memcpy(freeze, kKillFreeze, sizeof freeze);
        gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_EnemyKilledFreezeFrame, freeze);
    }
    EnemyGroupManager::UnregisterCombatEnemy(self);
    mTargeting.UnregisterTarget(TargetingModule::kTypeCount);
    // No longer an enemy: later blows pass it by.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, kEnemyGroupBit);
}

// The cases listed here answer by themselves and do not reach the base class; the rest go on to
// it. Queries return 1 even if the payload was too small to be written.
int32_t DemoCombatDummy::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HitData:
            TakeHit(data);
            return 1;
        case kMsg_IsDead:
            Answer<uint8_t>(data, mbDead ? 1 : 0);
            return 1;
        case kMsg_GetPlayerStateFlags:
            // Bit 0x04 reports the airborne state found by Update, not one measured now.
            Answer<uint32_t>(data, mbAirborne ? 0x04u : 0u);
            return 1;
        case kMsg_GetEnemyClass:
            Answer<uint32_t>(data, muiClass);
            return 1;
        case kMsg_GetTargetBone:
            Answer<uint32_t>(data, 255u);
            return 1;
        case kMsg_CanBeGrabbed:
        case kMsg_EnvCheckAllowed:
        case kMsg_QueryCanBeWebStruck:
            // One answer serves three questions: a living dummy allows all of them, a dead one
            // none.
            Answer<uint8_t>(data, mbDead ? 0 : 1);
            return 1;
        case kMsg_Grabbed:
        case kMsg_AerialCloseGrab:
        case kMsg_AttachToGrabber:
            Hold(data);
            return 1;
        case kMsg_WebStrikeEnded:
        case kMsg_ThrownOnto:
        case kMsg_AerialHurtKnockDown:
            LetGo();
            return 1;
        case kMsg_DisableGravity:
            DisableGravity();
            return 1;
        case kMsg_GetPerchObject:
            Answer<uint32_t>(data, 0xFFFFFFFFu);
            return 1;
        case kMsg_QueryIsAirLaunched:
            Answer<uint8_t>(data, 0);
            return 1;
        case kMsg_SetAggressor:
            SetAggressor(data);
            return 1;
        case kMsg_PullToPoint:
            PullTo(data);
            return 1;
        case kMsg_ForceCombatIdle: {
            float seconds = 0.0f;
            if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= 4)) std::memcpy(&seconds, data, 4);
            // A missing, negative or non-finite time gives 0, which ends a running hold instead of
            // extending it.
            mfStillTime = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
            return 1;
        }
        case kMsg_ReleaseCombatIdle:
            mfStillTime = 0.0f;
            return 1;
        case kMsg_ChargedAttackIncoming:
            // Stays set until kMsg_HeroSpecialAttack arrives with a zero byte or without data; no
            // timer clears it here.
            mbSpecialAttackHold = true;
            return 1;
        case kMsg_HeroSpecialAttack: {
            uint8_t on = 0;
            if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= 1)) std::memcpy(&on, data, 1);
            mbSpecialAttackHold = on != 0;
            return 1;
        }
        case kMsg_GetMainPrimitive:
            Answer<uint32_t>(data, 0u);
            return 1;
        case kMsg_GetWebAttachPoint: {
            // The dummy's own handle, then 255, the same value given for the target bone.
            const uint32_t answer[2] = {mhSelf, 255u};
            if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= sizeof answer)) std::memcpy(data, answer, sizeof answer);
            return 1;
        }
        case kMsg_GetEnvCheckPoint: {
            if (gpAPIGameObj == nullptr) return 0;
            BUVector3 p;
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
            // Raised from the object's position to chest height, the same height from which the
            // dummy's own blows start.
            Answer<BUVector3>(data, BUVector3(p.x, p.y + kChestHeight, p.z));
            return 1;
        }
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(DemoCombatDummy)
