// The AI character base.
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DamageSurfaceManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GlowManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kMsgAnimCueEnd = 0;
constexpr uint32_t kMsgTimer = 5;
constexpr uint32_t kMsgAnimEvent = 6;
constexpr uint32_t kMsgCollision = 7;
constexpr uint32_t kMsgRedirectorUpdate = 101;
constexpr uint32_t kMsgDamperUpdate = 105;
// The object group HandleMessage looks for in a damper update; contacts with other groups go on to
// the base logic.
constexpr uint32_t kHeroGroup = 13;

// Attack collisions: disable-collision flag 8, object collision flag 1, primitive flags 0x11
// and (with mucFlags 0x04) the no-contact-response flags 0x1E0.
constexpr uint32_t kAttackDisableFlag = 8;
constexpr uint32_t kAttackObjFlag = 1;
constexpr uint32_t kAttackPrimFlags = 0x11;
constexpr uint32_t kAttackNoCRFlags = 0x1E0;

const BXVector3 vHealthyRed(1.0f, 20.0f / 255.0f, 0.0f);
const BXVector3 vUnhealthyRed(25.0f / 255.0f, 0.0f, 0.0f);

// Positions and directions are tested with this before they are used or stored, because one value
// that is not a number would spread through every later sum.
bool AIFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A node of the character's own tree (tree handle 0; the default handle names no tree).
AnimCueGetParams OwnNode(uint32_t id) {
    AnimCueGetParams q;
    q.hTree = 0;
    q.uiId = id;
    return q;
}

AnimCueGetParams MainNode() { return OwnNode(BaseAI::kMainNodeCRC); }

// Copies the bytes instead of casting, since a message payload has no promised type or alignment.
// The caller has to rule out null and a payload under 4 bytes.
uint32_t ReadWord(const void* data) {
    uint32_t w = 0;
    std::memcpy(&w, data, 4);
    return w;
}

}  // namespace

// Builds the character in steps that Init and PostInit continue. The three sensors are handed the
// address of the knowledge bank, which they share with the rest of the class. A subclass counts
// its own states on from kState_Count and passes the total.
BaseAI::BaseAI(const BaseAIParams* params, uint32_t stateCount, void* paramBlock, uint32_t layerCount)
    : BaseLogic(stateCount, paramBlock, layerCount),
      mpParams(params),
      mDefaultSensor(&mKnowledgeBank),
      mFXSensor(&mKnowledgeBank),
      mThreatSensor(&mKnowledgeBank) {
    mKnowledgeBank.mpOwnerLogic = this;
    for (BXVector3& axis : mvInitialAxes) axis = BXVector3(0.0f, 0.0f, 0.0f);
    mucFlags2 = kFlag2_NoTimer;
    mszLogName[0] = '\0';
    mhOwnObject = mKnowledgeBank.mhOwner;
    mPathModule.mModule.mhOwner = mhOwnObject;
    MakeLogName(mhOwnObject, mszLogName, sizeof mszLogName);
    // Without a block the constructor stops here: kFlag2_NoTimer stays set, so the destructor
    // leaves the timer alone, and no state functions are registered.
    if (paramBlock == nullptr) return;
    mucFlags2 &= uint8_t(~kFlag2_NoTimer);
    ReadParamBlock(paramBlock);
    mKnowledgeBank.muiHealth = mKnowledgeBank.muiMaxHealth;
    // 4. Group, placement, flags.
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
        // Remembers the placed pose, which Init writes back with SetPos. kMsg_CaptureInitialPos
        // takes it again for an object that was moved after it was built.
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &mvInitialAxes[0], &mvInitialAxes[1], &mvInitialAxes[2], &mvInitialPos);
    }
    mhExternalController = kInvalidGameObjHandle;
    mucFlags |= kFlag_NoContactResponse;
    mucFlags2 &= uint8_t(~kFlag2_TargetingOff);
    // 0xFFFFFFFF stands for no timer until Init creates one; the destructor,
    // StartInvincibilityTimer and HandleTimer test for it.
    muiInvincibilityTimer = 0xFFFFFFFFu;
    // 5. The four shared states on the table.
    SetStateFn(kState_Root, nullptr, nullptr, nullptr);
    // The cutscene and external control states hang under the root and not under kState_Active, so
    // PreUpdateActive, with its target refresh and sensors, does not run in them.
    SetStateFn(kState_InCutscene, UpdateFn(&BaseAI::UpdateInCutscene), StateFn(&BaseAI::EnterInCutscene),
               StateFn(&BaseAI::ExitInCutscene), nullptr, nullptr, nullptr, kState_Root);
    SetStateFn(kState_ExternalControl, nullptr, StateFn(&BaseAI::EnterExternalControl),
               StateFn(&BaseAI::ExitExternalControl), nullptr, nullptr, nullptr, kState_Root);
    SetStateFn(kState_Active, nullptr, StateFn(&BaseAI::EnterActive), StateFn(&BaseAI::ExitActive), nullptr,
               UpdateFn(&BaseAI::PreUpdateActive));
    // 6. PreEnter before every state entry.
    if (gpAPILogic != nullptr) {
        // The setter takes all six hooks at once. The current ones are read first and five are
        // handed back unchanged, or setting PreEnter would wipe hooks that are already in place.
        BaseObjectUpdateFn beforeUpdate = nullptr, afterUpdate = nullptr;
        BaseObjectStateFn beforeEnter = nullptr, afterEnter = nullptr, beforeExit = nullptr, afterExit = nullptr;
        gpAPILogic->GetStateEventPointers(&beforeUpdate, &afterUpdate, &beforeEnter, &afterEnter, &beforeExit, &afterExit);
        gpAPILogic->SetStateEventPointers(beforeUpdate, afterUpdate, StateFn(&BaseAI::PreEnter), afterEnter, beforeExit,
                                          afterExit);
    }
    // 7.
    mucFlags2 &= uint8_t(~kFlag2_HaloShown);
    mucFlags |= kFlag_Constructed;
}

// A named object is logged by its name. An object without one, such as a run-time copy, gets its
// template's name and the upper 16 bits of its handle: handle 0x00120005 copied from a template
// logged as Sentry gives Sentry#18.
void BaseAI::MakeLogName(GameObjHandle object, char* out, size_t size) {
    const camlog::Name name(object);
    std::snprintf(out, size, "%s", name.szText);
    if (gpAPIGameObj == nullptr || gpAPIGameObj->GetGameObjCRC(object, nullptr) != 0xFFFFFFFFu) return;
    const GameObjHandle source = gpAPIGameObj->GetSourceGameObj(object, nullptr);
    if (source == kInvalidGameObjHandle) return;
    const camlog::Name templ(source);
    std::snprintf(out, size, "%s#%u", templ.szText, unsigned(object >> 16));
}

BaseAI::~BaseAI() {
    // Kills the timer only when a parameter block was given and Init got as far as creating it.
    if ((mucFlags2 & kFlag2_NoTimer) == 0 && muiInvincibilityTimer != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerKill(muiInvincibilityTimer);
    }
    // The targeting module unregisters itself with its own destruction.
    for (uint32_t i = 0; i < muiSoftBodyCount && i < 1; ++i) mSoftBodyHelpers[i].Destroy();
    muiSoftBodyCount = 0;
}

// Keeps the request but searches for nothing: the status reads no path straight away, so a caller
// must be ready for that answer in the same frame.
void AINoPathModule::RequestPath(const AIPathRequest& request) {
    mRequest = request;
    mucState = 3;
    muiStatus = kStatus_NoPath;
}

// Hands the caller its own position back, so a character heading for the point has no way to go,
// and UpdateLookAtPoint returns early on the zero offset.
uint32_t AINoPathModule::PathAdvance(const BXVector3& position, BXVector3* outPoint) {
    if (outPoint != nullptr) *outPoint = position;
    return kStatus_NoPath;
}

void BaseAI::ReadParamBlock(void* paramBlock) {
    // Level data: read through the bounds-checked reader; a short block keeps the class defaults.
    const camparams::Reader r(paramBlock);
    // The size picks the layout. Below kBlockDirectSize the block is short; exactly that size is
    // the direct form; from there up to kBlockSize it is short again; from kBlockSize on the three
    // words are read by their offsets. A short block sets mbBlockShort and keeps the defaults.
    if (!r.Valid() || r.Size() < kBlockDirectSize) {
        mbBlockShort = true;
        VK_LOG("enemy", "F%u %s parameter block of %u bytes too short: class defaults", camlog::Frame(), mszLogName,
               r.Valid() ? r.Size() : 0u);
        return;
    }
    if (r.Size() == kBlockDirectSize) {
        // The block carries its records itself: here only the class word (records by address
        // do not travel in level data).
        mKnowledgeBank.meEnemyClass = r.U32(kOffDirectClass, 0);
        return;
    }
    if (r.Size() < kBlockSize) {
        mbBlockShort = true;
        VK_LOG("enemy", "F%u %s parameter block of %u bytes too short: class defaults", camlog::Frame(), mszLogName, r.Size());
        return;
    }
    mKnowledgeBank.meEnemyClass = r.U32(kOffClass, 0);
    muiBodyDataCRC = r.U32(kOffBodyData, 0xFFFFFFFFu);
    muiExtraDataCRC = r.U32(kOffExtraData, 0xFFFFFFFFu);
}

// Without the logic interface the size is reported as unknown, and the length checks in
// HandleMessage then let the payload through.
uint32_t BaseAI::MessageSize() const {
    return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
}

