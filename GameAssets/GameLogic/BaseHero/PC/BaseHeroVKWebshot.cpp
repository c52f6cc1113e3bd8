// The hooks through which the web shot, the combo targeting and the special abilities meet the
// hero: where a web shot flies and how it leads a moving target, the combo search's set-up, the
// main ability's input poll, its running out, and the (empty) sense check.
// Log ("hero"): "F<frame> <name> webshot target <object|none> t <t> at x y z".
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/Helper/WebActionMath.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"


void BaseHeroVK::GetWebshotSoftLockParams(WebshotSoftLockParams&) {}

void BaseHeroVK::WebShotEnded(uint32_t) {}

void BaseHeroVK::CheckVelkarSense(float) {}

void BaseHeroVK::ShootWebshot(GameObjHandle projectile, SimpleProjectileData* data) {
    if (gpAPILogic == nullptr || projectile == kInvalidGameObjHandle) return;
    gpAPILogic->SendMessage(projectile, nullptr, kMsg_LaunchProjectile, data);
}

BXVector3 BaseHeroVK::GetWebshotTarget(bool& found, GameObjHandle shooter, unsigned bone, GameObjHandle projectile) {
    WebshotSoftLockParams lock;
    GetWebshotSoftLockParams(lock);
    TargetManagerInitData& global = TargetManager::GetGlobalParams();
    global.vDirectionOverride = mvWebShotAim;
    // (The searcher is the hero's own set-up; none yet: the shooter, whose body the sight ray
    // then passes through.)
    if (global.hSearcher == kInvalidGameObjHandle) global.hSearcher = shooter;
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
    muiWebshotRepeat = object == mhLastWebshotTarget ? muiWebshotRepeat + 1 : 1;
    mhLastWebshotTarget = object;
    const BXVector3 position = target->mPosHelper.GetPos();
    // The lead: the projectile's speed (65 unless it answers a positive one) and the target's
    // velocity over the flight time; the target is told when the shot arrives.
    float speed = webactions::kDefaultProjectileSpeed;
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
        group->fMinDistance = ParamF32(33 * 4, 0.0f);
        group->fMaxDistance = range;
    }
    global.uiWord2 &= ~0xFFu;
}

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

void BaseHeroVK::HandleMainAbilityDepleted() {
    // (The web-shot module's running shot ends with it once the module exists.)
    TryPlayGrunt(7, 0);
}
