// The hooks through which the web shot, the combo targeting and the special abilities meet the
// hero: where a web shot flies and how it leads a moving target, the combo search's set-up, the
// main ability's input poll, its running out, and the (empty) sense check.
// The web shot's hero side: whether a shot may start, the throw of each projectile and its aim.
// Log ("hero"): "F<frame> <name> webshot target <object|none> t <t> at x y z".
// Log ("combat"): "F<frame> bullet <handle> fired", "F<frame> bullet none type <t>".
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/Helper/WebActionMath.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"


// Decides whether a web shot may start, throws each projectile at a led target, and prepares the
// combo search and the main ability from the hero's state. TryTriggerWebshot stores the move node
// and asks the web shot module for a shot; while that module runs, HandleShootWebShot takes a
// bullet, fixes mvWebShotAim, looks for a target and passes the result to AimAndThrowWebShot. The
// aim has to be set before the search, which uses it as its direction and as the fallback when
// nothing is found. The web shot and combo set-ups both write TargetManager's global parameters.
void BaseHeroVK::GetWebshotSoftLockParams(WebshotSoftLockParams& params) {
    const uint32_t state = GetCurrentState(0);
    const uint32_t flags = state != kHeroState_None ? GetPlayerStateFlags(state) : 0;
    const bool crawling = (flags & kPlayerStateFlag_Crawling) != 0;
    // Crawling wins over swinging when both flags are set, so such a hero gets 25 and not 45. With
    // no current state the flags are 0 and the reach is 35.
    params.fLockDistance = crawling ? 25.0f : (flags & kPlayerStateFlag_Swinging) != 0 ? 45.0f : 35.0f;
    params.fLockConeAngle = 0.785398f;
    params.fLockAngleWeight = 5000.0f;
    params.fVerticalSpreadMax = 0.25f;
    // The spread is applied along the thrower's own up axis, so a minimum of 0 means a crawling
    // hero's shots scatter only toward that axis and never below the target point.
    params.fVerticalSpreadMin = crawling ? 0.0f : -0.25f;
    params.fHorizontalSpread = 0.25f;
}

// The node is stored before the request because MakeWebShotHit later reads muiWebShotNode to build
// the blow. A refusal leaves the old node in place and only lowers bResetOnRefusal;
// bFullResetOnRefusal is lowered on both paths.
void BaseHeroVK::TryTriggerWebshot(uint32_t node) {
    CombatFlowState& c = mCombatFlow;
    if (!IsWebShotAllowedState(GetCurrentState(0))) {
        c.bResetOnRefusal = false;
    } else {
        muiWebShotNode = node;
        mWebshotModule.RequestNewShot();
        c.bMoveJustInitiated = true;
    }
    c.bFullResetOnRefusal = false;
}

// This is more than a test: inside an attack's open window it also requests Run or Idle, so
// calling it just to ask can end the move. That branch returns before mbWebShotLock and the
// forbidden set are looked at.
bool BaseHeroVK::IsWebShotAllowedState(uint32_t state) {
    // Out of a move's open window the hero runs or stands on and the shot goes.
    if (state != kHeroState_None && ParentOf(state) == kHeroState_Attack && mCombatFlow.bNextMoveWindow) {
        float x = 0.0f, y = 0.0f;
        const float stick = GetAnalogInput(&x, &y, 35, 36);
        RequestState(stick > kWebShotRunStick ? kHeroState_Run : kHeroState_Idle);
        return true;
    }
    // The upper bound comes before the bit test, so TestBit is given indices 0 to 84 only.
    if (mbWebShotLock || state > 84) return false;
    return !herostates::kWebshotForbiddenStates.TestBit(state);
}

bool BaseHeroVK::IsWebshotStrafing() const { return mWebshotModule.IsRunning() && mbStrafing; }

// Sets mvWebShotAim from the hero's forward axis, turned round during a backward swing. Unless
// crawling, the aim is flattened and made unit length again: a front of (0, 0.6, 0.8) becomes (0,
// 0, 1). A crawling hero keeps the vertical part, since on a wall forward may well point up or
// down.
void BaseHeroVK::SetWebShotInitialOrientation() {
    BXVector3 front(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhSelf, nullptr, nullptr, nullptr, &front, nullptr);
    if (mbWebShotBackwardSwing) front = front * -1.0f;
    const uint32_t state = GetCurrentState(0);
    const bool crawling = state != kHeroState_None && (GetPlayerStateFlags(state) & kPlayerStateFlag_Crawling) != 0;
    if (!crawling) {
        front.y = 0.0f;
        // A hero facing straight up or down keeps the direction it had.
        if (front.SquaredLength() < 1e-12f) return;
        front.Normalize();
    }
    mvWebShotAim = front;
}

