// The Dravex boss: construction, its tuning block, the state table and the life cycle.
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"

#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DravexActions.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Math/BXVector4.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The animation list's clips by entry: the boss's own animation names (the fight's data names
// them by CRC; these are this build's).
uint32_t AnimCRC(uint32_t entry) {
    // The prefix takes 10 characters and a 32-bit number at most 10 digits, so with the terminator
    // 21 of the 24 bytes are used.
    char name[24];
    std::snprintf(name, sizeof name, "DravexAnim%u", entry);
    return BUCRCGenerate(name);
}
uint32_t BoneCRC(uint32_t index) {
    // The eleven bones the states look up, in table order.
    static const uint32_t kBones[BaseDravex::kBoneCount] = {
        0x997652FFu, 0xA710E6BBu, 0x744D4845u, 0x1A244204u, 0xE02B7F67u, 0x3B845900u,
        0x007F0345u, BUCRCGenerate("DravexSpine"), BUCRCGenerate("DravexPelvis"), BUCRCGenerate("DravexArmL"),
        BUCRCGenerate("DravexShieldArm")};
    // The index is not checked; callers must keep it below kBoneCount, as the loop in InitAnimList
    // does.
    return kBones[index];
}
// The four staged cameras found in PostInit.
constexpr uint32_t kStagedCamCRCs[BaseDravex::kStagedCamCount] = {0x248192F8u, 0x1AADF203u, 0xD6439464u, 0xFFFFFFFFu,
                                                                   0xFFFFFFFFu, 0xFFFFFFFFu, 0x0DA66791u};
// States in which the boss's feet leave the ground and those without the fall test.
bool Airborne(uint32_t state, uint32_t fightKind, uint32_t phase) {
    switch (state) {
        case 4: case 11: case 26: case 34: case 35: case 36: case 45: case 46: return true;
        // State 30 counts as grounded only in fight kind 2 during phases 2 and 3. PreEnter turns
        // the result into mbGroundSnap.
        case 30: return !(fightKind == 2 && (phase == 2 || phase == 3));
        default: return false;
    }
}
bool NoFallTest(uint32_t state) {
    switch (state) {
        // Every state Airborne can name is here, plus 9, 27, 28, 37 and 38. State 35 is Fall
        // itself: without it PreStateUpdate could request Fall again during a fall, and
        // SetNextState would restart it each time.
        case 4: case 9: case 11: case 26: case 27: case 28: case 30: case 34: case 35: case 36: case 37: case 38:
        case 45: case 46: return true;
        default: return false;
    }
}
bool AttackState(uint32_t state) {
    // PreEnter uses this set twice: for the state being left, to choose a grunt, and for the state
    // being entered, to clear the attack flags.
    return (state >= 10 && state <= 14) || state == 32 || state == 36 || state == 43 || state == 44 || state == 46;
}

}  // namespace

bool BaseDravexParams::Read(const void* block) {
    const camparams::Reader r(block, "BaseDravex");
    // A refused block leaves every field, pBlock included, as it was, so the caller must look at
    // the result.
    if (!r.Valid() || r.Size() < kSize) return false;
    uiHitPoints = r.U32(kOffHitPoints, 0);
    uiWebHitsToBlind = r.U32(kOffWebHitsToBlind, 0);
    fSlowMoIn = r.F32(kOffSlowMoIn, 0.0f);
    fSlowMoHold = r.F32(kOffSlowMoHold, 0.0f);
    fSlowMoOut = r.F32(kOffSlowMoOut, 0.0f);
    fSlowMoScale = r.F32(kOffSlowMoScale, 1.0f);
    fSlowMoExtra = r.F32(kOffSlowMoExtra, 0.0f);
    fIdleTime = r.F32(kOffIdleTime, 0.0f);
    fRunTime = r.F32(kOffRunTime, 0.0f);
    fWalkTime = r.F32(kOffWalkTime, 0.0f);
    fBlockTime = r.F32(kOffBlockTime, 0.0f);
    fDecisionDist1 = r.F32(kOffDecisionDist1, 0.0f);
    fDecisionDist2 = r.F32(kOffDecisionDist2, 0.0f);
    fDecisionDist3 = r.F32(kOffDecisionDist3, 0.0f);
    uiHurtHitsToBlock = r.U32(kOffHurtHitsToBlock, 0);
    uiDizzyCountForPrompt = r.U32(kOffDizzyCountForPrompt, 0);
    uiFightKind = r.U32(kOffFightKind, 0);
    fHurtTime = r.F32(kOffHurtTime, 0.0f);
    uiGruntTableCRC = r.U32(kOffGruntTableCRC, 0xFFFFFFFFu);
    uiVKGruntTableCRC = r.U32(kOffVKGruntTableCRC, 0xFFFFFFFFu);
    fAbsorbHealRatio = r.F32(kOffAbsorbHealRatio, 0.0f);
    fSlowHitScale = r.F32(kOffSlowHitScale, 1.0f);
    fWebBlindedTime = r.F32(kOffWebBlindedTime, 0.0f);
    fAntiAirDist = r.F32(kOffAntiAirDist, 0.0f);
    fPostClawStillMin = r.F32(kOffPostClawStillMin, 0.0f);
    fPostClawStillMax = r.F32(kOffPostClawStillMax, 0.0f);
    fChargeTime = r.F32(kOffChargeTime, 0.0f);
    fChargeDizzyDist = r.F32(kOffChargeDizzyDist, 0.0f);
    // Only the pointer is kept, and copying the params copies just that pointer. The block must
    // outlive the boss, because attacks and action lists are read from it during the fight.
    pBlock = static_cast<const uint8_t*>(block);
    uiBlockSize = r.Size();
    return true;
}

