// The 3150 hero's decoy.
#include "GameAssets/GameLogic/Base3150/Objects/VK3150Ghost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/Base3150/Objects/Ghost3150Rules.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kDecoyAnimType = 23;
constexpr uint32_t kDecoyNode_Body = 0xE754006Au;
// Init reads CostumeManager::smhCurrentLoadedGeo at this index and the kMsg_CostumeChanged case
// passes the same number to ApplyCurrentCostume, so the geometry at start and later costume
// changes stay on one kind.
constexpr uint32_t kDecoyCostumeKind = 4;
constexpr uint32_t kDecoyMsgSilent = 35;
constexpr uint32_t kDecoyMsgAnimEnd = 0;
// A timer id, compared with Timer_MsgData::uiId. It shares the value 0 with kDecoyMsgAnimEnd
// without a clash, because that one is a message id.
constexpr uint32_t kDecoyTimerCooldown = 0;
constexpr uint32_t kDecoyMsg_IsFreeTarget = 0xE7717CB0u, kDecoyMsg_IsDecoyTarget = 0x0D134550u, kDecoyMsg_IsDyingTarget = 0x1CD23490u;
// The values index mauiAnims, which Init fills from kAnimCRCs in array order, so this order and
// that of kAnimCRCs must change together.
enum Anim_e : uint32_t { kDecoyAnimIdle, kDecoyAnimCrawlIdle, kDecoyAnimFall, kDecoyAnimLand, kDecoyAnimFifth };

// Size of the message being handled. Without the logic API it is 0, which makes the size checks in
// HandleMessage fail, so no payload is read or written.
uint32_t DecoySize() { return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0u; }

// Writes an answer into the sender's buffer. A null buffer, or one smaller than T, is left
// untouched and the sender keeps whatever it had preset; a 4-byte answer to a 1-byte message
// writes nothing.
template <class T>
void DecoyAnswer(void* data, T value) {
    if (data != nullptr && DecoySize() >= sizeof value) std::memcpy(data, &value, sizeof value);
}
}  // namespace

VK3150Ghost::VK3150Ghost(void* paramData) : BaseLogic(kState_Count, paramData), mTree(0, kGameObjHandle_Self) {
    SetStateFn(kState_Idle, nullptr, StateFn(&VK3150Ghost::EnterIdle), nullptr);
    SetStateFn(kState_CrawlIdle, nullptr, StateFn(&VK3150Ghost::EnterCrawlIdle), nullptr);
    SetStateFn(kState_Fall, nullptr, StateFn(&VK3150Ghost::EnterFall), nullptr);
    SetStateFn(kState_Land, nullptr, StateFn(&VK3150Ghost::EnterLand), nullptr);
    // The flinch borrows EnterLand and so plays the land animation. Its end is then recognised by
    // the animation-end case of HandleMessage, which brings the decoy back to idle.
    SetStateFn(kState_HitReaction, nullptr, StateFn(&VK3150Ghost::EnterLand), nullptr);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    }
}

void VK3150Ghost::Init() {
    BaseLogic::Init();
    const uint32_t geometry = CostumeManager::smhCurrentLoadedGeo[kDecoyCostumeKind];
    // When no costume geometry is loaded the entry is 0xFFFFFFFF and the object keeps the model it
    // already has.
    if (gpAPI3dObj != nullptr && geometry != 0xFFFFFFFFu) gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, geometry);
    if (gpAPI3dObj != nullptr) muiTargetBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kTargetBoneCRC);
    if (gpAPIPhysic != nullptr) miPrimitive = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kPrimitiveCRC);
    for (uint32_t i = 0; i < 5; ++i) {
        mauiAnims[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kDecoyAnimType, kAnimCRCs[i]) : 0xFFFFFFFFu;
    }
    mucUsed = 0;
}

// Built on the first call and kept in mszName; an empty first character marks it as not built yet.
const char* VK3150Ghost::Name() {
    if (mszName[0] == 0) {
        const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0;
        std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(self).szText);
    }
    return mszName;
}

