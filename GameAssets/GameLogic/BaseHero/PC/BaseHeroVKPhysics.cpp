// The hero's physics callbacks: the pre-update that sets the body's velocity per state, the
// contact update of each manifold, the post-update, the damper question, the primitive contacts
// and the record by which a controller drives the hero. They run inside the physics step on the
// main thread and act on the body at once. Contact manifolds are read up to their reported count
// (at most four points).
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DamageSurfaceManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kPhysNoState = 0xFFFF;
constexpr uint32_t kMaterialEnvironment = 0x2000001;
constexpr uint32_t kMaterialOffLimit = 0x8000000;
constexpr uint32_t kMaterialDamaging = 0x4000000;
constexpr uint32_t kMaterialWall = 0x1000000;
constexpr uint32_t kMaterialFloorField = 0x400000;
// A contact normal steeper than this (either side: the point's normal may face away) is a floor.
constexpr float kDamageFloorNormalY = 0.6f;
constexpr uint32_t kGroupEnemy = 14;
constexpr uint32_t kGroupDestructible = 18;
constexpr uint32_t kGroupAnimated = 28;

bool PhysFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

BXVector3 PhysVelocity() {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    return v;
}

void PhysSetVelocity(const BXVector3& v) {
    if (gpAPIPhysic != nullptr && PhysFinite(v)) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pre-update

void BaseHeroVK::HandlePSRedirectorPreUpdate(void* data) {
    PSRedirector_Base_MsgData msg;
    if (data != nullptr) std::memcpy(&msg, data, sizeof msg);
    const float dt = std::isfinite(msg.fStep) ? msg.fStep : 0.0f;
    UpdateStunnedMode(dt);
    const uint32_t next = GetNextState(0);
    if (next == kHeroState_InCutscene || next == kHeroState_ExternalControl) return;
    const uint32_t state = GetCurrentState(0);
    const uint32_t pending = GetPendingState();
    // 1. Support velocity.
    mContactVelocity.PreUpdate(dt, state == kHeroState_ForceWalkIdle || state == kHeroState_ForceWalkMove ? 0.0f : 1.0f);
    mvSupportVelocity = mContactVelocity.GetVelocity();
    // 2. Air-control force.
    if (mbAirControlForce && gpAPIPhysic != nullptr) gpAPIPhysic->ApplyForce(kGameObjHandle_Self, nullptr, mvAirControlForce);
    // 3. Jump steering.
    PreUpdateJumpSteering(dt);
    // 4.
    if (IsNullifyXZVelocityState(state)) {
        const BXVector3 v = PhysVelocity();
        PhysSetVelocity(BXVector3(0.0f, std::fmin(v.y, 0.0f), 0.0f));
    }
    // 5.
    if (IsPerchHelpState(state)) UpdatePerchHelper(dt);
    // 6. Ground and air velocities by state.
    const bool combatPending = pending != kPhysNoState && ParentOf(pending) == kHeroState_Attack;
    if ((state == kHeroState_Idle || state == kHeroState_Run) && !combatPending) {
        if (mbStrafing) {
            UpdateGroundStraffVelocityFromInput(4.0f, 2.4f);
        } else {
            UpdateGroundVelocityFromInput(GroundSpeedParam(kParam_MinGroundSpeed, 0.0f),
                                          GroundSpeedParam(kParam_MaxGroundSpeed, 0.0f) * mfSpeedFactor);
        }
    } else if (state == kHeroState_WebSwingOut || state == kHeroState_Fall || state == kHeroState_WebClimb) {
        AdjustInAirVelocity(dt);
    } else if (state == kHeroState_WebZipLeap && mvFallVelocity.y < 0.0f) {
        AdjustInAirVelocity(dt);
    } else if (state == kHeroState_ForceWalkMove) {
        UpdateGroundVelocityFromInput(1.7f, 1.7f);
    }
    // 9. Riding the support.
    if (state == kHeroState_Idle || state == kHeroState_Run || state == kHeroState_Land) {
        PhysSetVelocity(PhysVelocity() + mvSupportVelocity);
    }
    // 7. The swing's pendulum while attached.
    PreUpdateWebSwing(dt);
    // 10. Gravity blending.
    UpdateGravityInterpolation(dt);
    // 11. A fall's speed stops at 25 along its direction.
    if (state == kHeroState_Fall) {
        const BXVector3 v = PhysVelocity();
        const float sq = v.SquaredLength();
        if (sq > kMaxFallSpeed * kMaxFallSpeed && std::isfinite(sq)) PhysSetVelocity(v * (kMaxFallSpeed / std::sqrt(sq)));
    }
    // A drop never carries the body into the floor.
    StopDropAtFloor(dt);
    // The crawl sphere moves while a crawl state is next.
    PrePhysCrawl(dt);
    // 12.
    mfJumpUpSpeed = 0.0f;
    if (state == kHeroState_Jump || state == kHeroState_JumpOut) mfJumpUpSpeed = std::fmax(0.0f, PhysVelocity().y);
}

// ---------------------------------------------------------------------------------------------
// Contacts

void BaseHeroVK::HandlePSRedirectorUpdate(void* data) {
    if (data == nullptr) return;
    auto* msg = static_cast<PSRedirector_Update_MsgData*>(data);
    // 1. Crawl contacts are the crawl's.
    if ((muiStateFlags & kPlayerStateFlag_Crawling) != 0) {
        UpdatePhysCrawl(data);
        return;
    }
    const GameObjHandle other = msg->uiSide == 2 ? msg->hObjA : msg->hObjB;
    PSContactPoint_Info points[PSManifold::kMaxPoints];
    uint32_t count = 0;
    if (gpAPIPhysic != nullptr && msg->pManifold != nullptr) {
        count = gpAPIPhysic->ManifoldGetNbContactPoints(msg->pManifold);
        if (count > PSManifold::kMaxPoints) count = PSManifold::kMaxPoints;
        if (count > 0) gpAPIPhysic->ManifoldGetContactPointInfo(msg->pManifold, points);
    }
    // Normals as seen from the hero: pointing toward it.
    const float side = msg->uiSide == 2 ? -1.0f : 1.0f;
    // 2.
    mContactVelocity.Update(msg);
    const uint32_t state = GetCurrentState(0);
    if (other == kInvalidGameObjHandle) {
        // 3. The environment.
        if (count > 0) HandlePhysicPrimColEnv(&points[0]);
        for (uint32_t i = 0; i < count; ++i) {
            if ((points[i].auiMaterial[1] & kMaterialOffLimit) == 0) continue;
            BXVector3 n = BXVector3(points[i].vNormal) * side;
            n.y = 0.0f;
            if (n.SquaredLength() > 1e-12f) {
                n.Normalize();
            } else {
                BXVector3 s, u, at(0.0f, 0.0f, 1.0f), p;
                if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &s, &u, &at, &p);
                n = BXVector3(-at.x, 0.0f, -at.z);
                if (n.SquaredLength() > 1e-12f) n.Normalize();
            }
            mvPushBackDir = n;
            mbPushBack = true;
            if (GetNextState(0) != kHeroState_OffLimitPushBack) {
                VK_LOG("hero", "F%u %s off-limit push back %.2f %.2f", camlog::Frame(), LogName(), double(n.x), double(n.z));
            }
            RequestState(kHeroState_OffLimitPushBack);
            return;
        }
    }
    // 3. An enemy touched while the combat primitives are on.
    if (other != kInvalidGameObjHandle && mCombatFlow.bComboCollisions) CheckComboColHit(*msg, points, count);
    // 4.
    if (mbSwinging) return;
    if (state == kHeroState_LedgeIdle || state == kHeroState_LedgeRun) {
        msg->cResult = 1;
        return;
    }
    if (other != kInvalidGameObjHandle) {
        // 6. Bodies with mass stay the physics engine's; others may refuse the hero.
        if (state != kHeroState_Jump && state != kHeroState_JumpOut && gpAPIPhysic != nullptr &&
            gpAPIPhysic->GetMass(other, nullptr) != 0.0f) {
            return;
        }
        uint8_t collide = 1;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(other, nullptr, kMsg_ShouldCollideWithHero, &collide);
        if (collide == 0) return;
    }
    // 7.–9. Floors and walls: a fall lands; nothing pushes the hero up a wall, and a run into one
    // stops.
    bool floor = false, wall = false, stop = false;
    BXVector3 v = PhysVelocity();
    BXVector3 flatDir(v.x, 0.0f, v.z);
    if (flatDir.SquaredLength() > 1e-12f) flatDir.Normalize();
    const bool idlePending = GetPendingState() == kHeroState_Idle;
    if (state == kHeroState_FPDeath || GetPendingState() == kHeroState_WebZipPerch) return;
    // The foot point: the feet raised by the body's radius.
    BXVector3 feet;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &feet);
    const float footY = feet.y + mafMainPrimDim[0];
    for (uint32_t i = 0; i < count; ++i) {
        const BXVector3 n = BXVector3(points[i].vNormal) * side;
        const BXVector3 p = msg->uiSide == 2 ? points[i].vWorldPointB : points[i].vWorldPointA;
        if (n.y > 0.6f && p.y <= footY) {
            floor = true;
            // A fall touching the ground lands (on a perch when one is found).
            if ((state == kHeroState_Fall || state == kHeroState_HurtFall) && v.y < 0.0f &&
                mfGroundDistance < ParamF32(kParam_GroundedDistance, kDefaultGroundedDistance) &&
                !CheckLandToPerch(-1.0f)) {
                RequestState(kHeroState_Land);
            }
            continue;
        }
        if (state < kHeroState_Count && herostates::kShouldNullifyVerticalClimbStates.TestBit(state) && v * n < -1e-6f) {
            wall = true;
            if (idlePending && flatDir * n < -0.5f) stop = true;
            if (points[i].fDistance < 0.04f) v = v - n * (v * n);
        }
    }
    if (wall && !floor) v.y = std::fmin(v.y, mfJumpUpSpeed);
    if (wall || stop) {
        const float minSpeed = GroundSpeedParam(kParam_MinGroundSpeed, 0.0f);
        if (!mbStrafing && (stop || BXVector3(v.x, 0.0f, v.z).Length() < minSpeed)) {
            v = BXVector3(0.0f, std::fmin(v.y, mfJumpUpSpeed), 0.0f);
        }
        PhysSetVelocity(v);
    }
}

