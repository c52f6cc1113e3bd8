// The goo trap spot.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/SchmuSpot.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPrompt3D.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a floor trap as a state machine: it waits on the ground, catches the hero who steps into
// its radius, and holds him in a cocoon until enough button mashing frees him. Messages from
// outside launch, recall, start or remove it, while animation-end messages move it from one phase
// to the next. The enter functions set up what the updates and the message handler later rely on,
// so positions, timer, flags and hero nodes are shared between states. Removal goes through Kill,
// which tells the owner and then queues the message that destroys the object.
GL_LOGIC_FACTORY(SchmuSpot)

namespace {
constexpr uint32_t kSpAnimResType = 23;
constexpr uint32_t kSpCocoonType = 258;
constexpr uint32_t kSpFxType = 259;
constexpr uint32_t kSpGroupMask_RespawnDone = 0x8000;
constexpr uint32_t kSpNoState = 0xFFFF;
// Squared landing distance, so the flight ends within 0.5 units of the target and needs no square
// root.
constexpr float kSpLandDistSq = 0.25f;
constexpr float kSpMass = 10.0f;
// The tuning offsets of the animations, in Anim_e order.
constexpr uint32_t kSpAnimOffsets[SchmuSpot::kAnimCount] = {0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C,
                                                          0x30, 0x34, 0x38, 0x3C, 0x40, 0x58, 0x5C, 0x60};

// kMsg_ExternalControl's record (24 bytes).
struct SpControlRecord {
    GameObjHandle hController = kInvalidGameObjHandle;
    uint8_t ucOn = 0;
    uint8_t ucOne = 1;
    uint8_t ucFour = 4;
    uint8_t ucPad = 0;
    uint32_t uiFlags = 1;
    uint32_t uiExitState = 0xFFFFFFFFu;
    uint32_t auiZero[2] = {0, 0};
};
static_assert(sizeof(SpControlRecord) == 24, "the external control record is 24 bytes");

// An invalid handle yields the world origin, which a caller cannot tell from a real position
// there. Check the handle first where that matters.
BXVector3 SpPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}

// Falls back to +Z for an invalid handle, so callers still get a usable direction.
BXVector3 SpFrontOf(GameObjHandle h) {
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, &side, &up, &at, &pos);
    return BXVector3(at);
}

