// The escorted cart.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Cart/Cart.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Default for block fields that hold a CRC, so a missing field and a field set to this value both
// skip the lookup. It also marks an unset sound handle or triangle.
constexpr uint32_t kCartNone = 0xFFFFFFFFu;
// Type arguments for FindGameObjFromCRC; the resource lookups use the separate set below.
constexpr uint32_t kCartSplineType = 263, kCartLightType = 260, kCartFxType = 259, kCartAnyType = 264;
constexpr uint32_t kCartAnimType = 23, kCartTreeType = 24, kCartSoundType = 12;
constexpr uint32_t kCartTreeCRC = 0x421519C7u, kCartBlendNode = 0xCCCCC9A9u, kCartNode = 0x2DBF9FD4u;
constexpr uint32_t kCartGroupMask = 0x8A020u;
// Flags that Reset adds to the cart's collision primitives. kCartEnvCollision is also the
// environment mask of the ground ray in PlaceAt, so changing it affects both.
constexpr uint32_t kCartObjCollision = 0x2C1u, kCartEnvCollision = 0x2000001u, kCartPrimFlags = 0x11u;
// EnemyNear passes over enemies of this uiAIType, so they do not stop the cart. They still get the
// message that the cart was destroyed.
constexpr uint32_t kCartSkippedEnemyKind = 23;
constexpr uint32_t kCartBossBar = 7;
constexpr uint32_t kCartSound3D = 2, kCartStopFade = 3;
constexpr float kCartChunkStrength = 10.0f;
// Distance along the cart's forward axis beyond which a contact counts as being in front of it.
constexpr float kCartForwardBlock = 0.7f;
// The ground ray starts 0.5 above the spline point and runs 2.5 down, so it ends 2.0 below that
// point.
constexpr float kCartGroundAbove = 0.5f, kCartGroundRay = 2.5f;
// Geometry block of the cart: animation, two material groups, explosion emitter, light bone.
constexpr uint32_t kCartGeoAnimation = 12, kCartGeoMaterials0 = 16, kCartGeoMaterials1 = 20, kCartGeoExplosion = 24, kCartGeoLightBone = 28;

GameObjHandle CartOwnHandle() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

BUVector3 CartPositionOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// Any missing link, from the API pointers to the parameter block, gives an empty view. The readers
// pass a default with each field, so a cart without this data goes without the matching art.
breakables::BlockView CartGeometryBlock() {
    if (gpAPI3dObj == nullptr || gpAPIResource == nullptr) return {};
    const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
    if (geometry == kInvalidResourceHandle) return {};
    GLParamBlock* pb = gpAPIResource->GetParamBlock(geometry);
    return pb != nullptr ? breakables::BlockView(pb->GetData(), pb->GetSize()) : breakables::BlockView();
}

}  // namespace

// The cart is a state machine that follows a spline. Moving advances mfDistance and acts on the
// nodes it passes. Obstacle stands still until no active obstacle, enemy or blocking contact has
// held it for a while, then returns to Moving. WaitingToPlug waits for the plug action, Plugged
// sends its action list, and Dying sends its own list and goes back to the saved progress through
// Reset. Node, hit points and obstacle flags exist as a live and a saved copy; a checkpoint copies
// live to saved, and Reset copies saved to live.
Cart::Cart(void* paramData)
    : BaseLogic(kStateCount, paramData),
      maObstacles{},
      muiObstacleCount(0),
      mhSpline(kInvalidGameObjHandle),
      mTree(0, kGameObjHandle_Self),
      maiMaterials{{-1, -1, -1, -1}, {-1, -1, -1, -1}},
      muiLightBone(255),
      mahLights{kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle},
      muiSavedHitPoints(0),
      muiSavedNode(0),
      mhMovingSound(kCartNone),
      mhObstacleSound(kCartNone),
      muiHitPoints(0),
      muiNode(0),
      mfDistance(0.0f),
      mfSpeed(0.0f),
      mfObstacleTimer(0.0f),
      mfContactHeight(0.0f),
      mhExplosion(kInvalidGameObjHandle),
      mhAnimation(kInvalidResourceHandle),
      mszName{} {
    // Four of the six states have no update function. They change through actions, messages or a
    // request made in their own enter function.
    SetStateFn(kState_Idle, nullptr, StateFn(&Cart::EnterIdle), nullptr);
    SetStateFn(kState_Moving, UpdateFn(&Cart::UpdateMoving), StateFn(&Cart::EnterMoving), StateFn(&Cart::ExitMoving));
    SetStateFn(kState_Obstacle, UpdateFn(&Cart::UpdateObstacle), StateFn(&Cart::EnterObstacle), StateFn(&Cart::ExitObstacle));
    SetStateFn(kState_WaitingToPlug, nullptr, StateFn(&Cart::EnterWaitingToPlug), nullptr);
    SetStateFn(kState_Plugged, nullptr, StateFn(&Cart::EnterPlugged), nullptr);
    SetStateFn(kState_Dying, nullptr, StateFn(&Cart::EnterDying), nullptr);
    mConflict.hObject = CartOwnHandle();
    mConflict.fLockRadius = 20.0f;
    mConflict.fHorizontalRadius = 1.5f;
    mConflict.fMass = 1.0f;
}