// The registry's form: its AI record names the body primitive.
const BaseAIParams BaseDravex::skFactoryParams = {BaseDravex::kBodyPrimCRC};

BaseDravex::BaseDravex(const BaseDravexParams* params, uint32_t stateCount, void* objectRecord)
    : BaseAI(&skFactoryParams, stateCount, objectRecord, kLayerCount) {
    // Without params mParams keeps its defaults, and Activate(true) is refused for as long as
    // mbHasParams is unset.
    if (params != nullptr) mParams = *params;
    ConstructFields();
    Construct();
}

BaseDravex::BaseDravex(void* objectRecord) : BaseAI(&skFactoryParams, kStateCount, objectRecord, kLayerCount) {
    ConstructFields();
    Construct();
}

void BaseDravex::ConstructFields() {
    muiBodyColPrim = 0xFFFFFFFFu;
    muiAimBone = muiHeadBone = kNoBone;
    mpAIParams = GetParamData();
    for (uint32_t& a : maAnims) a = 0xFFFFFFFFu;
    for (uint32_t& b : maBones) b = kNoBone;
    for (GameObjHandle& c : maStagedCams) c = kInvalidGameObjHandle;
    for (GameObjHandle& f : maSpawnedFX) f = kInvalidGameObjHandle;
    for (GameObjHandle& h : maHandlesA) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : maHandlesB) h = kInvalidGameObjHandle;
    // Each decision slot starts with state 0 and no range; the comma puts both assignments in the
    // one loop body.
    for (uint32_t d = 0; d < kDecisionCount; ++d) muiDecisionState[d] = 0, mfDecisionRange[d] = kNoRange;
}

void BaseDravex::Construct() {
    RegisterStates();
    // PreStateUpdate runs before the state updates.
    SetPreStateUpdateHook(UpdateFn(&BaseDravex::PreStateUpdate));
    // Calls BaseObject's version directly, so the forced-transition logic of this class's
    // SetNextState does not run during construction.
    BaseObject::SetNextState(0, kMainLayer);
    for (uint32_t& t : maTrailIds) t = 0xFFFFFFFFu;
}