void BaseAI::Init() {
    BaseLogic::Init();
    // The handle is fetched again because the bank and the path module hold copies of it. The
    // three must change together, and the hit helper gets its copy further down.
    if (gpAPIGameObj != nullptr) mhOwnObject = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    mKnowledgeBank.mhOwner = mhOwnObject;
    mPathModule.mModule.mhOwner = mhOwnObject;
    // A run-time copy learns its template only once built: named after it from here on.
    MakeLogName(mhOwnObject, mszLogName, sizeof mszLogName);
    if (gpAPILogic != nullptr) {
        gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
        gpAPILogic->SetBigLogic(kGameObjHandle_Self, nullptr, true);
    }
    InitParams();
    InitPhysic();
    if (gpAPIGameObj != nullptr) {
        // Both timers report through the same engine message; HandleTimer tells them apart by the
        // id given here.
        muiInvincibilityTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Invincibility);
        muiFreezeTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Freeze);
    }
    mNextAnimSet = QueuedAnimSet();
    mNextNextAnimSet = QueuedAnimSet();
    mAnimEndCallback = nullptr;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x120);
    mucFlags &= uint8_t(~(kFlag_Invincible | kFlag_StoppableEvent));
    mfStuckTimer = 0.0f;
    mfAnimSpeedScale = 1.0f;
    mhCutscene = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        // Puts the character back at its recorded pose, so running Init again also returns it to
        // its start.
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mvInitialAxes[1], &mvInitialAxes[2], &mvInitialPos);
    }
    mucFlags &= uint8_t(~kFlag_HitInProgress);
    mHitHelper.mhOwner = mhOwnObject;
    // The body radius.
    if (mpParams != nullptr && gpAPIPhysic != nullptr) {
        const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mpParams->uiBodyPrimCRC);
        if (prim >= 0) {
            BUVector3 dim(0.0f, 0.0f, 0.0f);
            gpAPIPhysic->ColPrimGetDim(kGameObjHandle_Self, nullptr, uint32_t(prim), dim);
            // A width that is zero, negative or not a number is ignored and the bank keeps the
            // radius it had. Otherwise paths are planned for an agent 0.05 wider than the body:
            // 0.40 gives 0.45.
            if (std::isfinite(dim.x) && dim.x > 0.0f) {
                mKnowledgeBank.mfRadius = dim.x;
                if (mpPathfinding != nullptr) mpPathfinding->SetAgentRadius(dim.x + 0.05f);
            }
        }
    }
    // The aim and eye bones, from the own answers.
    uint32_t bone = kNoBone;
    // The character asks itself through the virtual handler, so a subclass that answers the
    // message decides the bone. The variable starts at kNoBone, which remains if nobody answers.
    HandleMessage(kMsg_GetTargetBone, &bone);
    mKnowledgeBank.muiAimBone = bone;
    bone = kNoBone;
    HandleMessage(kMsg_QueryEyeBone, &bone);
    mKnowledgeBank.muiSightBone = bone;
    // This comes after InitParams, so a maximum set there is replaced by the default. A subclass
    // that wants another health has to set it after this function has run.
    mKnowledgeBank.muiMaxHealth = AIKnowledgeBank::kDefaultMaxHealth;
    mKnowledgeBank.muiHealth = mKnowledgeBank.muiMaxHealth;
}

// Subclasses call this before entering their first state: it sets up the animation tree and list
// that state's clips come from, and the target its update reads.
void BaseAI::PostInit() {
    BaseLogic::PostInit();
    InitAnim();
    // The default target: the controlled hero (the record stands in for the combat manager's).
    mKnowledgeBank.mpTarget = &mDefaultTarget;
    mThreatSensor.SetDefaultTarget();
    RefreshTargetRecord();
    // The feet named by the body data (words 3 and 4).
    if (muiBodyDataCRC != 0xFFFFFFFFu && gpAPIResource != nullptr && gpAPI3dObj != nullptr) {
        const camparams::Reader body(DataRecord(muiBodyDataCRC));
        // The second foot's CRC is the word at byte 16 and ends at byte 20, so a record of fewer
        // bytes is left unread.
        if (body.Valid() && body.Size() >= 20) {
            const uint32_t feet[2] = {gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, body.U32(12, 0)),
                                      gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, body.U32(16, 0))};
            mFXSensor.SetFootBones(feet, 2);
        }
    }
}

// Looks a data record up by name CRC and returns null when a step fails. Callers wrap the result
// in a Reader and test Valid before reading.
const void* BaseAI::DataRecord(uint32_t crc) {
    if (crc == 0xFFFFFFFFu || gpAPIResource == nullptr) return nullptr;
    const uint32_t res = gpAPIResource->FindResourceFromCRC(21, crc);
    const GLParamBlock* block = res != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(res) : nullptr;
    return block != nullptr ? block->GetData() : nullptr;
}

void BaseAI::InitPhysic() {
    EnableGravity();
    if (gpAPIPhysic == nullptr) return;
    // Each of the four modules gets a context bit of its own: 1, 2, 4 and 8. SetContext then picks
    // modules by mask, so the 3 set in PreEnter means move-by-animation and damper, and 0 means
    // none of them.
    muiMoveByAnimModule = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, PSModuleTypes_e(3));
    gpAPIPhysic->ModuleSetContext(muiMoveByAnimModule, 1);
    muiDamperModule = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, PSModuleTypes_e(7));
    gpAPIPhysic->ModuleSetContext(muiDamperModule, 2);
    muiRedirectorModule = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, PSModuleTypes_e(6));
    gpAPIPhysic->ModuleSetContext(muiRedirectorModule, 4);
    muiFollowModule = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, PSModuleTypes_e(8));
    gpAPIPhysic->ModuleSetContext(muiFollowModule, 8);
    // The flags word of the record tagged 0x4E3F0017 (12 bytes): 15 becomes 7. That record is
    // the redirector's; each module reads and writes only a record of its own type (a smaller
    // buffer would be overrun).
    PSRedirectorParams redirector;
    gpAPIPhysic->ModuleGetParams(muiRedirectorModule, &redirector);
    if (redirector.uiActiveFlags == 15) redirector.uiActiveFlags = 7;
    gpAPIPhysic->ModuleSetParams(muiRedirectorModule, &redirector);
}

// The tree is set up before the list because PlayAnim addresses the tree's main node. InitAnimList
// is where a subclass points mphAnimList and muiAnimCount at its clips.
void BaseAI::InitAnim() {
    if (gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        const uint32_t tree = gpAPIResource->FindResourceFromCRC(24, kAnimTreeCRC);
        if (tree != 0xFFFFFFFFu) gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, tree);
    }
    InitAnimList();
}

void BaseAI::EnableGravity() { PhysicUtil::SetGravity(0.0f, -9.81f, 0.0f); }

// ---------------------------------------------------------------------------------------------
// States

void BaseAI::PreEnter(uint32_t left) {
    // The engine calls it with the state being left, the layer already on the new one.
    const uint32_t to = GetCurrentState();
    VK_LOG("enemy", "F%u %s state %u -> %u", camlog::Frame(), mszLogName, left, to);
    if (gpAPIPhysic != nullptr) {
        // External control may have left the context at 0 or 1. Going back to 3 on each state
        // entry means no state has to undo what the one before it did.
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 3);
        const BXVector3 zero(0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f);
        // The move-by-animation settings are also put back here. A state that needs others has to
        // set them in its own enter function, which runs after this hook.
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &one);
    }
    // Time spent hardly moving in the old state must not count towards being stuck in the new one.
    mfStuckTimer = 0.0f;
}

void BaseAI::EnterInCutscene(uint32_t) { EnterInCutsceneImp(); }

void BaseAI::UpdateInCutscene(float) {}

// Drops the cutscene only when it was marked stoppable. In the other case the handle stays until
// kMsg_CutsceneEnd clears it through HandleObjCutsceneEnd.
void BaseAI::ExitInCutscene(uint32_t) {
    if ((mucFlags & kFlag_StoppableEvent) != 0 && mhCutscene != kInvalidGameObjHandle) {
        mucFlags &= uint8_t(~kFlag_StoppableEvent);
        mhCutscene = kInvalidGameObjHandle;
    }
}

void BaseAI::HandleObjCutsceneEnd() {
    mucFlags &= uint8_t(~kFlag_StoppableEvent);
    mhCutscene = kInvalidGameObjHandle;
}

void BaseAI::EnterActive(uint32_t) {
    if (mpPathfinding != nullptr) mpPathfinding->ResetCurrentNavMeshInfo();
}

// Runs ahead of the updates of the states under kState_Active. The order matters: the target's
// place is refreshed first, then the sensors work from it, and the state's own update finds this
// frame's distance and visibility in the bank.
void BaseAI::PreUpdateActive(float dt) {
    RefreshTargetRecord();
    mDefaultSensor.Update(dt);
    mFXSensor.Update(dt);
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    const bool visible = mKnowledgeBank.mbTargetVisible != 0;
    // Logs changes only. While there is no target the remembered value stays as it is, so a new
    // target is compared with what was last logged.
    if (target != nullptr && target->hTarget != kInvalidGameObjHandle && visible != mbLastVisible) {
        mbLastVisible = visible;
        VK_LOG("enemy", "F%u %s sees %s %d dist %.2f", camlog::Frame(), mszLogName, camlog::Name(target->hTarget).szText,
               visible ? 1 : 0, double(mKnowledgeBank.mfTargetDistance));
    }
    const BXVector3 pos = OwnPos(), fwd = OwnForward();
    // The main node's animation time shows whether the character's animation ran.
    const float animTime = gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCueGetTime(kGameObjHandle_Self, nullptr, MainNode()) : 0.0f;
    VK_LOG("enemyframe", "F%u %s %u pos %.2f %.2f %.2f fwd %.3f %.3f tgt %.2f vis %d ground %d health %u/%u anim %.3f",
           camlog::Frame(), mszLogName, uint32_t(GetCurrentState(kMainLayer)), double(pos.x), double(pos.y), double(pos.z),
           double(fwd.x), double(fwd.z), double(mKnowledgeBank.mfTargetDistance), visible ? 1 : 0, mKnowledgeBank.mbOnGround,
           mKnowledgeBank.muiHealth, mKnowledgeBank.muiMaxHealth, double(animTime));
}

void BaseAI::RefreshTargetRecord() {
    AITargetRecord& t = mDefaultTarget;
    // Refreshes only the character's own default record. When mpTarget points to another record,
    // that one is left to whoever supplied it.
    if (mKnowledgeBank.mpTarget != &t || gpAPIGameObj == nullptr) return;
    // The controlled hero may be registered after this character (or respawned).
    if (t.hTarget == kInvalidGameObjHandle) t.hTarget = AIThreatSensor::DefaultTarget();
    if (t.hTarget == kInvalidGameObjHandle) return;
    // A killed target is dropped for this frame. The next call finds the handle invalid and asks
    // for the default target again, which is how a respawned hero is picked up.
    if (gpAPIGameObj->IsKilled(t.hTarget, nullptr)) {
        t.hTarget = kInvalidGameObjHandle;
        return;
    }
    BXVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(t.hTarget, nullptr, nullptr, nullptr, nullptr, &pos);
    // A position that is not finite is skipped and the record keeps the last good place.
    if (!AIFinite(pos)) return;
    t.Place(pos);
}