Cart::~Cart() {
    // The bar and the two sounds are held outside this object, so they have to be ended here if
    // the cart goes while moving or blocked.
    ShowHealthBar(false);
    FXUtil::StopSoundEvent(&mhMovingSound, 0);
    FXUtil::StopSoundEvent(&mhObstacleSound, 0);
}

const char* Cart::Name() {
    // The name is looked up at the first log line and kept; a longer one is cut to the buffer. An
    // empty result is not remembered, so the next call looks again.
    if (mszName[0] == 0) std::snprintf(mszName, sizeof mszName, "%s", fxlogic::NameOf(CartOwnHandle()).sz);
    return mszName;
}

// A missing, negative or non-finite speed becomes 0. UpdateMoving then neither accelerates nor
// advances, instead of running backwards or spreading NaN into the distance.
float Cart::TopSpeed() const {
    const float top = breakables::BlockView(GetParamData()).F32(kOffTopSpeed, 0.0f);
    return std::isfinite(top) && top > 0.0f ? top : 0.0f;
}

void Cart::Init() {
    BaseLogic::Init();
    const breakables::BlockView block(GetParamData());
    // The saved value starts at full hit points because Reset copies it to the live one; a cart
    // destroyed before the first checkpoint comes back with full health.
    muiHitPoints = muiSavedHitPoints = block.U32(kOffHitPoints, 0);
    muiSavedNode = 0;
    mConflict.hObject = CartOwnHandle();
    mConflict.fHorizontalRadius = 1.5f;
    mConflict.fMass = 1.0f;
    const uint32_t spline = block.U32(kOffSpline, kCartNone);
    // The spline has to be found before SetupObstacles and Reset, which both read its nodes.
    mhSpline = (gpAPIGameObj != nullptr && spline != kCartNone) ? gpAPIGameObj->FindGameObjFromCRC(kCartSplineType, spline) : kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCartGroupMask);
    SetupArt();
    // Builds the obstacle list before Reset, which walks that list to restore flags and to block a
    // cart that starts on an obstacle node.
    SetupObstacles();
    const uint32_t lights[3] = {block.U32(kOffMovingLight, kCartNone), block.U32(kOffObstacleLight, kCartNone), block.U32(kOffPluggedLight, kCartNone)};
    for (uint32_t i = 0; i < 3; ++i) {
        mahLights[i] = (gpAPIGameObj != nullptr && lights[i] != kCartNone) ? gpAPIGameObj->FindGameObjFromCRC(kCartLightType, lights[i])
                                                                       : kInvalidGameObjHandle;
    }
    // Idle is requested before Reset so that the action of the starting node, if it has one, can
    // take the cart on from there.
    Go(kState_Idle);
    Reset();
}

void Cart::PostInit() { GOUtil::AddDistanceDeactivation(); }

void Cart::SetupArt() {
    if (gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kCartTreeType, kCartTreeCRC));
        mTree.BlenderSetFade(kCartBlendNode, 1.0f, 0.0f, 0);
    }
    const breakables::BlockView geo = CartGeometryBlock();
    // Two groups of four material CRCs, at offsets 12, 16, 20 and 24 of their sub-blocks. The
    // second index is the material state later passed to SetMaterials.
    const breakables::BlockView groups[2] = {geo.Sub(kCartGeoMaterials0), geo.Sub(kCartGeoMaterials1)};
    for (uint32_t g = 0; g < 2; ++g) {
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t crc = groups[g].U32(12 + 4 * s, kCartNone);
            // -1 marks a material that is not configured; SetMaterials leaves such an entry alone.
            maiMaterials[g][s] = (gpAPI3dObj != nullptr && crc != kCartNone) ? gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, crc) : -1;
        }
    }
    const uint32_t anim = geo.U32(kCartGeoAnimation, kCartNone);
    mhAnimation = (gpAPIResource != nullptr && anim != kCartNone) ? gpAPIResource->FindResourceFromCRC(kCartAnimType, anim) : kInvalidResourceHandle;
    // The animation is started once here. The state functions afterwards set just the node's
    // speed, 1 for Moving and 0 for standing still.
    if (mhAnimation != kInvalidResourceHandle) mTree.Play(kCartNode, mhAnimation, 5, 3, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    const uint32_t explosion = geo.U32(kCartGeoExplosion, kCartNone);
    mhExplosion = (gpAPIGameObj != nullptr && explosion != kCartNone) ? gpAPIGameObj->FindGameObjFromCRC(kCartFxType, explosion) : kInvalidGameObjHandle;
    const uint32_t bone = geo.U32(kCartGeoLightBone, kCartNone);
    muiLightBone = (gpAPI3dObj != nullptr && bone != kCartNone) ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, bone) : 255u;
}