bool SpAlive(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

// The reply starts at 0, so a receiver that does not answer, or an invalid handle, reads as "no".
uint8_t SpAskByte(GameObjHandle h, uint32_t message) {
    uint8_t reply = 0;
    if (gpAPILogic != nullptr && h != kInvalidGameObjHandle) gpAPILogic->SendMessage(h, nullptr, message, &reply);
    return reply;
}

// Puts an object upright at a position, keeping just the horizontal part of the facing. A front of
// (0, 1, 0) flattens to zero length, so the object faces +Z instead. An invalid handle is ignored,
// which lets callers pass a cocoon that was not created.
void SpPlace(GameObjHandle h, const BXVector3& pos, const BXVector3& front) {
    if (gpAPIGameObj == nullptr || h == kInvalidGameObjHandle) return;
    BXVector3 f(front.x, 0.0f, front.z);
    if (f.x * f.x + f.z * f.z <= 1.0e-12f) f = BXVector3(0.0f, 0.0f, 1.0f);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPosAt(h, nullptr, &up, &f, &pos);
}

// Turns NaN and infinity into 0. One such value added to a timer or to the mash total would stay
// there and make every later comparison useless.
float SpFinite(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

SchmuSpot::SchmuSpot(void* paramData) : BaseLogic(kStateCount, paramData), mauiAnims{}, mTree(0, kGameObjHandle_Self) {
    SetStateFn(kState_Cooldown, UpdateFn(&SchmuSpot::UpdateCooldown), StateFn(&SchmuSpot::EnterCooldown), nullptr);
    SetStateFn(kState_Flying, UpdateFn(&SchmuSpot::UpdateFlying), StateFn(&SchmuSpot::EnterFlying), nullptr);
    SetStateFn(kState_Active, UpdateFn(&SchmuSpot::UpdateActive), StateFn(&SchmuSpot::EnterActive), nullptr);
    SetStateFn(kState_VKTrapped, UpdateFn(&SchmuSpot::UpdateVKTrapped), StateFn(&SchmuSpot::EnterVKTrapped),
               StateFn(&SchmuSpot::ExitVKTrapped));
    SetStateFn(kState_Recalled, UpdateFn(&SchmuSpot::UpdateRecalled), StateFn(&SchmuSpot::EnterRecalled), nullptr);
    // No update function here: this state ends through the animation-end message, or directly in
    // its enter function when there is no animation.
    SetStateFn(kState_DXSucked, nullptr, StateFn(&SchmuSpot::EnterDXSucked), nullptr);
    // 0xFFFFFFFF marks a missing animation. The play helpers test for it, so the zeros from the
    // initialiser list would pass for real resources.
    for (uint32_t& a : mauiAnims) a = 0xFFFFFFFFu;
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

// Covers a spot destroyed while it still holds its trap effect. The usual way out of the trap is
// StopTrapFx, which clears the handle.
SchmuSpot::~SchmuSpot() { FXUtil::StopEmitterEvent(&mhTrapFx); }

void SchmuSpot::Init() {
    BaseLogic::Init();
    // The tuning block is the geometry's parameter block, recognised by its type.
    if (gpAPI3dObj != nullptr && gpAPIResource != nullptr) {
        const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
        GLParamBlock* pb = geometry != kInvalidResourceHandle ? gpAPIResource->GetParamBlock(geometry) : nullptr;
        if (pb != nullptr) {
            const breakables::BlockView view(pb->GetData(), pb->GetSize());
            // A block of another type is left alone, so mTuning stays empty and the check below
            // removes the spot.
            if (view.U32(4, 0) == kTuningType) mTuning = view;
        }
    }
    if (mTuning.Data() == nullptr) {
        VK_LOG("fight", "F%u %s has no goo tuning: removed", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        // Returns before a start state is chosen, so no state is entered on empty tuning data
        // while the object is being removed.
        return;
    }
    for (uint32_t i = 0; i < kAnimCount; ++i) {
        const uint32_t crc = mTuning.U32(kSpAnimOffsets[i], 0xFFFFFFFFu);
        // An absent CRC gives the missing marker rather than a lookup. Code that waits for an
        // animation to end must test for that marker, or it would wait for good.
        mauiAnims[i] = crc != 0xFFFFFFFFu && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kSpAnimResType, crc)
                                                                       : 0xFFFFFFFFu;
    }
    const breakables::BlockView block(GetParamData());
    // Overwrites all flags. A one-shot value of 0 in the parameters makes the spot reusable; any
    // other value leaves every flag clear.
    mucFlags = block.U32(kOffOneShot, 0) == 0 ? kFlag_Reusable : 0;
    mhOwner = mhLandingTarget = mhCocoon = kInvalidGameObjHandle;
    mhHero = PlayerData::GetObjControlled();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kSpGroupMask_RespawnDone);
    mfRadius = SpFinite(block.F32(kOffRadius, 0.0f));
    // A copy starts with no state and stays idle until a message launches it, activates it or
    // starts its trap. A spot that is not a copy begins armed. Reset returns to the same start
    // state.
    muiStartState = fxlogic::IsCopy(mhSelf) ? kSpNoState : kState_Active;
    SetNextState(muiStartState);
}

void SchmuSpot::LogState(uint32_t previous, uint32_t next) const {
    // A previous state outside the table, such as kSpNoState on the first entry, is logged as -1.
    VK_LOG("fight", "F%u %s state %d -> %u", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz,
           previous < kStateCount ? int(previous) : -1, next);
}

void SchmuSpot::SetRadius(float radius) {
    // UpdateActive calls this on each update with mostly the same value; the early return keeps
    // the log to real changes.
    if (radius == mfRadius) return;
    mfRadius = radius;
    VK_LOG("fight", "F%u %s radius %g", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, double(radius));
}

void SchmuSpot::SendList(uint32_t offset) const { breakables::BlockView(GetParamData()).SendList(offset); }

void SchmuSpot::PlaySelf(uint32_t anim, uint32_t flags) {
    if (Anim(anim) != 0xFFFFFFFFu) mTree.Play(kSpotNode, Anim(anim), flags, 1, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}

void SchmuSpot::PlayCocoon(uint32_t anim, uint32_t flags) {
    if (Anim(anim) == 0xFFFFFFFFu || !SpAlive(mhCocoon)) return;
    // The helper is built for each call because each trap makes a new cocoon, so one bound to an
    // older handle would address the wrong object.
    AnimTreeHelper cocoon(0, mhCocoon);
    cocoon.Play(kSpotNode, Anim(anim), flags, 1, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}

// The hero's tree is not played directly: the cue travels in a controller update message. The node
// data comes from maucHeroCue, which EnterVKTrapped fills, so call this only after that step.
void SchmuSpot::PlayHero(uint32_t anim, uint32_t transition, float blend) {
    if (Anim(anim) == 0xFFFFFFFFu || mhHero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    ControllerUpdateMsgData update;
    update.uiFlags = ControllerUpdateMsgData::kFlag_Play;
    std::memcpy(&update.mPlayNode, maucHeroCue, sizeof update.mPlayNode);
    update.mPlay.uiFlags = 0x10;
    update.mPlay.hCueRes = Anim(anim);
    update.mPlay.fStartTime = 0.0f;
    update.mPlay.fSpeed = 1.0f;
    update.mPlay.fFactor = 1.0f;
    update.mPlay.uiTransKind = transition;
    update.mPlay.fTransTime = blend;
    gpAPILogic->SendMessage(mhHero, nullptr, kMsg_ControllerUpdate, &update);
}

// Takes or returns control of the hero. Each "on" needs a matching "off", sent by ExitVKTrapped
// for a reusable spot or by Kill.
void SchmuSpot::ExternalControl(bool on) {
    if (mhHero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    SpControlRecord record;
    record.hController = mhSelf;
    record.ucOn = on ? 1 : 0;
    gpAPILogic->SendMessage(mhHero, nullptr, kMsg_ExternalControl, &record);
}

void SchmuSpot::HidePrompt() {
    if ((mMashing.mucOptions & ButtonMashingHelper::kOption_Prompt3D) != 0) HUDPrompt3D::Activate(kHUDPrompt3D_Button, false);
}

void SchmuSpot::KillCocoon() {
    if (SpAlive(mhCocoon)) gpAPIGameObj->Kill(mhCocoon, nullptr);
    // Cleared even if the cocoon was already dead, so a stale handle is not used by the next trap.
    mhCocoon = kInvalidGameObjHandle;
}

void SchmuSpot::StopTrapFx() {
    if (SpAlive(mhTrapFx) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhTrapFx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhTrapFx = kInvalidGameObjHandle;
}

// Tests a circle on the ground around mvPos, plus an upper height limit. With radius 2, an offset
// of 1 in x and 1 in z gives 2 < 4 and counts as over. The comparison is strict, so a radius of 0
// catches nobody. UpdateDXDetection uses the same test for the owner.
bool SchmuSpot::HeroOver(GameObjHandle who) const {
    const BXVector3 d = SpPosOf(who) - mvPos;
    return d.x * d.x + d.z * d.z < mfRadius * mfRadius && d.y < kMaxHeight;
}

// Speed that covers the distance in the given time: 10 units in 2 seconds gives 5. A time that is
// zero, negative or not finite gives 0 instead of a division that blows up.
float SchmuSpot::RecallSpeed(float distance, float time) {
    if (!std::isfinite(time) || time <= 1.0e-6f || !std::isfinite(distance)) return 0.0f;
    return distance / time;
}

// Tries whole speeds from 2 upwards and takes the first that yields a direction, so the throw uses
// the slowest whole speed that reaches the target. A near-zero result from the helper counts as no
// solution at that speed.
BXVector3 SchmuSpot::LaunchVelocity(const BXVector3& from, const BXVector3& to, const BXVector3& gravity) {
    for (uint32_t speed = 2; speed <= uint32_t(kMaxLaunchSpeed); ++speed) {
        const BXVector3 dir = PhysicUtil::GetIdealVelocityForFixedSpeed(from, to, float(speed), gravity, true, false);
        if (dir.x * dir.x + dir.y * dir.y + dir.z * dir.z > 1.0e-6f) return dir * float(speed);
    }
    // No speed worked: throw in a straight line at the top speed.
    BXVector3 d = to - from;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated comparison so that a NaN length also ends here, as does a target at the
    // start point.
    if (!(len > 1.0e-6f)) return BXVector3(0.0f, 0.0f, 0.0f);
    return d * (kMaxLaunchSpeed / len);
}

// Cooldown.
void SchmuSpot::EnterCooldown(uint32_t previous) {
    LogState(previous, kState_Cooldown);
    // The trap may have just ended, and the cocoon belongs to that one trap.
    KillCocoon();
    mfTimer = 0.0f;
}

void SchmuSpot::UpdateCooldown(float dt) {
    // A spot that is not reusable stays in cooldown and does not rearm by itself.
    if ((mucFlags & kFlag_Reusable) == 0) return;
    mfTimer += SpFinite(dt);
    if (mfTimer > kCooldownTime) SetNextState(kState_Active);
}

// Flying: thrown at the landing target.
void SchmuSpot::EnterFlying(uint32_t previous) {
    LogState(previous, kState_Flying);
    const BXVector3 gravity(0.0f, -9.81f, 0.0f);
    if (gpAPIPhysic != nullptr) {
        // The physics engine moves the spot in flight, which needs a mass. UpdateFlying sets it
        // back to 0 on landing.
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, kSpMass);
        const BUVector3 origin(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetCenterOfMassLocal(kGameObjHandle_Self, nullptr, &origin);
        PhysicUtil::SetGravity(gravity);
        // The gravity used to solve the arc must be the one set just above, or the spot would miss
        // its target.
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, LaunchVelocity(SpPosOf(mhSelf), mvTarget, gravity));
    }
    // Left over from an earlier flight, this flag would make UpdateFlying return at once and the
    // spot would not land.
    mucFlags &= uint8_t(~kFlag_Landed);
    PlaySelf(kAnim_Flying, 1);
}

void SchmuSpot::UpdateFlying(float) {
    // Already landed: the landing animation's end message moves the spot to Active.
    if ((mucFlags & kFlag_Landed) != 0) return;
    const BXVector3 d = mvTarget - SpPosOf(mhSelf);
    // An offset of (0.3, 0, 0.3) gives 0.18 and lands; (0.5, 0, 0) gives exactly 0.25 and flies
    // on.
    if (d.x * d.x + d.y * d.y + d.z * d.z >= kSpLandDistSq) return;
    mucFlags |= kFlag_Landed;
    // Snaps onto the exact target, as the test above accepts up to half a unit of error.
    SpPlace(mhSelf, mvTarget, SpFrontOf(mhSelf));
    PlaySelf(kAnim_Landing, 0x10);
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
        PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    }
    SendList(kOffLandActions);
    // Without a landing animation there is no end to wait for.
    if (Anim(kAnim_Landing) == 0xFFFFFFFFu) SetNextState(kState_Active);
}

// Active: waiting for the hero.
void SchmuSpot::EnterActive(uint32_t previous) {
    LogState(previous, kState_Active);
    // Detection measures from this stored position, and GetDravex searches around it, so it must
    // be set before that call.
    mvPos = SpPosOf(mhSelf);
    PlaySelf(kAnim_Idle, 1);
    GetDravex();
    mfTimer = 0.0f;
}

// Shrinks the trap while the player cannot see it. Out of view, the radius drops to a tenth of the
// tuned value, such as 0.3 for 3, and the view timer restarts. The full radius returns only after
// kViewTime of unbroken view; until then the last radius stays.
void SchmuSpot::UpdateActive(float dt) {
    const float full = SpFinite(breakables::BlockView(GetParamData()).F32(kOffRadius, 0.0f));
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    const GameObjHandle holder = u < 2 ? PlayerData::GetCameraHolderID(u) : kInvalidGameObjHandle;
    const GameObjHandle lens = u < 2 ? GameObjHandle(PlayerData::GetCameraLenseID(u)) : kInvalidGameObjHandle;
    if (holder != kInvalidGameObjHandle && MathUtil::IsInFrustum(holder, lens, mvPos)) {
        if (mfTimer < kViewTime) mfTimer += SpFinite(dt);
        if (mfTimer >= kViewTime) SetRadius(full);
    } else {
        mfTimer = 0.0f;
        SetRadius(0.1f * full);
    }
    UpdateVKDetection();
    // Runs only if the hero check left no other state pending. Otherwise the owner's overlap could
    // replace a trap or cooldown chosen in this same update.
    if (GetNextState() == kState_Active || GetNextState() == kSpNoState) UpdateDXDetection();
}

// Finds the owner if none is known: the first object of the owner group within 100 units of mvPos
// that reports the expected class. An owner handed over by message is kept, and with no match the
// handle stays invalid, so users of mhOwner must check it.
void SchmuSpot::GetDravex() {
    if (mhOwner != kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    GetObjParams query;
    query.muiFlags = 0x00201102u;
    query.mvPoint = mvPos;
    query.mfRadius = 100.0f;
    query.muiIdentifier = kOwnerGroup;
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        uint32_t type = 0;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, kMsg_GetEnemyClass, &type);
        if (type == kOwnerAIType) {
            mhOwner = h;
            return;
        }
    }
}

void SchmuSpot::UpdateVKDetection() {
    if (mhHero == kInvalidGameObjHandle) mhHero = PlayerData::GetObjControlled();
    if (mhHero == kInvalidGameObjHandle) return;
    if (SpAskByte(PlayerData::GetObjControlled(), kMsg_QueryHeroUnavailable) != 0) return;
    if (!HeroOver(mhHero)) return;
    // Something else already controls the hero, so the spot goes to cooldown instead of fighting
    // over him.
    if (SpAskByte(mhHero, kMsg_IsExternallyControlled) != 0) {
        SetNextState(kState_Cooldown);
        return;
    }
    StartGameplay(false);
}

void SchmuSpot::UpdateDXDetection() {
    if (SpAlive(mhOwner) && HeroOver(mhOwner)) SetNextState(kState_DXSucked);
}

// Prepares the catch and requests the trapped state; the hold itself is set up in EnterVKTrapped.
// It is reached when the hero steps in (false) or by the start message from the owner (true).
void SchmuSpot::StartGameplay(bool fromOwner) {
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(kSpCocoonType, mTuning.U32(kOffCocoonName, 0xFFFFFFFFu));
        // Clears any cocoon of an earlier trap before mhCocoon is overwritten, since its handle
        // would be lost.
        KillCocoon();
        if (tmpl != kInvalidGameObjHandle) mhCocoon = gpAPIGameObj->Copy(tmpl, nullptr, nullptr, 0);
        if (mhCocoon != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhCocoon, nullptr, 1);
    }
    SendList(kOffTrapActions);
    if (mhHero == kInvalidGameObjHandle) mhHero = PlayerData::GetObjControlled();
    const breakables::BlockView block(GetParamData());
    const breakables::BlockView fx = block.Sub(kOffTrapFx);
    ParamDescBlocks::FXPlayArgs args{};
    if (fx.Data() != nullptr && ParamDescBlocks::FXPlayArgs::Read(fx.Data(), fx.Size(), args) && gpAPIGameObj != nullptr) {
        const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(kSpFxType, args.uiTemplateCRC);
        if (tmpl != kInvalidGameObjHandle) {
            // The handle is kept because this effect lasts as long as the trap and ExitVKTrapped
            // has to stop it.
            mhTrapFx = FXUtil::StartFxEventParentAtBone(mhHero, nullptr, tmpl, 0, nullptr, nullptr, nullptr, false, false);
        }
    }
    // A trap started by the owner becomes one-shot: it ends in Kill rather than cooldown, and
    // recall messages are ignored from here on.
    if (fromOwner) mucFlags &= uint8_t(~kFlag_Reusable);
    SpPlace(mhCocoon, SpPosOf(mhHero), SpFrontOf(mhHero));
    SetNextState(kState_VKTrapped);
}

// VKTrapped: the hero held in the cocoon.
void SchmuSpot::EnterVKTrapped(uint32_t previous) {
    LogState(previous, kState_VKTrapped);
    // 1. The ground under the hero.
    const BXVector3 start = SpPosOf(mhHero) + BXVector3(0.0f, 1.0f, 0.0f);
    // The ray starts 1 above the hero and runs 2 down, so it reaches ground up to 1 below him. For
    // a hero at height 4 it starts at 5, and a hit at fraction 0.5 gives 5 - 2 * 0.5 = 4.
    const BXVector3 down(0.0f, -2.0f, 0.0f);
    PSRayIntersectionOut out;
    const float fraction = PhysicUtil::Raycast(start, down, 0.0f, kGroundMask, 0, mhHero, out) != 0 ? SpFinite(out.fFraction) : 0.0f;
    const BXVector3 ground = start + down * fraction;
    // 2. Everything placed on it.
    const BXVector3 front = SpFrontOf(mhHero);
    SpPlace(mhCocoon, ground, front);
    SpPlace(mhHero, ground, front);
    SpPlace(mhSelf, ground, front);
    if (gpAPIPhysic != nullptr) {
        const BUVector3 zero(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetLinearVelocity(mhHero, nullptr, zero);
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, zero);
        // Read before the mass is zeroed, because ExitVKTrapped gives this value back to the hero.
        mfHeroMass = gpAPIPhysic->GetMass(mhHero, nullptr);
        gpAPIPhysic->SetMass(mhHero, nullptr, 0.0f);
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    }
    // 3. External control.
    std::memset(maucHeroCue, 0, sizeof maucHeroCue);
    // Must come before the first PlayHero, which copies these nodes into its message. The buffer
    // is cleared first so that nodes from an earlier trap cannot linger.
    if (gpAPILogic != nullptr && mhHero != kInvalidGameObjHandle) gpAPILogic->SendMessage(mhHero, nullptr, kMsg_GetAnimTreeNodes, maucHeroCue);
    ExternalControl(true);
    // 4. The catch, by who started it.
    const bool bySpot = previous == kState_Active;
    PlayHero(bySpot ? kAnim_HeroCaught : kAnim_HeroCaughtByOwner, 0, 0.0f);
    PlayCocoon(bySpot ? kAnim_CocoonWrap : kAnim_CocoonWrapByOwner, 0x10);
    // 5. The meter.
    PlaySelf(kAnim_Idle, 1);
    const breakables::BlockView block(GetParamData());
    ButtonMashingHelper::Params p;
    p.fFirst = 0.0f;
    p.fProgressMin = SpFinite(block.F32(kOffMashMin, 0.0f));
    p.fProgressMax = SpFinite(block.F32(kOffMashMax, 100.0f));
    p.fRateThreshold0 = SpFinite(block.F32(kOffSlowRate, 3.0f));
    p.fRateThreshold1 = SpFinite(block.F32(kOffFastRate, 3.0f));
    p.fDecay = SpFinite(block.F32(kOffDecay, 0.0f));
    p.fGain0 = SpFinite(block.F32(kOffSlowGain, 0.0f));
    p.fGain1 = SpFinite(block.F32(kOffFastGain, 0.0f));
    p.uiLogicInput = kMashInput;
    p.ucFlags = ButtonMashingHelper::kOption_AnyInput;
    mMashing.SetParams(p);
    // HeroAnimEnded starts the meter from this value when the struggle begins.
    mMashing.muiSpare = 0;
    // 6.
    mfMashTotal = 0.0f;
    // Differs from step 0, so the first update with mashing writes a log line.
    miLoggedMash = -1;
    // Mashing does not count yet: HeroAnimEnded switches it on once the catch animation is over.
    mucFlags &= uint8_t(~(kFlag_Freed | kFlag_MashingActive));
    if (mhOwner != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_SchmuSpotTrapped, &mhSelf);
    PlaySelf(kAnim_Trapping, 8);
    // 7. Damage over time until the trap ends.
    const breakables::BlockView dot = block.Sub(kOffDoT);
    const int32_t damage = int32_t(dot.U32(0x1C, 0));
    const float interval = SpFinite(dot.F32(0x24, 0.0f));
    // No damage, or an interval near zero, means no damage over time is requested.
    if (dot.Data() != nullptr && damage != 0 && interval > 1.0e-6f) {
        DoTDataIn in;
        in.hit.uiType = dot.U32(0x0C, 0);
        in.hit.uiEffect = dot.U32(0x10, 0);
        in.hit.fForce = SpFinite(dot.F32(0x14, 0.0f));
        in.hit.uiWord = dot.U32(0x18, 0);
        in.hit.iDamage = damage;
        in.hit.hAttacker = mhSelf;
        in.hit.hSource = mhSelf;
        in.fTickInterval = interval;
        // Practically endless. The effect stops because ExitVKTrapped asks for its removal with
        // the same hero and spot handles.
        in.fRemaining = 3.0e37f;
        in.hTarget = mhHero;
        in.hOwner = mhSelf;
        const GameObjHandle manager = DoTManager::GetHandle();
        if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            if (TriggerUtil::SendsAtOnce()) {
                gpAPILogic->SendMessage(manager, nullptr, kMsg_ApplyDoT, &in);
            } else {
                gpAPILogic->PostMessage(manager, nullptr, kMsg_ApplyDoT, &in, sizeof in, kPostQueue_Auto);
            }
        }
    }
}

void SchmuSpot::UpdateVKTrapped(float dt) {
    if ((mucFlags & kFlag_MashingActive) != 0) {
        mfMashTotal += SpFinite(mMashing.UpdateButtonMashing(SpFinite(dt)));
        // Logs once per 250 points instead of on each update: a total of 620 gives step 2, and the
        // next line comes at 750.
        const int32_t step = int32_t(mfMashTotal / 250.0f);
        if (step != miLoggedMash) {
            miLoggedMash = step;
            VK_LOG("fight", "F%u %s mash total %.0f", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, double(mfMashTotal));
        }
    }
    const float threshold = (mucFlags & kFlag_LowThreshold) != 0 ? kLowThreshold : kThreshold;
    if (mfMashTotal > threshold && (mucFlags & kFlag_Freed) == 0) {
        // Makes the release happen once per trap. It must be set before HeroAnimEnded is called
        // below, which accepts the break-free end only when this flag is on.
        mucFlags |= kFlag_Freed;
        VK_LOG("fight", "F%u %s mash total %.0f freed", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, double(mfMashTotal));
        PlayHero(kAnim_HeroBreakFree, 0, 0.0f);
        HidePrompt();
        PlayCocoon(kAnim_CocoonRelease, 0x10);
        const breakables::BlockView fx = breakables::BlockView(GetParamData()).Sub(kOffFreeFx);
        ParamDescBlocks::FXPlayArgs args{};
        if (fx.Data() != nullptr && ParamDescBlocks::FXPlayArgs::Read(fx.Data(), fx.Size(), args) && gpAPIGameObj != nullptr) {
            const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(kSpFxType, args.uiTemplateCRC);
            if (tmpl != kInvalidGameObjHandle) FXUtil::StartFxEventParentAtBone(mhHero, nullptr, tmpl, 0, nullptr, nullptr, nullptr, false, false);
        }
        SendList(kOffFreeActions);
        // Without a break-free animation no end will come.
        if (Anim(kAnim_HeroBreakFree) == 0xFFFFFFFFu) HeroAnimEnded(0xFFFFFFFFu);
    }
    // The cocoon follows the hero.
    if (SpAlive(mhCocoon) && gpAPIGameObj != nullptr && mhHero != kInvalidGameObjHandle) {
        BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(mhHero, nullptr, &side, &up, &at, &pos);
        // Copies the hero's full orientation, tilt included, where SpPlace would force the cocoon
        // upright.
        gpAPIGameObj->SetPos(mhCocoon, nullptr, &up, &at, &pos);
    }
}

// Undoes what the trap set up: damage over time, hero mass, effect and, for a reusable spot, the
// control over the hero.
void SchmuSpot::ExitVKTrapped(uint32_t) {
    // The free actions were already sent if the hero broke out. This sends them when the trap
    // ended another way, so they go out once per trap.
    if ((mucFlags & kFlag_Freed) == 0) SendList(kOffFreeActions);
    const GameObjHandle manager = DoTManager::GetHandle();
    if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        const GameObjHandle remove[2] = {mhHero, mhSelf};
        if (TriggerUtil::SendsAtOnce()) {
            gpAPILogic->SendMessage(manager, nullptr, kMsg_RemoveTargetDoT, const_cast<GameObjHandle*>(remove));
        } else {
            gpAPILogic->PostMessage(manager, nullptr, kMsg_RemoveTargetDoT, remove, sizeof remove, kPostQueue_Auto);
        }
    }
    if (gpAPIPhysic != nullptr && mhHero != kInvalidGameObjHandle) gpAPIPhysic->SetMass(mhHero, nullptr, mfHeroMass);
    StopTrapFx();
    // A one-shot spot normally ends through Kill, which returns control and tells the owner
    // itself.
    if ((mucFlags & kFlag_Reusable) != 0) {
        ExternalControl(false);
        if (mhOwner != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_SchmuSpotReleased, nullptr);
    }
    mucFlags &= uint8_t(~kFlag_MashingActive);
}

// Drives the hero's animation chain: the catch leads to the struggle, the struggle repeats, and
// breaking free ends the trap. UpdateVKTrapped also calls it directly when there is no break-free
// animation.
void SchmuSpot::HeroAnimEnded(uint32_t animation) {
    // True if the trap is pending, or is current with nothing else pending. A late animation end
    // therefore cannot restart the struggle once another state has been requested.
    const bool trapped = GetNextState() == kState_VKTrapped || (GetNextState() == kSpNoState && GetCurrentState() == kState_VKTrapped);
    if ((animation == Anim(kAnim_HeroCaught) || animation == Anim(kAnim_HeroCaughtByOwner)) && trapped &&
        (mucFlags & kFlag_Freed) == 0) {
        PlayCocoon(kAnim_CocoonStruggle, 0x10);
        PlayHero(kAnim_HeroStruggle, 0, 0.0f);
        mMashing.mfDisplayed = mMashing.mfTarget = float(mMashing.muiSpare);
        mMashing.mfTimeSinceLastPress = 0.0f;
        // From here on UpdateVKTrapped adds button presses to the total.
        mucFlags |= kFlag_MashingActive;
        return;
    }
    if (animation == Anim(kAnim_HeroBreakFree) && (mucFlags & kFlag_Freed) != 0) {
        if ((mucFlags & kFlag_Reusable) != 0) {
            SetNextState(kState_Cooldown);
        } else {
            Kill();
        }
        return;
    }
    if ((animation == Anim(kAnim_HeroStruggle) || animation == Anim(kAnim_HeroFastStruggle)) && trapped &&
        (mucFlags & kFlag_Freed) == 0) {
        // The speed is chosen anew each time a struggle animation ends, so a change in mashing
        // rate shows at the next repeat, not in the middle of one.
        const bool fast = mMashing.GetZone() == ButtonMashingHelper::kZone_Fast;
        PlayHero(fast ? kAnim_HeroFastStruggle : kAnim_HeroStruggle, 2, 0.2f);
        PlayCocoon(fast ? kAnim_CocoonFastStruggle : kAnim_CocoonStruggle, 0x10);
    }
}

// Handles messages forwarded from another object. The 8-byte header holds the sender and the
// message kind; shorter or null data is ignored.
void SchmuSpot::HandleRedirectionMessage(const void* data, uint32_t size) {
    // {sender, kind, ...}: a hit carries its record inline, an animation end a pointer to it.
    if (data == nullptr || size < 8) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t kind = 0;
    std::memcpy(&kind, bytes + 4, 4);
    if (kind == kMsg_HitData) {
        // 0xFFFFFFFF stands for an unknown size, in which case a full hit record is assumed.
        // Otherwise the header is subtracted, so a message of 44 bytes leaves exactly the 36
        // required.
        const uint32_t available = size == 0xFFFFFFFFu ? HitData::kWireSize : size - 8;
        if (available < 36) return;
        const HitData hit = HitData::FromBytes(bytes + 8, available);
        const bool byOwner = mhOwner != kInvalidGameObjHandle && (hit.hAttacker == mhOwner || hit.hSource == mhOwner);
        uint32_t group = 0;
        if (SpAlive(hit.hAttacker)) group = gpAPIGameObj->GetGroupId(hit.hAttacker, nullptr);
        // Hits from anyone but the owner or a member of its group do not end the trap.
        if (!byOwner && group != kOwnerGroup) return;
        HidePrompt();
        if ((mucFlags & kFlag_Reusable) != 0) {
            SetNextState(kState_Cooldown);
        } else {
            Kill();
        }
        return;
    }
    if (kind == kMsg_AnimCueEnd) {
        // The payload is a pointer, so the size needed depends on the platform: 16 bytes in a
        // 64-bit build.
        if (size != 0xFFFFFFFFu && size < 8 + sizeof(void*)) return;
        const AnimCueEnd_MsgData* end = nullptr;
        std::memcpy(&end, bytes + 8, sizeof end);
        if (end != nullptr) HeroAnimEnded(end->hResource);
    }
}

// Recalled: back to the owner.
void SchmuSpot::EnterRecalled(uint32_t previous) {
    LogState(previous, kState_Recalled);
    // Taken once on entry, so the spot heads for where the owner stood and does not follow a
    // moving one.
    mvTarget = SpPosOf(mhOwner);
    mvPos = SpPosOf(mhSelf);
    const BXVector3 d = mvTarget - mvPos;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 1.0e-6f && std::isfinite(len)) {
        mvDirection = d * (1.0f / len);
        // mfTimer already holds the travel time from the recall message, so nothing may reset it
        // between that message and this line.
        mfSpeed = RecallSpeed(len, mfTimer);
    } else {
        // Already at the goal: a valid direction is still needed because UpdateRecalled uses it as
        // the facing.
        mvDirection = BXVector3(0.0f, 0.0f, 1.0f);
        mfSpeed = 0.0f;
    }
    PlaySelf(kAnim_Recalled, 0x10);
    SendList(kOffRecallActions);
}

