// The 3150 hero's combat ghost.
#include "GameAssets/GameLogic/Base3150/Objects/VK3150_CombatGhost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Base3150/Objects/Ghost3150Rules.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs the ghost as a small state machine driven by messages. HandleMessage passes a strike to
// Strike, which wakes the object through Activate, picks the target and requests the special
// attack; the enter, update and exit callbacks of that state then carry out the dash and lead back
// to idle. Request is the one door for state changes and keeps muiState and the cached flag word
// in step with the engine's state. The target travels from the strike payload through
// mhCombatTarget to mhSpecialTarget, which the dash, the hit and the collision changes share.
constexpr uint32_t kCgNone = 0xFFFFFFFFu;
constexpr uint32_t kCgCostumeKind = 4;
constexpr uint32_t kCgBodyPrimitiveCRC = 0x7E678633u;
constexpr GameObjHandle kCgQueryEach = 0x80000004u;
constexpr uint32_t kCgEnemyGroup = 14;
constexpr float kCgDefaultDashDuration = 0.4f;
constexpr float kCgDefaultDashLength = 6.0f;
constexpr float kCgRayLength = 20.0f;

// Size of the message being handled; 0 without the logic API, so the payload checks below then
// treat the data as absent.
uint32_t CgSize() { return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0u; }

// Writes a reply into the sender's buffer only if the message is large enough for the whole value.
// A smaller buffer is left untouched, and memcpy avoids any demand on its alignment.
template <class T>
void CgAnswer(void* data, T value) {
    if (data != nullptr && CgSize() >= sizeof value) std::memcpy(data, &value, sizeof value);
}

// Falls back to the origin when there is no API or no valid handle, so callers that need a real
// position check the handle first.
BXVector3 CgPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}

// An invalid handle counts as killed, which lets callers use this one test for both "no target"
// and "dead target".
bool CgKilled(GameObjHandle h) {
    return h == kInvalidGameObjHandle || (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(h, nullptr));
}
}  // namespace

// Idle and Land share their callbacks, so a landed ghost can start falling again just as an idle
// one can. No state is requested here; Init does that once the body is set up.
VK3150_CombatGhost::VK3150_CombatGhost(void* paramData) : BaseLogic(kState_Count, paramData) {
    SetStateFn(kState_Attack, nullptr, nullptr, nullptr);
    SetStateFn(kState_Inactive, nullptr, StateFn(&VK3150_CombatGhost::EnterInactive), nullptr);
    SetStateFn(kState_Idle, UpdateFn(&VK3150_CombatGhost::UpdateIdle), StateFn(&VK3150_CombatGhost::EnterIdle), nullptr);
    SetStateFn(kState_Fall, UpdateFn(&VK3150_CombatGhost::UpdateFall), StateFn(&VK3150_CombatGhost::EnterFall), nullptr);
    SetStateFn(kState_Land, UpdateFn(&VK3150_CombatGhost::UpdateIdle), StateFn(&VK3150_CombatGhost::EnterIdle), nullptr);
    SetStateFn(kState_Combo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kState_Attack);
    SetStateFn(kState_ComboOutro, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kState_Attack);
    SetStateFn(kState_SpecialAttack, UpdateFn(&VK3150_CombatGhost::UpdateSpecialAttack),
               StateFn(&VK3150_CombatGhost::EnterSpecialAttack), StateFn(&VK3150_CombatGhost::ExitSpecialAttack), nullptr,
               nullptr, nullptr, kState_Attack);
    if (gpAPIGameObj != nullptr) {
        // The real handle is kept because it is handed to others, as the attacker in HitData for
        // example, where the self alias would not name this object.
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    }
}

VK3150_CombatGhost::~VK3150_CombatGhost() {
    GameObjHandle fx = mSpecialEffect.Get();
    if (fx != kInvalidGameObjHandle) FXUtil::StopEmitterEvent(&fx);
}