// ExitExternalControl turns the update frequency back on when the character lives on.
void BaseAI::EnterExternalControl(uint32_t) { EnemyUtil::DisableUpdateFrequency(); }

void BaseAI::ExitExternalControl(uint32_t to) {
    // Left because the object goes (killed or unloaded): nobody is told and nothing is posted
    // to an object on its way out.
    const bool going = gpAPILogic == nullptr || gpAPILogic->IsInDestructor() || gpAPIGameObj == nullptr ||
                       gpAPIGameObj->IsKilled(kGameObjHandle_Self, nullptr);
    // The controller and the targeting flag are still cleared, so nothing of the old control
    // remains on the object.
    if (going) {
        mhExternalController = kInvalidGameObjHandle;
        mucFlags2 &= uint8_t(~kFlag2_TargetingOff);
        return;
    }
    EnemyUtil::EnableUpdateFrequency();
    if (mhExternalController != kInvalidGameObjHandle) {
        // The member is cleared before the message goes out. SendMessage runs the receiver at
        // once, and if that object calls back into this character it must not find itself still
        // registered as the controller.
        const GameObjHandle controller = mhExternalController;
        mhExternalController = kInvalidGameObjHandle;
        GameObjHandle self = mhOwnObject;
        gpAPILogic->SendMessage(controller, nullptr, kMsg_ExternalControlEnded, &self);
    }
    // The argument is the next state on the way out of the chain; the layer's next state is
    // where the character goes.
    (void)to;
    const uint32_t next = GetNextState(kMainLayer);
    // Targets are registered again only if taking control removed them and the character goes on
    // to a real state; 0 and 0xFFFF do not count as one.
    if ((mucFlags2 & kFlag2_TargetingOff) != 0 && next != 0 && next != 0xFFFFu) ActivateTargeting();
    mucFlags2 &= uint8_t(~kFlag2_TargetingOff);
    // Activation state 0 undoes the 4 that HandleExternalControl may have set.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
    EnableGravity();
    // Posted and not sent, so ResetPhysic runs once this exit is over and not in the middle of it.
    gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_ResetPhysic, nullptr, 0, kPostQueue_Auto);
}

// Starts or ends control by another object. A start stores the controller and requests the
// external control state; an end only requests the way out, and the controller is told and
// forgotten in ExitExternalControl.
void BaseAI::HandleExternalControl(const ExternalControlData& data) {
    const GameObjHandle old = mhExternalController;
    const GameObjHandle wanted = data.ucStart != 0 ? data.hController : kInvalidGameObjHandle;
    // A second start from the same controller does nothing, so flags that differ from the first
    // start are not applied.
    if (old == wanted && data.ucStart != 0) return;
    if (data.ucStart != 0) {
        // A controller that is no live object of its own (or the character itself) is refused.
        if (data.hController == kInvalidGameObjHandle || data.hController == mhOwnObject || gpAPIGameObj == nullptr ||
            gpAPIGameObj->IsKilled(data.hController, nullptr)) {
            VK_LOG("enemy", "F%u %s external control by %08X refused", camlog::Frame(), mszLogName, data.hController);
            return;
        }
        mhExternalController = data.hController;
        if (gpAPIPhysic != nullptr) {
            // The first two flags are inverted: leaving out 1 puts the body in activation state 4,
            // leaving out 2 stops its velocity. The others switch something when set: 4 adds the
            // move-by-animation context, 0x20 adds a disable flag to the body primitive. Flags 0
            // therefore halts the body, and flags 3 leaves its activation and velocity as they
            // were.
            if ((data.uiFlags & 1) == 0) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
            if ((data.uiFlags & 2) == 0) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            if ((data.uiFlags & 4) != 0) {
                gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr) | 1u);
            }
            if ((data.uiFlags & 0x20) != 0 && mpParams != nullptr) {
                const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mpParams->uiBodyPrimCRC);
                if (prim >= 0) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 0x200000u);
            }
        }
        if ((data.uiFlags & 8) != 0) {
            // The flag remembers that targeting was switched off here, so the exit registers it
            // again only in that case.
            mucFlags2 |= kFlag2_TargetingOff;
            DeactivateTargeting();
        } else {
            mucFlags2 &= uint8_t(~kFlag2_TargetingOff);
        }
        SetNextState(kState_ExternalControl, kMainLayer);
        return;
    }
    // An end that arrives in another state is ignored, so a late message cannot pull the character
    // out of what it does now.
    if (GetCurrentState(kMainLayer) == kState_ExternalControl) HandleExternalControlStateTransition(data);
}

void BaseAI::HandleExternalControlStateTransition(const ExternalControlData& data) {
    // In an end message flag 1 has a different meaning: set, the character chooses its exit state
    // itself; clear, the message names it. When the result is 0xFFFFFFFF the root state is used.
    uint32_t next = (data.uiFlags & 1) == 0 ? data.uiExitState : GetExternalControlExitState();
    if (next == 0xFFFFFFFFu) next = kState_Root;
    SetNextState(next, kMainLayer);
}

// Changes the state by way of the message queue: the posted word comes back to HandleMessage as
// kMsg_SetNextStateDeferred, which calls SetNextState on the main layer.
void BaseAI::SetNextStateUseTransition(uint32_t state) {
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_SetNextStateDeferred, &state, 4, kPostQueue_Auto);
    gpAPILogic->SleepFrames(kGameObjHandle_Self, nullptr, 1);
}

// A new call replaces the time that is left and does not add to it: 2 s started again after 1 s
// end 3 s after the first start. The flag is set before the timer is tested, so without a timer it
// stays on until Init clears it.
void BaseAI::StartInvincibilityTimer(float seconds) {
    mucFlags |= kFlag_Invincible;
    if (muiInvincibilityTimer == 0xFFFFFFFFu || muiInvincibilityTimer == 0 || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->TimerSetInterval(muiInvincibilityTimer, seconds);
    gpAPIGameObj->TimerReset(muiInvincibilityTimer);
    gpAPIGameObj->TimerStart(muiInvincibilityTimer);
}

// ---------------------------------------------------------------------------------------------
// Animation

uint32_t BaseAI::ResolveAnimSet(uint32_t set) const { return AnimationModule::Entry(mphAnimList, muiAnimCount, set); }

// Resolves a set number to a clip, optionally varies speed and start so that characters sharing a
// clip do not move in step, and hands over to PlayAnim. Only layer 0 is served; a call for another
// layer changes nothing.
void BaseAI::PlayAnimSet(uint32_t set, uint32_t flags, float blend, uint32_t layer, uint8_t transition, float speed,
                         float start, bool randomise, AnimCueEnd_MsgData* cueEnd) {
    if (layer != 0) return;
    const uint32_t anim = ResolveAnimSet(set);
    if (randomise && gpAPIUtil != nullptr) {
        // Rand is scaled from 0..32767 to an offset between -0.1 and +0.1: 0 gives speed 0.9 for a
        // requested 1.0, 32767 gives 1.1.
        speed += -0.1f + 0.2f * (float(gpAPIUtil->Rand()) / 32767.0f);
        float shortest = 0.0f;
        if (anim != 0xFFFFFFFFu && gpAPIAnimation != nullptr) {
            uint32_t anims[8];
            const uint32_t n = gpAPIAnimation->AnimCueResourceGetAnims(anim, 8, anims);
            // The returned count may exceed the 8 handles that fit in the array, so the loop tests
            // both bounds.
            for (uint32_t i = 0; i < n && i < 8; ++i) {
                const float d = gpAPIAnimation->AnimationGetDuration(anims[i]);
                if (std::isfinite(d) && d > 0.0f && (shortest == 0.0f || d < shortest)) shortest = d;
            }
        }
        // Starts up to 15 percent into the shortest clip of the cue: with a shortest clip of 2 s
        // the start moves by at most 0.3 s. If no duration was found, shortest is 0 and the start
        // is unchanged.
        start += (float(gpAPIUtil->Rand()) / 32767.0f) * 0.15f * shortest;
    }
    PlayAnim(anim, flags, blend, layer, transition, cueEnd, speed, start);
}

// Plays a clip in one of two ways. With a cue-end message the clip is written into it as the
// reply; without one AnimCuePlay starts it at once. Either way the queue and the end callback are
// emptied afterwards, so a caller queues a follow-up after this call and not before it. A clip of
// 0xFFFFFFFF plays nothing but still empties them.
void BaseAI::PlayAnim(uint32_t anim, uint32_t flags, float blend, uint32_t layer, uint8_t transition,
                      AnimCueEnd_MsgData* cueEnd, float speed, float start) {
    if (layer != 0) return;
    if (anim != 0xFFFFFFFFu) {
        if (cueEnd != nullptr) {
            // Chained: played by the engine when the cue-end message returns.
            cueEnd->hReply = anim;
            cueEnd->uiFlags = flags;
            cueEnd->uiTransKind = transition;
            cueEnd->fTransTime = blend;
            cueEnd->fSpeed = speed * mfAnimSpeedScale;
            cueEnd->fTime = start;
            cueEnd->fFactor = 1.0f;
            cueEnd->uiThree = 1;
        } else {
            // Flag 1 asks not to restart a clip that is already running. Both the clip and the
            // flags have to match; the same clip with other flags is started anew.
            if ((flags & 1) != 0 && gpAPIAnimation != nullptr) {
                AnimCuePlayParams playing;
                const uint32_t current = gpAPIAnimation->AnimCueGetPlayingAnim(kGameObjHandle_Self, nullptr, MainNode());
                if (current == anim && gpAPIAnimation->AnimCueGetPlayParams(kGameObjHandle_Self, nullptr, MainNode(), playing) != 0 &&
                    playing.uiFlags == flags) {
                    return;  // already playing: nothing is reset
                }
            }
            AnimCuePlayParams p;
            p.hCueRes = anim;
            p.uiFlags = flags;
            p.fStartTime = start;
            p.fSpeed = speed * mfAnimSpeedScale;
            p.fFactor = 1.0f;
            p.uiTransKind = transition;
            p.fTransTime = blend;
            p.uiTransFlags = 1;
            p.uiEndMsgVersion = 5;
            if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, MainNode(), &p);
        }
    }
    // Forgets the clips that ended earlier, or a state waiting for this clip's end would take an
    // older end for it.
    mKnowledgeBank.mhLastEndedAnim[0] = mKnowledgeBank.mhLastEndedAnim[1] = 0xFFFFFFFFu;
    mKnowledgeBank.muiLastEndedAnimState[0] = mKnowledgeBank.muiLastEndedAnimState[1] = 0xFFFFFFFFu;
    mNextAnimSet = QueuedAnimSet();
    mAnimEndCallback = nullptr;
}