void SchmuSpot::UpdateRecalled(float dt) {
    mfTimer -= SpFinite(dt);
    // Arrival is decided by time, not distance. The speed was derived from the same time, so the
    // two coincide.
    if (mfTimer < 0.0f) {
        Kill();
        return;
    }
    mvPos = mvPos + mvDirection * (mfSpeed * SpFinite(dt));
    SpPlace(mhSelf, mvPos, mvDirection);
}

// DXSucked: the owner walked over the spot.
void SchmuSpot::EnterDXSucked(uint32_t previous) {
    LogState(previous, kState_DXSucked);
    if (Anim(kAnim_Absorbed) != 0xFFFFFFFFu) {
        PlaySelf(kAnim_Absorbed, 0x10);
        return;
    }
    // With no animation to wait for, this does at once what HandleMessage does when the absorb
    // animation ends.
    if (mhOwner != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_SchmuSpotAbsorbed, nullptr);
    Kill();
}

// Ends the spot in two steps: it informs everyone involved now, then queues kMsg_StopAndRemove,
// whose handler destroys the cocoon and the object. Code after a call to Kill therefore still runs
// on a live object.
void SchmuSpot::Kill() {
    // Read before the pending state is cleared below. Both states are checked, since a trap may be
    // requested but not yet entered.
    const uint32_t state = GetNextState() != kSpNoState ? GetNextState() : GetCurrentState();
    if (state == kState_VKTrapped || GetCurrentState() == kState_VKTrapped) {
        HidePrompt();
        ExternalControl(false);
    }
    SetNextState(kSpNoState);
    SendList(kOffResetActions);
    // A spot that was not given an owner looks for one now, so that the messages below have a
    // receiver.
    GetDravex();
    if (mhOwner != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_SchmuSpotReleased, nullptr);
        GameObjHandle controller = kInvalidGameObjHandle;
        gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_QueryLevelController, &controller);
        // Hands back the landing target given at launch.
        if (controller != kInvalidGameObjHandle) gpAPILogic->SendMessage(controller, nullptr, kMsg_FreeSchmuTarget, &mhLandingTarget);
    }
    VK_LOG("fight", "F%u %s killed", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
    // Posted rather than sent because Kill is often called from the spot's own update or message
    // handler.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_StopAndRemove, nullptr, 0, kPostQueue_Auto);
}