// Returns 0 without a spline or its API, so a nonzero count also tells the caller that
// gpAPIBSpline can be used.
uint32_t Cart::NodeCount() const {
    return (gpAPIBSpline != nullptr && mhSpline != kInvalidGameObjHandle) ? gpAPIBSpline->GetNodeCount(mhSpline, nullptr) : 0;
}

// A node's data shorter than its action word counts as "keep going".
uint32_t Cart::NodeAction(uint32_t node) const {
    if (gpAPIBSpline == nullptr || mhSpline == kInvalidGameObjHandle) return kAction_KeepGoing;
    const breakables::BlockView data(gpAPIBSpline->GetNodeData(mhSpline, nullptr, node));
    return data.U32(12, kAction_KeepGoing);
}

void Cart::SetupObstacles() {
    const uint32_t nodes = NodeCount();
    // A node adds at most one record, so limiting the scan to kMaxObstacles keeps the writes
    // inside maObstacles.
    const uint32_t scan = nodes < kMaxObstacles ? nodes : kMaxObstacles;
    muiObstacleCount = 0;
    for (uint32_t i = 0; i < scan; ++i) {
        if (NodeAction(i) == kAction_Obstacle) maObstacles[muiObstacleCount++] = Obstacle{i, 0};
    }
}

// Turns on the light whose index equals the state and detaches and deactivates the others. A state
// that matches no index therefore leaves the cart dark. Lights that were not found are skipped.
void Cart::SetLights(uint32_t state) {
    if (gpAPIGameObj == nullptr) return;
    for (uint32_t i = 0; i < 3; ++i) {
        const GameObjHandle light = mahLights[i];
        if (light == kInvalidGameObjHandle) continue;
        if (i == state) {
            gpAPIGameObj->Activate(light, nullptr, 1);
            const BUVector3 up(0.0f, 1.0f, 0.0f), forward(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
            if (gpAPI3dObj != nullptr) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, light, nullptr, 0);
            gpAPIGameObj->SetPos(light, nullptr, &up, &forward, &zero);
        } else {
            gpAPIGameObj->LeaveParent(light, nullptr);
            gpAPIGameObj->Activate(light, nullptr, 0);
        }
    }
}

void Cart::SetMaterials(uint32_t state) {
    // A state above 3 would read past the four entries of a group.
    if (gpAPI3dObj == nullptr || state > 3) return;
    for (uint32_t g = 0; g < 2; ++g) {
        // Entry 0 names the material to be replaced and the entry of the state its replacement. If
        // either is missing, that group keeps its look while the other group can still change.
        if (maiMaterials[g][0] < 0 || maiMaterials[g][state] < 0) continue;
        gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, uint32_t(maiMaterials[g][0]), uint32_t(maiMaterials[g][state]));
    }
}

void Cart::ShowHealthBar(bool show) { HUDManager::ShowHUDElement(kCartBossBar, show); }

void Cart::Go(uint32_t state) { SetNextState(state); }

// Turns a node action, or the block's action for a cart without a spline, into a state request.
// Keep going requests nothing, so the current state stays; a value not listed here puts the cart
// in Idle.
void Cart::ApplyAction(uint32_t action) {
    switch (action) {
        case kAction_KeepGoing: return;
        case kAction_Obstacle: Go(kState_Obstacle); return;
        case kAction_WaitForPlug: Go(kState_WaitingToPlug); return;
        case kAction_Plugged: Go(kState_Plugged); return;
        default: Go(kState_Idle); return;
    }
}

// Tells whether a registered combat enemy is within the block's radius, measured in three
// dimensions from the cart's position. UpdateMoving uses it to stop and UpdateObstacle to stay
// stopped.
bool Cart::EnemyNear() const {
    const float radius = breakables::BlockView(GetParamData()).F32(kOffEnemyRadius, 0.0f);
    const BUVector3 pos = CartPositionOf(kGameObjHandle_Self);
    // The registered number is capped at kMaxCombatEnemies so that the loop does not run past the
    // table.
    const uint32_t count = EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies < EnemyGroupManager::kMaxCombatEnemies
                               ? EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies
                               : EnemyGroupManager::kMaxCombatEnemies;
    for (uint32_t i = 0; i < count; ++i) {
        const EnemyInfo& e = EnemyGroupManager::smpRegisteredCombatEnemies[i];
        if (e.hEnemy == kInvalidGameObjHandle || e.uiAIType == kCartSkippedEnemyKind) continue;
        const BUVector3 p = CartPositionOf(e.hEnemy);
        const float dx = p.x - pos.x, dy = p.y - pos.y, dz = p.z - pos.z;
        // Comparing squares saves the root, and the edge counts as near: with radius 5, an offset
        // of (3, 0, 4) gives 25 <= 25.
        if (dx * dx + dy * dy + dz * dz <= radius * radius) return true;
    }
    return false;
}