void VK3150_CombatGhost::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kInitGroupMask);
    const uint32_t geometry = CostumeManager::smhCurrentLoadedGeo[kCgCostumeKind];
    // Without a loaded costume geometry the object keeps the geometry it has.
    if (gpAPI3dObj != nullptr && geometry != kCgNone) gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, geometry);
    if (gpAPIPhysic != nullptr) {
        // May be negative when the primitive is not found; each use as an index tests for that
        // first.
        miBodyPrimitive = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kCgBodyPrimitiveCRC);
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, kMass);
    }
    Request(kState_Inactive);
}

const char* VK3150_CombatGhost::Name() {
    // Built on first use and kept, since the log lines ask for it every frame of a dash.
    if (mszName[0] == 0) std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(mhSelf).szText);
    return mszName;
}

// The larger threshold is tested first and both comparisons are strict. With grounded 0.25 and
// airborne 1.0, a distance of 1.2 is in the air, 1.0 and 0.6 are near the ground, and 0.25 is on
// the ground.
uint32_t VK3150_CombatGhost::StateFlags(uint32_t state, float groundDistance, float grounded, float airborne) {
    switch (state) {
        case kState_Inactive:
        case kState_Idle:
        case kState_Land:
            return kPlayerStateFlag_OnGround;
        case kState_Fall:
            return kPlayerStateFlag_InAir | kPlayerStateFlag_FreeFlight;
        case kState_Combo:
        case kState_ComboOutro:
        case kState_SpecialAttack:
            if (groundDistance > airborne) return kPlayerStateFlag_InAir;
            if (groundDistance > grounded) return kPlayerStateFlag_NearGround;
            return kPlayerStateFlag_OnGround;
        default:
            return 0;  // Attack (0), none (0xFFFF) and beyond
    }
}

// Casts a ray 20 units down from half a unit above the position, so that ground level with the
// feet is still hit, and takes the half unit off again. At height 3 the ray starts at 3.5; a hit
// at height 2 gives 1. A miss returns the full 20, which reads as far above the ground, and ground
// higher than the position gives 0.
float VK3150_CombatGhost::GroundDistance() const {
    if (gpAPIPhysic == nullptr) return 0.0f;
    const BXVector3 at = CgPosOf(mhSelf) + BXVector3(0.0f, 0.5f, 0.0f);
    PSRayIntersectionIn in;
    in.vOrigin = at;
    in.vDelta = BUVector3(0.0f, -kCgRayLength, 0.0f);
    in.uiEnvMask = 0x2000001u;
    in.uiObjMask = 0;
    in.hIgnored = mhSelf;
    PSRayIntersectionOut out;
    if (gpAPIPhysic->RayIntersect(in, out) == 0) return kCgRayLength;
    const float d = at.y - out.vPoint.y - 0.5f;
    return d > 0.0f ? d : 0.0f;
}

uint32_t VK3150_CombatGhost::GetPlayerStateFlags(uint32_t state) {
    const camparams::Reader r(GetParamData());
    const float grounded = r.F32(kParam_GroundedDistance, 0.25f), airborne = r.F32(kParam_AirborneDistance, 1.0f);
    // Only the combat states depend on the distance, so the ray is spared for the rest.
    const bool combat = state >= kState_Combo && state <= kState_SpecialAttack;
    return StateFlags(state, combat ? GroundDistance() : 0.0f, grounded, airborne);
}

// PreEnter has to come first: it logs the state being left out of muiState, which the next line
// overwrites. muiState changes at once, so code that runs later in the same message already sees
// the requested state.
void VK3150_CombatGhost::Request(uint32_t state) {
    PreEnter(state);
    muiState = state;
    SetNextState(state);
}

// Every state change goes through Request: the flag word of the state entered is cached here.
void VK3150_CombatGhost::PreEnter(uint32_t next) {
    const uint32_t left = muiState;
    // A request for no state keeps the last flag word.
    if (next != kBaseObjectNoState) muiCachedFlags = GetPlayerStateFlags(next);
    VK_LOG("heroobj", "F%u VK3150_CombatGhost %s state %u -> %u", camlog::Frame(), Name(), left, next);
}