void VK3150Ghost::LogState() {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    VK_LOG("heroobj", "F%u VK3150Ghost %s state %u at %.2f %.2f %.2f", camlog::Frame(), Name(), uint32_t(GetCurrentState(0)),
           double(pos.x), double(pos.y), double(pos.z));
}

// Showing picks a pose from the hero's state flags, switches the object and its primitive on, then
// enters the state of that pose. Hiding leaves kFlag_Shown alone: kMsg_DecoyStop and
// kMsg_LevelRespawned clear it before they call this.
void VK3150Ghost::Activate(bool show) {
    if (gpAPIGameObj == nullptr) return;
    if (!show) {
        // Takes back one bit of the 0x51 that showing adds; the remaining 0x50 stays on the
        // primitive.
        if (gpAPIPhysic != nullptr && miPrimitive >= 0) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(miPrimitive), 0x01);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        return;
    }
    uint32_t flags = 0;
    GameObjHandle hero = PlayerData::GetObjControlled();
    // A killed hero counts as no hero. Nobody is asked then, and the pose is chosen from flags of
    // 0.
    if (hero != kInvalidGameObjHandle && gpAPIGameObj->IsKilled(hero, nullptr)) hero = kInvalidGameObjHandle;
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetPlayerStateFlags, &flags);
    const int32_t pose = ghost3150::DecoyPoseState(flags);
    // A negative pose means nothing to show. Leaving here, before the activation and kFlag_Shown,
    // keeps the object as it was.
    if (pose < 0) return;
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    mucFlags = uint8_t(mucFlags | kFlag_Shown);
    if (gpAPIPhysic != nullptr && miPrimitive >= 0) {
        const uint32_t p = uint32_t(miPrimitive);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, p, 0x2000001);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, p, 0x400581);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, p, 0x20002);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, p, 0x51);
    }
    // The pose asked for can be the state the decoy is already in, so the forced transition goes
    // with the request, as in TakeHit.
    if (gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
    // The pose number is used directly as a State_e, so DecoyPoseState and that enum must keep the
    // same numbering.
    SetNextState(uint32_t(pose));
}

// Shared entry of the states that stay put. Zero gravity, velocity and mass undo what EnterFall
// set, so a landed decoy stops falling. The argument indexes mauiAnims and must be below 5.
void VK3150Ghost::EnterStill(uint32_t anim) {
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    }
    // An animation that was not found is skipped and the tree goes on with what it was playing.
    // The 0.2f is the transition time.
    if (mauiAnims[anim] != 0xFFFFFFFFu) mTree.Play(kDecoyNode_Body, mauiAnims[anim], 0, 1, 0.2f, 0.0f, 1.0f, 1.0f, 3);
    LogState();
}

void VK3150Ghost::EnterIdle(uint32_t) { EnterStill(kDecoyAnimIdle); }
void VK3150Ghost::EnterCrawlIdle(uint32_t) { EnterStill(kDecoyAnimCrawlIdle); }
void VK3150Ghost::EnterLand(uint32_t) { EnterStill(kDecoyAnimLand); }

// The fall takes over just the hero's downward speed: a hero moving at y = -6 gives -6, one rising
// at +4 gives 0. Sideways speed is dropped, so the decoy comes down where it was left.
void VK3150Ghost::EnterFall(uint32_t) {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (gpAPIPhysic != nullptr && hero != kInvalidGameObjHandle) gpAPIPhysic->GetLinearVelocity(hero, nullptr, v);
    PhysicUtil::SetGravity(0.0f, kFallGravity, 0.0f);
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, std::min(v.y, 0.0f), 0.0f));
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, kFallMass);
    }
    if (mauiAnims[kDecoyAnimFall] != 0xFFFFFFFFu) mTree.Play(kDecoyNode_Body, mauiAnims[kDecoyAnimFall], 0, 1, 0.2f, 0.0f, 1.0f, 1.0f, 3);
    LogState();
}