void BaseDravex::RegisterStates() {
// Pastes the name onto Update, Enter and Exit, so a state registered through it must have all
// three methods, even if one is empty.
#define VK_DRAVEX_STATE(id, Name)                                                                                     \
    SetStateFn(id, UpdateFn(&BaseDravex::Update##Name), StateFn(&BaseDravex::Enter##Name), StateFn(&BaseDravex::Exit##Name), \
               nullptr, nullptr, nullptr, kState_Active)
    VK_DRAVEX_STATE(kState_Start, Start);
    // Scripted borrows the base class's cutscene update and has no enter or exit, which is why it
    // does not use the macro.
    SetStateFn(kState_Scripted, UpdateFn(&BaseAI::UpdateInCutscene), nullptr, nullptr, nullptr, nullptr, nullptr, kState_Active);
    VK_DRAVEX_STATE(kState_Idle, Idle);
    VK_DRAVEX_STATE(kState_Walk, Walk);
    VK_DRAVEX_STATE(kState_Run, Run);
    VK_DRAVEX_STATE(kState_Hurt, Hurt);
    VK_DRAVEX_STATE(kState_Dead, Dead);
    VK_DRAVEX_STATE(kState_Blocking, Blocking);
    VK_DRAVEX_STATE(kState_Searching, Searching);
    VK_DRAVEX_STATE(kState_Screaming, Screaming);
    VK_DRAVEX_STATE(kState_Dizzy, Dizzy);
    VK_DRAVEX_STATE(kState_SpecialDizzy, SpecialDizzy);
    VK_DRAVEX_STATE(kState_Taunt, Taunt);
    VK_DRAVEX_STATE(kState_Repel, Repel);
    VK_DRAVEX_STATE(kState_Regen, Regen);
    VK_DRAVEX_STATE(kState_Fall, Fall);
    VK_DRAVEX_STATE(kState_StandStill, StandStill);
    VK_DRAVEX_STATE(kState_Turn, Turn);
    VK_DRAVEX_STATE(kState_AerialHurt, AerialHurt);
    // The attack, grab, web and possession states (their own work fills them).
    for (uint32_t s : {9u, 10u, 11u, 12u, 13u, 14u, 15u, 19u, 20u, 26u, 27u, 28u, 29u, 30u, 31u, 34u, 36u, 38u, 39u, 40u,
                       41u, 43u, 44u, 45u, 46u, 48u, 49u, 50u, 52u}) {
        VK_DRAVEX_STATE(s, NotBuilt);
    }
#undef VK_DRAVEX_STATE
    // These two run after the loop above, so an entry they make for the same state number is made
    // last.
    RegisterWebStates();
    RegisterGrabMeleeStates();
}

BaseDravex::~BaseDravex() {
    // Combat is ended only if this boss is still marked as being in it, so a boss that was
    // deactivated first does not report it twice.
    if (mKnowledgeBank.mbInCombat != 0) mKnowledgeBank.SetInCombat(false);
    // The hero's low-health reminder on again.
    SendLowHealthReminder(true);
    if (gpAPIGameObj != nullptr) {
        for (GameObjHandle* h : {&mhSpawnA, &mhSpawnB, &mhShieldObj}) {
            if (*h != kInvalidGameObjHandle) gpAPIGameObj->Kill(*h, nullptr);
            *h = kInvalidGameObjHandle;
        }
    }
    HUDManager::ShowHUDElement(kBossBarElement, false);
    // 0xFFFFFFFF means no flag is held. The handle is reset afterwards so the same flag cannot be
    // removed twice.
    if (mhBusyFlag != 0xFFFFFFFFu) GameStateManager::RemoveBusyFlag(mhBusyFlag);
    mhBusyFlag = 0xFFFFFFFFu;
}

void BaseDravex::InitParams() {
    if (gpAPI3dObj != nullptr) {
        muiAimBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kAimBoneCRC);
        muiHeadBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kHeadBoneCRC);
    }
    mhSelf = mhOwnObject;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 8);
    // Cleared before ResetParams, whose kill loop therefore finds nothing to kill here. When
    // Activate calls ResetParams, that loop does kill whatever the lists hold.
    for (GameObjHandle& h : maHandlesA) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : maHandlesB) h = kInvalidGameObjHandle;
    mhShieldObj = kInvalidGameObjHandle;
    ResetParams();
    mhController = kInvalidGameObjHandle;
}

void BaseDravex::InitPhysic() {
    BaseAI::InitPhysic();
    if (gpAPIPhysic != nullptr) {
        const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kBodyPrimCRC);
        // The lookup reports a missing primitive as a negative index; it is stored as 0xFFFFFFFF,
        // the same mark the constructor sets.
        muiBodyColPrim = prim >= 0 ? uint32_t(prim) : 0xFFFFFFFFu;
    }
    // Set before ResetPhysic, which passes the mass on to the body primitive.
    mfMass = 60000.0f;
    ResetPhysic();
}