// Puts the object back into the world on its own: out of its parent, active, unpaused and at rest.
// The strike and special targets are cleared but mhCombatTarget stays. Idle is requested only from
// Inactive, so calling this on a ghost that is already out does not interrupt its state.
void VK3150_CombatGhost::Activate() {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, false);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    mhStrikeTarget = kInvalidGameObjHandle;
    mhSpecialTarget = kInvalidGameObjHandle;
    if (muiState == kState_Inactive) Request(kState_Idle);
}

// Drops the combat target and resumes the children before the object is switched off. When the
// state is already Inactive no transition is requested, so EnterInactive is called directly to
// repeat its cleanup.
void VK3150_CombatGhost::Deactivate() {
    mhCombatTarget = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        for (GameObjHandle c = gpAPIGameObj->GetChild(kGameObjHandle_Self, nullptr); c != kInvalidGameObjHandle;
             c = gpAPIGameObj->GetSibling(c, nullptr)) {
            gpAPIGameObj->Pause(c, nullptr, false);
        }
    }
    if (muiState != kState_Inactive) Request(kState_Inactive);
    else EnterInactive(kState_Inactive);
}

void VK3150_CombatGhost::EnterInactive(uint32_t) {
    GameObjHandle fx = mSpecialEffect.Get();
    if (fx != kInvalidGameObjHandle) FXUtil::StopEmitterEvent(&fx);
    // Forgetting the slot after the stop lets the next special attack start its charge effect; a
    // handle left here would make EnterSpecialAttack skip it.
    mSpecialEffect.Forget();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    VK_LOG("heroobj", "F%u VK3150_CombatGhost %s inactive", camlog::Frame(), Name());
}