void VK3150Ghost::TakeHit() {
    ++GameManager::smuiAvoidedAttackWithGhostCount;
    VK_LOG("heroobj", "F%u VK3150Ghost %s avoided %u", camlog::Frame(), Name(), GameManager::smuiAvoidedAttackWithGhostCount);
    // Placed after the count and the log line, so hits during the cooldown are still counted but
    // bring no effect, flinch or new timer.
    if ((mucFlags & kFlag_Cooldown) != 0) return;
    const camparams::Reader r(GetParamData());
    ParamDescBlocks::FXPlayArgs fx{};
    // The size must exceed the offset before the subtraction: with a block of 0x20 bytes, 0x20 -
    // 0x24 would wrap to a huge unsigned length.
    if (r.Valid() && r.Size() > kParam_AvoidedFx &&
        ParamDescBlocks::FXPlayArgs::Read(static_cast<const uint8_t*>(GetParamData()) + kParam_AvoidedFx, r.Size() - kParam_AvoidedFx, fx)) {
        FXUtil::StartFxEventPosAtObjectThreadSafe(kGameObjHandle_Self, nullptr, &fx, false, nullptr);
    }
    const uint32_t state = GetCurrentState(0);
    // A crawling, falling or landing decoy keeps its pose, since a flinch would end in the
    // standing idle. The effect above plays in those states too.
    if (state == kState_Idle || state == kState_HitReaction) {
        if (gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
        SetNextState(kState_HitReaction);
    }
    mucFlags = uint8_t(mucFlags | kFlag_Cooldown);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kDecoyTimerCooldown, kHitCooldown, true);
}