// Call this after PlayAnimSet, which empties the queue. It also drops the second entry, so a third
// clip has to be set after this one.
void BaseAI::SetNextPlayAnimSet(const QueuedAnimSet& set) {
    mNextAnimSet = set;
    mNextNextAnimSet = QueuedAnimSet();
}

// Runs the chain of queued clips. With A and B queued, the end of the current clip writes A into
// the message and moves B up; the end of A then writes B. B is played without random changes
// whatever its entry asked for.
void BaseAI::HandleAnimEnd(AnimCueEnd_MsgData* msg) {
    if (msg == nullptr) return;
    // Slot 0 records ends on the main node, slot 1 those on other nodes.
    mKnowledgeBank.OnAnimEnd(msg->hResource, msg->uiCueId == kMainNodeCRC ? 0 : 1);
    // The callback goes first and may itself play a clip, which empties the queue and makes the
    // next line return, or it may queue one that is then played right away.
    if (mAnimEndCallback != nullptr) (this->*mAnimEndCallback)(msg);
    if (mNextAnimSet.uiSet == 0xFFFFFFFFu) return;
    // Both entries are copied out because PlayAnimSet clears mNextAnimSet on its way through
    // PlayAnim.
    const QueuedAnimSet next = mNextAnimSet;
    const QueuedAnimSet after = mNextNextAnimSet;
    PlayAnimSet(next.uiSet, next.uiIndex, next.fBlend, next.uiLayer, next.ucTransition, next.fSpeed, next.fStart,
                next.bRandomise, msg);
    if (after.uiSet != 0xFFFFFFFFu) {
        mNextAnimSet = after;
        mNextAnimSet.bRandomise = false;
    }
    mNextNextAnimSet = QueuedAnimSet();
}

void BaseAI::HandleAnimEvent(const AnimEvent_MsgData* msg) {
    if (msg == nullptr || gpAPILogic == nullptr) return;
    // What the word means depends on the event: the CRC of a primitive for the two attack
    // collision events, the bits of a float for the freeze.
    uint32_t word = msg->uiData;
    switch (msg->uiEventId) {
        case kAnimEvent_AttackColOn:
            // The character posts the change to itself, so it takes the same path in HandleMessage
            // as a request from another object.
            gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_ActivateAttackCol, &word, 4, kPostQueue_Auto);
            break;
        case kAnimEvent_AttackColOff:
            gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_DeactivateAttackCol, &word, 4, kPostQueue_Auto);
            break;
        case kAnimEvent_Freeze: {
            if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, MainNode(), true);
            float seconds = 0.0f;
            // The bits are reinterpreted and not converted: 0x3F800000 is one second.
            std::memcpy(&seconds, &word, 4);
            if (muiFreezeTimer != 0xFFFFFFFFu && gpAPIGameObj != nullptr && std::isfinite(seconds)) {
                gpAPIGameObj->TimerSetInterval(muiFreezeTimer, seconds);
                gpAPIGameObj->TimerReset(muiFreezeTimer);
                // When this timer runs out HandleTimer resumes the paused cue.
                gpAPIGameObj->TimerStart(muiFreezeTimer);
            }
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Turning and moving

BXVector3 BaseAI::OwnPos() const {
    // Without the object interface the position reads as the origin, and OwnForward likewise falls
    // back to +z.
    BXVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    return pos;
}

BXVector3 BaseAI::OwnForward() const {
    BXVector3 at(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, nullptr);
    return at;
}

void BaseAI::UpdateLookAt(float dt, float speed) {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (target == nullptr || target->hTarget == kInvalidGameObjHandle) return;
    UpdateLookAtPoint(dt, mKnowledgeBank.mvTargetPos, speed);
}

// Turns on the ground plane only, by dropping the height difference. A point less than 0.001 away
// gives no usable direction and is ignored. The speed scales the time step, so 2 turns as far in
// one frame as 1 does in two.
void BaseAI::UpdateLookAtPoint(float dt, const BXVector3& point, float speed) {
    BXVector3 d = point - OwnPos();
    d.y = 0.0f;
    if (!AIFinite(d) || d.SquaredLength() < 1e-6f) return;
    d.Normalize();
    BXMatrix3 ori;
    ori.FromAtAndWantedUp(d, BXVector3(0.0f, 1.0f, 0.0f));
    mMove.SetLookOri(ori);
    mMove.UpdateLook(dt * speed, kGameObjHandle_Self, false, true);
}

// Takes one step along the path: asks the module for the next point, turns towards it if wanted
// and watches whether the character gets anywhere. The caller reads the returned status, which is
// the stuck status in a frame where that was detected.
uint32_t BaseAI::UpdateAdvanceInPath(float dt, bool lookAt, BXVector3* outPoint) {
    if (mpPathfinding == nullptr) return 0;
    const BXVector3 pos = OwnPos();
    BXVector3 point = pos;
    uint32_t status = mpPathfinding->PathAdvance(pos, &point);
    if (outPoint != nullptr) *outPoint = point;
    if (lookAt && status != 0 && status != 4) UpdateLookAtPoint(dt, point, 1.0f);
    // Moving slower than one unit a second for three seconds: stuck, once; the timer restarts.
    if ((pos - mvLastPathPos).SquaredLength() < dt * dt) {
        mfStuckTimer += dt;
        if (mfStuckTimer > kStuckSeconds) {
            // Restarting the clock makes the stuck status last for this one frame here. If the
            // character still does not move, it is reported again after another full interval.
            mfStuckTimer = 0.0f;
            mpPathfinding->SetPathStatus(kPathStatus_Stuck);
            status = kPathStatus_Stuck;
        }
    } else {
        // The reference place moves up only here, so slow progress adds up over frames. At 0.4
        // units a second with frames of 0.05 s the distance grows 0.02, 0.04, 0.06; the third
        // exceeds 0.05, counts as moved and clears the timer.
        mvLastPathPos = pos;
        mfStuckTimer = 0.0f;
    }
    return status;
}

// ---------------------------------------------------------------------------------------------
// Attack collisions and hits

void BaseAI::ActivateAttackCol(bool on, uint32_t primCRC) {
    if (gpAPIPhysic == nullptr) return;
    const int32_t index = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, primCRC);
    // A model without this primitive has no such attack, and the call does nothing.
    if (index < 0) return;
    const uint32_t i = uint32_t(index);
    if (on) {
        const AITargetRecord* target = mKnowledgeBank.mpTarget;
        if (target != nullptr && target->hTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            GameObjHandle self = mhOwnObject;
            // The target hears of the attack before the primitive's flags change, so it can react
            // ahead of the first contact.
            gpAPILogic->SendMessage(target->hTarget, nullptr, kMsg_AttackColActivated, &self);
        }
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, i, kAttackDisableFlag);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, kAttackObjFlag);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, kAttackPrimFlags);
        if ((mucFlags & kFlag_NoContactResponse) != 0) gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, i, kAttackNoCRFlags);
    } else {
        // Takes off exactly what the other branch put on; a flag added to one side has to be added
        // to the other or it stays on the primitive. kFlag_NoContactResponse is read both times,
        // so it must not change while an attack collision is on.
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, i, kAttackDisableFlag);
        gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, i, kAttackObjFlag);
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, i, kAttackPrimFlags);
        if ((mucFlags & kFlag_NoContactResponse) != 0) gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, i, kAttackNoCRFlags);
    }
}

void BaseAI::HandleCollision(const void* data) {
    if (data == nullptr) return;
    const PhysicPrimCollision_MsgData* msg = static_cast<const PhysicPrimCollision_MsgData*>(data);
    const uint32_t before = mHitHelper.muiRingIndex;
    // The definition is read before the helper runs, so the log line describes the one in force
    // when the contact came in.
    const HitDefinition* def = mHitHelper.mpCurrentDef;
    mHitHelper.OnCollisionHit(msg);
    // A posted hit advanced the ring.
    if (def != nullptr && mHitHelper.muiRingIndex != before) {
        VK_LOG("enemy", "F%u %s hit %s type %u dmg %d", camlog::Frame(), mszLogName, camlog::Name(msg->hOther).szText,
               def->uiType, HitHelperBase::ScaledDamage(def->uiDamage, mHitHelper.mfDamageMultiplier));
    }
}

// Answers whoever caused the hit. When attacker and source are the same object it gets one message
// and not two. The flag HandleHitData set is cleared at the end, whether or not a message could be
// sent.
void BaseAI::ForwardHitResult(const HitData& hit, HitDataResult& result) {
    result.hObject = mhOwnObject;
    if (gpAPILogic != nullptr) {
        if (hit.hAttacker != kInvalidGameObjHandle) gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_HitResult, &result);
        if (hit.hSource != kInvalidGameObjHandle && hit.hSource != hit.hAttacker) {
            gpAPILogic->SendMessage(hit.hSource, nullptr, kMsg_HitResult, &result);
        }
    }
    mucFlags &= uint8_t(~kFlag_HitInProgress);
}