// Puts the cart on the spline at `distance`, standing on the ground found under it.
void Cart::PlaceAt(float distance) {
    if (gpAPIBSpline == nullptr || gpAPIGameObj == nullptr || mhSpline == kInvalidGameObjHandle) return;
    BUVector3 pos, tangent(0.0f, 0.0f, 1.0f);
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, distance, &pos, &tangent, nullptr);
    BUVector3 up(0.0f, 1.0f, 0.0f);
    if (gpAPIPhysic != nullptr) {
        PSRayIntersectionIn in;
        // For a spline point at height 10 the ray runs from 10.5 down to 8.0. Starting above the
        // point finds ground that lies slightly higher than the spline.
        in.vOrigin = BUVector3(pos.x, pos.y + kCartGroundAbove, pos.z);
        in.vDelta = BUVector3(0.0f, -kCartGroundRay, 0.0f);
        in.uiObjMask = 0;
        in.uiEnvMask = kCartEnvCollision;
        // The cart is left out of its own ray, which starts where its body stands.
        in.hIgnored = CartOwnHandle();
        in.hRequester = CartOwnHandle();
        PSRayIntersectionOut out;
        // On a hit the cart takes the ground's height and normal but keeps the spline's x, z and
        // direction. On a miss it stays at the spline's height with world up.
        if (gpAPIPhysic->RayIntersect(in, out) != 0) {
            up = out.vNormal;
            pos.y = out.vPoint.y;
        }
    }
    GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &tangent, &pos);
}

// Looks for the navigation triangle under the cart, from 1 above its position to 5 below. With a
// triangle the conflict record is filled in and locked; without one the record is unregistered, so
// no lock stays behind at an old place. The position is stored in both cases.
void Cart::RefreshNavLock() {
    if (gpAPINavMesh == nullptr) return;
    const BUVector3 pos = CartPositionOf(kGameObjHandle_Self);
    EnvironmentHandle env = kCartNone;
    uint32_t mesh = kCartNone;
    const int32_t tri = gpAPINavMesh->FindNavMeshNearestTriIdxFromRay(BUVector3(pos.x, pos.y + 1.0f, pos.z),
                                                                       BUVector3(pos.x, pos.y - 5.0f, pos.z), env, mesh);
    mConflict.vPosition = BXVector3(pos.x, pos.y, pos.z);
    if (tri >= 0) {
        mConflict.uiTriangle = uint32_t(tri);
        mConflict.hNavMesh.hEnvironment = env;
        mConflict.hNavMesh.uiIndex = mesh;
        PathfindingConflictManager::LockHeroNavMesh(mConflict);
    } else {
        PathfindingConflictManager::UnregisterObject(mConflict);
    }
}

void Cart::EnterIdle(uint32_t previous) {
    // The first entry can come with a previous value that is not a state; the test keeps it out of
    // the log.
    if (previous < kStateCount) VK_LOG("cart", "F%u %s state %u -> 0", camlog::Frame(), Name(), previous);
    SetMaterials(kMaterial_Idle);
    SetLights(kLight_AllOff);
    mTree.SetSpeed(kCartNode, 0.0f);
    ShowHealthBar(false);
}

void Cart::EnterMoving(uint32_t previous) {
    VK_LOG("cart", "F%u %s state %u -> 1", camlog::Frame(), Name(), previous);
    mTree.SetSpeed(kCartNode, 1.0f);
    const uint32_t cue = breakables::BlockView(GetParamData()).U32(kOffMovingSound, kCartNone);
    if (cue != kCartNone && gpAPIResource != nullptr) {
        mhMovingSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kCartSoundType, cue),
                                                kCartSound3D, kInvalidResourceHandle, false, 255, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
    SetMaterials(kMaterial_Moving);
    SetLights(kLight_Moving);
    ShowHealthBar(true);
    // The bar is given the current hit points against the block's maximum, so a cart that starts
    // again after damage shows what it has left.
    HUDManagerVK3380::UpdateBossHealthBar(muiHitPoints, breakables::BlockView(GetParamData()).U32(kOffHitPoints, 0), kCartNone, 0.0f, 0.0f);
}