GameObjHandle BaseHeroVK::GetWebShotReference() {
    // One draw, taken modulo the table's single entry: always the first type (the draw still
    // advances the generator).
    const uint32_t draw = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    return mauiWebShotReferences[draw % kWebShotReferenceCount];
}

// Blends from full speed to the stunned speed by the stun factor. With mfStunnedWebshotAnimSpeed
// 0.4 and a factor of 0.5 the result is 1 - 0.6 * 0.5 = 0.7; a factor of 0 gives 1 and a factor of
// 1 gives 0.4.
float BaseHeroVK::GetWebshotAnimSpeedMultiplier() {
    if (!mbStunned) return 1.0f;
    return 1.0f - (1.0f - mfStunnedWebshotAnimSpeed) * GetCurrentStunnedFactor();
}

HitData BaseHeroVK::MakeWebShotHit(uint32_t node) const {
    // Without a move the blow's words stay 0.
    HitData hit;
    hit.uiType = hit.uiEffect = hit.uiWord = 0;
    hit.fForce = 0.0f;
    hit.iDamage = 0;
    // Nodes of 120 and above are not looked up, and a lookup may also give no move; either way the
    // blow carries only the tag, the web shot flags and the attacker.
    const CombatMoveArgs* move = node < 120 ? mComboHelper.GetComboMove(node) : nullptr;
    if (move != nullptr) FillHitWords(hit, *move);
    // Written after FillHitWords, so the tag and the attacker hold these values whatever the
    // move's data put there.
    hit.uiTagValue = node;
    hit.uiFlags |= kWebShotHitFlags;
    hit.hAttacker = mhSelf;
    return hit;
}

// Throws one projectile for the running shot. The bullet is taken before the aim is worked out
// because GetWebshotTarget asks that very projectile for its speed. Without a target the shot
// still flies, toward a point straight ahead, but the hero's look is left alone.
void BaseHeroVK::HandleShootWebShot(uint32_t bone) {
    if (!mWebshotModule.IsRunning() || muiWebShotSuppress != 0) return;
    const uint32_t type = GetWebShotReference();
    const GameObjHandle projectile = BulletManager::GetNewBullet(type);
    // An empty pool (or one being rebuilt) has no bullet to place: no shot.
    if (projectile == kInvalidGameObjHandle) {
        VK_LOG("combat", "F%u %s bullet none type %08X", camlog::Frame(), LogName(), type);
        return;
    }
    SetWebShotInitialOrientation();
    bool found = false;
    const BXVector3 target = GetWebshotTarget(found, mhSelf, bone, projectile);
    AimAndThrowWebShot(projectile, mhSelf, bone, target, found);
    if (!found) return;
    BXVector3 up(0.0f, 1.0f, 0.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhSelf, nullptr, nullptr, &up, nullptr, &pos);
    // The look goes toward the led point, not the target's present position, so the hero faces
    // where the shot is sent. A point on the hero's own position gives no direction and leaves the
    // look as it was.
    BXVector3 at = target - pos;
    if (at.SquaredLength() < 1e-12f) return;
    at.Normalize();
    BXMatrix3 look;
    look.FromUpAndWantedAt(up, at);
    mLookHelper.SetLookOri(look);
}