void BaseDravex::ResetPhysic() {
    ResetKeyPrimPhysic(muiBodyColPrim, mfMass, 0x8000);
    if (gpAPIPhysic != nullptr) {
        // The centre of mass sits one unit above the object's origin, in the boss's own space.
        const BUVector3 centre(0.0f, 1.0f, 0.0f);
        gpAPIPhysic->SetCenterOfMassLocal(kGameObjHandle_Self, nullptr, &centre);
    }
    // Writes mvGravity as it stands at this moment, so a change to that field reaches the body
    // only through a call like this one.
    EnableGravity(true);
    EnableChargeColPrim(false);
    EnableMoveByAnimYVel(false);
}

void BaseDravex::InitAnimList() {
    for (uint32_t i = 0; i < kAnimCount; ++i) {
        // Entries 64 and 86 to 89 are the variants'.
        if (i == 64 || (i >= 86 && i <= 89)) continue;
        maAnims[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, AnimCRC(i)) : 0xFFFFFFFFu;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "DravexShield%u", i);
        maShieldAnims[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, BUCRCGenerate(name)) : 0xFFFFFFFFu;
    }
    for (uint32_t i = 0; i < kBoneCount; ++i) {
        maBones[i] = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, BoneCRC(i)) : kNoBone;
    }
    // Must follow the bone loop, because it copies the first bone that loop looked up.
    muiVOBone = maBones[0];
    InitGrabMeleeAnims();
    // The list points into this object rather than at a copy, so later writes to maAnims show
    // through it. The count is kAnimListCount, not the kAnimCount used by the loop above.
    mphAnimList = maAnims;
    muiAnimCount = kAnimListCount;
}

void BaseDravex::Init() {
    BaseAI::Init();
    if (gpAPIGameObj != nullptr) {
        maTimers[0] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_ShotCount);
        maTimers[1] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Berserk);
    }
    // Without a tuning block the table CRCs mean nothing, so both handles stay null and no record
    // is looked up.
    mhGruntTable = mbHasParams ? DataRecord(mParams.uiGruntTableCRC) : nullptr;
    mhVKGruntTable = mbHasParams ? DataRecord(mParams.uiVKGruntTableCRC) : nullptr;
    mhSpawnA = mhSpawnB = kInvalidGameObjHandle;
    mbActive = 0;
    const camparams::Reader obj(mpAIParams, "BaseDravex");
    // This CRC comes from the placed object's record, not from the tuning block. 0xFFFFFFFF, also
    // the fallback, means there is nobody to notify.
    const uint32_t notify = obj.U32(kObjOffNotifyCRC, 0xFFFFFFFFu);
    if (notify != 0xFFFFFFFFu && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle h = gpAPIGameObj->FindGameObjFromCRC(258, notify);
        if (h != kInvalidGameObjHandle) gpAPILogic->SendMessage(h, nullptr, kNamedObjNotice, nullptr);
    }
    mhBusyFlag = 0xFFFFFFFFu;
}

void BaseDravex::PostInit() {
    BaseAI::PostInit();
    BXVector3 move(0.0f, 0.0f, 0.0f);
    BXVector4 rotation;
    // Needs the animation list in place: with muiAnimCount at 60 or less the lookup gets
    // 0xFFFFFFFF instead of a clip. If no displacement is found the length is stored as 0.
    const uint32_t found = AnimUtil::GetFirstMoveByAnimDisplacement(60 < muiAnimCount ? maAnims[60] : 0xFFFFFFFFu, &move, &rotation);
    mfFirstMoveLength = found != 0 ? move.Length() : 0.0f;
    for (uint32_t c = 0; c < kStagedCamCount; ++c) {
        // Slots 3, 4 and 5 carry 0xFFFFFFFF and stay invalid without a search; 0, 1, 2 and 6 are
        // looked up. The index must stay in step with kStagedCamCRCs.
        maStagedCams[c] = kStagedCamCRCs[c] != 0xFFFFFFFFu && gpAPIGameObj != nullptr
                              ? gpAPIGameObj->FindGameObjFromCRC(257, kStagedCamCRCs[c])
                              : kInvalidGameObjHandle;
    }
}