void Cart::UpdateMoving(float dt) {
    // 1. Combat enemies close by stop the cart.
    if (EnemyNear()) {
        // Returns before the distance changes, so the cart stops where it is and no node is
        // handled in this update.
        Go(kState_Obstacle);
        return;
    }
    // 2. Speed up towards the top speed.
    const float top = TopSpeed();
    if (mfSpeed < top) {
        // The speed grows with time and is cut at the top speed. EnterObstacle sets it to 0, so
        // the cart speeds up from rest after each obstacle stop.
        mfSpeed += kAcceleration * dt;
        if (mfSpeed > top) mfSpeed = top;
    }
    mfDistance += mfSpeed * dt;
    float length = 0.0f;
    if (gpAPIBSpline != nullptr && mhSpline != kInvalidGameObjHandle) length = gpAPIBSpline->GetLength(mhSpline, nullptr);
    // Stopping exactly at the length still reaches an end node. On a spline of length 40 with the
    // last node at 1.0, the node lies at 40 and the test 40 < 40 below does not reject it.
    if (mfDistance > length) mfDistance = length;
    // 3. On the spline and on the ground.
    PlaceAt(mfDistance);
    // 4. The first node after the current one that the distance has reached.
    const uint32_t nodes = NodeCount();
    // Starting after muiNode keeps a node from acting twice, including the one Reset placed the
    // cart on. The early break relies on node positions rising with their index.
    for (uint32_t i = muiNode + 1; i < nodes && gpAPIBSpline != nullptr; ++i) {
        // Node positions are fractions of the spline: 0.25 on a length of 40 means a distance of
        // 10.
        const float at = gpAPIBSpline->GetNodePosInSpline(mhSpline, nullptr, i) * length;
        if (mfDistance < at) break;
        muiNode = i;
        VK_LOG("cart", "F%u %s node %u d %.2f speed %.2f", camlog::Frame(), Name(), i, mfDistance, mfSpeed);
        const uint32_t action = NodeAction(i);
        if (action == kAction_Obstacle) {
            for (uint32_t k = 0; k < muiObstacleCount; ++k) {
                Obstacle& o = maObstacles[k];
                if (o.uiNode != i) continue;
                // An obstacle cleared beforehand does not stop the cart. Otherwise the active flag
                // is set, which holds UpdateObstacle until the clear action removes it.
                if ((o.ucFlags & kObstacle_Cleared) == 0) {
                    o.ucFlags |= kObstacle_Active;
                    Go(kState_Obstacle);
                }
            }
        } else {
            ApplyAction(action);
        }
        // One node is handled per update, so two actions cannot compete for the next state. If a
        // long step passes two nodes, the second is left for a later moving update.
        break;
    }
    // 5. Keep the hero's navigation off the cart.
    RefreshNavLock();
}

void Cart::ExitMoving(uint32_t) {
    FXUtil::StopSoundEvent(&mhMovingSound, kCartStopFade);
    mConflict.uiTriangle = kCartNone;
    RefreshNavLock();
}

void Cart::EnterObstacle(uint32_t previous) {
    VK_LOG("cart", "F%u %s state %u -> 2", camlog::Frame(), Name(), previous);
    const uint32_t cue = breakables::BlockView(GetParamData()).U32(kOffObstacleSound, kCartNone);
    if (cue != kCartNone && gpAPIResource != nullptr) {
        mhObstacleSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kCartSoundType, cue),
                                                  kCartSound3D, kInvalidResourceHandle, false, 255, true, BUVector3(0.0f, 0.0f, 0.0f));
    }
    SetMaterials(kMaterial_Obstacle);
    SetLights(kLight_Obstacle);
    mTree.SetSpeed(kCartNode, 0.0f);
    // Drops the speed and starts the wait over, so time counted during an earlier stop does not
    // shorten this one.
    mfSpeed = 0.0f;
    mfObstacleTimer = 0.0f;
}

void Cart::UpdateObstacle(float dt) {
    for (uint32_t k = 0; k < muiObstacleCount; ++k) {
        // An active obstacle blocks without a time limit; the timer does not run until the clear
        // action has removed the flag.
        if ((maObstacles[k].ucFlags & kObstacle_Active) != 0) return;
    }
    if (EnemyNear()) {
        // The wait has to be free of enemies from start to end, so an enemy that comes close sets
        // it back to zero.
        mfObstacleTimer = 0.0f;
        return;
    }
    mfObstacleTimer += dt;
    // A stop caused by an enemy, a hit or a contact has no active flag and so ends by time alone.
    // Hits and contacts also zero the timer, which makes repeated ones extend the stop.
    if (mfObstacleTimer > kObstacleWait) Go(kState_Moving);
}

void Cart::ExitObstacle(uint32_t) { FXUtil::StopSoundEvent(&mhObstacleSound, kCartStopFade); }

void Cart::EnterWaitingToPlug(uint32_t previous) {
    VK_LOG("cart", "F%u %s state %u -> 3", camlog::Frame(), Name(), previous);
    SetMaterials(kMaterial_Moving);
    SetLights(kLight_Moving);
    ShowHealthBar(false);
    mTree.SetSpeed(kCartNode, 0.0f);
    const uint32_t plug = breakables::BlockView(GetParamData()).U32(kOffPlug, kCartNone);
    const GameObjHandle h = (gpAPIGameObj != nullptr && plug != kCartNone) ? gpAPIGameObj->FindGameObjFromCRC(kCartAnyType, plug) : kInvalidGameObjHandle;
    if (h == kInvalidGameObjHandle) {
        // With no plug object to interact with, waiting could not end through it, so the cart goes
        // straight to Plugged.
        Go(kState_Plugged);
        return;
    }
    const BUVector3 pos = CartPositionOf(kGameObjHandle_Self);
    // A valid handle can come just from the lookup above, which needs gpAPIGameObj, so the pointer
    // needs no second test. The plug is moved to the cart before its interaction is enabled.
    gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
    const uint32_t one = 1;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(h, nullptr, kMsg_EnableInteraction, &one, sizeof one, kPostQueue_Auto);
}