// Returning 1 ends the message here; a case that breaks goes on to the forwarding at the bottom.
// Payloads are checked against DecoySize and copied out with memcpy before use.
int32_t VK3150Ghost::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        // Accepted without action, so that these two are not forwarded to the owner.
        case kDecoyMsgSilent:
        case kMsg_DecoyEnergyHigh:
            return 1;
        case kMsg_SetDecoyOwner:
            if (data != nullptr && DecoySize() >= 4) std::memcpy(&mhOwner, data, 4);
            return 1;
        case kMsg_ControllerUpdate: {
            ControllerUpdateMsgData cu;
            if (ControllerUpdateMsgData::FromBytes(data, DecoySize(), &cu) && cu.mPlay.hCueRes != 0xFFFFFFFFu) {
                mTree.Play(kDecoyNode_Body, cu.mPlay.hCueRes, cu.mPlay.uiFlags, cu.mPlay.uiTransKind, cu.mPlay.fTransTime, 0.0f, 1.0f,
                           1.0f, cu.mPlay.uiTransFlags);
            }
            return 1;
        }
        case kMsg_HitData:
            TakeHit();
            return 1;
        case kMsg_DecoyIsBusy:
            DecoyAnswer<uint8_t>(data, Busy() ? 1 : 0);
            return 1;
        case kMsg_GetMainPrimitive:
            // A missing primitive (-1) goes out as 0xFFFFFFFF, which the hero's code tests for as
            // "none" before it touches collision flags.
            DecoyAnswer<uint32_t>(data, uint32_t(miPrimitive));
            return 1;
        case kMsg_GetTargetBone:
            DecoyAnswer<uint32_t>(data, muiTargetBone);
            return 1;
        case kDecoyMsg_IsFreeTarget:
        case kDecoyMsg_IsDecoyTarget:
            DecoyAnswer<uint8_t>(data, 1);
            return 1;
        case kDecoyMsg_IsDyingTarget:
            DecoyAnswer<uint8_t>(data, 0);
            return 1;
        case kDecoyMsgAnimEnd: {
            if (data == nullptr || DecoySize() < sizeof(AnimCueEnd_MsgData)) return 1;
            AnimCueEnd_MsgData end;
            std::memcpy(&end, data, sizeof end);
            // The test against 0xFFFFFFFF comes first because an animation that was not found
            // holds that value too and would otherwise match. The end of other animations is
            // passed on to the owner.
            if (end.hResource != 0xFFFFFFFFu && (end.hResource == mauiAnims[kDecoyAnimLand] || end.hResource == mauiAnims[kDecoyAnimFifth])) {
                SetNextState(kState_Idle);
                return 1;
            }
            break;
        }
        case kMsg_Timer: {
            if (data == nullptr || DecoySize() < sizeof(Timer_MsgData)) return 1;
            Timer_MsgData t;
            std::memcpy(&t, data, sizeof t);
            if (t.uiId == kDecoyTimerCooldown) mucFlags = uint8_t(mucFlags & ~kFlag_Cooldown);
            return 1;
        }
        case PSColModelBC::kMsg_PhysicPrimCollisionWithEnv: {
            // Contacts matter during the fall alone; a standing decoy touching the ground must not
            // land again.
            if (GetCurrentState(0) != kState_Fall) return 1;
            if (data != nullptr && DecoySize() >= sizeof(PhysicPrimCollisionWithEnv_MsgData) && gpAPIGameObj != nullptr) {
                PhysicPrimCollisionWithEnv_MsgData c;
                std::memcpy(&c, data, sizeof c);
                // Puts the decoy on the contact point before the land state stops it. Without a
                // usable payload it lands where it is.
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &c.vPoint);
            }
            SetNextState(kState_Land);
            return 1;
        }
        case kMsg_DecoyStop:
            mucFlags = uint8_t(mucFlags & ~kFlag_Shown);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            Activate(false);
            return 1;
        case kMsg_LevelRespawned:
            mucFlags = uint8_t(mucFlags & ~kFlag_Shown);
            Activate(false);
            return 1;
        case kMsg_DecoyStart:
            Activate(true);
            return 1;
        case kMsg_Activate: {
            // A message without payload leaves this at 0 and therefore hides the decoy.
            uint8_t on = 0;
            if (data != nullptr && DecoySize() >= 1) std::memcpy(&on, data, 1);
            Activate(on != 0);
            return 1;
        }
        case kMsg_CostumeChanged: {
            uint32_t universe = 0;
            if (data != nullptr && DecoySize() >= 4) std::memcpy(&universe, data, 4);
            const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            CostumeManager::ApplyCurrentCostume(universe, self, uint8_t(kDecoyCostumeKind));
            return 1;
        }
        case kMsg_DecoyDismiss:
            // Makes Busy() true until a grab record with a zero low byte in its second word
            // arrives below.
            mucUsed = 1;
            return 1;
        case kMsg_DecoyNotifyOwner:
            if (data != nullptr && DecoySize() >= 4) std::memcpy(&mhGrabNotify, data, 4);
            return 1;
        case kMsg_ExternalControl: {  // the grab record (24 bytes)
            if (data == nullptr || DecoySize() < sizeof mauiGrab) return 1;
            std::memcpy(mauiGrab, data, sizeof mauiGrab);
            // The grab is over. mucUsed is cleared before the message goes out, because the hero
            // answers it by asking kMsg_DecoyIsBusy again; with the old value it would find the
            // decoy busy and keep the ability on.
            if ((mauiGrab[1] & 0xFFu) == 0) {
                mucUsed = 0;
                uint8_t one = 1;
                if (mhGrabNotify != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                    gpAPILogic->SendMessage(mhGrabNotify, nullptr, kMsg_SpecialAbilityChanged, &one);
                }
            }
            return 1;
        }
        default:
            break;
    }
    // With no owner set, the base class gets the message instead of the hero.
    if (mhOwner == kInvalidGameObjHandle || gpAPILogic == nullptr) return BaseLogic::HandleMessage(message, data);
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    uint32_t forward[2] = {self, message};
    return gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_ForwardAnimEvent, forward);
}

GL_LOGIC_FACTORY(VK3150Ghost)