// Places the projectile at the bone, turned toward the target plus a random offset, then launches
// it. Position and velocity are set before the launch message, so the projectile is already in
// place when it handles that message.
void BaseHeroVK::AimAndThrowWebShot(GameObjHandle projectile, GameObjHandle thrower, uint32_t bone, const BXVector3& target,
                                    bool) {
    BUVector3 b(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(thrower, nullptr, bone, nullptr, nullptr, nullptr, &b);
    const BXVector3 from(b.x, b.y, b.z);
    BXVector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(thrower, nullptr, &right, &up, nullptr, nullptr);
    WebshotSoftLockParams lock;
    GetWebshotSoftLockParams(lock);
    const float r1 = MathUtil::RandNbrf(lock.fVerticalSpreadMin, lock.fVerticalSpreadMax);
    const float r2 = MathUtil::RandNbrf(-lock.fHorizontalSpread, lock.fHorizontalSpread);
    // The offset is in world units at the target and not an angle, so the same spread bends a near
    // shot more than a far one: 0.25 at 5 units is about 2.9 degrees, at 25 units about 0.6.
    const BXVector3 aim = target + up * r1 + right * r2;
    BXVector3 direction = aim - from;
    // An aim point on the bone itself has no direction: the shot goes along the hero's own.
    if (!(direction.SquaredLength() > 1e-12f)) direction = mvWebShotAim;
    BXMatrix3 shot;
    shot.FromAtAndWantedUp(direction, BXVector3(0.0f, 1.0f, 0.0f));
    // The start is moved from the bone along the shot's forward axis, so the offset follows the
    // aim and not the hero's facing.
    const BXVector3 at = from + shot.row[2] * kWebShotMuzzleOffset;
    if (gpAPIGameObj != nullptr) {
        const BUVector3 u(shot.row[1].x, shot.row[1].y, shot.row[1].z), f(shot.row[2].x, shot.row[2].y, shot.row[2].z);
        const BUVector3 p(at.x, at.y, at.z);
        gpAPIGameObj->SetPos(projectile, nullptr, &u, &f, &p);
    }
    // The projectile starts with the hero's velocity snapshot.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(projectile, nullptr, BUVector3(mvVelSnapshot.x, mvVelSnapshot.y, mvVelSnapshot.z));
    SimpleProjectileData data;
    data.bUseHitData = 1;
    data.oHitData = MakeWebShotHit(muiWebShotNode);
    ++muiWebShotsFired;
    VK_LOG("combat", "F%u %s bullet %u fired", camlog::Frame(), LogName(), uint32_t(projectile));
    // data lives on this stack frame, so its address is good only until this method returns.
    ShootWebshot(projectile, &data);
}

void BaseHeroVK::WebShotEnded(uint32_t) {}

void BaseHeroVK::CheckVelkarSense(float) {}

void BaseHeroVK::ShootWebshot(GameObjHandle projectile, SimpleProjectileData* data) {
    if (gpAPILogic == nullptr || projectile == kInvalidGameObjHandle) return;
    gpAPILogic->SendMessage(projectile, nullptr, kMsg_LaunchProjectile, data);
}

// Searches for one target in the cone around mvWebShotAim and returns the point to shoot at. With
// a target, found is true and the point leads its movement; without one, found is false and the
// point lies 10 units along the aim from the bone. It also keeps the repeat count and tells the
// target of the coming shot.
BXVector3 BaseHeroVK::GetWebshotTarget(bool& found, GameObjHandle shooter, unsigned bone, GameObjHandle projectile) {
    WebshotSoftLockParams lock;
    GetWebshotSoftLockParams(lock);
    TargetManagerInitData& global = TargetManager::GetGlobalParams();
    global.vDirectionOverride = mvWebShotAim;
    // (The searcher is the hero's own set-up; none yet: the shooter, whose body the sight ray
    // then passes through.)
    if (global.hSearcher == kInvalidGameObjHandle) global.hSearcher = shooter;
    // Group 4 is the one the query below names through uiPriorityType, so these limits have to be
    // written before FindTargets runs.
    if (TargetManagerGroupData* group = TargetManager::GetGroupParams(4)) {
        group->fMinDistance = 0.1f;
        group->fMaxDistance = lock.fLockDistance;
        group->fReferenceDistance = 1.0f;
        group->fAngleWeight = lock.fLockAngleWeight;
        group->fConeAngle = lock.fLockConeAngle;
        group->uiScoringFlags = 10;
        group->fSpare = 0.0f;
    }
    FindTargetParams query;
    query.uiPriorityType = 4;
    query.uiClassExcludeMask = 0;
    query.uiClassRequireMask = 1;
    query.uiResultCount = 1;
    TargetInfo* target = TargetManager::FindTargets(&query, 1);
    // The override is shared by searches through the global parameters; left set, it would steer a
    // later one along this shot's aim.
    global.vDirectionOverride = BXVector3();
    BUVector3 start(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(shooter, nullptr, bone, nullptr, nullptr, nullptr, &start);
    const BXVector3 from(start.x, start.y, start.z);
    const GameObjHandle object = target != nullptr ? target->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
    if (object == kInvalidGameObjHandle) {
        found = false;
        mhLastWebshotTarget = kInvalidGameObjHandle;
        muiWebshotRepeat = 0;
        const BXVector3 at = from + mvWebShotAim * 10.0f;
        VK_LOG("hero", "F%u %s webshot target none at %.2f %.2f %.2f", camlog::Frame(), LogName(), double(at.x),
               double(at.y), double(at.z));
        return at;
    }
    found = true;
    // Counts consecutive shots at the same object: targets A, A, B, B give 1, 2, 1, 2. A shot
    // without a target sets it back to 0 and forgets the object, so A, none, A gives 1, 0, 1.
    muiWebshotRepeat = object == mhLastWebshotTarget ? muiWebshotRepeat + 1 : 1;
    mhLastWebshotTarget = object;
    const BXVector3 position = target->mPosHelper.GetPos();
    // The lead: the projectile's speed (65 unless it answers a positive one) and the target's
    // velocity over the flight time; the target is told when the shot arrives.
    float speed = webactions::kDefaultProjectileSpeed;
    // speed goes in holding the default and is overwritten only if the projectile answers, which
    // is why it needs no check of the message's result.
    if (gpAPILogic != nullptr && projectile != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(projectile, nullptr, kMsg_GetProjectileSpeed, &speed);
    }
    BUVector3 velocity(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(object, nullptr, velocity);
    float t = 0.0f;
    const BXVector3 at = webactions::LeadWebshot(from, position, BXVector3(velocity.x, velocity.y, velocity.z), speed, &t);
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(object, nullptr, kMsg_IncomingProjectile, &t);
    char name[64];
    ObjectLogName(object, name);
    VK_LOG("hero", "F%u %s webshot target %s t %.3f at %.2f %.2f %.2f", camlog::Frame(), LogName(), name, double(t),
           double(at.x), double(at.y), double(at.z));
    return at;
}

// Only prepares the search; it does not run it. SetHeroAsSearcher comes first, and the stick's
// direction then replaces the override only when it is longer than 0.001, so a resting stick
// leaves the direction as it stood after that call.
void BaseHeroVK::ForceComboTarget(uint32_t, float range, GameObjHandle exclude) {
    SetHeroAsSearcher(exclude);
    TargetManagerInitData& global = TargetManager::GetGlobalParams();
    float m = 0.0f;
    mvComboInputDir = GetInputDirectionRelativeToCam(&m);
    if (mvComboInputDir.SquaredLength() > 1e-6f) global.vDirectionOverride = mvComboInputDir;
    if (TargetManagerGroupData* group = TargetManager::GetGroupParams(0)) {
        // The combat tuning's words (none until the combat code exists: 0) and the hero block's
        // word 33.
        group->fHeightWeight = 0.0f;
        group->fAngleWeight = 0.0f;
        group->fReferenceDistance = 1.0f;
        group->fConeAngle = 0.0f * 0.017453292f;
        group->uiScoringFlags = 0x16;
        // The parameter offset is in bytes: word 33 times 4 is 132.
        group->fMinDistance = ParamF32(33 * 4, 0.0f);
        group->fMaxDistance = range;
    }
    // Clears the low byte and keeps the other 24 bits, so 0x1234 becomes 0x1200.
    global.uiWord2 &= ~0xFFu;
}

// Gathers the hero's flags, the input and the ability manager's energy and timing into one record,
// lets PollMainAbility decide, and turns its answer into a start or stop message to the ability
// manager's object. Without that object or the logic interface the decision is dropped.
void BaseHeroVK::CheckMainAbility(float) {
    webactions::MainAbilityPoll poll;
    poll.bAutopilot = mbAutopilot;
    poll.bAllowed = mbMainAbilityAllowed;
    poll.bRunningStartPending = IsRunningStartActive();
    poll.bStunned = mbStunned;
    poll.bStunAllowsAbility = mStunArgs.uiAllowAbility != 0;
    poll.bActive = mbMainAbilityActive;
    poll.bCurrentUsedBit0 = (SpecialAbilityManager::smCurrentUsedAbility & 1u) != 0;
    poll.bInputPressed = gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_MainAbility, muiInputChannel);
    poll.fInput = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInput_MainAbility, muiInputChannel) : 0.0f;
    const uint32_t bar = SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper;
    // A bar index outside the table counts as no energy instead of reading past the array.
    poll.uiEnergy = bar < SpecialAbilityManager::kBarCount ? SpecialAbilityManager::smMainAbilityEnergyHelper[bar].GetCurrent() : 0;
    poll.fSinceToggle = SpecialAbilityManager::smfAbilityLastToggleTime[0];
    poll.fMinToggleTime = SpecialAbilityManager::smfAbilityMinToggleTime;
    poll.uiCost = SpecialAbilityManager::smuiMainAbilityCost[0];
    const webactions::MainAbilityAction action = webactions::PollMainAbility(poll, mbPromptClosed);
    if (action == webactions::MainAbilityAction::kNone || gpAPILogic == nullptr ||
        SpecialAbilityManager::smhMe == kInvalidGameObjHandle) {
        return;
    }
    uint32_t type = 0;
    const uint32_t message = action == webactions::MainAbilityAction::kStart ? kMsg_StartSpecialAbility
                                                                             : kMsg_StopSpecialAbility;
    gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, message, &type);
    VK_LOG("hero", "F%u %s main ability %s", camlog::Frame(), LogName(),
           action == webactions::MainAbilityAction::kStart ? "start" : "stop");
}

// Ends a shot only if one is active, while the grunt is tried in either case.
void BaseHeroVK::HandleMainAbilityDepleted() {
    if (mWebshotModule.IsShotActive()) mWebshotModule.EndWebshot(true);
    TryPlayGrunt(7, 0);
}