void Cart::EnterPlugged(uint32_t previous) {
    VK_LOG("cart", "F%u %s state %u -> 4", camlog::Frame(), Name(), previous);
    // The list is sent on entry, however the state was reached: by a node, by the plug action, by
    // a missing plug, or by a Reset past the configured checkpoint.
    breakables::BlockView(GetParamData()).SendList(kOffPluggedActions);
    SetMaterials(kMaterial_Plugged);
    SetLights(kLight_Plugged);
}

void Cart::EnterDying(uint32_t previous) {
    VK_LOG("cart", "F%u %s state %u -> 5", camlog::Frame(), Name(), previous);
    breakables::BlockView(GetParamData()).SendList(kOffDestroyedActions);
    ChunkHelper::CreateSubModelChunk(nullptr, kCartChunkStrength, false, nullptr);
    if (mhExplosion != kInvalidGameObjHandle) {
        // The position is read before Reset moves the cart back along the spline, so the explosion
        // appears where the cart was destroyed.
        const BUVector3 pos = CartPositionOf(kGameObjHandle_Self);
        FXUtil::StartFxEventPosInWorld(mhExplosion, &pos, nullptr, nullptr, false, false);
    }
    if (gpAPILogic != nullptr) {
        const uint32_t count = EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies < EnemyGroupManager::kMaxCombatEnemies
                                   ? EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies
                                   : EnemyGroupManager::kMaxCombatEnemies;
        for (uint32_t i = 0; i < count; ++i) {
            const GameObjHandle e = EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy;
            // Goes to the registered enemies at any distance and of any kind, unlike the search in
            // EnemyNear.
            if (e != kInvalidGameObjHandle) gpAPILogic->PostMessage(e, nullptr, kMsg_CartDestroyed, nullptr, 0, kPostQueue_Auto);
        }
    }
    // Has to come last, since it restores hit points and position to the saved progress; the
    // chunks, the explosion and the messages belong to the cart as it was.
    Reset();
}

// Brings the cart back to its saved progress. It runs at the end of Init, on entering Dying and
// when the level respawns. It restores hit points, node and obstacle flags, works out the distance
// from the node, places the cart and applies that node's action.
void Cart::Reset() {
    const breakables::BlockView block(GetParamData());
    if (gpAPIPhysic != nullptr) {
        const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < prims; ++i) {
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, kCartObjCollision);
            gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, kCartEnvCollision);
            gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, kCartPrimFlags);
        }
        if (prims != 0) {
            BUVector3 dim(0.0f, 0.0f, 0.0f);
            gpAPIPhysic->ColPrimGetDim(kGameObjHandle_Self, nullptr, 0, dim);
            // Twice the first primitive's y dimension less a margin of 0.1; a value of 0.8 gives
            // 1.5. BlockingContact treats contacts higher than this above the cart's position as
            // blocking.
            mfContactHeight = 2.0f * dim.y - 0.1f;
        }
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    }
    muiHitPoints = muiSavedHitPoints;
    muiNode = muiSavedNode;
    mfSpeed = 0.0f;
    mfObstacleTimer = 0.0f;
    for (uint32_t k = 0; k < muiObstacleCount; ++k) {
        Obstacle& o = maObstacles[k];
        // The live flags are rebuilt from the saved ones, and the saved ones are kept for the next
        // Reset. An obstacle cleared after the checkpoint loses its cleared flag here and can
        // block again.
        uint8_t f = 0;
        if ((o.ucFlags & kObstacle_SavedActive) != 0) f |= kObstacle_Active;
        if ((o.ucFlags & kObstacle_SavedCleared) != 0) f |= kObstacle_Cleared;
        o.ucFlags = uint8_t((o.ucFlags & (kObstacle_SavedActive | kObstacle_SavedCleared)) | f);
    }
    if (mhSpline == kInvalidGameObjHandle) {
        // Without a spline there is no node to read an action from, so the block supplies one and
        // the placement is skipped.
        ApplyAction(block.U32(kOffNoSplineAction, kAction_KeepGoing));
        return;
    }
    const uint32_t nodes = NodeCount();
    const uint32_t pluggedAt = block.U32(kOffPluggedCheckpoint, kCartNone);
    const float length = gpAPIBSpline != nullptr ? gpAPIBSpline->GetLength(mhSpline, nullptr) : 0.0f;
    // Once the configured checkpoint is reached the escort counts as finished: the cart is put on
    // the last node and plugged, whatever node was saved. The test for nodes keeps nodes - 1 from
    // wrapping and also ensures that the spline API exists.
    if (pluggedAt != kCartNone && CheckpointUtil::GetCurrentCheckpointIndex() >= pluggedAt && nodes != 0) {
        muiNode = nodes - 1;
        mfDistance = gpAPIBSpline->GetNodePosInSpline(mhSpline, nullptr, muiNode) * length;
        PlaceAt(mfDistance);
        ApplyAction(kAction_Plugged);
        return;
    }
    // A saved node past the end is moved to the last one: node 9 on a spline of 6 becomes 5.
    if (muiNode >= nodes) muiNode = nodes != 0 ? nodes - 1 : 0;
    mfDistance = (gpAPIBSpline != nullptr && nodes != 0) ? gpAPIBSpline->GetNodePosInSpline(mhSpline, nullptr, muiNode) * length : 0.0f;
    PlaceAt(mfDistance);
    const uint32_t action = NodeAction(muiNode);
    if (action == kAction_Obstacle) {
        for (uint32_t k = 0; k < muiObstacleCount; ++k) {
            Obstacle& o = maObstacles[k];
            // The cart can be reset onto an obstacle node, which UpdateMoving would not handle
            // again because it starts with the node after it. The block is therefore set up here,
            // unless the obstacle is already cleared.
            if (o.uiNode == muiNode && (o.ucFlags & kObstacle_Cleared) == 0) {
                o.ucFlags |= kObstacle_Active;
                Go(kState_Obstacle);
            }
        }
    } else {
        ApplyAction(action);
    }
}