// Brings a spot that is not a copy back to its starting condition after a respawn. Copies do not
// get here, as they are destroyed instead.
void SchmuSpot::Reset() {
    SendList(kOffResetActions);
    mhHero = PlayerData::GetObjControlled();
    HidePrompt();
    StopTrapFx();
    KillCocoon();
    SetNextState(muiStartState);
    mfRadius = SpFinite(breakables::BlockView(GetParamData()).F32(kOffRadius, 0.0f));
    mucFlags &= uint8_t(~kFlag_LowThreshold);
}

// Cases that return 1 are finished here; those that break also go on to the base class. Payloads
// are checked for null and size before they are read.
int32_t SchmuSpot::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    switch (message) {
        case kMsg_AnimCueEnd: {
            if (data != nullptr && size >= sizeof(AnimCueEnd_MsgData)) {
                AnimCueEnd_MsgData end;
                std::memcpy(&end, data, sizeof end);
                if (end.hResource == kInvalidResourceHandle) break;
                // The state check keeps a late landing end from arming a spot that has already
                // moved on.
                if (end.hResource == Anim(kAnim_Landing) && GetCurrentState() == kState_Flying) {
                    SetNextState(kState_Active);
                } else if (end.hResource == Anim(kAnim_Recalled)) {
                    // Loops until the recall time runs out and UpdateRecalled ends the spot.
                    PlaySelf(kAnim_RecalledLoop, 1);
                } else if (end.hResource == Anim(kAnim_Absorbed)) {
                    if (mhOwner != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_SchmuSpotAbsorbed, nullptr);
                    Kill();
                }
            }
            break;
        }
        case kMsg_MaterialAnimEnded:
            // Material animations are not chained: nothing sets the three values the chain
            // would compare with, and a handle of 0 would match them by accident.
            return 1;
        case kMsg_Activate:
            SetNextState(kState_Active);
            SendList(kOffActivateActions);
            return 1;
        case kMsg_Deactivate:
        case kMsg_SchmuSpotRemove:
            Kill();
            return 1;
        case kMsg_StopAndRemove:
            KillCocoon();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            return 1;
        case kMsg_Respawned:
            if (fxlogic::IsCopy(mhSelf)) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            } else {
                Reset();
            }
            break;
        case kMsg_SchmuSpotStartTrap:
            if (data == nullptr || size < 4) return 1;
            // Set before StartGameplay, because EnterVKTrapped reports the catch to this owner.
            std::memcpy(&mhOwner, data, 4);
            StartGameplay(true);
            return 1;
        case kMsg_SchmuSpotLaunch: {
            if (data == nullptr || size < 8) return 1;
            // The payload is two handles: the landing target, then the owner. The target is kept
            // so that Kill can free it later.
            std::memcpy(&mhLandingTarget, data, 4);
            std::memcpy(&mhOwner, static_cast<const uint8_t*>(data) + 4, 4);
            // The position is fixed at launch, so a target that moves afterwards is not followed.
            mvTarget = SpPosOf(mhLandingTarget);
            SetNextState(kState_Flying);
            SendList(kOffActivateActions);
            SendList(kOffLaunchActions);
            return 1;
        }
        case kMsg_SchmuSpotRecall: {
            if (data == nullptr || size < 4) return 1;
            if ((mucFlags & kFlag_Reusable) == 0) return 1;
            float time = 0.0f;
            std::memcpy(&time, data, 4);
            // Travel time in seconds. EnterRecalled turns it into a speed and UpdateRecalled
            // counts it down.
            mfTimer = std::isfinite(time) ? time : 0.0f;
            SetNextState(kState_Recalled);
            return 1;
        }
        case kMsg_SchmuSpotLowThreshold:
            // Stays in force until Reset, so it also applies to later traps of a reusable spot.
            mucFlags |= kFlag_LowThreshold;
            return 1;
        case kMsg_ExternalControlEnded:
            // Control of the hero has ended elsewhere, so the spot stops holding him and cools
            // down.
            SetNextState(kState_Cooldown);
            return 1;
        case kMsg_ExternalControlHitQuery:
            if (data != nullptr) *static_cast<uint8_t*>(data) = 1;
            return 1;
        case kMsg_ForwardAnimEvent:
            HandleRedirectionMessage(data, size);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