void BaseHeroVK::HandlePhysicPrimColEnv(void* data) {
    if (data == nullptr) return;
    const auto* point = static_cast<const PSContactPoint_Info*>(data);
    const uint32_t flags = point->auiMaterial[1];
    // 2. The ground material (footsteps read it).
    muiGroundMaterial = (flags & kMaterialEnvironment) != 0 ? (point->auiMaterial[0] >> 16) & 0xFFFFu : 0;
    // A force field ripples where the hero touches it: a wall at the contact, a floor under a
    // hero standing in Idle.
    const GameObjHandle forceFields = FXEnvForceFieldManager::smhManagerHandle;
    if (muiGroundMaterial == FXEnvForceFieldManager::kForceFieldSurface && forceFields != kInvalidGameObjHandle &&
        gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        BXVector3 at(0.0f, 0.0f, 1.0f), pos;
        gpAPIGameObj->GetPos(mhSelf, nullptr, nullptr, nullptr, &at, &pos);
        ForceFieldColInfo hit;
        hit.vUp = at;
        bool send = false;
        if ((flags & kMaterialWall) != 0) {
            hit.vPosition = BXVector3(point->vWorldPointA);
            hit.vNormal = BXVector3(point->vNormal);
            hit.ucKind = ForceFieldColInfo::kKind_Wall;
            send = true;
        } else if ((flags & kMaterialFloorField) != 0 && GetCurrentState(0) == kHeroState_Idle &&
                   !(pos.x == 0.0f && pos.y == 0.0f && pos.z == 0.0f)) {
            hit.vPosition = pos;
            hit.vNormal = BXVector3(0.0f, 1.0f, 0.0f);
            hit.ucKind = ForceFieldColInfo::kKind_Floor;
            send = true;
        }
        if (send) gpAPILogic->SendMessage(forceFields, nullptr, kMsg_ForceFieldHit, &hit);
    }
    // 4. A damaging surface: the surface manager takes the contact (its environment and surface
    // type); a swing's floor contact is no damage.
    if ((flags & kMaterialDamaging) != 0) {
        const uint32_t state = GetCurrentState(0);
        const bool floor = std::fabs(point->vNormal.y) > kDamageFloorNormalY;
        if ((state == kHeroState_WebSwingIn || state == kHeroState_WebSwing) && floor) return;
        BXVector3 at(point->vWorldPointA);
        DamageSurfaceManager::ApplySurfaceDamage(mhSelf, point->uiMapId, (point->auiMaterial[0] >> 16) & 0xFFFFu, at);
    }
}