// Takes damage from enemies and reports the outcome to the sender. The reply starts from the hit's
// tag value and the cart's handle; a counted hit adds position and direction. Hits from others,
// and hits while Plugged or Dying, are answered as not taken.
void Cart::HandleHit(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : HitData::kWireSize;
    // A message shorter than the wire format is dropped without a reply, since reading it would
    // run past its data.
    if (size < HitData::kWireSize) return;
    const HitData hit = HitData::FromBytes(data, HitData::kWireSize);
    const GameObjHandle self = CartOwnHandle();
    HitDataResult result;
    result.uiWord = hit.uiTagValue;
    result.hObject = self;
    const uint32_t state = GetCurrentState();
    const bool enemy = gpAPIGameObj != nullptr && hit.hAttacker != kInvalidGameObjHandle &&
                       gpAPIGameObj->GetGroupId(hit.hAttacker, nullptr) == kEnemyGroupId;
    int32_t damage = 0;
    if (enemy && state != kState_Plugged && state != kState_Dying) {
        result.ucCode = HitDataResult::kCode_Taken;
        const bool zeroOrigin = hit.afOrigin[0] == 0.0f && hit.afOrigin[1] == 0.0f && hit.afOrigin[2] == 0.0f;
        const bool zeroDir = hit.afDirection[0] == 0.0f && hit.afDirection[1] == 0.0f && hit.afDirection[2] == 0.0f;
        const BUVector3 pos = CartPositionOf(kGameObjHandle_Self);
        // An origin of all zeros is read as not given and replaced by the cart's position. A zero
        // direction becomes (0, 0, 1), so the receiver gets a usable vector.
        result.afPosition[0] = zeroOrigin ? pos.x : hit.afOrigin[0];
        result.afPosition[1] = zeroOrigin ? pos.y : hit.afOrigin[1];
        result.afPosition[2] = zeroOrigin ? pos.z : hit.afOrigin[2];
        result.afDirection[0] = zeroDir ? 0.0f : hit.afDirection[0];
        result.afDirection[1] = zeroDir ? 0.0f : hit.afDirection[1];
        result.afDirection[2] = zeroDir ? 1.0f : hit.afDirection[2];
        // A negative damage in data would raise the hit points above the maximum: taken as 0.
        damage = hit.iDamage > 0 ? hit.iDamage : 0;
        // A counted hit restarts the wait, so a cart under steady attack stays stopped.
        mfObstacleTimer = 0.0f;
        // The comparison comes before the subtraction because the values are unsigned and would
        // wrap. With 30 hit points, damage 29 leaves 1 and stops the cart, while damage 30 sets 0
        // and leads to Dying. Even a hit of 0 damage stops a living cart.
        if (muiHitPoints > uint32_t(damage) && muiHitPoints - uint32_t(damage) >= 1) {
            muiHitPoints -= uint32_t(damage);
            Go(kState_Obstacle);
        } else {
            muiHitPoints = 0;
            Go(kState_Dying);
        }
        HUDManagerVK3380::UpdateBossHealthBar(muiHitPoints, breakables::BlockView(GetParamData()).U32(kOffHitPoints, 0), kCartNone, 1.0f, 1.0f);
    } else {
        result.ucCode = HitDataResult::kCode_NotTaken;
    }
    VK_LOG("cart", "F%u %s hit dmg %d hp %u code %u", camlog::Frame(), Name(), damage, muiHitPoints, unsigned(result.ucCode));
    if (gpAPILogic == nullptr) return;
    if (hit.hAttacker != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(hit.hAttacker, nullptr, kMsg_HitResult, &result, sizeof result, kPostQueue_Auto);
    }
    // When attacker and source are the same object it has already had the reply, and a second one
    // would count the hit twice for it.
    if (hit.hSource != kInvalidGameObjHandle && hit.hSource != hit.hAttacker) {
        gpAPILogic->PostMessage(hit.hSource, nullptr, kMsg_HitResult, &result, sizeof result, kPostQueue_Auto);
    }
}