void VK3150_CombatGhost::EnterIdle(uint32_t) {
    const camparams::Reader r(GetParamData());
    // The block holds gravity as a positive size, so 20 becomes -20 on the y axis. This also ends
    // the zero gravity that EnterSpecialAttack sets.
    PhysicUtil::SetGravity(0.0f, -r.F32(kParam_Gravity, 20.0f), 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

void VK3150_CombatGhost::UpdateIdle(float) {
    const camparams::Reader r(GetParamData());
    // Falling starts above the airborne distance but UpdateFall lands only at the smaller grounded
    // one. With the defaults 1.0 and 0.25, a ghost at 0.6 stays in whichever state it has, which
    // stops it from flickering between the two.
    if (GroundDistance() > r.F32(kParam_AirborneDistance, 1.0f)) Request(kState_Fall);
}

// Unlike EnterIdle this leaves the velocity alone.
void VK3150_CombatGhost::EnterFall(uint32_t) {
    const camparams::Reader r(GetParamData());
    PhysicUtil::SetGravity(0.0f, -r.F32(kParam_Gravity, 20.0f), 0.0f);
}

void VK3150_CombatGhost::UpdateFall(float) {
    const camparams::Reader r(GetParamData());
    if (GroundDistance() <= r.F32(kParam_GroundedDistance, 0.25f)) Request(kState_Land);
}

// Order matters here: the payload is read before anything changes, Activate clears the old
// targets, and only then is the new target stored. An accepted target goes to both mhStrikeTarget,
// which decides below whether the attack starts, and mhCombatTarget, from which EnterSpecialAttack
// takes it.
void VK3150_CombatGhost::Strike(const void* data) {
    uint8_t flag = 0;
    uint32_t target = kCgNone;
    if (!ghost3150::ReadGhostStrike(data, CgSize(), &flag, &target)) return;  // a short payload is refused
    Activate();
    if (flag != 1) return;
    // The hero's word right after the strike.
    const GameObjHandle hero = PlayerData::GetObjControlled();
    uint32_t flags = 0;
    if (!CgKilled(hero) && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetPlayerStateFlags, &flags);
    // With no live hero the word is 0. It lasts until the next Request, which works out the
    // ghost's own word again.
    muiCachedFlags = flags;
    mhStrikeTarget = kInvalidGameObjHandle;
    if (target != kCgNone && !CgKilled(target)) {
        mhStrikeTarget = target;
        mhCombatTarget = target;
    }
    char name[48];
    std::snprintf(name, sizeof name, "%s", camlog::Name(target).szText);
    VK_LOG("heroobj", "F%u VK3150_CombatGhost %s strike %s", camlog::Frame(), Name(), target == kCgNone ? "none" : name);
    if (mhStrikeTarget == kInvalidGameObjHandle) {
        // Switches off the object alone and leaves muiState as it is, which is why the active
        // query asks the engine as well as the state.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        VK_LOG("heroobj", "F%u VK3150_CombatGhost %s inactive", camlog::Frame(), Name());
        return;
    }
    Request(kState_SpecialAttack);
}

// Sends the word to the objects matched by the query instead of to one handle. EnterSpecialAttack
// sends 1 and ExitSpecialAttack sends 0, so receivers can pair the two.
void VK3150_CombatGhost::BroadcastSpecialAttack(uint32_t on) {
    if (gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = 0x200102;
    query.muiIdentifier = kCgEnemyGroup;
    gpAPILogic->SendMessage(kCgQueryEach, &query, kMsg_HeroSpecialAttack, &on);
}

void VK3150_CombatGhost::EnterSpecialAttack(uint32_t) {
    // The same object serves strike after strike, so the marks of the last dash have to be cleared
    // before the first update.
    mbHitDone = false;
    mbDashDone = false;
    mfDashTime = 0.0f;
    // Activate has cleared this handle, so it is filled again from the combat target that Strike
    // stored.
    mhSpecialTarget = mhCombatTarget;
    mvCarriedVelocity = BXVector3(0.0f, 0.0f, 0.0f);
    // The dash places the ghost by hand each frame; gravity and leftover velocity would pull it
    // off the line.
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    // The charge effect, once while it runs.
    if (mSpecialEffect.Get() == kInvalidGameObjHandle && !mSpecialEffect.Pending()) {
        const void* block = GetParamData();
        const uint32_t size = camparams::Reader(block).Size();
        const int64_t at = ghost3150::SelfRelative(block, size, kParam_ChargeEffect, ParamDescBlocks::FXPlayArgs::kSize);
        ParamDescBlocks::FXPlayArgs fx{};
        // The reader gets only the bytes left after the offset: a block of 1000 bytes with the
        // arguments at 900 leaves 100. A negative offset means no usable arguments, and the dash
        // then runs without the effect.
        if (at >= 0 && ParamDescBlocks::FXPlayArgs::Read(static_cast<const uint8_t*>(block) + at, uint32_t(size - uint64_t(at)), fx)) {
            FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, &fx, &mSpecialEffect);
        }
    }
    BroadcastSpecialAttack(1);
    // The dash: to the target, or straight ahead by the block's length.
    mvDashStart = CgPosOf(mhSelf);
    if (mhSpecialTarget != kInvalidGameObjHandle) {
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhSpecialTarget, nullptr, kMsg_ChargedAttackIncoming, nullptr);
        mvDashEnd = ghost3150::DashEndPastTarget(mvDashStart, CgPosOf(mhSpecialTarget));
        // Facing the target.
        BXVector3 f = mvDashEnd - mvDashStart;
        // Height is dropped so the ghost stays upright. A target straight above or below leaves
        // almost no length, and the test below avoids normalizing a zero vector.
        f.y = 0.0f;
        if (f.SquaredLength() > 1e-6f && gpAPIGameObj != nullptr) {
            f.Normalize();
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(f), pos(mvDashStart);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
        }
    } else {
        BUVector3 front(0.0f, 0.0f, 1.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, nullptr);
        const camparams::Reader r(GetParamData());
        // From (2, 0, 3) facing along z, the default length of 6 ends the dash at (2, 0, 9).
        mvDashEnd = mvDashStart + BXVector3(front) * r.F32(kParam_DashLength, kCgDefaultDashLength);
    }
}

// Stops the charge effect before looking at the target, so the effect ends even if the target died
// meanwhile. The hit itself is posted to the target with the ghost as both attacker and source.
void VK3150_CombatGhost::HitTarget() {
    GameObjHandle fx = mSpecialEffect.Get();
    if (fx != kInvalidGameObjHandle) FXUtil::StopEmitterEvent(&fx);
    mSpecialEffect.Forget();
    if (CgKilled(mhSpecialTarget) || gpAPILogic == nullptr) return;
    HitData hit;
    hit.uiType = 2;
    hit.uiEffect = 1;
    hit.iDamage = int32_t(kStrikeDamage);
    hit.uiFlags = 2;
    hit.hAttacker = mhSelf;
    hit.hSource = mhSelf;
    const BXVector3 t = CgPosOf(mhSpecialTarget);
    hit.afOrigin[0] = t.x;
    hit.afOrigin[1] = t.y + 1.0f;
    hit.afOrigin[2] = t.z;
    // Points from the start of the dash to the target, flattened and not normalized: start (0, 0,
    // 0) and target (3, 1, 4) give (3, 0, 4), of length 5.
    const BXVector3 d = t - mvDashStart;
    hit.afDirection[0] = d.x;
    hit.afDirection[1] = 0.0f;
    hit.afDirection[2] = d.z;
    uint8_t wire[HitData::kWireSize];
    std::memcpy(wire, &hit, sizeof wire);
    gpAPILogic->PostMessage(mhSpecialTarget, nullptr, kMsg_HitData, wire, sizeof wire, kPostQueue_Auto);
    // Ghost and target pass through each other during the dash.
    uint8_t on = 1;
    // Goes through the ghost's own message handler, so mbPassThrough is set when that message is
    // handled and not here.
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SetSpecialAttackPassThrough, &on, 1, kPostQueue_Auto);
}