void BaseHeroVK::HandlePhysicPrimCol(void* data) {
    // Combat contacts; landing effects and swing contacts come with their parts.
    if (data == nullptr) return;
    PhysicPrimCollision_MsgData contact;
    std::memcpy(&contact, data, sizeof contact);
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_WebSwingIn || state == kHeroState_WebSwing) {
        HandleSwingPhysPrimCol(contact);
        return;
    }
    HandleComboPhysPrimCol(data, contact.vPoint);
}

// ---------------------------------------------------------------------------------------------
// Post-update, damper, controller

void BaseHeroVK::HandlePSRedirectorPostUpdate(void*) {
    // 1.
    mContactVelocity.PostUpdate();
    // 2. Air drag.
    if (mbAirControlForce && gpAPIPhysic != nullptr) {
        const BXVector3 v = PhysVelocity();
        const BXVector3 drag = v * (v.Length() * -0.5f * ParamF32(kParam_AirDragCoefficient, 0.0f));
        if (PhysFinite(drag)) gpAPIPhysic->ApplyForce(kGameObjHandle_Self, nullptr, drag);
    }
    // 3. Standing still on a moving support rides it.
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_Idle) {
        BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
        const BXVector3 v = PhysVelocity();
        const BXVector3 own = v - mvSupportVelocity;
        if (own * at <= GroundSpeedParam(kParam_MinGroundSpeed, 0.0f)) {
            PhysSetVelocity(BXVector3(mvSupportVelocity.x, v.y + mvSupportVelocity.y, mvSupportVelocity.z));
        }
    } else if (state == kHeroState_ComboGrab || state == kHeroState_WebGrab || state == kHeroState_WebThrow ||
               state == kHeroState_ComboOutro) {
        PhysSetVelocity(BXVector3());
    }
    // 4. (The collision interpolation runs with combat.)
}