void Cart::BlockingContact(const void* data) {
    const uint32_t state = GetCurrentState();
    // Contacts matter while the cart is moving or already stopped by something; in the other
    // states they must not pull it into Obstacle.
    if (state != kState_Moving && state != kState_Obstacle) return;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : sizeof(PhysicPrimCollision_MsgData);
    if (size < sizeof(PhysicPrimCollision_MsgData)) return;
    PhysicPrimCollision_MsgData contact;
    // Copied out rather than cast, because the message is raw bytes with no promised alignment.
    std::memcpy(&contact, data, sizeof contact);
    if (contact.hOther == 0 || contact.hOther == kInvalidGameObjHandle) return;
    BUVector3 forward(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &forward, &pos);
    const BUVector3 d(contact.vPoint.x - pos.x, contact.vPoint.y - pos.y, contact.vPoint.z - pos.z);
    // The dot product gives the distance ahead of the cart. Facing (0, 0, 1), a contact offset of
    // (0.2, 0.5, 0.9) gives 0.9, which is over 0.7 and blocks; the same contact behind gives -0.9
    // and does not block by this test.
    const float ahead = d.x * forward.x + d.y * forward.y + d.z * forward.z;
    if (ahead > kCartForwardBlock || d.y > mfContactHeight) {
        // The timer restarts even when the cart is already stopped, so an object that keeps
        // touching the front keeps it waiting.
        mfObstacleTimer = 0.0f;
        if (state != kState_Obstacle) Go(kState_Obstacle);
    }
}

int32_t Cart::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_CartStart: Go(kState_Moving); return 1;
        case kAction_CartClearObstacle: {
            // A missing node number reads as kCartNone, which matches no record, since records
            // hold scanned node indices.
            const uint32_t node = breakables::BlockView(data->pAction).U32(12, kCartNone);
            for (uint32_t k = 0; k < muiObstacleCount; ++k) {
                Obstacle& o = maObstacles[k];
                if (o.uiNode != node) continue;
                // The saved bits are left alone, so the clearing is undone by a Reset unless a
                // checkpoint comes first. The cart does not start here; UpdateObstacle sees the
                // flag gone and begins its wait.
                o.ucFlags = uint8_t((o.ucFlags & ~kObstacle_Active) | kObstacle_Cleared);
            }
            return 1;
        }
        case kAction_CartPlug: Go(kState_Plugged); return 1;
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t Cart::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HitData:
            // The message counts as handled even without data, so it does not go on to BaseLogic.
            if (data != nullptr) HandleHit(data);
            return 1;
        case kMsg_PhysicPrimCollision:
            if (data != nullptr) BlockingContact(data);
            return 1;
        case kMsg_LevelRespawned: Reset(); return 1;
        case kMsg_CheckpointReachedBroadcast:
            // Saves the node rather than the exact distance, so a later Reset puts the cart on the
            // last node it had passed.
            muiSavedNode = muiNode;
            muiSavedHitPoints = muiHitPoints;
            for (uint32_t k = 0; k < muiObstacleCount; ++k) {
                Obstacle& o = maObstacles[k];
                uint8_t f = uint8_t(o.ucFlags & (kObstacle_Active | kObstacle_Cleared));
                // Old saved bits are dropped first, then the live ones are copied. An obstacle
                // that was saved as active and has since been cleared is now saved as cleared
                // alone.
                o.ucFlags = uint8_t(f | ((f & kObstacle_Active) ? kObstacle_SavedActive : 0) | ((f & kObstacle_Cleared) ? kObstacle_SavedCleared : 0));
            }
            return 1;
        case kMsg_IsDead:
            // The answer is one byte written into the sender's buffer, 1 at zero hit points.
            if (data != nullptr) *static_cast<uint8_t*>(data) = muiHitPoints == 0 ? 1 : 0;
            return 1;
        case kMsg_GetAnimTreeNodes:
            // The two words fill bytes 8 to 15 of the sender's buffer, so it must hold at least
            // 16.
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 16) {
                const uint32_t words[2] = {0, kCartNode};
                std::memcpy(static_cast<uint8_t*>(data) + 8, words, sizeof words);
            }
            return 1;
        case kMsg_ControllerUpdate:
            // The highest bytes touched are 84 to 87, hence the minimum of 88. Fields are copied
            // singly because the buffer is untyped.
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 88) {
                uint8_t* p = static_cast<uint8_t*>(data);
                uint32_t resource = 0, flags = 0;
                float blend = 0.0f;
                std::memcpy(&resource, p + 32, 4);
                std::memcpy(&flags, p + 28, 4);
                std::memcpy(&blend, p + 56, 4);
                // Plays the requested animation on the same tree node that SetupArt used, so later
                // speed changes by the states apply to it as well.
                mTree.Play(kCartNode, resource, flags, p[52], blend, 0.0f, 1.0f, 1.0f, 3);
                std::memset(p + 84, 0, 4);
            }
            return 1;
        case kMsg_Respawned: GOUtil::AddDistanceDeactivation(); return 1;
        default: return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(Cart)