// The order is part of the contract. Attacker, source and direction go into the bank before
// HandleHit, which may read them; outcome, force, type and flags follow after it, so during
// HandleHit those fields still describe the previous hit.
void BaseAI::HandleHitData(const void* data, uint32_t size) {
    const HitData hit = HitData::FromBytes(data, size);
    AIKnowledgeBank& bank = mKnowledgeBank;
    bank.mhLastAttacker = hit.hAttacker;
    bank.mhLastHitSource = hit.hSource != kInvalidGameObjHandle ? hit.hSource : hit.hAttacker;
    BXVector3 dir(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && bank.mhLastHitSource != kInvalidGameObjHandle) {
        // For these three types without flag 1 the direction is the reverse of the source's
        // facing: a source looking along (0, 0, 1) gives (0, 0, -1).
        if ((hit.uiType == 12 || hit.uiType == 13 || hit.uiType == 14) && (hit.uiFlags & 1) == 0) {
            BXVector3 at(0.0f, 0.0f, 1.0f);
            gpAPIGameObj->GetPos(bank.mhLastHitSource, nullptr, nullptr, nullptr, &at, nullptr);
            dir = -at;
        } else {
            BXVector3 src(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(bank.mhLastHitSource, nullptr, nullptr, nullptr, nullptr, &src);
            // From the character to the source and not normalised: a source at x 3 and the
            // character at x 1 give (2, 0, 0), so a user who needs a unit vector has to normalise
            // it.
            dir = src - OwnPos();
        }
    }
    if (AIFinite(dir)) bank.mvHitDir = dir;
    HitDataResult result;
    // The hit's tag goes back in the answer, so the attacker can match the result to the hit it
    // sent.
    result.uiWord = hit.uiTagValue;
    mucFlags |= kFlag_HitInProgress;
    HandleHit(hit, result);
    ForwardHitResult(hit, result);
    bank.mucLastHitOutcome = result.ucCode;
    bank.mfLastHitForce = hit.fForce;
    bank.muiLastHitWord1 = hit.uiEffect;
    bank.muiLastHitWord2 = hit.uiWord;
    bank.muiLastHitType = hit.uiType;
    bank.muiLastHitFlags = hit.uiFlags;
}

// ---------------------------------------------------------------------------------------------
// Small operations of the subclasses

void BaseAI::SetAggressor(GameObjHandle handle) {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    const GameObjHandle current = target != nullptr ? target->hTarget : kInvalidGameObjHandle;
    if (handle == current || handle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint32_t word = 0;
    gpAPILogic->SendMessage(handle, nullptr, kMsg_GetTargetBone, &word);
}

void BaseAI::ForwardPreHitResult(const PreHitDefinition& def, HitDataResult& result) {
    if (def.hAttacker == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    result.hObject = mhOwnObject;
    gpAPILogic->SendMessage(def.hAttacker, nullptr, kMsg_PreHitResult, &result);
}

void BaseAI::CheckDeathRelatedChallenges() { ++GameManager::smuiDefeatedEnemiesCount; }

bool BaseAI::IsCurrentPlayingAnimSet(uint32_t set, uint32_t layer) const {
    if (layer != 0 || gpAPIAnimation == nullptr) return false;
    // Compares the resolved clips, so two set numbers that share one clip both count as playing.
    return gpAPIAnimation->AnimCueGetPlayingAnim(kGameObjHandle_Self, nullptr, MainNode()) == ResolveAnimSet(set);
}

float BaseAI::GetAnimDuration(uint32_t) const {
    // The argument is not used: the duration is that of the cue on the main node.
    return gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCueGetDuration(kGameObjHandle_Self, nullptr, MainNode(), CMResourceTypes_e(5))
                                     : 0.0f;
}

void BaseAI::StopAllAnims() {
    if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, MainNode());
}

void BaseAI::EnableMoveByAnimYVel(bool on) {
    if (gpAPIPhysic == nullptr || muiMoveByAnimModule == 0) return;
    PSMoveByAnimationParams params;
    gpAPIPhysic->ModuleGetParams(muiMoveByAnimModule, &params);
    // 9 is 1 with bit 8 added, so turning the vertical movement off sets one more flag. The block
    // is read first to keep the other settings.
    params.uiFlags = on ? 1u : 9u;
    gpAPIPhysic->ModuleSetParams(muiMoveByAnimModule, &params);
}

void BaseAI::DisableGravity() { PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f); }

// Starts a short white flash on the character, with rise, hold and fall adding up to 0.1 + 0.05 +
// 0.1 = 0.25.
void BaseAI::TriggerGlow() {
    GlowManagerData glow;
    glow.hObject = mhOwnObject;
    glow.fRise = 0.1f;
    glow.fDuration = 0.05f;
    glow.fFall = 0.1f;
    glow.aucColour[0] = 255, glow.aucColour[1] = 255, glow.aucColour[2] = 255, glow.aucColour[3] = 50;
    GlowManager::StartGlow(mhOwnObject, nullptr, &glow);
}

// The delta points from the character to the point, and flat leaves the height out: an offset of
// (3, 2, 4) then gives a distance of 5.
float BaseAI::CalculateDistanceToPoint(const BXVector3& point, BXVector3* outDelta, bool flat) const {
    BXVector3 d = point - OwnPos();
    if (flat) d.y = 0.0f;
    if (outDelta != nullptr) *outDelta = d;
    return d.Length();
}

// The limit is a squared distance, so for 2 units pass 4. This avoids a square root, and a point
// exactly at the limit is not close.
bool BaseAI::IsCloseToPoint(const BXVector3& point, float sqDist, BXVector3* outDelta, bool flat) const {
    BXVector3 d = point - OwnPos();
    if (flat) d.y = 0.0f;
    if (outDelta != nullptr) *outDelta = d;
    return d.SquaredLength() < sqDist;
}

void BaseAI::UpdateLookAtPointOpposite(float dt, const BXVector3& point, float speed) {
    const BXVector3 pos = OwnPos();
    // Mirrors the point through the character: standing at x 5 with the point at x 3, it turns
    // towards x 7.
    UpdateLookAtPoint(dt, pos + (pos - point), speed);
}

// Turns the character in one step, without the turn speed of UpdateLookAtPoint. A direction that
// is not finite, has no length or has no horizontal part leaves the facing alone.
void BaseAI::UpdateInstantLookAt(const BXVector3& direction) {
    BXVector3 d = direction;
    if (!AIFinite(d) || d.SquaredLength() < 1e-12f) return;
    d.Normalize();
    // Tested on the unit vector before the height is dropped: above 0.95, about 72 degrees
    // upwards, too little horizontal direction is left to face by.
    if (d.y > 0.95f || gpAPIGameObj == nullptr) return;
    d.y = 0.0f;
    if (d.SquaredLength() < 1e-12f) return;
    // Dropping y shortened the vector, so it needs normalising again: (0.6, 0.8, 0) becomes (0.6,
    // 0, 0) and then (1, 0, 0).
    d.Normalize();
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &d, nullptr);
}

void BaseAI::UpdateInstantLookAtPoint(const BXVector3& point) { UpdateInstantLookAt(point - OwnPos()); }

void BaseAI::UpdateInstantLookAtOppositePoint(const BXVector3& point) { UpdateInstantLookAt(OwnPos() - point); }

void BaseAI::UpdateInstantLookAt(GameObjHandle handle) {
    if (handle == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BXVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(handle, nullptr, nullptr, nullptr, nullptr, &pos);
    UpdateInstantLookAtPoint(pos);
}

void BaseAI::UpdateInstantLookAt() { UpdateInstantLookAt(mKnowledgeBank.mvTargetDir); }

void BaseAI::ResetKeyPrimPhysic(uint32_t keyPrim, float mass, uint32_t disableFlags) {
    if (gpAPIPhysic == nullptr) return;
    auto& p = *gpAPIPhysic;
    // Flag 1 is taken off the whole body first, including primitives an attack collision had
    // marked, and then given back to the key primitive as part of 0x11.
    p.ColPrimFlagsRemoveFromAllPrimitives(kGameObjHandle_Self, nullptr, 1);
    p.SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
    p.SetMass(kGameObjHandle_Self, nullptr, mass);
    // Without a key primitive only the shared flag, activation, mass and context are reset; the
    // collision masks stay as they are.
    const bool key = keyPrim != 0xFFFFFFFFu;
    if (key) {
        p.ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, keyPrim, 0x10E1);
        p.ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, keyPrim, 0x2001021);
        p.ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, keyPrim, 0x400000);
        p.ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, keyPrim, 0x11);
        p.ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, keyPrim, 0x40);
        p.ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, keyPrim, 0x2000001);
        p.ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, keyPrim, 1);
    }
    p.SetContext(kGameObjHandle_Self, nullptr, 3);
    if (key) {
        p.SetKeyColPrimID(kGameObjHandle_Self, nullptr, keyPrim);
        // Clears the whole mask before adding, so the primitive ends up with exactly the flags
        // passed in.
        p.ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, keyPrim, 0xFFFFFFFFu);
        p.ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, keyPrim, disableFlags);
    }
}

void BaseAI::SendLowHealthReminder(bool on) {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    if (universe == 2 || gpAPILogic == nullptr) return;
    const GameObjHandle health = PlayerData::GetHealthManager(universe);
    uint8_t value = on ? 1 : 0;
    if (health != kInvalidGameObjHandle) gpAPILogic->SendMessage(health, nullptr, kMsg_EnableLowHealthReminder, &value);
}

// Swaps the hook that runs before state updates and hands the other five back as read, so PreEnter
// stays installed. Passing null removes the hook.
void BaseAI::SetPreStateUpdateHook(BaseObjectUpdateFn fn) {
    if (gpAPILogic == nullptr) return;
    BaseObjectUpdateFn beforeUpdate = nullptr, afterUpdate = nullptr;
    BaseObjectStateFn beforeEnter = nullptr, afterEnter = nullptr, beforeExit = nullptr, afterExit = nullptr;
    gpAPILogic->GetStateEventPointers(&beforeUpdate, &afterUpdate, &beforeEnter, &afterEnter, &beforeExit, &afterExit);
    gpAPILogic->SetStateEventPointers(fn, afterUpdate, beforeEnter, afterEnter, beforeExit, afterExit);
}