int32_t BaseHeroVK::HandleDamperShouldUpdate(void* data) {
    if (data == nullptr || gpAPIGameObj == nullptr) return 0;
    auto* msg = static_cast<PSDamper_Update_MsgData*>(data);
    const GameObjHandle other = msg->hObjA == mhSelf ? msg->hObjB : msg->hObjA;
    const uint32_t group = other != kInvalidGameObjHandle ? gpAPIGameObj->GetGroupId(other, nullptr) : 0;
    const uint32_t state = GetCurrentState(0);
    auto damp = [msg](float factor) {
        msg->ucAct = 1;
        if (factor >= 0.0f) msg->fDampingFactor = factor;
        return 1;
    };
    if ((muiStateFlags & kPlayerStateFlag_Crawling) != 0) return damp(-1.0f);
    if (state == kHeroState_ExternalControl && (mucControlKind == 4 || mucControlKind == 5)) return damp(-1.0f);
    if ((group == kGroupEnemy || group == kGroupDestructible) &&
        (state == kHeroState_FPDeath || state == kHeroState_Death)) {
        return damp(-1.0f);
    }
    if (group == kGroupEnemy) {
        if (state == kHeroState_ExternalControl) return damp(1.0f);
        if ((state < kHeroState_Count && herostates::kWebStrikeStates.TestBit(state)) || state == kHeroState_EagleKick ||
            state == kHeroState_EagleKickOutro || (state != kPhysNoState && ParentOf(state) == kHeroState_Attack)) {
            return damp(-1.0f);
        }
        return 0;
    }
    if (group == kGroupDestructible) {
        msg->ucAct = 0;
        return 1;
    }
    if (group == kGroupAnimated) return damp(0.95f);
    return 0;
}