void BaseDravex::ResetParams() {
    // 1. The bank.
    mKnowledgeBank.muiMaxHealth = mParams.uiHitPoints;
    muiWebHitLimit = mParams.uiWebHitsToBlind;
    mKnowledgeBank.muiHealth = mParams.uiHitPoints;
    muiWebHitCount = 0;
    // 2. The turn zones and speeds.
    mMove.SetLookZone(0.2617994f, 1.5707964f);
    // In radians these are one full turn, 360 degrees, and two, 720.
    mMove.SetLookMaxSpeed(6.2831855f, 12.566371f);
    // 3. Every boss state left.
    mbChargeStop = 0;
    // State 0 is exempt from the forced restart in SetNextState, so resetting a boss already in it
    // forces nothing.
    SetNextState(0);
    // 4. Flags.
    mbChargeStop = mbRegenPending = mbVulnerable = 0;
    mbTrackTarget = mbGrabReady = mbCanDecide = 1;
    mbHeld = mbWasDizzy = 0;
    mbAttackTouched = mbAttackConnected = mbAggressorFlag = 0;
    mbForcedRunningStart = mbSmashHitDone = mbLeapHoming = 0;
    mbSearchNext = 0;
    // 5. Counters.
    muiTotalDamage = muiBlockHitCount = muiHurtHitCount = muiLightHitCount = muiSchmuHitCount = muiDizzyCount = 0;
    mfTimeScale = 1.0f;
    mhTimeScaleSource = kInvalidGameObjHandle;
    mhGrabbedTarget = mhZipPoint = kInvalidGameObjHandle;
    muiPossessCount = 3;
    // 6. Gravity.
    mvGravity = BXVector3(0.0f, -10.0f, 0.0f);
    mvGravityConst = BXVector3(0.0f, -9.81f, 0.0f);
    // 7, 8. Spawned objects.
    for (GameObjHandle& f : maSpawnedFX) f = kInvalidGameObjHandle;
    // These handles are only forgotten, while the objects in the two lists below are killed.
    muiSpawnedFXCount = 0;
    for (GameObjHandle* list : {maHandlesA, maHandlesB}) {
        // Inside the braces both arrays become plain pointers and lose their length, so 8 and 10
        // are written by hand. They must match the declared sizes of maHandlesA and maHandlesB.
        const uint32_t n = list == maHandlesA ? 8u : 10u;
        for (uint32_t i = 0; i < n; ++i) {
            if (list[i] != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(list[i], nullptr);
            list[i] = kInvalidGameObjHandle;
        }
    }
    // 9.
    mhTrapSpot = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 0x20000);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000000);
    }
    EnableHeadTargetting(false);
}

void BaseDravex::Activate(bool active) {
    // Tested before anything changes, so a refused activation leaves combat, targeting, the health
    // bar and mbActive as they were. Deactivation is never refused.
    if (active && !mbHasParams) {
        // The registry's boss has no tuning block: every rule would read nothing.
        VK_LOG("boss", "F%u %s activation refused: no tuning block", camlog::Frame(), LogName());
        return;
    }
    mKnowledgeBank.SetInCombat(active);
    // The reminder is the opposite of the boss's state: 0 switches it off as the fight begins, 1
    // brings it back when the fight ends.
    uint8_t reminder = active ? 0 : 1;
    PostSelf(kMsg_DravexSetLowHealthReminder, &reminder, 1);
    if (active) {
        // Comes first because it requests state 0, clears the flags and refills health; run later,
        // it would undo the Start request and the respawn health set below.
        ResetParams();
        ResetDecisions();
        ActivateTargeting();
        // Fight kind 1 entering phase 2 does not send the object's action list; every other
        // combination does.
        if (!(mParams.uiFightKind == 1 && muiPhase == 2)) SendActionList(kObjOffActions);
        PreStateUpdate(0.0f);
        // Requested after PreStateUpdate, whose fall test may have asked for Fall, so Start is the
        // later request.
        SetNextState(kState_Start);
        EnableGravity(true);
        SetRespawnHitPoints();
        if (CanShowHealthBar()) HUDManager::ShowHUDElement(kBossBarElement, true);
        // Drawn after SetRespawnHitPoints, so the bar opens with the health the fight really
        // starts from.
        HUDManagerVK3380::UpdateBossHealthBar(HitPoints(), MaxHitPoints(), kBossNameCRC, 1.0f, 1.0f);
    } else {
        SwitchTargetExternalControl(false);
        SetNextState(0);
        DeactivateTargeting();
        HUDManager::ShowHUDElement(kBossBarElement, false);
        EnableGravity(false);
        // The shield object is not in this list; the destructor handles it together with these
        // two.
        for (GameObjHandle* h : {&mhSpawnA, &mhSpawnB}) {
            if (*h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(*h, nullptr);
            *h = kInvalidGameObjHandle;
        }
    }
    mbActive = active;
}

void BaseDravex::SetNextState(uint32_t state, uint32_t layer) {
    // 0xFFFFFFFF, like kMainLayer, means the boss's main layer. Requests for other layers go
    // straight to the base class and never force a transition.
    if (layer != 0xFFFFFFFFu && layer != kMainLayer) {
        BaseAI::SetNextState(state, layer);
        return;
    }
    // Asking for the state already running is a restart: a second hit during Hurt must enter Hurt
    // again. State 0 is left out, so a reset does not force one.
    const bool again = state == GetCurrentState(kMainLayer) && state != 0;
    BaseAI::SetNextState(state, kMainLayer);
    // The forced transition names layer 2: a request from outside the boss's own state update
    // (a message, a hit) has another current layer.
    if (again && gpAPILogic != nullptr) gpAPILogic->ForceConcurrentStateTransition(kMainLayer);
}

void BaseDravex::EnableGravity(bool on) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams p;
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
    if (on) {
        p.vGravity = mvGravity;
    } else {
        // Off stores the body's present gravity before zeroing it, and on writes the stored value
        // back: (0, -10, 0) is kept, the body gets zero, then -10 returns. Calls should alternate,
        // since a second off would store the zero.
        mvGravity = BXVector3(p.vGravity.x, p.vGravity.y, p.vGravity.z);
        p.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    }
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
}