// Presses a moving character onto the ground so that it follows slopes and steps. It acts when the
// subclass allows it, the character is on the ground and the floor is less than 1 below; a
// distance that is not a number fails the test too.
void BaseAI::CheckStickOnFloor() {
    const float d = mKnowledgeBank.mfGroundDistance;
    if (!CanStickOnFloor() || mKnowledgeBank.mbOnGround == 0 || !(d >= 0.0f && d < 1.0f) || gpAPIPhysic == nullptr) return;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The pull grows with speed and gap, with a gap of at least 0.05. At speed 4 a gap of 0.2
    // takes 0.8 off the vertical velocity and a gap of 0.01 takes off 0.2. Standing still adds no
    // pull.
    v.y -= (d > 0.05f ? d : 0.05f) * speed;
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
}

// ---------------------------------------------------------------------------------------------
// Health halo

float BaseAI::GetHaloColorRatio() const {
    // A maximum of 0 reads as full health and avoids the division. The kMsg_GetHealthRatio answer
    // uses 0 for that case.
    if (mKnowledgeBank.muiMaxHealth == 0) return 1.0f;
    return float(mKnowledgeBank.muiHealth) / float(mKnowledgeBank.muiMaxHealth);
}

// Blends between the two reds with the cube of the ratio, so the halo darkens early: at half
// health the factor is 0.125 and the red part is about 0.21.
BXVector3 BaseAI::HaloColour(float ratio) {
    return vUnhealthyRed + (vHealthyRed - vUnhealthyRed) * (ratio * ratio * ratio);
}

void BaseAI::UpdateHealthHalo() {
    const float r = GetHaloColorRatio();
    // The negated test sends a ratio of 0, or one that is not a number, to the switch-off.
    if (!(r > 0.0f)) {
        DeactivateHealthHalo();
        return;
    }
    const BXVector3 colour = HaloColour(r);
    HaloParams halo;
    // The flag is passed on and not set here: whoever shows the halo has to set kFlag2_HaloShown
    // first.
    halo.aucFlags[0] = (mucFlags2 & kFlag2_HaloShown) != 0 ? 1 : 0;
    halo.afColour[0] = colour.x, halo.afColour[1] = colour.y, halo.afColour[2] = colour.z;
    halo.fValue = 1.0f;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HaloParamsSet(kGameObjHandle_Self, nullptr, halo);
    UpdateObjectHalo(true, colour);
}

void BaseAI::DeactivateHealthHalo() {
    // With the flag gone, a later kMsg_RefreshHealthHalo does not bring the halo back.
    mucFlags2 &= uint8_t(~kFlag2_HaloShown);
    HaloParams halo;
    // The current parameters are read first, so fields not overwritten below keep their values.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HaloParamsGet(kGameObjHandle_Self, nullptr, halo);
    halo.aucFlags[0] = 0;
    halo.afColour[0] = halo.afColour[1] = halo.afColour[2] = 0.0f;
    halo.fValue = 1.0f;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HaloParamsSet(kGameObjHandle_Self, nullptr, halo);
    UpdateObjectHalo(false, BXVector3(0.0f, 0.0f, 0.0f));
}

// ---------------------------------------------------------------------------------------------
// Messages

int32_t BaseAI::HandleMessage(uint32_t message, void* data) {
    // Under external control the controller hears the animation's ends and events (after the
    // effects and sounds they start).
    // With no controller the message takes the ordinary path (the base logic starts them).
    if (GetCurrentState(kMainLayer) == kState_ExternalControl && (message == kMsgAnimCueEnd || message == kMsgAnimEvent) &&
        mhExternalController != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // If the check answers nonzero the message ends here and the controller does not hear of
        // it.
        if (CommonFXUtil::CheckAnimEventForFxAndSound(kGameObjHandle_Self, nullptr, message, data) != 0) return 0;
        RedirectionMessageData forward{mhOwnObject, message, data};
        // The controller gets the original payload by pointer and its answer is returned as this
        // character's, so the base logic does not see the message.
        return gpAPILogic->SendMessage(mhExternalController, nullptr, kMsg_ForwardAnimEvent, &forward);
    }
    const uint32_t size = MessageSize();
    // A payload known to be shorter than its record is refused.
    auto shortPayload = [size](uint32_t need) { return size != GLPostedMessage::kUnknownSize && size < need; };
    // A case that breaks also goes on to the base logic at the end; a case that returns keeps the
    // message to itself. Keep that difference in mind when adding or changing one.
    switch (message) {
        case kMsgAnimCueEnd:
            HandleAnimEnd(static_cast<AnimCueEnd_MsgData*>(data));
            break;
        case kMsgTimer: {
            if (data == nullptr) return 0;
            // HandleTimer answers 2 for the character's own timers and 0 for an id it does not
            // know; the base logic is not asked in either case.
            return HandleTimer(static_cast<const Timer_MsgData*>(data)->uiId);
        }
        case kMsgAnimEvent:
            HandleAnimEvent(static_cast<const AnimEvent_MsgData*>(data));
            break;
        case kMsgCollision:
            HandleCollision(data);
            break;
        case kMsgRedirectorUpdate:
            HandlePSRedirectorUpdate(data);
            return 1;
        case kMsgDamperUpdate: {
            if (data == nullptr) return 1;
            struct DamperMsg {
                uint32_t uiWord;
                GameObjHandle ahObjects[2];
                uint8_t ucAnswer;
                float fFactor;
                uint8_t ucAnswer2;
            };
            // The sender's record is filled in place, so the fields above have to match its
            // layout.
            DamperMsg* m = static_cast<DamperMsg*>(data);
            // The pair holds this character and the other body in no fixed order, so whichever is
            // not the character is taken.
            const GameObjHandle other = m->ahObjects[0] != mhOwnObject ? m->ahObjects[0] : m->ahObjects[1];
            if (other == kInvalidGameObjHandle) return 1;
            if (gpAPIGameObj == nullptr || gpAPIGameObj->GetGroupId(other, nullptr) != kHeroGroup) break;
            uint8_t block = 0, push = 0;
            if (gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(other, nullptr, kMsg_QueryDamperBlock, &block);
                gpAPILogic->SendMessage(other, nullptr, kMsg_CanBeAttacked, &push);
            }
            // Push counts only where block is clear: push 1 with block 0 gives 1, push 1 with
            // block 1 gives 0. Both start at 0, so a hero that does not answer leads to the no
            // answer below.
            if ((push & ~block) != 0) {
                m->ucAnswer = 1;
                m->fFactor = 0.5f;
            } else {
                m->ucAnswer = 0;
            }
            return 1;
        }
        case kMsg_GetAnimTreeNodes:
            // The asker's node record: no tree, the main node, no second or third node.
            if (data != nullptr && !shortPayload(48)) {
                // The record holds three entries 16 bytes apart, each with its tree at +8 and its
                // node id at +12. The last word written ends at byte 48, which is the length asked
                // for above.
                uint8_t* out = static_cast<uint8_t*>(data);
                const uint32_t zero = 0, main = kMainNodeCRC, none = 0xFFFFFFFFu;
                std::memcpy(out + 8, &zero, 4);
                std::memcpy(out + 12, &main, 4);
                std::memcpy(out + 24, &zero, 4);
                std::memcpy(out + 28, &none, 4);
                std::memcpy(out + 40, &zero, 4);
                std::memcpy(out + 44, &none, 4);
            }
            break;
        case kMsg_SetCombatTarget:
            if (data != nullptr && !shortPayload(4)) CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, ReadWord(data));
            break;
        case kMsg_ControllerUpdate: {
            ControllerUpdateMsgData update;
            // When the size is unknown the full wire size is assumed; a payload that does not
            // decode is ignored.
            if (ControllerUpdateMsgData::FromBytes(data, size == GLPostedMessage::kUnknownSize ? ControllerUpdateMsgData::kWireSize : size,
                                                   &update)) {
                HandleExternalControlUpdate(update);
            }
            break;
        }
        case kMsg_ResetPhysic:
            ResetPhysic();
            break;
        case kMsg_GetEnemyMetaClass:
            if (data != nullptr) {
                const uint32_t meta = mKnowledgeBank.GetEnemyMetaClass();
                std::memcpy(data, &meta, 4);
            }
            break;
        case kMsg_CutsceneStart:
            // The handle is stored before the state change, as ExitInCutscene tests it. Without a
            // payload the earlier handle stays.
            if (data != nullptr) mhCutscene = ReadWord(data);
            SetNextState(kState_InCutscene, kMainLayer);
            break;
        case kMsg_HitResult:
            if (data != nullptr) HandleHitResultMsg(HitDataResult::FromBytes(data, size == GLPostedMessage::kUnknownSize ? HitDataResult::kWireSize : size));
            return 0;
        case kMsg_PreHit: {
            if (data == nullptr || shortPayload(uint32_t(PreHitDefinition::kWireSize))) break;
            PreHitDefinition def;
            // Copied into a local record, because the payload's alignment is not known. The result
            // goes back to the attacker through ForwardPreHitResult.
            std::memcpy(&def, data, sizeof def);
            HitDataResult result;
            result.uiWord = def.uiMove;
            HandlePreHit(def, result);
            ForwardPreHitResult(def, result);
            break;
        }
        case kMsg_SetInitialPos:
            if (data != nullptr && !shortPayload(12)) {
                float v[3];
                std::memcpy(v, data, sizeof v);
                // Changes only the record that Init returns to; the character is not moved now.
                mvInitialPos = BXVector3(v[0], v[1], v[2]);
            }
            break;
        case kMsg_DeactivateAttackCol:
        case kMsg_ActivateAttackCol:
            if (data == nullptr || shortPayload(4)) return 0;
            ActivateAttackCol(message == kMsg_ActivateAttackCol, ReadWord(data));
            break;
        case kMsg_GetHealth:
            if (data != nullptr) std::memcpy(data, &mKnowledgeBank.muiHealth, 4);
            break;
        case kMsg_GetMainPrimitiveSize:
            if (data != nullptr) std::memcpy(data, &mKnowledgeBank.mfRadius, 4);
            break;
        case kMsg_GetEnemyClass:
            // kMsg_QueryEnemyClass gives the same word but returns 0 where this returns 1, so a
            // sender that looks at the return value can tell them apart.
            if (data != nullptr) std::memcpy(data, &mKnowledgeBank.meEnemyClass, 4);
            return 1;
        case kMsg_ExternalControl:
            if (data != nullptr) HandleExternalControl(*static_cast<const ExternalControlData*>(data));
            break;
        case kMsg_QueryReservedWord:
            if (data != nullptr) std::memset(data, 0, 4);
            break;
        case kMsg_RefreshHealthHalo:
            if ((mucFlags2 & kFlag2_HaloShown) != 0) UpdateHealthHalo();
            break;
        case kMsg_QueryEnemyClass:
            if (data != nullptr) std::memcpy(data, &mKnowledgeBank.meEnemyClass, 4);
            return 0;
        case kMsg_CaptureInitialPos:
            if (gpAPIGameObj != nullptr) {
                // Takes the whole current pose. DemoSpawnPoint sends this right after placing its
                // copy.
                gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &mvInitialAxes[0], &mvInitialAxes[1], &mvInitialAxes[2], &mvInitialPos);
            }
            break;
        case kMsg_PostInit:
            PostInit();
            break;
        case kMsg_CutsceneEnd:
            HandleObjCutsceneEnd();
            break;
        case kMsg_SetNextStateDeferred:
            if (data == nullptr || shortPayload(4)) return 0;
            // The receiving end of SetNextStateUseTransition; the change still passes the killed
            // check in SetNextState.
            SetNextState(ReadWord(data), kMainLayer);
            return 1;
        case kMsg_HitData:
            if (data == nullptr || shortPayload(uint32_t(HitData::kWireSize))) return 0;
            // The length was checked above, so the wire size is passed on even when the sender's
            // size is unknown.
            HandleHitData(data, uint32_t(HitData::kWireSize));
            return 0;
        case kMsg_GetHealthRatio:
            if (data != nullptr) {
                const float r = mKnowledgeBank.muiMaxHealth != 0 ? float(mKnowledgeBank.muiHealth) / float(mKnowledgeBank.muiMaxHealth) : 0.0f;
                std::memcpy(data, &r, 4);
            }
            break;
        case kMsg_IsEnemyClass18:
            if (data != nullptr) *static_cast<uint8_t*>(data) = mKnowledgeBank.meEnemyClass == 18 ? 1 : 0;
            break;
        case kMsg_GetMainPrimitive:
            if (data != nullptr && mpParams != nullptr) std::memcpy(data, &mpParams->uiBodyPrimCRC, 4);
            break;
        case kMsg_GetAnimNode:
            if (data != nullptr) {
                const uint32_t node = kMainNodeCRC;
                std::memcpy(data, &node, 4);
            }
            break;
        case kMsg_GetBodyDims:
            if (data != nullptr && mpParams != nullptr && gpAPIPhysic != nullptr) {
                const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mpParams->uiBodyPrimCRC);
                // If the body primitive is missing the asker's buffer is left as it was, so it
                // should hold a default before the message is sent.
                if (prim >= 0) {
                    BUVector3 dim(0.0f, 0.0f, 0.0f);
                    gpAPIPhysic->ColPrimGetDim(kGameObjHandle_Self, nullptr, uint32_t(prim), dim);
                    std::memcpy(data, &dim, 12);
                }
            }
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------
// Targeting, state changes, timers