// The first update delivers the hit and then already moves the ghost. Every later one only moves
// it, until the progress reaches 1.
void VK3150_CombatGhost::UpdateSpecialAttack(float dt) {
    if (!mbHitDone) {
        mbHitDone = true;
        HitTarget();
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 14);
    }
    if (mbDashDone) return;
    const camparams::Reader r(GetParamData());
    mfDashTime += dt;
    const float t = ghost3150::DashProgress(mfDashTime, r.F32(kParam_DashDuration, kCgDefaultDashDuration));
    const float s = ghost3150::DashCurveValue(t);
    // The end point follows a living target once progress is past 0.2. The length test skips a
    // target standing on the start point, from which no direction can be taken.
    if (!CgKilled(mhSpecialTarget) && t > 0.2f) {
        const BXVector3 p = CgPosOf(mhSpecialTarget);
        if ((p - mvDashStart).SquaredLength() > 1e-12f) mvDashEnd = ghost3150::DashEndPastTarget(mvDashStart, p);
    }
    // Worked out from the start each frame and not added up, so a moved end point bends the path
    // without piling up error. From x 0 to x 8, a curve value of 0.5 gives x 4.
    const BXVector3 at = mvDashStart + (mvDashEnd - mvDashStart) * s;
    if (gpAPIGameObj != nullptr) {
        const BUVector3 pos(at);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
    }
    // Clears whatever velocity physics built up since the last placement.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    VK_LOG("heroobj", "F%u VK3150_CombatGhost %s at %.2f %.2f %.2f", camlog::Frame(), Name(), double(at.x), double(at.y), double(at.z));
    if (t >= 1.0f) {
        // Guards against further movement should another update arrive before the state has
        // changed.
        mbDashDone = true;
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 7);
        // Idle also covers an end in mid-air, since UpdateIdle turns to Fall when the ground is
        // too far below.
        Request(kState_Idle);
    }
}