void BaseDravex::PreEnter(uint32_t left) {
    // The current state is already the one being entered here; the one being left comes in as the
    // argument.
    const uint32_t to = GetCurrentState(kMainLayer);
    mHitHelper.Reset();
    mbVulnerable = to == kState_Searching || to == kState_WebBlinded || to == kState_Hurt || to == kState_Dizzy;
    // Must run before the flags are cleared below, as they still describe the attack being left.
    // Connected gives one grunt, neither touched nor connected gives the other, and touched
    // without connecting stays silent.
    if (AttackState(left)) {
        if (mbAttackConnected) {
            TryPlayGrunt(kGrunt_AttackConnected);
        } else if (!mbAttackTouched) {
            TryPlayGrunt(kGrunt_AttackMissed);
        }
    }
    // Cleared only on the way into an attack, so in other states the flags still tell how the last
    // attack went.
    if (AttackState(to)) mbAttackTouched = mbAttackConnected = 0;
    BaseAI::PreEnter(left);
    mKnowledgeBank.mbGroundSnap = Airborne(to, mParams.uiFightKind, muiPhase) ? 0 : 1;
    const BXVector3 zero(0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f);
    // Puts the move-by-animation settings back to zero and one, so values set by the previous
    // state do not carry over. Module 0 means there is none.
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &one);
}

void BaseDravex::PreStateUpdate(float) {
    if (mfTimeScale != 1.0f && gpAPILogic != nullptr) {
        // Starts at -1, so when no source is known, or it leaves the value alone, the slowdown
        // counts as over.
        float left = -1.0f;
        if (mhTimeScaleSource != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(mhTimeScaleSource, nullptr, kMsg_GetTimeParadoxTimeLeft, &left);
        }
        // Written as not greater than zero so that a NaN also ends the slowdown. Object and
        // physics time scales go back to 1 together, or movement and animation would run at
        // different rates.
        if (!(left > 0.0f)) {
            mfTimeScale = 1.0f;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, 1.0f);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, 1.0f);
        }
    }
    const uint32_t state = GetCurrentState(kMainLayer);
    // State 0 is skipped, so an inactive boss is never sent into Fall.
    if (state != 0 && !NoFallTest(state) && CheckFall()) SetNextState(kState_Fall);
}

bool BaseDravex::CanStickOnFloor() const { return GetCurrentState(kMainLayer) != kState_Thrown; }