void BaseAI::ActivateTargeting() {
    // Registers the character under types 0, 3 and 4, the last at a bone position.
    // DeactivateTargeting lists the same three, so a type added here has to be added there.
    mTargeting.RegisterTarget(mhOwnObject, 0, 3);
    mTargeting.RegisterTarget(mhOwnObject, 3, 3);
    const PositionHelper at(mhOwnObject, nullptr, Enums::kPositionOffset_Bone, nullptr);
    mTargeting.RegisterTarget(at, 4, 3);
}

void BaseAI::DeactivateTargeting() {
    for (const uint32_t type : {0u, 3u, 4u}) mTargeting.UnregisterTarget(type);
}

// Gives the common settings for walking. Start and goal are left open; GetPath fills them in its
// own copy of the request.
AIPathRequest BaseAI::WalkPathRequest() {
    AIPathRequest r;
    r.fProbeBelow = 20.0f;
    r.fProbeAbove = 2.0f;
    r.bUseLocks = 1;
    r.eGroupId = 0;
    r.bValidateGroup = 0;
    r.fStartPlaceRadius = 2.0f;
    r.fGoalPlaceRadius = 2.0f;
    r.fStartPlaceHeight = 1.0f;
    r.fGoalPlaceHeight = 1.0f;
    r.ePriority = 2;
    return r;
}

void BaseAI::SetNextState(uint32_t state, uint32_t layer) {
    // An object on its way out takes no new state, so its enter functions and the messages they
    // send do not run for it. State changes in this class go through this check.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(kGameObjHandle_Self, nullptr)) return;
    BaseLogic::SetNextState(state, layer);
}

// Ends the two timed conditions. Each timer is stopped when it fires, so it stays quiet until
// StartInvincibilityTimer or the freeze event starts it again.
int32_t BaseAI::HandleTimer(uint32_t id) {
    if (id == kTimer_Invincibility) {
        mucFlags &= uint8_t(~kFlag_Invincible);
        if (gpAPIGameObj != nullptr && muiInvincibilityTimer != 0xFFFFFFFFu) gpAPIGameObj->TimerStop(muiInvincibilityTimer);
        return 2;
    }
    if (id == kTimer_Freeze) {
        if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, MainNode(), false);
        if (gpAPIGameObj != nullptr && muiFreezeTimer != 0xFFFFFFFFu) gpAPIGameObj->TimerStop(muiFreezeTimer);
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Animation nodes, procedural transitions, time scale

void BaseAI::PlayProcTransitionToAnim(uint32_t anim, uint32_t flags, float blend, uint32_t node, uint8_t procFlags) {
    // The range test has to come before the table is read. An entry of 0xFFFFFFFF means this
    // character has no such node, and the call does nothing.
    if (node >= kAnimNode_Count || skmuiAnimTreeNodeCRC[node] == 0xFFFFFFFFu) return;
    AnimTreeHelper(0xFFFFFFFFu, kGameObjHandle_Self).PlayProcTransition(skmuiAnimTreeNodeCRC[node], anim, flags, blend, procFlags);
}

void BaseAI::PlayProcTransitionToAnimSet(uint32_t set, uint32_t flags, float blend, uint32_t node, uint8_t procFlags) {
    PlayProcTransitionToAnim(ResolveAnimSet(set), flags, blend, node, procFlags);
}

float BaseAI::GetMoveByAnimDisplacement(uint32_t) const {
    if (gpAPIAnimation == nullptr) return 0.0f;
    BUVector3 position(0.0f, 0.0f, 0.0f);
    if (gpAPIAnimation->AnimCueGetMoveBoneFinalPosition(kGameObjHandle_Self, nullptr, MainNode(), &position, nullptr) == 0) return 0.0f;
    // The straight distance between start and end of the clip's movement, not the length of the
    // way: an end at (3, 0, 4) gives 5. A cue without a readable movement gives 0.
    const float d = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
    return std::isfinite(d) ? d : 0.0f;
}

void BaseAI::SetAnimSpeed(uint32_t node, float speed) {
    if (gpAPIAnimation == nullptr || node >= kAnimNode_Count || skmuiAnimTreeNodeCRC[node] == 0xFFFFFFFFu || !std::isfinite(speed)) return;
    // Sets the speed as given. Unlike PlayAnim it does not multiply by mfAnimSpeedScale, so the
    // caller has to include that if it is wanted.
    gpAPIAnimation->AnimCueSetSpeed(kGameObjHandle_Self, nullptr, OwnNode(skmuiAnimTreeNodeCRC[node]), speed);
}

void BaseAI::SetTimeScaleEffected(bool on) {
    if (gpAPIGameObj == nullptr || gpAPIPhysic == nullptr) return;
    if (on) {
        // The object's present scale is written back as its own before scaling with the engine is
        // switched on. The other branch reverses the engine scaling and physics flag 64, and the
        // two have to stay a pair.
        gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, gpAPIGameObj->GetTimeScale(kGameObjHandle_Self, nullptr));
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, true);
        gpAPIPhysic->RemoveFlags(kGameObjHandle_Self, nullptr, 64);
    } else {
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
        gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 64);
    }
}

void BaseAI::SyncTimeScaleWithTarget(float& scale) {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (gpAPIGameObj == nullptr || target == nullptr || target->hTarget == kInvalidGameObjHandle) return;
    const float t = gpAPIGameObj->GetTimeScale(target->hTarget, nullptr);
    if (!std::isfinite(t) || t < 0.0f) return;
    // The argument is both input and result: 0.5 with a target at 0.5 becomes 0.25 and is applied
    // to the character. A caller that keeps the variable between frames must reset it, or the
    // factor is multiplied in again.
    scale *= t;
    gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, scale);
}

// ---------------------------------------------------------------------------------------------
// Paths and the navigation mesh

void BaseAI::GetPath(const BXVector3& goal, const AIPathRequest& settings) {
    // The settings are copied so the caller's record can be reused; goal and start are always
    // replaced.
    if (mpPathfinding == nullptr || !AIFinite(goal)) return;
    AIPathRequest request = settings;
    request.vGoal = goal;
    request.vStart = OwnPos();
    mpPathfinding->RequestPath(request);
    // Done after the request, so the module knows which state asked for this path.
    mpPathfinding->SetRequestState(GetCurrentState(kMainLayer));
}