// Undoes the collision change if the pass-through message was handled. A target killed meanwhile
// is passed over, but the ghost's own primitive is still restored. The broadcast of 0 goes out in
// either case.
void VK3150_CombatGhost::ExitSpecialAttack(uint32_t) {
    if (mbPassThrough && gpAPIPhysic != nullptr) {
        uint32_t prim = kCgNone;
        if (!CgKilled(mhSpecialTarget) && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhSpecialTarget, nullptr, kMsg_GetMainPrimitive, &prim);
        if (prim != kCgNone) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(mhSpecialTarget, nullptr, prim, 0x10000);
        if (miBodyPrimitive >= 0) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(miBodyPrimitive), 0x10000);
        mbPassThrough = false;
    }
    BroadcastSpecialAttack(0);
}

// Returns 1 for the messages dealt with here and leaves the others to BaseLogic. A missing or
// short payload reads as 0 in the cases that take one, which means "off" for the pass-through and
// activation messages.
int32_t VK3150_CombatGhost::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_GhostStrike:
            Strike(data);
            return 1;
        case kMsg_IsInComboState:
            CgAnswer<uint8_t>(data, muiState == kState_Combo ? 1 : 0);
            return 1;
        case kMsg_SetSpecialAttackPassThrough: {
            uint8_t on = 0;
            if (data != nullptr && CgSize() >= 1) std::memcpy(&on, data, 1);
            uint32_t prim = kCgNone;
            if (!CgKilled(mhSpecialTarget) && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhSpecialTarget, nullptr, kMsg_GetMainPrimitive, &prim);
            if (gpAPIPhysic != nullptr) {
                // The flag is set on both bodies, each only if its primitive is known. Removal has
                // to use the same 0x10000 on the same pair.
                if (on != 0) {
                    if (prim != kCgNone) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(mhSpecialTarget, nullptr, prim, 0x10000);
                    if (miBodyPrimitive >= 0) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(miBodyPrimitive), 0x10000);
                } else {
                    if (prim != kCgNone) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(mhSpecialTarget, nullptr, prim, 0x10000);
                    if (miBodyPrimitive >= 0) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(miBodyPrimitive), 0x10000);
                }
            }
            // Remembered so that ExitSpecialAttack knows there is something to undo.
            mbPassThrough = on != 0;
            return 1;
        }
        case kMsg_GetCombatTarget:
            CgAnswer<uint32_t>(data, mhCombatTarget);
            return 1;
        case kMsg_Activate: {
            uint8_t on = 0;
            if (data != nullptr && CgSize() >= 1) std::memcpy(&on, data, 1);
            if (on == 0) Deactivate();
            else Activate();
            return 1;
        }
        case kMsg_GetPlayerStateFlags:
            // Answers with the word cached at the last change, so a query costs no ray.
            CgAnswer<uint32_t>(data, muiCachedFlags);
            return 1;
        case kMsg_GetMainPrimitive:
            // A primitive of -1 goes out as 0xFFFFFFFF, the value that askers in this code treat
            // as none.
            CgAnswer<uint32_t>(data, uint32_t(miBodyPrimitive));
            return 1;
        case kMsg_GetTargetBone:
            CgAnswer<uint32_t>(data, 0u);
            return 1;
        case kMsg_IsActiveQuery: {
            // Both tests count: a strike without a valid target switches the object off while
            // muiState still says Idle.
            const bool active = muiState != kState_Inactive && gpAPIGameObj != nullptr &&
                                gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
            CgAnswer<uint8_t>(data, active ? 1 : 0);
            return 1;
        }
        case kMsg_CostumeChanged: {
            uint32_t universe = 0;
            if (data != nullptr && CgSize() >= 4) std::memcpy(&universe, data, 4);
            CostumeManager::ApplyCurrentCostume(universe, mhSelf, uint8_t(kCgCostumeKind));
            return 1;
        }
        case kMsg_Respawn: {
            // A respawn of the hero leaves no ghost out.
            Deactivate();
            return 1;
        }
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(VK3150_CombatGhost)