const char* BaseDravex::StateName(uint32_t state) {
    // The position in the table is the state number, for example 35 is Fall, so a new state needs
    // its name at the matching place. Numbers past the end return the same text as slot 51.
    static const char* const kNames[kStateCount] = {
        "Root", "Active", "InCutscene", "ExternalControl", "Start", "Scripted", "Idle", "Walk", "Run", "Charge",
        "SonicSlash", "FistStomp", "FistUppercut", "FistCombo", "FistAntiAir", "WebShot", "Hurt", "Dead", "Blocking",
        "WebBlinded", "BlindedRun", "Searching", "Screaming", "Dizzy", "SpecialDizzy", "Taunt", "GrabMassiveStomp",
        "GrabIntro", "GrabRun", "GrabWall", "GrabSmash", "GrabRam", "Repel", "Regen", "Thrown", "Fall", "MassiveStomp",
        "StandStill", "ClawAttack", "FinalIdle", "FinalAttack", "FinalMove", "Turn", "ScisorBlade", "BladesOfFury",
        "WebZip", "LeapAttack", "AerialHurt", "Possessed", "WeakPossessed", "PossessedShort", "(none)", "ThrowsVK"};
    return state < kStateCount ? kNames[state] : "(none)";
}

uint32_t BaseDravex::MsgSize() const {
    return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
}

void BaseDravex::SendToController(uint32_t message, void* data) {
    // InitParams leaves the controller invalid, and until one is set messages to it are dropped
    // silently.
    if (mhController == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(mhController, nullptr, message, data);
}

void BaseDravex::PostSelf(uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, data, size, kPostQueue_Auto);
}

void BaseDravex::UpdateBossBar() {
    HUDManagerVK3380::UpdateBossHealthBar(HitPoints(), MaxHitPoints(), kBossNameCRC, 1.0f, 1.0f);
}

void BaseDravex::SendActionList(uint32_t offset) {
    // The block is chosen by the offset's number alone: kObjOffActions reads the object's record,
    // everything else the tuning block. No tuning offset passed here may share its value.
    dravexactions::SendBlockActions(offset == kObjOffActions ? mpAIParams : mParams.pBlock, offset, LogName());
}

void BaseDravex::LogNotBuiltSlot(uint32_t bit, const char* name) {
    // Each bit stands for one slot, so its message is logged once per boss and not every frame.
    // The bit must be below 32 for the shift to be valid.
    if ((muiNotBuiltSlots & (1u << bit)) != 0) return;
    muiNotBuiltSlots |= 1u << bit;
    VK_LOG("boss", "F%u %s not built %s", camlog::Frame(), LogName(), name);
}

// The variants end the grab their own way.
void BaseDravex::HandleGrabEnd() {}

const HitDefinition* BaseDravex::GetAttackDefinition(uint32_t attack) {
    // From aAttacks, or aAttacksLate from phase 6 on in fight kind 1; a list element is a hit
    // definition block (its 12-byte header, then the fields).
    const uint32_t offset = (mParams.uiFightKind == 1 && muiPhase >= 6) ? BaseDravexParams::kOffAttacksLate
                                                                         : BaseDravexParams::kOffAttacks;
    return AttackDefinitionFrom(offset, attack);
}

const HitDefinition* BaseDravex::AttackDefinitionFrom(uint32_t offset, uint32_t attack) {
    // A definition that is found is unpacked into mAttack and its address returned, so the next
    // successful lookup overwrites what an earlier caller still points to.
    const camparams::Reader r(mParams.pBlock, "BaseDravex");
    uint32_t count = 0;
    const uint32_t at = r.ArrayElement(offset, attack, HitDefinition::kHeaderSize + HitDefinition::kFieldsSize, &count);
    // An offset of 0 marks a missing element and is tested first, before it is used as a position.
    // FromBlock also gets the bytes left after the element, which bounds its read.
    if (at == 0 || !HitDefinition::FromBlock(mParams.pBlock + at, r.Size() - at, &mAttack)) {
        // Never read past the list: the attack runs without hits.
        VK_LOG("boss", "F%u %s attack %u beyond its list: no hits", camlog::Frame(), LogName(), attack);
        return nullptr;
    }
    return &mAttack;
}

void BaseDravex::InstallAttack(uint32_t attack) {
    mHitHelper.mhOwner = mhSelf;
    // This is null when the attack lies beyond its list. PreEnter resets the helper on each state
    // change, so a state has to install its attack after that.
    mHitHelper.mpCurrentDef = GetAttackDefinition(attack);
    SetHitCallBackFunction();
}

GL_LOGIC_FACTORY(BaseDravex)