// Tries to free a character that no longer gets along its path. It looks for a wall ahead, first
// from its right side and then from its left, and turns to face away from it. If neither ray
// helps, it is put at the fallback point when one is given. The result says whether anything was
// changed.
bool BaseAI::TryToUnStuckMoveOnPath(const BXVector3* fallback) {
    if (gpAPIGameObj == nullptr) return false;
    BXVector3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
    if (!AIFinite(x) || !AIFinite(z) || !AIFinite(pos)) return false;
    // Raises the rays off the floor; the character itself is not lifted.
    pos.y += 0.1f;
    const float radius = mKnowledgeBank.mfRadius;
    // A ray from beside the character along its forward axis: a wall it can turn along.
    auto wallAlong = [&](const BXVector3& from) {
        if (gpAPIPhysic == nullptr) return false;
        PSRayIntersectionIn in;
        in.vOrigin = from;
        // Looks two radii ahead: a radius of 0.4 gives a ray of 0.8.
        in.vDelta = z * (2.0f * radius);
        in.uiObjMask = 0x2001021u;
        in.uiEnvMask = 0x120u;
        in.uiFlags = 1;
        in.hIgnored = mhOwnObject;
        in.hRequester = mhOwnObject;
        PSRayIntersectionOut out;
        if (gpAPIPhysic->RayIntersect(in, out) == 0) return false;
        BXVector3 n(out.vNormal.x, 0.0f, out.vNormal.z);
        const BXVector3 normal(out.vNormal.x, out.vNormal.y, out.vNormal.z);
        // A wall within about 26 degrees of head-on (a dot product of -0.9 or less) is refused,
        // and so is a surface whose normal has no horizontal part, such as a level floor.
        if (!AIFinite(n) || !(normal * z > -0.9f) || n.SquaredLength() < 1e-12f) return false;
        n.Normalize();
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(n.x, n.y, n.z);
        // The flattened wall normal becomes the new facing; the position argument is null, so the
        // character turns on the spot.
        gpAPIGameObj->SafeSetPos(kGameObjHandle_Self, nullptr, &up, &front, nullptr);
        return true;
    };
    // The second ray is cast only if the first found nothing, because a hit has already turned the
    // character. The left one starts half a radius out, the right one a full radius.
    if (wallAlong(pos + x * radius) || wallAlong(pos - x * (radius * 0.5f))) return true;
    if (fallback == nullptr || !AIFinite(*fallback)) return false;
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, fallback);
    return true;
}

void BaseAI::UpdateNavMeshInformation() {
    if (gpAPINavMesh == nullptr) return;
    const BXVector3 pos = OwnPos();
    if (!AIFinite(pos)) return;
    uint32_t environment = 0xFFFFFFFFu, mesh = 0xFFFFFFFFu;
    int32_t tri = -1;
    // The mesh the character stood on first (2 above to 20 below), else every mesh (2 above
    // to 50 below).
    const NavMeshHandle& known = mKnowledgeBank.mNavMesh;
    if (!known.IsNone()) {
        tri = gpAPINavMesh->FindNearestTriIdxFromRay(known.hEnvironment, known.uiIndex, BUVector3(pos.x, pos.y + 2.0f, pos.z),
                                                      BUVector3(pos.x, pos.y - 20.0f, pos.z));
        // The search of the known mesh returns only a triangle, so its environment and index are
        // filled in here. The wider search below writes them itself.
        if (tri >= 0) environment = known.hEnvironment, mesh = known.uiIndex;
    }
    if (tri < 0) {
        tri = gpAPINavMesh->FindNavMeshNearestTriIdxFromRay(BUVector3(pos.x, pos.y + 2.0f, pos.z), BUVector3(pos.x, pos.y - 50.0f, pos.z),
                                                             environment, mesh);
    }
    // A triangle whose mesh can be read.
    if (tri < 0 || uint32_t(tri) >= gpAPINavMesh->GetTriCount(environment, mesh)) return;
    // Reached only with a valid triangle. After a miss the path module and the bank keep the last
    // mesh and triangle, so the next call still has a mesh to try first.
    if (mpPathfinding != nullptr) mpPathfinding->SetCurrentNavMeshInfo(environment, mesh, uint32_t(tri));
    mKnowledgeBank.mNavMesh.hEnvironment = environment;
    mKnowledgeBank.mNavMesh.uiIndex = mesh;
    mKnowledgeBank.muiNavTri = uint32_t(tri);
}

// ---------------------------------------------------------------------------------------------
// Contacts, hit results, external control updates

void BaseAI::HandlePSRedirectorUpdate(const void* data) {
    if (data == nullptr || gpAPIPhysic == nullptr) return;
    const PSRedirector_Update_MsgData* msg = static_cast<const PSRedirector_Update_MsgData*>(data);
    if (msg->pManifold == nullptr) return;
    // The pair comes in no fixed order. An invalid handle on the other side means the contact is
    // with the environment.
    const GameObjHandle other = msg->hObjA == mhOwnObject ? msg->hObjB : msg->hObjA;
    if (other != kInvalidGameObjHandle) return;  // the environment only
    uint32_t count = gpAPIPhysic->ManifoldGetNbContactPoints(msg->pManifold);
    if (count == 0) return;
    if (count > PSManifold::kMaxPoints) count = PSManifold::kMaxPoints;
    PSContactPoint_Info points[PSManifold::kMaxPoints];
    gpAPIPhysic->ManifoldGetContactPointInfo(msg->pManifold, points);
    const PSContactPoint_Info& first = points[0];
    // Only the first contact point is judged, and this bit of its second material word decides
    // whether the surface goes to the damage manager.
    if ((first.auiMaterial[1] & 0x4000000u) == 0) return;
    BXVector3 at(first.vWorldPointA);
    // The upper 16 bits of the first material word are passed as a number: 0x00120005 gives 18.
    DamageSurfaceManager::ApplySurfaceDamage(mhOwnObject, first.uiMapId, (first.auiMaterial[0] >> 16) & 0xFFFFu, at);
}

void BaseAI::HandleHitResultMsg(const HitDataResult& result) {
    if (result.ucCode == 1) {
        // With code 1 the effect is a handle used as it is, and the helper's default effect takes
        // over when the result names none.
        const GameObjHandle fx = result.uiEffect != 0xFFFFFFFFu ? result.uiEffect : mHitHelper.mhDefaultHitFX;
        if (fx == kInvalidGameObjHandle) return;
        // A result with a bone plays the effect on that bone of the object that was hit; without
        // one it plays at the world position.
        if (result.uiBone != kNoBone) {
            FXUtil::StartFxEventPosAtObjectThreadSafe(result.hObject, nullptr, fx, result.uiBone, false, nullptr, nullptr, nullptr,
                                                      false, false, nullptr);
            return;
        }
        const BUVector3 pos(result.afPosition[0], result.afPosition[1], result.afPosition[2]);
        // Exactly (0, 0, 0) is taken as no position given, so no effect is started at the world
        // origin.
        if (pos.x == 0.0f && pos.y == 0.0f && pos.z == 0.0f) return;
        const BUVector3 dir(result.afDirection[0], result.afDirection[1], result.afDirection[2]);
        FXUtil::StartFxEventPosInWorldThreadSafe(fx, &pos, nullptr, &dir, true, false, nullptr);
        return;
    }
    if (result.ucCode == 3 && gpAPIResource != nullptr) {
        // With code 3 the same field is a name CRC that has to be looked up first, and there is no
        // default for one that is not found.
        const uint32_t fx = gpAPIResource->FindResourceFromCRC(259, result.uiEffect);
        if (fx == 0xFFFFFFFFu) return;
        FXUtil::StartFxEventPosAtObjectThreadSafe(result.hObject, nullptr, fx, result.uiBone, false, nullptr, nullptr, nullptr, false,
                                                  false, nullptr);
    }
}

void BaseAI::HandleExternalControlUpdate(const ControllerUpdateMsgData& msg) {
    // The flags are independent and are worked through in a fixed order. The stops come before the
    // play, so one message can end the old cue and start the new one.
    const uint32_t f = msg.uiFlags;
    if ((f & ControllerUpdateMsgData::kFlag_StopCues) != 0) {
        StopAllAnims();
        if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, false);
    }
    if ((f & ControllerUpdateMsgData::kFlag_StopCue) != 0 && gpAPIAnimation != nullptr) {
        gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, msg.mStopCue);
    }
    if ((f & ControllerUpdateMsgData::kFlag_Play) != 0) {
        if ((f & ControllerUpdateMsgData::kFlag_NoAnim) == 0 && gpAPIAnimation != nullptr) {
            // A copy, because the message is constant and AnimCuePlay takes a pointer it may write
            // to.
            AnimCuePlayParams play = msg.mPlay;
            gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, OwnNode(msg.mPlayNode.uiId), &play);
        }
        if (gpAPIPhysic != nullptr) {
            if ((f & ControllerUpdateMsgData::kFlag_MoveByAnim) != 0) {
                gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
                // Context 1 lets the clip move the body, 0 switches the modules off. It stays that
                // way until the next state entry, where PreEnter sets 3 again.
                gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 1);
            } else {
                gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
            }
        }
    }
    if ((f & ControllerUpdateMsgData::kFlag_StopVelocity) != 0 && gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    if ((f & ControllerUpdateMsgData::kFlag_Blender) != 0 && gpAPIAnimation != nullptr) {
        // The selector is copied so that its id can be changed without touching the message, and
        // the same selector is used for the calls below.
        BlenderGetParams sel = msg.mBlender;
        sel.uiId = 0xFFFFFFFFu;
        gpAPIAnimation->BlenderSetBlendMode(kGameObjHandle_Self, nullptr, sel, msg.uiBlendMode);
        gpAPIAnimation->BlenderSetUpdateChildren(kGameObjHandle_Self, nullptr, sel, msg.uiUpdateChildren);
        gpAPIAnimation->BlenderSetMoveChildren(kGameObjHandle_Self, nullptr, sel, msg.uiMoveChildren);
        if (msg.mBlenderFade.uiFlags != 0) gpAPIAnimation->BlenderSetFade(kGameObjHandle_Self, nullptr, sel, msg.mBlenderFade);
    }
    if ((f & ControllerUpdateMsgData::kFlag_Activation) != 0 && gpAPIPhysic != nullptr) {
        // Comes after the play step, so when both are present this setting wins over the
        // activation made there. As in HandleExternalControl, 0 wakes the body and 4 halts it.
        gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(msg.ucActivation != 0 ? 0 : 4));
    }
    if ((f & ControllerUpdateMsgData::kFlag_PrimFlags) != 0 && gpAPIPhysic != nullptr) {
        gpAPIPhysic->ColPrimFlagsAddToAllPrimitives(kGameObjHandle_Self, nullptr, msg.uiPrimFlagsAdd);
        // Removing comes second, so a bit named in both masks ends up cleared.
        gpAPIPhysic->ColPrimFlagsRemoveFromAllPrimitives(kGameObjHandle_Self, nullptr, msg.uiPrimFlagsRemove);
    }
}
